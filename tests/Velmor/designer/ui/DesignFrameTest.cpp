// The designer mode on the class group template: opening and saving through
// the frame, selecting with the mouse, Tab and a marquee, moving by drag and
// by arrow keys, resizing by a handle, turning through the tool bar, the
// grid's snap, the save question, and the picture of a selection.
#include "Velmor/designer/ui/DesignFrame.h"

#include "DesignTestSupport.h"
#include "DesignerWindow.h"
#include "GoldenImage.h"
#include "GroupPageFixture.h"
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignCanvas.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/designer/ui/DesignToolsBar.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/ShellResources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/StringTable.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace mzrImage;

namespace {

// Items of the page in drawing order (item list index = this + 1).
enum
{
    Banner,
    Title,
    Teacher,
    Photo,
    Names
};

class Designer : public DesignerWindow
{
protected:
    void SetUp() override
    {
        DesignerWindow::SetUp();
        m_Path = m_Dir.file("Class Group.hgt");
        grouppagetest::WriteGroupTemplate(m_Path, FrameSize(UnitInch, 10, 8));
    }

    void Open()
    {
        ui::ModalHook hook([this](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {m_Path}};
            return std::nullopt;
        });
        m_Frame->OnOpen();
        ASSERT_TRUE(m_Frame->GetTemplate());
        QApplication::processEvents();
    }

    CDesignToolsDlg& Bar() { return *m_Frame->GetToolsBar(); }
    ComPtr<ICompositeDocument> Page() { return m_Frame->GetTemplate()->GetComposite(true); }
    TMzrFrame FrameOf(int index) { return Page()->GetItemFrame(Variant::FromI4(index)); }
    // The item's rectangle on the canvas.
    QRect RectOf(int index)
    {
        const Rect r = Canvas()
                           .GetItemList()
                           ->GetItem(Variant::FromI4(index + 1))
                           ->GetDisplayFrame()
                           .GetBoundingFrame()
                           .GetRect();
        return QRect(r.left, r.top, r.Width(), r.Height());
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, at, modifiers);
        Mouse(QEvent::MouseButtonRelease, at, modifiers);
    }
    void Drag(QPoint from, QPoint to, int steps = 4,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from, modifiers);
        for (int i = 1; i <= steps; ++i)
            Mouse(QEvent::MouseMove, from + (to - from) * i / steps, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, modifiers);
    }
    std::size_t Selected() { return Canvas().GetSelection().GetSize(); }
    bool IsSelected(int index)
    {
        return Canvas().GetSelection().Contains(
            Canvas().GetItemList()->GetItem(Variant::FromI4(index + 1)).get());
    }
    double PixelsPerInchX() { return Canvas().GetPageRect().Width() / 10.0; }

    testsupport::TempDir m_Dir;
    std::string m_Path;
};

TEST_F(Designer, NewOpenAndSaveFollowTheTemplateAndTheTitle)
{
    const std::string app = LoadString(IDS_APPLICATION_NAME);
    ui::CCmdUI save(ID_DESIGN_SAVE);
    ui::UpdateCommandUI(*m_Frame, save);
    EXPECT_FALSE(save.IsEnabled());

    Open();
    EXPECT_EQ(m_Top->windowTitle().toStdString(), app + " - " + m_Path);
    EXPECT_EQ(Canvas().GetItemList()->GetCount(), 6);
    ui::UpdateCommandUI(*m_Frame, save);
    EXPECT_TRUE(save.IsEnabled());
    ui::CCmdUI versions(ID_DESIGN_MAKE_VERSIONS);
    ui::UpdateCommandUI(*m_Frame, versions);
    EXPECT_TRUE(versions.IsEnabled());

    {
        ui::ModalHook hook;
        m_Frame->OnNew(); // the fixed kind asks nothing
        EXPECT_TRUE(hook.Questions().empty());
    }
    EXPECT_EQ(m_Top->windowTitle().toStdString(), app);
    EXPECT_EQ(Canvas().GetItemList()->GetCount(), 1); // an empty page: the root item
}

TEST_F(Designer, ClickShiftTabAndMarqueeSelect)
{
    Open();
    Click(RectOf(Photo).center());
    EXPECT_EQ(Selected(), 1u);
    EXPECT_TRUE(IsSelected(Photo));
    // The tool bar shows the photo in the page's inches.
    EXPECT_EQ(Bar().GetMode(), CDesignToolsDlg::ShowObject);
    EXPECT_EQ(Bar().UnitsList()->currentText(), "inch");
    EXPECT_EQ(Bar().WidthEdit()->text(), "8.00");
    EXPECT_EQ(Bar().OffsetX()->text(), "1.00");
    EXPECT_EQ(Bar().OffsetY()->text(), "1.68");

    Click(RectOf(Teacher).center(), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), 2u);
    EXPECT_EQ(Bar().GetMode(), CDesignToolsDlg::ShowNothing);
    EXPECT_FALSE(Bar().WidthEdit()->isEnabled());

    // Shift+click on the page while objects are selected does nothing.
    Click(PagePoint(0.02, 0.3), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), 2u);

    // A click on the page selects the page itself; Tab wraps to the top.
    Click(PagePoint(0.02, 0.3));
    EXPECT_EQ(Selected(), 1u);
    EXPECT_EQ(Canvas().GetOutline().m_HandleStyle, 2);
    EXPECT_EQ(Bar().GetMode(), CDesignToolsDlg::ShowPage);
    QTest::keyClick(&Canvas(), Qt::Key_Tab);
    EXPECT_TRUE(IsSelected(Names));
    QTest::keyClick(&Canvas(), Qt::Key_Backtab);
    EXPECT_EQ(Canvas().GetSelection().GetAt(0),
              Canvas().GetItemList()->GetItem(Variant::FromI4(0)).get());

    // A marquee from right to left over the top of the page takes the
    // objects whose centres it holds.
    Drag(PagePoint(0.98, 0.25), PagePoint(0.02, 0.01));
    EXPECT_EQ(Selected(), 3u);
    EXPECT_TRUE(IsSelected(Banner) && IsSelected(Title) && IsSelected(Teacher));
    // A marquee of no width changes nothing.
    Drag(PagePoint(0.02, 0.3), PagePoint(0.02, 0.9));
    EXPECT_EQ(Selected(), 1u); // the press selected the page
}

TEST_F(Designer, CtrlClickStepsDownTheStackAndDeleteRemoves)
{
    Open();
    const QPoint title = RectOf(Title).center();
    const auto root = [this] { return Canvas().GetItemList()->GetItem(Variant::FromI4(0)).get(); };
    Click(title, Qt::ControlModifier);
    EXPECT_TRUE(IsSelected(Title));
    Click(title, Qt::ControlModifier);
    EXPECT_TRUE(IsSelected(Banner));
    EXPECT_EQ(Selected(), 1u);
    Click(title, Qt::ControlModifier);
    EXPECT_EQ(Canvas().GetSelection().GetAt(0), root());
    ui::CCmdUI clear(ID_EDIT_CLEAR);
    ui::UpdateCommandUI(*m_Frame, clear);
    EXPECT_FALSE(clear.IsEnabled()); // the page cannot be deleted
    Click(title, Qt::ControlModifier);
    EXPECT_TRUE(IsSelected(Title));

    // Ctrl+Tab adds the next object down and never reaches the page.
    QTest::keyClick(&Canvas(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Selected(), 2u);
    EXPECT_TRUE(IsSelected(Banner));
    QTest::keyClick(&Canvas(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(IsSelected(Names)); // wrapped past the page to the top

    ui::ExecuteCommand(*m_Frame, ID_EDIT_CLEAR);
    EXPECT_EQ(Page()->GetCount(), 2);
    EXPECT_TRUE(Canvas().GetSelection().IsEmpty());
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
}

TEST_F(Designer, DragAndArrowKeysMoveWithoutRedrawingThePagePerMove)
{
    Open();
    const TMzrFrame before = FrameOf(Photo);
    const QPoint start = RectOf(Photo).center();
    Click(start);
    const int renders = Canvas().GetPageRenders();
    Drag(start, start + QPoint(60, 24), 6);
    const TMzrFrame after = FrameOf(Photo);
    // The box's anchor lands on the pointer's pixel.
    const Rect& page = Canvas().GetPageRect();
    EXPECT_NEAR(after.cx - before.cx, 60.0 / page.Width(), 1.0 / page.Width());
    EXPECT_NEAR(after.cy - before.cy, 24.0 / page.Height(), 1.0 / page.Height());
    EXPECT_EQ(after.width, before.width);
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
    EXPECT_FALSE(m_Frame->GetView()->IsBatch());
    // The page without the photo at the press, then the page at the drop.
    Canvas().RenderPicture();
    EXPECT_LE(Canvas().GetPageRenders() - renders, 2);

    // Arrow keys: 0.1 inch, ten of them with Ctrl; Shift grows.
    QTest::keyClick(&Canvas(), Qt::Key_Right);
    EXPECT_NEAR(FrameOf(Photo).cx - after.cx, 0.01, 1e-9);
    QTest::keyClick(&Canvas(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_NEAR(FrameOf(Photo).cy - after.cy, -0.125, 1e-9);
    const TMzrFrame grown = FrameOf(Photo);
    QTest::keyClick(&Canvas(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(FrameOf(Photo).height - grown.height, 0.0125, 1e-9);
    EXPECT_NEAR(FrameOf(Photo).cy - grown.cy, 0.00625, 1e-9);
    EXPECT_EQ(FrameOf(Photo).width, grown.width);
}

TEST_F(Designer, ResizeByHandleScalesTheBox)
{
    Open();
    const TMzrFrame before = FrameOf(Photo);
    Click(RectOf(Photo).center());
    const Rect handle = Canvas().GetOutline().GetHandle(5);
    const QPoint at((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2);
    Drag(at, at + QPoint(30, -20));
    const TMzrFrame after = FrameOf(Photo);
    // The dragged corner follows the pointer (the press was within a pixel
    // or two of it, inside the handle).
    const Rect& page = Canvas().GetPageRect();
    const double px = 1.0 / page.Width(), py = 1.0 / page.Height();
    EXPECT_NEAR(after.width - before.width, 30 * px, 2 * px);
    EXPECT_NEAR(after.height - before.height, -20 * py, 2 * py);
    EXPECT_NEAR(after.cx - before.cx, (after.width - before.width) / 2, 1e-9);
    EXPECT_NEAR(before.cx - before.width / 2, after.cx - after.width / 2, 1e-9); // left stays

    // A box pulled through its other edge changes nothing.
    Drag(at, at + QPoint(-2000, 0));
    EXPECT_EQ(FrameOf(Photo), after);
}

TEST_F(Designer, SnapMovesTheAnchorOntoTheGrid)
{
    GetDesignerSettings().snapToGrid = true;
    Open();
    EXPECT_TRUE(Canvas().SnapOn());
    EXPECT_DOUBLE_EQ(Canvas().GetGridX().minorUnits, 0.25); // an inch in four
    const QPoint start = RectOf(Teacher).center();
    Click(start);
    Drag(start, start + QPoint(37, 11));
    // The teacher's box centre (the press was in its middle third) lies on
    // a quarter inch.
    const TMzrFrame f = FrameOf(Teacher);
    const double x = f.cx * 10, y = f.cy * 8;
    EXPECT_NEAR(x * 4, std::round(x * 4), 1e-9);
    EXPECT_NEAR(y * 4, std::round(y * 4), 1e-9);

    // Rulers and grid off and on through the view's commands.
    const Rect withRulers = Canvas().GetPageRect();
    ui::ExecuteCommand(*m_Frame, ID_VIEW_RULERS);
    EXPECT_FALSE(Canvas().RulersShown());
    EXPECT_NE(Canvas().GetPageRect(), withRulers);
    ui::ExecuteCommand(*m_Frame, ID_VIEW_SNAP_TO_GRID);
    EXPECT_FALSE(Canvas().SnapOn());
    ui::ExecuteCommand(*m_Frame, ID_VIEW_GRID);
    EXPECT_TRUE(Canvas().GridShown());
    ui::CCmdUI grid(ID_VIEW_GRID);
    ui::UpdateCommandUI(*m_Frame, grid);
    EXPECT_TRUE(grid.IsChecked());
}

TEST_F(Designer, APageWithASideOfZeroShowsAndSnapsToNoGrid)
{
    // As a template file can hold it: the page is drawn, without a grid.
    grouppagetest::WriteGroupTemplate(m_Path, FrameSize(UnitInch, 0, 8));
    GetDesignerSettings().showGrid = true;
    GetDesignerSettings().snapToGrid = true;
    Open();
    ASSERT_FALSE(Canvas().GridShown());
    ASSERT_FALSE(Canvas().SnapOn());
    EXPECT_FALSE(Canvas().RenderPicture().isNull());
    // Also with the automatic spacing off: a spacing in percent of the side.
    GetDesignerSettings().gridAbsoluteAuto = false;
    GetDesignerSettings().gridAbsoluteUnits = 2;
    Canvas().UpdateGrid();
    ASSERT_FALSE(Canvas().GridShown());
    EXPECT_FALSE(Canvas().RenderPicture().isNull());
}

TEST_F(Designer, ToolBarTurnsAndAFailedApplyEndsTheStep)
{
    Open();
    Click(RectOf(Photo).center());
    Bar().AngleEdit()->setValue(-90);
    const TMzrFrame turned = FrameOf(Photo);
    EXPECT_NEAR(turned.rotation, 0.75, 1e-6);
    EXPECT_EQ(turned.unit, UnitInch); // written in the unit the bar shows
    EXPECT_NEAR(turned.cx, 5, 1e-9);
    EXPECT_FALSE(m_Frame->GetView()->IsBatch());

    // A width the engine refuses: the write fails, is reported, and the
    // step still ends.
    ui::ModalHook hook;
    Bar().WidthEdit()->setText("inf");
    Bar().ApplyButton()->setEnabled(true);
    Bar().ApplyButton()->click();
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_FALSE(m_Frame->GetView()->IsBatch());
}

TEST_F(Designer, ModifiedTemplateAsksBeforeNewAndExit)
{
    Open();
    Click(RectOf(Photo).center());
    QTest::keyClick(&Canvas(), Qt::Key_Left);
    CDesignTemplate* design = m_Frame->GetTemplate();
    ASSERT_TRUE(design->IsModified());
    {
        ui::ModalHook hook{IDCANCEL};
        m_Frame->OnNew();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Template design has not been saved. Save?");
        EXPECT_EQ(m_Frame->GetTemplate(), design);
    }
    {
        ui::ModalHook hook{IDCANCEL};
        ExitingEvent exiting;
        m_Frame->OnEvent(nullptr, exiting);
        EXPECT_EQ(exiting.m_Veto, 1);
    }
    // Yes saves; reopened, the photo is where it was left.
    const TMzrFrame moved = FrameOf(Photo);
    {
        ui::ModalHook hook{IDYES};
        m_Frame->OnNew();
    }
    EXPECT_NE(m_Frame->GetTemplate(), nullptr);
    Open();
    EXPECT_EQ(FrameOf(Photo), moved);
}

TEST_F(Designer, FailedSaveKeepsTheChangesAndTheFile)
{
    Open();
    Click(RectOf(Photo).center());
    QTest::keyClick(&Canvas(), Qt::Key_Down);
    const std::string before = testsupport::ReadFileBytes(m_Path);
    {
        TemplateStorageOpenerScope refusing(
            [](const std::string&, DWORD, bool, IStorage**) { return STG_E_ACCESSDENIED; });
        ui::ModalHook hook;
        ui::ExecuteCommand(*m_Frame, ID_DESIGN_SAVE);
        EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    }
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
    EXPECT_EQ(testsupport::ReadFileBytes(m_Path), before);
    ui::ExecuteCommand(*m_Frame, ID_DESIGN_SAVE);
    EXPECT_FALSE(m_Frame->GetTemplate()->IsModified());
}

// A design whose page cannot be read opens with no page shown, as in a window
// that showed none: nothing of the design shown before (its page, selection,
// undo steps or an armed insert tool) stays to be edited in its place.
TEST_F(Designer, OpenOfADesignWhosePageCannotBeReadShowsNoPage)
{
    Open();
    Click(RectOf(Photo).center());
    QTest::keyClick(&Canvas(), Qt::Key_Down);
    CDesignImageView& view = *m_Frame->GetView();
    ASSERT_TRUE(view.GetUndo().CanUndo());
    ui::ExecuteCommand(*m_Frame, ID_INSERT_TEXT);
    ASSERT_EQ(view.GetTool(), CDesignImageView::ToolText);
    m_Frame->GetTemplate()->SetModified(false);

    // Its page stream cut short.
    m_Path = m_Dir.file("Cut.hgt");
    grouppagetest::WriteGroupTemplate(m_Path, FrameSize(UnitInch, 10, 8));
    designtest::CutPageShort(m_Path);
    ui::ModalHook hook([this](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {m_Path}};
        return std::nullopt;
    });
    m_Frame->OnOpen();
    QApplication::processEvents();
    ASSERT_TRUE(m_Frame->GetTemplate());
    EXPECT_EQ(m_Frame->GetTemplate()->GetFileName(), m_Path);
    EXPECT_FALSE(view.GetShownPage());
    EXPECT_EQ(Selected(), 0u);
    EXPECT_FALSE(view.GetUndo().CanUndo());
    EXPECT_EQ(view.GetTool(), CDesignImageView::ToolNone);
    for (const UINT id : {ID_INSERT_TEXT, ID_INSERT_GRAPHIC, ID_EDIT_PASTE}) {
        ui::CCmdUI insert(id);
        ui::UpdateCommandUI(*m_Frame, insert);
        EXPECT_FALSE(insert.IsEnabled()) << id;
    }
    // One box, the open's: the file, why, and what was not read.
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_NE(hook.MessageBoxes()[0].text.find(m_Path), std::string::npos);
    EXPECT_NE(hook.MessageBoxes()[0].text.find("Not read: the page."), std::string::npos)
        << hook.MessageBoxes()[0].text;
}

TEST_F(Designer, SaveOfATemplateWrittenOverByAnotherProgramGoesToAFileNamed)
{
    Open();
    Click(RectOf(Photo).center());
    QTest::keyClick(&Canvas(), Qt::Key_Down);
    const TMzrFrame moved = FrameOf(Photo);
    // Another program copies another template onto the file.
    const std::string other = m_Dir.file("Other.hgt");
    const FrameSize vertical(UnitInch, 8, 10);
    grouppagetest::WriteGroupTemplate(other, FrameSize(UnitInch, 10, 8), &vertical);
    const std::string otherBytes = testsupport::ReadFileBytes(other);
    testsupport::WriteFileBytes(m_Path, otherBytes);
    const std::string mine = m_Dir.file("Mine.hgt");
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {mine}};
        return ui::ModalAnswer{IDYES, {}};
    });
    ui::ExecuteCommand(*m_Frame, ID_DESIGN_SAVE);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_NE(hook.MessageBoxes()[0].text.find("The file " + m_Path + " no longer holds"),
              std::string::npos)
        << hook.MessageBoxes()[0].text;
    EXPECT_EQ(testsupport::ReadFileBytes(m_Path), otherBytes);
    EXPECT_FALSE(m_Frame->GetTemplate()->IsModified());
    EXPECT_EQ(m_Top->windowTitle().toStdString(), LoadString(IDS_APPLICATION_NAME) + " - " + mine);
    m_Path = mine;
    Open();
    EXPECT_EQ(FrameOf(Photo), moved);
}

TEST_F(Designer, SelectionPictureMatchesTheReviewedOne)
{
    GetDesignerSettings().showGrid = true;
    Open();
    Click(RectOf(Photo).center());
    Click(RectOf(Title).center(), Qt::ShiftModifier);
    const QImage picture = Canvas().RenderPicture();
    EXPECT_TRUE(testsupport::MatchesGolden(
        picture, VELMOR_TEST_DATA "/designer/designer-selection.png", 24, 400));
}

} // namespace
