// The form pages mode on the fixture job: the groups list hands its
// selection to the pages view, the set-design command reaches the document
// through the group design dialog, and the pages are drawn as they print, or
// as the group photo alone when the design cannot be used.
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/ui/GroupFormFrame.h"

#include "GoldenImage.h"
#include "GroupPageFixture.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupDesignDlg.h"
#include "Velmor/groups/ui/GroupFormImagesView.h"
#include "Velmor/groups/ui/GroupFormListView.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "platform/registry/Profile.h"
#include "Velmor/document/JobSubjects.h"

#include <QAction>
#include <QApplication>
#include <QPaintEvent>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace grouppagetest;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

class FormPages : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        // Class 4A: its own photo, cropped, and a design the library lacks.
        m_Class4 = m_Doc.Subjects().NewFolder(m_School, "Class 4A", {});
        m_Photo4 = m_Doc.Images()
                       .StoreNewImage(testsupport::BitmapOf(GroupPhoto(300, 240)).get(), false, {})
                       .id;
        m_Doc.Images().InsertImage(-1, m_Photo4, m_Dir.file("class-4a.jpg"), false, {});
        m_Doc.Images().SetImageCropScale(m_Photo4, CropScale{0.1, -0.1, 0.7});
        GroupImages images;
        images.Add(GroupImageEntry{m_Photo4, {}, {}});
        m_Group4 = m_Doc.AddGroup(m_Class4, GroupCopies(), images);
        m_Doc.SetGroupDesign(m_Group4, "Not In The Library");
        // Class 5C: no photo, no design.
        m_Class5 = m_Doc.Subjects().NewFolder(m_School, "Class 5C", {});
        m_Group5 = m_Doc.AddGroup(m_Class5, GroupCopies(), GroupImages());

        // Each test starts as the program's first run does.
        WriteProfileString("Group Form Frame2", nullptr, nullptr);
        m_Frame = std::make_unique<CGroupFormFrame>(&m_Doc);
        m_Frame->resize(800, 450);
    }
    void TearDown() override
    {
        m_Frame.reset();
        GroupPageJob::TearDown();
    }

    CGroupsListCtl& List() { return m_Frame->GetListView().GetList(); }
    CGroupFormImagesView& Pages() { return m_Frame->GetImagesView(); }

    // Selects the rows as Ctrl+clicks do, each telling the list's owner.
    void SelectRows(std::initializer_list<std::int32_t> rows)
    {
        CGridCtrl& grid = List().GetGrid();
        grid.ForgetPreviousSelection();
        grid.ClearSelection();
        for (const std::int32_t row : rows) {
            grid.KeepSelectionInNext();
            grid.SetFocusCell(row, 0);
            grid.SetSelectedRows(GridCellRange{row, 0, row, 0});
        }
    }

    std::vector<std::string> Shown() { return *Pages().GetGroups(); }

    bool DesignCommandEnabled()
    {
        ui::CCmdUI state(ID_SET_GROUP_DESIGN);
        ui::UpdateCommandUI(*m_Frame, state);
        return state.IsEnabled();
    }

    // Runs the set-design command; act sees the dialog while it is open and
    // ends it.
    void RunDesignCommand(const std::function<void(CGroupDesignDlg&)>& act)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CGroupDesignDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            act(*dialog);
        });
        EXPECT_TRUE(ui::ExecuteCommand(*m_Frame, ID_SET_GROUP_DESIGN));
        EXPECT_TRUE(seen);
    }

    // Highlights the template's button as a click does.
    static void ChooseTemplate(CGroupDesignDlg& dialog, const std::string& name)
    {
        const std::vector<std::string> names = dialog.GetTemplateNames();
        const auto at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end()) << name;
        dialog.GetTemplates().FocusAndSelectRow(std::int32_t(at - names.begin()), true);
    }

    void AddTemplates(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            WriteGroupTemplate(m_Dir.file(std::string("templates/groups/") + name + ".hgt"),
                               FrameSize(UnitInch, 10, 8));
        RescanDesignLibrary(true);
    }

    std::string m_Class4, m_Photo4, m_Group4, m_Class5, m_Group5;
    std::unique_ptr<CGroupFormFrame> m_Frame;
};

TEST_F(FormPages, TheListShowsEveryGroupByFolderPathAndHandsOnTheSelectionInRowOrder)
{
    CGroupsListCtl& list = List();
    ASSERT_EQ(list.GetGrid().GetRowCount(), 3);
    EXPECT_EQ(list.GetGrid().GetItemText(0, 0), "Northfield School, Class 3B");
    EXPECT_EQ(list.GetRowGroup(0), m_Group);
    EXPECT_EQ(list.GetRowGroup(1), m_Group4);
    EXPECT_EQ(list.GetRowGroup(2), m_Group5);
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(DesignCommandEnabled());

    // Picked last row first: the pages follow the list's order.
    SelectRows({2, 0});
    EXPECT_EQ(Shown(), (std::vector<std::string>{m_Group, m_Group5}));
    EXPECT_EQ(*m_Frame->GetSelectedGroups().ids, Shown());
    EXPECT_EQ(Pages().GetCells().GetCellCount(), 2);
    EXPECT_TRUE(DesignCommandEnabled());

    SelectRows({});
    EXPECT_EQ(Pages().GetCells().GetCellCount(), 0);
    EXPECT_FALSE(DesignCommandEnabled());

    // Moving the selection from code tells nobody; an unknown id is refused.
    EXPECT_TRUE(list.SelectGroup(m_Group4));
    EXPECT_EQ(*list.GetSelectedGroups(), std::vector<std::string>{m_Group4});
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(list.SelectGroup("no such group"));
    EXPECT_EQ(*list.GetSelectedGroups(), std::vector<std::string>{m_Group4});
}

TEST_F(FormPages, TheListAndThePagesFollowTheJob)
{
    SelectRows({0, 1});
    ASSERT_EQ(Pages().GetCells().GetCellCount(), 2);

    // Two folders of one name give two rows of equal text.
    const std::string twin = m_Doc.Subjects().NewFolder(m_School, "Class 3B", {});
    const std::string twinGroup = m_Doc.AddGroup(twin, GroupCopies(), GroupImages());
    ASSERT_EQ(List().GetGrid().GetRowCount(), 4);
    EXPECT_EQ(List().GetGrid().GetItemText(0, 0), List().GetGrid().GetItemText(1, 0));
    EXPECT_EQ((std::set<std::string>{List().GetRowGroup(0), List().GetRowGroup(1)}),
              (std::set<std::string>{m_Group, twinGroup}));
    // The refill tells nobody: the pages keep the last selection handed
    // over, and the list selects those groups again.
    EXPECT_EQ(Shown(), (std::vector<std::string>{m_Group, m_Group4}));
    const std::vector<std::string> reselected = *List().GetSelectedGroups();
    EXPECT_EQ(std::set<std::string>(reselected.begin(), reselected.end()),
              (std::set<std::string>{m_Group, m_Group4}));

    m_Doc.RemoveGroup(twinGroup);
    EXPECT_EQ(List().GetGrid().GetRowCount(), 3);

    m_Doc.FireDocumentEvent(FileClosingEvent());
    EXPECT_EQ(List().GetGrid().GetRowCount(), 0);
    m_Doc.FireDocumentEvent(FileCloseEvent());
    EXPECT_EQ(Pages().GetCells().GetCellCount(), 0);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(FormPages, AChangedGroupRepaintsItsCellOnly)
{
    CGroupFormImagesView view(&m_Doc);
    view.resize(400, 360);
    view.show();
    view.SetGroups(GroupSelection{0, SharedStringVector(std::vector<std::string>{m_Group})});
    QApplication::processEvents();
    PaintCounter paints(&view.GetCells());

    m_Doc.FireDocumentEvent(GroupChangedEvent(m_Group4));
    QApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    m_Doc.FireDocumentEvent(GroupChangedEvent(m_Group));
    QApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
}

TEST_F(FormPages, TheDesignDialogSetsTheChosenDesignOnEverySelectedGroup)
{
    AddTemplates({"A", "B", "C"});
    m_Doc.SetGroupDesign(m_Group, "A");
    m_Doc.SetGroupDesign(m_Group4, "A");
    m_Doc.SetGroupDesign(m_Group5, "B");
    m_Frame->show();
    SelectRows({0, 1, 2});
    QApplication::processEvents();
    PaintCounter paints(&Pages().GetCells());

    // Cancel changes nothing.
    RunDesignCommand([](CGroupDesignDlg& dialog) {
        EXPECT_EQ(dialog.GetChosenDesign(), "");
        ChooseTemplate(dialog, "C");
        dialog.reject();
    });
    EXPECT_EQ(m_Doc.GetGroup(m_Group5).design, "B");

    RunDesignCommand([](CGroupDesignDlg& dialog) {
        EXPECT_EQ(dialog.GetChosenDesign(), "");
        EXPECT_EQ(dialog.GetPreview().GetComposite(), nullptr);
        ChooseTemplate(dialog, "C");
        EXPECT_EQ(dialog.GetChosenDesign(), "C");
        EXPECT_NE(dialog.GetPreview().GetComposite(), nullptr);
        dialog.accept();
    });
    for (const std::string& group : {m_Group, m_Group4, m_Group5})
        EXPECT_EQ(m_Doc.GetGroup(group).design, "C") << group;
    QApplication::processEvents();
    EXPECT_GE(paints.count, 1);

    // All share C now: the dialog starts on it, and OK without a pick keeps it.
    RunDesignCommand([](CGroupDesignDlg& dialog) {
        EXPECT_EQ(dialog.GetChosenDesign(), "C");
        EXPECT_NE(dialog.GetPreview().GetComposite(), nullptr);
        dialog.accept();
    });
    EXPECT_EQ(m_Doc.GetGroup(m_Group).design, "C");
}

TEST_F(FormPages, GroupsRemovedSinceTheSelectionArePassedOver)
{
    AddTemplates({"A", "C"});
    m_Doc.SetGroupDesign(m_Group, "A");
    m_Doc.SetGroupDesign(m_Group5, "A");
    SelectRows({0, 1, 2});
    m_Doc.RemoveGroup(m_Group4);
    // The list refilled without telling; the frame still holds the old ids.
    ASSERT_EQ(m_Frame->GetSelectedGroups().ids.GetCount(), 3u);

    RunDesignCommand([](CGroupDesignDlg& dialog) {
        EXPECT_EQ(dialog.GetChosenDesign(), "A");
        ChooseTemplate(dialog, "C");
        dialog.accept();
    });
    EXPECT_EQ(m_Doc.GetGroup(m_Group).design, "C");
    EXPECT_EQ(m_Doc.GetGroup(m_Group5).design, "C");
}

TEST_F(FormPages, AFirstStartGivesTheListThreeTenthsOfTheWidth)
{
    m_Frame->show();
    QApplication::processEvents();
    int width = 0, minimum = 0;
    m_Frame->GetSplitter().GetColumnInfo(0, width, minimum);
    EXPECT_EQ(width, m_Frame->width() * 3 / 10);
    EXPECT_GT(minimum, 0);
    // The tool bar's commands, the design button disabled without a selection.
    std::vector<int> ids;
    for (QAction* action : m_Frame->GetToolBar()->actions())
        ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
    EXPECT_EQ(ids, (std::vector<int>{57601, 57603, 0, 33903, 0, 32822}));
    QAction* design = m_Frame->GetToolBar()->actions().at(3);
    EXPECT_FALSE(design->isEnabled());
    EXPECT_EQ(design->toolTip(), "Group Design");
    SelectRows({0});
    EXPECT_TRUE(design->isEnabled());
}

// The pictures: the mode showing the fixture's class, and the class whose
// design the library lacks showing its cropped photo alone.
TEST_F(FormPages, TheModeShowsTheGroupPageAsItPrints)
{
    m_Frame->show();
    SelectRows({0});
    QApplication::processEvents();
    EXPECT_TRUE(testsupport::MatchesGolden(
        m_Frame->grab().toImage(), VELMOR_TEST_DATA "/groups/form-pages-mode.png", 24, 800));
}

TEST_F(FormPages, AGroupWithoutAUsableDesignShowsItsPhoto)
{
    CGroupFormImagesView view(&m_Doc);
    view.resize(400, 360);
    view.SetGroups(GroupSelection{0, SharedStringVector(std::vector<std::string>{m_Group4})});
    const QImage picture = view.grab().toImage();
    EXPECT_TRUE(testsupport::MatchesGolden(picture, VELMOR_TEST_DATA "/groups/form-pages-photo.png",
                                           24, 200));
    // The photo's frame is sunken; the page area around it is the grey face.
    const Rect cell = view.GetCells().GetSlotRect(0);
    EXPECT_EQ(picture.pixelColor(cell.left + 3, cell.top + 3), QColor(0xC0, 0xC0, 0xC0));

    // Without photo and design: the grey cell and its caption only.
    view.SetGroups(GroupSelection{0, SharedStringVector(std::vector<std::string>{m_Group5})});
    const QImage empty = view.grab().toImage();
    const Rect page = view.GetMetrics().PageRect(cell);
    for (const QPoint at : {QPoint(page.left + 5, page.top + 5),
                            QPoint((page.left + page.right) / 2, (page.top + page.bottom) / 2)})
        EXPECT_EQ(empty.pixelColor(at), QColor(0xC0, 0xC0, 0xC0));
}

} // namespace
