#pragma once
// The controls of a dialog made under their control ids (the object name), so
// that the ids name them as the dialogs' resources do and tests find them by
// their ids; and the unsigned numbers of a dialog's edits.
#include <QString>

#include <cstdint>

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

// The edit takes the digits of a whole number from 0 to top only, without
// group separators whatever the locale.
void SetUnsignedNumberValidator(QLineEdit* edit, int top);
// An edit for a whole number from 0 to top.
QLineEdit* MakeNumberEdit(QWidget* parent, int control, int top);

// An unsigned number in an edit: 0 shows as an empty edit, and an empty edit
// (or one that holds no positive number) reads as 0.
QString UnsignedText(std::int32_t value);
std::int32_t ReadUnsigned(const QLineEdit* edit);
