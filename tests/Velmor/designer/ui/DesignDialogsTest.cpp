// The designer's dialogs for a new template's kind, the template's
// properties and its cut marks, and the cut marks command of the view.
#include "Velmor/designer/ui/CutMarksDlg.h"
#include "Velmor/designer/ui/DesignNewDlg.h"

#include "Velmor/controls/GridCtrl.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/ui/DesignFrame.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/shell/ShellResources.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using mzrImage::UnitInch;
using mzrImage::UnitMillimetre;

namespace {

CutMarks Marks(std::int32_t unit, std::initializer_list<CutMark> marks, bool orientation = true)
{
    // The marks are stored in the order given, unsorted, so a test can show what the dialog does
    // with their order.
    CutMarks result;
    result.SetUnit(unit);
    result.SetOrientation(orientation);
    result.EditMarks() = marks;
    return result;
}

std::vector<double> Positions(const CutMarks& marks)
{
    // Keeps the stored order, so comparing the result checks the sorting as well as the values.
    std::vector<double> positions;
    for (const CutMark& mark : marks.GetMarks())
        positions.push_back(mark.position);
    return positions;
}

TEST(DesignNewDlg, EachButtonChoosesItsKind)
{
    const std::pair<int, DesignKind> cases[] = {
        {3078, DesignPackLayout},     {3079, DesignPackPlate},     {3080, DesignPackPlateSized},
        {3081, DesignSheetLayout},    {3105, DesignCompositePage}, {3106, DesignCompositeBlock},
        {3107, DesignCompositeBoard}, {3415, DesignSubjectStrip},  {3416, DesignFolderHeader},
    };
    for (const auto& [id, kind] : cases) {
        // A click ends the dialog, so each kind needs a fresh one.
        CDesignNewDlg dialog;
        // The buttons are found by object name, which is the command number written in decimal.
        auto* button = dialog.findChild<QPushButton*>(QString::number(id));
        ASSERT_TRUE(button) << id;
        button->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << id;
        EXPECT_EQ(dialog.GetKind(), kind) << id;
    }
    CDesignNewDlg cancelled;
    cancelled.reject();
    // Without a choice the kind stays DesignKindAny, which a caller can tell from a real kind.
    EXPECT_EQ(cancelled.GetKind(), DesignKindAny);
}

TEST(DesignNewDlg, NewOfADesignerOfAnyKindAsksForTheKind)
{
    QWidget top;
    auto* frame = new CDesignFrame(nullptr, DesignKindAny);
    frame->CreateChild(&top, QRect(0, 0, 800, 600), ModeFrameId(ID_MODE_DESIGNER));
    const auto answer = [](int button) {
        // Queued before OnNew is called, because OnNew does not return until its modal dialog
        // ends; the timer fires inside that dialog's event loop.
        QTimer::singleShot(0, [button] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                // A number that names no button, such as 0, falls through to reject and so acts as
                // Cancel.
                if (auto* b = dialog->findChild<QPushButton*>(QString::number(button)))
                    b->click();
                else
                    static_cast<QDialog*>(dialog)->reject();
            }
        });
    };
    answer(0); // Cancel
    frame->OnNew();
    EXPECT_FALSE(frame->GetTemplate());
    answer(CDesignNewDlg::IDC_COMPOSITE_PAGE);
    frame->OnNew();
    ASSERT_TRUE(frame->GetTemplate());
    EXPECT_EQ(frame->GetTemplate()->GetKind(), DesignCompositePage);
}

TEST(DesignPropertiesDlg, OkStoresTheTextsAndMarksAChangeCancelDoesNot)
{
    CDesignGroup design;
    design.m_Description = "Class photo";
    design.m_Key = "K1";
    {
        CDesignPropertiesDlg dialog(design);
        EXPECT_EQ(dialog.GetDescription()->text(), "Class photo");
        EXPECT_EQ(dialog.GetKey()->text(), "K1");
        dialog.accept(); // nothing edited
    }
    // OK alone is not a change: the template is marked only when a text differs from the stored
    // one.
    EXPECT_FALSE(design.IsModified());
    {
        CDesignPropertiesDlg dialog(design);
        dialog.GetDescription()->setText("Team photo");
        dialog.GetSizeCode()->setText("8x10");
        dialog.reject();
    }
    EXPECT_EQ(design.m_Description, "Class photo");
    EXPECT_EQ(design.m_SizeCode, "");
    EXPECT_FALSE(design.IsModified());
    {
        CDesignPropertiesDlg dialog(design);
        dialog.GetDescription()->setText("Team photo");
        dialog.GetKey()->setText("");
        dialog.GetPriceCode()->setText("P2");
        dialog.GetSizeCode()->setText("8x10");
        dialog.accept();
    }
    EXPECT_EQ(design.m_Description, "Team photo");
    EXPECT_EQ(design.m_Key, "");
    EXPECT_EQ(design.m_PriceCode, "P2");
    EXPECT_EQ(design.m_SizeCode, "8x10");
    EXPECT_TRUE(design.IsModified());
    {
        // Texts pasted with control characters: as typing enters them.
        CDesignPropertiesDlg dialog(design);
        // The tab becomes a space, and the bell, carriage return and line feed together leave just
        // one space before the 2.
        dialog.GetDescription()->setText("Team\tphoto\a\r\n2");
        // The hex escape ends at K, which is not a hex digit, so the text is an escape character
        // followed by K2; the escape character is dropped.
        dialog.GetKey()->setText("\x1BK2");
        dialog.accept();
    }
    EXPECT_EQ(design.m_Description, "Team photo 2");
    EXPECT_EQ(design.m_Key, "K2");
}

TEST(DesignCutMarksDlg, OpenAndOkKeepsEveryStoredValue)
{
    // Some values have more digits than the grid shows. Reading them back from the cell text would
    // turn 25.46 into 25.5, so untouched rows must return their stored number.
    const CutMarks cases[] = {
        Marks(UnitMillimetre, {{12.7, true, false}, {25.46, false, true}, {100, true, false}}),
        Marks(UnitInch, {{0.47244094488188976, true, false}, {2.0001, true, false}}, false),
        Marks(UnitMillimetre, {}),
    };
    for (const CutMarks& marks : cases) {
        CDesignCutMarksDlg dialog(marks);
        dialog.accept();
        EXPECT_TRUE(dialog.GetCutMarks() == marks);
        EXPECT_EQ(dialog.GetCutMarks().GetMarks(), marks.GetMarks());
    }
    // Millimetres show one decimal.
    CDesignCutMarksDlg dialog(Marks(UnitMillimetre, {{12.66, true, false}}));
    // Row 0 is the heading, so the first mark is in row 1.
    EXPECT_EQ(dialog.GetGrid().GetItemText(1, CDesignCutMarksDlg::ColOffset), "12.7");
}

TEST(DesignCutMarksDlg, UnitChangeConvertsTheStoredValues)
{
    CDesignCutMarksDlg dialog(Marks(UnitInch, {{0.5, true, false}, {1.23456, false, false}}));
    dialog.ChangeUnit(UnitMillimetre);
    EXPECT_EQ(dialog.GetGridUnit(), UnitMillimetre);
    // 0.5 inch times 25.4 is 12.7 mm.
    EXPECT_EQ(dialog.GetGrid().GetItemText(1, CDesignCutMarksDlg::ColOffset), "12.7");
    dialog.ChangeUnit(UnitInch);
    dialog.accept();
    const CutMarks& result = dialog.GetCutMarks();
    EXPECT_EQ(result.GetUnit(), UnitInch);
    ASSERT_EQ(result.GetMarks().size(), 2u);
    EXPECT_DOUBLE_EQ(result.GetMarks()[0].position, 0.5);
    // 1.23456 inches is 31.357824 mm, shown as 31.4. Converting the shown text back would give
    // about 1.23622, so the exact value has to survive both unit changes.
    EXPECT_DOUBLE_EQ(result.GetMarks()[1].position, 1.23456);
    EXPECT_FALSE(result.GetMarks()[1].hard);
}

TEST(DesignCutMarksDlg, EditsNewRowsAndRemoveMakeTheSortedResult)
{
    CDesignCutMarksDlg dialog(
        Marks(UnitMillimetre, {{30, true, false}, {10, false, false}}, false));
    EXPECT_TRUE(dialog.GetVertical()->isChecked());
    // Remove needs a current mark row, and none is chosen when the dialog opens.
    EXPECT_FALSE(dialog.GetRemoveButton()->isEnabled());
    CGridCtrl& grid = dialog.GetGrid();
    // Row 1 holds the 30, as the rows keep the order of the marks until OK. The typed 20.25 keeps
    // its second decimal although the display shows one.
    grid.SetItemText(1, CDesignCutMarksDlg::ColOffset, "20.25"); // an edit is taken as typed
    dialog.OnNew();                                              // no offset entered: 0
    grid.EndEditing();
    EXPECT_TRUE(dialog.GetRemoveButton()->isEnabled());
    dialog.OnNew();
    grid.EndEditing();
    // Takes away the second new row only, so a single 0 is left in the result.
    dialog.OnRemove(); // the row just made
    EXPECT_FALSE(dialog.GetRemoveButton()->isEnabled());
    // The heading can have the focus but is not a mark, so Remove stays disabled.
    grid.SetFocusCell(0, CDesignCutMarksDlg::ColOffset); // the heading row
    EXPECT_FALSE(dialog.GetRemoveButton()->isEnabled());
    dialog.GetHorizontal()->setChecked(true);
    dialog.accept();
    const CutMarks& result = dialog.GetCutMarks();
    EXPECT_TRUE(result.GetOrientation());
    // OK sorts the marks: the new 0 comes first, then the untouched 10, then the edited 20.25.
    EXPECT_EQ(Positions(result), (std::vector<double>{0, 10, 20.25}));
    EXPECT_TRUE(result.GetMarks()[0].hard); // a new row is hard
    // The mark at 10 keeps its own flag after moving from the second row to the middle of the
    // result.
    EXPECT_FALSE(result.GetMarks()[1].hard);
}

TEST(DesignCutMarksDlg, ShellSortOrdersByPosition)
{
    std::vector<CutMark> marks;
    for (double p : {5.0, 1.0, 4.0, 1.0, 3.0, 9.0, 0.0})
        marks.push_back({p, true, false});
    // Sorts in place, and equal positions are both kept: 1 appears twice in the result.
    SortCutMarks(marks);
    std::vector<double> sorted;
    for (const CutMark& m : marks)
        sorted.push_back(m.position);
    EXPECT_EQ(sorted, (std::vector<double>{0, 1, 1, 3, 4, 5, 9}));
}

// Ends the modal dialog the next turn of the event loop brings up.
void AnswerCutMarksDialog(std::function<void(CDesignCutMarksDlg&)> answer)
{
    // Must be called before the command that opens the dialog, since that command blocks. The
    // answer is captured by copy because this function has returned by the time the timer fires.
    QTimer::singleShot(0, [answer] {
        // The cast gives null when no modal dialog is up or it is of another type, and the answer
        // is then not called.
        if (auto* dialog = dynamic_cast<CDesignCutMarksDlg*>(QApplication::activeModalWidget()))
            answer(*dialog);
    });
}

TEST(DesignCutMarksCommand, OkHandsTheMarksToTheTemplateAndTheCanvas)
{
    auto design = std::unique_ptr<CDesignTemplate>(CreateNewDesign(DesignGroup));
    ASSERT_TRUE(design);
    design->GetCutMarks() = Marks(UnitMillimetre, {{50, true, false}});
    CDesignImageView view(nullptr);
    view.resize(600, 400);
    view.show();
    view.SetDesign(design.get());
    // Clears the flag after the setup, so that the checks below see only what the command does.
    design->SetModified(false);

    AnswerCutMarksDialog([](CDesignCutMarksDlg& d) { d.accept(); });
    view.OnCutMarks();
    EXPECT_FALSE(design->IsModified()); // nothing changed

    AnswerCutMarksDialog([](CDesignCutMarksDlg& d) {
        d.GetVertical()->setChecked(true);
        d.reject();
    });
    view.OnCutMarks();
    // The orientation was true from Marks; the choice of vertical is dropped with the cancelled
    // dialog.
    EXPECT_TRUE(design->GetCutMarks().GetOrientation());
    EXPECT_FALSE(design->IsModified());

    AnswerCutMarksDialog([](CDesignCutMarksDlg& d) {
        d.GetVertical()->setChecked(true);
        d.accept();
    });
    view.OnCutMarks();
    // Vertical is stored as false. The orientation alone changed, which is enough to mark the
    // template as modified while the position stays 50.
    EXPECT_FALSE(design->GetCutMarks().GetOrientation());
    EXPECT_EQ(Positions(design->GetCutMarks()), std::vector<double>{50});
    EXPECT_TRUE(design->IsModified());
    // The view was given a plain pointer while the unique_ptr owns the template, so the view lets
    // go while the template still exists.
    view.SetDesign(nullptr);
}

} // namespace
