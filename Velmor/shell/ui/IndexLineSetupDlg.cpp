/*
 * Shows the index-line settings in its fields and writes them back only on OK. The token button
 * runs TrackTokenMenu and hands the chosen number to InsertToken, which gets the token's text from
 * Token. The settings are held by reference, so they must outlive the dialog.
 */
#include "Velmor/shell/ui/IndexLineSetupDlg.h"

#include "Velmor/controls/IntegerEdit.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "platform/ui/StringTable.h"

#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

// The order is tied to the menu texts: entry i belongs to the string IDS_INDEX_TOKEN_FIRST + i.
// Case matters, as @F and @f are separate tokens.
constexpr const char* kTokens[9] = {"@F", "@f", "@D", "@T", "@n", "@t", "@c", "@p", "@q"};

} // namespace

CIndexLineSetupDlg::CIndexLineSetupDlg(QWidget* parent, IndexLineSettings& settings)
    : QDialog(parent), m_Settings(settings)
{
    setWindowTitle(QStringLiteral("Index Line"));
    auto* layout = new QGridLayout(this);
    m_Height = Named(new QLineEdit(this), IDC_INDEX_HEIGHT);
    m_Gap = Named(new QLineEdit(this), IDC_INDEX_GAP);
    m_Position = Named(new QComboBox(this), IDC_INDEX_POSITION);
    // The settings store the index of the chosen entry, here and in the alignment list, so
    // reordering the entries would change what stored values mean.
    m_Position->addItems({QStringLiteral("anywhere"), QStringLiteral("right or left"),
                          QStringLiteral("below or above")});
    m_Align = Named(new QComboBox(this), IDC_INDEX_ALIGN);
    m_Align->addItems(
        {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("centered")});
    m_Text = Named(new QLineEdit(this), IDC_INDEX_TEXT);
    m_Tokens = MakeButton(this, IDC_INDEX_TOKENS, QString());
    m_Tokens->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));

    // The buddy gets the focus when the label's mnemonic is pressed, so each field has to be made
    // before its label.
    const auto label = [this](const char* text, QWidget* buddy) {
        auto* made = new QLabel(QString::fromUtf8(text), this);
        made->setBuddy(buddy);
        return made;
    };
    layout->addWidget(label("Line &height is", m_Height), 0, 0);
    layout->addWidget(m_Height, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("pts (height may reduce to fit)"), this), 0, 2, 1,
                      2);
    layout->addWidget(label("Leave a &gap of ", m_Gap), 1, 0);
    layout->addWidget(m_Gap, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("% of line height"), this), 1, 2, 1, 2);
    layout->addWidget(label("&Position", m_Position), 2, 0);
    layout->addWidget(m_Position, 2, 1);
    layout->addWidget(label("and &align", m_Align), 2, 2);
    layout->addWidget(m_Align, 2, 3);
    layout->addWidget(label("&Text", m_Text), 3, 0);
    layout->addWidget(m_Text, 3, 1, 1, 2);
    layout->addWidget(m_Tokens, 3, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 4, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_Tokens, &QPushButton::clicked, this, [this] {
        // Item numbers start at 1, which leaves 0 free to mean that nothing was chosen.
        if (const int item = TrackTokenMenu())
            InsertToken(item);
    });

    m_Height->setText(QString::number(settings.m_Height));
    m_Gap->setText(QString::number(settings.m_Gap));
    m_Position->setCurrentIndex(settings.m_Position);
    m_Align->setCurrentIndex(settings.m_Align);
    m_Text->setText(QString::fromStdString(settings.m_Text));
}

const char* CIndexLineSetupDlg::Token(int item)
{
    // Item 1 gives "@F" and item 9 gives "@q"; the range test keeps the index within the nine
    // entries.
    return item >= 1 && item <= 9 ? kTokens[item - 1] : "";
}

void CIndexLineSetupDlg::InsertToken(int item)
{
    // QLineEdit::insert replaces the selection and is undone with Ctrl+Z.
    m_Text->insert(QString::fromUtf8(Token(item)));
}

int CIndexLineSetupDlg::TrackTokenMenu()
{
    QMenu menu(this);
    for (int item = 1; item <= 9; ++item) {
        // QMenu shows what follows the tab in its shortcut column, so the token stands to the
        // right of its description. Item 3, for example, pairs the string at offset 2 with "@D".
        const std::string text =
            LoadString(IDS_INDEX_TOKEN_FIRST + UINT(item - 1)) + "\t" + Token(item);
        menu.addAction(QString::fromStdString(text))->setData(item);
    }
    // Dismissing the menu returns a null action, which becomes 0.
    const QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : 0;
}

void CIndexLineSetupDlg::accept()
{
    // Both numbers are read before anything is stored, so a bad gap does not leave a new height
    // behind. Returning without QDialog::accept keeps the dialog open for a correction.
    const std::optional<std::int32_t> height = ReadEditInteger(*m_Height, m_Settings.m_Height);
    if (!height)
        return;
    const std::optional<std::int32_t> gap = ReadEditInteger(*m_Gap, m_Settings.m_Gap);
    if (!gap)
        return;
    m_Settings.m_Height = *height;
    m_Settings.m_Gap = *gap;
    // A combo box without a selection has index -1, as after a stored index outside its list; that
    // is saved as 0, the first entry.
    m_Settings.m_Position = std::max(0, m_Position->currentIndex());
    m_Settings.m_Align = std::max(0, m_Align->currentIndex());
    // The printed line: as typing enters it, without control characters.
    m_Settings.m_Text = EditTextAsTyped(*m_Text);
    // Closing comes last, so the settings already hold the new values when exec returns to the
    // caller.
    QDialog::accept();
}
