/*
 * Two modal-style dialogs that hand their result back in different ways. The first builds a column
 * of buttons from a table, and a press both records the choice and closes the dialog, so the
 * caller reads the kind afterwards. The second fills four line edits from a template it holds by
 * reference and writes them back only when accepted, so cancelling leaves the template untouched.
 * That template must outlive the dialog.
 */
#include "Velmor/designer/ui/DesignNewDlg.h"

#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDesignNewDlg::CDesignNewDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("New Template"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Make a new template of the kind:"), this));
    // One row makes one button, in this order from top to bottom. The letter after & is the
    // button's shortcut and differs in each row, so a new row needs a letter not yet taken.
    const struct
    {
        int id;
        DesignKind kind;
        const char* text;
    } kinds[] = {
        {IDC_PACK_LAYOUT, DesignPackLayout, "Pack &layout"},
        {IDC_PACK_PLATE, DesignPackPlate, "Pack &plate"},
        {IDC_PACK_PLATE_SIZED, DesignPackPlateSized, "Si&zed pack plate"},
        {IDC_SHEET_LAYOUT, DesignSheetLayout, "S&heet layout"},
        {IDC_COMPOSITE_PAGE, DesignCompositePage, "Composite p&age"},
        {IDC_COMPOSITE_BLOCK, DesignCompositeBlock, "Composite &block"},
        {IDC_COMPOSITE_BOARD, DesignCompositeBoard, "Composite boa&rd"},
        {IDC_SUBJECT_STRIP, DesignSubjectStrip, "&Subject strip"},
        {IDC_FOLDER_HEADER, DesignFolderHeader, "&Folder header"},
    };
    for (const auto& entry : kinds) {
        auto* button = MakeButton(this, entry.id, QString::fromLatin1(entry.text));
        // Copied into a local so that the click handler can capture it by value: the table is gone
        // once the constructor returns, long before a click.
        const DesignKind kind = entry.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] {
            // Stored before the dialog closes, so an accepted dialog has a chosen kind; Cancel
            // leaves DesignKindAny.
            m_Kind = kind;
            QDialog::accept();
        });
        layout->addWidget(button);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

CDesignPropertiesDlg::CDesignPropertiesDlg(CDesignTemplate& design, QWidget* parent)
    : QDialog(parent), m_Design(design)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Design Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_Description = MakeEdit(this, IDC_DESCRIPTION, QString::fromStdString(design.m_Description));
    m_Key = MakeEdit(this, IDC_KEY, QString::fromStdString(design.m_Key));
    m_PriceCode = MakeEdit(this, IDC_PRICE_CODE, QString::fromStdString(design.m_PriceCode));
    m_SizeCode = MakeEdit(this, IDC_SIZE_CODE, QString::fromStdString(design.m_SizeCode));
    const auto label = [this](const char* text, QLineEdit* buddy) {
        auto* caption = new QLabel(QString::fromLatin1(text), this);
        // The buddy makes the caption's & letter move the focus to its edit, which is why the
        // edits are created before their captions.
        caption->setBuddy(buddy);
        return caption;
    };
    form->addRow(label("&Description:", m_Description), m_Description);
    auto* key = new QHBoxLayout;
    key->addWidget(m_Key, 1);
    key->addWidget(new QLabel(QStringLiteral("(optional)"), this));
    form->addRow(label("&Key:", m_Key), key);
    form->addRow(label("&Price code", m_PriceCode), m_PriceCode);
    form->addRow(label("&Size code", m_SizeCode), m_SizeCode);
    layout->addLayout(form);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept is virtual, so OK runs the override below, which copies the texts before
    // closing.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void CDesignPropertiesDlg::accept()
{
    bool changed = false;
    // The flag is only ever raised: if the key goes from "A" to "B" and the other three texts stay
    // equal, it is still true after the last call. Equal texts are not written.
    const auto copy = [&changed](const QLineEdit* line, std::string& text) {
        std::string edited = EditTextAsTyped(*line);
        if (edited != text) {
            text = std::move(edited);
            changed = true;
        }
    };
    copy(m_Description, m_Design.m_Description);
    copy(m_Key, m_Design.m_Key);
    copy(m_PriceCode, m_Design.m_PriceCode);
    copy(m_SizeCode, m_Design.m_SizeCode);
    // The texts reach the file with the next save: a change must ask for one.
    if (changed)
        m_Design.SetModified();
    QDialog::accept();
}
