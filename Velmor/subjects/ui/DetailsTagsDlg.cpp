/*
 * Edits one text pattern of a tag set in a plain text editor. The constructor loads the text,
 * OnInsertField adds field tokens at the caret, and accept writes the result back. The dialog
 * keeps a reference to the caller's tag set, which must outlive it and must have an entry 1;
 * cancelling leaves the set untouched.
 */
#include "Velmor/subjects/ui/DetailsTagsDlg.h"

#include "TypedText.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr int IDD_DETAILS_TAGS = 543;
constexpr int IDC_TAG_TEXT = 3102;
constexpr int IDC_TAG_USE_DEFAULT = 3103;
constexpr int IDC_TAG_SPECIFIC = 3104;
constexpr int IDC_INSERT_FIELD = 3031;

// One tracker shared by all dialogs, created at first use, so it is ready however early
// SetMenuTracker is called.
CDetailsTagsDlg::MenuTracker& Tracker()
{
    static CDetailsTagsDlg::MenuTracker tracker;
    return tracker;
}

// Answers the chosen position counted from 1, which leaves 0 free for a menu closed without a
// choice: the third name gives 3. A tracker that has been set takes the place of the menu
// entirely.
int TrackFieldMenu(const std::vector<std::string>& names, QPoint at)
{
    if (Tracker())
        return Tracker()(names, at);
    QMenu menu;
    for (std::size_t i = 0; i < names.size(); ++i)
        menu.addAction(QString::fromStdString(names[i]))->setData(int(i) + 1);
    const QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
}

// The picture of the "Insert field:" bitmap: a field token's angle brackets.
QIcon InsertFieldIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    p.drawLine(6, 3, 2, 8);
    p.drawLine(2, 8, 6, 13);
    p.drawLine(10, 3, 14, 8);
    p.drawLine(14, 8, 10, 13);
    return QIcon(pixmap);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end. "a\r\nb"
// becomes "a\nb" with the arguments used below.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

CDetailsTagsDlg::CDetailsTagsDlg(DetailTagSet& tags, const DetailFieldTable& fields,
                                 QWidget* parent)
    : QDialog(parent), m_Tags(tags), m_Fields(fields)
{
    setObjectName(QString::number(IDD_DETAILS_TAGS));
    setWindowTitle(QStringLiteral("Details Tag Text"));

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Identifying text for items"), this);
    auto* groupLayout = new QVBoxLayout(group);
    auto* radios = new QHBoxLayout;
    m_UseDefault = new QRadioButton(QStringLiteral("Use default"), group);
    m_UseDefault->setObjectName(QString::number(IDC_TAG_USE_DEFAULT));
    m_Specific = new QRadioButton(QStringLiteral("Specific"), group);
    m_Specific->setObjectName(QString::number(IDC_TAG_SPECIFIC));
    radios->addWidget(m_UseDefault);
    radios->addWidget(m_Specific);
    radios->addStretch(1);
    groupLayout->addLayout(radios);
    m_Edit = new QPlainTextEdit(group);
    m_Edit->setObjectName(QString::number(IDC_TAG_TEXT));
    // Tab moves on to the next control instead of entering a tab character in the text.
    m_Edit->setTabChangesFocus(true);
    groupLayout->addWidget(m_Edit);
    layout->addWidget(group);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Insert field:"), this));
    // Like a clickable bitmap, the button never takes the focus: the menu
    // inserts where the caret of the text is.
    m_Insert = new QPushButton(this);
    m_Insert->setObjectName(QString::number(IDC_INSERT_FIELD));
    m_Insert->setIcon(InsertFieldIcon());
    m_Insert->setFlat(true);
    m_Insert->setFocusPolicy(Qt::NoFocus);
    connect(m_Insert, &QPushButton::clicked, this, [this] { OnInsertField(); });
    bottom->addWidget(m_Insert);
    bottom->addStretch(1);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    m_Specific->setChecked(true);
    m_UseDefault->setEnabled(false);
    // The text keeps its line breaks as line feeds; the edit shows each as a
    // line.
    m_Edit->setPlainText(QString::fromStdString(Replace(m_Tags.tags[1].text, "\r\n", "\n")));
    // OnInsertField does nothing unless the editor has the focus, so the menu works as soon as the
    // dialog is shown.
    m_Edit->setFocus();
    resize(480, 200);
}

void CDetailsTagsDlg::SetMenuTracker(MenuTracker tracker)
{
    Tracker() = std::move(tracker);
}

void CDetailsTagsDlg::OnInsertField()
{
    // The editor still has the focus after a click on the insert button, because that button never
    // takes it. With the focus elsewhere or without fields, no menu appears.
    if (m_Fields.GetCount() == 0 || QApplication::focusWidget() != m_Edit)
        return;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m_Fields.GetCount(); ++i)
        names.push_back(m_Fields.GetAt(i).name);
    const int chosen = TrackFieldMenu(names, QCursor::pos());
    // A tracker may answer any number, so the range is checked before it is used as an index: with
    // three names only 1 to 3 pass.
    if (chosen < 1 || std::size_t(chosen) > names.size())
        return;
    // Through the cursor, so that the insertion can be undone.
    QTextCursor cursor = m_Edit->textCursor();
    // The position is turned back into an index here: with "Name" first in the list, 1 inserts
    // "@<Name>". Selected text is replaced by the token.
    cursor.insertText(QString::fromStdString("@<" + names[std::size_t(chosen - 1)] + ">"));
    // textCursor() returned a copy; setting it back puts the editor's caret behind the token,
    // ready for further typing.
    m_Edit->setTextCursor(cursor);
}

void CDetailsTagsDlg::accept()
{
    // What typing could enter: a paste keeps control characters in the editor.
    m_Tags.tags[1].text = MultiLineTextAsTyped(m_Edit->toPlainText().toStdString());
    QDialog::accept();
}
