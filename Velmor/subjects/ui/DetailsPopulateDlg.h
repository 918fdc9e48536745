#pragma once
// The choice of the subject field the populate command fills and how:
// sequential numbers or random codes, their length, prefix and characters.
// OK stores the choice in the run's populate settings.
#include "Velmor/subjects/ui/FieldChoiceDlg.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDetailsPopulateDlg : public CFieldChoiceDlg
{
public:
    CDetailsPopulateDlg(const CTheDocument& document, QWidget* parent = nullptr);

    void accept() override;
    // Enables the controls by the field's type and the mode; OK for the
    // fields the command can fill.
    void UpdateControls() override;

private:
    std::size_t m_Subjects = 0;
    QButtonGroup* m_Mode = nullptr;
    QButtonGroup* m_Characters = nullptr;
    QLabel* m_StartLabel = nullptr;
    QLineEdit* m_Start = nullptr;
    QCheckBox* m_LeadingZeros = nullptr;
    QCheckBox* m_MixedCase = nullptr;
    QLabel* m_LengthLabel = nullptr;
    QLineEdit* m_Length = nullptr;
    QLabel* m_LengthUnit = nullptr;
    QLabel* m_PrefixLabel = nullptr;
    QLineEdit* m_Prefix = nullptr;
    QCheckBox* m_Overwrite = nullptr;
};
