#pragma once
// The aspect-ratio guides of a job, of the program's defaults or of a
// workspace: the guides (description, width, height, colour, shown), the
// trim-to-ratio setting and the program-wide choice of dotted or solid guide
// lines. OK rebuilds the object's guides from the rows and changes the object
// only once every row converted; Cancel changes nothing.
#include "AspectRatios.h"
#include "Velmor/controls/GridTypes.h"

#include <QDialog>

#include <functional>
#include <optional>

class CGridCtrl;
class CRowListEditor;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CAspectRatiosDlg : public QDialog, public IGridNotifySink
{
public:
    enum Control : int
    {
        IDD = 165,
        IDC_UP = 1102,
        IDC_DOWN = 1103,
        IDC_GRID = 1105,
        IDC_NEW = 1106,
        IDC_REMOVE = 1107,
        IDC_TRIM = 3468,
        IDC_TRIM_WIDTH = 3469,
        IDC_TRIM_HEIGHT = 3470,
        IDC_DOTTED = 3738,
        IDC_SOLID = 3739,
    };
    enum Column : std::int32_t
    {
        ColDescription = 1,
        ColWidth = 2,
        ColHeight = 3,
        ColColor = 4,
        ColOn = 5,
    };

    CAspectRatiosDlg(AspectRatios& ratios, QWidget* parent = nullptr);

    // The colour dialog a colour cell opens (the system's by default).
    using ColourChooser = std::function<std::optional<COLORREF>(COLORREF initial, QWidget* owner)>;
    void SetColourChooser(ColourChooser chooser) { m_ChooseColour = std::move(chooser); }

    void OnNew();
    void OnRemove();
    void OnUp();
    void OnDown();
    void accept() override;

    CGridCtrl& GetGrid() { return *m_Grid; }
    QPushButton* GetOkButton() { return m_Ok; }

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;

private:
    void UpdateButtons();
    void UpdateTrim();
    void AppendRow(const AspectRatioEntry& entry);
    void Move(std::int32_t by);
    void PaintColour(const GridNotifyInfo& info);
    // The guides of the rows; throws when a value does not convert.
    std::vector<AspectRatioEntry> ReadRows() const;

    AspectRatios& m_Ratios;
    ColourChooser m_ChooseColour;
    CGridCtrl* m_Grid = nullptr;
    QCheckBox* m_Trim = nullptr;
    QLineEdit* m_TrimWidth = nullptr;
    QLineEdit* m_TrimHeight = nullptr;
    QRadioButton* m_Dotted = nullptr;
    QRadioButton* m_Solid = nullptr;
    CRowListEditor* m_Rows = nullptr;
    QPushButton* m_Ok = nullptr;
};

// Runs the dialog on ratios; true after OK.
bool EditAspectRatiosInDialog(AspectRatios& ratios, QWidget* parent = nullptr);
// Runs the dialog on the program's default aspect ratios; OK stores them in
// the profile and answers whether that worked, Cancel answers false.
bool EditDefaultAspectRatios(QWidget* parent = nullptr);
