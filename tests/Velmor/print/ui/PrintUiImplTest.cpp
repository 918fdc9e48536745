// The print command through the program's own windows, driven offscreen as
// the user drives them: groups ticked in the group print dialog, then the
// progress dialog stopped while the first page prints.
#include "GroupPageFixture.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/print/PrintToBitmap.h"
#include "Velmor/print/PrintToMemory.h"
#include "Velmor/print/PrintUi.h"
#include "Velmor/print/ui/PrintGroupDlg.h"
#include "Velmor/print/ui/PrintUiImpl.h"
#include "Velmor/print/ui/PrintingDlg.h"
#include "Velmor/render/GroupPage.h"
#include "Velmor/shell/UiServices.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace grouppagetest;

// Turns the event loop between pages, as the application does.
class PumpingServices : public IUiServices
{
public:
    void PumpUserInterface() override { QCoreApplication::processEvents(); }
};

CPrintingDlg* ShownProgressDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<CPrintingDlg*>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Whether the screen shows the dialog's line as the dialog now draws it,
// with some text.
bool OnScreenLine(CPrintingDlg& dialog, UINT id)
{
    const auto* line = dialog.findChild<QLabel*>(QString::number(id));
    const QRect area(line->mapTo(&dialog, QPoint()), line->size());
    const QImage screen = dialog.screen()->grabWindow(dialog.winId()).toImage();
    const QImage drawn = dialog.grab().toImage();
    if (screen.isNull() || screen.size() != drawn.size())
        return false;
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(screen.pixel(x, y)) < 128;
    return dark > 0 && screen.convertToFormat(QImage::Format_RGB32).copy(area) ==
                           drawn.convertToFormat(QImage::Format_RGB32).copy(area);
}

// Once the group print dialog is up, the user ticks every group and presses OK.
void ChooseAllGroupsWhenAsked()
{
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CPrintGroupDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(IDC_PRINT_SELECT_ALL)),
                          Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(IDOK)), Qt::LeftButton);
    });
}

// Draws into memory; after its first page the user stops the run in the
// progress dialog, which the run's pumping then serves.
class StoppedTarget : public CPrintToMemory
{
public:
    StoppedTarget(CTheDocument* doc, bool byEscape, std::string& steps, int& pages)
        : CPrintToMemory(doc, 20), m_ByEscape(byEscape), m_StepsOut(steps), m_PagesOut(pages)
    {
    }
    ~StoppedTarget() override
    {
        m_StepsOut = GetSteps();
        m_PagesOut = int(GetPages().size());
    }
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override
    {
        if (!CPrintToMemory::PrintPage(progress, page, copies, panel))
            return false;
        const bool byEscape = m_ByEscape;
        QTimer::singleShot(0, [byEscape] {
            CPrintingDlg* dialog = ShownProgressDialog();
            ASSERT_NE(dialog, nullptr);
            if (byEscape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(
                    dialog->findChild<QPushButton*>(QString::number(IDC_PRINTING_ABORT)),
                    Qt::LeftButton);
        });
        return true;
    }

private:
    bool m_ByEscape;
    std::string& m_StepsOut;
    int& m_PagesOut;
};

class PrintWindows : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        m_Saved = *GetPrintOptions();
        GetPrintOptions()->m_BatchPrint = false;
        GetPrintOptions()->m_CopiesOne = 0;
        for (const char* name : {"Class 1A", "Class 2C"}) {
            const std::string folder = m_Doc.Subjects().NewFolder(m_School, name, {});
            GroupImages images;
            images.Add(GroupImageEntry{m_Photo, {}, {}});
            const std::string group = m_Doc.AddGroup(folder, GroupCopies(), images);
            m_Doc.SetGroupDesign(group, kDesign);
        }
    }
    void TearDown() override
    {
        RegisterBuiltInPrintTargets();
        *GetPrintOptions() = m_Saved;
        g_bPrintAbort = false;
        GroupPageJob::TearDown();
    }

    CPrintOptions m_Saved;
    // The target the options choose draws into memory instead.
    const PrintTargetKind m_Kind = ChoosePrintTarget(*GetPrintOptions());
};

TEST_F(PrintWindows, AbortOrEscapeInTheProgressDialogStopsAfterThePage)
{
    PumpingServices services;
    UiServicesScope servicesScope(services);
    CPrintUiImpl windows;
    AppHooksScope uiScope(windows);
    for (bool byEscape : {false, true}) {
        std::string steps;
        int pages = 0;
        RegisterPrintTarget(m_Kind, [&](CTheDocument* doc) {
            return std::make_unique<StoppedTarget>(doc, byEscape, steps, pages);
        });
        ChooseAllGroupsWhenAsked();
        ui::ModalHook hook;
        RunPrintCommand(m_Doc);
        EXPECT_EQ(pages, 1) << byEscape;
        EXPECT_EQ(steps, "Begin StartDoc PrePage PrintPage EndPage EndDoc! Close!") << byEscape;
        EXPECT_TRUE(hook.MessageBoxes().empty()) << "an abort is not an error";
        EXPECT_EQ(ShownProgressDialog(), nullptr) << "the progress dialog is gone";
    }
}

// Records, while each page is drawn, whether the progress dialog on the
// screen shows that page's caption; at the page told, the user presses Abort
// and clicks a window other than the dialog, both as input still waiting.
class WatchedTarget : public CPrintToMemory
{
public:
    WatchedTarget(CTheDocument* doc, int abortAt, QPushButton* other,
                  std::vector<std::string>& shown, int& pages)
        : CPrintToMemory(doc, 20), m_AbortAt(abortAt), m_Other(other), m_ShownOut(shown),
          m_PagesOut(pages)
    {
    }
    ~WatchedTarget() override { m_PagesOut = int(GetPages().size()); }
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override
    {
        CPrintingDlg* dialog = ShownProgressDialog();
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return false;
        m_ShownOut.push_back(OnScreenCaption(*dialog) ? page->GetCaption() : "(not on screen)");
        if (!CPrintToMemory::PrintPage(progress, page, copies, panel))
            return false;
        if (int(GetPages().size()) == m_AbortAt) {
            PostClick(dialog->findChild<QPushButton*>(QString::number(IDC_PRINTING_ABORT)));
            PostClick(m_Other);
        }
        return true;
    }

private:
    static bool OnScreenCaption(CPrintingDlg& dialog)
    {
        return OnScreenLine(dialog, IDC_PRINTING_PAGE);
    }
    static void PostClick(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        const QPointF at = QRectF(widget->rect()).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                widget,
                new QMouseEvent(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
    }

    int m_AbortAt;
    QPushButton* m_Other;
    std::vector<std::string>& m_ShownOut;
    int& m_PagesOut;
};

// The dialog is on the screen from the first page on, with each page's
// caption; Abort pressed while a page is drawn stops the run before the next
// one, and a click meant for another window meanwhile starts nothing.
TEST_F(PrintWindows, TheDialogShowsEachPageAndAbortDuringAPageStopsTheRun)
{
    PumpingServices services;
    UiServicesScope servicesScope(services);
    CPrintUiImpl windows;
    AppHooksScope uiScope(windows);
    QPushButton other(QStringLiteral("Another window"));
    other.show();
    int otherClicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    std::vector<std::string> captions;
    const SharedStringVector groups = m_Doc.GetGroups();
    for (const std::string& id : *groups)
        captions.push_back(CGroupPage(&m_Doc, id).GetCaption());
    std::sort(captions.begin(), captions.end());
    ASSERT_EQ(captions.size(), 3u);
    for (int abortAt : {0, 2}) {
        SCOPED_TRACE(abortAt);
        std::vector<std::string> shown;
        int pages = 0;
        RegisterPrintTarget(m_Kind, [&](CTheDocument* doc) {
            return std::make_unique<WatchedTarget>(doc, abortAt, &other, shown, pages);
        });
        ChooseAllGroupsWhenAsked();
        ui::ModalHook hook;
        RunPrintCommand(m_Doc);
        const std::size_t printed = abortAt ? std::size_t(abortAt) : captions.size();
        EXPECT_EQ(pages, int(printed));
        EXPECT_EQ(shown, std::vector<std::string>(captions.begin(), captions.begin() + printed));
        EXPECT_TRUE(hook.MessageBoxes().empty());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(otherClicks, 0) << "input for another window is dropped while the dialog is up";
}

// The progress dialog is a window of its own that the greyed main window
// cannot cover: transient for the main window, and taking input (Abort)
// while the main window takes none.
// The main window is on the screen greyed before the dialog shows: the
// first greying, which draws every icon greyed anew, does not hold up the
// dialog's first paint.
TEST_F(PrintWindows, TheProgressDialogStaysAboveTheGreyedMainWindowAndTakesInput)
{
    QWidget main;
    main.resize(500, 400);
    auto* button = new QPushButton(QStringLiteral("A command of the main window"), &main);
    button->move(20, 20);
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    CPrintUiImpl windows;
    ASSERT_FALSE(windows.DisableMainWindow());
    EXPECT_EQ(
        main.screen()->grabWindow(main.winId()).toImage().convertToFormat(QImage::Format_RGB32),
        main.grab().toImage().convertToFormat(QImage::Format_RGB32))
        << "the main window is painted greyed at once";
    const std::unique_ptr<IPrintProgress> progress = windows.CreateProgress(m_Doc);
    auto* dialog = dynamic_cast<CPrintingDlg*>(progress.get());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), main.windowHandle());
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(dialog->isEnabled());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(IDC_PRINTING_ABORT)),
                      Qt::LeftButton);
    EXPECT_TRUE(g_bPrintAbort);
}

// Bitmap files whose pages are drawn through a page that records, as the
// drawing starts, the file line the dialog on the screen shows.
class FileLineTarget : public CPrintToBitmap
{
public:
    FileLineTarget(CTheDocument* doc, std::vector<std::string>& shown)
        : CPrintToBitmap(doc), m_Shown(shown)
    {
    }
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override
    {
        WatchingPage watching(*page, m_Shown);
        return CPrintToBitmap::PrintPage(progress, &watching, copies, panel);
    }

private:
    class WatchingPage : public CPage
    {
    public:
        WatchingPage(CPage& page, std::vector<std::string>& shown)
            : CPage(page.GetDocument()), m_Page(page), m_Shown(shown)
        {
        }
        std::string GetCaption() override { return m_Page.GetCaption(); }
        std::string GetImageNumberText() override { return m_Page.GetImageNumberText(); }
        std::string GetImageFileName() override { return m_Page.GetImageFileName(); }
        std::string GetExtraText() override { return m_Page.GetExtraText(); }
        std::string GetCorrectionText() override { return m_Page.GetCorrectionText(); }
        mzrImage::FrameSize GetPageSize() override { return m_Page.GetPageSize(); }
        CutMarks GetCutMarks() override { return m_Page.GetCutMarks(); }
        ComPtr<mzrImage::IImage> GetPageObject(std::int32_t kind) override
        {
            if (!m_Recorded) {
                m_Recorded = true;
                CPrintingDlg* dialog = ShownProgressDialog();
                EXPECT_NE(dialog, nullptr);
                const auto* line =
                    dialog ? dialog->findChild<QLabel*>(QString::number(IDC_PRINTING_FILE))
                           : nullptr;
                m_Shown.push_back(line && OnScreenLine(*dialog, IDC_PRINTING_FILE)
                                      ? line->text().toStdString()
                                      : "(not on screen)");
            }
            return m_Page.GetPageObject(kind);
        }

    private:
        CPage& m_Page;
        std::vector<std::string>& m_Shown;
        bool m_Recorded = false;
    };

    std::vector<std::string>& m_Shown;
};

// While a page's file is drawn, the dialog's "File:" line on the screen
// names that file, not the one before.
TEST_F(PrintWindows, TheFileLineNamesTheFileBeingWritten)
{
    PumpingServices services;
    UiServicesScope servicesScope(services);
    CPrintUiImpl windows;
    AppHooksScope uiScope(windows);
    CPrintOptions& options = *GetPrintOptions();
    options.m_Target = CPrintOptions::TargetBitmap;
    options.SetFilenamePath(m_Dir.file("bitmaps"));
    options.m_BitmapDPI = 20;
    options.m_FilenamePre = "grp";
    options.m_FilenameUse = 2; // "Sequential number"
    options.StoreFilenameNextNo(15);
    std::vector<std::string> shown;
    const PrintTargetScope scope(PrintTargetKind::Bitmap, [&shown](CTheDocument* doc) {
        return std::make_unique<FileLineTarget>(doc, shown);
    });
    ChooseAllGroupsWhenAsked();
    ui::ModalHook hook;
    RunPrintCommand(m_Doc);
    EXPECT_TRUE(hook.MessageBoxes().empty());
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.file("bitmaps")))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(shown, written);
}

} // namespace
