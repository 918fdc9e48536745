// The group design dialog over a design library of folders: the folder
// list, the templates shown with and without the folder filter, what OK and
// a double click leave in the job, and where the preview puts a page.
#include "Velmor/groups/ui/GroupDesignDlg.h"

#include "GroupPageFixture.h"

#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace grouppagetest;

namespace {

// The template filter is an application-wide option that the dialog itself changes, so the fixture
// saves it before each test and restores it afterwards; otherwise one test's choice would set the
// next one's start.
class GroupDesignDialog : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        m_Filter = CAppOptions::Instance().m_FilterTemplates;
    }
    void TearDown() override
    {
        CAppOptions::Instance().m_FilterTemplates = m_Filter;
        GroupPageJob::TearDown();
    }

    // Paths are relative to the templates folder and lack the extension: a/InA becomes
    // templates/a/InA.hgt. The rescan after the last file makes the new templates known to the
    // dialogs built next.
    void AddTemplates(std::initializer_list<const char*> paths)
    {
        for (const char* path : paths)
            WriteGroupTemplate(m_Dir.file(std::string("templates/") + path + ".hgt"),
                               FrameSize(UnitInch, 10, 8));
        RescanDesignLibrary(true);
    }

    static std::vector<std::string> Folders(CGroupDesignDlg& dialog)
    {
        std::vector<std::string> folders;
        for (int i = 0; i < dialog.GetFolderCombo().count(); ++i)
            folders.push_back(dialog.GetFolderCombo().itemText(i).toStdString());
        return folders;
    }

    bool m_Filter = false;
};

TEST_F(GroupDesignDialog, TheFolderListHoldsEveryLevelOnce)
{
    // Set before the dialog is built, which takes the state of its radio buttons from it.
    CAppOptions::Instance().m_FilterTemplates = false;
    {
        // The fixture's one folder: nothing to choose.
        CGroupDesignDlg dialog(&m_Doc, "", nullptr);
        EXPECT_EQ(Folders(dialog), std::vector<std::string>{"groups"});
        EXPECT_FALSE(dialog.GetFolderCombo().isEnabled());
    }
    AddTemplates({"x/y/One", "x/z/Two", "X/z/Three"});
    m_Doc.SetTemplateFolder("X/Y");
    CGroupDesignDlg dialog(&m_Doc, "", nullptr);
    // x holds no template itself but is listed as the level above y and z. X/z differs from x/z
    // only in case and joins it, so there are four entries, not six.
    EXPECT_EQ(Folders(dialog), (std::vector<std::string>{"groups", "x", "x/y", "x/z"}));
    // The job's folder is found without regard to case.
    EXPECT_EQ(dialog.GetFolderCombo().currentText(), "x/y");
    EXPECT_TRUE(dialog.GetAllRadio().isChecked());
    EXPECT_FALSE(dialog.GetFolderCombo().isEnabled());
}

TEST_F(GroupDesignDialog, TheFilterShowsTheRootThenEachFolderDownToTheJobs)
{
    AddTemplates({"Root", "a/InA", "a/b/InB", "a/c/InC"});
    CAppOptions::Instance().m_FilterTemplates = true;
    m_Doc.SetTemplateFolder("a/b");
    CGroupDesignDlg dialog(&m_Doc, "InA", nullptr);
    EXPECT_TRUE(dialog.GetFolderRadio().isChecked());
    EXPECT_TRUE(dialog.GetFolderCombo().isEnabled());
    // With the job in a/b, the templates come from the root, then a, then a/b. InC in a/c is off
    // that path, and so is Class Group in groups.
    EXPECT_EQ(dialog.GetTemplateNames(), (std::vector<std::string>{"Root", "InA", "InB"}));
    // The current design's button starts selected.
    EXPECT_EQ(dialog.GetTemplates().GetSelectedRows(), std::set<std::int32_t>{1});

    // Another folder becomes the job's and lists its own.
    dialog.GetFolderCombo().setCurrentText("a/c");
    // The choice reaches the job at once, without OK.
    EXPECT_EQ(m_Doc.GetTemplateFolder(), "a/c");
    EXPECT_EQ(dialog.GetTemplateNames(), (std::vector<std::string>{"Root", "InA", "InC"}));

    // "all" lists every template by name and turns the filter off.
    dialog.GetAllRadio().click();
    EXPECT_FALSE(CAppOptions::Instance().m_FilterTemplates);
    EXPECT_FALSE(dialog.GetFolderCombo().isEnabled());
    // The order is now by name across all folders, so Root moves from first to last.
    EXPECT_EQ(dialog.GetTemplateNames(),
              (std::vector<std::string>{"Class Group", "InA", "InB", "InC", "Root"}));
}

TEST_F(GroupDesignDialog, OkWithAllClearsTheJobsFolderADoubleClickKeepsIt)
{
    AddTemplates({"a/InA"});
    CAppOptions::Instance().m_FilterTemplates = false;
    m_Doc.SetTemplateFolder("a");
    {
        CGroupDesignDlg dialog(&m_Doc, "", nullptr);
        // Row 0 is Class Group, so row 1 is InA.
        dialog.GetTemplates().FocusAndSelectRow(1, true);
        dialog.OnDblClick(&dialog.GetTemplates());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetChosenDesign(), "InA");
        EXPECT_EQ(m_Doc.GetTemplateFolder(), "a");
    }
    CGroupDesignDlg dialog(&m_Doc, "", nullptr);
    // The job still has folder a here, kept by the double click; accepting with all templates
    // shown is what clears it.
    dialog.accept();
    EXPECT_EQ(m_Doc.GetTemplateFolder(), "");
    // OK without a pick gives the design handed in: none here.
    EXPECT_EQ(dialog.GetChosenDesign(), "");
}

TEST_F(GroupDesignDialog, TemplateFilesThatCannotBeReadAreNamed)
{
    CAppOptions::Instance().m_FilterTemplates = false;
    {
        CGroupDesignDlg dialog(&m_Doc, "", nullptr);
        // Asks isHidden because the dialog is never shown: isVisible would be false with or
        // without a notice.
        EXPECT_TRUE(dialog.GetUnreadableNotice().isHidden());
    }
    const std::string broken = m_Dir.file("templates/Broken.hgt");
    testsupport::WriteFileBytes(broken, "damaged");
    RescanDesignLibrary(true);
    CGroupDesignDlg dialog(&m_Doc, "", nullptr);
    // Broken is left out of the list; the notice gives its full path instead.
    EXPECT_EQ(dialog.GetTemplateNames(), std::vector<std::string>{"Class Group"});
    EXPECT_FALSE(dialog.GetUnreadableNotice().isHidden());
    EXPECT_EQ(dialog.GetUnreadableNotice().text().toStdString(),
              "Cannot open file. Error: " + broken +
                  ": The file is not a template file or is damaged.");
}

TEST_F(GroupDesignDialog, TheListIsWideEnoughForTheTemplatesNames)
{
    AddTemplates({"Group photo, three rows of names, A4 landscape", "Letter portrait"});
    CAppOptions::Instance().m_FilterTemplates = false;
    CGroupDesignDlg dialog(&m_Doc, "", nullptr);
    dialog.show();
    // Lets the layout settle so that the widths measured are those on screen.
    QApplication::processEvents();
    CButtonListCtrl& list = dialog.GetTemplates();
    for (std::int32_t row = 0; row < list.GetRowCount(); ++row)
        EXPECT_GE(list.GetColumnWidth(0), list.GetCellExtent(row, 0).cx)
            << list.GetItemText(row, 0);
}

// A single click on a name too long for the list lands on its title tip,
// which passes the press on to the list; the user then goes down to OK.
TEST_F(GroupDesignDialog, OkAppliesTheTemplateASingleClickSelected)
{
    const std::string chosen = "Group photo, three rows of names, A4 landscape, with the school's "
                               "crest, its motto and a border of oak leaves all around the page";
    AddTemplates({chosen.c_str(), "Letter portrait"});
    CAppOptions::Instance().m_FilterTemplates = false;
    CGroupDesignDlg dialog(&m_Doc, "", nullptr);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    CButtonListCtrl& list = dialog.GetTemplates();
    ASSERT_EQ(dialog.GetTemplateNames(),
              (std::vector<std::string>{"Class Group", chosen, "Letter portrait"}));
    Rect cell;
    ASSERT_TRUE(list.GetCellBounds(1, 0, &cell));
    const QPoint at(cell.left + 30, (cell.top + cell.bottom) / 2);
    const QPoint global = list.viewport()->mapToGlobal(at);
    // The pointer has to be over the name first so that a title tip can appear; widgetAt then
    // finds whatever lies on top there, the tip or the list, and the click goes to that widget in
    // its own coordinates, as a user's would.
    QTest::mouseMove(list.viewport(), at);
    QWidget* under = QApplication::widgetAt(global);
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(global));
    EXPECT_EQ(list.GetSelectedRows(), std::set<std::int32_t>{1});

    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    const QPoint okCentre = ok->mapToGlobal(ok->rect().center());
    // Moves on to OK with no button held and waits so that a scroll timer can act. A list that
    // still believed the button was down could scroll here and change the selection before OK is
    // clicked.
    QCursor::setPos(okCentre);
    QTest::mouseMove(ok, ok->rect().center());
    QTest::qWait(200);
    EXPECT_FALSE(list.IsAutoScrolling());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetChosenDesign(), chosen);
}

// The control is 200 x 100. A page of 10 x 8 inches scales by the smaller of 200 / 10 = 20 and 100
// / 8 = 12.5, giving 125 x 100; the left margin of 37.5 is cut to 37, which puts the right edge at
// 162. A page of 8 x 2 scales by 25 to 200 x 50, which leaves 25 above and below.
TEST(GroupDesignPreview, PlacesThePageByItsFrameUnit)
{
    const Rect client{0, 0, 200, 100};
    struct Case
    {
        FrameSize page;
        Rect expected;
    } cases[] = {
        // Fractions of the control.
        {FrameSize(UnitRelative, 0.5, 0.5), {50, 25, 150, 75}},
        // As large as fits, centred.
        {FrameSize(UnitInch, 10, 8), {37, 0, 162, 100}},
        {FrameSize(UnitInch, 8, 2), {0, 25, 200, 75}},
        // No area: nothing to show.
        {FrameSize(UnitInch, 0, 8), {}},
        {FrameSize(UnitRelative, 1, 0), {}},
    };
    for (const Case& c : cases) {
        const Rect r = CGroupDesignDlg::CPreviewCtl::PageRect(c.page, client);
        EXPECT_EQ(
            (std::array{r.left, r.top, r.right, r.bottom}),
            (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.page.unit << " " << c.page.width << " x " << c.page.height;
    }
}

} // namespace
