#pragma once
// The job notes editor: a multi-line text. Without the editable flag the
// text is read-only and only Cancel closes the dialog.
#include <QDialog>

#include <string>

class QDialogButtonBox;
class QPlainTextEdit;

class CNotesDlg : public QDialog
{
public:
    CNotesDlg(const std::string& notes, bool editable, QWidget* parent);

    // The notes text; after OK the edited one.
    std::string m_Notes;

    QPlainTextEdit& Edit() const { return *m_Edit; }
    QDialogButtonBox& Buttons() const { return *m_Buttons; }
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_Edit = nullptr;
    QDialogButtonBox* m_Buttons = nullptr;
};
