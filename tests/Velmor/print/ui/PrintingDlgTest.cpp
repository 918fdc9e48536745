// The printing progress dialog, offscreen.
#include "Velmor/render/Page.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/print/ui/PrintingDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A page of a size without an engine object.
class BlankPage : public CPage
{
public:
    BlankPage() : CPage(nullptr) {}
    mzrImage::FrameSize GetPageSize() override { return {mzrImage::UnitInch, 4, 4}; }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t) override { return nullptr; }
};

template <class T>
T* Control(QWidget& dialog, UINT id)
{
    T* control = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

TEST(PrintingDlg, AbortSetsTheFlagOnceAndANewDialogClearsIt)
{
    g_bPrintAbort = true; // left over from an aborted run
    {
        CPrintingDlg dialog;
        EXPECT_FALSE(g_bPrintAbort);
        dialog.show();
        QPushButton* abort = Control<QPushButton>(dialog, IDC_PRINTING_ABORT);
        QTest::mouseClick(abort, Qt::LeftButton);
        EXPECT_TRUE(g_bPrintAbort);
        EXPECT_FALSE(abort->isEnabled()) << "a second press is impossible";
    }
    CPrintingDlg next;
    EXPECT_FALSE(g_bPrintAbort);
}

// Hiding the dialog would leave a run that nothing stops: Escape and the
// window's close abort as the button does, and the dialog stays.
TEST(PrintingDlg, EscapeAndCloseAbortAndTheDialogStays)
{
    for (bool byEscape : {true, false}) {
        CPrintingDlg dialog;
        dialog.show();
        if (byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        EXPECT_TRUE(g_bPrintAbort) << byEscape;
        EXPECT_TRUE(dialog.isVisible()) << byEscape;
        EXPECT_FALSE(Control<QPushButton>(dialog, IDC_PRINTING_ABORT)->isEnabled()) << byEscape;
    }
    g_bPrintAbort = false;
}

TEST(PrintingDlg, FieldsShowTheFileNameThePageAndTheProgress)
{
    CPrintingDlg dialog;
    dialog.SetFileText("/srv/out/class/3B(2).jpg");
    dialog.SetPageText("Northfield School, Class 3B");
    dialog.SetProgress(66);
    EXPECT_EQ(Control<QLabel>(dialog, IDC_PRINTING_FILE)->text(), "3B(2).jpg");
    EXPECT_EQ(Control<QLabel>(dialog, IDC_PRINTING_PAGE)->text(), "Northfield School, Class 3B");
    EXPECT_EQ(Control<QProgressBar>(dialog, IDC_PRINTING_PROGRESS)->value(), 66);
}

TEST(PrintingDlg, PreviewIsDrawnInsideAFifteenthMargin)
{
    CPrintingDlg dialog;
    dialog.resize(400, 600);
    dialog.show();
    auto* preview =
        dialog.findChild<CPrintingDlg::CImageCtl*>(QString::number(IDC_PRINTING_PREVIEW));
    ASSERT_NE(preview, nullptr);
    preview->setFixedSize(300, 300);
    BlankPage page;
    dialog.ShowPage(&page, mzrImage::FrameSize(mzrImage::UnitInch, 4, 4));
    const QImage drawn = preview->GetCached().toImage();
    ASSERT_EQ(drawn.size(), QSize(300, 300));
    const QRgb face = preview->palette().color(QPalette::Button).rgb();
    // The margin is 20 pixels: the face up to it, the page's sheet after.
    for (int x : {2, 10, 19})
        EXPECT_EQ(drawn.pixel(x, 150), face) << x;
    int drawnInside = 0;
    for (int x = 20; x < 280; ++x)
        drawnInside += drawn.pixel(x, 150) != face;
    EXPECT_GT(drawnInside, 200);
    EXPECT_EQ(drawn.pixel(150, 8), face);
    // Null pages draw nothing but the face and its frame.
    dialog.ShowPage(nullptr, mzrImage::FrameSize(mzrImage::UnitInch, 4, 4));
    EXPECT_EQ(preview->GetCached().toImage().pixel(150, 150), face);
}

} // namespace
