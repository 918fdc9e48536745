#pragma once
// What the field commands' dialogs share: the choice of a subject field
// ("[undefined]" as key 0, then each field by name as key position + 1, the
// remembered one selected), the chosen field's type name beside it, and OK
// and Cancel. The dialogs say which fields OK accepts.
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/subjects/DetailsFields.h"

#include <QDialog>

#include <string>

class CTheDocument;
class QBoxLayout;
class QLabel;
class QPushButton;

class CFieldChoiceDlg : public QDialog, public IMenuListNotifySink
{
public:
    int DoModal() { return exec(); }

    CMenuListCtrl& GetFieldList() { return *m_Field; }
    QPushButton& GetOkButton() { return *m_Ok; }

    void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) override;
    // Shows the chosen field's type name, then updates the controls.
    void OnSelChangeField();
    virtual void UpdateControls() = 0;

    // The name as the run remembers it: upper-cased.
    static std::string RememberedFieldName(const std::string& name);

protected:
    // The field row goes first into layout; AddButtons puts OK and Cancel
    // last.
    CFieldChoiceDlg(const CTheDocument& document, int listId, int typeNameId,
                    const std::string& remembered, QBoxLayout* layout, QWidget* parent);
    // The choice among the fields of another table (the images' fields).
    CFieldChoiceDlg(const DetailFieldTable& fields, int listId, int typeNameId,
                    const std::string& remembered, QBoxLayout* layout, QWidget* parent);
    void AddButtons(QBoxLayout* layout);
    // The chosen field; null for "[undefined]".
    const DetailField* ChosenField() const;

    DetailFieldTable m_Fields;
    CMenuListCtrl* m_Field = nullptr;
    QLabel* m_TypeName = nullptr;
    QPushButton* m_Ok = nullptr;
};
