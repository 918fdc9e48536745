// The images view's arrangement: the stored settings, the cell counts they
// give, and the four buttons of the view's own tool bar.
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ui/ImagesView.h"

#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/controls/CellSizeCtrl.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImageCorrectResources.h"
#include "platform/registry/Profile.h"

#include <QAction>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

TEST(ArrangeSettings, LoadRulesAndCellCounts)
{
    // The first four columns are what the profile holds, the last four what Load() must make of
    // it. When a lock is dropped both sizes become 1, so the stored height of 80 in the third row
    // is not kept.
    const struct
    {
        int arrange, isLocked, lockedX, lockedY;
        int wantArrange;
        bool wantLocked;
        int wantX, wantY;
    } loads[] = {
        {1, 0, 0, 0, 1, false, 1, 1},
        {2, 0, 0, 0, 0, false, 1, 1},      // only 1 is the grid
        {0, 1, 0, 80, 0, false, 1, 1},     // a lock without a width is dropped
        {1, 7, 100, 80, 1, true, 100, 80}, // any nonzero locks
    };
    for (const auto& l : loads) {
        // All four values are written for every row, so no row depends on what the one before it
        // left in the profile.
        WriteProfileInt("Test\\Arrange", "CellArrange", l.arrange);
        WriteProfileInt("Test\\Arrange", "CellIsLocked", l.isLocked);
        WriteProfileInt("Test\\Arrange", "CellLockedX", l.lockedX);
        WriteProfileInt("Test\\Arrange", "CellLockedY", l.lockedY);
        ArrangeSettings loaded;
        loaded.Load("Test\\Arrange", "Cell");
        EXPECT_EQ(loaded.Arrange, l.wantArrange) << l.arrange;
        EXPECT_EQ(loaded.IsLocked, l.wantLocked) << l.isLocked;
        EXPECT_EQ(loaded.LockedX, l.wantX);
        EXPECT_EQ(loaded.LockedY, l.wantY);
    }

    // With a lock the counts come from whole cells that fit: 450 / 100 gives 4 and 250 / 80 gives
    // 3, the remainders dropped. The second row cuts that to the limits 3 and 2. In the third
    // nothing fits, 90 / 100 being 0, and the counts are raised to 1.
    const struct
    {
        int lockedX, lockedY, width, height, maxAcross, maxDown;
        Size want;
    } counts[] = {
        {100, 80, 450, 250, 10, 10, {4, 3}},
        {100, 80, 450, 250, 3, 2, {3, 2}},
        {100, 80, 90, 70, 10, 10, {1, 1}},
    };
    for (const auto& c : counts) {
        ArrangeSettings arrange;
        arrange.IsLocked = true;
        arrange.LockedX = c.lockedX;
        arrange.LockedY = c.lockedY;
        EXPECT_EQ(arrange.GetCellCounts(c.width, c.height, c.maxAcross, c.maxDown), c.want);
        // A locked calculation also writes its result back into NoAcross, so the stored grid
        // follows the size of the view.
        EXPECT_EQ(arrange.NoAcross, c.want.cx);
    }
    // One cell keeps the grid's counts for when the grid comes back.
    ArrangeSettings arrange;
    // Arrange 0 answers 1 x 1 without touching the stored 5 and 4, and Arrange 1 returns them.
    // Without a lock the 600 x 400 size plays no part.
    arrange.NoAcross = 5;
    arrange.NoDown = 4;
    arrange.Arrange = 0;
    EXPECT_EQ(arrange.GetCellCounts(600, 400, 10, 10), (Size{1, 1}));
    arrange.Arrange = 1;
    EXPECT_EQ(arrange.GetCellCounts(600, 400, 10, 10), (Size{5, 4}));
}

// Runs the view's commands as its tool bar and popup would, and compares three things: the stored
// settings from GetArrange(), the layout the list really has, and the state of the commands and
// buttons.
class ImagesViewArrangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
        // Twelve entries fill the largest grid that is chosen here, 4 x 3.
        for (int i = 0; i < 12; ++i)
            m_Doc.Images().InsertImage(-1, "", "", false, {});
        m_View = std::make_unique<CGroupImagesView>(&m_Doc);
        // The reference reaches into the view's own settings. They are set back to defaults first,
        // so the tests start from 3 x 2 whatever the view began with, and RecalcLayout() below
        // brings them into the list.
        ArrangeSettings& arrange = m_View->GetArrange();
        arrange = ArrangeSettings{};
        arrange.NoAcross = 3;
        arrange.NoDown = 2;
        m_View->resize(600, 400);
        m_View->RecalcLayout();
        m_View->SetActive(true);
        m_View->SetMode(CGroupImagesView::ModeAll);
        m_View->OnFileOpen();
        // Takes the place of the popup while ID_CELL_COUNT runs. It notes the counts the popup
        // came up with and, if m_Choice is set, picks those as a user would; without a choice the
        // popup is left as it was offered.
        m_View->SetCellPopupRunner([this](CCellSizeCtrl& popup, QPoint, QWidget* parent) {
            EXPECT_EQ(parent, m_View.get());
            m_Offered = Size{popup.GetAcross(), popup.GetDown()};
            if (m_Choice)
                popup.SetLayout(m_Choice->cx, m_Choice->cy);
        });
    }
    void TearDown() override { m_View.reset(); }

    // Asks the view for the state of a command without running it, so the answer is current even
    // when the tool bar has not been updated.
    ui::CCmdUI State(UINT id)
    {
        ui::CCmdUI state(id);
        ui::UpdateCommandUI(*m_View, state);
        return state;
    }
    // Matches on the command id kept in the action's data and passes over separators. Null means
    // that the bar has no such button.
    QAction* Button(UINT id)
    {
        for (QAction* action : m_View->GetViewToolBar().actions())
            if (!action->isSeparator() && UINT(action->data().toInt()) == id)
                return action;
        return nullptr;
    }
    // The counts the list uses now, which differ from NoAcross and NoDown while one cell is shown.
    Size Layout() { return {m_View->GetList().GetAcross(), m_View->GetList().GetDown()}; }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::unique_ptr<CGroupImagesView> m_View;
    std::optional<Size> m_Choice;
    Size m_Offered{};
};

TEST_F(ImagesViewArrangeTest, OneCellAndGridButtons)
{
    // The bar's buttons in order, a separator between the pairs.
    const QList<QAction*> actions = m_View->GetViewToolBar().actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions[2]->isSeparator());
    for (const UINT id : {ID_CELL_ONE, ID_CELL_GRID, ID_CELL_COUNT, ID_CELL_LOCK})
        ASSERT_NE(Button(id), nullptr) << id;

    EXPECT_TRUE(State(ID_CELL_GRID).IsChecked());
    EXPECT_FALSE(State(ID_CELL_ONE).IsChecked());
    // UpdateViewToolBar() is not called in between, so the command itself must leave the marks of
    // both buttons right.
    Button(ID_CELL_ONE)->trigger();
    EXPECT_EQ(Layout(), (Size{1, 1}));
    EXPECT_TRUE(Button(ID_CELL_ONE)->isChecked());
    EXPECT_FALSE(Button(ID_CELL_GRID)->isChecked());
    Button(ID_CELL_GRID)->trigger();
    EXPECT_EQ(Layout(), (Size{3, 2}));

    // The clone tool greys all four.
    m_View->SetTool(CImagesView::ToolClone);
    // State() asks the view afresh, but the buttons keep what the last update gave them, so the
    // bar is updated before both are compared.
    m_View->UpdateViewToolBar();
    for (const UINT id : {ID_CELL_ONE, ID_CELL_GRID, ID_CELL_COUNT, ID_CELL_LOCK}) {
        EXPECT_FALSE(State(id).IsEnabled()) << id;
        EXPECT_FALSE(Button(id)->isEnabled()) << id;
    }
    // A greyed command is refused with false and does not run, so the arrangement is still the
    // grid.
    EXPECT_FALSE(ui::ExecuteCommand(*m_View, ID_CELL_ONE));
    EXPECT_EQ(m_View->GetArrange().Arrange, 1);
}

TEST_F(ImagesViewArrangeTest, TheLockTakesTheCellSizeAndGreysThePopup)
{
    // Measured before locking, because the locked size is this area divided by the current 3 x 2
    // counts in whole pixels. An area 600 wide would give cells of 200.
    const QRect client = m_View->GetList().contentsRect();
    EXPECT_TRUE(State(ID_CELL_LOCK).IsEnabled());
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_CELL_LOCK));
    // A reference to the live settings: the checks after the resize and after unlocking read the
    // new values through it.
    const ArrangeSettings& arrange = m_View->GetArrange();
    EXPECT_TRUE(arrange.IsLocked);
    EXPECT_EQ(arrange.LockedX, client.width() / 3);
    EXPECT_EQ(arrange.LockedY, client.height() / 2);
    EXPECT_TRUE(State(ID_CELL_LOCK).IsChecked());
    EXPECT_FALSE(State(ID_CELL_COUNT).IsEnabled());

    // Locked, the counts follow the view's size.
    m_View->resize(900, 400);
    m_View->RecalcLayout();
    // The cell size stays and the count changes. With cells of 200 an area 900 wide would hold 4
    // across.
    EXPECT_EQ(Layout().cx, m_View->GetList().contentsRect().width() / arrange.LockedX);

    // The same command takes the lock off again, and with it the greying of the popup.
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_CELL_LOCK));
    EXPECT_FALSE(arrange.IsLocked);
    EXPECT_TRUE(State(ID_CELL_COUNT).IsEnabled());
}

TEST_F(ImagesViewArrangeTest, ThePopupChoosesTheGrid)
{
    // It offers the current counts and sets what was chosen.
    m_Choice = Size{4, 3};
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_CELL_COUNT));
    EXPECT_EQ(m_Offered, (Size{3, 2}));
    EXPECT_EQ(Layout(), (Size{4, 3}));
    EXPECT_EQ(m_View->GetArrange().NoAcross, 4);
    EXPECT_EQ(m_View->GetArrange().NoDown, 3);

    // 1 x 1 is one cell, keeping the grid for the grid button.
    m_Choice = Size{1, 1};
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_CELL_COUNT));
    // Choosing 1 x 1 sets Arrange to 0 and leaves the 4 x 3 in NoAcross and NoDown, which is why
    // the grid button can bring it back below.
    EXPECT_EQ(Layout(), (Size{1, 1}));
    EXPECT_EQ(m_View->GetArrange().Arrange, 0);
    EXPECT_EQ(m_View->GetArrange().NoAcross, 4);
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_CELL_GRID));
    EXPECT_EQ(Layout(), (Size{4, 3}));

    // Closed without a change: the offered grid again.
    m_Choice.reset();
    // One cell is set directly, so the popup has to offer the stored 4 x 3 and not 1 x 1. With no
    // choice made the command takes over what was offered, which turns the grid on again.
    m_View->GetArrange().Arrange = 0;
    ASSERT_TRUE(ui::ExecuteCommand(*m_View, ID_CELL_COUNT));
    EXPECT_EQ(m_View->GetArrange().Arrange, 1);
    EXPECT_EQ(Layout(), (Size{4, 3}));
}

} // namespace
