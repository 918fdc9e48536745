#pragma once
// How a subjects text file is laid out and what the import does with it: the
// "&Setup" of the import's file dialog. It edits the "Details Import"
// settings, and stores them only on OK.
#include "Velmor/subjects/DetailsImportSettings.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class CGridCtrl;
class CTheDocument;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CItemsDetailsImportSetupDlg : public QDialog
{
public:
    // The grid's fixed rows: the header, then the targets before the fields.
    static constexpr std::int32_t kFolderRow = 1;
    static constexpr std::int32_t kFirstImageRow = 6;
    static constexpr std::int32_t kFirstFieldRow = 15;
    // The grid's columns.
    enum Column : std::int32_t
    {
        ColName = 0,
        ColFrom = 1,
        ColTo = 2,
        ColNo = 3
    };

    CItemsDetailsImportSetupDlg(const CTheDocument& document, QWidget* parent = nullptr);
    ~CItemsDetailsImportSetupDlg() override;

    // Runs the dialog; OK has stored the settings by the time it returns.
    int DoModal() { return exec(); }
    void accept() override;

    CGridCtrl& GetGrid() { return *m_Grid; }
    // The grid row of a target after the detail fields ("Label").
    std::int32_t GetLabelRow() const;

private:
    void Fill();
    void UpdateControls();
    ColumnRef ReadRow(std::int32_t row) const;
    void ShowRow(std::int32_t row, const ColumnRef& ref);
    void ShowGridRow(std::int32_t row, bool shown);

    DetailsImportSettings& m_Settings;
    std::vector<std::string> m_FieldNames;
    QRadioButton* m_Fixed = nullptr;
    QRadioButton* m_Delimited = nullptr;
    QRadioButton* m_ByTab = nullptr;
    QRadioButton* m_ByChar = nullptr;
    QLineEdit* m_Delimiter = nullptr;
    QCheckBox* m_SkipFirst = nullptr;
    CGridCtrl* m_Grid = nullptr;
    QComboBox* m_Unique = nullptr;
    QButtonGroup* m_Different = nullptr;
    QButtonGroup* m_FormGroup = nullptr;
    QCheckBox* m_MatchImages = nullptr;
    QButtonGroup* m_MatchBy = nullptr;
    QButtonGroup* m_MatchImage = nullptr;
    std::array<QCheckBox*, 6> m_Set{};
    QCheckBox* m_Orders = nullptr;
};
