/*
 * Shows message boxes, file dialogs and folder choices as Qt dialogs and turns their results back
 * into button ids and paths. The installed handler makes sure the dialog runs on the application's
 * thread, then Ask picks the function for the kind of question. Each of these blocks in a nested
 * event loop until the user answers, so a caller on another thread waits as well. Filters in the
 * bar-separated form are translated for Qt by QtNameFilters.
 */
#include "platform/ui/ui/QtModalQuestions.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <map>

namespace {

QMessageBox::Icon IconOf(UINT flags)
{
    // The icon is one value within the masked bits, not a set of flags, so it is compared whole
    // after masking.
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QAbstractButton* AddButton(QMessageBox& box, int id)
{
    switch (id) {
    case IDOK:
        return box.addButton(QMessageBox::Ok);
    case IDCANCEL:
        return box.addButton(QMessageBox::Cancel);
    case IDABORT:
        return box.addButton(QMessageBox::Abort);
    case IDRETRY:
        return box.addButton(QMessageBox::Retry);
    case IDIGNORE:
        return box.addButton(QMessageBox::Ignore);
    case IDYES:
        return box.addButton(QMessageBox::Yes);
    case IDNO:
        return box.addButton(QMessageBox::No);
    case IDTRYAGAIN:
        // Qt has no standard button for this one or for Continue, so they are added by text, both
        // with the accept role. Any id not listed above ends up as Continue.
        return box.addButton(QMessageBox::tr("&Try Again"), QMessageBox::AcceptRole);
    default:
        return box.addButton(QMessageBox::tr("&Continue"), QMessageBox::AcceptRole);
    }
}

int ShowMessageBox(const ui::MessageBoxQuestion& q)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(q.caption));
    box.setText(QString::fromStdString(q.text));
    box.setIcon(IconOf(q.flags));
    box.setWindowModality(Qt::ApplicationModal);
    if (q.flags & MB_TOPMOST)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);

    const auto ids = MessageBoxButtons(q.flags);
    const int defaultId = MessageBoxDefaultButton(q.flags);
    std::map<QAbstractButton*, int> buttons;
    // Escape answers Cancel, or OK on a box with OK alone; a Yes/No question
    // must be answered with one of its buttons.
    int escapeId = ids.size() == 1 ? ids.front() : 0;
    for (int id : ids) {
        QAbstractButton* button = AddButton(box, id);
        // The map leads from the clicked button back to its id, which also works for the two
        // buttons without a standard code.
        buttons[button] = id;
        if (id == defaultId)
            box.setDefaultButton(qobject_cast<QPushButton*>(button));
        if (id == IDCANCEL)
            escapeId = id;
        // For OK alone escapeId is already IDOK, so OK becomes the escape button; with Yes, No and
        // Cancel it becomes IDCANCEL when that button is reached. With Yes and No it stays 0 and
        // matches neither.
        if (id == escapeId)
            box.setEscapeButton(button);
    }
    if (q.flags & MB_SETFOREGROUND) {
        // raise and activateWindow need a window that is already shown, so this comes before exec.
        box.show();
        box.raise();
        box.activateWindow();
    }
    box.exec();
    const auto it = buttons.find(box.clickedButton());
    // When the box closed without one of its buttons being clicked, the answer is the escape id if
    // there is one, else the default button's.
    return it != buttons.end() ? it->second : escapeId ? escapeId : defaultId;
}

// A press on a button of the file dialog while the file name's completion
// list is open would only close the list (a pop-up takes the press that
// closes it), so the button would need a second press: it is pressed too.
class PressThroughPopup : public QObject
{
public:
    PressThroughPopup(QAbstractButton* button, QObject* parent) : QObject(parent), m_Button(button)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* popup = qobject_cast<QWidget*>(watched);
        // The button is a QPointer and reads as null once the button is gone; a hidden or disabled
        // button must not be clicked on the user's behalf.
        if (event->type() != QEvent::MouseButtonPress || !popup || !m_Button ||
            !m_Button->isVisible() || !m_Button->isEnabled())
            return false;
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Both tests use the global position, as the event's own coordinates are relative to the
        // pop-up. A press inside the list, or outside both, keeps its usual effect.
        if (popup->rect().contains(popup->mapFromGlobal(global)) ||
            !m_Button->rect().contains(m_Button->mapFromGlobal(global)))
            return false;
        popup->hide();
        // The click is queued so that it runs after this press has been dealt with; the click
        // handler may open windows of its own.
        QMetaObject::invokeMethod(m_Button, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    }

private:
    QPointer<QAbstractButton> m_Button;
};

ui::ModalAnswer ShowFileDialog(const ui::FileDialogQuestion& q)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(q.title),
                       QString::fromStdString(q.initialFolder));
    dialog.setNameFilters(QtNameFilters(q.filter));
    dialog.setAcceptMode(q.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving, or opening without OFN_FILEMUSTEXIST, lets the user type a name that does not exist
    // yet. Only when the file must exist does OFN_ALLOWMULTISELECT choose between several files
    // and one.
    dialog.setFileMode(q.save || !(q.flags & ui::OFN_FILEMUSTEXIST) ? QFileDialog::AnyFile
                       : (q.flags & ui::OFN_ALLOWMULTISELECT)       ? QFileDialog::ExistingFiles
                                                                    : QFileDialog::ExistingFile);
    // Qt asks before overwriting by default, so a missing flag has to switch that off.
    if (!(q.flags & ui::OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString::fromStdString(q.defaultExtension));
    if (!q.extraButton.empty()) {
        // Only Qt's own dialog takes a further button.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* button = new QPushButton(QString::fromStdString(q.extraButton), &dialog);
        // The dialog's Open stays its default button.
        button->setAutoDefault(false);
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        if (!q.extraText.empty())
            row->addWidget(new QLabel(QString::fromStdString(q.extraText), &dialog), 1);
        else
            row->addStretch(1);
        // The row goes below the dialog's last one and spans all columns. With any other kind of
        // layout neither branch applies.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addLayout(row, grid->rowCount(), 0, 1, grid->columnCount());
        else if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout()))
            box->addLayout(row);
        // Capturing q by reference works because the dialog, and with it this connection, ends
        // before this function returns.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&q] {
            if (q.onExtraButton)
                q.onExtraButton();
        });
        // Each completion list in the dialog gets its own filter, owned by the dialog. This must
        // follow setOption, since the line edits exist only in Qt's own dialog.
        for (auto* edit : dialog.findChildren<QLineEdit*>())
            if (QCompleter* completer = edit->completer())
                completer->popup()->installEventFilter(new PressThroughPopup(button, &dialog));
    }
    // An accepted dialog with nothing selected counts as cancelled, so IDOK always comes with at
    // least one path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {IDCANCEL, {}};
    ui::ModalAnswer answer{IDOK, {}};
    for (const QString& file : dialog.selectedFiles()) {
        answer.texts.push_back(file.toStdString());
        if (!(q.flags & ui::OFN_ALLOWMULTISELECT))
            break;
    }
    return answer;
}

ui::ModalAnswer ShowFolderDialog(const ui::FolderQuestion& q)
{
    const QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), QString::fromStdString(q.title),
        QString::fromStdString(q.initialFolder));
    if (folder.isEmpty())
        return {IDCANCEL, {}};
    return {IDOK, {folder.toStdString()}};
}

ui::ModalAnswer Ask(const ui::ModalQuestion& question)
{
    // The visitor needs a lambda for every alternative of ModalQuestion; a new kind without one
    // does not compile.
    return std::visit(
        ui::Overloaded{[](const ui::MessageBoxQuestion& q) {
                           return ui::ModalAnswer{ShowMessageBox(q), {}};
                       },
                       [](const ui::FileDialogQuestion& q) { return ShowFileDialog(q); },
                       [](const ui::FolderQuestion& q) { return ShowFolderDialog(q); }},
        question);
}

// Patterns "*.txt;*.csv" in Qt's form "*.txt *.csv". "*.*" means every file
// in the filter's form; in Qt's it would hide the names without a dot.
QString QtPatterns(const QString& patterns)
{
    // Empty pieces are skipped and blanks trimmed, so "*.txt; *.csv;" becomes "*.txt *.csv".
    QStringList list = patterns.split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : list) {
        pattern = pattern.trimmed();
        if (pattern == QStringLiteral("*.*"))
            pattern = QStringLiteral("*");
    }
    return list.join(u' ');
}

} // namespace

// "Text (*.txt)|*.txt|All (*.*)|*.*||" as Qt's name filters, "Text (*.txt)"
// and "All (*)": Qt shows a filter's patterns with its name, so a name that
// ends with its own patterns loses them there.
QStringList QtNameFilters(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList filters;
    // Parts are read in pairs of name and patterns. The two closing bars of "All (*.*)|*.*||"
    // leave an empty pair, which the name check skips, and a name without a following part is not
    // read.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        if (name.isEmpty())
            continue;
        const QString patterns = parts[i + 1];
        const QString shown = u'(' + patterns + u')';
        // For "Text (*.txt)" with "*.txt", the ending "(*.txt)" is cut and the trimmed "Text" gets
        // " (*.txt)" again. Without the cut the patterns would appear twice. A name with a
        // different ending is kept whole.
        if (name.endsWith(shown))
            name.chop(shown.size());
        filters << name.trimmed() + QStringLiteral(" (") + QtPatterns(patterns) + u')';
    }
    return filters;
}

void InstallQtModalQuestions()
{
    ui::SetModalImplementation(
        [](const ui::ModalQuestion& question) -> std::optional<ui::ModalAnswer> {
            auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
            // Without a QApplication no widget can be shown; giving nothing lets AskModal fall
            // back to the default answer.
            if (!app)
                return std::nullopt;
            // A blocking queued call to the thread it is made from would deadlock, so the
            // application's own thread asks directly.
            if (QThread::currentThread() == app->thread())
                return Ask(question);
            ui::ModalAnswer answer;
            // The call returns only after the lambda has run, so capturing answer and question by
            // reference is sound. The application's thread must be running its event loop, or the
            // caller waits.
            QMetaObject::invokeMethod(
                app, [&] { answer = Ask(question); }, Qt::BlockingQueuedConnection);
            return answer;
        });
}
