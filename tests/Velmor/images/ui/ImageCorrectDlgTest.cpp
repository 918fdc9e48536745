// The Image Corrections bar against a real images view and job: the values
// it shows for the selection, what its edits, resets and apply commands
// store, and the new-image defaults it writes.
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ui/ImageCorrectDlg.h"

#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "LineEditKeys.h"
#include "TestSupport.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImageCorrectResources.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/NewImageDefaults.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

// Transacted: what is written to the root storage reaches the file only when it is committed.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
using Bar = CImageCorrectDlg;
using Ids = std::vector<std::string>;

CropScale Crop(double x, double y, double scale)
{
    CropScale crop;
    crop.x = x;
    crop.y = y;
    crop.scale = scale;
    return crop;
}

// Puts a document on a job file in a temporary folder and an active images view on top of it. The
// bar is made by MakeBar, usually after the test has prepared its images. It is given the document
// alone, so selections made in the view and changes of the images reach it by way of the document.
class ImageCorrectDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults for new images are program-wide. They are cleared before and after each
        // test, since images added here would otherwise start with another test's corrections.
        GetNewImageDefaults() = {};
        AttachNewJob("job.hvj");
        m_View = std::make_unique<CGroupImagesView>(&m_Doc);
        // Keeps the commands the view sends out, so a test can see that a key reached the view.
        m_View->SetCommandHandler([this](UINT id) { m_Commands.push_back(id); });
        m_View->resize(600, 400);
        m_View->RecalcLayout();
        m_View->SetActive(true);
        m_View->SetMode(CGroupImagesView::ModeAll);
    }
    void TearDown() override
    {
        // Bar and view both hold a pointer to m_Doc, so they go while it still exists, the bar
        // first.
        m_Bar.reset();
        m_View.reset();
        GetNewImageDefaults() = {};
    }

    void AttachNewJob(const std::string& name)
    {
        const std::string path = m_Dir.file(name);
        ComPtr<IStorage> root;
        // A failed ASSERT leaves this helper only, not the test that called it; the macro also
        // requires the function to return void.
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
    }

    std::string AddImage(int n)
    {
        QImage picture(40, 30, QImage::Format_RGB888);
        // The hue moves 40 degrees with each number, so images 1 to 9 differ in colour.
        picture.fill(QColor::fromHsv(n * 40 % 360, 150, 200));
        const ComPtr<mzrImage::IBitmap> bitmap = testsupport::BitmapOf(picture);
        const std::string id = m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
        // Storing a picture only gives it an id; this second step puts it into the job's list.
        // Position -1 appends, so the ids stand in the order of the calls.
        m_Doc.Images().InsertImage(-1, id, m_Dir.file("IMG_" + std::to_string(n) + ".JPG"), true,
                                   {});
        return id;
    }
    Ids AddImages(int count)
    {
        Ids ids;
        for (int i = 1; i <= count; ++i)
            ids.push_back(AddImage(i));
        // The images went straight into the document, so the view is made to take up the job
        // afresh.
        m_View->OnFileOpen();
        return ids;
    }
    Bar& MakeBar()
    {
        // A second call destroys the earlier bar, and references to it must not be used after
        // that.
        m_Bar = std::make_unique<Bar>(&m_Doc);
        return *m_Bar;
    }
    // Types text into a value's edit, as the user would.
    void Type(int value, const char* text) { m_Bar->GetEdit(value).setText(QString(text)); }
    QString Shown(int value) const { return m_Bar->GetEdit(value).text(); }
    double ScaleOf(const std::string& id) const
    {
        return m_Doc.Images().GetImageCropScale(id).scale;
    }

    // The order of these members matters: the options scope uses the folder's path, and members
    // are destroyed in reverse, so document, view and bar are gone before the folder.
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::unique_ptr<CGroupImagesView> m_View;
    std::unique_ptr<Bar> m_Bar;
    std::vector<UINT> m_Commands;
};

TEST(ImageCorrectValues, RoundingComposingAndLimits)
{
    // Percentages become fractions and the vertical offset changes its sign: 115 gives 1.15, 10
    // across gives 0.10 and 10 up gives -0.10.
    EXPECT_EQ(Bar::CropScaleOf(115, 10, 10), Crop(0.10, -0.10, 1.15));
    // Halves are rounded away from zero on both sides. 0.125 is exact in binary, so this is a true
    // tie and not a matter of representation.
    EXPECT_DOUBLE_EQ(Bar::RoundToHundredths(0.125), 0.13);
    EXPECT_DOUBLE_EQ(Bar::RoundToHundredths(-0.125), -0.13);
    // Sizes below 25 percent and offsets beyond 100 percent are refused; 300 and both ends of the
    // offsets still count as valid.
    EXPECT_FALSE(Bar::IsCropScaleValid(Bar::CropScaleOf(20, 0, 0)));
    EXPECT_TRUE(Bar::IsCropScaleValid(Bar::CropScaleOf(300, -100, 100)));
    EXPECT_FALSE(Bar::IsCropScaleValid(Bar::CropScaleOf(100, 101, 0)));

    // Offsets add, the scale multiplies; out of the limits the unrounded
    // values are held to them.
    const struct
    {
        CropScale base;
        CropScale shown;
        CropScale expected;
    } cases[] = {
        {Crop(0, 0, 1.0), Crop(0, 0, 1.5), Crop(0, 0, 1.5)},
        {Crop(0, 0, 2.0), Crop(0, 0, 1.5), Crop(0, 0, 3.0)},
        {Crop(0, 0, 1.0), Crop(0, 0, 1.6), Crop(0, 0, 1.6)},
        {Crop(0, 0, 2.0), Crop(0, 0, 1.6), Crop(0, 0, 3.0)},
        {Crop(0.5, -0.25, 1.1), Crop(0.2, 0.1, 1.1), Crop(0.7, -0.15, 1.21)},
        {Crop(0.95, 0.123, 1.0), Crop(0.1, 0, 1.0), Crop(1.0, 0.123, 1.0)},
    };
    // In the fifth case 0.5 + 0.2 = 0.7, -0.25 + 0.1 = -0.15 and 1.1 * 1.1 = 1.21. In the fourth
    // 2.0 * 1.6 = 3.2 is held to 3.0. In the last 0.95 + 0.1 = 1.05 is held to 1.0, and y stays
    // 0.123 instead of becoming 0.12.
    for (const auto& c : cases) {
        const CropScale got = Bar::ComposeCropScale(c.base, c.shown);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9);
        EXPECT_NEAR(got.y, c.expected.y, 1e-9);
        EXPECT_NEAR(got.scale, c.expected.scale, 1e-9);
        EXPECT_FALSE(got.fixedAspect);
    }
}

TEST_F(ImageCorrectDlgTest, TheSelectionChoosesTheMode)
{
    const Ids ids = AddImages(3);
    // An entry without an id is a blank image; it becomes the fourth cell, index 3.
    m_Doc.Images().InsertImage(-1, "", "", false, {});
    m_View->FillCells();
    Bar& bar = MakeBar();
    EXPECT_EQ(bar.GetMode(), CImageCorrectDlg::ModeNoImage);
    EXPECT_FALSE(bar.IsBarEnabled());
    EXPECT_FALSE(bar.GetEdit(Bar::SizeValue).isEnabled());
    EXPECT_FALSE(bar.GetButton(IDC_RESET_CROP).isEnabled());
    // Without an image the disabled fields show the neutral values.
    EXPECT_EQ(Shown(Bar::SizeValue), "100%");

    m_Doc.Images().SetImageCropScale(ids[0], Crop(0.25, -0.5, 1.15));
    // The last three numbers are intensity, contrast and saturation, here 4, -5 and 6.
    m_Doc.Images().SetImageColorCorrection(ids[0], {1, -2, 3, 4, -5, 6});
    m_View->SelectImage(ids[0]);
    EXPECT_EQ(bar.GetMode(), CImageCorrectDlg::ModeOneImage);
    EXPECT_TRUE(bar.IsBarEnabled());
    EXPECT_EQ(Shown(Bar::SizeValue), "115%");
    EXPECT_EQ(Shown(Bar::XOffset), "+25%");
    // The stored -0.5 is shown with its sign turned, so a positive value means up.
    EXPECT_EQ(Shown(Bar::YOffset), "+50%");
    EXPECT_EQ(Shown(Bar::Intensity), "4");
    EXPECT_EQ(Shown(Bar::Contrast), "-5");

    m_View->SelectImages(SharedStringVector(Ids{ids[1], ids[0]}));
    EXPECT_EQ(bar.GetMode(), CImageCorrectDlg::ModeSeveralImages);
    // With several images the fields are offsets to be applied, so they start neutral. Each
    // image's own values are kept in the base map, from which the edits are worked out.
    EXPECT_EQ(Shown(Bar::SizeValue), "100%");
    EXPECT_EQ(Shown(Bar::Intensity), "0");
    ASSERT_EQ(bar.GetBaseMap().count(ids[0]), 1u);
    EXPECT_EQ(bar.GetBaseMap().at(ids[0]).cropScale.scale, 1.15);

    // A blank image alone disables the bar.
    m_View->SelectImage(m_View->GetCellImageId(3));
    EXPECT_EQ(bar.GetMode(), CImageCorrectDlg::ModeNoImage);
    EXPECT_FALSE(bar.IsBarEnabled());

    // Closing the job leaves the bar without an image.
    m_View->SelectImage(ids[2]);
    // An image is selected first, so that the close has a mode to end.
    EXPECT_EQ(bar.GetMode(), CImageCorrectDlg::ModeOneImage);
    m_Doc.FireDocumentEvent(FileCloseEvent());
    EXPECT_EQ(bar.GetMode(), CImageCorrectDlg::ModeNoImage);
}

TEST_F(ImageCorrectDlgTest, OneImageIsEditedDirectly)
{
    const Ids ids = AddImages(2);
    m_Doc.Images().SetImageCropScale(ids[0], Crop(0, 0, 1.15));
    Bar& bar = MakeBar();
    m_View->SelectImage(ids[0]);
    ASSERT_EQ(bar.GetMode(), CImageCorrectDlg::ModeOneImage);

    // Editing the X offset keeps the scale; Y is stored with its sign turned.
    Type(Bar::XOffset, "10");
    // 10 percent is stored as 0.10, and the scale of 1.15 set before survives the edit of another
    // field.
    EXPECT_EQ(m_Doc.Images().GetImageCropScale(ids[0]), Crop(0.10, 0, 1.15));
    Type(Bar::YOffset, "10");
    EXPECT_EQ(m_Doc.Images().GetImageCropScale(ids[0]), Crop(0.10, -0.10, 1.15));
    Type(Bar::SizeValue, "20"); // below 25: nothing
    EXPECT_EQ(ScaleOf(ids[0]), 1.15);
    // The refused text stays in the field: someone typing 200 passes through 20 and must not have
    // it changed on the way.
    EXPECT_EQ(Shown(Bar::SizeValue), "20");
    Type(Bar::SizeValue, "300");
    EXPECT_EQ(ScaleOf(ids[0]), 3.0);

    // Saturation goes to 40, contrast refuses 21.
    Type(Bar::Saturation, "40");
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).saturation, 40);
    Type(Bar::Contrast, "21");
    // The limit is 20, so 21 is not cut down to it but dropped, and the stored contrast stays 0.
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).contrast, 0);
    Type(Bar::Contrast, "-20");
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]),
              (ColorCorrectionValues{0, 0, 0, 0, -20, 40}));
    EXPECT_EQ(m_Doc.Images().GetImageCropScale(ids[1]), CropScale{}); // the other image untouched

    // A change made elsewhere shows.
    m_Doc.Images().SetImageColorCorrection(ids[0], {0, 0, 0, 7, 0, 0});
    // The bar follows changes of the document and not only its own edits.
    EXPECT_EQ(Shown(Bar::Intensity), "7");
}

// As it is typed, a field applies only a text that reads whole: a leading
// number with something after it, an empty field and a lone sign apply
// nothing; a paste that does not read whole is refused.
TEST_F(ImageCorrectDlgTest, AFieldAppliesOnlyTextsThatReadWhole)
{
    const Ids ids = AddImages(1);
    Bar& bar = MakeBar();
    m_View->SelectImage(ids[0]);
    ASSERT_EQ(bar.GetMode(), CImageCorrectDlg::ModeOneImage);
    // Starting values that none of the texts below would give: "12abc" taken by its leading number
    // would store 12, and an empty field read as zero would store 0.
    Type(Bar::Intensity, "9");
    Type(Bar::XOffset, "10");
    for (const char* text : {"12abc", "2.5", "1e3", "1,5", "", "-"}) {
        // Names the text in any failure reported from this round.
        SCOPED_TRACE(text);
        Type(Bar::Intensity, text);
        Type(Bar::XOffset, text);
        EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, 9);
        EXPECT_EQ(m_Doc.Images().GetImageCropScale(ids[0]).x, 0.10);
    }
    Type(Bar::Intensity, "-4");
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, -4);

    int beeps = 0;
    // Counts the beep that tells the user of a refused paste.
    bar.GetEdit(Bar::Intensity).SetBeep([&beeps] { ++beeps; });
    bar.GetEdit(Bar::Intensity).selectAll();
    // insert() replaces the selection and is subject to the field's checks, as a paste is;
    // setText(), used by Type, passes them by.
    bar.GetEdit(Bar::Intensity).insert(QStringLiteral("12abc"));
    EXPECT_EQ(Shown(Bar::Intensity), "-4");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, -4);
}

TEST_F(ImageCorrectDlgTest, SeveralImagesTakeOffsetsOnTheirBaseValues)
{
    const Ids ids = AddImages(3);
    // Different starting values for the two images, so that an offset gives each its own result.
    m_Doc.Images().SetImageCropScale(ids[1], Crop(0, 0, 2.0));
    m_Doc.Images().SetImageColorCorrection(ids[0], {0, 0, 0, 35, 0, 0});
    Bar& bar = MakeBar();
    m_View->SelectImages(SharedStringVector(Ids{ids[0], ids[1]}));
    ASSERT_EQ(bar.GetMode(), CImageCorrectDlg::ModeSeveralImages);

    Type(Bar::SizeValue, "150");
    EXPECT_EQ(ScaleOf(ids[0]), 1.5);
    // 2.0 * 1.5 is exactly the limit of 3.0. At 160 percent the product of 3.2 is held there,
    // while the first image goes on to 1.6.
    EXPECT_EQ(ScaleOf(ids[1]), 3.0);
    Type(Bar::SizeValue, "160");
    EXPECT_EQ(ScaleOf(ids[0]), 1.6);
    EXPECT_EQ(ScaleOf(ids[1]), 3.0);
    // From the values at selection, not compounded.
    Type(Bar::SizeValue, "110");
    Type(Bar::SizeValue, "120");
    // The base of 1.0 times 1.2. Building on the edit before would give 1.1 * 1.2 = 1.32.
    EXPECT_EQ(ScaleOf(ids[0]), 1.2);
    EXPECT_EQ(ScaleOf(ids[2]), 1.0); // not selected

    // Colours add to the base and are held to their range.
    Type(Bar::Intensity, "10");
    // 35 + 10 = 45 is held to the upper limit of 40; the other image starts at 0 and gets the full
    // 10.
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, 40);
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[1]).intensity, 10);
}

TEST_F(ImageCorrectDlgTest, ResetsOfSeveralImagesAskFirst)
{
    const Ids ids = AddImages(2);
    m_Doc.Images().SetImageCropScale(ids[0], Crop(0.2, 0, 1.5));
    m_Doc.Images().SetImageColorCorrection(ids[1], {0, 0, 0, 0, 5, 0});
    Bar& bar = MakeBar();
    m_View->SelectImages(SharedStringVector(Ids{ids[0], ids[1]}));
    // Gives the images values a refused reset must keep: 1.5 * 1.1 = 1.65 for the first scale, 5 +
    // 3 = 8 for the second contrast.
    Type(Bar::SizeValue, "110");
    Type(Bar::Contrast, "3");

    std::vector<std::string> asked;
    int answer = IDNO;
    // The lambda reads answer by reference, so the test can turn it from No to Yes without a new
    // hook.
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        const auto* box = std::get_if<ui::MessageBoxQuestion>(&q);
        if (!box)
            return std::nullopt;
        asked.push_back(box->text);
        EXPECT_EQ(box->flags & MB_YESNO, UINT(MB_YESNO));
        return ui::ModalAnswer{answer, {}};
    });

    // No: the images stay as they were; the neutral values stay shown.
    ASSERT_TRUE(ui::ExecuteCommand(bar, IDC_RESET_CROP));
    ASSERT_TRUE(ui::ExecuteCommand(bar, IDC_RESET_COLOR));
    EXPECT_EQ(
        asked,
        (std::vector<std::string>{
            "Are you sure you want to reset the crop/scale for the selected images?",
            "Are you sure you want to reset the color corrections for the selected images?"}));
    EXPECT_EQ(ScaleOf(ids[0]), 1.65);
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[1]).contrast, 8);
    // The fields go back to neutral before the question is answered, so after No they no longer
    // show the offsets that the images still carry.
    EXPECT_EQ(Shown(Bar::SizeValue), "100%");
    EXPECT_EQ(Shown(Bar::Contrast), "0");

    // Yes: reset, and later edits start from the reset values.
    answer = IDYES;
    ASSERT_TRUE(ui::ExecuteCommand(bar, IDC_RESET_CROP));
    ASSERT_TRUE(ui::ExecuteCommand(bar, IDC_RESET_COLOR));
    EXPECT_EQ(m_Doc.Images().GetImageCropScale(ids[0]), CropScale{});
    EXPECT_TRUE(m_Doc.Images().GetImageColorCorrection(ids[1]).IsZero());
    Type(Bar::SizeValue, "150");
    // The reset also renews the base: 1.0 * 1.5 = 1.5, where the old base of 1.5 would give 2.25.
    EXPECT_EQ(ScaleOf(ids[0]), 1.5);
    EXPECT_EQ(ScaleOf(ids[1]), 1.5);

    // One image resets without a question.
    asked.clear();
    m_View->SelectImage(ids[0]);
    ASSERT_TRUE(ui::ExecuteCommand(bar, IDC_RESET_CROP));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(m_Doc.Images().GetImageCropScale(ids[0]), CropScale{});
}

TEST_F(ImageCorrectDlgTest, ApplyToRestAndAllSetTheShownValues)
{
    const Ids ids = AddImages(4);
    // All images start alike, so whichever changes later was reached by a command.
    for (const std::string& id : ids)
        m_Doc.Images().SetImageCropScale(id, Crop(0.1, 0, 1.3));
    Bar& bar = MakeBar();

    // Nothing selected: the rest is nothing.
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_CROP_APPLY_TO_REST));
    for (const std::string& id : ids)
        EXPECT_EQ(ScaleOf(id), 1.3);

    m_View->SelectImage(ids[1]);
    Type(Bar::SizeValue, "200");
    Type(Bar::Intensity, "-12");
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_CROP_APPLY_TO_REST));
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_COLOR_APPLY_TO_REST));
    // The rest means the images after the selected one: the image before it keeps its values, and
    // the two behind it take them over.
    EXPECT_EQ(ScaleOf(ids[0]), 1.3);
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, 0);
    for (int i = 1; i < 4; ++i) {
        // The command hands on the whole shown crop, so the offset of 0.1 goes along with the new
        // size.
        EXPECT_EQ(m_Doc.Images().GetImageCropScale(ids[i]), Crop(0.1, 0, 2.0)) << i;
        EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[i]).intensity, -12) << i;
    }

    // With several selected, the shown offsets go to all as they stand.
    m_View->SelectImages(SharedStringVector(Ids{ids[2], ids[3]}));
    // The fields show 100% and 0 for a new selection of several. Apply to all stores just that,
    // without adding it to each image's base, which clears every correction.
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_CROP_APPLY_TO_ALL));
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_COLOR_APPLY_TO_ALL));
    for (const std::string& id : ids) {
        EXPECT_EQ(m_Doc.Images().GetImageCropScale(id), CropScale{});
        EXPECT_TRUE(m_Doc.Images().GetImageColorCorrection(id).IsZero());
    }
    // The base values stay those of the selection.
    EXPECT_EQ(bar.GetBaseMap().at(ids[2]).cropScale.scale, 2.0);
}

TEST_F(ImageCorrectDlgTest, ApplyToNewSetsTheDefaultsForEveryLaterJob)
{
    const Ids ids = AddImages(1);
    Bar& bar = MakeBar();
    m_View->SelectImage(ids[0]);
    Type(Bar::SizeValue, "120");
    Type(Bar::XOffset, "-5");
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_CROP_APPLY_TO_NEW));
    // -5 percent becomes -0.05 and 120 percent becomes 1.2; the untouched vertical offset stays 0.
    EXPECT_EQ(GetNewImageDefaults().cropScale, Crop(-0.05, 0, 1.2));
    EXPECT_TRUE(GetNewImageDefaults().correction.IsZero()); // the colour defaults untouched
    Type(Bar::Saturation, "15");
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_COLOR_APPLY_TO_NEW));
    EXPECT_EQ(GetNewImageDefaults().correction, (ColorCorrectionValues{0, 0, 0, 0, 0, 15}));
    // Crop and colour defaults are set by separate commands, and neither overwrites the other.
    EXPECT_EQ(GetNewImageDefaults().cropScale.scale, 1.2);
    EXPECT_EQ(GetNewImageDefaults().chromaKey, ChromaKey{});

    // An invalid size stores nothing.
    Type(Bar::SizeValue, "400");
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_CROP_APPLY_TO_NEW));
    // 400 is above the limit of 300, so the earlier default of 1.2 stays.
    EXPECT_EQ(GetNewImageDefaults().cropScale.scale, 1.2);

    // The job closes and another opens: its new images start from them.
    ui::ModalHook no([](const ui::ModalQuestion&) { return ui::ModalAnswer{IDNO, {}}; });
    // The hook answers No to whatever is asked while the job closes, so the test does not stop at
    // a question.
    ASSERT_TRUE(m_Doc.CloseJob());
    EXPECT_EQ(bar.GetMode(), CImageCorrectDlg::ModeNoImage);
    // The same document takes the second job, with view and bar still attached, so the defaults
    // are shown to outlive a job.
    AttachNewJob("second.hvj");
    const std::string added = AddImage(7);
    EXPECT_EQ(m_Doc.Images().GetImageCropScale(added), Crop(-0.05, 0, 1.2));
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(added).saturation, 15);
}

TEST_F(ImageCorrectDlgTest, StepsKeysAndFocusCommands)
{
    const Ids ids = AddImages(1);
    // One below the upper limit of 40: the first step up still counts and the second has no
    // effect.
    m_Doc.Images().SetImageColorCorrection(ids[0], {0, 0, 0, 39, 0, 0});
    Bar& bar = MakeBar();
    m_View->SelectImage(ids[0]);

    // Steps from the view's keys stop at the end of the range.
    m_Doc.FireDocumentEvent(ImageDoColorCorrectEvent(4, +1));
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, 40);
    EXPECT_EQ(Shown(Bar::Intensity), "40");
    m_Doc.FireDocumentEvent(ImageDoColorCorrectEvent(4, +1));
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, 40);
    // The event names the value by its place from 1: 4 is intensity and 6 is saturation.
    // Saturation goes from 0 to -1.
    m_Doc.FireDocumentEvent(ImageDoColorCorrectEvent(6, -1));
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).saturation, -1);

    // Letters move the focus between the edits, plain or with Ctrl where a
    // line edit does nothing with the key; the focus commands too.
    bar.show();
    // Keyboard focus needs a window that is shown and active; without it the focus checks below
    // would fail.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.activateWindow();
    const struct
    {
        Qt::Key key;
        int value;
    } keys[] = {{Qt::Key_S, Bar::SizeValue},  {Qt::Key_U, Bar::Saturation},
                {Qt::Key_B, Bar::BlueYellow}, {Qt::Key_W, Bar::SizeValue},
                {Qt::Key_Y, Bar::YOffset},    {Qt::Key_C, Bar::Contrast}};
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ControlModifier}) {
        // Each round starts from Contrast, so the first key has to move the focus to be seen.
        bar.GetEdit(Bar::Contrast).setFocus();
        for (const auto& k : keys) {
            // With Ctrl, keys that the line edit itself uses are left out here; Ctrl+C and Ctrl+X
            // are tried separately below.
            if (testsupport::LineEditActsOn(QKeyCombination(modifiers, k.key)) &&
                modifiers != Qt::NoModifier)
                continue;
            // The key goes to whichever field has the focus, so each letter is tried from the
            // field the one before it led to.
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, k.key, modifiers);
            EXPECT_TRUE(bar.GetEdit(k.value).hasFocus()) << k.key << " " << modifiers;
        }
    }
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, 40); // no letter was typed
    // With Ctrl a letter the line edit acts on is the field's (Ctrl+C
    // copies, Ctrl+X cuts): the focus stays.
    QLineEdit& intensity = bar.GetEdit(Bar::Intensity);
    intensity.setFocus();
    intensity.selectAll();
    // Emptied first, so the text found afterwards can only come from the copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&intensity, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(intensity.hasFocus());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("40"));
    intensity.setSelection(0, 1);
    QTest::keyClick(&intensity, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(intensity.hasFocus());
    // Cutting the first character of "40" leaves "0", which reads whole and is therefore applied
    // to the image as well.
    EXPECT_EQ(intensity.text(), QStringLiteral("0"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("4"));
    EXPECT_EQ(m_Doc.Images().GetImageColorCorrection(ids[0]).intensity, 0);
    // A key the images view takes goes to the view.
    CAppOptions::Instance().m_ImagesCorrectDirectionKeys = true;
    QTest::keyClick(&bar.GetEdit(Bar::YOffset), Qt::Key_PageDown);
    EXPECT_EQ(m_Commands, std::vector<UINT>{ID_ACTIVATE_IMAGE_WINDOW});
    // The key went to the view and did not step the field it was pressed in.
    EXPECT_EQ(Shown(Bar::YOffset), "0%");
    ASSERT_TRUE(ui::ExecuteCommand(bar, ID_FOCUS_GREEN_MAGENTA));
    EXPECT_TRUE(bar.GetEdit(Bar::GreenMagenta).hasFocus());
}

TEST_F(ImageCorrectDlgTest, TheSpinsOptionChoosesSpinsOrSliderButtons)
{
    AddImages(1);
    for (const bool spins : {false, true}) {
        // Set before MakeBar, so that the new bar is built with the option.
        CAppOptions::Instance().m_ImagesCorrectSpins = spins;
        Bar& bar = MakeBar();
        bar.show();
        for (int v = 0; v < Bar::kValueCount; ++v) {
            EXPECT_EQ(bar.GetSpin(v).isVisible(), spins) << v;
            // The button area in an edit is empty exactly when the separate spins are shown, so a
            // field never has both.
            EXPECT_EQ(!bar.GetEdit(v).GetButtonRect().isEmpty(), !spins) << v;
        }
        // The ranges do not depend on how the fields are stepped.
        EXPECT_EQ(bar.GetEdit(Bar::Saturation).GetMinimum(), -20);
        EXPECT_EQ(bar.GetEdit(Bar::Saturation).GetMaximum(), 40);
        EXPECT_EQ(bar.GetEdit(Bar::SizeValue).GetMinimum(), 25);
    }
}

// Each row's caption is its key letter alone, the letter its label's
// mnemonic and focus key stand for.
TEST_F(ImageCorrectDlgTest, EachRowIsCaptionedByItsLetterAlone)
{
    Bar& bar = MakeBar();
    const struct
    {
        int value;
        const char* caption;
    } rows[] = {{Bar::SizeValue, "W"}, {Bar::XOffset, "X"},      {Bar::YOffset, "Y"},
                {Bar::Intensity, "I"}, {Bar::Contrast, "C"},     {Bar::Saturation, "U"},
                {Bar::RedCyan, "R"},   {Bar::GreenMagenta, "G"}, {Bar::BlueYellow, "B"}};
    for (const auto& row : rows) {
        QString caption;
        // A label is tied to its field as its buddy, the widget that Qt gives the focus for the
        // label's mnemonic. If no label belongs to the field, the caption stays empty and the
        // comparison fails.
        for (const QLabel* label : bar.findChildren<QLabel*>())
            if (label->buddy() == &bar.GetEdit(row.value))
                caption = label->text();
        EXPECT_EQ(caption.toStdString(), row.caption) << row.value;
    }
}

} // namespace

namespace {

// The picture of a corrected cell is made from its draft, read once while
// the corrections go on; a change of the image's pixels reads it again.
TEST_F(ImageCorrectDlgTest, CorrectionsReuseTheDecodedDraftUntilThePixelsChange)
{
    const Ids ids = AddImages(1);
    std::atomic<int> reads = 0;
    // Counts the reads and takes the draft, which the false asks for. The counter is atomic
    // because the reader may be called from loader threads.
    m_View->SetThumbnailReader([&](const std::string& id) {
        ++reads;
        return m_Doc.Images().ReadImageBitmap(id, false);
    });
    m_View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_View.get()));
    m_View->GetList().RedrawNow();
    m_View->WaitForThumbnails();
    ASSERT_TRUE(m_View->HasThumbnail(ids[0]));
    // The first paint has its own reads; the checks below count from here.
    const int shown = reads;

    Bar& bar = MakeBar();
    m_View->SelectImage(ids[0]);
    for (const char* value : {"5", "6", "7"}) {
        // Each correction is finished before the next is typed, so three pictures are really made
        // and not merged into one.
        Type(Bar::Intensity, value);
        m_View->WaitForThumbnails();
    }
    // The first correction reads the draft and keeps it; the other two work from the kept copy.
    EXPECT_EQ(reads - shown, 1);
    EXPECT_TRUE(m_View->GetKeptDrafts().IsKept(ids[0]));
    EXPECT_EQ(bar.GetValue(Bar::Intensity), 7);

    m_Doc.FireDocumentEvent(ImageChangedEvent(ids[0], 0));
    // The kept draft has to go at once, or later corrections would be drawn from the old pixels.
    EXPECT_FALSE(m_View->GetKeptDrafts().IsKept(ids[0]));
    m_View->GetList().RedrawNow();
    m_View->WaitForThumbnails();
    // The value differs from the 7 set before, so the edit makes a new corrected picture.
    Type(Bar::Intensity, "8");
    m_View->WaitForThumbnails();
    EXPECT_EQ(reads - shown, 3); // the changed picture's paint, then the correction's

    // Closing the job lets them go.
    m_Doc.FireDocumentEvent(FileCloseEvent());
    EXPECT_FALSE(m_View->GetKeptDrafts().IsKept(ids[0]));
}

} // namespace
