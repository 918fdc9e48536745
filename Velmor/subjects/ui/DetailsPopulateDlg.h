#pragma once
// The choice of the subject field the populate command fills and how:
// sequential numbers or random codes, their length, prefix and characters.
// OK stores the choice in the run's populate settings.
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/subjects/DetailsFields.h"

#include <QDialog>

class CTheDocument;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDetailsPopulateDlg : public QDialog, public IMenuListNotifySink
{
public:
    CDetailsPopulateDlg(const CTheDocument& document, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    void accept() override;

    CMenuListCtrl& GetFieldList() { return *m_Field; }
    QPushButton& GetOkButton() { return *m_Ok; }

    void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) override;
    // Shows the chosen field's type and updates the controls.
    void OnSelChangeField();
    void UpdateControls();

private:
    const DetailField* ChosenField() const;

    DetailFieldTable m_Fields;
    std::size_t m_Subjects = 0;
    CMenuListCtrl* m_Field = nullptr;
    QLabel* m_TypeName = nullptr;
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
    QPushButton* m_Ok = nullptr;
};
