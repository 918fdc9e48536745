#include "Velmor/controls/WholeNumberValidator.h"

#include "TypedText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>

#include <algorithm>

CWholeNumberValidator::CWholeNumberValidator(int bottom, int top, QLineEdit& edit)
    : QIntValidator(bottom, top, &edit)
{
    // Digits as typed whatever the locale, without group separators.
    QLocale digits = QLocale::c();
    digits.setNumberOptions(QLocale::RejectGroupSeparator);
    setLocale(digits);
    edit.installEventFilter(this);
}

bool CWholeNumberValidator::eventFilter(QObject*, QEvent* event)
{
    // The events by which the user puts text in at once, seen before the
    // edit acts on them; the menu's Paste comes after its menu event. A key
    // typed, a key let go, a press of a button and the focus coming back
    // end it.
    switch (event->type()) {
    case QEvent::KeyPress:
        m_bInserting = static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
        break;
    case QEvent::MouseButtonRelease:
        m_bInserting = static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
        break;
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        m_bInserting = true;
        break;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::DragLeave:
    case QEvent::FocusIn:
        m_bInserting = false;
        break;
    default:
        break;
    }
    return false;
}

QValidator::State CWholeNumberValidator::validate(QString& input, int& pos) const
{
    if (!m_bInserting)
        return m_Typed ? m_Typed(input, pos) : QIntValidator::validate(input, pos);
    // An emptied field is no number yet, whatever emptied it.
    if (input.trimmed().isEmpty())
        return Intermediate;
    const std::string number = (m_Part ? m_Part(input) : input).toStdString();
    if (!WholeNumberOfText(number, bottom(), top()))
        return Invalid;
    // The blanks around a text taken stay out of the field, so that keys
    // typed into it afterwards go in as into any number.
    const std::string whole = input.toStdString();
    const QString trimmed = QString::fromStdString(std::string(TrimTypedBlanks(whole)));
    if (trimmed.size() != input.size()) {
        pos = std::clamp(int(pos - input.indexOf(trimmed)), 0, int(trimmed.size()));
        input = trimmed;
    }
    return Acceptable;
}
