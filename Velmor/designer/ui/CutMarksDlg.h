#pragma once
// The cut marks dialog: the axis the marks lie along, the unit of their
// positions and a table of the marks (offset, hard). It edits a copy of the
// cut marks; after OK the copy, sorted by position, is the result.
//
// Millimetres show one decimal, inches three. A position the user did not
// change keeps its stored value exactly (each row keeps the mark it was
// made from), and a change of unit converts the stored values, so that
// opening the dialog and pressing OK changes nothing.
#include "Velmor/controls/GridTypes.h"
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/designer/CutMarks.h"

#include <QDialog>

class CGridCtrl;
class CRowListEditor;
class QPushButton;
class QRadioButton;

class CDesignCutMarksDlg : public QDialog, public IGridNotifySink, public IMenuListNotifySink
{
public:
    enum Control : int
    {
        IDD = 633,
        IDC_HORIZONTAL = 3193,
        IDC_VERTICAL = 3194,
        IDC_GRID = 3195,
        IDC_NEW = 3196,
        IDC_REMOVE = 3197,
        IDC_UNIT = 3198,
    };
    enum Column : std::int32_t
    {
        ColOffset = 1,
        ColHard = 2,
    };

    CDesignCutMarksDlg(const CutMarks& cutMarks, QWidget* parent = nullptr);

    // The result after OK.
    const CutMarks& GetCutMarks() const { return m_CutMarks; }

    void OnNew();
    void OnRemove();
    // Shows the table in the unit (3 inch, 4 mm).
    void ChangeUnit(std::int32_t unit);
    void accept() override;

    CGridCtrl& GetGrid() { return *m_Grid; }
    CMenuListCtrl& GetUnitList() { return *m_Unit; }
    QRadioButton* GetHorizontal() { return m_Horizontal; }
    QRadioButton* GetVertical() { return m_Vertical; }
    QPushButton* GetRemoveButton() const;
    std::int32_t GetGridUnit() const { return m_GridUnit; }

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;
    void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) override;

private:
    void FillGrid(const std::vector<CutMark>& marks, std::int32_t unit);
    void AppendRow(const CutMark* mark);
    // The rows as marks in the grid's unit.
    std::vector<CutMark> ReadGrid() const;
    void UpdateRemove();

    CutMarks m_CutMarks;
    std::int32_t m_GridUnit = mzrImage::UnitMillimetre;
    CGridCtrl* m_Grid = nullptr;
    CMenuListCtrl* m_Unit = nullptr;
    QRadioButton* m_Horizontal = nullptr;
    QRadioButton* m_Vertical = nullptr;
    CRowListEditor* m_Rows = nullptr;
};

// Sorts the marks by ascending position: a Shell sort with the gaps n/2,
// n/4, ... 1.
void SortCutMarks(std::vector<CutMark>& marks);
