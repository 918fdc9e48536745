// The export dialog over a job: which images it writes, under which names,
// what it asks about an image whose file is gone, and its result line.
#include "Velmor/images/ui/ImagesExportDlg.h"

#include "DamagedJpeg.h"
#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "PaintCounter.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "engine/ImageCodec.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

class ImagesExportDlgTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_Saved = GetImagesExportSettings();
        GetImagesExportSettings() = {};
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
    }
    void TearDown() override { GetImagesExportSettings() = m_Saved; }

    // An image of its own pixels, or linked to a file (that may be missing).
    std::string AddImage(QSize size, const std::string& linkedFile = {})
    {
        QImage image(size, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        const ComPtr<mzrImage::IBitmap> bitmap = testsupport::BitmapOf(image);
        const std::string id = m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
        m_Doc.Images().InsertImage(-1, id, linkedFile, !linkedFile.empty(), {});
        return id;
    }

    template <class T>
    T* Control(QWidget& dialog, int id)
    {
        return dialog.findChild<T*>(QString::number(id));
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    ImagesExportSettings m_Saved;
};

TEST_F(ImagesExportDlgTest, WritesTheChosenImagesIntoANewFolder)
{
    AddImage({120, 80});
    const std::string off = AddImage({120, 80});
    m_Doc.Images().SetImageOff(off, true);
    AddImage({120, 80}, m_Dir.file("gone/DSC_0042.JPG"));
    AddImage({90, 60});
    ImagesExportSettings& settings = GetImagesExportSettings();
    settings.prefix = "IMG";
    settings.numberWidth = 3;
    settings.dpi = 200;

    const std::string folder = m_Dir.file("out/deeper");
    CImagesExportDlg dialog(m_Doc);
    EXPECT_EQ(dialog.GetChoice(), 0);
    Control<QLineEdit>(dialog, CImagesExportDlg::IDC_PATH)->setText(QString::fromStdString(folder));
    ui::ModalHook hook({IDIGNORE});
    dialog.OnStart();

    // The off image is not written; the one whose file is gone is asked
    // about and, ignored, left out.
    const auto boxes = hook.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot find bitmap image file " + m_Dir.file("gone/DSC_0042.JPG"));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"IMG001.jpg", "IMG004.jpg"}));
    const auto data = mzrImage::DecodeImage(mzrImage::ReadWholeFile(folder + "/IMG004.jpg"));
    EXPECT_EQ(data.rgb.size(), QSize(90, 60));
    EXPECT_EQ(data.dpiX, 200);
    EXPECT_EQ(Control<QLabel>(dialog, CImagesExportDlg::IDC_RESULT)->text(),
              QStringLiteral("Finished, 2 exported"));
    EXPECT_EQ(Control<QLabel>(dialog, CImagesExportDlg::IDC_STATUS)->text(),
              QStringLiteral("Image 3 of 3"));
    EXPECT_FALSE(dialog.IsRunning());
}

// A run's progress is drawn at a steady rate, not image by image: exporting
// 150 small images repaints the preview and the status line about once every
// 100 ms of the run, and the end shows the last image's number and a full bar.
TEST_F(ImagesExportDlgTest, TheRunIsDrawnAtASteadyRateNotImageByImage)
{
    for (int i = 0; i < 150; ++i)
        AddImage({24, 16});
    CImagesExportDlg dialog(m_Doc);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Control<QLineEdit>(dialog, CImagesExportDlg::IDC_PATH)
        ->setText(QString::fromStdString(m_Dir.file("out")));
    QApplication::processEvents();
    QWidget* preview = Control<QWidget>(dialog, CImagesExportDlg::IDC_PREVIEW);
    QWidget* status = Control<QLabel>(dialog, CImagesExportDlg::IDC_STATUS);
    testsupport::PaintCounter paints{preview, status};
    QElapsedTimer clock;
    clock.start();
    dialog.OnStart();
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(Control<QLabel>(dialog, CImagesExportDlg::IDC_RESULT)->text(),
              QStringLiteral("Finished, 150 exported"));
    EXPECT_EQ(Control<QLabel>(dialog, CImagesExportDlg::IDC_STATUS)->text(),
              QStringLiteral("Image 150 of 150"));
    EXPECT_EQ(Control<QProgressBar>(dialog, CImagesExportDlg::IDC_STATUS_PROGRESS)->value(), 100);
    // Besides the run's steady rate: its start and its end.
    const int bound = int(elapsed / 100) + 6;
    // The preview is drawn again when the labels beside it take their new
    // texts: twice a show at most.
    EXPECT_LE(paints.Of(preview), 2 * bound) << "paints of the preview in " << elapsed << " ms";
    EXPECT_LE(paints.Of(status), bound) << "paints of the status in " << elapsed << " ms";
}

// A run ended at a failure (Abort at a missing file) says it stopped, with
// what it wrote, not that it finished.
TEST_F(ImagesExportDlgTest, ARunAbortedAtAFailureSaysStopped)
{
    AddImage({120, 80});
    AddImage({120, 80}, m_Dir.file("gone/DSC_0042.JPG"));
    AddImage({90, 60});
    const std::string folder = m_Dir.file("out");
    CImagesExportDlg dialog(m_Doc);
    Control<QLineEdit>(dialog, CImagesExportDlg::IDC_PATH)->setText(QString::fromStdString(folder));
    ui::ModalHook hook({IDABORT});
    dialog.OnStart();
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(Control<QLabel>(dialog, CImagesExportDlg::IDC_RESULT)->text(),
              QStringLiteral("Stopped, 1 exported"));
    EXPECT_FALSE(dialog.IsRunning());
}

// A linked file that is there but cannot be read fails on the export's
// worker: it is asked about by its name, a retry reads it again, and an
// ignore leaves it out; a readable linked file is written from its file.
TEST_F(ImagesExportDlgTest, ALinkedFileThatCannotBeReadIsAskedAboutAndRetried)
{
    QImage picture(300, 200, QImage::Format_RGB888);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(QString::fromStdString(m_Dir.file("good.jpg")), "JPEG", 95));
    testsupport::WriteFileBytes(m_Dir.file("bad.jpg"), "not a picture");
    AddImage({120, 80}, m_Dir.file("good.jpg"));
    AddImage({120, 80}, m_Dir.file("bad.jpg"));
    ImagesExportSettings& settings = GetImagesExportSettings();
    settings.sameSize = false;
    settings.width = 60;
    settings.height = 40;

    const std::string folder = m_Dir.file("out");
    CImagesExportDlg dialog(m_Doc);
    Control<QLineEdit>(dialog, CImagesExportDlg::IDC_PATH)->setText(QString::fromStdString(folder));
    ui::ModalHook hook({IDRETRY, IDIGNORE});
    dialog.OnStart();

    const auto boxes = hook.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes)
        EXPECT_EQ(box.text, "Cannot open bitmap image file " + m_Dir.file("bad.jpg"));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"1.jpg"});
    const auto data = mzrImage::DecodeImage(mzrImage::ReadWholeFile(folder + "/1.jpg"));
    ASSERT_EQ(data.rgb.size(), QSize(60, 40));
    EXPECT_GT(qRed(data.rgb.pixel(30, 20)), 100) << "the file's pixels, not the stored draft's";
    EXPECT_EQ(Control<QLabel>(dialog, CImagesExportDlg::IDC_RESULT)->text(),
              QStringLiteral("Finished, 1 exported"));
}

// Linked files read past damage (one exported smaller, from a reduced read,
// one at its own size) are written from what could be read, and the run's end
// says so: its result line counts them, and one message names each file
// with what is wrong, once however often it was read.
TEST_F(ImagesExportDlgTest, FilesReadPastDamageAreExportedAndToldAtTheEnd)
{
    const QByteArray damaged = testsupport::DamagedPhotoJpeg();
    ASSERT_FALSE(damaged.isEmpty());
    testsupport::WriteFileBytes(m_Dir.file("a.jpg"), damaged.toStdString());
    testsupport::WriteFileBytes(m_Dir.file("b.jpg"), testsupport::PhotoJpeg().toStdString());
    AddImage({160, 120}, m_Dir.file("a.jpg"));
    AddImage({160, 120}, m_Dir.file("b.jpg"));
    struct Case
    {
        const char* name;
        bool sameSize;
    };
    for (const Case& c : {Case{"reduced", false}, Case{"whole", true}}) {
        SCOPED_TRACE(c.name);
        ImagesExportSettings& settings = GetImagesExportSettings();
        settings.sameSize = c.sameSize;
        settings.width = 400;
        settings.height = 300;
        const std::string folder = m_Dir.file(std::string("out-") + c.name);
        CImagesExportDlg dialog(m_Doc);
        Control<QLineEdit>(dialog, CImagesExportDlg::IDC_PATH)
            ->setText(QString::fromStdString(folder));
        ui::ModalHook hook;
        dialog.OnStart();

        const auto written = mzrImage::DecodeImage(mzrImage::ReadWholeFile(folder + "/1.jpg"));
        EXPECT_EQ(written.rgb.width(), c.sameSize ? 1600 : 400) << "written from the file";
        EXPECT_TRUE(std::filesystem::exists(folder + "/2.jpg"));
        EXPECT_EQ(Control<QLabel>(dialog, CImagesExportDlg::IDC_RESULT)->text().toStdString(),
                  "Finished, 2 exported; damaged picture files used as far as they could be "
                  "read: 1");
        const auto boxes = hook.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string heading =
            "The export used these damaged picture files as far as they could be read:\n\n" +
            m_Dir.file("a.jpg") + ": Corrupt JPEG data";
        EXPECT_EQ(boxes[0].text.rfind(heading, 0), 0u) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find('\n', heading.size()), std::string::npos) << "one file";
    }
}

TEST_F(ImagesExportDlgTest, AFolderThatCannotBeMadeEndsBeforeAnything)
{
    AddImage({40, 30});
    testsupport::WriteFileBytes(m_Dir.file("file"), "x");
    CImagesExportDlg dialog(m_Doc);
    const std::string path = m_Dir.file("file/sub");
    Control<QLineEdit>(dialog, CImagesExportDlg::IDC_PATH)->setText(QString::fromStdString(path));
    ui::ModalHook hook;
    dialog.OnStart();
    const auto boxes = hook.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to create directory " + path +
                                 "\nA part of the path is a file, not a folder.");
    EXPECT_EQ(Control<QLabel>(dialog, CImagesExportDlg::IDC_RESULT)->text(),
              QStringLiteral("Previous"));
}

} // namespace

// An image file the user may write in a folder the user may not (as an
// ordinary user): the export writes a file beside it and renames it in, so
// the box says that the folder refuses it.
TEST_F(ImagesExportDlgTest, AFileInAFolderThatMayNotBeWrittenIsRefusedByTheFolder)
{
    AddImage({120, 80});
    ImagesExportSettings& settings = GetImagesExportSettings();
    settings.prefix = "IMG";
    settings.numberWidth = 3;
    const std::string folder = m_Dir.file("locked");
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/IMG001.jpg";
    testsupport::WriteFileBytes(file, "old");
    ::chmod(file.c_str(), 0666);
    ::chmod(m_Dir.path().c_str(), 0755);
    const int failed = testsupport::RunAsOrdinaryUser([&] {
        CImagesExportDlg dialog(m_Doc);
        Control<QLineEdit>(dialog, CImagesExportDlg::IDC_PATH)
            ->setText(QString::fromStdString(folder));
        ui::ModalHook hook({IDABORT});
        dialog.OnStart();
        const auto boxes = hook.MessageBoxes();
        if (boxes.size() != 1)
            return 1;
        if (!boxes[0].text.ends_with(file + "\nThe folder of the file may not be written.")) {
            std::fprintf(stderr, "%s\n", boxes[0].text.c_str());
            return 2;
        }
        return testsupport::ReadFileBytes(file) == "old" ? 0 : 3;
    });
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "no ordinary user can be become here";
    EXPECT_EQ(failed, 0);
}
