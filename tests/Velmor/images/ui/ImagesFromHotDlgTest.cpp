// The hot source over a job: pictures handed over the socket and put on the
// clipboard are added in the order they came; none come in without a
// writable job, in an indexed job without a number, or while paused.
#include "Velmor/images/ui/ImagesFromHotDlg.h"

#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImagesFromHotSettings.h"
#include "Velmor/images/ImportFlags.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

class ImagesFromHotDlgTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_Saved = GetImagesFromHotSettings();
        GetImagesFromHotSettings() = {};
        m_Flags = GetImportFlags();
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
    }
    void TearDown() override
    {
        GetImagesFromHotSettings() = m_Saved;
        GetImportFlags() = m_Flags;
    }

    std::unique_ptr<CImagesFromHotDlg> Dialog(bool clipboard, bool devices)
    {
        auto dialog = std::make_unique<CImagesFromHotDlg>(m_Doc);
        dialog->SetSocketPath(m_Dir.file("run/hot"));
        dialog->findChild<QCheckBox*>(QString::number(CImagesFromHotDlg::IDC_CLIPBOARD))
            ->setChecked(clipboard);
        dialog->findChild<QCheckBox*>(QString::number(CImagesFromHotDlg::IDC_DEVICES))
            ->setChecked(devices);
        dialog->OnSources();
        return dialog;
    }

    // Lets the worker's results in until nothing is pending.
    void Settle(const CImagesFromHotDlg& dialog)
    {
        QElapsedTimer clock;
        clock.start();
        do
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        while (dialog.Pending() > 0 && clock.elapsed() < 20000);
        QApplication::processEvents();
    }

    std::vector<QSize> Sizes() const
    {
        std::vector<QSize> sizes;
        const SharedStringVector ids = m_Doc.GetImageIds();
        for (const std::string& id : *ids) {
            const auto bitmap = const_cast<CTheDocument&>(m_Doc).GetOutputImageBitmap(id);
            sizes.emplace_back(bitmap->GetWidth(), bitmap->GetHeight());
        }
        return sizes;
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    ImagesFromHotSettings m_Saved;
    ImportFlags m_Flags;
};

TEST_F(ImagesFromHotDlgTest, SocketPicturesAreAddedInTheirOrder)
{
    auto dialog = Dialog(false, true);
    ASSERT_TRUE(dialog->IsListening());
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> pictures;
    for (int i = 0; i < 5; ++i)
        pictures.emplace_back(0, MakeHotDib(20 + i, 10, 24));
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), pictures), std::vector<int>(5, 1));
    Settle(*dialog);
    EXPECT_EQ(Sizes(), (std::vector<QSize>{{20, 10}, {21, 10}, {22, 10}, {23, 10}, {24, 10}}));
    EXPECT_TRUE(GetImagesFromHotSettings().devices);

    // Switched off, the socket goes away.
    dialog->findChild<QCheckBox*>(QString::number(CImagesFromHotDlg::IDC_DEVICES))
        ->setChecked(false);
    dialog->OnSources();
    EXPECT_FALSE(dialog->IsListening());
}

TEST_F(ImagesFromHotDlgTest, RefusedWhilePausedOrWithoutAWritableJob)
{
    auto dialog = Dialog(false, true);
    GetImportFlags().go = 0;
    m_Doc.FireDocumentEvent(ImageImportGoEvent(1));
    // Taken while paused (the sender is answered), then dropped.
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(8, 8, 8)}}),
              std::vector<int>{1});
    Settle(*dialog);
    EXPECT_EQ(m_Doc.GetImageCount(), 0);

    GetImportFlags().go = 1;
    m_Doc.CloseJob();
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(8, 8, 8)}}),
              std::vector<int>{0});
}

TEST_F(ImagesFromHotDlgTest, AClipboardPictureIsTakenOnlyWhileTheBoxIsOn)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto dialog = Dialog(false, false);
    QImage picture(30, 20, QImage::Format_RGB888);
    picture.fill(Qt::red);
    clipboard->setImage(picture);
    Settle(*dialog);
    EXPECT_EQ(m_Doc.GetImageCount(), 0);

    dialog = Dialog(true, false);
    clipboard->setImage(picture);
    Settle(*dialog);
    EXPECT_EQ(Sizes(), std::vector<QSize>{QSize(30, 20)});
    const QMimeData* left = clipboard->mimeData(); // taken off the clipboard
    EXPECT_TRUE(!left || !left->hasImage());
}

} // namespace
