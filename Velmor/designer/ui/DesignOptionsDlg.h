#pragma once
// The designer options: a sheet captioned "Options" with one page, "Grid",
// that edits the two grids of the designer settings.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

class CDesignOptionsGridPpg : public QWidget
{
    Q_OBJECT

public:
    explicit CDesignOptionsGridPpg(QWidget* parent = nullptr);

    // The settings into the controls, and back; false (nothing stored) when
    // a spacing is not a number.
    void Load();
    bool Store();
    void UpdateEnabling();

    struct Group
    {
        QCheckBox* automatic = nullptr;
        QLineEdit* spacing = nullptr;
        QComboBox* units = nullptr;
        QSpinBox* subdivisions = nullptr;
    };
    const Group& Layouts() const { return m_Layouts; }
    const Group& Designs() const { return m_Designs; }

private:
    Group m_Layouts;
    Group m_Designs;
};

class CDesignOptionsDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CDesignOptionsDlg(QWidget* parent = nullptr);
    CDesignOptionsGridPpg* GridPage() const { return m_Grid; }
    void accept() override;

private:
    CDesignOptionsGridPpg* m_Grid;
};

// Runs the options modally; true after OK.
bool RunDesignerOptions(QWidget* parent);
