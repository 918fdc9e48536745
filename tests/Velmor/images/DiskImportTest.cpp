#include "Velmor/images/DiskImport.h"

#include "EngineBitmaps.h"
#include "FewerCpus.h"
#include "PhotoPictures.h"
#include "TestSupport.h"
#include "Archive.h"
#include "ClassListImport.h"
#include "ErrorReporters.h"
#include "JobOptionsScope.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/BitmapBudget.h"
#include "Velmor/images/DiskImportStrings.h"
#include "Velmor/images/ImportFlags.h"
#include "engine/Bitmap.h"
#include "engine/BitmapData.h"
#include "engine/PixelBuffers.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QBuffer>
#include <QEventLoop>
#include <QTimer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QTransform>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>

using mzrImage::IBitmap;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Four differently coloured quarters (of a wide picture), so that every turn
// and mirror shows; the hue tells pictures apart.
QImage Quarters(int hue, int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor::fromHsv(hue % 360, 255, 255));
    painter.fillRect(width / 2, 0, width / 2, height / 2, Qt::black);
    painter.fillRect(0, height / 2, width / 2, height / 2, Qt::white);
    painter.fillRect(width / 2, height / 2, width / 2, height / 2, Qt::gray);
    return image;
}

// A JPEG file of the picture with an EXIF orientation (none for 0).
QByteArray JpegBytes(const QImage& image, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    if (orientation == 0)
        return jpeg;
    // APP1: "Exif", a little-endian TIFF header and one IFD with tag 274.
    const char tiff[] = {'I',
                         'I',
                         42,
                         0,
                         8,
                         0,
                         0,
                         0, // header, IFD at 8
                         1,
                         0, // one entry
                         0x12,
                         0x01,
                         3,
                         0,
                         1,
                         0,
                         0,
                         0, // 274, SHORT, 1
                         char(orientation),
                         0,
                         0,
                         0, // value
                         0,
                         0,
                         0,
                         0}; // no next IFD
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff, sizeof tiff);
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

void WriteFile(const std::string& path, const QByteArray& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
}

// What the picture file shows, as its EXIF orientation says.
QImage Upright(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB888);
}

// The colours at the centres of the four quarters (JPEG leaves them close).
std::vector<QColor> Corners(const QImage& image)
{
    const int w = image.width(), h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4),
            image.pixelColor(w / 4, 3 * h / 4), image.pixelColor(3 * w / 4, 3 * h / 4)};
}

::testing::AssertionResult LooksAlike(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure()
               << a.width() << "x" << a.height() << " against " << b.width() << "x" << b.height();
    const auto ca = Corners(a), cb = Corners(b);
    for (std::size_t i = 0; i < ca.size(); ++i) {
        const int d = std::abs(ca[i].red() - cb[i].red()) +
                      std::abs(ca[i].green() - cb[i].green()) +
                      std::abs(ca[i].blue() - cb[i].blue());
        if (d > 40)
            return ::testing::AssertionFailure() << "quarter " << i << " differs by " << d;
    }
    return ::testing::AssertionSuccess();
}

TEST(DiskImport, ReadsCodesFromTheTags)
{
    const struct
    {
        const char* name;
        bool comment; // tag 37510, else 270
        const char* text;
        ImportCodes expected;
    } cases[] = {
        {"comment items", true, " S100;S200&S300", {"S100", {"S200", "S300"}}},
        {"blank before a separator stays", true, "A1 ,,B2", {"A1 ", {"B2"}}},
        {"empty comment", true, "", {"", {}}},
        {"auxiliary", false, "Auxiliary=AB12 (John),C3,C4;Other=x", {"AB12 ", {"C3", "C4"}}},
        {"key in any case", false, " other=1;AUXILIARY=Z9", {"Z9", {}}},
        {"no auxiliary", false, "Camera=x;Lens=y", {"", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportCodes codes;
        if (c.comment)
            ReadUserCommentCodes(c.text, codes);
        else
            ReadDescriptionCodes(c.text, codes);
        EXPECT_EQ(codes.subject, c.expected.subject);
        EXPECT_EQ(codes.codes, c.expected.codes);
    }
}

TEST(DiskImport, NamesAndNumbersOfFiles)
{
    EXPECT_EQ(FileNameNumber("C:\\shots\\IMG_0012.JPG"), 12);
    EXPECT_EQ(FileNameNumber("/a/9x/b12c34.jpg"), 12);
    EXPECT_EQ(FileNameNumber("/a/photo.jpg"), 0);
    EXPECT_EQ(FileNameNumber("/a/99999999999999.jpg"), INT32_MAX);
    EXPECT_EQ(ImportedImageName("C:\\shots\\IMG_0012.JPG", false, true), "IMG_0012");
    EXPECT_EQ(ImportedImageName("C:\\shots\\IMG_0012.JPG", true, false), "IMG_0012.JPG");
    EXPECT_EQ(ImportedImageName("/shots/IMG_0012.JPG", true, true), "/shots/IMG_0012.JPG");
}

TEST(DiskImport, PreviewsHoldAbout64KBOfPixels)
{
    const struct
    {
        int w, h, pw, ph;
    } cases[] = {{1000, 600, 190, 114}, {150, 150, 147, 147}, {100, 100, 100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto source = testsupport::BlankBitmap(c.w, c.h);
        const auto preview = MakeImportPreview(source.get());
        ASSERT_TRUE(preview);
        EXPECT_NE(preview.get(), source.get());
        EXPECT_EQ(preview->GetWidth(), c.pw);
        EXPECT_EQ(preview->GetHeight(), c.ph);
    }
}

TEST(DiskImport, ExifOrientationSetsThePixelsUpright)
{
    testsupport::TempDir dir;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string path = dir.file("o" + std::to_string(orientation) + ".jpg");
        WriteFile(path, JpegBytes(Quarters(0), orientation));
        LoadedImportFile loaded = LoadImportFile(path, false);
        ASSERT_TRUE(loaded.image);
        EXPECT_EQ(loaded.orientation, orientation);
        // Upright, then the settings' quarter turn and mirror on top.
        ImageImportProcessing settings;
        ASSERT_TRUE(
            RotateImageForImport(loaded.image.get(), WithExifOrientation(settings, orientation)));
        EXPECT_TRUE(LooksAlike(loaded.image->ToImage(), Upright(path)));

        settings.rotation = 1;
        settings.flipVertical = true;
        auto again = LoadImportFile(path, false).image;
        ASSERT_TRUE(RotateImageForImport(again.get(), WithExifOrientation(settings, orientation)));
        const QImage expected =
            Upright(path).mirrored(false, true).transformed(QTransform().rotate(-90));
        EXPECT_TRUE(LooksAlike(again->ToImage(), expected));
    }
}

TEST(DiskImport, MissingAndUnreadableFilesAreTold)
{
    testsupport::TempDir dir;
    WriteFile(dir.file("text.jpg"), "not a picture");
    LoadedImportFile text = LoadImportFile(dir.file("text.jpg"), true);
    EXPECT_TRUE(text.present);
    EXPECT_FALSE(text.image);
    // The decoder's words say what is wrong with it.
    EXPECT_EQ(text.error, "The picture file cannot be read: unknown or damaged format");
    LoadedImportFile missing = LoadImportFile(dir.file("none.jpg"), true);
    EXPECT_FALSE(missing.present);
    EXPECT_FALSE(missing.image);
    EXPECT_EQ(missing.error, "");
}

using testsupport::MeanDifference;
using testsupport::Photo;

TEST(DiskImport, ADraftReadAtItsSizeLooksLikeOneMadeFromTheWholePicture)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("photo.jpg");
    WriteFile(path, JpegBytes(Photo(1600, 1200), 6));
    // A draft of 300 x 225: the decoder reads the picture at a quarter.
    const std::uint32_t budget = 300 * 225 * 3 + 3;
    const BudgetSize size = SizeWithinBudget(1600, 1200, budget);
    ASSERT_TRUE(size.shrink);

    const LoadedImportFile whole = LoadImportFile(path, false);
    const LoadedImportFile scaled = LoadImportFile(path, false, budget);
    ASSERT_TRUE(whole.image && scaled.image);
    EXPECT_EQ(whole.image->GetWidth(), 1600);
    EXPECT_EQ(scaled.image->GetWidth(), size.width);
    EXPECT_EQ(scaled.image->GetHeight(), size.height);
    EXPECT_EQ(scaled.orientation, 6);

    const QImage expected = RequireBitmapWithinBudget(whole.image.get(), budget, true)->ToImage();
    const QImage draft = RequireBitmapWithinBudget(scaled.image.get(), budget, true)->ToImage();
    ASSERT_EQ(draft.size(), expected.size());
    const double difference = MeanDifference(draft, expected);
    EXPECT_LT(difference, 1.5) << "mean absolute difference " << difference;
    std::printf("draft read at its size against one from the whole picture: mean absolute "
                "difference %.3f of 255\n",
                difference);
}

// Adds each result to the job, as the import dialog does, and records what
// the run told.
class JobOwner : public DiskImportRun::Owner
{
public:
    explicit JobOwner(CTheDocument& doc) : m_Doc(doc) {}

    void OnFileSkipped(std::int32_t index, const std::string&, const std::string& reason) override
    {
        skipped.push_back(index);
        reasons.push_back(reason);
    }
    void OnFileDamaged(std::int32_t index, const std::string&, const std::string& reason) override
    {
        damaged.emplace_back(index, reason);
    }
    Taken OnResult(std::int32_t index, DiskImportResult& result) override
    {
        if (holdAt == index) {
            holdAt = -1;
            held = true;
            return Taken::Held;
        }
        order.push_back(index);
        m_Doc.Images().ImportPreparedImage(
            result.number, std::any_cast<const JobImages::PreparedImageBitmaps&>(result.prepared),
            ImportedImageName(result.path, result.reference, result.keepPath), result.reference,
            result.processing);
        if (onResult)
            onResult(index);
        return Taken::Added;
    }
    void OnEnded(bool finished, std::int32_t count) override
    {
        ended = true;
        endedFinished = finished;
        endedCount = count;
    }

    std::vector<std::int32_t> order, skipped;
    std::vector<std::string> reasons; // of the skipped files
    std::vector<std::pair<std::int32_t, std::string>> damaged;
    std::int32_t holdAt = -1;
    bool held = false;
    bool ended = false, endedFinished = false;
    std::int32_t endedCount = -1;
    std::function<void(std::int32_t)> onResult;

private:
    CTheDocument& m_Doc;
};

class DiskImportJob : public ::testing::Test
{
public:
    void SetUp() override
    {
        GetImportFlags() = {};
        m_Path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        m_Doc.ApplyProperties({0, 16});
    }
    void TearDown() override { GetImportFlags() = {}; }

    // 200 pictures "img000.jpg" .. , every seventh stored turned with an
    // EXIF orientation; picture 50 damaged and picture 120 not a picture.
    std::vector<DiskImportFile> MakeFolder()
    {
        std::filesystem::create_directory(m_Dir.file("in"));
        std::vector<DiskImportFile> files;
        for (int i = 0; i < 200; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "in/img%03d.jpg", i);
            const std::string path = m_Dir.file(name);
            const int orientation = i % 7 == 0 ? 1 + (i / 7) % 8 : 0;
            QByteArray bytes = JpegBytes(Quarters(i * 7), orientation);
            if (i == 50)
                bytes = bytes.left(200) + QByteArray(300, '\x55');
            if (i == 120)
                bytes = "Not a picture at all";
            WriteFile(path, bytes);
            files.push_back({path, FileNameNumber(path)});
        }
        return files;
    }
    DiskImportOptions Options()
    {
        DiskImportOptions options;
        options.reference = true;
        options.keepPath = false;
        options.prepare = [this](const DiskImportResult& r) {
            return std::any(m_Doc.Images().PrepareImageBitmaps(r.image.get(), false, r.processing));
        };
        return options;
    }
    static void WaitFor(const JobOwner& owner)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.ended; }, 120000));
    }

    testsupport::TempDir m_Dir;
    std::string m_Path;
    CTheDocument m_Doc;
};

TEST_F(DiskImportJob, ImportsAFolderInOrderUpright)
{
    auto files = MakeFolder();
    // A listed file that is gone when its turn comes: the user retries
    // after putting it back.
    const std::string late = m_Dir.file("in/late.jpg");
    files.insert(files.begin() + 10, {late, 0});
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        const auto* box = std::get_if<ui::MessageBoxQuestion>(&q);
        if (!box || box->text != FormatString(IDS_IMPORT_UNREADABLE_FILE, {late}))
            return std::nullopt;
        if ((box->flags & MB_TYPEMASK) != MB_ABORTRETRYIGNORE)
            return std::nullopt;
        WriteFile(late, JpegBytes(Quarters(300), 0));
        return ui::ModalAnswer{IDRETRY, {}};
    });
    JobOwner owner(m_Doc);
    DiskImportRun run(owner);
    run.Start(files, Options());
    WaitFor(owner);

    EXPECT_TRUE(owner.endedFinished);
    EXPECT_EQ(owner.endedCount, 199);
    // The damaged file and the text are skipped without a question.
    EXPECT_EQ(owner.skipped, (std::vector<std::int32_t>{51, 121}));
    // Each with the decoder's reason (the JPEG library's words for the
    // damaged one).
    ASSERT_EQ(owner.reasons.size(), 2u);
    EXPECT_TRUE(owner.reasons[0].starts_with("The picture file cannot be read: ") &&
                owner.reasons[0].size() > 40)
        << owner.reasons[0];
    EXPECT_EQ(owner.reasons[1], "The picture file cannot be read: unknown or damaged format");
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    ASSERT_EQ(m_Doc.Images().GetImageCount(), 199);
    EXPECT_TRUE(std::is_sorted(owner.order.begin(), owner.order.end()));
    const SharedStringVector ids = m_Doc.Images().GetImageIds();
    std::size_t next = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i == 51 || i == 121)
            continue;
        SCOPED_TRACE(files[i].path);
        const std::string& id = ids->at(next++);
        const std::string name = files[i].path.substr(files[i].path.rfind('/') + 1);
        EXPECT_EQ(m_Doc.Images().GetImageFilePath(id), name);
        EXPECT_EQ(m_Doc.Images().GetImageNumber(id), std::int32_t(next));
        EXPECT_TRUE(LooksAlike(m_Doc.Images().ReadImageBitmap(id, false)->ToImage(),
                               Upright(files[i].path)));
    }
    EXPECT_FALSE(m_Doc.IsBusy());
}

// In a program that met damaged files first (a damaged and a truncated job,
// a copy of a job, a class list in Latin-1, and damaged pictures read on the
// pool's threads, as the views and the page drawing read a damaged job's),
// forty sound photos imported into a new job are all read, three times over.
// A damaged header used to leave its thread's JPEG decoder refusing every
// later picture, so that sound files came back "not read" at random.
TEST_F(DiskImportJob, SoundPhotosAfterDamagedFilesAreAllRead)
{
    testsupport::JobOptionsScope options{m_Dir.path()};
    const QByteArray sound = JpegBytes(Photo(320, 240), 0);
    WriteFile(m_Dir.file("damaged.hvj"), QByteArray(512, '\xD0') + QByteArray(4096, '\x7F'));
    {
        ComPtr<IStorage> root;
        const std::string whole = m_Dir.file("whole.hvj");
        ASSERT_EQ(StgCreateDocfile(whole, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        CTheDocument other;
        other.AttachJob(root, whole, false);
        other.SaveJob();
        other.CloseJob();
        std::filesystem::copy_file(whole, m_Dir.file("copy.hvj"));
        std::filesystem::copy_file(whole, m_Dir.file("truncated.hvj"));
        std::filesystem::resize_file(m_Dir.file("truncated.hvj"),
                                     std::filesystem::file_size(whole) / 2);
    }
    WriteFile(m_Dir.file("class.txt"), "M\xFCller,J\xF6rg,1,Class 1\nS\xE6ther,\xC5se,2,Class 1\n");
    std::filesystem::create_directory(m_Dir.file("in"));
    std::vector<DiskImportFile> damaged, photos;
    for (int i = 0; i < 32; ++i) {
        // Fill bytes, then a marker no codec knows, where the header goes on.
        QByteArray bytes = sound;
        bytes.replace(20, 50, QByteArray(50, '\xFF'));
        const std::string path = m_Dir.file("in/bad" + std::to_string(i) + ".jpg");
        WriteFile(path, bytes);
        damaged.push_back({path, 0});
    }
    for (int i = 0; i < 40; ++i) {
        const std::string path = m_Dir.file("in/photo" + std::to_string(i) + ".jpg");
        WriteFile(path, sound);
        photos.push_back({path, 0});
    }

    ui::ModalHook quiet({IDOK});
    {
        CTheDocument steps;
        for (const char* job : {"damaged.hvj", "truncated.hvj"}) {
            bool opened = false;
            RunReportingErrorsAndGoOn([&] { opened = steps.OpenJob(m_Dir.file(job), false); });
            EXPECT_FALSE(opened) << job;
        }
        ASSERT_TRUE(steps.OpenJob(m_Dir.file("copy.hvj"), false));
        DetailsImportSettings& settings = GetDetailsImportSettings();
        const DetailsImportSettings before = settings;
        testsupport::UseClassListImportSettings();
        EXPECT_TRUE(ImportTextFile(steps, m_Dir.file("class.txt")));
        settings = before;
        EXPECT_EQ(steps.Subjects().GetAllSubjects().GetCount(), 2u);
        JobOwner owner(steps);
        DiskImportRun run(owner);
        run.Start(damaged, Options());
        WaitFor(owner);
        EXPECT_EQ(owner.skipped.size(), damaged.size());
        steps.CloseJob();
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m_Doc.NewJob());
        JobOwner owner(m_Doc);
        DiskImportRun run(owner);
        run.Start(photos, Options());
        WaitFor(owner);
        EXPECT_TRUE(owner.skipped.empty());
        EXPECT_EQ(owner.endedCount, 40);
        EXPECT_EQ(m_Doc.Images().GetImageCount(), 40);
    }
}

TEST_F(DiskImportJob, QuestionsAreAnsweredOnTheOwnersThread)
{
    testsupport::TempDir in;
    const std::string good = in.file("img7.jpg");
    WriteFile(good, JpegBytes(Quarters(10), 0));
    const std::vector<DiskImportFile> files = {
        {in.file("gone1.jpg"), 1}, {good, 0}, {good, 7}, {in.file("gone2.jpg"), 2}, {good, 8}};
    DiskImportOptions options = Options();
    options.indexed = true;
    const auto main = std::this_thread::get_id();
    std::vector<std::thread::id> askers;
    // Ignore the first missing file, OK the bad number, abort at the second
    // missing file.
    ui::ModalHook hook([&](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
        askers.push_back(std::this_thread::get_id());
        static const int answers[] = {IDIGNORE, IDOK, IDABORT};
        return ui::ModalAnswer{answers[std::min<std::size_t>(askers.size() - 1, 2)], {}};
    });
    JobOwner owner(m_Doc);
    DiskImportRun run(owner);
    run.Start(files, options);
    WaitFor(owner);

    const auto boxes = hook.MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Unable to read file " + files[0].path);
    EXPECT_EQ(boxes[0].flags, UINT(MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[1].text, "Invalid image number for " + good);
    EXPECT_EQ(boxes[1].flags, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
    for (const auto& id : askers)
        EXPECT_EQ(id, main);
    EXPECT_FALSE(owner.endedFinished);
    EXPECT_EQ(owner.endedCount, 1);
    EXPECT_EQ(owner.skipped, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 1);
}

TEST_F(DiskImportJob, StoppingHalfWayLeavesAConsistentJob)
{
    const auto files = MakeFolder();
    JobOwner owner(m_Doc);
    DiskImportRun run(owner);
    owner.onResult = [&](std::int32_t index) {
        if (index == 100)
            run.Stop();
    };
    run.Start(files, Options());
    WaitFor(owner);
    EXPECT_FALSE(owner.endedFinished);
    EXPECT_FALSE(run.IsRunning());
    EXPECT_EQ(owner.endedCount, 100); // 0..100 without the damaged file
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 100);
    // Nothing more arrives after the end.
    QTest::qWait(50);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 100);
    // The job saves and opens again with every image and its bitmaps.
    m_Doc.WriteJobFile();
    m_Doc.ClearJob();
    CTheDocument reopened;
    ComPtr<IStorage> root;
    ASSERT_EQ(
        StgOpenStorage(m_Path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.put()),
        S_OK);
    reopened.LoadJob(root, m_Path, true);
    ASSERT_EQ(reopened.Images().GetImageCount(), 100);
    const SharedStringVector ids = reopened.Images().GetImageIds();
    for (const std::string& id : *ids) {
        EXPECT_TRUE(reopened.Images().ReadImageBitmap(id, true));
        EXPECT_TRUE(reopened.Images().ReadImageBitmap(id, false));
    }
}

TEST_F(DiskImportJob, AHeldImageWaitsForResume)
{
    auto files = MakeFolder();
    files.resize(10);
    JobOwner owner(m_Doc);
    owner.holdAt = 4;
    DiskImportRun run(owner);
    run.Start(files, Options());
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.held; }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 4);
    run.Resume();
    WaitFor(owner);
    EXPECT_TRUE(owner.endedFinished);
    EXPECT_EQ(owner.order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 10);
}

TEST_F(DiskImportJob, AQuestionWhoseBoxTurnsTheEventLoopDoesNotStallTheRun)
{
    // A message box turns an event loop of its own while it waits, and the
    // workers finish files meanwhile: the run goes on after the answer.
    for (const int answer : {IDIGNORE, IDRETRY}) {
        SCOPED_TRACE(answer);
        testsupport::TempDir in;
        const std::string late = in.file("late.jpg");
        std::vector<DiskImportFile> files{{late, 1}};
        for (int i = 0; i < 6; ++i) {
            const std::string path = in.file("img" + std::to_string(i) + ".jpg");
            WriteFile(path, JpegBytes(Quarters(i * 40), 0));
            files.push_back({path, i + 2});
        }
        std::atomic<bool> asked = false;
        DiskImportOptions options = Options();
        // The files after the missing one are finished only once its
        // question is up.
        options.prepare = [&, prepare = options.prepare](const DiskImportResult& r) {
            for (int i = 0; i < 10000 && !asked; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return prepare(r);
        };
        ui::ModalHook hook([&](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
            if (answer == IDRETRY)
                WriteFile(late, JpegBytes(Quarters(300), 0));
            asked = true;
            QTest::qWait(300);
            return ui::ModalAnswer{answer, {}};
        });
        JobOwner owner(m_Doc);
        DiskImportRun run(owner);
        run.Start(files, options);
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner.ended; }, 20000));
        EXPECT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_TRUE(owner.endedFinished);
        EXPECT_EQ(owner.endedCount, answer == IDRETRY ? 7 : 6);
    }
}

// A file whose reading fails in the storage is said in words with the file,
// never in the storage's own code and text; the run ends there.
TEST_F(DiskImportJob, AFileThatFailsToReadIsNamedWithTheCauseInWords)
{
    const std::string path = m_Dir.file("img.jpg");
    WriteFile(path, JpegBytes(Quarters(40), 0));
    DiskImportOptions options = Options();
    options.prepare = [](const DiskImportResult&) -> std::any {
        mzr::ThrowArchiveStreamError(STG_E_READFAULT);
    };
    ui::ModalHook hook;
    JobOwner owner(m_Doc);
    DiskImportRun run(owner);
    run.Start({{path, 1}}, options);
    WaitFor(owner);
    EXPECT_FALSE(owner.endedFinished);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text,
              "A disk error occurred during a read operation.\nFile: " + path);
}

// Files whose data is damaged past their last block are imported as far as
// they can be read and told once each, with the decoder's words: a small
// one, and a large one read at its draft's size on several cores.
TEST_F(DiskImportJob, ADamagedFileIsImportedAndToldOnce)
{
    std::filesystem::create_directory(m_Dir.file("in"));
    const auto damaged = [](QByteArray jpeg) {
        return jpeg.insert(jpeg.size() - 2, QByteArray(678, '\x35'));
    };
    const QByteArray large = JpegBytes(Photo(1600, 1200), 0);
    ASSERT_GE(large.size(), 256 * 1024);
    const std::vector<std::pair<std::string, QByteArray>> written = {
        {"in/img1.jpg", JpegBytes(Quarters(7), 0)},
        {"in/img2.jpg", damaged(JpegBytes(Quarters(14), 0))},
        {"in/img3.jpg", damaged(large)}};
    std::vector<DiskImportFile> files;
    for (const auto& [name, bytes] : written) {
        WriteFile(m_Dir.file(name), bytes);
        files.push_back({m_Dir.file(name), FileNameNumber(m_Dir.file(name))});
    }
    DiskImportOptions options = Options();
    options.draftBudget = 300 * 225 * 3 + 3;
    JobOwner owner(m_Doc);
    DiskImportRun run(owner);
    run.Start(files, options);
    WaitFor(owner);
    EXPECT_TRUE(owner.endedFinished);
    EXPECT_EQ(owner.order, (std::vector<std::int32_t>{0, 1, 2}));
    ASSERT_EQ(owner.damaged.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(owner.damaged[i].first, std::int32_t(i + 1));
        // (libjpeg counts the bytes it had not yet read ahead.)
        const std::string told = owner.damaged[i].second;
        EXPECT_EQ(told.rfind(FormatString(IDS_IMPORT_DAMAGED_FILE, {"Corrupt JPEG data: "}), 0), 0u)
            << told;
        EXPECT_NE(told.find("extraneous bytes before marker 0xd9"), std::string::npos) << told;
    }
}

// A file admitted when the budget leaves nothing for idle buffers keeps the
// one buffer its decoded picture takes, not one of the size of all the bytes
// the file is admitted with (picture, draft, file), which no picture of it
// takes and which would stay held beside the budget.
TEST_F(DiskImportJob, AnAdmittedFileKeepsOnlyTheBufferItsPictureTakes)
{
    std::filesystem::create_directory(m_Dir.file("in"));
    const std::string path = m_Dir.file("in/img1.jpg");
    WriteFile(path, JpegBytes(testsupport::Photo(1000, 800), 0));
    const std::size_t picture = mzrImage::RgbImageBytes(1000, 800);
    const std::size_t larger = mzrImage::RgbImageBytes(1000, 2400);
    mzrImage::TrimPixelBuffers(0, 0);
    {
        // Idle: one buffer of the picture's size, one of three times it.
        const QImage fits = mzrImage::NewRgbImage(1000, 800);
        const QImage over = mzrImage::NewRgbImage(1000, 2400);
    }
    ASSERT_EQ(mzrImage::KeptPixelBufferBytes(), picture + larger);
    DiskImportOptions options = Options();
    options.reference = false; // read whole
    options.draftBudget = std::uint32_t(picture);
    options.memoryBudget = 1; // leaves nothing for idle buffers
    options.threads = 1;
    JobOwner owner(m_Doc);
    std::size_t keptWhileHeld = 0;
    owner.onResult = [&](std::int32_t) { keptWhileHeld = mzrImage::KeptPixelBufferBytes(); };
    DiskImportRun run(owner);
    run.Start({{path, 1}}, options);
    WaitFor(owner);
    ASSERT_EQ(owner.order, std::vector<std::int32_t>{0});
    EXPECT_LT(keptWhileHeld, larger) << "the buffer no picture of the file takes is let go";
}

TEST_F(DiskImportJob, AnEmptyListFinishesAtOnce)
{
    JobOwner owner(m_Doc);
    DiskImportRun run(owner);
    run.Start({}, Options());
    WaitFor(owner);
    EXPECT_TRUE(owner.endedFinished);
    EXPECT_EQ(owner.endedCount, 0);
}

TEST_F(DiskImportJob, OnlyAJobThatRefersToItsFilesReadsThemAtTheDraftsSize)
{
    std::filesystem::create_directory(m_Dir.file("in"));
    const std::string path = m_Dir.file("in/photo.jpg");
    WriteFile(path, JpegBytes(Photo(1600, 1200), 0));
    const std::uint32_t budget = 300 * 225 * 3 + 3;
    // A job that stores finals needs the whole picture, whatever its drafts.
    const struct
    {
        bool reference;
        std::uint32_t budget;
        int width;
    } cases[] = {{true, budget, 300}, {false, budget, 1600}, {true, 0, 1600}};
    // Records the width each result was read at.
    struct WidthOwner : DiskImportRun::Owner
    {
        Taken OnResult(std::int32_t, DiskImportResult& r) override
        {
            width = r.image->GetWidth();
            return Taken::Added;
        }
        void OnEnded(bool, std::int32_t) override { ended = true; }
        int width = 0;
        bool ended = false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reference) + " " + std::to_string(c.budget));
        WidthOwner owner;
        DiskImportOptions options;
        options.reference = c.reference;
        options.draftBudget = c.budget;
        DiskImportRun run(owner);
        run.Start({{path, 1}}, options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.ended; }, 120000));
        EXPECT_EQ(owner.width, c.width);
    }
}

// A run with a draft budget reduces each picture to its draft once; the
// job's draft is made from that reduction only when the job's budget gives
// the same size, and is then the draft the whole picture gives. A reduction
// to another budget (the job's changed meanwhile) is left aside.
TEST_F(DiskImportJob, TheJobsDraftComesFromTheRunsReductionOnlyAtTheJobsSize)
{
    std::filesystem::create_directory(m_Dir.file("in"));
    const std::string path = m_Dir.file("in/photo.jpg");
    WriteFile(path, JpegBytes(Photo(1600, 1200), 0));
    m_Doc.ApplyProperties({0, 300});
    const std::uint32_t jobBudget = m_Doc.GetDraftImageBudget();
    const BudgetSize jobSize = SizeWithinBudget(1600, 1200, jobBudget);
    ASSERT_TRUE(jobSize.shrink);
    const LoadedImportFile whole = LoadImportFile(path, false);
    ASSERT_TRUE(whole.image);
    const QImage expected =
        m_Doc.Images().PrepareImageBitmaps(whole.image.get(), false, {}).draft->ToImage();
    for (const std::uint32_t runBudget : {jobBudget, jobBudget / 3}) {
        SCOPED_TRACE(runBudget);
        const BudgetSize runSize = SizeWithinBudget(1600, 1200, runBudget);
        DiskImportOptions options = Options();
        options.reference = false; // the whole picture is read
        options.draftBudget = runBudget;
        QSize reduced;
        bool preview = false;
        QImage draft;
        options.prepare = [&](const DiskImportResult& r) {
            reduced = QSize(r.draft->GetWidth(), r.draft->GetHeight());
            preview = r.preview.get() != nullptr;
            auto prepared = m_Doc.Images().PrepareImageBitmaps(r.image.get(), false, r.processing,
                                                               r.draft.get());
            draft = prepared.draft->ToImage();
            return std::any(std::move(prepared));
        };
        JobOwner owner(m_Doc);
        DiskImportRun run(owner);
        run.Start({{path, 1}}, options);
        WaitFor(owner);
        ASSERT_EQ(owner.endedCount, 1);
        EXPECT_EQ(reduced, QSize(runSize.width, runSize.height));
        EXPECT_TRUE(preview);
        EXPECT_EQ(draft.size(), QSize(jobSize.width, jobSize.height));
        EXPECT_TRUE(draft == expected);
    }
}

// Bound to two CPUs, a run reads two files at once and at most twice that
// many ahead of the one handed over, and an item waiting for its turn holds
// what was prepared, not the whole picture.
TEST_F(DiskImportJob, ReadsAsManyFilesAtOnceAsTheProcessHasCores)
{
    if (testsupport::FewerCpus::Allowed() < 3)
        GTEST_SKIP() << "needs three CPUs to tell two from all";
    auto files = MakeFolder();
    std::map<std::string, int> indexOf;
    for (std::size_t i = 0; i < files.size(); ++i)
        indexOf[files[i].path] = int(i);
    std::mutex lock;
    int preparing = 0, mostPreparing = 0, delivered = 0, mostAhead = 0;
    bool heldPicture = false;
    DiskImportOptions options = Options();
    options.prepare = [&, prepare = options.prepare](const DiskImportResult& r) {
        {
            const std::lock_guard guard(lock);
            mostPreparing = std::max(mostPreparing, ++preparing);
            mostAhead = std::max(mostAhead, indexOf[r.path] - delivered);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::any prepared = prepare(r);
        const std::lock_guard guard(lock);
        --preparing;
        return prepared;
    };
    struct PictureOwner : JobOwner
    {
        using JobOwner::JobOwner;
        Taken OnResult(std::int32_t index, DiskImportResult& result) override
        {
            *held = *held || result.image;
            return JobOwner::OnResult(index, result);
        }
        void OnFileDone(std::int32_t, std::int32_t) override
        {
            const std::lock_guard guard(*lock);
            ++*delivered;
        }
        bool* held = nullptr;
        std::mutex* lock = nullptr;
        int* delivered = nullptr;
    } pictures(m_Doc);
    pictures.held = &heldPicture;
    pictures.lock = &lock;
    pictures.delivered = &delivered;
    DiskImportRun run(pictures);
    {
        const testsupport::FewerCpus two(2);
        run.Start(files, options);
    }
    WaitFor(pictures);
    EXPECT_TRUE(pictures.endedFinished);
    EXPECT_EQ(pictures.endedCount, 198);
    EXPECT_LE(mostPreparing, 2);
    EXPECT_LE(mostAhead, 4);
    EXPECT_FALSE(heldPicture);
}

// The owner's thread is woken for batches of files, not once a file: with
// four readers, each file a few milliseconds apart from the next and the
// owner quick, a run of 200 files puts the owner's thread to sleep (and wakes
// it) far fewer than 200 times, and still hands every file over in order.
TEST_F(DiskImportJob, TheOwnersThreadIsWokenForBatchesOfFiles)
{
    const std::vector<DiskImportFile> files = MakeFolder();
    DiskImportOptions options = Options();
    options.threads = 4;
    options.prepare = [](const DiskImportResult& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + r.number % 4));
        return std::any();
    };
    struct Owner : DiskImportRun::Owner
    {
        Taken OnResult(std::int32_t index, DiskImportResult&) override
        {
            order.push_back(index);
            return Taken::Added;
        }
        void OnEnded(bool finished, std::int32_t) override
        {
            ended = finished;
            loop.quit();
        }
        std::vector<std::int32_t> order;
        bool ended = false;
        QEventLoop loop;
    } owner;
    // The times this thread gave up its CPU to wait.
    const auto sleeps = [] {
        struct rusage usage = {};
        ::getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };
    DiskImportRun run(owner);
    QTimer::singleShot(120000, &owner.loop, &QEventLoop::quit);
    const long before = sleeps();
    run.Start(files, options);
    owner.loop.exec();
    const long slept = sleeps() - before;
    ASSERT_TRUE(owner.ended);
    EXPECT_EQ(owner.order.size(), 198u);
    EXPECT_TRUE(std::is_sorted(owner.order.begin(), owner.order.end()));
    EXPECT_LE(slept, 100) << "sleeps of the owner's thread for 200 files";
}

// With a budget for the pictures in flight, a file waits while the pictures
// being read and its own would go over it, and a picture larger than the
// whole budget is read alone; a run whose results keep their pictures until
// handed over finishes too. Every file is imported, in order.
TEST_F(DiskImportJob, PicturesInFlightStayWithinTheMemoryBudget)
{
    // Pixels of 360 000, 1 440 000 and 5 760 000 bytes against a budget of
    // 2 000 000: four small ones fit, two middle ones do not, the large one
    // is over it alone.
    const std::size_t budget = 2'000'000;
    const QSize sizes[] = {{400, 300}, {800, 600}, {400, 300},
                           {400, 300}, {800, 600}, {1600, 1200}};
    std::filesystem::create_directory(m_Dir.file("in"));
    std::vector<DiskImportFile> files;
    for (int i = 0; i < 30; ++i) {
        const QSize size = sizes[std::size_t(i) % std::size(sizes)];
        const std::string path = m_Dir.file("in/img" + std::to_string(100 + i) + ".jpg");
        WriteFile(path, JpegBytes(Quarters(i * 11, size.width(), size.height()), 0));
        files.push_back({path, FileNameNumber(path)});
    }
    for (const bool prepare : {true, false}) {
        SCOPED_TRACE(prepare ? "prepared" : "pictures held");
        std::mutex lock;
        int preparing = 0, mostPreparing = 0;
        std::size_t bytes = 0, mostTogether = 0;
        DiskImportOptions options = Options();
        options.reference = false;
        options.threads = 4;
        options.memoryBudget = budget;
        if (prepare) {
            options.prepare = [&, prepare = options.prepare](const DiskImportResult& r) {
                const std::size_t picture =
                    std::size_t(r.image->GetWidth()) * 3 * std::size_t(r.image->GetHeight());
                {
                    const std::lock_guard guard(lock);
                    bytes += picture;
                    mostPreparing = std::max(mostPreparing, ++preparing);
                    if (preparing > 1)
                        mostTogether = std::max(mostTogether, bytes);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::any prepared = prepare(r);
                const std::lock_guard guard(lock);
                bytes -= picture;
                --preparing;
                return prepared;
            };
        } else {
            options.prepare = nullptr;
        }
        struct CountingOwner : DiskImportRun::Owner
        {
            Taken OnResult(std::int32_t index, DiskImportResult& r) override
            {
                order.push_back(index);
                widths.push_back(r.image ? r.image->GetWidth() : 0);
                return Taken::Added;
            }
            void OnEnded(bool done, std::int32_t n) override
            {
                ended = true;
                finished = done;
                count = n;
            }
            std::vector<std::int32_t> order;
            std::vector<int> widths;
            bool ended = false, finished = false;
            std::int32_t count = 0;
        } owner;
        DiskImportRun run(owner);
        run.Start(files, options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.ended; }, 120000));
        EXPECT_TRUE(owner.finished);
        EXPECT_EQ(owner.count, std::int32_t(files.size()));
        ASSERT_EQ(owner.order.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(owner.order[i], std::int32_t(i));
        if (prepare) {
            EXPECT_LE(mostTogether, budget);
            // The budget bounds bytes, not files: small pictures still go
            // side by side.
            EXPECT_GE(mostPreparing, 2);
        } else {
            // Held until handed over, each picture whole.
            EXPECT_EQ(owner.widths[5], 1600);
        }
    }
}

} // namespace
