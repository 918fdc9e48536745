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
#include "Velmor/shell/UiServices.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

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
        QTimer::singleShot(0, [] {
            auto* dialog = dynamic_cast<CPrintGroupDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(
                dialog->findChild<QPushButton*>(QString::number(IDC_PRINT_SELECT_ALL)),
                Qt::LeftButton);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(IDOK)),
                              Qt::LeftButton);
        });
        ui::ModalHook hook;
        RunPrintCommand(m_Doc);
        EXPECT_EQ(pages, 1) << byEscape;
        EXPECT_EQ(steps, "Begin StartDoc PrePage PrintPage EndPage EndDoc! Close!") << byEscape;
        EXPECT_TRUE(hook.MessageBoxes().empty()) << "an abort is not an error";
        EXPECT_EQ(ShownProgressDialog(), nullptr) << "the progress dialog is gone";
    }
}

} // namespace
