#pragma once
// "Group copies": how many prints a group gets, and the rule new groups
// start with ("Save as Default").
#include "Velmor/groups/Group.h"

#include <QDialog>

#include <optional>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CGroupCopiesDlg : public QDialog
{
public:
    enum Control : int
    {
        IDD = 694,
        IDC_PHOTO = 3529,
        IDC_FOLDER = 3530,
        IDC_ORDER = 3531,
        IDC_EXPLICIT = 3532,
        IDC_COUNT = 3533,
        IDC_EXTRA = 3545,
        IDC_SAVE_AS_DEFAULT = 3264,
    };

    explicit CGroupCopiesDlg(const GroupCopies& rule, QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    void accept() override;
    // The edited rule after OK; the reserved field is the caller's.
    const GroupCopies& GetRule() const { return m_Rule; }

    QRadioButton& GetRadio(int mode);
    QLineEdit& GetCount() { return *m_Count; }
    QLineEdit& GetExtra() { return *m_Extra; }
    QPushButton& GetSaveAsDefault() { return *m_SaveAsDefault; }
    void OnSaveAsDefault();

private:
    // The controls' mode, count and extra as a rule with the given reserved
    // field; nothing (after the edit's message) when a number is out of range.
    std::optional<GroupCopies> FromControls(std::int32_t reserved);
    void EnableCount();

    GroupCopies m_Rule;
    QButtonGroup* m_Modes = nullptr;
    QLineEdit* m_Count = nullptr;
    QLineEdit* m_Extra = nullptr;
    QPushButton* m_SaveAsDefault = nullptr;
};
