/*
 * Shows the notes in a plain-text editor above an OK/Cancel row and hands the result back through
 * m_Notes. That member keeps the text passed in until accept() replaces it with the filtered
 * contents of the editor, so after Cancel the caller still finds the original.
 */
#include "Velmor/shell/ui/NotesDlg.h"

#include "TypedText.h"
#include "Velmor/shell/ui/ShellDialogIds.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CNotesDlg::CNotesDlg(const std::string& notes, bool editable, QWidget* parent)
    : QDialog(parent), m_Notes(notes)
{
    setWindowTitle(QStringLiteral("Notes"));
    auto* layout = new QVBoxLayout(this);
    m_Edit = new QPlainTextEdit(QString::fromStdString(notes), this);
    m_Edit->setObjectName(QString::number(IDC_NOTES_EDIT));
    m_Edit->setReadOnly(!editable);
    m_Edit->setMinimumSize(500, 300);
    layout->addWidget(m_Edit);
    m_Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_Buttons);
    // Enter in the text is a new line, not OK.
    m_Buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    m_Buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    // Hidden rather than left out, so Buttons() has an OK button in a read-only dialog too.
    m_Buttons->button(QDialogButtonBox::Ok)->setVisible(editable);
    connect(m_Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CNotesDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_Edit->setFocus();
    m_Edit->moveCursor(QTextCursor::End);
}

void CNotesDlg::accept()
{
    // A paste keeps control characters in the editor; the notes take what
    // typing could enter.
    m_Notes = MultiLineTextAsTyped(m_Edit->toPlainText().toStdString());
    // The base call ends exec(), so m_Notes has to be filled before it.
    QDialog::accept();
}
