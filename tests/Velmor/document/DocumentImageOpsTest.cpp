/*
 * Checks the operations on a job's image list, from inserting, importing and replacing to
 * duplicating, removing and saving, and then the undo ring for chroma keys. Most tests call Build
 * for numbered images with known pixels, run an operation, and compare the list as "number:label",
 * the event lines and the number of image storages in the job file. Others make the storage or the
 * disk fail, to show that a change happens whole or leaves the old state. Import flags and
 * new-image defaults are shared by the whole process, so the fixture resets them before and after
 * each test. The label map ties identifiers to short names and must be emptied before images are
 * built anew.
 */
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageStore.h"

#include "../../platform/storage/FillingDisk.h"
#include "DocumentEventLog.h"
#include "DocumentTestSupport.h"
#include "EngineBitmaps.h"
#include "FaultyStorage.h"
#include "JobOptionsScope.h"
#include "MyException.h"
#include "TestSupport.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/NewImageDefaults.h"
#include "Velmor/shell/FailureWords.h"
#include "platform/ui/StringTable.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <typeinfo>

namespace {

// In transacted mode changes stay pending until a commit, which the full-disk test relies on when
// it commits its starting state.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Assumes the GCC and Clang form of type names, where a class outside a namespace is its length
// followed by its name: "15ImageAddedEvent" becomes "ImageAddedEvent". As typeid is applied to a
// reference to a polymorphic object, it yields the event's actual class.
std::string ClassName(const Event& event)
{
    std::string name = typeid(event).name();
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // have.
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front())))
        name.erase(0, 1);
    return name;
}

// The image events as "Class label value", with each known identifier written
// as its label (i1, i2, ...) and any other as "new".
class LabelledImageLog : public EventSink
{
public:
    // Turns an event into one line of text. Events outside the three groups handled here leave no
    // line, so they cannot disturb an exact comparison.
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        // Taken again on each event until a line has been recorded. Emptying the lines therefore
        // arms the check for the next operation.
        if (doc && lines.empty())
            modifiedAtFirst = doc->IsModified();
        // In the expected lines the value is the image's number for changes to the list or status,
        // and -1 for changes to settings such as crop, colour or rotation.
        if (const auto* e = dynamic_cast<const ImageEvent*>(&event))
            lines.push_back(ClassName(event) + " " + Label(e->m_Id) + " " +
                            std::to_string(e->m_Value));
        else if (const auto* s = dynamic_cast<const ImageSelectEvent*>(&event)) {
            // A request for one image carries m_Id and one for several carries m_Ids, so kind 0
            // reads "ImageSelectEvent 0 i2" and kind 1 "ImageSelectEvent 1 i1 i3".
            std::string line = "ImageSelectEvent " + std::to_string(s->m_Kind);
            if (!s->m_Id.empty())
                line += " " + Label(s->m_Id);
            for (std::size_t i = 0; i < s->m_Ids.GetCount(); ++i)
                line += " " + Label(s->m_Ids.GetAt(i));
            lines.push_back(line);
        } else if (dynamic_cast<const ImageImportStartEvent*>(&event) ||
                   dynamic_cast<const ImageImportStopEvent*>(&event))
            lines.push_back(ClassName(event));
        return 0;
    }
    // An identifier made by the operation under test cannot be known beforehand; "new" lets the
    // expected lists name it all the same.
    std::string Label(const std::string& id) const
    {
        const auto it = labels.find(id);
        return it == labels.end() ? "new" : it->second;
    }
    // Maps identifier to label. Entries outlive their images, so a removed image can still be
    // asked for by its label.
    std::map<std::string, std::string> labels;
    std::vector<std::string> lines;
    // May stay null, as it does for the log of a reopened job; the check of the modified mark is
    // then left out.
    const CTheDocument* doc = nullptr;
    bool modifiedAtFirst = false; // whether the job was marked modified when the first came
};

// The members are public because the case lambdas reach them through a DocumentImageOps reference,
// which protected access would not allow from the derived test classes.
class DocumentImageOps : public ::testing::Test
{
public:
    void SetUp() override
    {
        GetNewImageDefaults() = {};
        GetImportFlags() = {};
        m_Path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        m_Doc.ApplyProperties({0, 16});
        // Attached once the job is in place, so the log starts with the test's own events.
        m_Doc.Advise(&m_Log);
        m_Log.doc = &m_Doc;
    }
    void TearDown() override
    {
        // The log is destroyed before the document, being declared after it, and has to be
        // detached first.
        m_Doc.Unadvise(&m_Log);
        GetNewImageDefaults() = {};
        GetImportFlags() = {};
    }

    // Gives the same pixels for the same seed, so a test can make the picture again to compare
    // with. Hues are 37 apart: seed 1 gives 37 and seed 9 gives 333, so the seeds used here all
    // differ.
    static ComPtr<mzrImage::IBitmap> Picture(int seed)
    {
        QImage image(12, 8, QImage::Format_RGB888);
        image.fill(QColor::fromHsv((seed * 37) % 360, 200, 220));
        return testsupport::BitmapOf(image);
    }

    // Images 1..count with pixels, labelled i1..; the log starts empty.
    void Build(int count)
    {
        for (int i = 1; i <= count; ++i) {
            // The pixels go into the job file first and return the identifier under which the
            // record is then listed.
            const auto stored = m_Doc.Images().StoreNewImage(Picture(i).get(), false, {});
            ImageRecord record;
            record.id = stored.id;
            record.number = i;
            record.file = "img" + std::to_string(i) + ".jpg";
            // Ten times the number, so image 4 carries 40 and a value that ended up on the wrong
            // image would show.
            record.values.SetValue("V", Variant(std::int32_t(i * 10)));
            CTheDocumentTestAccess(m_Doc).Images().Add(record);
            m_Log.labels[stored.id] = "i" + std::to_string(i);
        }
        // Adding the images is preparation; the mark and the log are reset so that both speak for
        // the test's own operation only.
        m_Doc.SetModifiedFlag(false);
        m_Log.lines.clear();
    }
    // Looks the label map up backwards. An unknown label gives an empty identifier, while that of
    // a removed image is still found.
    std::string Id(int label) const
    {
        for (const auto& [id, name] : m_Log.labels)
            if (name == "i" + std::to_string(label))
                return id;
        return {};
    }
    // The list as "number:label" in list order.
    std::vector<std::string> Numbers() const
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < m_Doc.Images().GetImageCount(); ++i) {
            const ImageRecord& r = m_Doc.Images().GetImagesList().GetAt(std::uint32_t(i));
            out.push_back(std::to_string(r.number) + ":" + m_Log.Label(r.id));
        }
        return out;
    }
    // Image storages in the job file.
    int StorageCount()
    {
        // Counts storages and passes over streams. A blank image has no storage, so four images
        // with one of them blank count as three.
        ComPtr<IStorage> images = m_Doc.Images().OpenImagesStorage();
        ComPtr<IEnumSTATSTG> elements;
        EXPECT_EQ(images->EnumElements(0, nullptr, 0, elements.put()), S_OK);
        int count = 0;
        STATSTG element{};
        while (elements->Next(1, &element, nullptr) == S_OK)
            count += element.type == STGTY_STORAGE ? 1 : 0;
        return count;
    }

    // From now on the job file fails where m_Fault says.
    void AttachFaultyStorage()
    {
        // Wraps the storage already in use and attaches it again, with the images still on the
        // list. The wrapper shares m_Fault, so assigning a new function to it changes what fails
        // from then on, without attaching again.
        m_Doc.AttachJob(MakeCom<FaultyStorage>(ComPtr<IStorage>(m_Doc.GetRootStorage()), m_Fault),
                        m_Path, false);
    }
    // The arguments are the operation, the element's name and, for a rename, the new name. S_OK
    // lets the operation go ahead.
    static HRESULT NoFault(std::string_view, const std::string&, const std::string&)
    {
        return S_OK;
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    LabelledImageLog m_Log;
    std::string m_Path;
    std::shared_ptr<StorageFault> m_Fault = std::make_shared<StorageFault>(NoFault);
};

using Strings = std::vector<std::string>;

// Keys that differ in their hue alone, so the hue found on an image tells which change is in
// force.
ChromaKey KeyWithHue(std::int16_t hue)
{
    ChromaKey key;
    key.active = 1;
    key.keyColor = 1;
    key.hueOffset = hue;
    return key;
}

TEST_F(DocumentImageOps, EachOperationChangesTheListAndFiresItsEvents)
{
    // Each case names the images to build, the operation, the list expected afterwards and the
    // exact event lines in order.
    struct Case
    {
        const char* name;
        int images;
        std::function<void(DocumentImageOps&)> run;
        Strings numbers;
        Strings events;
    };
    // InsertImage takes a place counted from zero, or -1 for the end: 1 puts the new image second
    // and moves the later numbers up. ReplaceImageAtIndex counts from zero too, while
    // AddOrReplaceImage takes the number itself and may leave a gap, as with 7 after 2.
    const std::vector<Case> cases = {
        {"insert at 1 into 1, 2, 3",
         3,
         [](DocumentImageOps& t) { t.m_Doc.Images().InsertImage(1, "", "", false, {}); },
         {"1:i1", "2:new", "3:i2", "4:i3"},
         {"ImageAddedEvent new 2"}},
        {"add a blank at the end",
         2,
         [](DocumentImageOps& t) { t.m_Doc.Images().InsertImage(-1, "", "", false, {}); },
         {"1:i1", "2:i2", "3:new"},
         {"ImageAddedEvent new 3"}},
        {"replace 4 with a blank",
         4,
         [](DocumentImageOps& t) {
             // Index 3 is image 4. It keeps its identifier, which is why the list looks as before
             // and the event alone shows the change.
             t.m_Doc.Images().ReplaceImageAtIndex(3, "", "b.jpg", false, {});
         },
         {"1:i1", "2:i2", "3:i3", "4:i4"},
         {"ImageReplacedEvent i4 4"}},
        {"add or replace: an existing number",
         2,
         [](DocumentImageOps& t) { t.m_Doc.Images().AddOrReplaceImage(2, "", "", false, {}); },
         {"1:i1", "2:i2"},
         {"ImageReplacedEvent i2 2"}},
        {"add or replace: a new number",
         2,
         [](DocumentImageOps& t) { t.m_Doc.Images().AddOrReplaceImage(7, "", "", false, {}); },
         {"1:i1", "2:i2", "7:new"},
         {"ImageAddedEvent new 7"}},
        {"duplicate 5 of 7",
         7,
         [](DocumentImageOps& t) { t.m_Doc.Images().DuplicateImage(t.Id(5), true); },
         {"1:i1", "2:i2", "3:i3", "4:i4", "5:i5", "6:new", "7:i6", "8:i7"},
         {"ImageImportStartEvent", "ImageAddedEvent new 6", "ImageChangedEvent new 6",
          "ImageChangedEvent new 6", "ImageCropScaleChangeEvent new -1",
          "ImageColorCorrectChangeEvent new -1", "ImageRotationChangeEvent new -1",
          "ImageImportStopEvent"}},
        {"remove 2 and 3 of 5",
         5,
         [](DocumentImageOps& t) {
             // Both removals report the numbers the images had at the start, 2 and 3. The images
             // behind them are renumbered once at the end, so i4 goes straight to 2 and i5 to 3
             // with one event each.
             t.m_Doc.Images().RemoveImages({t.Id(2), t.Id(3)});
         },
         {"1:i1", "2:i4", "3:i5"},
         {"ImageRemovingEvent i2 2", "ImageRemovedEvent i2 2", "ImageRemovingEvent i3 3",
          "ImageRemovedEvent i3 3", "ImageChangedEvent i4 2", "ImageChangedEvent i5 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ClearImages runs before Build, which empties the log last, so events from clearing the
        // previous case are not counted.
        m_Doc.Images().ClearImages();
        m_Log.labels.clear();
        Build(c.images);
        c.run(*this);
        EXPECT_EQ(Numbers(), c.numbers);
        EXPECT_EQ(m_Log.lines, c.events);
        // Marked modified after its event: a sink still sees the job as it was.
        EXPECT_FALSE(m_Log.modifiedAtFirst);
        EXPECT_TRUE(m_Doc.IsModified());
    }
}

TEST_F(DocumentImageOps, ReplacingKeepsIdentityAndValuesAndTakesTheDefaults)
{
    Build(4);
    const std::string id4 = Id(4);
    m_Doc.Images().AddImageRotation(id4, 30);
    // Set after Build, so the images already listed keep their scale and the replacement alone
    // picks up 1.2.
    GetNewImageDefaults().cropScale.scale = 1.2;
    ASSERT_EQ(StorageCount(), 4);
    m_Doc.Images().ReplaceImageAtIndex(3, "", "b.jpg", false, {});

    const ImageRecord& r = m_Doc.Images().GetImagesList().FindByNumber(4);
    EXPECT_EQ(r.id, id4);
    // An empty identifier passed as the new picture makes the image blank, and the replacement
    // marks it as added.
    EXPECT_EQ(r.flags, ImageRecord::FlagBlank | ImageRecord::FlagAdded);
    EXPECT_EQ(r.file, "b.jpg");
    // Fine rotation and the stored values belong to the image and survive, while the crop comes
    // from the defaults. The value is 40 because Build gave image 4 ten times its number.
    EXPECT_EQ(r.rotation, 30);
    EXPECT_EQ(r.cropScale.scale, 1.2);
    EXPECT_EQ(m_Doc.Images().GetImageValue(id4, "V").lVal(), 40);
    EXPECT_EQ(StorageCount(), 3); // the old pixels are gone

    // New pixels under the old identifier.
    const auto stored = m_Doc.Images().StoreNewImage(Picture(9).get(), false, {});
    // The pixels were stored under an identifier of their own but end up under that of image 4, so
    // links to the image stay valid. The count returns to 4 because the temporary storage is moved
    // and not copied.
    m_Doc.Images().AddOrReplaceImage(4, stored.id, "c.jpg", false, {});
    EXPECT_EQ(m_Doc.Images().GetImagesList().FindByNumber(4).id, id4);
    EXPECT_FALSE(m_Doc.Images().IsImageBlank(id4));
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(id4, true)->ToImage(), Picture(9)->ToImage());
    EXPECT_EQ(StorageCount(), 4);
}

TEST_F(DocumentImageOps, ReplacingAMissingNumberChangesNothing)
{
    Build(2);
    // With two images, index 5 names nothing, place 3 lies past the end, and -2 is below the -1
    // that means the end. The refusal must come before any change to the list, the log or the
    // modified mark.
    ExpectInvalidArgument({[&] { m_Doc.Images().ReplaceImageAtIndex(5, "", "", false, {}); },
                           [&] { m_Doc.Images().InsertImage(3, "", "", false, {}); },
                           [&] { m_Doc.Images().InsertImage(-2, "", "", false, {}); }});
    EXPECT_EQ(Numbers(), (Strings{"1:i1", "2:i2"}));
    EXPECT_TRUE(m_Log.lines.empty());
    EXPECT_FALSE(m_Doc.IsModified());
}

TEST_F(DocumentImageOps, ImportPlacesByTheFlags)
{
    // The last two fields are the import flags expected after the imports, as each import moves
    // the position on for the next one.
    struct Case
    {
        const char* name;
        ImportFlags flags;
        int imports;
        Strings numbers;
        std::int32_t mode, position;
    };
    // Positions count from zero, so 2 means image 3. Three imports replace images 3 and 4 and then
    // run off the end: the mode falls back to 0, the position becomes -1 and the third picture is
    // appended as 5.
    ImportFlags replaceFrom3;
    replaceFrom3.mode = ImportFlags::Replace;
    replaceFrom3.position = 2;
    // Starts at position 0 and works backwards. The first import replaces image 1, the second
    // finds nothing before it and goes in at the front.
    ImportFlags replaceFrom1Reverse;
    replaceFrom1Reverse.mode = ImportFlags::Replace;
    replaceFrom1Reverse.reverse = 1;
    // The position moves on behind each inserted image, from 2 to 5 over three imports, so the
    // pictures stay in the order in which they came.
    ImportFlags insertAt3;
    insertAt3.mode = ImportFlags::Insert;
    insertAt3.position = 2;
    // Reversed insertion ignores the position: the picture goes to the front and the position
    // stays 2.
    ImportFlags insertReverse = insertAt3;
    insertReverse.reverse = 1;
    ImportFlags toEndReverse;
    toEndReverse.reverse = 1;
    ImportFlags insertNowhere; // after a replace ran off the end
    insertNowhere.mode = ImportFlags::Insert;
    insertNowhere.position = -1;
    // Four images are built, so 9 lies past the end. The import appends and sets the position to
    // the new end, which is 6 after two pictures.
    ImportFlags insertPastTheEnd = insertNowhere; // left by a longer job
    insertPastTheEnd.position = 9;
    ImportFlags replaceNowhere = insertNowhere;
    replaceNowhere.mode = ImportFlags::Replace;
    // Position 4 is the first index past four images, the smallest value that must append and not
    // replace.
    ImportFlags replacePastTheEnd = replaceNowhere;
    replacePastTheEnd.position = 4;
    const std::vector<Case> cases = {
        {"to the end", {}, 2, {"1:i1", "2:i2", "3:i3", "4:i4", "5:new", "6:new"}, 0, 0},
        {"to the end, reversed", toEndReverse, 1, {"1:new", "2:i1", "3:i2", "4:i3", "5:i4"}, 0, 0},
        {"replace from the second-to-last, then append",
         replaceFrom3,
         3,
         {"1:i1", "2:i2", "3:i3", "4:i4", "5:new"},
         0,
         -1},
        {"replace 1 reversed, then insert first",
         replaceFrom1Reverse,
         2,
         {"1:new", "2:i1", "3:i2", "4:i3", "5:i4"},
         0,
         -1},
        {"insert from 3",
         insertAt3,
         3,
         {"1:i1", "2:i2", "3:new", "4:new", "5:new", "6:i3", "7:i4"},
         1,
         5},
        {"insert reversed goes first",
         insertReverse,
         1,
         {"1:new", "2:i1", "3:i2", "4:i3", "5:i4"},
         1,
         2},
        {"insert without a position appends in order",
         insertNowhere,
         2,
         {"1:i1", "2:i2", "3:i3", "4:i4", "5:new", "6:new"},
         1,
         6},
        {"insert past the end appends in order",
         insertPastTheEnd,
         2,
         {"1:i1", "2:i2", "3:i3", "4:i4", "5:new", "6:new"},
         1,
         6},
        {"replace without a position appends",
         replaceNowhere,
         2,
         {"1:i1", "2:i2", "3:i3", "4:i4", "5:new", "6:new"},
         0,
         -1},
        {"replace past the end appends",
         replacePastTheEnd,
         1,
         {"1:i1", "2:i2", "3:i3", "4:i4", "5:new"},
         0,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Doc.Images().ClearImages();
        m_Log.labels.clear();
        Build(4);
        // Set after the images are built and anew for each case, because the imports change the
        // shared flags.
        GetImportFlags() = c.flags;
        // The number 0 asks for no particular place and leaves it to the flags.
        for (int i = 0; i < c.imports; ++i)
            m_Doc.Images().ImportImageFile(0, Picture(i).get(), "in.jpg", false, {});
        EXPECT_EQ(Numbers(), c.numbers);
        EXPECT_EQ(GetImportFlags().mode, c.mode);
        EXPECT_EQ(GetImportFlags().position, c.position);
        EXPECT_FALSE(m_Doc.IsBusy());
    }
}

TEST_F(DocumentImageOps, ImportedPixelsAreStoredUnderTheReplacedImage)
{
    Build(3);
    GetImportFlags().mode = ImportFlags::Replace;
    GetImportFlags().position = 1;
    GetImportFlags().follow = 1;
    m_Doc.Images().ImportImageFile(0, Picture(7).get(), "new.jpg", false, {});
    // The new pixels are read through the old identifier. The storage count stays at 3, so neither
    // the old pixels nor a temporary storage remain.
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(Id(2), true)->ToImage(), Picture(7)->ToImage());
    EXPECT_EQ(m_Doc.Images().GetImageFilePath(Id(2)), "new.jpg");
    EXPECT_EQ(StorageCount(), 3);
    EXPECT_EQ(m_Log.lines, (Strings{"ImageReplacedEvent i2 2"}));
}

TEST_F(DocumentImageOps, AFailedImportLeavesNoStorageAndRestoresBusy)
{
    Build(2);
    AttachFaultyStorage();
    // The new pixels cannot be moved under the replaced image.
    int failures = 1;
    *m_Fault = [&, target = "-" + Id(2)](std::string_view op, const std::string&,
                                         const std::string& to) {
        // The count goes down only when operation and target both match, because the conditions
        // are tested from left to right. The first rename to the image's own name therefore fails,
        // and a later one to the same name works.
        return op == "rename" && to == target && failures-- > 0 ? STG_E_ACCESSDENIED : S_OK;
    };
    GetImportFlags().mode = ImportFlags::Replace;
    GetImportFlags().position = 1;
    EXPECT_THROW(m_Doc.Images().ImportImageFile(0, Picture(1).get(), "", false, {}), CMyException);
    *m_Fault = NoFault;
    // The storage made for the new pixels is gone again, the busy state has ended, and the import
    // position has not moved on, so the same import can be repeated.
    EXPECT_EQ(StorageCount(), 2);
    EXPECT_FALSE(m_Doc.IsBusy());
    EXPECT_EQ(GetImportFlags().position, 1);

    // A null bitmap is refused with an error of its own.
    try {
        // Checked by its code, so that an error from some later step cannot pass for the refusal
        // of the null picture.
        m_Doc.Images().ImportImageFile(0, nullptr, "", false, {});
        ADD_FAILURE() << "no exception";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), E_POINTER);
    }
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 2);
}

TEST_F(DocumentImageOps, IndexedJobsPlaceByNumberAndRefuseNumbersBelowOne)
{
    Build(2);
    // The flag is set through the test access, without changing the images already listed.
    CTheDocumentTestAccess(m_Doc).IndexedImages() = true;
    // In an indexed job the number decides the place. An import with number 0 has none, so it is
    // passed over and stores no pixels: the count stays at 2.
    m_Doc.Images().ImportImageFile(0, Picture(3).get(), "", false, {});
    EXPECT_EQ(StorageCount(), 2);
    // Number 9 is free and is added, leaving a gap after 2; number 1 exists and is replaced under
    // its old identifier.
    m_Doc.Images().ImportImageFile(9, Picture(3).get(), "", false, {});
    m_Doc.Images().ImportImageFile(1, Picture(4).get(), "", false, {});
    EXPECT_EQ(Numbers(), (Strings{"1:i1", "2:i2", "9:new"}));
    EXPECT_EQ(m_Log.lines, (Strings{"ImageAddedEvent new 9", "ImageReplacedEvent i1 1"}));
    // Duplicating in an indexed job goes after the last number.
    m_Log.lines.clear();
    m_Doc.Images().DuplicateImage(Id(1), false);
    // The copy gets 9 + 1 = 10. Taking the number after its source would collide with image 2.
    EXPECT_EQ(Numbers().back(), "10:new");
}

TEST_F(DocumentImageOps, DuplicateCopiesPixelsSettingsAndLinks)
{
    Build(2);
    const std::string id1 = Id(1);
    CropScale crop;
    crop.x = 0.25;
    crop.scale = 1.5;
    m_Doc.Images().SetImageCropScale(id1, crop);
    // Six different values, so two members exchanged in the copy would be noticed.
    m_Doc.Images().SetImageColorCorrection(id1, {1, 2, 3, 4, 5, 6});
    ChromaKey key;
    key.active = 1;
    key.keyColor = 2;
    m_Doc.Images().SetImageChromaKey(id1, key);
    m_Doc.Images().AddImageRotation(id1, -25);
    m_Doc.Images().SetImageMask(id1, "M1");
    m_Doc.Images().SetImageHasMask(id1, true);
    // The background is given without the flag that says the image has one, while the mask gets
    // both. The copy must repeat that difference.
    m_Doc.Images().SetImageBackground(id1, "B1");
    // Closes the step holding the source's key, so the undo further down reaches the copy's key
    // and leaves the source alone.
    m_Doc.Images().GetChromaKeyUndo().Commit();

    const std::string copy = m_Doc.Images().DuplicateImage(id1, false);
    const ImageRecord& r = m_Doc.Images().GetImagesList().FindById(copy);
    // The copy takes the number right after its source, and the former image 2 moves to 3.
    EXPECT_EQ(r.number, 2);
    EXPECT_NE(r.flags & ImageRecord::FlagDuplicate, 0u);
    EXPECT_EQ(r.cropScale, crop);
    EXPECT_EQ(r.correction, (ColorCorrectionValues{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r.chromaKey, key);
    EXPECT_EQ(r.rotation, -25);
    EXPECT_EQ(m_Doc.Images().GetImageMaskId(copy), "M1");
    EXPECT_TRUE(m_Doc.Images().ImageHasMask(copy));
    EXPECT_EQ(m_Doc.Images().GetImageBackgroundId(copy), "B1");
    EXPECT_FALSE(m_Doc.Images().ImageHasBackground(copy));
    EXPECT_TRUE(m_Doc.Images().GetImageValues(copy).IsEmpty()); // details not asked for
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(copy, true)->ToImage(), Picture(1)->ToImage());
    // The copy's key is an undo entry of its own, in the open step.
    m_Doc.Images().GetChromaKeyUndo().Commit();
    // The copy falls back to the default key while the source keeps its own, which it would lose
    // if both changes were in one step.
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(copy), ChromaKey());
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(id1), key);

    // A blank image is not duplicated; a linked one stays linked.
    const std::string blank = m_Doc.Images().GetImageIdByNumber(2);
    // Index 1 is number 2, the copy just made. Replacing it without a picture makes it blank, and
    // duplicating it must then return an empty identifier and fire nothing.
    m_Doc.Images().ReplaceImageAtIndex(1, "", "", false, {});
    m_Log.lines.clear();
    EXPECT_EQ(m_Doc.Images().DuplicateImage(blank, true), "");
    EXPECT_TRUE(m_Log.lines.empty());
}

// A duplicate on a full disk is whole or not there: the copy that fails part
// way is taken back, no image is added, and the message names the cause in
// words and the job's file.
TEST_F(DocumentImageOps, ADuplicateTheDiskCannotTakeAddsNothingAndSaysWhy)
{
    // Runs once for each way the disk can react when space runs out, since a write that is cut
    // short and one refused as a whole may be reported differently.
    for (const bool shortWrites : {false, true}) {
        SCOPED_TRACE(shortWrites ? "short writes" : "whole writes");
        auto disk = std::make_shared<stgtest::FailingDisk>(shortWrites);
        ComPtr<IStorage> root;
        // The job file lives on the test's own disk object and replaces the one from SetUp; m_Path
        // remains the name shown in messages.
        ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kWritable | STGM_CREATE, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        m_Doc.Images().ClearImages();
        m_Log.labels.clear();
        // Noise, so that the pictures stay large however they are stored.
        QImage big(300, 200, QImage::Format_RGB888);
        // A fixed start value makes the same picture on each run.
        std::uint32_t noise = 7;
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x) {
                // Unsigned arithmetic wraps around by definition, so this simple generator cannot
                // overflow. The shift drops the lowest bits, which vary least in such a sequence,
                // and leaves 24 bits for the colour.
                noise = noise * 1664525u + 1013904223u;
                big.setPixel(x, y, noise >> 8);
            }
        ImageRecord record;
        record.id = m_Doc.Images().StoreNewImage(testsupport::BitmapOf(big).get(), false, {}).id;
        record.number = 1;
        record.file = "big.jpg";
        CTheDocumentTestAccess(m_Doc).Images().Add(record);
        m_Log.labels[record.id] = "i1";
        // Writes the pending changes out while there is still space, so the failure below belongs
        // to the duplicate alone.
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        const int storages = StorageCount();
        m_Log.lines.clear();
        disk->full = true;
        // A little room is left on purpose: the copy can begin and fail part way, which is the
        // case that needs taking back.
        disk->room = stgtest::FailingDisk::kPage;
        try {
            m_Doc.Images().DuplicateImage(record.id, true);
            ADD_FAILURE() << "a duplicate on a full disk";
        } catch (const CMyException& e) {
            // The whole text is compared: what could not be done, the cause in words and the job's
            // path on a line of its own.
            EXPECT_EQ(std::string(e.what()),
                      "The image could not be duplicated in the job's file: There is no space "
                      "left on the disk.\nFile: " +
                          m_Path);
            EXPECT_NE(std::string(e.what()).find("no space left"), std::string::npos);
        }
        EXPECT_EQ(Numbers(), (Strings{"1:i1"}));
        EXPECT_EQ(StorageCount(), storages) << "no half copy stays";
        // With space again the same call succeeds and the pixels agree, so the failed attempt left
        // nothing in the way.
        disk->full = false;
        const std::string copy = m_Doc.Images().DuplicateImage(record.id, true);
        EXPECT_EQ(m_Doc.Images().ReadImageBitmap(copy, true)->ToImage(),
                  m_Doc.Images().ReadImageBitmap(record.id, true)->ToImage());
    }
}

// A stored image's quarter turns live in its processing, applied when it is
// printed: a copy keeps them, while pixels stored in an image's place, which
// were processed as they were stored, take none of the old processing.
TEST_F(DocumentImageOps, ACopyKeepsItsSourcesTurnsAndStoredReplacementsAreNotTurnedAgain)
{
    Build(2);
    // Measures the output picture, where the turns held in the processing have been applied; 12 by
    // 8 becomes 8 by 12 after a quarter turn.
    const auto printedSize = [&](const std::string& id) {
        const ComPtr<mzrImage::IBitmap> bitmap = m_Doc.Images().GetOutputImageBitmap(id);
        return QSize(bitmap->GetWidth(), bitmap->GetHeight());
    };
    m_Doc.Images().RotateImageRight(Id(1));
    m_Doc.Images().RotateImageRight(Id(2));
    ASSERT_EQ(printedSize(Id(1)), QSize(8, 12));
    const std::string copy = m_Doc.Images().DuplicateImage(Id(1), false);
    EXPECT_EQ(printedSize(copy), QSize(8, 12));
    // One turn to the right from 0 is held as 3, so the count runs the other way: three quarter
    // turns left equal one to the right.
    EXPECT_EQ(m_Doc.Images().GetImageImportProcessing(copy).rotation, 3);

    ImageImportProcessing quarter;
    quarter.rotation = 1;
    // Runs the same check through both replacing methods. The first takes an index, hence the
    // offset of -1, the second the number itself.
    const struct
    {
        const char* name;
        std::string target;
        void (JobImages::*replace)(std::int32_t, const std::string&, const std::string&, bool,
                                   const ImageImportProcessing&);
        std::int32_t offset; // from the image's number to the argument
    } cases[] = {
        {"at an index", Id(1), &JobImages::ReplaceImageAtIndex, -1},
        {"by number", Id(2), &JobImages::AddOrReplaceImage, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The quarter turn is applied while storing, so the stored pixels are already 8 by 12. The
        // number is looked up at the call because the copy, placed second, has moved i2 to number
        // 3.
        const auto stored = m_Doc.Images().StoreNewImage(Picture(9).get(), false, quarter);
        (m_Doc.Images().*c.replace)(m_Doc.Images().GetImageNumber(c.target) + c.offset, stored.id,
                                    "new.jpg", false, quarter);
        // Had the old rotation of 3 stayed on the image, the output would be turned once more and
        // come out 12 by 8.
        EXPECT_EQ(printedSize(c.target), QSize(8, 12));
        EXPECT_FALSE(m_Doc.Images().GetImageImportProcessing(c.target).IsActive());
    }
    // A linked image's file is processed whenever it is read: it takes the new
    // processing.
    const auto linked = m_Doc.Images().StoreNewImage(Picture(9).get(), true, quarter);
    m_Doc.Images().AddOrReplaceImage(m_Doc.Images().GetImageNumber(copy), linked.id, "/x/new.jpg",
                                     true, quarter);
    // For the linked image the turn stays in the processing, unlike in the two stored cases above,
    // where it had to be inactive.
    EXPECT_EQ(m_Doc.Images().GetImageImportProcessing(copy).rotation, 1);
}

// However many images follow, the position moves back by the images removed
// before it only.
TEST_F(DocumentImageOps, TheImportPositionStaysOnItsImageInALongList)
{
    // The position counts from zero and the removed labels from one; the last field is the
    // position expected afterwards.
    struct Case
    {
        const char* name;
        std::int32_t position;
        std::vector<int> removed;
        std::int32_t after;
    };
    // Position 7 is image 8: removing 2 gives 6, and removing 1, 4 and 9 gives 5, as 9 lies behind
    // it. When the image itself goes, the position stays and now means its successor. Position 10
    // is the place after ten images and drops to 9, while -1 means no position and is left alone.
    const Case cases[] = {
        {"one before", 7, {2}, 6},    {"two before, one after", 7, {1, 4, 9}, 5},
        {"only after", 3, {5, 6}, 3}, {"the image itself", 4, {5}, 4},
        {"at the end", 10, {10}, 9},  {"none", -1, {3}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Doc.Images().ClearImages();
        m_Log.labels.clear();
        Build(10);
        // Empty when no image has that number, as for position 10 in a list of ten.
        const std::string kept = m_Doc.Images().GetImageIdByNumber(c.position + 1);
        std::vector<std::string> ids;
        for (int n : c.removed)
            ids.push_back(Id(n));
        GetImportFlags().position = c.position;
        m_Doc.Images().RemoveImages(ids);
        EXPECT_EQ(GetImportFlags().position, c.after);
        // Skipped when there was no image at the position or it has been removed; otherwise the
        // position must still lead to the same image.
        if (!kept.empty() && m_Doc.Images().GetImagesList().HasId(kept))
            EXPECT_EQ(m_Doc.Images().GetImageNumber(kept), c.after + 1);
    }
}

TEST_F(DocumentImageOps, RemovingUnlinksAndKeepsTheImportPositionOnItsImage)
{
    Build(5);
    m_Doc.Images().SetImageMask(Id(2), "M1");
    m_Doc.Images().SetImageBackground(Id(3), "B1");
    GetImportFlags().position = 3; // image 4
    m_Doc.Images().RemoveImages({Id(2), Id(3)});
    // Two images before it are gone, so 3 becomes 1, which is image i4 under its new number 2.
    EXPECT_EQ(GetImportFlags().position, 1);
    EXPECT_EQ(m_Doc.Images().GetImageIdByNumber(GetImportFlags().position + 1), Id(4));
    // The label map still gives the identifiers of the removed images, so this asks whether their
    // links to mask and background went with them.
    EXPECT_EQ(m_Doc.Images().GetImageMaskId(Id(2)), "");
    EXPECT_EQ(m_Doc.Images().GetImageBackgroundId(Id(3)), "");
    EXPECT_EQ(StorageCount(), 3);
    ExpectInvalidArgument({[&] { m_Doc.Images().RemoveImage(Id(2)); }});
    EXPECT_EQ(m_Doc.Images().RenumberImages(5), 0);
}

// The disk gives up while an image's pixels are replaced. Before the new
// pixels are in their place, the image keeps its old ones and no storage is
// left over; once they are, the replacement stands and the old pixels that
// could not be destroyed go at the next compaction.
TEST_F(DocumentImageOps, AReplacementThatFailsKeepsTheOldPixels)
{
    Build(3);
    const int storages = StorageCount();
    // The old pixels are kept as an image in memory, to compare with after the failure.
    const QImage old = m_Doc.Images().ReadImageBitmap(Id(2), true)->ToImage();
    AttachFaultyStorage();
    int failures = 1; // the move of the new pixels; putting the old ones back works
    *m_Fault = [&, target = "-" + Id(2)](std::string_view op, const std::string&,
                                         const std::string& to) {
        return op == "rename" && to == target && failures-- > 0 ? STG_E_ACCESSDENIED : S_OK;
    };
    GetImportFlags().mode = ImportFlags::Replace;
    GetImportFlags().position = 1;
    EXPECT_THROW(m_Doc.Images().ImportImageFile(0, Picture(7).get(), "new.jpg", false, {}),
                 CMyException);
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(Id(2), true)->ToImage(), old);
    // The file name shows that the record was left alone as well as the pixels: the import had
    // brought "new.jpg".
    EXPECT_EQ(m_Doc.Images().GetImageFilePath(Id(2)), "img2.jpg");
    EXPECT_EQ(StorageCount(), storages);
    EXPECT_EQ(GetImportFlags().position, 1);
    EXPECT_TRUE(m_Log.lines.empty());
    EXPECT_FALSE(m_Doc.IsModified());

    *m_Fault = [](std::string_view op, const std::string&, const std::string&) {
        // From here every attempt to destroy an element fails, while renaming and writing work, so
        // the new pixels reach their place and the old ones cannot be deleted.
        return op == "destroy" ? STG_E_ACCESSDENIED : S_OK;
    };
    m_Doc.Images().ImportImageFile(0, Picture(7).get(), "new.jpg", false, {});
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(Id(2), true)->ToImage(), Picture(7)->ToImage());
    EXPECT_EQ(m_Log.lines, (Strings{"ImageReplacedEvent i2 2"}));
    // One more than before: the old pixels remain in the file under a name that no image uses.
    EXPECT_EQ(StorageCount(), storages + 1);
    *m_Fault = NoFault;
    // The compaction is given the root storage alone, so the current list must be written there
    // first for it to tell which storages are still in use.
    m_Doc.Images().SaveImagesList();
    imagestore::PruneImageStorages(m_Doc.GetRootStorage());
    EXPECT_EQ(StorageCount(), storages);
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(Id(2), true)->ToImage(), Picture(7)->ToImage());
}

// A removal whose storage cannot be destroyed still removes the image whole
// (record, cache entry, events, numbers); the storage, which no image names,
// goes at the next compaction. Removals done before a failure keep the
// numbers in order.
TEST_F(DocumentImageOps, RemovalsStayWholeWhenTheDiskFails)
{
    Build(4);
    // Puts image 2 into the cache, so that its absence after the removal proves something.
    ASSERT_TRUE(m_Doc.Images().GetImageBitmap(Id(2), ImageBitmapMode::Source));
    AttachFaultyStorage();
    *m_Fault = [](std::string_view op, const std::string&, const std::string&) {
        return op == "destroy" ? STG_E_ACCESSDENIED : S_OK;
    };
    GetImportFlags().position = 3; // image 4
    m_Doc.Images().RemoveImages({Id(2)});
    // The failed destruction stops nothing: the record, its events and the renumbering are as in
    // an ordinary removal, and the position moves from 3 to 2 with its image. Only the storage
    // count, still 4, gives the failure away.
    EXPECT_EQ(Numbers(), (Strings{"1:i1", "2:i3", "3:i4"}));
    EXPECT_EQ(m_Log.lines, (Strings{"ImageRemovingEvent i2 2", "ImageRemovedEvent i2 2",
                                    "ImageChangedEvent i3 2", "ImageChangedEvent i4 3"}));
    EXPECT_FALSE(m_Doc.Images().GetImageCache().Contains(Id(2)));
    EXPECT_EQ(GetImportFlags().position, 2);
    EXPECT_EQ(StorageCount(), 4);

    *m_Fault = NoFault;
    // The images are handled in order: i3 is removed, the unknown identifier throws, and i4 is not
    // reached. Numbers and import position must still be brought up to date for the one removal
    // that was done.
    EXPECT_THROW(m_Doc.Images().RemoveImages({Id(3), "unknown", Id(4)}), CMyException);
    EXPECT_EQ(Numbers(), (Strings{"1:i1", "2:i4"}));
    EXPECT_EQ(GetImportFlags().position, 1);
    m_Doc.Images().SaveImagesList();
    imagestore::PruneImageStorages(m_Doc.GetRootStorage());
    // Two images remain, so the storage left over from i2 has gone with this compaction.
    EXPECT_EQ(StorageCount(), 2);
}

// The editor's pixels go in whole or not at all: a job file that fails while
// they are written keeps the image's old draft and final.
TEST_F(DocumentImageOps, AnEditedImageThatCannotBeWrittenKeepsItsPixels)
{
    Build(2);
    const QImage oldFinal = m_Doc.Images().ReadImageBitmap(Id(2), true)->ToImage();
    const QImage oldDraft = m_Doc.Images().ReadImageBitmap(Id(2), false)->ToImage();
    AttachFaultyStorage();
    *m_Fault = [](std::string_view op, const std::string& name, const std::string&) {
        // Refuses the draft whether it is opened or created, so the new pixels fail while they are
        // being written.
        return (op == "open" || op == "create") && name == "@Bitmap-Draft" ? STG_E_MEDIUMFULL
                                                                           : S_OK;
    };
    EXPECT_THROW(m_Doc.Images().ReplaceImageFromEditor(Id(2), Picture(9).get()), CMyException);
    *m_Fault = NoFault;
    // Both pictures are compared, because a replacement that wrote one before failing on the other
    // would leave the image mixed.
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(Id(2), true)->ToImage(), oldFinal);
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(Id(2), false)->ToImage(), oldDraft);
    EXPECT_EQ(StorageCount(), 2);
    EXPECT_TRUE(m_Log.lines.empty());
    EXPECT_FALSE(m_Doc.IsModified());

    // The same call without the fault goes through, so the failed attempt did not block the image.
    m_Doc.Images().ReplaceImageFromEditor(Id(2), Picture(9).get());
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(Id(2), true)->ToImage(), Picture(9)->ToImage());
    EXPECT_EQ(StorageCount(), 2);
    EXPECT_EQ(m_Log.lines, (Strings{"ImageReplacedEvent i2 2"}));
}

TEST_F(DocumentImageOps, AChangedJobSavesAndReopensEqual)
{
    Build(4);
    m_Doc.Images().InsertImage(1, "", "", false, {});
    // The list is now i1, the blank image, i2, i3, the copy and i4. Removing i1 below leaves five
    // images with the blank one first.
    m_Doc.Images().DuplicateImage(Id(3), true);
    m_Doc.Images().RemoveImages({Id(1)});
    m_Doc.Images().SetImageOff(Id(2), true);
    m_Doc.Images().SetImageTagged(Id(4), true);
    m_Doc.Images().AddImageRotation(Id(4), 5);
    m_Doc.Images().SetImageColorCorrection(Id(2), {0, 0, 0, 10, 0, 0});
    // Quarters, eighths and halves are exact in binary, so the values read back can be compared
    // for equality.
    m_Doc.Images().SetImageCropScale(Id(3), CropScale{0.125, -0.25, 1.5});
    m_Doc.Images().SetImageChromaKey(Id(3), KeyWithHue(40));
    const auto stored = m_Doc.Images().StoreNewImage(Picture(8).get(), true, {});
    // Index 0 is the blank image inserted above; it now becomes a file-linked one with pixels.
    m_Doc.Images().ReplaceImageAtIndex(0, stored.id, "/x/linked.jpg", true, {});
    // The records are copied because ClearJob empties the list they come from.
    std::vector<ImageRecord> before;
    for (std::int32_t i = 0; i < m_Doc.Images().GetImageCount(); ++i)
        before.push_back(m_Doc.Images().GetImagesList().GetAt(std::uint32_t(i)));
    m_Doc.WriteJobFile();
    // The job file is held for exclusive use and must be let go before it can be opened again
    // below.
    m_Doc.ClearJob();

    CTheDocument reopened;
    ComPtr<IStorage> root;
    ASSERT_EQ(
        StgOpenStorage(m_Path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.put()),
        S_OK);
    reopened.LoadJob(root, m_Path, true);
    ASSERT_EQ(reopened.Images().GetImageCount(), std::int32_t(before.size()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        const ImageRecord& r = reopened.Images().GetImagesList().GetAt(std::uint32_t(i));
        const ImageRecord& b = before[i];
        EXPECT_EQ(r.id, b.id);
        EXPECT_EQ(r.number, std::int32_t(i + 1));
        EXPECT_EQ(r.number, b.number);
        EXPECT_EQ(r.file, b.file);
        EXPECT_EQ(r.flags, b.flags);
        EXPECT_EQ(r.rotation, b.rotation);
        EXPECT_EQ(r.cropScale.x, b.cropScale.x);
        EXPECT_EQ(r.cropScale.y, b.cropScale.y);
        EXPECT_EQ(r.cropScale.scale, b.cropScale.scale);
        EXPECT_EQ(r.correction, b.correction);
        EXPECT_EQ(r.chromaKey, b.chromaKey);
        // The types are compared for every image, the number only where the original has values,
        // since an image inserted by the test has no V to read.
        EXPECT_EQ(r.values.GetValue("V").vt(), b.values.GetValue("V").vt());
        if (!b.values.IsEmpty())
            EXPECT_EQ(r.values.GetValue("V").lVal(), b.values.GetValue("V").lVal());
        // Reads the draft, since a file-linked image keeps no final.
        if (!(r.flags & ImageRecord::FlagBlank))
            EXPECT_EQ(reopened.Images().ReadImageBitmap(r.id, false)->ToImage().size(),
                      QSize(12, 8));
    }
    reopened.ClearJob();
}

// Opening a job that numbers its images by index numbers them 1..n in list
// order and ends the indexing, so that an image imported without a number is
// placed rather than skipped.
TEST_F(DocumentImageOps, OpeningAnIndexedJobRenumbersItAndEndsTheIndexing)
{
    Build(3);
    ImagesList& images = CTheDocumentTestAccess(m_Doc).Images();
    // The numbers 7, 3 and 12 are out of step with the labels, so the order by number, i2, i1, i3,
    // differs from the order in which the images were built.
    for (const auto& [label, index] : {std::pair{1, 7}, {2, 3}, {3, 12}}) {
        // Searches by identifier for every change, so the loop does not rely on an image keeping
        // its place once numbers have been altered.
        for (std::uint32_t i = 0; i < 3; ++i) {
            if (images.GetAt(i).id != Id(label))
                continue;
            ImageRecord record = images.GetAt(i);
            record.number = index;
            images.SetAt(i, record);
            break;
        }
    }
    CTheDocumentTestAccess(m_Doc).IndexedImages() = true;
    m_Doc.WriteJobFile();
    m_Doc.ClearJob();

    CTheDocument reopened;
    LabelledImageLog log;
    // The identifiers are saved with the job, so the labels from the first document also fit the
    // reopened one.
    log.labels = m_Log.labels;
    reopened.Advise(&log);
    ASSERT_TRUE(reopened.OpenJob(m_Path, false));
    EXPECT_FALSE(reopened.HasIndexedImages());
    // The order of the old numbers is kept: 3, 7 and 12 become 1, 2 and 3, each with its event.
    EXPECT_EQ(log.lines, (Strings{"ImageChangedEvent i2 1", "ImageChangedEvent i1 2",
                                  "ImageChangedEvent i3 3"}));
    // The new numbers exist in memory and not yet in the file, so the job has something to save.
    EXPECT_TRUE(reopened.IsModified());
    // Number 0 would be passed over while the job is indexed. Here the image is appended as 4,
    // which shows that the indexing has ended.
    reopened.Images().ImportImageFile(0, Picture(9).get(), "later.jpg", false, {});
    ASSERT_EQ(reopened.Images().GetImageCount(), 4);
    EXPECT_EQ(reopened.Images().GetImagesList().GetAt(3).number, 4);
    EXPECT_EQ(reopened.Images().GetImageFilePath(reopened.Images().GetImageIdByNumber(4)),
              "later.jpg");
    // The local log is destroyed before the document, being declared after it, and has to be
    // detached here.
    reopened.Unadvise(&log);
}

TEST_F(DocumentImageOps, NewImageDefaultsReachEveryNewRecordAndOnlyThose)
{
    Build(1);
    // The lambda returns the record by value, so the copy does not depend on later changes to the
    // list.
    const ImageRecord fresh = [&] {
        m_Doc.Images().InsertImage(-1, "", "", false, {});
        return m_Doc.Images().GetImagesList().FindByNumber(2);
    }();
    EXPECT_EQ(fresh.cropScale, CropScale());
    EXPECT_TRUE(fresh.correction.IsZero());
    EXPECT_TRUE(fresh.chromaKey.IsDefault());

    GetNewImageDefaults().cropScale.scale = 1.2;
    m_Doc.Images().AddOrReplaceImage(3, "", "", false, {});
    const ImageRecord& third = m_Doc.Images().GetImagesList().FindByNumber(3);
    EXPECT_EQ(third.cropScale.scale, 1.2);
    EXPECT_TRUE(third.correction.IsZero()); // the other members untouched
    // Image 2 was made before the default was changed and keeps 1.0: defaults are taken when a
    // record is made, not when it is read.
    EXPECT_EQ(m_Doc.Images().GetImagesList().FindByNumber(2).cropScale.scale, 1.0);
}

TEST_F(DocumentImageOps, StatusSettersFireOnlyOnAChange)
{
    // Holds a setter, its getter and the line expected for one change, so four flags go through
    // the same sequence.
    struct Case
    {
        const char* name;
        void (JobImages::*set)(const std::string&, bool);
        bool (JobImages::*get)(const std::string&) const;
        const char* event;
    };
    const std::vector<Case> cases = {
        {"off", &JobImages::SetImageOff, &JobImages::IsImageOff, "ImageStatusEvent i2 2"},
        {"tagged", &JobImages::SetImageTagged, &JobImages::IsImageTagged, "ImageStatusEvent i2 2"},
        {"mask", &JobImages::SetImageHasMask, &JobImages::ImageHasMask, "ImageChangedEvent i2 2"},
        {"background", &JobImages::SetImageHasBackground, &JobImages::ImageHasBackground,
         "ImageChangedEvent i2 2"},
    };
    Build(2);
    const std::string id = Id(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Log.lines.clear();
        m_Doc.SetModifiedFlag(false);
        (m_Doc.Images().*c.set)(id, false);
        EXPECT_TRUE(m_Log.lines.empty());
        EXPECT_FALSE(m_Doc.IsModified());
        (m_Doc.Images().*c.set)(id, true);
        (m_Doc.Images().*c.set)(id, true);
        EXPECT_TRUE((m_Doc.Images().*c.get)(id));
        (m_Doc.Images().*c.set)(id, false);
        EXPECT_FALSE((m_Doc.Images().*c.get)(id));
        // Of the four calls, false, true, true and false, two change the flag, so there are two
        // events. The first must not mark the job modified either.
        EXPECT_EQ(m_Log.lines, (Strings{c.event, c.event}));
        EXPECT_TRUE(m_Doc.IsModified());
    }
    // All four flags have been switched on and off again. A setter that touched a neighbouring bit
    // would leave something here.
    EXPECT_EQ(m_Doc.Images().GetImagesList().FindById(id).flags, 0u);
}

TEST_F(DocumentImageOps, FineRotationIsHeldWithinAFullTurn)
{
    Build(1);
    const std::string id = Id(1);
    m_Doc.Images().AddImageRotation(id, -5); // slightly right
    EXPECT_EQ(m_Doc.Images().GetImageRotation(id), -5);
    // From -5, 72 steps of 5 add 360 and give 355.
    for (int i = 0; i < 72; ++i)
        m_Doc.Images().AddImageRotation(id, 5); // slightly left
    // 35.5 degrees is kept as such, not folded back to a small angle.
    EXPECT_EQ(m_Doc.Images().GetImageRotation(id), 355);
    m_Doc.Images().AddImageRotation(id, 5);
    m_Doc.Images().AddImageRotation(id, 5);
    // 355 + 5 would be 360 and is held at 359; the next step changes nothing more. In the other
    // direction 359 - 2000 is held at -359.
    EXPECT_EQ(m_Doc.Images().GetImageRotation(id), 359);
    m_Doc.Images().AddImageRotation(id, -2000);
    EXPECT_EQ(m_Doc.Images().GetImageRotation(id), -359);
    m_Log.lines.clear();
    m_Doc.Images().AddImageRotation(id, 0);
    // Adding 0 still fires the event, unlike the status setters, which keep quiet when nothing
    // changes.
    EXPECT_EQ(m_Log.lines, (Strings{"ImageRotationChangeEvent i1 -1"}));
}

TEST_F(DocumentImageOps, LookupsAnswerEmptyAndSettersRefuseUnknownImages)
{
    Build(2);
    // An unknown image gives 0 or empty text from these lookups, so a caller can ask without
    // checking first. The calls below, GetImageCropScale among them, refuse it as an invalid
    // argument.
    EXPECT_EQ(m_Doc.Images().GetImageNumber("nope"), 0);
    EXPECT_EQ(m_Doc.Images().GetImageIdByNumber(5), "");
    EXPECT_EQ(m_Doc.Images().GetImageFilePath("nope"), "");
    EXPECT_EQ(m_Doc.Images().GetImageFileName("nope", true), "");
    EXPECT_EQ(m_Doc.Images().GetImageNumber(Id(2)), 2);
    ExpectInvalidArgument({[&] { m_Doc.Images().SetImageOff("nope", true); },
                           [&] { m_Doc.Images().AddImageRotation("nope", 5); },
                           [&] { m_Doc.Images().SetImageChromaKey("nope", ChromaKey()); },
                           [&] { m_Doc.Images().SetImageMask("nope", "M"); },
                           [&] { (void)m_Doc.Images().GetImageCropScale("nope"); }});
    EXPECT_TRUE(m_Log.lines.empty());

    // A linked image is named by its file; any other by its stored text.
    const auto stored = m_Doc.Images().StoreNewImage(Picture(3).get(), true, {});
    m_Doc.Images().InsertImage(-1, stored.id, "/pics/IMG_7.jpg", true, {});
    // For a linked image the second argument decides whether the extension is kept, and the folder
    // is dropped. An image that is not linked returns its stored text in full, even with false.
    EXPECT_EQ(m_Doc.Images().GetImageFileName(stored.id, true), "IMG_7.jpg");
    EXPECT_EQ(m_Doc.Images().GetImageFileName(stored.id, false), "IMG_7");
    EXPECT_EQ(m_Doc.Images().GetImageFileName(Id(1), false), "img1.jpg");
}

TEST_F(DocumentImageOps, TrimOverridesTheAspectOfTheCropScale)
{
    Build(1);
    AspectRatios ratios = m_Doc.GetAspectRatios();
    ratios.m_Trim = {true, 4, 5};
    m_Doc.SetAspectRatios(ratios);
    // The trim ratio is put in when the crop is read. The stored record keeps its own setting, so
    // a later change of the trim leaves nothing behind in the images.
    const CropScale crop = m_Doc.Images().GetImageCropScale(Id(1));
    EXPECT_TRUE(crop.fixedAspect);
    EXPECT_EQ(crop.aspectWidth, 4);
    EXPECT_EQ(crop.aspectHeight, 5);
    EXPECT_FALSE(m_Doc.Images().GetImagesList().FindById(Id(1)).cropScale.fixedAspect);
}

TEST_F(DocumentImageOps, SelectionRequests)
{
    Build(3);
    ImageRecord third = m_Doc.Images().GetImagesList().GetAt(2);
    // Gives image 3 the same file name as image 1, so that one name selects two images.
    third.file = "img1.jpg";
    CTheDocumentTestAccess(m_Doc).Images().SetAt(2, third);
    // Returns how many images match. The name is given in capitals, so the comparison ignores
    // case.
    EXPECT_EQ(m_Doc.Images().SelectImagesByFileName("IMG1.JPG"), 2);
    EXPECT_EQ(m_Doc.Images().SelectImagesByFileName("none"), 0);
    EXPECT_TRUE(m_Doc.Images().SelectImageByNumber(2));
    EXPECT_FALSE(m_Doc.Images().SelectImageByNumber(7));
    EXPECT_FALSE(m_Doc.Images().SelectImage("nope"));
    // Two lines for five requests: those that found nothing fired no event.
    EXPECT_EQ(m_Log.lines, (Strings{"ImageSelectEvent 1 i1 i3", "ImageSelectEvent 0 i2"}));
}

// --- the chroma-key undo ring

TEST_F(DocumentImageOps, UndoRingKeepsFifteenSteps)
{
    Build(1);
    const std::string id = Id(1);
    EXPECT_FALSE(m_Doc.Images().GetChromaKeyUndo().CanUndo());
    m_Doc.Images().GetChromaKeyUndo().Commit(); // nothing recorded: nothing changes
    EXPECT_FALSE(m_Doc.Images().GetChromaKeyUndo().CanUndo());
    EXPECT_EQ(m_Doc.Images().GetChromaKeyUndo().GetCurrent(), 0);
    // Twenty steps for fifteen places: the five oldest are pushed out and steps 6 to 20 can be
    // undone. Undoing step 6 restores the key set by step 5, which is why hue 5 is the furthest
    // way back.
    for (std::int16_t i = 1; i <= 20; ++i) {
        m_Doc.Images().SetImageChromaKey(id, KeyWithHue(i));
        m_Doc.Images().GetChromaKeyUndo().Commit();
    }
    int undone = 0;
    while (m_Doc.Images().GetChromaKeyUndo().CanUndo()) {
        m_Doc.Images().GetChromaKeyUndo().Undo();
        ++undone;
    }
    EXPECT_EQ(undone, 15);
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(id), KeyWithHue(5));
    m_Log.lines.clear();
    // With nothing left to undo, the call does nothing and fires nothing.
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_TRUE(m_Log.lines.empty());
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(id), KeyWithHue(5));
    // Going forward again replays all fifteen steps and ends at hue 20, so undoing did not shorten
    // the ring.
    while (m_Doc.Images().GetChromaKeyUndo().CanRedo())
        m_Doc.Images().GetChromaKeyUndo().Redo();
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(id), KeyWithHue(20));
}

TEST_F(DocumentImageOps, OneStepUndoesItsChangesInReverseOrder)
{
    Build(3);
    for (int i = 1; i <= 3; ++i)
        m_Doc.Images().SetImageChromaKey(Id(i), KeyWithHue(std::int16_t(i)));
    m_Doc.Images().SetImageChromaKey(Id(2), KeyWithHue(2)); // equal: no event, no entry
    m_Doc.Images().GetChromaKeyUndo().Commit();
    // Three changes were made before the commit and belong to one step; the repeated key for image
    // 2 added none.
    ASSERT_EQ(m_Doc.Images().GetChromaKeyUndo().GetSteps()[0].changes.size(), 3u);
    m_Log.lines.clear();
    m_Doc.Images().GetChromaKeyUndo().Undo();
    // The last change is undone first, so i3 comes before i2 and i1.
    EXPECT_EQ(m_Log.lines,
              (Strings{"ImageChromaKeyChangeEvent i3 -1", "ImageChromaKeyChangeEvent i2 -1",
                       "ImageChromaKeyChangeEvent i1 -1"}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(m_Doc.Images().GetImageChromaKey(Id(i)), ChromaKey());
    // Replayed changes are not recorded again.
    EXPECT_EQ(m_Doc.Images().GetChromaKeyUndo().GetSteps()[0].changes.size(), 3u);
    EXPECT_TRUE(m_Doc.Images().GetChromaKeyUndo().CanRedo());

    // A new change after an undo gives up the redo range.
    m_Doc.Images().SetImageChromaKey(Id(1), KeyWithHue(9));
    m_Doc.Images().GetChromaKeyUndo().Commit();
    // The new step takes the place of the undone one. Undoing it gives image 1 its default key and
    // leaves image 3 alone, whose key was already undone.
    EXPECT_FALSE(m_Doc.Images().GetChromaKeyUndo().CanRedo());
    m_Doc.Images().GetChromaKeyUndo().Undo();
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(Id(1)), ChromaKey());
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(Id(3)), ChromaKey());
}

TEST_F(DocumentImageOps, ReplayStopsAtARemovedImageAndRecordsAgainAfterwards)
{
    Build(3);
    for (int i = 1; i <= 3; ++i)
        m_Doc.Images().SetImageChromaKey(Id(i), KeyWithHue(std::int16_t(i)));
    m_Doc.Images().GetChromaKeyUndo().Commit();
    // The step still names image 2, and undoing runs from image 3 down to 1, so it meets the
    // removed image in the middle.
    m_Doc.Images().RemoveImage(Id(2));
    ExpectInvalidArgument({[&] { m_Doc.Images().GetChromaKeyUndo().Undo(); }});
    // Image 3 was restored before the failure and stays so, image 1 was not reached, and the step
    // counts as undone although it ended early.
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(Id(3)), ChromaKey()); // before the failure
    EXPECT_EQ(m_Doc.Images().GetImageChromaKey(Id(1)), KeyWithHue(1));
    EXPECT_FALSE(m_Doc.Images().GetChromaKeyUndo().CanUndo());

    // Recording is off while a step is replayed. This change must be recorded, so the failed undo
    // has to switch it on again on its way out.
    m_Doc.Images().SetImageChromaKey(Id(1), KeyWithHue(7));
    m_Doc.Images().GetChromaKeyUndo().Commit();
    EXPECT_TRUE(m_Doc.Images().GetChromaKeyUndo().CanUndo());
    // Reset drops the steps in both directions, so neither undo nor redo is possible afterwards.
    m_Doc.Images().GetChromaKeyUndo().Reset();
    EXPECT_FALSE(m_Doc.Images().GetChromaKeyUndo().CanUndo());
    EXPECT_FALSE(m_Doc.Images().GetChromaKeyUndo().CanRedo());
}

} // namespace
