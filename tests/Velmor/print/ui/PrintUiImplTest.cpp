// The print command through the program's own windows, driven offscreen as
// the user drives them: groups ticked in the group print dialog, then the
// progress dialog stopped while the first page prints.
#include "GroupPageFixture.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintResources.h"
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

#include <gtest/gtest.h>

#include <algorithm>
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
    // Whether the screen shows the page line as the dialog now draws it.
    static bool OnScreenCaption(CPrintingDlg& dialog)
    {
        const auto* line = dialog.findChild<QLabel*>(QString::number(IDC_PRINTING_PAGE));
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

} // namespace
