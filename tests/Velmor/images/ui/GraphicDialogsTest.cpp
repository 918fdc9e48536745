// The set mask, bitmap mask and graphic value dialogs driven as the user
// drives them, on small fixture pictures: their results, Cancel, the file
// dialogs and engine failures reported with the dialog still open.
#include "Velmor/images/ui/BitmapMaskDlg.h"
#include "Velmor/images/ui/FileGraphicOpenDlg.h"
#include "Velmor/images/ui/GraphicDlg.h"
#include "Velmor/images/ui/ImageMaskDlg.h"

#include "DialogDriving.h"
#include "EditImageWait.h"
#include "EngineBitmaps.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/LibrarySettings.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/SearchPaths.h"
#include "engine/EngineObject.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using mzrImage::IBitmap;

// Left half red, right half the colour 0x10, 0x20, 0x30 (red, green, blue).
QImage TwoColourImage()
{
    QImage image(40, 20, QImage::Format_RGB888);
    image.fill(QColor(0x10, 0x20, 0x30));
    // Columns 0 to 19 of 40 are painted over, so the edge between the colours lies exactly in the
    // middle.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

// A 4 x 2 mask, black but for its top-left pixel.
QImage CornerMask()
{
    QImage image(4, 2, QImage::Format_RGB888);
    image.fill(Qt::black);
    image.setPixelColor(0, 0, Qt::white);
    return image;
}

// Where the white pixel of a mask is.
QPoint WhitePixel(IBitmap* mask)
{
    // Goes row by row and gives the first bright pixel. Red alone is tested, which is enough for a
    // black and white mask; without a bright pixel the result is (-1, -1), which no test expects
    // as a position.
    const QImage image = mask->ToImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).red() > 128)
                return {x, y};
    return {-1, -1};
}

// The centre of the right half of a picture shown in preview.
QPoint RightHalfOf(const Rect& preview)
{
    // Three quarters across is the middle of the right half: in a preview from 10 to 190 that is
    // 10 + 180 * 3 / 4 = 145, well clear of the colour edge at 100.
    return {preview.left + preview.Width() * 3 / 4, preview.top + preview.Height() / 2};
}

// Gives each test a folder of its own with masks/corner.png and crest.png, and puts back the
// program-wide settings that the dialogs write to. Without that, a folder or reference choice
// remembered in one test would be the starting point of the next.
class GraphicDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The copies are taken before the first assertion: TearDown runs even when SetUp fails,
        // and would otherwise write empty values over the settings.
        m_Paths = GetSearchPaths().imageMasks;
        m_Graphics = GetGraphicsSettings();
        m_Folder = CGraphicDlg::LastFolder();
        ASSERT_TRUE(CornerMask().save(QString::fromStdString(MaskFile())));
        ASSERT_TRUE(TwoColourImage().save(QString::fromStdString(PictureFile())));
    }
    void TearDown() override
    {
        GetSearchPaths().imageMasks = m_Paths;
        GetGraphicsSettings() = m_Graphics;
        CGraphicDlg::LastFolder() = m_Folder;
    }

    std::string MaskFile() const { return m_Dir.file("masks/corner.png"); }
    std::string PictureFile() const { return m_Dir.file("crest.png"); }

    // Answers every file dialog with path; message boxes are recorded.
    static ui::ModalHook FileAnswer(const std::string& path)
    {
        // The path is captured by value because the hook outlives the argument. Returning no value
        // leaves every question other than a file dialog without an answer from this function.
        return ui::ModalHook([path](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {path}};
            return std::nullopt;
        });
    }

    // Chooses path in the graphic file dialog once it opens.
    static void ChooseGraphicFile(const std::string& path)
    {
        // Must be called before the click that opens the dialog, since that click returns only
        // when the dialog has closed. The path is copied because the callback runs after this
        // function has returned.
        WhenOpen<CFileGraphicOpenDlg>(
            [path](CFileGraphicOpenDlg& files) { ChooseFile(files, path); });
    }

    // Declared before m_Made, whose initializer uses it: members are initialized in the order of
    // declaration. The masks folder is thus made before SetUp saves a file into it.
    testsupport::TempDir m_Dir;
    bool m_Made = QDir().mkpath(QString::fromStdString(m_Dir.file("masks")));
    std::string m_Paths;
    LibrarySettings m_Graphics;
    std::string m_Folder;
};

TEST_F(GraphicDialogs, MaskDialogWithoutMaskOffersOnlyLoad)
{
    CImageMaskDlg dialog(nullptr);
    EXPECT_TRUE(Control<QPushButton>(dialog, CImageMaskDlg::IDC_LOAD)->isEnabled());
    // Without a mask there is nothing to remove, turn or flip. OK stays enabled all the same,
    // because no mask is a valid result.
    for (int id :
         {CImageMaskDlg::IDC_NONE, CImageMaskDlg::IDC_ROTATE_CW, CImageMaskDlg::IDC_ROTATE_CCW,
          CImageMaskDlg::IDC_FLIP_X, CImageMaskDlg::IDC_FLIP_Y})
        EXPECT_FALSE(Control<QPushButton>(dialog, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QPushButton>(dialog, IDOK)->isEnabled());
    EXPECT_FALSE(dialog.GetMask());

    // Only the grey background is painted.
    const QImage shown = dialog.GetPreview()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0xC0, 0xC0, 0xC0));

    // A 200 x 160 preview keeps 10 and 8 pixels off each side; a square
    // picture is fitted as 144 x 144, centred.
    EXPECT_EQ(GraphicPreviewRect({0, 0, 200, 160}, 50, 50), (Rect{28, 8, 172, 152}));
}

TEST_F(GraphicDialogs, MaskDialogPutsAnOddLeftoverPixelAboveTheMask)
{
    QImage white(4, 3, QImage::Format_RGB888);
    white.fill(Qt::white);
    CImageMaskDlg dialog(testsupport::BitmapOf(white).get());
    // A fixed size makes the expected rectangle independent of the dialog's layout.
    dialog.GetPreview()->setFixedSize(200, 160);
    // Fitted as 180 x 135 into 180 x 144 at (10, 8): of the 9 rows left, 5
    // go above the mask and 4 below.
    EXPECT_EQ(dialog.GetPreviewRect(), (Rect{10, 13, 190, 148}));
    const QImage shown = dialog.GetPreview()->grab().toImage();
    const QColor grey(0xC0, 0xC0, 0xC0);
    // The four rows lie on either side of the two edges. The bottom of a Rect is exclusive: row
    // 147 is the last white one and row 148 is grey again.
    EXPECT_EQ(shown.pixelColor(100, 12), grey);
    EXPECT_EQ(shown.pixelColor(100, 13), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(100, 147), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(100, 148), grey);
}

TEST_F(GraphicDialogs, MaskDialogTurnsAndFlipsItsOwnCopy)
{
    const ComPtr<IBitmap> mask = testsupport::BitmapOf(CornerMask());
    struct Case
    {
        int button;
        QSize size;
        QPoint white;
    };
    // The white corner pixel of the 4 x 2 mask after each command.
    const Case cases[] = {
        {CImageMaskDlg::IDC_ROTATE_CW, {2, 4}, {1, 0}},
        {CImageMaskDlg::IDC_ROTATE_CCW, {2, 4}, {0, 3}},
        {CImageMaskDlg::IDC_FLIP_X, {4, 2}, {3, 0}},
        {CImageMaskDlg::IDC_FLIP_Y, {4, 2}, {0, 1}},
    };
    // Clockwise, a pixel (x, y) goes to (height - 1 - y, x), so (0, 0) lands on (1, 0) of a 2 x 4
    // picture. Counter-clockwise it goes to (y, width - 1 - x), which is (0, 3). The flips keep
    // the size and mirror one coordinate: 3 - 0 across, 1 - 0 down.
    for (const Case& c : cases) {
        // A new dialog for each command, so that every case starts from the unturned mask.
        CImageMaskDlg dialog(mask.get());
        Control<QPushButton>(dialog, c.button)->click();
        const ComPtr<IBitmap> result = dialog.GetMask();
        ASSERT_TRUE(result);
        EXPECT_EQ(QSize(result->GetWidth(), result->GetHeight()), c.size) << c.button;
        EXPECT_EQ(WhitePixel(result.get()), c.white) << c.button;
        dialog.reject();
        // The caller's mask is as it was.
        EXPECT_EQ(WhitePixel(mask.get()), QPoint(0, 0));
        EXPECT_EQ(mask->GetWidth(), 4);
    }

    // None gives no mask.
    CImageMaskDlg dialog(mask.get());
    // Removing the mask also disables the commands that need one, as in a dialog opened without a
    // mask.
    Control<QPushButton>(dialog, CImageMaskDlg::IDC_NONE)->click();
    EXPECT_FALSE(dialog.GetMask());
    EXPECT_FALSE(Control<QPushButton>(dialog, CImageMaskDlg::IDC_FLIP_X)->isEnabled());
}

TEST_F(GraphicDialogs, MaskDialogLoadsFromTheMaskFolderAndRemembersIt)
{
    // The hook answers in place of a real file dialog, so this folder serves only as a text to
    // recognise below.
    GetSearchPaths().imageMasks = "/srv/old-masks/";
    CImageMaskDlg dialog(nullptr);
    {
        // The hook lives for this block only; the one made further down starts with empty records,
        // so its count of one message box is its own.
        ui::ModalHook hook = FileAnswer(MaskFile());
        Control<QPushButton>(dialog, CImageMaskDlg::IDC_LOAD)->click();
        ASSERT_EQ(hook.FileDialogs().size(), 1u);
        EXPECT_EQ(hook.FileDialogs()[0].initialFolder, "/srv/old-masks/");
        EXPECT_EQ(hook.FileDialogs()[0].filter,
                  "Bitmap Files (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|"
                  "All Files (*.*)|*.*||");
    }
    ASSERT_TRUE(dialog.GetMask());
    EXPECT_EQ(WhitePixel(dialog.GetMask().get()), QPoint(0, 0));
    // The folder of the chosen file is remembered with its closing slash and without the file
    // name.
    EXPECT_EQ(GetSearchPaths().imageMasks, m_Dir.file("masks/"));
    EXPECT_TRUE(Control<QPushButton>(dialog, CImageMaskDlg::IDC_ROTATE_CW)->isEnabled());

    // A damaged file is told and leaves the mask shown.
    const std::string damaged = m_Dir.file("masks/damaged.png");
    QFile file(QString::fromStdString(damaged));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file begins like a PNG but holds no picture, so it can be opened and fails only when it
    // is decoded.
    file.write("\x89PNG\r\n\x1a\n not a picture");
    file.close();
    ui::ModalHook hook = FileAnswer(damaged);
    Control<QPushButton>(dialog, CImageMaskDlg::IDC_LOAD)->click();
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text, "Unable to read file " + damaged);
    ASSERT_TRUE(dialog.GetMask());
    // Still the 4 pixel wide corner mask: a load that fails must not replace or clear what the
    // dialog holds.
    EXPECT_EQ(dialog.GetMask()->GetWidth(), 4);
}

TEST_F(GraphicDialogs, EngineFailuresAreReportedAndTheDialogGoesOn)
{
    const ComPtr<IBitmap> mask = testsupport::BitmapOf(CornerMask());
    CImageMaskDlg dialog(mask.get());
    {
        // Makes the engine's Rotate fail while this object lives. The block ends it before the
        // dialog is used again.
        const mzrImage::ForcedResult fail(IBitmap::iid, IBitmap::MethodRotate, E_FAIL);
        // The prepared OK closes the error box; the click would otherwise not return.
        ui::ModalHook hook({IDOK});
        Control<QPushButton>(dialog, CImageMaskDlg::IDC_ROTATE_CW)->click();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_TRUE(hook.MessageBoxes()[0].flags & MB_ICONERROR);
    }
    // A turned mask would be 2 wide, so 4 shows that the failed turn left the mask alone.
    EXPECT_EQ(dialog.GetMask()->GetWidth(), 4);
    Control<QPushButton>(dialog, CImageMaskDlg::IDC_FLIP_X)->click();
    // The flip starts from the unturned mask and takes the white pixel from column 0 to column 3.
    EXPECT_EQ(WhitePixel(dialog.GetMask().get()), QPoint(3, 0));

    // OK of the bitmap mask dialog that the engine refuses keeps it open.
    const ComPtr<IBitmap> bitmap = testsupport::BitmapOf(TwoColourImage());
    CBitmapMaskDlg masks(bitmap.get());
    ASSERT_TRUE(masks.Init());
    Control<QPushButton>(masks, CBitmapMaskDlg::IDC_RESET)->click();
    // Forced after the click on Reset, so that the failure meets the RemoveMask call made by
    // accept.
    const mzrImage::ForcedResult fail(IBitmap::iid, IBitmap::MethodRemoveMask, E_FAIL);
    ui::ModalHook hook({IDOK});
    masks.accept();
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_NE(masks.result(), QDialog::Accepted);
}

TEST_F(GraphicDialogs, BitmapMaskPicksTheClickedColourOnOkOnly)
{
    const ComPtr<IBitmap> bitmap = testsupport::BitmapOf(TwoColourImage());
    {
        CBitmapMaskDlg dialog(bitmap.get());
        ASSERT_TRUE(dialog.Init());
        const Rect preview = dialog.GetPreviewRect();
        QPushButton* ok = Control<QPushButton>(dialog, IDOK);
        // The hatched margin above the picture picks nothing.
        QTest::mouseClick(dialog.GetPreview(), Qt::LeftButton, {},
                          QPoint(preview.left + 5, preview.top - 2));
        // A click outside the picture makes no choice, and without a choice there is nothing to
        // confirm.
        EXPECT_FALSE(ok->isEnabled());
        QTest::mouseClick(dialog.GetPreview(), Qt::LeftButton, {}, RightHalfOf(preview));
        EXPECT_EQ(dialog.GetChoice().mode, BitmapMaskChoice::Colour);
        // A COLORREF holds blue, green and red from the high byte down, so red 0x10, green 0x20
        // and blue 0x30 read as 0x302010.
        EXPECT_EQ(dialog.GetChoice().colour, COLORREF(0x302010));
        // The choice shows on the working copy at once, while the caller's bitmap has to wait for
        // accept. The check after this block relies on that difference.
        EXPECT_EQ(dialog.GetWorkingCopy()->GetTransparentColor(), COLORREF(0x302010));
        EXPECT_TRUE(ok->isEnabled());
        // Cancel: the bitmap is as it was.
        dialog.reject();
    }
    EXPECT_EQ(bitmap->GetTransparentColor(), mzrImage::CLR_INVALID);

    CBitmapMaskDlg dialog(bitmap.get());
    ASSERT_TRUE(dialog.Init());
    QTest::mouseClick(dialog.GetPreview(), Qt::LeftButton, {},
                      RightHalfOf(dialog.GetPreviewRect()));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(bitmap->GetTransparentColor(), COLORREF(0x302010));

    // Without a bitmap the dialog does not open.
    CBitmapMaskDlg none(nullptr);
    // No callback is set up to close a dialog here, so DoModal has to give up by itself.
    EXPECT_EQ(none.DoModal(), IDCANCEL);
}

TEST_F(GraphicDialogs, BitmapMaskFromFileAndReset)
{
    const ComPtr<IBitmap> bitmap = testsupport::BitmapOf(TwoColourImage());
    CBitmapMaskDlg dialog(bitmap.get());
    ASSERT_TRUE(dialog.Init());
    ui::ModalHook hook = FileAnswer(MaskFile());
    // Two dialogs are nested: the click on From File opens the mask dialog, whose Load button asks
    // for a file that the hook above supplies. The callback has to be in place before that click,
    // which returns only after the accept here.
    WhenOpen<CImageMaskDlg>([](CImageMaskDlg& masks) {
        Control<QPushButton>(masks, CImageMaskDlg::IDC_LOAD)->click();
        masks.accept();
    });
    Control<QPushButton>(dialog, CBitmapMaskDlg::IDC_FROM_FILE)->click();
    EXPECT_EQ(dialog.GetChoice().mode, BitmapMaskChoice::MaskFromFile);
    EXPECT_TRUE(dialog.GetWorkingCopy()->HasMask());
    // The loaded mask is on the working copy alone until OK.
    EXPECT_FALSE(bitmap->HasMask());
    dialog.accept();
    EXPECT_TRUE(bitmap->HasMask());

    // Reset takes the mask off on OK; OK without a choice changes nothing.
    CBitmapMaskDlg reset(bitmap.get());
    ASSERT_TRUE(reset.Init());
    Control<QPushButton>(reset, CBitmapMaskDlg::IDC_RESET)->click();
    // Reset is only a choice so far; the mask leaves the caller's bitmap in accept.
    EXPECT_TRUE(bitmap->HasMask());
    reset.accept();
    EXPECT_FALSE(bitmap->HasMask());
    // Gives the bitmap a colour that an OK without a choice could destroy, so that the last check
    // can notice it.
    bitmap->SetTransparentColor(0x0000FF);
    CBitmapMaskDlg nothing(bitmap.get());
    ASSERT_TRUE(nothing.Init());
    nothing.accept();
    EXPECT_EQ(bitmap->GetTransparentColor(), COLORREF(0x0000FF));
}

TEST_F(GraphicDialogs, ChosenFileGetsTheReferenceThePanelAsksFor)
{
    struct Case
    {
        bool reference;
        bool keepPath;
        std::string expected;
    };
    const Case cases[] = {
        {false, true, ""},
        {true, true, PictureFile()},
        {true, false, "crest.png"},
    };
    // The settings decide how the file dialog starts. In the first case keepPath is set but has no
    // effect, because no reference is asked for; with a reference it decides between the full path
    // and the bare file name.
    for (const Case& c : cases) {
        GetGraphicsSettings().reference = c.reference;
        GetGraphicsSettings().keepPath = c.keepPath;
        CGraphicDlg dialog(GraphicValue{});
        // An empty value that has not been changed leaves nothing to confirm.
        EXPECT_FALSE(Control<QPushButton>(dialog, IDOK)->isEnabled());
        WhenOpen<CFileGraphicOpenDlg>([&](CFileGraphicOpenDlg& files) {
            EXPECT_EQ(files.windowTitle(), "Open Graphic");
            EXPECT_EQ(Control<QCheckBox>(files, CFileGraphicOpenDlg::IDC_REFERENCE)->isChecked(),
                      c.reference);
            // The path choice is open only when a reference is to be kept.
            EXPECT_EQ(
                Control<QRadioButton>(files, CFileGraphicOpenDlg::IDC_DISCARD_PATH)->isEnabled(),
                c.reference);
            ChooseFile(files, PictureFile());
        });
        Control<QPushButton>(dialog, CGraphicDlg::IDC_SELECT_FILE)->click();
        EXPECT_EQ(dialog.GetData().GetKind(), GraphicImage::KindBitmap);
        EXPECT_EQ(dialog.GetFileReference(), c.expected);
        EXPECT_EQ(Control<QLineEdit>(dialog, CGraphicDlg::IDC_REFERENCE)->text().toStdString(),
                  c.expected);
        EXPECT_TRUE(Control<QPushButton>(dialog, IDOK)->isEnabled());
        EXPECT_TRUE(Control<QPushButton>(dialog, CGraphicDlg::IDC_MASK_FILE)->isEnabled());
        // The folder is remembered in every case, even where no reference to the file is stored.
        EXPECT_EQ(CGraphicDlg::LastFolder(), m_Dir.path() + "/");
    }

    // Cancelling the file dialog still keeps the panel's choice.
    GetGraphicsSettings().reference = true;
    GetGraphicsSettings().keepPath = true;
    CGraphicDlg dialog(GraphicValue{});
    // Changes the panel before cancelling, so the setting read below can only come from the
    // cancelled dialog.
    WhenOpen<CFileGraphicOpenDlg>([](CFileGraphicOpenDlg& files) {
        Control<QRadioButton>(files, CFileGraphicOpenDlg::IDC_DISCARD_PATH)->setChecked(true);
        files.reject();
    });
    Control<QPushButton>(dialog, CGraphicDlg::IDC_SELECT_FILE)->click();
    EXPECT_TRUE(dialog.IsEmpty());
    EXPECT_FALSE(GetGraphicsSettings().keepPath);
    EXPECT_TRUE(GetGraphicsSettings().reference);
}

TEST_F(GraphicDialogs, UnreadableGraphicFileIsToldAndChangesNothing)
{
    const std::string damaged = m_Dir.file("damaged.jpg");
    QFile file(QString::fromStdString(damaged));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xD8 broken");
    file.close();
    // The value starts with a picture and a reference of its own, which lets the test see whether
    // the failed load touched either.
    const GraphicValue value(
        GraphicImage::FromBitmap(testsupport::BitmapOf(TwoColourImage()).get()), "old.png",
        "/art/old.png");
    CGraphicDlg dialog(value);
    // No answers are prepared: the hook is here to record the message box.
    ui::ModalHook hook;
    ChooseGraphicFile(damaged);
    Control<QPushButton>(dialog, CGraphicDlg::IDC_SELECT_FILE)->click();
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text, "Unable to read file " + damaged);
    EXPECT_EQ(dialog.GetData().GetKind(), GraphicImage::KindBitmap);
    EXPECT_EQ(dialog.GetFileReference(), "old.png");
    // OK stays disabled because the failed load does not count as a change.
    EXPECT_FALSE(Control<QPushButton>(dialog, IDOK)->isEnabled());
}

TEST_F(GraphicDialogs, GraphicValueTakesAColourAMaskOrNothing)
{
    const ComPtr<IBitmap> original = testsupport::BitmapOf(TwoColourImage());
    CGraphicDlg dialog(GraphicValue(GraphicImage::FromBitmap(original.get())));
    QPushButton* noMask = Control<QPushButton>(dialog, CGraphicDlg::IDC_NO_MASK);
    EXPECT_FALSE(noMask->isEnabled());
    // The picture is drawn over the hatch, the margin in grey.
    const QImage shown = dialog.GetPreview()->grab().toImage();
    // The preview rectangle covers the picture without its margin, so the point lies on the
    // picture's own right half.
    const QPoint right = RightHalfOf(dialog.GetPreviewRect());
    EXPECT_EQ(shown.pixelColor(right), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(0xCC, 0xCC, 0xCC));

    QTest::mouseClick(dialog.GetPreview(), Qt::LeftButton, {}, right);
    EXPECT_EQ(dialog.GetGraphic().GetTransparentColour(), 0x302010);
    EXPECT_TRUE(noMask->isEnabled());
    // The caller's bitmap is not the dialog's.
    EXPECT_EQ(original->GetTransparentColor(), mzrImage::CLR_INVALID);

    ui::ModalHook hook = FileAnswer(MaskFile());
    WhenOpen<CImageMaskDlg>([](CImageMaskDlg& masks) {
        Control<QPushButton>(masks, CImageMaskDlg::IDC_LOAD)->click();
        masks.accept();
    });
    Control<QPushButton>(dialog, CGraphicDlg::IDC_MASK_FILE)->click();
    EXPECT_TRUE(dialog.GetGraphic().HasMaskImage());
    // Mask image and transparent colour exclude each other: loading the mask dropped the picked
    // colour, and -1 stands for no colour.
    EXPECT_EQ(dialog.GetGraphic().GetTransparentColour(), -1);

    noMask->click();
    EXPECT_FALSE(dialog.GetGraphic().HasMaskImage());
    // With neither mask nor colour left, there is nothing more to take off.
    EXPECT_FALSE(noMask->isEnabled());

    Control<QPushButton>(dialog, CGraphicDlg::IDC_EMPTY)->click();
    EXPECT_TRUE(dialog.IsEmpty());
    EXPECT_FALSE(Control<QPushButton>(dialog, CGraphicDlg::IDC_EMPTY)->isEnabled());
    // An empty graphic is a valid result, so OK accepts it.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// E&dit hands the bitmap to the external editor and takes the edited picture
// back, keeping the colour picked for transparency.
TEST_F(GraphicDialogs, EditTakesTheEditedPictureBack)
{
    QImage blue(40, 20, QImage::Format_RGB888);
    blue.fill(Qt::blue);
    const std::string edited = m_Dir.file("edited.png");
    ASSERT_TRUE(blue.save(QString::fromStdString(edited)));
    const std::string mark = m_Dir.file("done");
    const std::string editor = m_Dir.file("editor.sh");
    // The script stands in for the editor: it copies the edited picture over the file named in its
    // first argument and then creates the mark. That order matters, as the mark tells the wait
    // that the copy is complete. The stream is a temporary, so the script is written and closed
    // before it is run.
    std::ofstream(editor) << "#!/bin/sh\ncp '" << edited << "' \"$1\"\ntouch '" << mark << "'\n";
    QFile::setPermissions(QString::fromStdString(editor),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The fixture does not keep this option, so the test saves it and puts it back itself.
    const std::string savedEditor = CAppOptions::Instance().m_EditImageEXE;
    CAppOptions::Instance().m_EditImageEXE = editor;
    // Replaces the dialog that waits for the user by a wait on the mark file, so no one has to
    // press Continue.
    CGraphicDlg::SetEditWaitFactory(
        [mark](QWidget*) { return std::make_unique<testsupport::WaitForMark>(mark); });

    CGraphicDlg dialog(
        GraphicValue(GraphicImage::FromBitmap(testsupport::BitmapOf(TwoColourImage()).get())));
    QTest::mouseClick(dialog.GetPreview(), Qt::LeftButton, {},
                      RightHalfOf(dialog.GetPreviewRect()));
    QPushButton* edit = Control<QPushButton>(dialog, CGraphicDlg::IDC_EDIT);
    EXPECT_TRUE(edit->isEnabled());
    edit->click();
    // Both are put back before the first assertion that can leave the test, so a failure does not
    // hand the script or the factory to later tests.
    CGraphicDlg::SetEditWaitFactory({});
    CAppOptions::Instance().m_EditImageEXE = savedEditor;

    const GraphicImage graphic = dialog.GetGraphic();
    ASSERT_TRUE(graphic.GetBitmap());
    EXPECT_EQ(graphic.GetBitmap()->ToImage().pixelColor(5, 5).blue(), 255);
    // The colour was picked on the old picture and is kept, although the blue picture does not
    // contain it.
    EXPECT_EQ(graphic.GetTransparentColour(), 0x302010);
    // A click reads the edited picture, not the one shown before.
    QTest::mouseClick(dialog.GetPreview(), Qt::LeftButton, {},
                      RightHalfOf(dialog.GetPreviewRect()));
    // Pure blue as a COLORREF. A click still reading the old picture would give 0x302010 again.
    EXPECT_EQ(dialog.GetGraphic().GetTransparentColour(), 0xFF0000);
}

// A colour picked on a graphic kept in the job is stored with the picture at
// its full size, not the reduced draft the job keeps beside it.
TEST_F(GraphicDialogs, AColourPickedOnAJobGraphicKeepsItsFullSize)
{
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    CTheDocument::Properties properties = doc.GetProperties();
    // At 24 bits a pixel, 400 x 200 takes 240,000 bytes, far above 1 KiB, so the job has to keep a
    // reduced draft.
    properties.draftBudgetKiB = 1;
    doc.ApplyProperties(properties);
    // Scaled without smoothing, Qt's default, so the right half keeps exactly the colour expected
    // below.
    const QImage picture = TwoColourImage().scaled(400, 200);
    doc.Images().SetGraphic("crest", GraphicImage::FromBitmap(testsupport::BitmapOf(picture).get()),
                            "");
    // The second argument chooses between the draft (false) and the full picture (true). If the
    // draft were not smaller, the width checked at the end would prove nothing.
    ASSERT_LT(doc.Images().GetGraphic("crest", false).image.GetBitmap()->GetWidth(), 400);

    // Set up before EditJobGraphic, which does not return until its dialog has closed.
    WhenOpen<CGraphicDlg>([](CGraphicDlg& dialog) {
        QTest::mouseClick(dialog.GetPreview(), Qt::LeftButton, {},
                          RightHalfOf(dialog.GetPreviewRect()));
        Click(Control<QPushButton>(dialog, IDOK));
    });
    EXPECT_EQ(EditJobGraphic(doc, "crest", nullptr), "crest");
    const GraphicValue stored = doc.Images().GetGraphic("crest", true);
    ASSERT_TRUE(stored.image.GetBitmap());
    EXPECT_EQ(stored.image.GetBitmap()->GetWidth(), 400);
    EXPECT_EQ(stored.image.GetBitmap()->GetHeight(), 200);
    EXPECT_EQ(stored.image.GetTransparentColour(), 0x302010);
    doc.CloseJob();
}

} // namespace
