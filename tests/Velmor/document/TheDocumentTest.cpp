/*
 * Checks the document's state, the events it fires and its command table, without opening a real
 * job file. A Recorder attached to a document keeps the type names of the events it hears; a test
 * makes its changes and compares the whole list, which also shows that nothing else fired and in
 * what order events came. Changes made before the Recorder exists stay out of the list, so setup
 * comes first. Options, registered commands and default aspect ratios outlive a single document,
 * so tests set the options they rely on and remove the commands they add.
 */
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"

#include "MyException.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/UiServices.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/shell/DefaultAspectRatios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace {

// Records the run-time type of every event it gets.
class Recorder : public CTheDocumentUser
{
public:
    using CTheDocumentUser::CTheDocumentUser;
    // The name is taken from the object's run-time type, so an event passed as its base class is
    // still told apart. A template folder event also leaves its folder, for tests that compare
    // values and not just types.
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        names.push_back(typeid(event).name());
        if (auto* folder = dynamic_cast<const TemplateFolderEvent*>(&event))
            folders.push_back(folder->m_Folder);
        return 0;
    }
    std::vector<std::string> names;
    std::vector<std::string> folders;
};

// Gives the string that Recorder stores for an event of type E, so expected lists can be written
// with types and need no spelled-out names.
template <class E>
std::string Name()
{
    return typeid(E).name();
}

} // namespace

TEST(TheDocument, StartsEmptyWithTheOptionsDraftBudget)
{
    // Has to be set before the document is made, as the draft budget is taken from the options at
    // construction.
    CAppOptions::Instance().m_DefaultDraftSize = 2097152;
    CTheDocument doc;
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(doc.IsReadOnly());
    EXPECT_FALSE(doc.IsBusy());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.HasIndexedImages());
    EXPECT_FALSE(doc.IsPrimaryImageFirst());
    EXPECT_EQ(doc.GetFreezeCount(), 0);
    EXPECT_EQ(doc.GetFinalImageBudget(), 0u);
    EXPECT_EQ(doc.GetDraftImageBudget(), 2097152u);
    EXPECT_EQ(doc.Images().GetChromaKeyUndo().GetSteps().size(), 16u);
    EXPECT_EQ(doc.Images().GetChromaKeyUndo().GetCurrent(), 0);
    EXPECT_EQ(doc.GetDisplayName(), "");
    ASSERT_NE(doc.Images().GetBitmapEventsSink(), nullptr);
    EXPECT_EQ(doc.Images().GetBitmapEventsSink()->OnStart(1), 1);
}

// The option matters only while the job has no path: it switches the display name between
// "<untitled>" and an empty string. With a path, the display name is the full path, while the
// title drops folder and extension and accepts both slash and backslash.
TEST(TheDocument, DisplayNameAndTitle)
{
    CTheDocument doc;
    auto& options = CAppOptions::Instance();
    doc.AttachJob(nullptr, "", false);
    options.m_FileOnNew = false;
    EXPECT_EQ(doc.GetDisplayName(), "<untitled>");
    EXPECT_EQ(doc.GetJobTitle(), "<untitled>");
    options.m_FileOnNew = true;
    EXPECT_EQ(doc.GetDisplayName(), "");
    doc.AttachJob(nullptr, "/jobs/Spring 2026.hvj", false);
    EXPECT_EQ(doc.GetDisplayName(), "/jobs/Spring 2026.hvj");
    options.m_FileOnNew = false;
    EXPECT_EQ(doc.GetDisplayName(), "/jobs/Spring 2026.hvj");
    EXPECT_EQ(doc.GetJobTitle(), "Spring 2026");
    doc.AttachJob(nullptr, "C:\\jobs\\Autumn.hvj", false);
    EXPECT_EQ(doc.GetJobTitle(), "Autumn");
}

// The second "Groups" is no change and fires nothing, while "groups" differs in case and counts as
// one.
TEST(TheDocument, TemplateFolderFiresOnlyOnChangeWithCase)
{
    CTheDocument doc;
    Recorder sink(&doc);
    doc.SetTemplateFolder("Groups");
    doc.SetTemplateFolder("Groups");
    doc.SetTemplateFolder("groups");
    EXPECT_EQ(sink.folders, (std::vector<std::string>{"Groups", "groups"}));
    EXPECT_EQ(doc.GetTemplateFolder(), "groups");
}

// Freezes are counted, and events are fired only when the count leaves zero and when it returns to
// zero. A guard built with false takes no part, which is why the count is 2 and not 3 with three
// guards alive.
TEST(TheDocument, NestedFreezeGuardsAnnounceOneFreezeAndOneUnfreeze)
{
    CTheDocument doc;
    Recorder sink(&doc);
    {
        CTheDocument::JobFreezeGuard outer(doc, true);
        CTheDocument::JobFreezeGuard notFreezing(doc, false);
        {
            CTheDocument::JobFreezeGuard inner(doc, true);
            EXPECT_EQ(doc.GetFreezeCount(), 2);
        }
        EXPECT_EQ(doc.GetFreezeCount(), 1);
    }
    EXPECT_EQ(doc.GetFreezeCount(), 0);
    EXPECT_EQ(sink.names,
              (std::vector<std::string>{Name<FileFreezeEvent>(), Name<FileUnfreezeEvent>()}));
}

TEST(TheDocument, UserWithoutDocumentHearsNothing)
{
    CTheDocument doc;
    {
        Recorder detached(nullptr);
        doc.SetTemplateFolder("x");
        EXPECT_TRUE(detached.names.empty());
    }
    Recorder attached(&doc);
    doc.FireDocumentEvent(PostPrintEvent());
    EXPECT_EQ(attached.names, std::vector<std::string>{Name<PostPrintEvent>()});
}

// The recorded list has three entries: two for the accepted property changes and one for the
// aspect ratios. Setting notes marks the job but fires nothing, and the refused properties fire
// nothing either. Setting notes or ratios equal to the current ones still counts as a change.
TEST(TheDocument, NotesPropertiesAndAspectRatiosMarkModified)
{
    CTheDocument doc;
    Recorder sink(&doc);
    doc.SetNotes("");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.AreNotesChanged());
    // Cleared so that the later check shows that ApplyProperties itself marks the job.
    doc.SetModifiedFlag(false);

    // Budgets are edited in KiB: what is not a whole KiB is lost on OK.
    doc.ApplyProperties({1, 2048});
    EXPECT_EQ(doc.GetFinalImageBudget(), 1024u);
    EXPECT_EQ(doc.GetDraftImageBudget(), 2048u * 1024u);
    EXPECT_EQ(doc.GetProperties().draftBudgetKiB, 2048u);
    EXPECT_TRUE(doc.IsModified());
    // The bytes are kept in 32 bits: 4,194,303 KiB at the most; more is
    // refused and changes nothing.
    doc.ApplyProperties({4194303, 4194303});
    // 4194303 KiB is 4294966272 bytes, the last whole KiB below 2 to the power of 32; one KiB more
    // would wrap to 0.
    EXPECT_EQ(doc.GetFinalImageBudget(), 4194303u * 1024u);
    EXPECT_THROW(doc.ApplyProperties({5000000, 1}), CMyException);
    // The first budget is valid here, so the unchanged values below also show that both are
    // checked before either is stored.
    EXPECT_THROW(doc.ApplyProperties({1, 4194304}), CMyException);
    EXPECT_EQ(doc.GetProperties().finalBudgetKiB, 4194303u);
    EXPECT_EQ(doc.GetProperties().draftBudgetKiB, 4194303u);

    doc.SetAspectRatios(doc.GetAspectRatios());
    EXPECT_EQ(sink.names, (std::vector<std::string>{Name<PropertiesChangeEvent>(),
                                                    Name<PropertiesChangeEvent>(),
                                                    Name<AspectRatiosChangeEvent>()}));
}

TEST(TheDocument, DetailSetupEventsInOrder)
{
    CTheDocument doc;
    DefaultDetailSetup setup;
    setup.subjectFields.Add({"", "Lastname", dftText, "", "", dskLastName});
    doc.Subjects().SetDetailSetup(setup);
    ASSERT_EQ(doc.Subjects().GetSubjectFields().GetCount(), 1u);
    // SetDetailSetup gives a field that arrives without an ID a new one of 25 characters.
    // ApplyDetailSetup refuses such a field instead.
    EXPECT_EQ(doc.Subjects().GetSubjectFields().GetAt(0).id.size(), 25u);

    Recorder sink(&doc);
    // Equal to what the document already holds, so applying it returns false, fires nothing and
    // leaves the job unmarked.
    DefaultDetailSetup same;
    same.subjectFields = doc.Subjects().GetSubjectFields();
    EXPECT_FALSE(doc.Subjects().ApplyDetailSetup(same));
    EXPECT_TRUE(sink.names.empty());
    EXPECT_FALSE(doc.IsModified());

    DefaultDetailSetup edited = same;
    edited.subjectFields.Add({"F2", "Firstname", dftText, "", "", dskFirstName});
    edited.imageTags.tags[0].text = "@Tag";
    EXPECT_TRUE(doc.Subjects().ApplyDetailSetup(edited));
    // The events for the particular tables come first, then the general ones for fields and for
    // tags. A listener on the general events can therefore count on the particular ones having
    // been sent.
    EXPECT_EQ(sink.names, (std::vector<std::string>{
                              Name<DetailItemsFieldsChangedEvent>(),
                              Name<DetailImagesTagsChangedEvent>(),
                              Name<DetailFieldsChangedEvent>(),
                              Name<DetailTagsChangedEvent>(),
                          }));
    EXPECT_TRUE(doc.IsModified());
}

// A field without an ID, or two fields of one ID in a table, would keep their
// values under one key: the edited setup is refused and nothing changes.
TEST(TheDocument, DetailSetupWithFieldsThatCannotHoldValuesIsRefused)
{
    CTheDocument doc;
    DefaultDetailSetup setup;
    setup.subjectFields.Add({"L", "Lastname", dftText, "", "", dskLastName});
    setup.fileFields.Add({"S", "School", dftText, "", "", dskNone});
    doc.Subjects().SetDetailSetup(setup);
    struct Case
    {
        const char* name;
        std::function<void(DefaultDetailSetup&)> edit;
    };
    // Each edit spoils one table of an otherwise valid setup. The last adds a second "S" to the
    // file fields, which already hold "School" under that ID.
    const Case cases[] = {
        {"subject field without ID",
         [](DefaultDetailSetup& s) {
             s.subjectFields.Add({"", "Age", dftInteger, "", "", 0});
         }},
        {"image field without ID",
         [](DefaultDetailSetup& s) {
             s.imageFields.Add({"", "Pose", dftText, "", "", 0});
         }},
        {"two file fields of one ID",
         [](DefaultDetailSetup& s) {
             s.fileFields.Add({"S", "Year", dftInteger, "", "", 0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultDetailSetup edited = setup;
        // A valid change made along with the bad one: if tables were stored one by one before the
        // check had finished, the tag set compared at the end would differ.
        edited.subjectTags.tags[0].text = "@Lastname";
        c.edit(edited);
        Recorder sink(&doc);
        // Caught by hand because the exception's code is checked as well as its type.
        try {
            doc.Subjects().ApplyDetailSetup(edited);
            ADD_FAILURE() << "not refused";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_INVALIDARG);
        }
        EXPECT_TRUE(sink.names.empty());
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(doc.Subjects().GetSubjectFields().IsEqual(setup.subjectFields));
        EXPECT_TRUE(doc.Subjects().GetFileFields().IsEqual(setup.fileFields));
        EXPECT_EQ(doc.Subjects().GetImageFields().GetCount(), 0u);
        EXPECT_TRUE(doc.Subjects().GetSubjectTagSet().IsEqual(setup.subjectTags));
    }
}

TEST(TheDocument, CommandMap)
{
    struct Row
    {
        UINT id;
        DocumentUpdateRule rule;
    };
    using R = DocumentUpdateRule;
    // Comparing the count as well as looking up each row makes the table exact: a command added
    // elsewhere fails the test until it is listed here with its rule. A test that registers a
    // command must therefore remove it again.
    const Row expected[] = {
        {ID_FILE_NEW, R::Always},
        {ID_FILE_NEW_FROM, R::Always},
        {ID_FILE_OPEN, R::Always},
        {ID_FILE_SAVE, R::NeedsJob},
        {ID_FILE_SAVE_AS, R::NeedsJob},
        {ID_FILE_CLOSE, R::NeedsJob},
        {ID_FILE_CLOSE_COMPACT, R::NeedsJob},
        {ID_ASPECT_RATIOS, R::NeedsJob},
        {ID_FILE_PROPERTIES, R::NeedsJob},
        {ID_FILE_PRINT, R::NeedsJob},
        {ID_EXPORT_IMAGES, R::NeedsJob},
        {ID_FILE_PRINT_SETUP, R::None},
        {ID_FIELDS, R::NeedsJob},
        {ID_IMPORT_TEXT_FILE, R::NeedsJob},
        {ID_NOTES, R::NeedsJob},
    };
    // The document's own commands and those the subsystems registered.
    ASSERT_EQ(std::size(expected), GetDocumentCommands().size());
    for (const Row& row : expected) {
        SCOPED_TRACE(row.id);
        const std::optional<DocumentCommand> command = FindDocumentCommand(row.id);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->update, row.rule);
    }
    // The doubled ampersand is the menu notation for a literal one; a single one would mark the
    // next letter as the shortcut key.
    EXPECT_STREQ(FindDocumentCommand(ID_FILE_CLOSE_COMPACT)->menuText, "Close && Compact");
}

// A subsystem's command reaches the documents made after it registered:
// its handler runs on the document, with its update rule; registering the
// id again replaces it, and a command without a handler is named but left
// to whoever handles it.
TEST(TheDocument, RegisteredCommandsJoinTheCommandMap)
{
    constexpr UINT kId = 39990;
    int runs = 0;
    CTheDocument* ranOn = nullptr;
    // The handler holds references to local variables, so it must not stay registered once the
    // test has ended.
    RegisterDocumentCommand({kId, "&Test", DocumentUpdateRule::NeedsJob},
                            [&](CTheDocument& doc) { ranOn = &doc, ++runs; });
    CTheDocument doc;
    ui::CCmdUI update(kId);
    // True only says that the command is known here. Whether it is enabled is written to update,
    // and with no job open the rule turns it off.
    ASSERT_TRUE(doc.OnCmdMsg(kId, ui::CommandCode::UpdateUI, &update));
    EXPECT_FALSE(update.IsEnabled()) << "no job open";
    // The handler runs although the command was just shown as disabled: the update rule governs
    // the user interface, and OnCmdMsg does not apply it to a direct call.
    EXPECT_TRUE(doc.OnCmdMsg(kId, ui::CommandCode::Command, nullptr));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, &doc);

    RegisterDocumentCommand({kId, "&Named only", DocumentUpdateRule::NeedsJob}, {});
    CTheDocument later;
    // Without a handler the query is answered with false, so the command can go on to another
    // target, while its menu text can still be looked up.
    EXPECT_FALSE(later.OnCmdMsg(kId, ui::CommandCode::Query, nullptr));
    EXPECT_STREQ(FindDocumentCommand(kId)->menuText, "&Named only");
    const std::vector<DocumentCommand> all = GetDocumentCommands();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const DocumentCommand& command) { return command.id == kId; }),
              1);
    // The document's own commands cannot be registered over. The missing handler is not the cause,
    // since the same was accepted for kId above.
    EXPECT_THROW(RegisterDocumentCommand({ID_FILE_OPEN, "x", DocumentUpdateRule::Always}, {}),
                 std::invalid_argument);

    RemoveDocumentCommand(kId);
    EXPECT_FALSE(FindDocumentCommand(kId));
}

TEST(TheDocument, DefaultAspectRatiosComeFromAndGoToTheProfile)
{
    const AspectRatios& defaults = GetDefaultAspectRatios();
    EXPECT_EQ(defaults.m_Entries.GetCount(), AspectRatios::DefaultEntries().size());
    AspectRatios changed = defaults;
    changed.m_Entries.MakeUnique().pop_back();
    ASSERT_TRUE(SetDefaultAspectRatios(changed));
    // One entry fewer through the getter, and again in a fresh object loaded from the profile,
    // shows that the change took effect at once and was also stored.
    EXPECT_EQ(GetDefaultAspectRatios().m_Entries.GetCount(),
              AspectRatios::DefaultEntries().size() - 1);
    AspectRatios stored;
    ASSERT_TRUE(stored.LoadFromProfile());
    EXPECT_EQ(stored.m_Entries.GetCount(), AspectRatios::DefaultEntries().size() - 1);
}

// The aspect-ratio dialog edits a copy: the job's guides change (and the job
// is marked) on OK only. (The program's defaults are edited in the windows:
// AspectRatiosDlgTest.)
TEST(TheDocument, AspectRatiosAreEditedInTheDialog)
{
    // Adds its entry whether or not it reports OK. The cancelled run would therefore show an extra
    // entry if the dialog were handed the job's own ratios.
    struct Dialog : IAppHooks
    {
        bool EditAspectRatios(AspectRatios& ratios) override
        {
            ratios.m_Entries.MakeUnique().push_back({"1:1", 1, 1, 0xFF});
            return ok;
        }
        bool ok = false;
    } dialog;
    // Declared after the dialog, so the hooks are taken out before the dialog they refer to is
    // destroyed.
    const AppHooksScope hooks(dialog);
    CTheDocument doc;
    Recorder sink(&doc);
    const std::size_t entries = doc.GetAspectRatios().m_Entries.GetCount();
    EXPECT_FALSE(doc.EditAspectRatios());
    EXPECT_EQ(doc.GetAspectRatios().m_Entries.GetCount(), entries);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(sink.names.empty());

    dialog.ok = true;
    EXPECT_TRUE(doc.EditAspectRatios());
    EXPECT_EQ(doc.GetAspectRatios().m_Entries.GetCount(), entries + 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(sink.names, std::vector<std::string>{Name<AspectRatiosChangeEvent>()});
}

// Start and region callbacks leave the pump alone, and each progress callback runs it once: two
// calls, two runs. All of them answer 1, and so does progress while no pump is installed.
TEST(TheDocument, OnlyTheProgressCallbackRunsTheUserInterfacePump)
{
    CTheDocument document;
    mzrImage::IBitmapEvents* sink = document.Images().GetBitmapEventsSink();
    EXPECT_EQ(sink->OnProgress(0, 0, 0, 0, 0, 0), 1); // no pump installed yet
    struct Pump : IUiServices
    {
        void PumpUserInterface() override { ++pumped; }
        int pumped = 0;
    } pump;
    const UiServicesScope installed(pump);
    const int& pumped = pump.pumped;
    EXPECT_EQ(sink->OnStart(5), 1);
    EXPECT_EQ(sink->OnRegion(0, 0, 1, 1, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(pumped, 0);
    EXPECT_EQ(sink->OnProgress(1, 2, 3, 4, 5, 6), 1);
    EXPECT_EQ(sink->OnProgress(1, 2, 3, 4, 5, 6), 1);
    EXPECT_EQ(pumped, 2);
}
