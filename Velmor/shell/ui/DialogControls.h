#pragma once
// The controls of a dialog made under their control ids (the object name), so
// that the ids name them as the dialogs' resources do and tests find them by
// their ids; and the unsigned numbers of a dialog's edits.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// The control, named by its id.
template <class W>
W* Named(W* widget, int control)
{
    widget->setObjectName(QString::number(control));
    return widget;
}

// A push button that is never the default one, so that Return in the dialog
// still presses OK.
QPushButton* MakeButton(QWidget* parent, int control, const QString& text);
// A radio button of the group, where it answers to id.
QRadioButton* MakeRadio(QWidget* parent, QButtonGroup* group, int id, int control,
                        const char* text);
QCheckBox* MakeCheck(QWidget* parent, int control, const char* text);
// A label; control 0 leaves it unnamed (a static text without an id).
QLabel* MakeLabel(QWidget* parent, int control, const QString& text = {});
QLineEdit* MakeEdit(QWidget* parent, int control, const QString& text = {});
// The text of a one-line edit as typing enters it (TextAsTyped): a paste
// keeps control characters and line breaks in the edit, the value it sets
// has none (line breaks and TABs as blanks).
std::string EditTextAsTyped(const QLineEdit& edit);

// The edit takes the digits of a whole number from bottom to top only (a
// minus sign first where bottom is below 0), without group separators
// whatever the locale: what it takes, QString::toInt reads. Typed keys go in
// as the number's check lets them (a number beyond the range is refused when
// OK reads it); a paste or a drop is taken only when the text it makes reads
// whole within the range (blanks around it aside), else refused with a beep.
void SetNumberValidator(QLineEdit* edit, int bottom, int top);
void SetUnsignedNumberValidator(QLineEdit* edit, int top);
// An edit for a whole number from bottom to top.
QLineEdit* MakeNumberEdit(QWidget* parent, int control, int top, int bottom = 0);
// The number of such an edit, 0 when it is empty. One outside the range
// (which the edit lets be typed on the way to one within it) is refused with
// "Please enter an integer between ...", the focus on the edit and nothing.
std::optional<std::int32_t> ReadNumberInRange(QLineEdit& edit);
// The same for an edit that may be greyed: one the user cannot change at the
// moment is not checked, and keeps the earlier value when it holds no number
// in range.
std::optional<std::int32_t> ReadNumberInRange(QLineEdit& edit, std::int32_t earlier);

// An unsigned number in an edit: 0 shows as an empty edit, and an empty edit
// (or one that holds no positive number) reads as 0.
QString UnsignedText(std::int32_t value);
std::int32_t ReadUnsigned(const QLineEdit* edit);
