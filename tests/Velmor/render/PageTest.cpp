/*
 * Checks how a page fetches job images, how it asks about files it cannot read, how sizes map onto
 * a device and what drawing leaves in a picture. TestPage supplies the object to draw and records
 * the kinds asked for, while the fixture holds a fresh job whose images are linked to small
 * one-colour files. A ModalHook answers questions in the order given and records them, so it has
 * to be alive before the call that may ask. Drawing is checked by single pixels at 40 pixels per
 * inch, which lets the expected places be worked out by hand.
 */
#include "Velmor/document/JobImages.h"
#include "Velmor/render/Page.h"

#include "ColourManagedDrawing.h"
#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "MyException.h"
#include "TestSupport.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/render/PageFill.h"
#include "engine/Composite.h"
#include "engine/EngineObject.h"
#include "engine/RenderIcm.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdio>

using namespace mzrImage;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A page whose object a test gives.
class TestPage : public CPage
{
public:
    using CPage::CPage;
    // The same size as the page of RedLeftHalf and as the frames used for drawing on screen.
    FrameSize GetPageSize() override { return FrameSize(UnitInch, 2, 1); }
    ComPtr<IImage> GetPageObject(std::int32_t kind) override
    {
        // Recorded even when there is no object to give, so a test can see what was asked for
        // although nothing was drawn.
        kinds.push_back(kind);
        return object;
    }

    ComPtr<IImage> object;
    std::vector<std::int32_t> kinds;
};

// Switches drafts printing on for its life.
class DraftsScope
{
public:
    // The switch is global. The destructor turns it off whatever it was before, so two of these
    // must not be nested.
    DraftsScope() { g_bPrintUseDrafts = true; }
    ~DraftsScope() { g_bPrintUseDrafts = false; }
};

class Page : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
    }
    // A job image linked to a picture file of the colour.
    std::string AddLinked(const std::string& file, QColor color)
    {
        QImage picture(40, 30, QImage::Format_RGB888);
        picture.fill(color);
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
        const auto stored =
            m_Doc.Images().StoreNewImage(testsupport::BitmapOf(picture).get(), true, {});
        // With position -1 the image goes to the end of the list, so the fourth one added can be
        // fetched as "@4". The file name makes it a linked image, whose full-quality picture is
        // read from the file.
        m_Doc.Images().InsertImage(-1, stored.id, file, true, {});
        return stored.id;
    }

    testsupport::TempDir m_Dir;
    // Takes the path of m_Dir and so must be declared after it.
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
};

QRgb CentrePixel(IBitmap* bitmap)
{
    const QImage image = bitmap->ToImage();
    // The alpha byte is cut off, since qRgb sets it and a bitmap may not; expected colours are
    // masked the same way. The centre can be compared whatever size the picture was read at. The
    // bitmap must not be null.
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

TEST_F(Page, GetImageOfUnknownImagesAndOfDrafts)
{
    const std::string file = m_Dir.file("photo.png");
    const std::string id = AddLinked(file, QColor(200, 30, 30));
    TestPage page(&m_Doc);
    ui::ModalHook hook;
    // An unknown identifier, a number past the one image in the job and an empty reference all
    // give null, without a question.
    EXPECT_EQ(page.GetImage("no such id").get(), nullptr);
    EXPECT_EQ(page.GetImage("@7").get(), nullptr);
    EXPECT_EQ(page.GetImage("").get(), nullptr);

    // By identifier and by number, the full-quality picture from the file.
    for (const std::string& ref : {id, std::string("@1")}) {
        SCOPED_TRACE(ref);
        const ComPtr<IBitmap> image = page.GetImage(ref);
        ASSERT_TRUE(image);
        // The width of the file's picture shows that the image was not reduced.
        EXPECT_EQ(image->GetWidth(), 40);
        EXPECT_EQ(CentrePixel(image.get()), qRgb(200, 30, 30) & 0xFFFFFF);
    }

    // Drafts never go to the file: no question although it is gone.
    std::remove(file.c_str());
    {
        DraftsScope drafts;
        const ComPtr<IBitmap> draft = page.GetImage(id);
        ASSERT_TRUE(draft);
        // The very bitmap that the document holds, not a copy.
        EXPECT_EQ(draft.get(), m_Doc.Images().GetImageBitmap(id, ImageBitmapMode::Keyed).get());
    }
    // This hook has been alive since the start of the test, so the count covers the unknown
    // references, the file reads and the draft.
    EXPECT_TRUE(hook.Questions().empty());
}

TEST_F(Page, MissingAndUnreadableFilesAskAbortRetryIgnore)
{
    const std::string file = m_Dir.file("photo.png");
    const std::string id = AddLinked(file, QColor(20, 160, 30));
    // Kept for the messages, which name the path as the job gives it.
    const std::string path = m_Doc.Images().GetImageFilePath(id);
    std::remove(file.c_str());
    TestPage page(&m_Doc);

    {
        // Each block has a hook of its own, so answers and counts do not run over into the next.
        // Ignore gives a null image and asks once.
        ui::ModalHook hook{IDIGNORE};
        EXPECT_EQ(page.GetImage(id).get(), nullptr);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Cannot find bitmap image file " + path);
        EXPECT_EQ(hook.MessageBoxes()[0].flags, MB_ICONWARNING | MB_ABORTRETRYIGNORE);
    }
    {
        ui::ModalHook hook{IDABORT};
        try {
            page.GetImage(id);
            ADD_FAILURE() << "no exception";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_CANNOT_FIND_IMAGE_FILE);
        }
    }
    {
        // The file comes back while the question is open: Retry reads it.
        ui::ModalHook hook([&](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
            QImage picture(40, 30, QImage::Format_RGB888);
            picture.fill(QColor(20, 160, 30));
            picture.save(QString::fromStdString(file), "PNG");
            return ui::ModalAnswer{IDRETRY, {}};
        });
        const ComPtr<IBitmap> image = page.GetImage(id);
        ASSERT_TRUE(image);
        EXPECT_EQ(CentrePixel(image.get()), qRgb(20, 160, 30) & 0xFFFFFF);
        // One question only: after Retry the file could be read, so nothing was asked again.
        EXPECT_EQ(hook.Questions().size(), 1u);
    }
    {
        // Now the file exists but holds no picture, which has a message of its own. Retry reads it
        // again and fails again, so a second question follows, and Ignore ends it.
        testsupport::WriteFileBytes(file, "not a picture");
        ui::ModalHook hook{IDRETRY, IDIGNORE};
        EXPECT_EQ(page.GetImage(id).get(), nullptr);
        ASSERT_EQ(hook.MessageBoxes().size(), 2u);
        EXPECT_EQ(hook.MessageBoxes()[1].text, "Cannot open bitmap image file " + path);
    }
}

TEST_F(Page, SeveralImagesAreMadeTogetherAndFailuresAskedInTheirOrder)
{
    const std::string red = AddLinked(m_Dir.file("red.png"), QColor(200, 30, 30));
    const std::string missing = AddLinked(m_Dir.file("missing.png"), QColor(1, 2, 3));
    const std::string broken = AddLinked(m_Dir.file("broken.png"), QColor(1, 2, 3));
    const std::string green = AddLinked(m_Dir.file("green.png"), QColor(20, 160, 30));
    std::remove(m_Dir.file("missing.png").c_str());
    testsupport::WriteFileBytes(m_Dir.file("broken.png"), "not a picture");
    TestPage page(&m_Doc);
    // A hole of 20 x 15 device pixels: the picture may be read smaller.
    const std::vector<DrawnHole> hole{{20, 15, IImage::FitFill, DrawnHole::AnyPicture}};
    // In turn: a good image, one whose file is gone, an unknown identifier, an unreadable file,
    // the green image by its number, and the first image once more, this time with a hole.
    const std::vector<CPage::ImageRequest> requests{
        {red, {}}, {missing, {}}, {"no such id", {}}, {broken, hole}, {"@4", hole}, {red, hole}};

    {
        ui::ModalHook hook{IDIGNORE, IDIGNORE};
        std::vector<bool> ignored;
        const std::vector<ComPtr<IBitmap>> images = page.GetImages(requests, &ignored);
        ASSERT_EQ(images.size(), requests.size());
        // Marks only the images that the user chose to ignore. The unknown identifier gives null
        // as well, but nobody was asked about it, so it stays false.
        EXPECT_EQ(ignored, (std::vector<bool>{false, true, false, true, false, false}));
        // No real entry can equal this, since qRgb fills the top byte with FF.
        const QRgb none = 0x1000000;
        const QRgb colours[] = {qRgb(200, 30, 30), none, none, none, qRgb(20, 160, 30),
                                qRgb(200, 30, 30)};
        for (std::size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(i);
            if (colours[i] == none) {
                EXPECT_EQ(images[i].get(), nullptr);
            } else {
                ASSERT_TRUE(images[i]);
                // Only the colour is checked, not the size, because a request with a hole may
                // bring a smaller picture.
                EXPECT_EQ(CentrePixel(images[i].get()), colours[i] & 0xFFFFFF);
            }
        }
        // The questions follow the order of the requests: the file that is gone comes second in
        // the list, the unreadable one fourth.
        ASSERT_EQ(hook.MessageBoxes().size(), 2u);
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "Cannot find bitmap image file " + m_Doc.Images().GetImageFilePath(missing));
        EXPECT_EQ(hook.MessageBoxes()[1].text,
                  "Cannot open bitmap image file " + m_Doc.Images().GetImageFilePath(broken));
    }
    // Abort at the first failure gives up the whole page.
    {
        ui::ModalHook abort{IDABORT};
        try {
            page.GetImages(requests);
            ADD_FAILURE() << "no exception";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_CANNOT_FIND_IMAGE_FILE);
        }
        // The unreadable file further down the list is no longer asked about.
        EXPECT_EQ(abort.MessageBoxes().size(), 1u);
    }

    // Drafts are the display bitmaps, as GetImage gives them.
    DraftsScope drafts;
    const std::vector<ComPtr<IBitmap>> shown = page.GetImages({{green, {}}});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].get(), m_Doc.Images().GetImageBitmap(green, ImageBitmapMode::Keyed).get());
}

TEST(PageMapping, SizesAndFramesOntoTheDevice)
{
    FrameMapping mapping(Rect{0, 0, 400, 300});
    // One device pixel is 0.5 mm across and 0.25 mm down. With different scales, a mix-up of the
    // two directions shows in the results.
    mapping.scale = FrameSize(UnitMillimetre, 0.5, 0.25, 0);
    mapping.origin = FrameSize(UnitMillimetre, 10, 20, 0);
    mapping.deviceCenter = FrameSize(UnitDevice, 200, 150, 0);

    // Rotation counts in full turns, so 0.25 lays the width along the vertical: 2 inches are 50.8
    // mm, and 50.8 / 0.25 = 203.2. The height of 76.2 mm takes the horizontal scale: 76.2 / 0.5 =
    // 152.4.
    const FrameSize turned = CPage::MapPointToDevice(mapping, FrameSize(UnitInch, 2, 3, 0.25));
    EXPECT_EQ(turned.unit, UnitDevice);
    EXPECT_DOUBLE_EQ(turned.width, 203.2);
    EXPECT_DOUBLE_EQ(turned.height, 152.4);
    EXPECT_EQ(turned.rotation, 0.25);
    // A tenth of a turn is nearer to upright, so the scales are not swapped: 50.8 / 0.5 = 101.6
    // and 76.2 / 0.25 = 304.8.
    const FrameSize upright = CPage::MapPointToDevice(mapping, FrameSize(UnitInch, 2, 3, 0.1));
    EXPECT_DOUBLE_EQ(upright.width, 101.6);
    EXPECT_DOUBLE_EQ(upright.height, 304.8);

    // A frame centred on the origin lands on the device centre.
    const TMzrFrame f =
        CPage::MapFrameToDevice(mapping, TMzrFrame(UnitInch, 10 / 25.4, 20 / 25.4, 1, 1, 0.75));
    EXPECT_EQ(f.unit, UnitDevice);
    EXPECT_DOUBLE_EQ(f.cx, 200);
    EXPECT_DOUBLE_EQ(f.cy, 150);
    // Three quarters of a turn lies sideways just as one quarter does, so the width again takes
    // the vertical scale.
    EXPECT_DOUBLE_EQ(f.width, 25.4 / 0.25);
    EXPECT_DOUBLE_EQ(f.height, 25.4 / 0.5);
    EXPECT_EQ(f.rotation, 0.75);
}

// A 2 x 1 inch page with a red picture over its left half; a job image
// carries the job's colour space (selector -1).
ComPtr<IImage> RedLeftHalf(bool jobImage = false)
{
    auto page = CreateObject<ICompositeDocument>(CLSID_Composite);
    auto image = page.as<IImage>();
    image->SetSize(FrameSize(UnitInch, 2, 1));
    QImage red(20, 20, QImage::Format_RGB888);
    red.fill(QColor(255, 0, 0));
    auto render = CreatePageRenderer(testsupport::BitmapOf(red).get(), nullptr, nullptr, {});
    if (jobImage)
        render.as<IImage>()->SetAttribute(Bstr(u"_Velmor_IcmTransform"), Variant(std::int32_t(-1)));
    // Centred at half an inch and one inch wide, it spans 0 to 1 inch of the 2. Nothing lies on
    // the right half, so the page's ground shows there.
    const TMzrFrame left(UnitInch, 0.5, 0.5, 1, 1);
    page->AddItem(Variant(), Bstr(), &left, nullptr, render.as<IImage>().get());
    return image;
}

TEST_F(Page, RenderDrawsTheObjectOfTheKindOnWhite)
{
    TestPage page(&m_Doc);
    // 3 x 3 inch paper at 40 pixels per inch, grey; the page in its middle.
    auto draw = [&](bool print) {
        // The painting runs either through the print function, which places the page on the paper
        // itself, or through Render with a frame in the middle of the paper; both must give the
        // same picture.
        QImage picture(120, 120, QImage::Format_RGB32);
        picture.fill(QColor(128, 128, 128));
        QPainter dc(&picture);
        const Rect device{0, 0, 120, 120};
        const FrameSize paper(UnitInch, 3, 3);
        if (print) {
            RenderPageToDC(&dc, device, page, paper, false, 1, false, nullptr);
        } else {
            RenderTarget target(device, device);
            // Maps the whole 3 x 3 inch paper onto the 120 pixels. The page frame after it is
            // given in the same paper inches.
            target.mapping.FitFrame(TMzrFrame(UnitInch, 1.5, 1.5, 3, 3), device);
            const TMzrFrame frame(UnitInch, 1.5, 1.5, 2, 1);
            page.Render(&dc, RenderPage::KindScreen, target, frame, FrameList(frame), 0, 0);
        }
        return picture;
    };

    // No object: nothing drawn.
    EXPECT_EQ(draw(true).pixel(60, 60), qRgb(128, 128, 128));
    // The page was asked for its object, with the print kind, although it had none to give.
    EXPECT_EQ(page.kinds, std::vector<std::int32_t>{RenderPage::KindPrint});

    page.object = RedLeftHalf();
    for (bool print : {true, false}) {
        SCOPED_TRACE(print);
        const QImage picture = draw(print);
        // The page covers x 20 to 100 and y 40 to 80: red up to x 60, white from there on. The
        // third point, at y 20, lies above the page.
        EXPECT_EQ(picture.pixel(40, 60), qRgb(255, 0, 0));     // the picture
        EXPECT_EQ(picture.pixel(80, 60), qRgb(255, 255, 255)); // the page's ground
        EXPECT_EQ(picture.pixel(60, 20), qRgb(128, 128, 128)); // the paper around
    }
    EXPECT_EQ(page.kinds.back(), RenderPage::KindScreen);

    // Mirrored, at the paper's top left: the ground turns with the picture.
    QImage mirrored(120, 120, QImage::Format_RGB32);
    mirrored.fill(QColor(128, 128, 128));
    {
        // The painter must be gone before the pixels are read, hence the block.
        QPainter dc(&mirrored);
        RenderPageToDC(&dc, Rect{0, 0, 120, 120}, page, FrameSize(UnitInch, 3, 3), true, 2, false,
                       nullptr);
    }
    // At the top left the page would cover x 0 to 80, with red up to 40. Mirrored across the paper
    // it covers 40 to 120, with red from 80, so x 100 is red, 60 white and 20 bare paper.
    EXPECT_EQ(mirrored.pixel(100, 20), qRgb(255, 0, 0));
    EXPECT_EQ(mirrored.pixel(60, 20), qRgb(255, 255, 255));
    EXPECT_EQ(mirrored.pixel(20, 20), qRgb(128, 128, 128));

    // A failed drawing is the engine object's error.
    ForcedResult fail(IRenderWithIcm::iid, 3, E_FAIL);
    try {
        draw(true);
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(e.Interface(), IImage::iid);
    }
}

// With colour management on, previews and print take the print target's
// profile from the print options; a target without one prints sRGB. A
// preview whose colour management fails still shows the page and says why.
TEST_F(Page, ColourManagedPagesDrawOnScreenAndInPrint)
{
    testsupport::ColourManagementScope colour;
    // A real profile file, written with lcms, to serve as the print target's profile. It describes
    // sRGB, so red has to stay red through it.
    const std::string srgbPrinter = m_Dir.file("printer.icc");
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        ASSERT_TRUE(cmsSaveProfileToFile(srgb, srgbPrinter.c_str()));
        cmsCloseProfile(srgb);
    }
    struct Case
    {
        const char* name;
        std::int32_t code;
        bool softProofing;
        std::string profile;
        bool print;
        bool reported;
    };
    // The code is the job's colour space, -1 for none and 1 for sRGB. Only the last case names a
    // profile that does not exist, and it is the only one that must bring a message.
    const Case cases[] = {
        {"preview, job without a space, a target without a profile", -1, false, "", false, false},
        {"preview, sRGB job, soft proofing", 1, true, "", false, false},
        {"print, sRGB job, a target without a profile", 1, false, "", true, false},
        {"preview, job without a space, the printer's profile", -1, false, srgbPrinter, false,
         false},
        {"preview, soft proofing on the printer's profile", 1, true, srgbPrinter, false, false},
        {"preview, a printer profile that is gone", -1, false, m_Dir.file("gone.icc"), false, true},
    };
    TestPage page(&m_Doc);
    page.object = RedLeftHalf(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(colour.Use(m_Doc, c.code, c.softProofing, c.profile));
        // A new hook for each case, so its count does not carry over messages from the case
        // before.
        ui::ModalHook hook;
        QImage picture(120, 120, QImage::Format_RGB32);
        picture.fill(QColor(128, 128, 128));
        {
            QPainter dc(&picture);
            const Rect device{0, 0, 120, 120};
            if (c.print) {
                RenderPageToDC(&dc, device, page, FrameSize(UnitInch, 3, 3), false, 1, false,
                               nullptr);
            } else {
                RenderTarget target(device, device);
                target.mapping.FitFrame(TMzrFrame(UnitInch, 1.5, 1.5, 3, 3), device);
                const TMzrFrame frame(UnitInch, 1.5, 1.5, 2, 1);
                // A profile that cannot be used must not stop a preview with an exception; the
                // page is drawn all the same.
                EXPECT_NO_THROW(page.Render(&dc, RenderPage::KindScreen, target, frame,
                                            FrameList(frame), 0, 0));
            }
        }
        testsupport::ExpectPureRed(picture.pixel(40, 60));
        // The report may come by way of the event loop, so waiting events are run before the
        // count, while the hook is still there to catch the message.
        QCoreApplication::processEvents();
        EXPECT_EQ(hook.MessageBoxes().size(), c.reported ? 1u : 0u);
    }
}

TEST_F(Page, TheBaseAnswersNothing)
{
    TestPage page(&m_Doc);
    // TestPage overrides none of these, so the answers are those of CPage: empty texts, no cut
    // marks and a flag that is off.
    for (const std::string& text :
         {page.GetCaption(), page.GetImageNumberText(), page.GetImageFileName(),
          page.GetExtraText(), page.GetCorrectionText()})
        EXPECT_EQ(text, "");
    EXPECT_TRUE(page.GetCutMarks().IsEmpty());
    EXPECT_FALSE(page.GetPageFlag());
    EXPECT_EQ(page.GetDocument(), &m_Doc);
}

} // namespace
