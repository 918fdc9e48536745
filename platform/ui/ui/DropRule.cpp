/*
 * An event filter on the application sees drag and drop events before their receivers do. It
 * narrows drags that have no source widget in this program to Copy, then takes over drops of text
 * into writable line edits: it delivers the event itself, compares the text before and after, and
 * corrects the accepted action. Other events go on to normal delivery. TextDropAnswer holds the
 * decision alone, without any event or widget.
 */
#include "platform/ui/ui/DropRule.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QObject>

namespace {

// The actions of a drop event, which Qt gives no setter for.
class DropActionsAccess : public QDropEvent
{
public:
    static void MakeCopy(QDropEvent& event)
    {
        // The members are protected in QDropEvent; naming them through the derived class gives
        // member pointers that work on any QDropEvent, without a cast of the event.
        event.*(&DropActionsAccess::m_actions) = Qt::CopyAction;
        event.*(&DropActionsAccess::m_defaultAction) = Qt::CopyAction;
        event.*(&DropActionsAccess::m_dropAction) = Qt::CopyAction;
    }
};

class CDropRule : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        // sendEvent below brings the same event back through this filter; letting it pass here is
        // what gets it to the line edit and stops endless recursion.
        if (event == m_Delivering)
            return false;
        auto& drop = static_cast<QDropEvent&>(*event);
        if (!drop.source()) {
            // Another program's drag: a Copy, or nothing.
            if (!(drop.possibleActions() & Qt::CopyAction)) {
                drop.setDropAction(Qt::IgnoreAction);
                drop.ignore();
                return true;
            }
            DropActionsAccess::MakeCopy(drop);
        }
        auto* edit = qobject_cast<QLineEdit*>(receiver);
        if (type != QEvent::Drop || !edit || edit->isReadOnly() || drop.source() == edit ||
            !drop.mimeData() || !drop.mimeData()->hasText())
            return false;
        // The line edit accepts what it is proposed, whatever it took: it is
        // answered after it has taken what it would.
        const QString before = edit->text();
        // The previous value is restored afterwards, so a drop delivered while another is in
        // progress does not clear the outer one's mark.
        QEvent* const outer = m_Delivering;
        m_Delivering = event;
        QCoreApplication::sendEvent(receiver, event);
        m_Delivering = outer;
        if (drop.isAccepted()) {
            const Qt::DropAction answer =
                TextDropAnswer(before, edit->text(), drop.mimeData()->text(), drop.dropAction(),
                               drop.possibleActions());
            drop.setDropAction(answer);
        }
        // The line edit has already had the event; returning false would deliver it again and
        // insert the text twice.
        return true;
    }

private:
    QEvent* m_Delivering = nullptr;
};

} // namespace

void InstallDropRule(QCoreApplication& app)
{
    static const QString name = QStringLiteral("dropRule");
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* rule = new CDropRule(&app);
    rule->setObjectName(name);
    app.installEventFilter(rule);
}

Qt::DropAction TextDropAnswer(const QString& before, const QString& after, const QString& dropped,
                              Qt::DropAction given, Qt::DropActions possible)
{
    // With before "ab" and dropped "cd", after "abcd" has 2 + 2 characters and contains "cd", so
    // it went in whole. A limit of three characters leaves "abc", which fails the size test, and a
    // Move becomes a Copy.
    const bool whole = after.size() == before.size() + dropped.size() && after.contains(dropped);
    if (whole)
        return given;
    return possible & Qt::CopyAction ? Qt::CopyAction : Qt::IgnoreAction;
}
