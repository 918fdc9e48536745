#pragma once
// The shell's pages of the options sheet (OptionsDlg.h).
#include "Velmor/shell/ui/OptionsDlg.h"

#include <array>

class CFolderListEditor;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

// The view size shown in millimetres: inches x 25.4 to the nearest whole
// number, halves going up.
int InchesToShownMillimetres(float inches);
// Millimetres read back: millimetres / 25.4 to the nearest hundredth of an
// inch.
float MillimetresToInches(int millimetres);

class COptionsGeneralPpg : public COptionsPage
{
public:
    explicit COptionsGeneralPpg(QWidget* sheet);
    void OnInitDialog() override;
    // The size must be above 0 both ways: else a beep, the focus on the bad
    // field, and the page stays.
    bool OnOK() override;

private:
    // Reads the size in the unit the fields show; false when a field is
    // not a number.
    void ReadSize(float& width, float& height) const;
    void ShowSize(float width, float height, bool metric);
    void OnUnitClicked();
    void OnBrowse();

    QRadioButton* m_Imperial = nullptr;
    QRadioButton* m_Metric = nullptr;
    QLineEdit* m_Width = nullptr;
    QLineEdit* m_Height = nullptr;
    QLineEdit* m_Editor = nullptr;
    QRadioButton* m_Resize = nullptr;
    QRadioButton* m_Resample = nullptr;
    bool m_ShownMetric = false;
};

class COptionsPathsPpg : public COptionsPage
{
public:
    explicit COptionsPathsPpg(QWidget* sheet);
    void OnInitDialog() override;
    // Writes the three lists straight into the program's search paths.
    bool OnOK() override;
    // The list child of tab 0 (images), 1 (graphics) or 2 (templates).
    CFolderListEditor& Child(int tab) const { return *m_Children[std::size_t(tab)]; }
    QTabWidget& TabControl() const { return *m_Tabs; }

private:
    QTabWidget* m_Tabs = nullptr;
    std::array<CFolderListEditor*, 3> m_Children{};
};

class COptionsGroupRowsPpg : public COptionsPage
{
public:
    explicit COptionsGroupRowsPpg(QWidget* sheet);
    void OnInitDialog() override;
    bool OnOK() override;
    CFolderListEditor& List() const { return *m_List; }

private:
    CFolderListEditor* m_List = nullptr;
};

class COptionsImageCorrectPpg : public COptionsPage
{
public:
    explicit COptionsImageCorrectPpg(QWidget* sheet);
    void OnInitDialog() override;
    bool OnOK() override;

private:
    void UpdateCombos();

    QCheckBox* m_DirectionKeys = nullptr;
    QCheckBox* m_Spins = nullptr;
    QCheckBox* m_UseKeypad = nullptr;
    QCheckBox* m_UseDevice = nullptr;
    QCheckBox* m_UseChromaKey = nullptr;
    std::array<QComboBox*, CAppOptions::kKeyCount> m_Keys{};
};
