// The import options panel beside an images view: when the incoming-images
// choices may be used, and where going on again places incoming images.
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ui/ImagesImportPanelDlg.h"

#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/ImportFlags.h"
#include "tests/Velmor/document/DocumentTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Transacted mode keeps changes pending until the storage commits them, and exclusive sharing
// keeps anyone else from opening the file while the root is held. STGM_CREATE is added where a new
// file is made.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Records the pause value of the go events in the order they arrive, so a test can check both how
// often one was fired and what it said: 1 for pausing, 0 for going on. This is the opposite sense
// of ImportFlags::go.
class GoLog : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        // The sink hears other document events too, such as the selection changes that Select()
        // fires. The cast gives null for those and they leave no entry.
        if (const auto* go = dynamic_cast<const ImageImportGoEvent*>(&event))
            pauses.push_back(go->m_Pause);
        return 0;
    }
    std::vector<int> pauses;
};

// A job with five images, a grouped view that holds the selection, and the log of go events. The
// tests make the panel themselves, because it takes its first state from the import flags, which
// must be set before.
class ImagesImportPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flags live outside the fixture, so they are reset before and after a test. The first
        // test counts on the reset state meaning that importing runs.
        GetImportFlags() = {};
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
        // The hues run 40, 80, 120, 160, 200, so no two pictures are alike. Index -1 appends,
        // which makes m_Ids[n] the image at zero-based position n.
        for (int i = 1; i <= 5; ++i) {
            QImage image(40, 30, QImage::Format_RGB888);
            image.fill(QColor::fromHsv(i * 40, 200, 200));
            const ComPtr<mzrImage::IBitmap> bitmap = testsupport::BitmapOf(image);
            const std::string id = m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
            m_Doc.Images().InsertImage(-1, id, m_Dir.file("IMG_" + std::to_string(i) + ".JPG"),
                                       true, {});
            m_Ids.push_back(id);
        }
        m_View = std::make_unique<CGroupImagesView>(&m_Doc);
        m_View->resize(600, 400);
        m_View->SetActive(true);
        m_View->SetMode(CGroupImagesView::ModeAll);
        m_View->OnFileOpen();
        // Advised last, so the log starts with the events of the test body and not with those of
        // the setup.
        m_Doc.Advise(&m_Log);
    }
    void TearDown() override
    {
        // The log is declared after the document and so is destroyed before it. Without this call
        // the document would be left with a pointer to a dead sink.
        m_Doc.Unadvise(&m_Log);
        m_View.reset();
        GetImportFlags() = {};
    }

    // Finds a control by its object name, which is the control id in decimal. A missing control is
    // reported with that id, but the test runs on and the caller receives null.
    template <class T>
    T* Control(QWidget& panel, int id)
    {
        T* control = panel.findChild<T*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // Puts the selection in place before announcing it, so a listener that reads the selection on
    // the event finds the new one. The event is fired by hand here.
    void Select(const std::vector<std::string>& ids)
    {
        m_View->SelectImages(SharedStringVector(std::vector<std::string>(ids)));
        m_Doc.FireDocumentEvent(ImageSelectionChangeEvent());
    }
    // Which of reverse, to the end, insert and replace can be used.
    std::vector<bool> Enabled(QWidget& panel)
    {
        // Read through QAbstractButton because reverse is a check box and the others are radio
        // buttons. In Qt isEnabled() is also false while a parent is disabled, so a greyed group
        // box shows up here as well.
        std::vector<bool> on;
        for (int id : {CImagesImportPanelDlg::IDC_REVERSE, CImagesImportPanelDlg::IDC_INSERT_END,
                       CImagesImportPanelDlg::IDC_INSERT, CImagesImportPanelDlg::IDC_REPLACE})
            on.push_back(Control<QAbstractButton>(panel, id)->isEnabled());
        return on;
    }
    static void Click(QAbstractButton* button)
    {
        // The click lands near the left edge, on the indicator. The middle of a wide check box can
        // lie beyond its label, where Qt ignores the click.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::unique_ptr<CGroupImagesView> m_View;
    std::vector<std::string> m_Ids;
    GoLog m_Log;
};

TEST_F(ImagesImportPanelTest, IncomingChoicesOnlyWhilePausedAndOneImageForInsertOrReplace)
{
    CImagesImportPanelDlg panel(m_Doc);
    panel.show();
    using V = std::vector<bool>;
    // Importing runs: nothing, and selection changes leave it so.
    Select({m_Ids[2]});
    EXPECT_EQ(Enabled(panel), (V{false, false, false, false}));
    EXPECT_FALSE(Control<QGroupBox>(panel, CImagesImportPanelDlg::IDC_INCOMING)->isEnabled());

    // Checking Pause clears go and fires an event with 1. Image 3 was selected while importing
    // ran, and it counts at once: all four choices come on without a new selection event.
    Click(Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_PAUSE));
    EXPECT_EQ(GetImportFlags().go, 0);
    EXPECT_EQ(m_Log.pauses, (std::vector<int>{1}));
    EXPECT_TRUE(Control<QGroupBox>(panel, CImagesImportPanelDlg::IDC_INCOMING)->isEnabled());
    EXPECT_EQ(Enabled(panel), (V{true, true, true, true}));
    // Insert and replace need one place to aim at, so two selected images switch them off, as does
    // an empty selection below. Reverse and to the end need no place and stay on.
    Select({m_Ids[1], m_Ids[3]});
    EXPECT_EQ(Enabled(panel), (V{true, true, false, false}));
    Select({});
    EXPECT_EQ(Enabled(panel), (V{true, true, false, false}));
}

TEST_F(ImagesImportPanelTest, GoingOnTakesTheSelectedImagesPlace)
{
    CImagesImportPanelDlg panel(m_Doc);
    panel.show();
    auto* pause = Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_PAUSE);
    Click(pause);
    Select({m_Ids[2]});
    Click(Control<QRadioButton>(panel, CImagesImportPanelDlg::IDC_REPLACE));
    Click(Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_REVERSE));
    EXPECT_EQ(GetImportFlags().mode, ImportFlags::Replace);
    EXPECT_EQ(GetImportFlags().reverse, 1);
    // The second click unchecks Pause. The place is taken at this moment, as the zero-based index
    // of the selected image: m_Ids[2] gives 2.
    Click(pause);
    EXPECT_EQ(GetImportFlags().go, 1);
    EXPECT_EQ(GetImportFlags().position, 2); // image 3
    EXPECT_EQ(m_Log.pauses, (std::vector<int>{1, 0}));
    EXPECT_EQ(Enabled(panel), (std::vector<bool>{false, false, false, false}));

    // Going on with Insert but two images selected keeps the place.
    Click(pause);
    Click(Control<QRadioButton>(panel, CImagesImportPanelDlg::IDC_INSERT));
    // Two images give no single place, so position keeps the 2 from the earlier go while the mode
    // still changes to Insert.
    Select({m_Ids[0], m_Ids[4]});
    Click(pause);
    EXPECT_EQ(GetImportFlags().mode, ImportFlags::Insert);
    EXPECT_EQ(GetImportFlags().position, 2);

    // Another Pause box (the disk dialog's) flips the flag: the panel follows.
    GetImportFlags().go = 0;
    // The flag is changed before the event goes out, and the two agree: go 0 goes with pause 1.
    m_Doc.FireDocumentEvent(ImageImportGoEvent(1));
    EXPECT_TRUE(pause->isChecked());
    EXPECT_TRUE(Control<QGroupBox>(panel, CImagesImportPanelDlg::IDC_INCOMING)->isEnabled());

    // Follow.
    Click(Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_FOLLOW));
    EXPECT_EQ(GetImportFlags().follow, 1);
}

TEST_F(ImagesImportPanelTest, NoIncomingChoicesUnlessTheJobIsWritableAndSequential)
{
    using V = std::vector<bool>;
    const V none{false, false, false, false};
    // A job that numbers its images by index places them by number: the
    // choices go when the job's properties say so and come back with them.
    {
        CImagesImportPanelDlg panel(m_Doc);
        panel.show();
        Click(Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_PAUSE));
        Select({m_Ids[2]});
        EXPECT_EQ(Enabled(panel), (V{true, true, true, true}));
        // Setting the field tells nobody, so the properties event on the next line is what makes
        // the panel look again.
        CTheDocumentTestAccess(m_Doc).IndexedImages() = true;
        m_Doc.FireDocumentEvent(PropertiesChangeEvent());
        EXPECT_EQ(Enabled(panel), none);
        EXPECT_FALSE(Control<QGroupBox>(panel, CImagesImportPanelDlg::IDC_INCOMING)->isEnabled());
        // A selection of one image would normally switch insert and replace on. It must not do so
        // while the job is indexed.
        Select({m_Ids[3]});
        EXPECT_EQ(Enabled(panel), none);
        CTheDocumentTestAccess(m_Doc).IndexedImages() = false;
        m_Doc.FireDocumentEvent(PropertiesChangeEvent());
        EXPECT_EQ(Enabled(panel), (V{true, true, true, true}));
    }
    // A job opened read-only, and no job at all, take no images: paused or
    // not, nothing can be chosen.
    CTheDocument readOnly;
    const std::string path = m_Dir.file("read-only.hvj");
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
    // The last argument marks the job read-only; SetUp() passes false there. The storage itself is
    // opened writable, so the refusal comes from the document.
    readOnly.AttachJob(root, path, true);
    CTheDocument closed;
    for (CTheDocument* doc : {&readOnly, &closed}) {
        SCOPED_TRACE(doc == &closed ? "closed" : "read-only");
        // The click below leaves go at 0, so it is set back for each document. Otherwise the
        // second panel would start paused and the click would resume instead.
        GetImportFlags().go = 1;
        CImagesImportPanelDlg panel(*doc);
        panel.show();
        EXPECT_EQ(Enabled(panel), none);
        Click(Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_PAUSE));
        EXPECT_EQ(GetImportFlags().go, 0);
        EXPECT_EQ(Enabled(panel), none);
        EXPECT_FALSE(Control<QGroupBox>(panel, CImagesImportPanelDlg::IDC_INCOMING)->isEnabled());
    }
}

TEST_F(ImagesImportPanelTest, StartsFromTheFlags)
{
    GetImportFlags().go = 0;
    // No radio button stands for mode 7, and the panel falls back to placing at the end.
    GetImportFlags().mode = 7;
    GetImportFlags().reverse = 1;
    GetImportFlags().follow = 1;
    // The panel is never shown here: the constructor alone has to bring the flags into the
    // controls.
    CImagesImportPanelDlg panel(m_Doc);
    EXPECT_TRUE(Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_PAUSE)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_FOLLOW)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(panel, CImagesImportPanelDlg::IDC_REVERSE)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(panel, CImagesImportPanelDlg::IDC_INSERT_END)->isChecked());
}

} // namespace
