/*
 * Tests how a document stores its images in the compound job file: a storage for each image with
 * draft and final bitmap streams, plus a list stream holding the records. Each test runs on a
 * fixture with a fresh temporary folder, a document and a log of the image events it fires.
 * Bitmaps and records are stored separately, so the helpers first store a bitmap and then add a
 * record under the identifier that came back. Tests that reopen a job write it and let go of it
 * first, because the files are opened for exclusive use. Failures are provoked by overwriting
 * streams or by forcing results on bitmap methods.
 */
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageStore.h"

#include "EngineBitmaps.h"
#include "DocumentTestSupport.h"
#include "EventDispatch.h"
#include "JobOptionsScope.h"
#include "PathFunctions.h"
#include "TestSupport.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/shell/SearchPaths.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using mzrImage::IBitmap;

namespace {

// Transacted mode holds changes back until the root storage is committed, and exclusive sharing
// means that one document must release the job before another opens it.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A picture with a pattern that depends on seed, so that images differ.
QImage Pattern(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    // Steps of 37 degrees reach 360 different hues before they repeat. Seeds 0 and 360 both give
    // hue 0, but the line then starts at row 0 or 60 and the bar at column 0 or 160, so those
    // pictures differ too.
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 220));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawLine(0, seed % height, width - 1, (seed * 7) % height);
    painter.fillRect(seed % width, 0, 3, height / 2, QColor(seed % 256, 40, 90));
    return image;
}

void SaveJpeg(const std::string& path, const QImage& image)
{
    // A fatal assertion leaves only this helper. The calling test is marked as failed but goes on
    // running.
    ASSERT_TRUE(image.save(QString::fromStdString(path), "JPEG", 90));
}

ComPtr<IBitmap> LoadBitmap(const std::string& path)
{
    auto bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    bitmap->LoadFile(Bstr::FromUtf8(path), 0);
    return bitmap;
}

QSize SizeOf(IBitmap* bitmap)
{
    return {bitmap->GetWidth(), bitmap->GetHeight()};
}

// The image events a document fires: class, identifier and value.
class ImageEventLog : public EventSink
{
public:
    // Turns each image event into a line such as "ImageChangedEvent <id> 3", which the tests
    // compare as a whole. Other events are ignored.
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        // typeid on a reference gives the dynamic type, so this is true only for an event that is
        // a plain ImageEvent. The cast below accepts derived classes as well and could not tell
        // the two apart.
        if (typeid(event) == typeid(ImageEvent))
            exactBase = true;
        if (const auto* e = dynamic_cast<const ImageEvent*>(&event)) {
            std::string name = typeid(event).name();
            // GCC and Clang put the length before the name of a class at global scope, as in
            // "17ImageChangedEvent". Removing the digits leaves the bare class name.
            while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front())))
                name.erase(0, 1);
            lines.push_back(name + " " + e->m_Id + " " + std::to_string(e->m_Value));
        }
        return 0;
    }
    std::vector<std::string> lines;
    bool exactBase = false;
};

// Holds one document whose events go to m_Log from SetUp on. A test calls Create before it stores
// images; m_Path then remembers the file, so that Reopen can load it into a second document.
class DocumentImages : public ::testing::Test
{
protected:
    void SetUp() override { m_Doc.Advise(&m_Log); }

    // A new job file with the budgets (KiB), attached to m_Doc.
    void Create(std::uint32_t draftKiB, std::uint32_t finalKiB = 0, const char* name = "job.hvj")
    {
        m_Path = m_Dir.file(name);
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        // The properties take the final budget first, the reverse of this method's parameters.
        // Create(16) therefore passes {0, 16}, and with 0 the tests expect finals to keep the
        // pixels of their source.
        m_Doc.ApplyProperties({finalKiB, draftKiB});
    }
    // Loads the file made by Create into another document. The first document must have let go of
    // the job by then, since both open modes ask for exclusive access.
    void Reopen(CTheDocument& doc, bool readOnly = false)
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(m_Path, nullptr,
                                 readOnly ? STGM_READ | STGM_SHARE_EXCLUSIVE : kWritable, nullptr,
                                 0, root.put()),
                  S_OK);
        doc.LoadJob(root, m_Path, readOnly);
    }
    // Stores an image of the picture and adds its record.
    std::string AddImage(const QImage& picture, std::int32_t number, const std::string& file = {},
                         bool linked = false)
    {
        // Storing writes the bitmaps and yields the identifier, but the image list is filled
        // separately below. Without that record, lookups through the list would not find the
        // image.
        const auto stored = m_Doc.Images().StoreNewImage(testsupport::BitmapOf(picture).get(),
                                                         linked, ImageImportProcessing());
        ImageRecord record;
        record.id = stored.id;
        record.number = number;
        record.file = file;
        // The flag has to agree with the linked argument given to StoreNewImage: that argument
        // leaves out the final stream, while the flag marks the record as one whose final pixels
        // come from the file.
        if (linked)
            record.flags |= ImageRecord::FlagFileLinked;
        CTheDocumentTestAccess(m_Doc).Images().Add(record);
        return stored.id;
    }

    testsupport::TempDir m_Dir;
    // Must stay below m_Dir, because members are initialised in order of declaration and this one
    // uses the folder's path.
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    ImageEventLog m_Log;
    std::string m_Path;
};

// Lists every storage and stream of a compound file, with the first 8 bytes of
// each stream in hex, as olefile reads them.
std::string OlefileListing(const std::string& path)
{
    // A storage is printed as its path with a closing "/", a stream as path, length and hex bytes
    // separated by spaces. The searches in the layout test depend on these exact endings.
    const char* script = R"(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
for entry in sorted(ole.listdir(streams=True, storages=True)):
    name = "/".join(entry)
    if ole.get_type(entry) == olefile.STGTY_STREAM:
        data = ole.openstream(entry).read()
        print(name, len(data), data[:8].hex())
    else:
        print(name + "/")
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, QString::fromStdString(path)});
    python.waitForFinished(120000);
    // Not fatal: whatever was printed is still returned, and the error output of the script is
    // shown with the failure.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().toStdString();
}

TEST_F(DocumentImages, FiveHundredImagesSaveAndReopenPixelExactInTheLayoutOthersRead)
{
    Create(16); // 16 KiB: a 200 x 150 picture's draft is 85 x 64
    constexpr int kImages = 500;
    std::vector<std::string> ids;
    std::vector<QImage> drafts, finals;
    const std::string jpeg = m_Dir.file("in.jpg");
    for (int i = 0; i < kImages; ++i) {
        SaveJpeg(jpeg, Pattern(200, 150, i));
        ComPtr<IBitmap> source = LoadBitmap(jpeg);
        const auto stored =
            m_Doc.Images().StoreNewImage(source.get(), false, ImageImportProcessing());
        // At three bytes a pixel, 85 x 64 comes to 16,320 bytes, just within the 16,384 of the
        // budget.
        ASSERT_EQ(SizeOf(stored.draft.get()), QSize(85, 64));
        ImageRecord record;
        record.id = stored.id;
        record.number = i + 1;
        CTheDocumentTestAccess(m_Doc).Images().Add(record);
        ids.push_back(stored.id);
        drafts.push_back(stored.draft->ToImage());
        // The expected final is the decoded JPEG, not the generated pattern, so the loss from JPEG
        // compression does not disturb the exact comparison.
        finals.push_back(source->ToImage());
    }
    m_Doc.WriteJobFile();
    // Lets go of the job so that the exclusive open in Reopen can succeed. The pixels kept in
    // drafts and finals are then compared with what comes from the file.
    m_Doc.ClearJob();

    CTheDocument reopened;
    Reopen(reopened, true);
    ASSERT_EQ(reopened.Images().GetImagesList().GetCount(), kImages);
    for (int i = 0; i < kImages; ++i) {
        SCOPED_TRACE(i);
        // Fatal, because a wrong order or identifier would make the pixel comparisons below
        // meaningless. The list must keep the order in which the records were added.
        ASSERT_EQ(reopened.Images().GetImagesList().GetAt(std::uint32_t(i)).id,
                  ids[std::size_t(i)]);
        EXPECT_EQ(reopened.Images().ReadImageBitmap(ids[std::size_t(i)], false)->ToImage(),
                  drafts[std::size_t(i)]);
        EXPECT_EQ(reopened.Images().ReadImageBitmap(ids[std::size_t(i)], true)->ToImage(),
                  finals[std::size_t(i)]);
    }
    reopened.ClearJob();

    const std::string listing = OlefileListing(m_Path);
    EXPECT_NE(listing.find("@Images-Group/\n"), std::string::npos);
    // The space after "@List" matches the stream form of a listing line, where the length follows
    // the name. The line above matches the storage form.
    EXPECT_NE(listing.find("@Images-Group/@List "), std::string::npos);
    const std::string framing = "3c6d7a723e000001"; // "<mzr>", NUL, 0x0100
    // Samples the first, a middle and the last image; the pixel comparison above has already
    // covered the whole set.
    for (const std::string& id : {ids.front(), ids[250], ids.back()}) {
        const std::string storage = "@Images-Group/-" + id;
        EXPECT_NE(listing.find(storage + "/\n"), std::string::npos) << listing.substr(0, 2000);
        for (const char* stream : {"/@Bitmap-Draft ", "/@Bitmap-Final "}) {
            const std::size_t at = listing.find(storage + stream);
            ASSERT_NE(at, std::string::npos) << storage + stream;
            const std::string line = listing.substr(at, listing.find('\n', at) - at);
            // The hex bytes are the last field of a stream's line, so the last 16 characters are
            // the first 8 bytes of the stream.
            EXPECT_EQ(line.substr(line.size() - framing.size()), framing) << line;
        }
    }
    // One storage per image and nothing else beside "@List".
    std::size_t storages = 0;
    // The prefix also starts the lines of the streams inside an image's storage. An image with
    // draft and final gives three matches, but only the storage's own line ends in "/", so it
    // counts once. Advancing by one keeps the search from finding the same match again.
    for (std::size_t at = 0; (at = listing.find("@Images-Group/-", at)) != std::string::npos;
         ++at) {
        if (listing.compare(listing.find('\n', at) - 1, 1, "/") == 0)
            ++storages;
    }
    EXPECT_EQ(storages, std::size_t(kImages));
}

TEST_F(DocumentImages, EmptyListStreamAndBitmapStreamFailures)
{
    Create(16);
    const std::string id = AddImage(Pattern(40, 30, 1), 1);
    const std::string linked = AddImage(Pattern(40, 30, 2), 2, "a.jpg", true);
    m_Doc.WriteJobFile();
    // Replaces the whole draft stream of the first image with raw bytes. The storage and stream
    // handles are released when the lambda returns, before ReadImageBitmap opens the same stream.
    const auto put = [&](const std::string& bytes) {
        ComPtr<IStorage> images = m_Doc.Images().OpenImagesStorage();
        ComPtr<IStorage> image = m_Doc.OpenChildStorage(images.get(), "-" + id, false);
        ComPtr<IStream> stream = m_Doc.OpenChildStream(image.get(), "@Bitmap-Draft", false);
        // Write alone would leave the old bytes after the eighth in place; cutting the stream
        // first makes the given bytes its entire content.
        ASSERT_EQ(stream->SetSize(0), S_OK);
        ULONG written = 0;
        ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
    };
    struct Case
    {
        const char* name;
        std::string id;
        bool final;
        // The values are built with an explicit length of 8 because they contain NUL bytes, at
        // which a plain literal would end. In the last case the version bytes 0, 2 read as 0x0200,
        // against the 0x0100 that is written normally.
        std::string draftBytes; // replaces the draft stream when not empty
        HRESULT code;
        // The number the exception text carries for the place that threw, as in
        // "DocumentImages(1022)". It tells apart failures that share a code, and must be changed
        // here when that number changes.
        int line;
    } cases[] = {
        {"no such image", "nothing", false, "", STG_E_FILENOTFOUND, 1022},
        {"no final of a linked image", linked, true, "", STG_E_FILENOTFOUND, 1029},
        {"not the magic", id, false, std::string("<mzr!\0\1\0", 8), E_FAIL, 1038},
        {"a later major version", id, false, std::string("<mzr>\0\0\2", 8), E_FAIL, 1040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last two cases damage the same stream in turn, each replacing what the one before
        // left there. The first two read other identifiers and leave it alone.
        if (!c.draftBytes.empty())
            put(c.draftBytes);
        try {
            m_Doc.Images().ReadImageBitmap(c.id, c.final);
            ADD_FAILURE() << "no exception";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            const std::string site = std::string("DocumentImages(") + std::to_string(c.line) + ")";
            EXPECT_NE(std::string(e.what()).find(site), std::string::npos) << e.what();
        }
    }

    // A job without images writes the outer version, the list's version, two
    // zero words and a count of 0.
    CTheDocument empty;
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(m_Dir.file("empty.hvj"), kWritable | STGM_CREATE, 0, root.put()),
              S_OK);
    empty.AttachJob(root, m_Dir.file("empty.hvj"), false);
    // Saves the list directly, without writing the whole job, so the stream can be measured right
    // afterwards.
    empty.Images().SaveImagesList();
    STATSTG stat;
    ComPtr<IStream> list =
        empty.OpenChildStream(empty.Images().OpenImagesStorage().get(), "@List", false);
    // STATFLAG_NONAME leaves out the stream's name, which the caller would otherwise have to free.
    ASSERT_EQ(list->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize, 16u);
}

// A failure while the bitmaps are stored leaves no image storage, and the
// caller learns the failure itself.
TEST_F(DocumentImages, AFailedStoreLeavesNoStorageAndKeepsItsError)
{
    Create(16);
    const struct
    {
        const char* name;
        int method;
        // Which call of the method is to fail. Storing saves the final first and the draft second,
        // so 2 means the draft's save.
        int times;
    } cases[] = {
        {"the final's save", IBitmap::MethodSaveToStream, 1},
        {"the draft's save", IBitmap::MethodSaveToStream, 2},
        {"the draft's reduction", IBitmap::MethodCopy, 1},
    };
    ComPtr<IBitmap> source = testsupport::BitmapOf(Pattern(200, 150, 3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the if so that it lasts until the end of the iteration. It answers the
        // first save with S_OK, which leaves the second one to meet the forced failure. Both
        // objects end with the iteration and do not affect the next case.
        std::optional<mzrImage::ForcedResult> pass;
        if (c.times == 2)
            pass.emplace(IBitmap::iid, c.method, S_OK, 1);
        mzrImage::ForcedResult fail(IBitmap::iid, c.method, STG_E_MEDIUMFULL, 1);
        try {
            m_Doc.Images().StoreImageBitmaps("X", false, ImageImportProcessing(), source.get());
            ADD_FAILURE() << "no exception";
        } catch (const ComError& e) {
            // The cleanup after the failure must not replace the error: the caller still gets the
            // code that was forced on the bitmap.
            EXPECT_EQ(e.Error(), STG_E_MEDIUMFULL);
        }
        // Storages are named "-" plus the identifier, hence "-X". Its absence also lets the next
        // case start with the same identifier unused.
        EXPECT_FALSE(StorageExists(m_Doc.Images().OpenImagesStorage().get(), "-X"));
    }
}

TEST_F(DocumentImages, DraftOnlyImagesKeepNoFinalAndRewritesCutTheStreams)
{
    Create(16);
    const std::string linked = AddImage(Pattern(200, 150, 4), 1, "a.jpg", true);
    const std::string full = AddImage(Pattern(200, 150, 5), 2);
    ComPtr<IStorage> images = m_Doc.Images().OpenImagesStorage();
    // Captures images by reference, so it uses the handle opened again after each rewrite and must
    // not be called while that handle is reset.
    const auto has = [&](const std::string& id, const char* stream) {
        ComPtr<IStorage> image = m_Doc.OpenChildStorage(images.get(), "-" + id, false);
        return StreamExists(image.get(), stream);
    };
    const auto size = [&](const std::string& id, const char* name) {
        ComPtr<IStorage> image = m_Doc.OpenChildStorage(images.get(), "-" + id, false);
        STATSTG stat;
        m_Doc.OpenChildStream(image.get(), name, false)->Stat(&stat, STATFLAG_NONAME);
        return stat.cbSize;
    };
    EXPECT_TRUE(has(linked, "@Bitmap-Draft"));
    EXPECT_FALSE(has(linked, "@Bitmap-Final"));
    EXPECT_TRUE(has(full, "@Bitmap-Final"));

    // A smaller picture rewritten leaves no old bytes behind either stream.
    const auto before = size(full, "@Bitmap-Final");
    // Child storages of a compound file are opened exclusively, so this handle has to go before
    // the document opens the images storage for the rewrite.
    images.reset();
    ComPtr<IBitmap> small = testsupport::BitmapOf(Pattern(20, 10, 6));
    m_Doc.Images().RewriteImageBitmaps(full, false, ImageImportProcessing(), small.get());
    images = m_Doc.Images().OpenImagesStorage();
    EXPECT_LT(size(full, "@Bitmap-Final"), before);
    images.reset();
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(full, true)->ToImage(), small->ToImage());
    // 20 x 10 pixels take about 600 bytes, far below the 16 KiB budget, so the draft is not
    // reduced and equals the picture exactly.
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(full, false)->ToImage(), small->ToImage());
    // Rewriting only the draft drops a final the image no longer uses.
    m_Doc.Images().RewriteImageBitmaps(full, true, ImageImportProcessing(), small.get());
    images = m_Doc.Images().OpenImagesStorage();
    EXPECT_FALSE(has(full, "@Bitmap-Final"));
}

TEST_F(DocumentImages, ImageFileSearch)
{
    // The job C:\jobs\Spring.hvj of a Windows studio becomes <dir>/jobs/Spring.hvj.
    const std::string jobs = m_Dir.file("jobs");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(jobs + "/Spring#images")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(jobs + "/Spring images")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m_Dir.file("elsewhere"))));
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(jobs + "/Spring.hvj", kWritable | STGM_CREATE, 0, root.put()), S_OK);
    m_Doc.AttachJob(root, jobs + "/Spring.hvj", false);
    const auto touch = [](const std::string& path) { testsupport::WriteFileBytes(path, "x"); };
    touch(jobs + "/Spring#images/0042.jpg");
    touch(jobs + "/Spring images/0043.jpg");
    // The extension is in capitals while the case below asks for "0044.jpg". The path returned
    // must carry the spelling found on disk.
    touch(m_Dir.file("elsewhere/0044.JPG"));
    touch(jobs + "/0045.jpg");
    // The same name exists in the job's folder and in its image folder, which shows which of the
    // two is searched first.
    touch(jobs + "/Spring#images/0045.jpg");

    SearchPathList& search = GetSearchPaths().images;
    // A copy, not a second reference: the list is shared by the whole process and is put back at
    // the end.
    const SearchPathList saved = search;
    // The first three entries give no match in these cases, and the search must get past them. In
    // the fourth, "." stands for the job's folder and "@+" for its title, so for Spring.hvj it
    // becomes "jobs/Spring images".
    search.m_Folders = SharedStringVector(
        {"\\\\server", "\\\\", "C:relative", ".\\@+ images", m_Dir.file("elsewhere")});
    const struct
    {
        const char* name;
        std::string stored;
        // An empty string means that no file was found.
        std::string found;
    } cases[] = {
        {"gone from its folder: the job's image folder", "C:\\old\\0042.jpg",
         jobs + "/Spring#images/0042.jpg"},
        {"the job's folder before its image folder", "C:\\old\\0045.jpg", jobs + "/0045.jpg"},
        {"a search folder relative to the job, with its title", "0043.jpg",
         jobs + "/Spring images/0043.jpg"},
        {"an absolute search folder, without regard to case", "x/0044.jpg",
         m_Dir.file("elsewhere/0044.JPG")},
        {"an absolute path that exists", jobs + "/Spring#images/0045.jpg",
         jobs + "/Spring#images/0045.jpg"},
        {"nowhere", "C:\\old\\0099.jpg", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A stored path that does not exist counts only by its file name: "C:\old\0042.jpg" is
        // looked for as "0042.jpg" in the job's folders and the search folders. The check is not
        // fatal, so the shared list is restored even after a mismatch.
        EXPECT_EQ(m_Doc.Images().LocateImageFile(c.stored), c.found);
    }
    search = saved;
}

TEST_F(DocumentImages, ReferencesNameImagesByNumberOrIdentifier)
{
    Create(16);
    ImageRecord record;
    record.id = "ABC";
    record.number = 7;
    // No bitmaps are stored for this record, so the checks below show that existence is decided by
    // the list and not by the storages.
    CTheDocumentTestAccess(m_Doc).Images().Add(record);
    EXPECT_TRUE(m_Doc.Images().ImageExists("@7"));
    EXPECT_FALSE(m_Doc.Images().ImageExists("@8"));
    EXPECT_TRUE(m_Doc.Images().ImageExists("ABC"));
    // Identifiers are compared with regard to case, unlike the file names in the search above.
    EXPECT_FALSE(m_Doc.Images().ImageExists("abc"));
    EXPECT_FALSE(m_Doc.Images().ImageExists(""));
    // Reading stops at the first character that is not a digit, so the trailing "x" is ignored.
    EXPECT_EQ(imagestore::ParseImageNumberRef("@12x"), 12);
    // The number is beyond the 32-bit range and is held at the maximum instead of wrapping round.
    EXPECT_EQ(imagestore::ParseImageNumberRef("@99999999999"), INT32_MAX);
}

TEST_F(DocumentImages, QuarterTurnsTurnTheDraftAndAddUpInTheProcessing)
{
    Create(16);
    const std::string id = AddImage(Pattern(200, 150, 8), 3);
    const QImage original = m_Doc.Images().ReadImageBitmap(id, false)->ToImage();
    const struct
    {
        const char* name;
        void (JobImages::*turn)(const std::string&);
        // Counts quarter turns to the left, modulo 4. The steps build on each other: right gives
        // 3, left makes 4 and so 0, 180 gives 2, 180 again returns to 0, and left gives 1.
        std::int32_t turns; // stored after the step
        QImage draft;
    } steps[] = {
        {"right", &JobImages::RotateImageRight, 3, original.transformed(QTransform().rotate(90))},
        {"left", &JobImages::RotateImageLeft, 0, original},
        {"180", &JobImages::RotateImage180, 2, original.transformed(QTransform().rotate(180))},
        {"180 again", &JobImages::RotateImage180, 0, original},
        {"left", &JobImages::RotateImageLeft, 1, original.transformed(QTransform().rotate(-90))},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Leaves only the events of this step, so the comparison below also catches a second event
        // for a single turn.
        m_Log.lines.clear();
        (m_Doc.Images().*s.turn)(id);
        const ImageRecord& record = m_Doc.Images().GetImagesList().FindById(id);
        EXPECT_EQ(record.GetImportProcessing().rotation, s.turns);
        // The flag remains set when the turns add up to 0, as after the second and fourth steps.
        EXPECT_TRUE(record.flags & ImageRecord::FlagImportProcessing);
        EXPECT_EQ(m_Doc.Images().ReadImageBitmap(id, false)->ToImage(), s.draft);
        EXPECT_EQ(m_Log.lines, std::vector<std::string>{"ImageChangedEvent " + id + " 3"});
    }
    EXPECT_TRUE(m_Doc.IsModified());
    // The final stays as stored: the processing turns it on output.
    EXPECT_EQ(SizeOf(m_Doc.Images().ReadImageBitmap(id, true).get()), QSize(200, 150));
}

TEST_F(DocumentImages, RefreshMakesALinkedImagesDraftAgainFromItsFile)
{
    Create(16);
    const std::string file = m_Dir.file("linked.jpg");
    SaveJpeg(file, Pattern(200, 150, 9));
    const std::string linked = AddImage(LoadBitmap(file)->ToImage(), 4, file, true);
    // Names the same existing file but is not linked, so the refresh must leave it alone even
    // though the file has changed.
    const std::string embedded = AddImage(Pattern(200, 150, 10), 5, file);
    const std::string gone = AddImage(Pattern(200, 150, 11), 6, m_Dir.file("gone.jpg"), true);
    // Puts an entry for the linked image into the cache before the refresh. The check further down
    // expects a 64 x 85 bitmap under this identifier, the size of the new draft and not the 85 x
    // 64 of the old one.
    m_Doc.Images().GetImageCache().Put(linked, nullptr, {}, {}, 0);

    SaveJpeg(file, Pattern(120, 160, 12)); // the file changed: now upright, 64 x 85 within 16 KiB
    const struct
    {
        const char* name;
        std::string id;
        bool refreshed;
        QSize draft;
    } cases[] = {
        {"an embedded image", embedded, false, QSize(85, 64)},
        {"a linked image whose file is gone", gone, false, QSize(85, 64)},
        {"a linked image", linked, true, QSize(64, 85)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Log.lines.clear();
        // Cleared for each case, since storing images or an earlier refresh may have set it. A
        // refused refresh must leave it clear.
        m_Doc.SetModifiedFlag(false);
        EXPECT_EQ(m_Doc.Images().RefreshImageFromFile(c.id), c.refreshed);
        EXPECT_EQ(m_Doc.IsModified(), c.refreshed);
        EXPECT_EQ(SizeOf(m_Doc.Images().ReadImageBitmap(c.id, false).get()), c.draft);
        const std::string number =
            std::to_string(m_Doc.Images().GetImagesList().FindById(c.id).number);
        EXPECT_EQ(m_Log.lines,
                  c.refreshed ? std::vector<std::string>{"ImageChangedEvent " + c.id + " " + number}
                              : std::vector<std::string>{});
    }
    ComPtr<IBitmap> cached = m_Doc.Images().GetImageCache().GetSource(linked);
    ASSERT_TRUE(cached);
    EXPECT_EQ(SizeOf(cached.get()), QSize(64, 85));
    // The log has not been given a plain ImageEvent during this test, only derived ones.
    EXPECT_FALSE(m_Log.exactBase);

    // The final pixels of a linked image come from its file.
    EXPECT_EQ(SizeOf(m_Doc.Images().GetOutputImageBitmap(linked).get()), QSize(120, 160));
    try {
        m_Doc.Images().GetOutputImageBitmap(gone);
        ADD_FAILURE() << "no exception";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), E_CANNOT_FIND_IMAGE_FILE);
    }
}

// A turn the engine refuses is an error wherever an image's processing is
// applied: no picture is stored, refreshed or printed unturned without a word.
TEST_F(DocumentImages, ARefusedTurnIsReportedWhereverTheProcessingApplies)
{
    Create(16);
    const std::string file = m_Dir.file("linked.jpg");
    SaveJpeg(file, Pattern(200, 150, 9));
    const std::string linked = AddImage(LoadBitmap(file)->ToImage(), 1, file, true);
    const std::string stored = AddImage(Pattern(200, 150, 10), 2);
    ImageImportProcessing turn;
    turn.rotation = 1;
    // Sets the turn in the records only; the stored drafts stay as they are. Output and refresh
    // then have a turn still to apply, and that is where the forced failure strikes.
    for (const std::string& id : {linked, stored})
        CTheDocumentTestAccess(m_Doc).Images().FindById(id).SetImportProcessing(turn);
    // Read before the refusal is in force, to be compared with the draft after the cases have run.
    const QImage linkedDraft = m_Doc.Images().ReadImageBitmap(linked, false)->ToImage();
    const ComPtr<IBitmap> picture = testsupport::BitmapOf(Pattern(200, 150, 11));

    // Stays in force to the end of the test, so one object serves the whole table of cases.
    mzrImage::ForcedResult refuse(IBitmap::iid, IBitmap::MethodRotate, E_FAIL);
    const struct
    {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"storing an image", [&] { m_Doc.Images().StoreNewImage(picture.get(), false, turn); }},
        {"storing a linked image's draft",
         [&] { m_Doc.Images().StoreNewImage(picture.get(), true, turn); }},
        {"printing a stored image", [&] { m_Doc.Images().GetOutputImageBitmap(stored); }},
        {"printing a linked image", [&] { m_Doc.Images().GetOutputImageBitmap(linked); }},
        {"refreshing a linked image", [&] { m_Doc.Images().RefreshImageFromFile(linked); }},
        {"an edited linked image",
         [&] { m_Doc.Images().ReplaceImageFromEditor(linked, picture.get()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no exception";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_FAIL);
            // Compares the complete text, so nothing may be added before or after it on the way to
            // the caller.
            EXPECT_STREQ(e.what(), kImageNotTurnedText);
        }
    }
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 2);
    // The refresh and the edit both failed on this image, and neither may have overwritten its
    // draft before the error came.
    EXPECT_EQ(m_Doc.Images().ReadImageBitmap(linked, false)->ToImage(), linkedDraft);
}

// Compaction drops the storages of images the list no longer holds; a save
// keeps them.
TEST_F(DocumentImages, CloseAndCompactDropsStoragesOfRemovedImages)
{
    Create(16);
    const std::string kept = AddImage(Pattern(40, 30, 13), 1);
    const std::string removed = AddImage(Pattern(40, 30, 14), 2);
    // Takes away only the record. The storage with the bitmaps stays in the file, even after the
    // save below.
    CTheDocumentTestAccess(m_Doc).Images().Remove(removed);
    m_Doc.WriteJobFile();
    m_Doc.SetModifiedFlag(false);
    EXPECT_TRUE(StorageExists(m_Doc.Images().OpenImagesStorage().get(), "-" + removed));
    // Fatal, because the reopening below needs the file closed and has nothing to show if
    // compaction failed.
    ASSERT_TRUE(m_Doc.CloseAndCompactJob());

    CTheDocument reopened;
    Reopen(reopened, true);
    ComPtr<IStorage> images = reopened.Images().OpenImagesStorage();
    EXPECT_TRUE(StorageExists(images.get(), "-" + kept));
    EXPECT_FALSE(StorageExists(images.get(), "-" + removed));
    // Released first because ReadImageBitmap opens the images storage itself.
    images.reset();
    // The kept image must still be readable after compaction, not merely have a storage of the
    // right name.
    EXPECT_EQ(SizeOf(reopened.Images().ReadImageBitmap(kept, true).get()), QSize(40, 30));
}

} // namespace
