#pragma once
// "Select field": the choice of one text field of a detail-field table.
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/subjects/DetailsFields.h"

#include <QDialog>

#include <string>

class QDialogButtonBox;
class QGroupBox;
class QLabel;

class CSelectFieldDlg : public QDialog, public IMenuListNotifySink
{
public:
    // Empty captions keep the dialog's own; the current field is found
    // without regard to case.
    CSelectFieldDlg(const DetailFieldTable& table, const std::string& caption,
                    const std::string& groupCaption, const std::string& fieldName, QWidget* parent);

    // After OK: the chosen field's name in capitals.
    std::string m_FieldName;

    CMenuListCtrl& Chooser() const { return *m_Chooser; }
    QLabel& TypeText() const { return *m_Type; }
    bool IsOkEnabled() const;
    // The type text and OK after a change of the chosen field.
    void UpdateType();

    void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) override;
    void accept() override;

private:
    DetailFieldTable m_Table;
    CMenuListCtrl* m_Chooser = nullptr;
    QGroupBox* m_Group = nullptr;
    QLabel* m_Type = nullptr;
    QDialogButtonBox* m_Buttons = nullptr;
};
