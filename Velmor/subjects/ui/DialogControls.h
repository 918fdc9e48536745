#pragma once
// Controls of the subjects' dialogs made under their control ids (the object
// name), so that the ids name them as the dialogs' resources do.
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>

inline QRadioButton* MakeRadio(QWidget* parent, QButtonGroup* group, int id, int control,
                               const char* text)
{
    auto* button = new QRadioButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::number(control));
    group->addButton(button, id);
    return button;
}

inline QCheckBox* MakeCheck(QWidget* parent, int control, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::number(control));
    return box;
}
