#include "Velmor/shell/ui/DialogControls.h"

#include <QButtonGroup>
#include <QCheckBox>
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

void SetUnsignedNumberValidator(QLineEdit* edit, int top)
{
    auto* validator = new QIntValidator(0, top, edit);
    QLocale digits = QLocale::c();
    digits.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(digits);
    edit->setValidator(validator);
}

QLineEdit* MakeNumberEdit(QWidget* parent, int control, int top)
{
    QLineEdit* edit = MakeEdit(parent, control);
    SetUnsignedNumberValidator(edit, top);
    return edit;
}

QString UnsignedText(std::int32_t value)
{
    return value > 0 ? QString::number(value) : QString();
}

std::int32_t ReadUnsigned(const QLineEdit* edit)
{
    bool ok = false;
    const std::int64_t value = edit->text().trimmed().toLongLong(&ok);
    return ok && value > 0 && value <= INT32_MAX ? std::int32_t(value) : 0;
}
