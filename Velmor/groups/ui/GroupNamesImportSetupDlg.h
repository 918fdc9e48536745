#pragma once
// "Setup group names import": the form of the names file (fixed columns or
// delimited fields), where the subject's key, the row and the position
// stand, and the subject field the key is matched on.
#include <QDialog>

class CMenuListCtrl;
class CTheDocument;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class CGroupNamesImportSetupDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 740,
    };
    // The rows of number edits: subject, row, position, row/position.
    enum FieldRow : int
    {
        SubjectRow = 0,
        RowRow = 1,
        PositionRow = 2,
        RowAndPositionRow = 3,
    };

    CGroupNamesImportSetupDlg(CTheDocument* document, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    // Writes the values to the import's settings, without checks.
    void accept() override;

    QRadioButton& GetFixed() { return *m_Fixed; }
    QRadioButton& GetDelimited() { return *m_Delimited; }
    QRadioButton& GetByTab() { return *m_ByTab; }
    QRadioButton& GetByChar() { return *m_ByChar; }
    QLineEdit& GetDelimiter() { return *m_Delimiter; }
    QCheckBox& GetSkipFirst() { return *m_SkipFirst; }
    QRadioButton& GetOneField() { return *m_OneField; }
    QRadioButton& GetTwoFields() { return *m_TwoFields; }
    // column: 0 from, 1 to, 2 field number.
    QLineEdit& GetNumber(FieldRow row, int column) { return *m_Numbers[row][column]; }
    CMenuListCtrl& GetUniqueField() { return *m_Unique; }
    void UpdateEnabling();

private:
    QRadioButton* m_Fixed = nullptr;
    QRadioButton* m_Delimited = nullptr;
    QRadioButton* m_ByTab = nullptr;
    QRadioButton* m_ByChar = nullptr;
    QLineEdit* m_Delimiter = nullptr;
    QCheckBox* m_SkipFirst = nullptr;
    QRadioButton* m_OneField = nullptr;
    QRadioButton* m_TwoFields = nullptr;
    QLineEdit* m_Numbers[4][3] = {};
    CMenuListCtrl* m_Unique = nullptr;
};
