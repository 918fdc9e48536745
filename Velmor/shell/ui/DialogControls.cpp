/*
 * Makes dialog controls named by their control ids and reads whole numbers back from line edits.
 * The range of a number edit lives in its validator: SetNumberValidator puts it there and RangeOf
 * fetches it when the text is read, so callers pass the limits once. ReadNumberInRange reports
 * text that does not fit and returns nothing, while ReadUnsigned quietly falls back to 0.
 */
#include "Velmor/shell/ui/DialogControls.h"

#include "TypedText.h"
#include "Velmor/controls/WholeNumberValidator.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

QPushButton* MakeButton(QWidget* parent, int control, const QString& text)
{
    auto* button = Named(new QPushButton(text, parent), control);
    button->setAutoDefault(false);
    return button;
}

QRadioButton* MakeRadio(QWidget* parent, QButtonGroup* group, int id, int control, const char* text)
{
    auto* button = Named(new QRadioButton(QString::fromUtf8(text), parent), control);
    group->addButton(button, id);
    return button;
}

QCheckBox* MakeCheck(QWidget* parent, int control, const char* text)
{
    return Named(new QCheckBox(QString::fromUtf8(text), parent), control);
}

QLabel* MakeLabel(QWidget* parent, int control, const QString& text)
{
    auto* label = new QLabel(text, parent);
    if (control)
        Named(label, control);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, int control, const QString& text)
{
    return Named(new QLineEdit(text, parent), control);
}

std::string EditTextAsTyped(const QLineEdit& edit)
{
    return TextAsTyped(edit.text().toStdString(), false);
}

// Meant to be called once for an edit: another call would add a second inputRejected connection,
// bound to its own validator.
void SetNumberValidator(QLineEdit* edit, int bottom, int top)
{
    auto* validator = new CWholeNumberValidator(bottom, top, *edit);
    edit->setValidator(validator);
    // A paste or a drop it refuses is refused aloud; a typed key that does
    // not go in is silent, as it always was.
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [validator] {
        if (validator->IsInserting())
            QApplication::beep();
    });
}

void SetUnsignedNumberValidator(QLineEdit* edit, int top)
{
    SetNumberValidator(edit, 0, top);
}

QLineEdit* MakeNumberEdit(QWidget* parent, int control, int top, int bottom)
{
    QLineEdit* edit = MakeEdit(parent, control);
    SetNumberValidator(edit, bottom, top);
    return edit;
}

namespace {

struct NumberRange
{
    std::int32_t bottom;
    std::int32_t top;
};

NumberRange RangeOf(const QLineEdit& edit)
{
    // The cast gives null both for no validator and for one of another kind; the full 32-bit range
    // then applies.
    const auto* range = qobject_cast<const QIntValidator*>(edit.validator());
    return {range ? range->bottom() : INT32_MIN, range ? range->top() : INT32_MAX};
}

std::optional<std::int32_t> NumberInRange(const QLineEdit& edit)
{
    const NumberRange range = RangeOf(edit);
    const std::string text = edit.text().toStdString();
    // Blank text counts as 0 before the range is looked at, so an edit for 5 to 10 can still yield
    // 0.
    if (TrimTypedBlanks(text).empty())
        return 0;
    return WholeNumberOfText(text, range.bottom, range.top);
}

} // namespace

std::optional<std::int32_t> ReadNumberInRange(QLineEdit& edit, std::int32_t earlier)
{
    // With a range of 0 to 100 and an earlier value of 20, a disabled edit holding 150 gives 20
    // and one holding 30 gives 30, both without a message.
    if (!edit.isEnabled())
        return NumberInRange(edit).value_or(earlier);
    return ReadNumberInRange(edit);
}

std::optional<std::int32_t> ReadNumberInRange(QLineEdit& edit)
{
    if (const std::optional<std::int32_t> value = NumberInRange(edit))
        return value;
    const auto [bottom, top] = RangeOf(edit);
    AfxMessageBox(FormatString(IDS_PARSE_INT_RANGE, {bottom, top}), MB_OK | MB_ICONEXCLAMATION);
    edit.setFocus();
    // Selecting the whole text lets the next key typed replace the refused number.
    edit.selectAll();
    return std::nullopt;
}

QString UnsignedText(std::int32_t value)
{
    return value > 0 ? QString::number(value) : QString();
}

std::int32_t ReadUnsigned(const QLineEdit* edit)
{
    bool ok = false;
    // Parsing in 64 bits lets 3000000000 be read and then turned down by the INT32_MAX test,
    // giving 0.
    const std::int64_t value = edit->text().trimmed().toLongLong(&ok);
    return ok && value > 0 && value <= INT32_MAX ? std::int32_t(value) : 0;
}
