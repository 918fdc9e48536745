/*
 * Edits a folder text as rows: the constructor splits the caller's string into the list editor,
 * and accept joins the rows back into it.
 */
#include "Velmor/shell/ui/TemplatePathsDlg.h"

#include "Velmor/controls/GridCtrl.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/ui/FolderListEditor.h"
#include "Velmor/shell/ui/ShellDialogIds.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

// Holds text by reference, so the string must outlive the dialog; Cancel leaves it unchanged.
CTemplatePathsDlg::CTemplatePathsDlg(std::string& text, QWidget* parent)
    : QDialog(parent), m_Text(text)
{
    setWindowTitle(QStringLiteral("Template Paths"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Paths"), this);
    layout->addWidget(label);
    m_List = new CFolderListEditor({IDC_TPATHS_GRID, IDC_TPATHS_NEW, IDC_TPATHS_REMOVE,
                                    IDC_TPATHS_UP, IDC_TPATHS_DOWN, IDC_TPATHS_BROWSE},
                                   this);
    label->setBuddy(&m_List->Grid());
    layout->addWidget(m_List);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // QDialog::accept is virtual, so OK runs the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_List->SetTexts(SplitFolderText(text));
}

void CTemplatePathsDlg::accept()
{
    // Stored before the base accept ends the dialog, so that whoever reacts to its end finds the
    // new text.
    m_Text = JoinFolderText(m_List->Texts());
    QDialog::accept();
}
