// The Images From Disk dialog driven as the user drives it: gathering files,
// starting, pausing and stopping an import into a job, its set-up with the
// look-up-table choice, the masked selection and the look-up-table list.
#include "InLocale.h"
#include "PaintCounter.h"
#include "TestSupport.h"
#include "Velmor/controls/GridCellTip.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/ui/ImagesFromDiskDlg.h"
#include "Velmor/images/ui/ImagesFromDiskMaskedDlg.h"
#include "Velmor/images/ui/ImagesFromDiskSetupDlg.h"
#include "Velmor/images/ui/LUTsDlg.h"
#include "engine/Lut.h"
#include "engine/ui/LutEditorCtl.h"
#include "tests/Velmor/document/DocumentTestSupport.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/registry/Profile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

template <class T>
T* Control(QWidget& dialog, int id)
{
    T* control = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
}

void ClickCell(CGridCtrl& grid, std::int32_t row, std::int32_t column, bool twice = false)
{
    Rect rect;
    ASSERT_TRUE(grid.GetCellBounds(row, column, &rect));
    const QPoint at((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    if (twice)
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

std::string Text(QWidget& dialog, int id)
{
    return Control<QLabel>(dialog, id)->text().toStdString();
}

// Counts the stop events and what they carried.
class StopLog : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (const auto* stop = dynamic_cast<const ImageImportStopEvent*>(&event))
            stops.push_back(stop->m_Value);
        if (dynamic_cast<const ImageImportStartEvent*>(&event))
            ++starts;
        return 0;
    }
    std::vector<std::int32_t> stops;
    int starts = 0;
};

class ImagesFromDiskDlgTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        GetImportFlags() = {};
        GetImagesFromDiskSettings() = {};
        m_Path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        m_Doc.Advise(&m_Log);
        fs::create_directories(m_Dir.file("in/b"));
        for (int i = 1; i <= 10; ++i) {
            QImage image(40, 30, QImage::Format_RGB888);
            image.fill(QColor::fromHsv(i * 30, 200, 200));
            image.save(QString::fromStdString(m_Dir.file("in/IMG_" + std::to_string(i) + ".jpg")),
                       "JPEG");
        }
    }
    void TearDown() override
    {
        m_Doc.Unadvise(&m_Log);
        GetImportFlags() = {};
        GetImagesFromDiskSettings() = {};
    }

    // The folder answered to the directory command.
    void AddFolder(CImagesFromDiskDlg& dlg, const std::string& folder)
    {
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FolderQuestion>(q))
                return ui::ModalAnswer{IDOK, {folder}};
            return std::nullopt;
        });
        Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_DIRECTORY));
    }
    // Shows the dialog with the files of "in", pauses importing and starts;
    // answers the pause box.
    QCheckBox* StartPaused(CImagesFromDiskDlg& dlg)
    {
        dlg.show();
        AddFolder(dlg, m_Dir.file("in"));
        auto* pause = Control<QCheckBox>(dlg, CImagesFromDiskDlg::IDC_PAUSE);
        Click(pause);
        Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
        return pause;
    }

    testsupport::TempDir m_Dir;
    std::string m_Path;
    CTheDocument m_Doc;
    StopLog m_Log;
};

TEST_F(ImagesFromDiskDlgTest, ImportsTheCheckedRowsAndHides)
{
    CImagesFromDiskDlg dlg(m_Doc);
    dlg.show();
    AddFolder(dlg, m_Dir.file("in"));
    ASSERT_EQ(dlg.GetRows().Count(), 10);
    EXPECT_EQ(GetImagesFromDiskSettings().path, m_Dir.file("in"));
    // Numeric order: IMG_2 before IMG_10.
    EXPECT_EQ(dlg.GetRows().At(1).path, m_Dir.file("in/IMG_2.jpg"));
    EXPECT_EQ(dlg.GetRows().At(9).path, m_Dir.file("in/IMG_10.jpg"));
    // Adding the folder again keeps one row per file.
    AddFolder(dlg, m_Dir.file("in"));
    EXPECT_EQ(dlg.GetRows().Count(), 10);
    // A click on the box of the first row unchecks it; a double click on the
    // path of the second unchecks that.
    ClickCell(dlg.GetGrid(), 0, 0);
    ClickCell(dlg.GetGrid(), 1, 1, true);
    EXPECT_FALSE(dlg.GetRows().At(0).checked);
    EXPECT_FALSE(dlg.GetRows().At(1).checked);

    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    EXPECT_TRUE(dlg.IsImporting());
    EXPECT_FALSE(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_SETUP)->isEnabled());
    // Clicks on the list are ignored while importing.
    ClickCell(dlg.GetGrid(), 0, 0);
    EXPECT_FALSE(dlg.GetRows().At(0).checked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 60000));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 8);
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_STATUS), "File 8 of 8");
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_RESULT), "Finished, 8 imported");
    EXPECT_EQ(m_Log.starts, 1);
    EXPECT_EQ(m_Log.stops, (std::vector<std::int32_t>{1}));
    EXPECT_FALSE(dlg.isVisible());
    // Imported rows leave the list; the unchecked ones stay.
    EXPECT_EQ(dlg.GetRows().Count(), 2);
    EXPECT_FALSE(dlg.GetPreview().isNull());
    EXPECT_EQ(dlg.GetImportedImages().size(), 8u);
    // Reference and keep path by default: the full path is the image's file.
    const SharedStringVector ids = m_Doc.Images().GetImageIds();
    EXPECT_EQ(m_Doc.Images().GetImageFilePath(ids->at(0)), m_Dir.file("in/IMG_3.jpg"));
    EXPECT_TRUE(m_Doc.Images().IsImageFileLinked(ids->at(0)));
}

// A run's progress is drawn at a steady rate, not file by file: importing
// 150 small pictures paints the list and the status line about once every
// 100 ms of the run, and the end shows the last state: every imported row
// gone, the last file's number, the bar full.
TEST_F(ImagesFromDiskDlgTest, TheRunIsDrawnAtASteadyRateNotFileByFile)
{
    for (int i = 11; i <= 150; ++i) {
        QImage image(16, 16, QImage::Format_RGB888);
        image.fill(QColor::fromHsv(i % 360, 200, 200));
        image.save(QString::fromStdString(m_Dir.file("in/IMG_" + std::to_string(i) + ".jpg")),
                   "JPEG");
    }
    CImagesFromDiskDlg dlg(m_Doc);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    AddFolder(dlg, m_Dir.file("in"));
    ASSERT_EQ(dlg.GetRows().Count(), 150);
    QWidget* list = dlg.GetGrid().viewport();
    QWidget* status = Control<QLabel>(dlg, CImagesFromDiskDlg::IDC_STATUS);
    testsupport::PaintCounter paints{list, status};
    QElapsedTimer clock;
    clock.start();
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    // The dialog hides at the end of a run that took every file: the last
    // state is read as the run ends.
    std::int32_t rowsAtEnd = -1;
    std::string statusAtEnd;
    int overallAtEnd = -1;
    struct AtEnd : EventSink
    {
        std::function<void()> run;
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            if (dynamic_cast<const ImageImportStopEvent*>(&event))
                run();
            return 0;
        }
    } atEnd;
    atEnd.run = [&] {
        rowsAtEnd = dlg.GetRows().Count();
        statusAtEnd = Text(dlg, CImagesFromDiskDlg::IDC_STATUS);
        overallAtEnd = Control<QProgressBar>(dlg, CImagesFromDiskDlg::IDC_OVERALL)->value();
    };
    m_Doc.Advise(&atEnd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 120000));
    m_Doc.Unadvise(&atEnd);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 150);
    EXPECT_EQ(rowsAtEnd, 0);
    EXPECT_EQ(dlg.GetGrid().GetRowCount(), 0);
    EXPECT_EQ(statusAtEnd, "File 150 of 150");
    EXPECT_EQ(overallAtEnd, 100);
    // Besides the run's steady rate: its start and its end.
    const int bound = int(elapsed / 100) + 6;
    EXPECT_LE(paints.Of(list), bound) << "paints of the list in " << elapsed << " ms";
    EXPECT_LE(paints.Of(status), bound) << "paints of the status in " << elapsed << " ms";
}

// A file that cannot be read is counted at the end, and the dialog stays on
// screen with its row in red, the decoder's reason beside its path, instead
// of hiding.
TEST_F(ImagesFromDiskDlgTest, FilesNotReadKeepTheDialogShownWithTheirCount)
{
    testsupport::WriteFileBytes(m_Dir.file("in/IMG_11.jpg"), "not a picture");
    CImagesFromDiskDlg dlg(m_Doc);
    dlg.show();
    AddFolder(dlg, m_Dir.file("in"));
    ASSERT_EQ(dlg.GetRows().Count(), 11);
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 60000));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 10);
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_RESULT),
              "Finished, 10 imported, 1 not read (red in the list)");
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(dlg.GetRows().Count(), 1);
    EXPECT_TRUE(dlg.GetRows().At(0).failed);
    EXPECT_EQ(m_Log.stops, (std::vector<std::int32_t>{1}));
    const std::string reason = "The picture file cannot be read: unknown or damaged format";
    EXPECT_EQ(dlg.GetRows().At(0).reason, reason);
    CGridCtrl& grid = dlg.GetGrid();
    EXPECT_EQ(grid.GetItemText(0, CImagesFromDiskDlg::ColumnReason), reason);
    EXPECT_GT(grid.GetColumnWidth(CImagesFromDiskDlg::ColumnReason), 0);
    for (std::int32_t column = 0; column < CImagesFromDiskDlg::ColumnCount; ++column)
        EXPECT_EQ(grid.GetCellObject(0, column)->m_FgColour, CImagesFromDiskDlg::kFailedText)
            << column;

    // The next run counts its own failures only.
    ClickCell(grid, 0, CImagesFromDiskDlg::ColumnTick);
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 10000));
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_RESULT),
              "Finished, 0 imported, 1 not read (red in the list)");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.GetRows().At(0).reason, reason);
}

// A file whose data libjpeg reads past with a warning is imported and keeps
// its row, unticked, with what is wrong beside it; the dialog stays shown.
TEST_F(ImagesFromDiskDlgTest, ADamagedFileIsImportedAndStaysListedWithItsDamage)
{
    std::string jpeg = testsupport::ReadFileBytes(m_Dir.file("in/IMG_4.jpg"));
    jpeg.insert(jpeg.size() - 2, std::string(300, '\x35'));
    testsupport::WriteFileBytes(m_Dir.file("in/IMG_4.jpg"), jpeg);
    CImagesFromDiskDlg dlg(m_Doc);
    dlg.show();
    AddFolder(dlg, m_Dir.file("in"));
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 60000));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 10);
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_RESULT),
              "Finished, 10 imported, 1 damaged (listed, unticked)");
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(dlg.GetRows().Count(), 1);
    EXPECT_EQ(dlg.GetRows().At(0).path, m_Dir.file("in/IMG_4.jpg"));
    EXPECT_FALSE(dlg.GetRows().At(0).checked);
    EXPECT_FALSE(dlg.GetRows().At(0).failed);
    const std::string reason = dlg.GetRows().At(0).reason;
    EXPECT_EQ(reason.rfind("Damaged, imported as far as it could be read: Corrupt JPEG data: ", 0),
              0u)
        << reason;
    EXPECT_EQ(dlg.GetGrid().GetItemText(0, CImagesFromDiskDlg::ColumnReason), reason);
}

// A job that cannot store the images (its file refuses writes, as on a full
// disk): no row leaves the list, each stays in red and counts as not read,
// the cause is told once, and the dialog stays on screen.
TEST_F(ImagesFromDiskDlgTest, ImagesTheJobCannotStoreStayListedInRed)
{
    m_Doc.ClearJob();
    ComPtr<IStorage> readOnly;
    ASSERT_EQ(StgOpenStorage(m_Path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                             readOnly.put()),
              S_OK);
    m_Doc.AttachJob(readOnly, m_Path, false);
    CImagesFromDiskDlg dlg(m_Doc);
    dlg.show();
    AddFolder(dlg, m_Dir.file("in"));
    ASSERT_EQ(dlg.GetRows().Count(), 10);
    for (std::int32_t row = 3; row < 10; ++row)
        ClickCell(dlg.GetGrid(), row, 0);
    ui::ModalHook boxes{IDOK};
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 60000));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 0);
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_RESULT),
              "Finished, 0 imported, 3 not read (red in the list)");
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(dlg.GetRows().Count(), 10);
    for (std::int32_t row = 0; row < 3; ++row) {
        EXPECT_TRUE(dlg.GetRows().At(row).failed) << row;
        EXPECT_FALSE(dlg.GetRows().At(row).checked) << row;
    }
    EXPECT_TRUE(dlg.GetImportedImages().empty());
    ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
    // The box names the picture's file and the job's file with the cause;
    // each red row shows that cause beside its path.
    const std::string text = boxes.MessageBoxes()[0].text;
    EXPECT_NE(text.find(dlg.GetRows().At(0).path), std::string::npos) << text;
    const std::string cause = dlg.GetRows().At(0).reason;
    EXPECT_NE(text.find("the job's file " + m_Path + ": " + cause + "\n"), std::string::npos)
        << text;
    EXPECT_FALSE(cause.empty());
    EXPECT_EQ(dlg.GetGrid().GetItemText(2, CImagesFromDiskDlg::ColumnReason), cause);
    EXPECT_EQ(m_Log.stops, (std::vector<std::int32_t>{1}));
}

// The whole path of a red entry shows in a tip while the mouse rests on it;
// hiding the dialog takes the tip away with it.
TEST_F(ImagesFromDiskDlgTest, ThePathTipGoesWithTheHiddenDialog)
{
    const std::string folder = m_Dir.file("in/" + std::string(120, 'd'));
    fs::create_directories(folder);
    testsupport::WriteFileBytes(folder + "/IMG_11.jpg", "not a picture");
    CImagesFromDiskDlg dlg(m_Doc);
    dlg.resize(500, 400);
    dlg.show();
    AddFolder(dlg, folder);
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 10000));
    ASSERT_TRUE(dlg.isVisible());
    ASSERT_EQ(dlg.GetRows().Count(), 1);
    CGridCtrl& grid = dlg.GetGrid();
    dlg.activateWindow();
    grid.setFocus();
    Rect cell;
    ASSERT_TRUE(grid.GetCellBounds(0, 1, &cell));
    const QPointF at((cell.left + cell.right) / 2, cell.top + 2);
    QMouseEvent move(QEvent::MouseMove, at, grid.viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    ASSERT_NE(grid.GetTitleTip(), nullptr);
    ASSERT_TRUE(grid.GetTitleTip()->isVisible());
    EXPECT_NE(grid.GetTitleTip()->GetShownText().toStdString().find("IMG_11.jpg"),
              std::string::npos);
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_HIDE));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(grid.GetTitleTip()->isVisible());
}

// Start with nothing ticked (an empty list, or only the red files a run
// left) says so and leaves the dialog as it was: on screen, with its list
// and its last result.
TEST_F(ImagesFromDiskDlgTest, StartWithNothingTickedSaysSoAndStays)
{
    fs::create_directories(m_Dir.file("bad"));
    testsupport::WriteFileBytes(m_Dir.file("bad/IMG_1.jpg"), "not a picture");
    CImagesFromDiskDlg dlg(m_Doc);
    dlg.show();
    const auto start = [&] {
        ui::ModalHook boxes{IDOK};
        Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
        EXPECT_FALSE(dlg.IsImporting());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(m_Log.starts, 1);
        EXPECT_EQ(m_Log.stops.size(), 1u);
        ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
        EXPECT_EQ(boxes.MessageBoxes()[0].text,
                  "There is nothing to import: no file in the list is ticked.\nTick the files to "
                  "import, or add files to the list.");
    };
    // A run leaves the one file red and unticked.
    AddFolder(dlg, m_Dir.file("bad"));
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 10000));
    ASSERT_TRUE(dlg.GetRows().At(0).failed);
    const std::string result = Text(dlg, CImagesFromDiskDlg::IDC_RESULT);
    start();
    EXPECT_EQ(dlg.GetRows().Count(), 1);
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_RESULT), result);
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_EMPTY));
    start();
}

TEST_F(ImagesFromDiskDlgTest, PauseHoldsTheNextImageAndStopKeepsWhatCameIn)
{
    CImagesFromDiskDlg dlg(m_Doc);
    QCheckBox* pause = StartPaused(dlg);
    EXPECT_EQ(GetImportFlags().go, 0);
    QTest::qWait(300);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 0);
    EXPECT_TRUE(dlg.IsImporting());
    // Going on adds the held image and the rest; stopping after the third
    // keeps three.
    struct StopAfterThree : EventSink
    {
        CImagesFromDiskDlg* dlg;
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            if (dynamic_cast<const ImageAddedEvent*>(&event) && ++added == 3)
                QTimer::singleShot(0, [d = dlg] {
                    Click(Control<QPushButton>(*d, CImagesFromDiskDlg::IDC_STOP));
                });
            return 0;
        }
        int added = 0;
    } stopper;
    stopper.dlg = &dlg;
    m_Doc.Advise(&stopper);
    Click(pause);
    EXPECT_EQ(GetImportFlags().go, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 60000));
    m_Doc.Unadvise(&stopper);
    const std::int32_t count = m_Doc.Images().GetImageCount();
    EXPECT_GE(count, 3);
    EXPECT_LT(count, 10);
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_RESULT),
              "Stopped, " + std::to_string(count) + " imported");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.GetRows().Count(), 10 - count);
    QTest::qWait(100);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), count);
}

TEST_F(ImagesFromDiskDlgTest, StoppingWhilePausedKeepsTheHeldFileListed)
{
    CImagesFromDiskDlg dlg(m_Doc);
    QCheckBox* pause = StartPaused(dlg);
    // The first image is shown and waits for going on; then the user stops.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.GetPreview().isNull(); }, 60000));
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_STOP));
    EXPECT_FALSE(dlg.IsImporting());
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 0);
    EXPECT_EQ(Text(dlg, CImagesFromDiskDlg::IDC_RESULT), "Stopped, 0 imported");
    // Not imported, so still listed and checked: the next run takes them all.
    ASSERT_EQ(dlg.GetRows().Count(), 10);
    EXPECT_EQ(dlg.GetRows().CheckedFiles().size(), 10u);
    Click(pause);
    Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.IsImporting(); }, 60000));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 10);
    EXPECT_EQ(dlg.GetRows().Count(), 0);
}

TEST_F(ImagesFromDiskDlgTest, StartNeedsAWritableJob)
{
    CTheDocument closed;
    CImagesFromDiskDlg none(closed);
    EXPECT_FALSE(Control<QPushButton>(none, CImagesFromDiskDlg::IDC_START)->isEnabled());
    CImagesFromDiskDlg open(m_Doc);
    EXPECT_TRUE(Control<QPushButton>(open, CImagesFromDiskDlg::IDC_START)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(open, CImagesFromDiskDlg::IDC_STOP)->isEnabled());
    CTheDocument readOnly;
    const std::string path = m_Dir.file("read-only.hvj");
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
    readOnly.AttachJob(root, path, true);
    CImagesFromDiskDlg shown(readOnly);
    EXPECT_FALSE(Control<QPushButton>(shown, CImagesFromDiskDlg::IDC_START)->isEnabled());
}

TEST_F(ImagesFromDiskDlgTest, ADamagedStoredOrderSortsAsTheDialogShows)
{
    WriteProfileInt("Image From Disk", "Order", 5);
    GetImagesFromDiskSettings().Load();
    WriteProfileString("Image From Disk", nullptr, nullptr);
    CImagesFromDiskDlg dlg(m_Doc);
    EXPECT_TRUE(Control<QRadioButton>(dlg, CImagesFromDiskDlg::IDC_NUMERIC)->isChecked());
    AddFolder(dlg, m_Dir.file("in"));
    ASSERT_EQ(dlg.GetRows().Count(), 10);
    EXPECT_EQ(dlg.GetRows().At(1).path, m_Dir.file("in/IMG_2.jpg"));
    EXPECT_EQ(dlg.GetRows().At(9).path, m_Dir.file("in/IMG_10.jpg"));
}

TEST_F(ImagesFromDiskDlgTest, TheMaskedSelectionRefusesLimitsTheWrongWayRound)
{
    ImagesFromDiskSettings settings;
    settings.path = m_Dir.file("in");
    CImagesFromDiskMaskedDlg masked(settings);
    Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_PREFIX)->setText("IMG");
    Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_WIDTH)->setText("4");
    Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_EXTENSION)->setText("jpg");
    EXPECT_EQ(Text(masked, CImagesFromDiskMaskedDlg::IDC_EXAMPLE), "IMG0003.jpg");
    Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_WIDTH)->setText("");
    EXPECT_EQ(Text(masked, CImagesFromDiskMaskedDlg::IDC_EXAMPLE), "IMG<xxx>.jpg");
    Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_FIRST)->setText("20");
    Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_LAST)->setText("10");
    masked.accept();
    EXPECT_EQ(masked.result(), 0);
    EXPECT_EQ(settings.firstNumber, 0);
    Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_LAST)->setText("");
    masked.accept();
    EXPECT_EQ(masked.result(), QDialog::Accepted);
    EXPECT_EQ(settings.firstNumber, 20);
    EXPECT_EQ(settings.lastNumber, 0);
    EXPECT_EQ(settings.numberWidth, 0);
    EXPECT_EQ(settings.path, m_Dir.file("in") + "/");
    EXPECT_EQ(settings.prefix, "IMG");
}

TEST_F(ImagesFromDiskDlgTest, TypedNumbersReadAsTypedInEveryLocale)
{
    // A group separator typed into a number box is refused rather than
    // taken and then read as no number at all.
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        InLocale in(locale);
        ImagesFromDiskSettings settings;
        CImagesFromDiskMaskedDlg masked(settings);
        QTest::keyClicks(Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_FIRST), "1,000");
        QTest::keyClicks(Control<QLineEdit>(masked, CImagesFromDiskMaskedDlg::IDC_LAST), "2.000");
        masked.accept();
        EXPECT_EQ(settings.firstNumber, 1000);
        EXPECT_EQ(settings.lastNumber, 2000);

        CImagesFromDiskSetupDlg setup(settings);
        Control<QCheckBox>(setup, CImagesFromDiskSetupDlg::IDC_SHARPEN)->setChecked(true);
        auto* strength = Control<QLineEdit>(setup, CImagesFromDiskSetupDlg::IDC_STRENGTH);
        strength->clear();
        QTest::keyClicks(strength, "1,20");
        setup.accept();
        EXPECT_EQ(settings.sharpen.m_Strength, 120);
    }
    // Five digits can be typed on the way to a strength within the range; one
    // above it is refused with its message, not stored as another number.
    ImagesFromDiskSettings settings;
    settings.sharpen.m_Strength = 7;
    CImagesFromDiskSetupDlg setup(settings);
    Control<QCheckBox>(setup, CImagesFromDiskSetupDlg::IDC_SHARPEN)->setChecked(true);
    auto* strength = Control<QLineEdit>(setup, CImagesFromDiskSetupDlg::IDC_STRENGTH);
    strength->setText("99999");
    ui::ModalHook hook;
    setup.accept();
    EXPECT_NE(setup.result(), QDialog::Accepted);
    EXPECT_EQ(settings.sharpen.m_Strength, 7);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text, "Please enter an integer between 0 and 32767.");
}

TEST_F(ImagesFromDiskDlgTest, MaskOnAnIndexedJobNeedsANumberWidth)
{
    CTheDocumentTestAccess(m_Doc).IndexedImages() = true;
    GetImagesFromDiskSettings().path = m_Dir.file("in");
    GetImagesFromDiskSettings().prefix = "IMG_";
    GetImagesFromDiskSettings().extension = "jpg";
    CImagesFromDiskDlg dlg(m_Doc);
    dlg.show();
    const auto run = [&](const char* width) {
        QTimer::singleShot(0, [&] {
            auto* masked = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(masked, nullptr);
            Control<QLineEdit>(*masked, CImagesFromDiskMaskedDlg::IDC_WIDTH)->setText(width);
            masked->accept();
        });
        Click(Control<QPushButton>(dlg, CImagesFromDiskDlg::IDC_MASK));
    };
    ui::ModalHook hook{IDOK};
    run("");
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].flags & MB_ICONMASK, UINT(MB_ICONWARNING));
    EXPECT_EQ(dlg.GetRows().Count(), 0);
    run("1");
    EXPECT_EQ(dlg.GetRows().Count(), 10);
    EXPECT_EQ(dlg.GetRows().At(0).number, 1);
}

TEST_F(ImagesFromDiskDlgTest, SetupStoresOnOkOnly)
{
    ImagesFromDiskSettings settings;
    LutEntry warm;
    warm.m_Name = "w";
    warm.m_Text = "Warm";
    settings.luts.Add(warm);
    settings.lutName = "gone";
    {
        CImagesFromDiskSetupDlg setup(settings);
        auto* lut = Control<QComboBox>(setup, CImagesFromDiskSetupDlg::IDC_LUT);
        ASSERT_EQ(lut->count(), 2);
        EXPECT_EQ(lut->itemText(0).toStdString(), "[name]");
        EXPECT_EQ(lut->currentIndex(), 0); // an unknown name shows no table
        EXPECT_TRUE(
            Control<QRadioButton>(setup, CImagesFromDiskSetupDlg::IDC_KEEP_PATH)->isEnabled());
        Control<QCheckBox>(setup, CImagesFromDiskSetupDlg::IDC_REFERENCE)->setChecked(false);
        EXPECT_FALSE(
            Control<QRadioButton>(setup, CImagesFromDiskSetupDlg::IDC_KEEP_PATH)->isEnabled());
        Control<QRadioButton>(setup, CImagesFromDiskSetupDlg::IDC_ROTATE_270)->setChecked(true);
        lut->setCurrentIndex(1);
        setup.reject();
    }
    EXPECT_TRUE(settings.reference);
    EXPECT_EQ(settings.rotation, 0);
    {
        CImagesFromDiskSetupDlg setup(settings);
        Control<QCheckBox>(setup, CImagesFromDiskSetupDlg::IDC_REFERENCE)->setChecked(false);
        Control<QRadioButton>(setup, CImagesFromDiskSetupDlg::IDC_ROTATE_270)->setChecked(true);
        Control<QCheckBox>(setup, CImagesFromDiskSetupDlg::IDC_FLIP_VERTICAL)->setChecked(true);
        Control<QComboBox>(setup, CImagesFromDiskSetupDlg::IDC_LUT)->setCurrentIndex(1);
        Control<QCheckBox>(setup, CImagesFromDiskSetupDlg::IDC_SHARPEN)->setChecked(true);
        Control<QComboBox>(setup, CImagesFromDiskSetupDlg::IDC_KERNEL)->setCurrentIndex(2);
        Control<QLineEdit>(setup, CImagesFromDiskSetupDlg::IDC_STRENGTH)->setText("80");
        setup.accept();
    }
    EXPECT_FALSE(settings.reference);
    EXPECT_EQ(settings.rotation, 3);
    EXPECT_TRUE(settings.flipVertical);
    EXPECT_EQ(settings.lutName, "w");
    EXPECT_EQ(settings.sharpen, (SharpenValues{true, 7, 80}));
}

// The list dialog's rows as "text" in order.
std::vector<std::string> Texts(const CLutList& list)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i).m_Text);
    return out;
}

CLutList TwoTables()
{
    CLutList list;
    for (const char* name : {"a", "b"}) {
        LutEntry entry;
        entry.m_Name = name;
        entry.m_Text = std::string("Table ") + name;
        entry.GetLutObject();
        list.Add(entry);
    }
    return list;
}

TEST(LUTsDlg, OkKeepsTheRowsAndTheirTablesInOrder)
{
    CLutList list = TwoTables();
    CLUTsDlg dlg(list, false, "b");
    EXPECT_EQ(dlg.GetGrid().GetFocusCell().row, 2);
    // The second table gets a curve; then it moves up and is renamed.
    dlg.GetEditor().DrawStroke(0, 40, 255, 40);
    dlg.OnUp();
    dlg.GetGrid().SetItemText(1, 1, "Flat");
    // A new table, named by the user, made current at OK.
    dlg.OnNew();
    dlg.GetGrid().EndEditing();
    dlg.GetGrid().SetItemText(3, 1, "New one");
    dlg.accept();
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Flat", "Table a", "New one"}));
    EXPECT_EQ(list.GetAt(0).m_Name, "b");
    EXPECT_EQ(dlg.GetChosenName(), list.GetAt(2).m_Name);
    EXPECT_FALSE(list.GetAt(2).m_Name.empty());
    LutEntry flat = list.GetAt(0);
    EXPECT_EQ(flat.GetLutObject()->GetCurve(mzrImage::LutTable::Master)[200], 40);
    EXPECT_TRUE(list.GetAt(1).GetLutObject()->IsIdentity());
    LutEntry made = list.GetAt(2);
    EXPECT_EQ(made.GetLutObject()->GetKind(), mzrImage::ILut::KindImport);
}

TEST(LUTsDlg, CancelLeavesTheListAndItsTables)
{
    CLutList list = TwoTables();
    {
        CLUTsDlg dlg(list, true, "a");
        dlg.GetEditor().DrawStroke(0, 255, 255, 0);
        dlg.OnDown();
        dlg.OnNew();
        dlg.OnRemove();
        dlg.reject();
    }
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Table a", "Table b"}));
    LutEntry a = list.GetAt(0);
    EXPECT_TRUE(a.GetLutObject()->IsIdentity());

    // Removing every row and OK empties the list; no current row chooses
    // no table.
    CLUTsDlg dlg(list, false, "none");
    EXPECT_EQ(dlg.GetGrid().GetFocusCell().row, -1);
    dlg.GetGrid().SetFocusCell(1, 1);
    dlg.OnRemove();
    dlg.GetGrid().SetFocusCell(1, 1);
    dlg.OnRemove();
    dlg.accept();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(dlg.GetChosenName(), "");
}

} // namespace
