#pragma once
// The choice of the subject text field whose values the change-case command
// rewrites, and the form: upper case, lower case or capitalised names. OK
// stores the choice in the run's change-case settings.
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/subjects/DetailsFields.h"

#include <QDialog>

class CTheDocument;
class QButtonGroup;
class QLabel;
class QPushButton;

class CDetailsChangeCaseDlg : public QDialog, public IMenuListNotifySink
{
public:
    CDetailsChangeCaseDlg(const CTheDocument& document, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    void accept() override;

    CMenuListCtrl& GetFieldList() { return *m_Field; }
    QPushButton& GetOkButton() { return *m_Ok; }

    void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) override;
    void OnSelChangeField();
    void UpdateOk();

private:
    const DetailField* ChosenField() const;

    DetailFieldTable m_Fields;
    CMenuListCtrl* m_Field = nullptr;
    QLabel* m_TypeName = nullptr;
    QButtonGroup* m_Form = nullptr;
    QPushButton* m_Ok = nullptr;
};
