/*
 * Builds the cutter set-up dialog in code, fills its edits from the caller's settings and writes
 * them back once OK has passed the number checks. The settings are held by reference, so the
 * caller's object must outlive the dialog, and it keeps its old values on Cancel or after a
 * refused number. Browse changes only the path edit; the new path reaches the settings together
 * with everything else in accept.
 */
#include "Velmor/print/ui/SCRCutterSetupDlg.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

// An unsigned 32-bit number as an edit holds it; nothing for other text.
std::optional<std::uint32_t> Unsigned(const QLineEdit* edit)
{
    // Parsing into 64 bits leaves room to see a number that is too large: 4294967295 passes, while
    // 4294967296 is refused instead of wrapping to 0. Empty text and a minus sign make the
    // conversion itself fail.
    bool ok = false;
    const qulonglong value = edit->text().trimmed().toULongLong(&ok);
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return std::uint32_t(value);
}

// The format must take exactly one %u; a result longer than 127 characters is cut.
std::string WithNumber(const char* format, std::uint32_t number)
{
    char text[128];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

} // namespace

CSCRCutterSetupDlg::CSCRCutterSetupDlg(CSCRCutter::Settings& settings, QWidget* parent)
    : QDialog(parent), m_Settings(settings)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("SCR Cutter Setup"));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);

    auto* pathLabel = new QLabel(QStringLiteral("TXT file &path:"), this);
    m_Path = Named(new QLineEdit(this), IDC_PATH);
    pathLabel->setBuddy(m_Path);
    auto* browse = Named(new QPushButton(QStringLiteral("&Browse"), this), IDC_BROWSE);
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(m_Path, 0, 1, 1, 4);
    grid->addWidget(browse, 0, 5);

    // Places a label and its edit side by side in row 1, so the columns 0, 2 and 4 passed below
    // fill the six columns that the path row and the check box also span.
    auto number = [this, grid](int control, const char* label, int column) {
        auto* text = new QLabel(QString::fromUtf8(label), this);
        auto* edit = Named(new QLineEdit(this), control);
        text->setBuddy(edit);
        grid->addWidget(text, 1, column);
        grid->addWidget(edit, 1, column + 1);
        return edit;
    };
    m_From = number(IDC_FROM, "Use batch numbers &from:", 0);
    m_To = number(IDC_TO, "&to:", 2);
    m_Next = number(IDC_NEXT, "&next:", 4);
    m_OtherSide = Named(new QCheckBox(QStringLiteral("Print barcode on oppsosite side"), this),
                        IDC_OTHER_SIDE);
    grid->addWidget(m_OtherSide, 2, 0, 1, 6);

    auto* envelope = new QGroupBox(QStringLiteral("Envelope text"), this);
    auto* lines = new QGridLayout(envelope);
    for (int i = 0; i < 4; ++i) {
        // i = 0 gives "Line &1:" with Alt+1 as its shortcut and control 3767, i = 3 gives Alt+4
        // and control 3770.
        auto* label = new QLabel(QStringLiteral("Line &%1:").arg(i + 1), envelope);
        m_Lines[std::size_t(i)] = Named(new QLineEdit(envelope), IDC_LINE_1 + i);
        label->setBuddy(m_Lines[std::size_t(i)]);
        lines->addWidget(label, i, 0);
        lines->addWidget(m_Lines[std::size_t(i)], i, 1);
    }
    outer->addWidget(envelope);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    // OK goes to the overridden accept, so the dialog stays open until that calls QDialog::accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSCRCutterSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSCRCutterSetupDlg::reject);
    connect(browse, &QPushButton::clicked, this, &CSCRCutterSetupDlg::OnBrowse);

    // Stored numbers are shown as they are, even out of range; they are checked only on OK.
    m_Path->setText(QString::fromStdString(m_Settings.path));
    m_From->setText(QString::number(m_Settings.from));
    m_To->setText(QString::number(m_Settings.to));
    m_Next->setText(QString::number(m_Settings.next));
    m_OtherSide->setChecked(m_Settings.otherSide);
    for (std::size_t i = 0; i < 4; ++i)
        m_Lines[i]->setText(QString::fromStdString(m_Settings.lines[i]));
}

void CSCRCutterSetupDlg::OnBrowse()
{
    // Starts from what the edit holds now, which may already differ from m_Settings.path.
    ui::FolderQuestion question;
    question.title = "Output path";
    question.initialFolder = m_Path->text().toStdString();
    const ui::ModalAnswer answer = ui::AskModal(question);
    // Cancelled: the folder it started from.
    if (answer.button == IDOK && !answer.texts.empty())
        m_Path->setText(QString::fromStdString(answer.texts.front()));
}

void CSCRCutterSetupDlg::accept()
{
    // Text that is no number comes through as an empty optional and gets the same message as a
    // number out of range.
    const std::optional<std::uint32_t> from = Unsigned(m_From);
    const std::optional<std::uint32_t> to = Unsigned(m_To);
    const std::optional<std::uint32_t> next = Unsigned(m_Next);
    auto refuse = [](const std::string& message, QLineEdit* focus) {
        AfxMessageBox(message, MB_OK);
        focus->setFocus();
    };
    if (!from || *from < CSCRCutter::kLowest)
        return refuse(WithNumber("Batch number 'from' must be >= %u", CSCRCutter::kLowest), m_From);
    if (!to || *to > CSCRCutter::kHighest)
        return refuse(WithNumber("Batch number 'to' must be <= %u", CSCRCutter::kHighest), m_To);
    if (*from > *to)
        return refuse("Batch number 'from' must be < 'to'", m_From);
    // With from 40000 and to 40010, next may be 40000 to 40010; 40011 is refused and the focus
    // goes to its edit.
    if (!next || *next < *from || *next > *to)
        return refuse("'next' batch number be between 'from' - 'to' range", m_Next);
    // Texts as typing enters them, without control characters.
    m_Settings.path = EditTextAsTyped(*m_Path);
    m_Settings.from = *from;
    m_Settings.to = *to;
    m_Settings.next = *next;
    m_Settings.otherSide = m_OtherSide->isChecked();
    for (std::size_t i = 0; i < 4; ++i)
        m_Settings.lines[i] = EditTextAsTyped(*m_Lines[i]);
    // Closes the dialog last, so the settings are complete when DoModal returns to the caller.
    QDialog::accept();
}
