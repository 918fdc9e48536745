/*
 * Sends images of a job through an outside editor and checks what comes back, then checks the
 * export command. The fixture makes a job file in a temporary folder, attaches it to a document
 * and logs the identifiers of replaced images. A generated shell script plays the editor: it
 * writes down its arguments, runs a body chosen by the test and touches a mark file last. Tests
 * add images, set the script, call EditImages with a wait on that mark, and then compare pixels,
 * events, message boxes and the recorded arguments. The editor path is an application-wide option,
 * so it is put back after each test.
 */
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"

#include "DocumentTestSupport.h"
#include "EditImageWait.h"
#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/images/EditImage.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/UiServices.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using mzrImage::IBitmap;

namespace {

// Transacted mode holds changes back until a commit, and exclusive sharing keeps a second open out
// while the job is attached.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

using testsupport::WaitForMark;

// Keeps the identifiers of replaced images in order of arrival. The list is not emptied during a
// test, so a later check also covers the earlier edits.
class ReplacedLog : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (const auto* e = dynamic_cast<const ImageReplacedEvent*>(&event))
            replaced.push_back(e->m_Id);
        return 0;
    }
    std::vector<std::string> replaced;
};

// The fill is needed because QImage leaves new pixels uninitialised. Pictures read back are
// converted to this format before comparing, as QImage counts a different format as a difference.
QImage Filled(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return image;
}

// The members depend on their order: m_Dir comes first because the option scope and the file paths
// are built from it, and it is destroyed after them.
class DocumentImageEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        // The log is attached after the job, so nothing fired by attaching can land in it.
        m_Doc.Advise(&m_Log);
    }
    void TearDown() override
    {
        // m_Log is declared after m_Doc and so destroyed before it; without this call the document
        // would still hold a sink that is gone.
        m_Doc.Unadvise(&m_Log);
        CAppOptions::Instance().m_EditImageEXE = m_SavedEditor;
    }

    // Puts a record on the list directly, past the insert operations. Numbers follow the count:
    // red, blank and green added in turn become 1, 2 and 3, and the blank one, having no pixels to
    // store, gets the made-up identifier "blank1".
    std::string Add(const QImage& picture, std::uint32_t flags = 0, const std::string& file = {})
    {
        ImageRecord record;
        if (flags & ImageRecord::FlagBlank)
            record.id = "blank" + std::to_string(m_Doc.Images().GetImageCount());
        else
            record.id = m_Doc.Images()
                            .StoreNewImage(testsupport::BitmapOf(picture).get(),
                                           (flags & ImageRecord::FlagFileLinked) != 0, {})
                            .id;
        record.number = m_Doc.Images().GetImageCount() + 1;
        record.flags = flags;
        record.file = file;
        CTheDocumentTestAccess(m_Doc).Images().Add(record);
        return record.id;
    }
    // A shell script standing in for the editor: the body, then the mark.
    void SetEditor(const std::string& body)
    {
        // The arguments are written first and the mark last, so the mark means that the body has
        // finished. The body must be empty or end in a newline, because the touch command follows
        // it directly.
        const std::string path = m_Dir.file("editor.sh");
        // The unnamed stream closes at the end of this statement. A script still open for writing
        // could be refused when it is started.
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << m_Args << "'\n"
                            << body << "touch '" << m_Mark << "'\n";
        QFile::setPermissions(QString::fromStdString(path),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        CAppOptions::Instance().m_EditImageEXE = path;
    }
    // Tells whether the script was started at all, whatever its body did. The answer stays true
    // until the arguments file is removed.
    bool EditorRan() const { return QFileInfo::exists(QString::fromStdString(m_Args)); }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    // Read while the fixture is constructed, before a test can set another editor.
    std::string m_SavedEditor = CAppOptions::Instance().m_EditImageEXE;
    CTheDocument m_Doc;
    ReplacedLog m_Log;
    std::string m_Path;
    std::string m_Mark = m_Dir.file("done");
    std::string m_Args = m_Dir.file("args.txt");
};

// The editor is offered for a writable open job when the options name one.
TEST_F(DocumentImageEdit, EditingIsOfferedForAWritableJobWithAnEditor)
{
    CTheDocument closed;
    CTheDocument readOnly;
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(m_Dir.file("other.hvj"), kWritable | STGM_CREATE, 0, root.put()),
              S_OK);
    // The storage itself is writable, so the refusal expected for this document comes from the
    // read-only argument alone.
    readOnly.AttachJob(root, m_Dir.file("other.hvj"), true);
    // An editor counts as set by the option alone, whatever the document. Offering it also needs a
    // job that is open and writable, which is why the last two rows differ in their two answers.
    const struct
    {
        const char* editor;
        CTheDocument* doc;
        bool set;
        bool offered;
    } cases[] = {
        {"", &m_Doc, false, false},
        {"/usr/bin/editor", &m_Doc, true, true},
        {"/usr/bin/editor", &readOnly, true, false},
        {"/usr/bin/editor", &closed, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.editor) + (c.doc == &readOnly ? " read-only" : "") +
                     (c.doc == &closed ? " closed" : ""));
        CAppOptions::Instance().m_EditImageEXE = c.editor;
        EXPECT_EQ(c.doc->Images().IsImageEditorSet(), c.set);
        EXPECT_EQ(c.doc->Images().CanEditImages(), c.offered);
    }
}

// The editor changes the first of two stored images: that image takes the
// new pixels (draft, final and the cached picture), the other stays, and
// blank images are not handed over.
TEST_F(DocumentImageEdit, ChangedImagesAreTakenBack)
{
    const std::string first = Add(Filled(12, 8, Qt::red));
    const std::string blank = Add({}, ImageRecord::FlagBlank);
    const std::string second = Add(Filled(12, 8, Qt::green));
    // Brings the old picture, 12 wide, into the cache before the edit, so that the width of 16
    // found there later proves it was renewed.
    ASSERT_TRUE(m_Doc.Images().GetImageBitmap(first, ImageBitmapMode::Source));
    const std::string edited = m_Dir.file("edited.png");
    ASSERT_TRUE(Filled(16, 10, Qt::blue).save(QString::fromStdString(edited)));
    // Only the first argument is overwritten. The second file goes to the editor too but comes
    // back as it was.
    SetEditor("cp '" + edited + "' \"$1\"\n");
    m_Doc.SetModifiedFlag(false);

    WaitForMark wait(m_Mark);
    m_Doc.Images().EditImages({first, blank, second}, wait);
    // One wait for two images: they are handed over in a single run of the editor.
    EXPECT_EQ(wait.waits, 1);
    EXPECT_EQ(m_Log.replaced, (std::vector<std::string>{first}));
    EXPECT_TRUE(m_Doc.IsModified());
    const QImage blue = Filled(16, 10, Qt::blue);
    // The second argument picks the stored picture: true reads the final, false the draft.
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(first, true)->ToImage().convertToFormat(blue.format()),
              blue);
    EXPECT_EQ(m_Doc.Images().GetCachedImageBitmap(first, ImageBitmapMode::Source)->GetWidth(), 16);
    EXPECT_EQ(
        m_Doc.Images().ReadImageBitmap(second, true)->ToImage().convertToFormat(blue.format()),
        Filled(12, 8, Qt::green));
}

// A file-linked image is edited as its file; when the file cannot be found
// the user is told and the editor is not started for any image.
TEST_F(DocumentImageEdit, LinkedImagesAreEditedAsTheirFiles)
{
    const std::string stored = Add(Filled(12, 8, Qt::red));
    const std::string file = m_Dir.file("shot.png");
    ASSERT_TRUE(Filled(12, 8, Qt::yellow).save(QString::fromStdString(file)));
    const std::string linked = Add(Filled(12, 8, Qt::yellow), ImageRecord::FlagFileLinked, file);
    const std::string missing =
        Add(Filled(12, 8, Qt::gray), ImageRecord::FlagFileLinked, m_Dir.file("gone.png"));
    SetEditor("");

    ui::ModalHook boxes({IDOK});
    WaitForMark wait(m_Mark);
    // The image whose file is gone sits between two good ones, so neither the one before it nor
    // the one after it may be handed over.
    m_Doc.Images().EditImages({stored, missing, linked}, wait);
    ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
    EXPECT_EQ(boxes.MessageBoxes()[0].text,
              "Cannot find bitmap image file " + m_Dir.file("gone.png"));
    EXPECT_EQ(wait.waits, 0);
    EXPECT_FALSE(EditorRan());

    // The file itself is handed over, and what the editor writes there is
    // taken back into the draft; a file-linked image keeps no final.
    const std::string edited = m_Dir.file("edited.png");
    ASSERT_TRUE(Filled(16, 10, Qt::blue).save(QString::fromStdString(edited)));
    SetEditor("cp '" + edited + "' \"$1\"\n");
    m_Doc.Images().EditImages({linked}, wait);
    // The script echoes its arguments on one line. For a single linked image that line must equal
    // the path of the file itself, not that of a copy.
    std::ifstream args(m_Args);
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, file);
    // This covers both calls, so it also shows that the refused first one replaced nothing.
    EXPECT_EQ(m_Log.replaced, (std::vector<std::string>{linked}));
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(linked, false)->GetWidth(), 16);
    EXPECT_THROW(m_Doc.Images().ReadImageBitmap(linked, true), CMyException);
}

// A stored image turned by quarter turns is edited the way it is seen, and
// printed afterwards the same way round: the turn is not applied twice.
TEST_F(DocumentImageEdit, ATurnedImageIsNotTurnedAgainAfterEditing)
{
    const std::string id = Add(Filled(12, 8, Qt::red));
    m_Doc.Images().RotateImageRight(id);
    // The 12 by 8 picture prints 8 wide after one quarter turn; this is the state the edit must
    // preserve.
    const ComPtr<IBitmap> before = m_Doc.Images().GetOutputImageBitmap(id);
    ASSERT_EQ(before->GetWidth(), 8);
    // The editor saves the picture it was given again, unchanged.
    SetEditor("touch -d tomorrow \"$1\"\n");

    WaitForMark wait(m_Mark);
    m_Doc.Images().EditImages({id}, wait);
    // The script changes the file's time and not its pixels, and the image is still taken back.
    // Tomorrow's date is later than the copy's whatever the clock's resolution.
    ASSERT_EQ(m_Log.replaced, (std::vector<std::string>{id}));
    const ComPtr<IBitmap> after = m_Doc.Images().GetOutputImageBitmap(id);
    // A second turn would bring the width back to 12 and the height to 8.
    EXPECT_EQ(after->GetWidth(), 8);
    EXPECT_EQ(after->GetHeight(), 12);
    EXPECT_EQ(m_Doc.Images().GetImageBitmap(id, ImageBitmapMode::Source)->GetWidth(), 8);
}

// A turned image whose turn the engine refuses is not handed to the editor the
// wrong way round: the edit stops with the error.
TEST_F(DocumentImageEdit, ATurnThatFailsStopsTheEditWithTheError)
{
    const std::string id = Add(Filled(12, 8, Qt::red));
    m_Doc.Images().RotateImageRight(id);
    SetEditor("");
    // Installed after RotateImageRight, so the refusal meets the turn made for the editor and not
    // the one that prepares the image.
    mzrImage::ForcedResult refuse(IBitmap::iid, IBitmap::MethodRotate, E_FAIL);
    WaitForMark wait(m_Mark);
    try {
        m_Doc.Images().EditImages({id}, wait);
        // Without this, an edit that threw nothing would skip the text check and pass.
        ADD_FAILURE() << "no exception";
    } catch (const CMyException& e) {
        EXPECT_STREQ(e.what(), kImageNotTurnedText);
    }
    EXPECT_FALSE(EditorRan());
    EXPECT_TRUE(m_Log.replaced.empty());
}

// An image whose copy cannot be written is named with the reason, and the
// editor gets the others; with no copy written it is not started at all.
TEST_F(DocumentImageEdit, ImagesWhoseCopyCannotBeWrittenAreNamedAndNoneMeansNoEditor)
{
    const std::string first = Add(Filled(12, 8, Qt::red));
    const std::string second = Add(Filled(12, 8, Qt::green));
    SetEditor("");
    const std::string heading = "This image could not be copied for the image editor:\n";
    {
        SCOPED_TRACE("the first copy fails");
        // The last argument limits the refusal to one call: the copy of image 1 fails and that of
        // image 2 is written.
        mzrImage::ForcedResult refuse(IBitmap::iid, IBitmap::MethodSaveFile, E_FAIL, 1);
        ui::ModalHook boxes({IDOK});
        WaitForMark wait(m_Mark);
        m_Doc.Images().EditImages({first, second}, wait);
        ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
        const std::string text = boxes.MessageBoxes()[0].text;
        // Searching backwards from position 0 can match at the start only, so this asks whether
        // the text begins with the heading.
        EXPECT_EQ(text.rfind(heading + "Image 1: ", 0), 0u) << text;
        // "Image 1: " has nine characters; anything longer than heading plus nine carries a
        // reason.
        EXPECT_GT(text.size(), heading.size() + 9) << "the reason is given";
        EXPECT_EQ(text.find("Image 2"), std::string::npos) << text;
        EXPECT_EQ(text.find("not been started"), std::string::npos) << text;
        EXPECT_EQ(wait.waits, 1);
        std::ifstream args(m_Args);
        std::string line;
        std::getline(args, line);
        // Arguments are joined by spaces, so a line without a space holds a single file.
        EXPECT_EQ(line.find(' '), std::string::npos) << "one file: " << line;
        EXPECT_NE(line.find(".tif"), std::string::npos) << line;
    }
    // The first block left this file behind, and EditorRan would go on answering true in the
    // second.
    QFile::remove(QString::fromStdString(m_Args));
    {
        SCOPED_TRACE("no temporary folder");
        // A temporary folder that is a file: nothing can be made in it.
        const std::string file = m_Dir.file("not a folder");
        testsupport::WriteFileBytes(file, "");
        // Value and presence are kept apart, since a variable that is set but empty is not the
        // same as one that is unset. Both are restored before the assertions, which may leave the
        // test early.
        const QByteArray tmp = qgetenv("TMPDIR");
        const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(file));
        ui::ModalHook boxes({IDOK});
        WaitForMark wait(m_Mark);
        m_Doc.Images().EditImages({first, second}, wait);
        if (hadTmp)
            qputenv("TMPDIR", tmp);
        else
            qunsetenv("TMPDIR");
        ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
        const std::string text = boxes.MessageBoxes()[0].text;
        // The cause in words, and the folder the copy was to be made in.
        const std::string cause = "Cannot create file. Error: This is a file, not a folder.\n"
                                  "Folder: " +
                                  file;
        EXPECT_EQ(text.rfind("These images could not be copied for the image editor:\nImage 1: " +
                                 cause + "\n",
                             0),
                  0u)
            << text;
        // Both images fail for the same cause and each gets its own entry; with no copy left to
        // edit, the closing sentence says that the editor was not started.
        EXPECT_NE(text.find("\nImage 2: " + cause + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nThe image editor has not been started."), std::string::npos) << text;
        EXPECT_EQ(wait.waits, 0);
        EXPECT_FALSE(EditorRan());
    }
}

// While a picture is turned, refreshed from its file or edited, the engine's
// progress lets the windows run, greyed; what they ask for meanwhile is
// refused: another turn or refresh, a save, a close.
TEST_F(DocumentImageEdit, BitmapWorkLetsTheWindowsRunAndRefusesWhatTheyAsk)
{
    const std::string stored = Add(Filled(120, 80, Qt::red));
    const std::string other = Add(Filled(120, 80, Qt::green));
    const std::string file = m_Dir.file("shot.png");
    ASSERT_TRUE(Filled(120, 80, Qt::yellow).save(QString::fromStdString(file)));
    const std::string linked = Add(Filled(120, 80, Qt::yellow), ImageRecord::FlagFileLinked, file);
    SetEditor("touch -d tomorrow \"$1\"\n");

    // Plays the application's windows. While bitmap work runs, the engine's progress calls
    // PumpUserInterface, which tries the operations a user might ask for and expects each to be
    // refused with the job still open.
    struct Windows : IUiServices
    {
        void SetBusy(bool busy) override { greyed.push_back(busy); }
        void PumpUserInterface() override
        {
            ++turns;
            EXPECT_TRUE(doc->Images().IsBitmapWorkRunning());
            EXPECT_TRUE(doc->IsBusy());
            doc->Images().RotateImageRight(other);
            // RotateImageRight reports no refusal, so the unchanged rotation of 0 is the evidence.
            EXPECT_EQ(doc->Images().GetImageImportProcessing(other).rotation, 0);
            EXPECT_FALSE(doc->Images().RefreshImageFromFile(linked));
            EXPECT_FALSE(doc->SaveJob());
            EXPECT_FALSE(doc->CloseJob());
            EXPECT_TRUE(doc->IsOpen());
        }
        CTheDocument* doc = nullptr;
        std::string other, linked;
        int turns = 0;
        std::vector<bool> greyed;
    } windows;
    windows.doc = &m_Doc;
    windows.other = other;
    windows.linked = linked;
    // Declared after windows, so it is destroyed first and the services are uninstalled while the
    // object still exists.
    const UiServicesScope installed(windows);
    // With an interval of 0 every progress report gives the windows a turn; otherwise short work
    // could end before one came. The setting is static and outlives the test, so 50 is set again
    // at the end.
    struct EveryProgressTurns
    {
        EveryProgressTurns() { JobImages::SetBitmapWorkTurnInterval(0); }
        ~EveryProgressTurns() { JobImages::SetBitmapWorkTurnInterval(50); }
    } everyProgress;
    const struct
    {
        const char* name;
        std::function<void()> run;
    } operations[] = {
        {"turn", [&] { m_Doc.Images().RotateImageRight(stored); }},
        {"refresh", [&] { EXPECT_TRUE(m_Doc.Images().RefreshImageFromFile(linked)); }},
        {"edit",
         [&] {
             WaitForMark wait(m_Mark);
             m_Doc.Images().EditImages({stored}, wait);
         }},
    };
    // Turns and greyed are reset for each operation. The windows must be greyed first and released
    // last; what lies between is left open, and the emptiness check guards front and back.
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        windows.turns = 0;
        windows.greyed.clear();
        operation.run();
        EXPECT_GT(windows.turns, 0);
        EXPECT_FALSE(m_Doc.Images().IsBitmapWorkRunning());
        EXPECT_FALSE(m_Doc.IsBusy());
        ASSERT_FALSE(windows.greyed.empty());
        EXPECT_TRUE(windows.greyed.front());
        EXPECT_FALSE(windows.greyed.back());
    }
    // Of the three operations the edit alone reports a replaced image; the turn and the refresh do
    // not. The save refused during the work is accepted once it is over.
    EXPECT_EQ(m_Log.replaced, (std::vector<std::string>{stored}));
    EXPECT_TRUE(m_Doc.SaveJob());
}

// The command is enabled by an open job, not by an installed dialog: without a hook it is still
// handled and does nothing. A document without a job also answers the update request, but disables
// the command.
TEST_F(DocumentImageEdit, ExportRunsTheInstalledDialogWhileAJobIsOpen)
{
    ui::CCmdUI update(ID_EXPORT_IMAGES);
    ASSERT_TRUE(m_Doc.OnCmdMsg(ID_EXPORT_IMAGES, ui::CommandCode::UpdateUI, &update));
    EXPECT_TRUE(update.IsEnabled());
    // Nothing is installed: nothing happens.
    EXPECT_TRUE(m_Doc.OnCmdMsg(ID_EXPORT_IMAGES, ui::CommandCode::Command, nullptr));

    // Counts the calls and checks that the document passed on is the one that received the
    // command.
    struct Export : IAppHooks
    {
        explicit Export(CTheDocument& expected) : expected(expected) {}
        void RunImagesExport(CTheDocument& doc) override
        {
            EXPECT_EQ(&doc, &expected);
            ++runs;
        }
        CTheDocument& expected;
        int runs = 0;
    } hooks(m_Doc);
    {
        AppHooksScope installed(hooks);
        EXPECT_TRUE(m_Doc.OnCmdMsg(ID_EXPORT_IMAGES, ui::CommandCode::Command, nullptr));
    }
    EXPECT_EQ(hooks.runs, 1);

    CTheDocument closed;
    ui::CCmdUI closedUpdate(ID_EXPORT_IMAGES);
    ASSERT_TRUE(closed.OnCmdMsg(ID_EXPORT_IMAGES, ui::CommandCode::UpdateUI, &closedUpdate));
    EXPECT_FALSE(closedUpdate.IsEnabled());
}

} // namespace
