#pragma once
// Driving dialogs as a user does: controls found by their ids,
// clicks, and actions run once a modal dialog is open.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

template <class T>
T* Control(QWidget& dialog, int id)
{
    T* control = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

inline void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    QApplication::processEvents();
}

// Runs action on the dialog of type T once it is open and modal.
template <class T>
void WhenOpen(std::function<void(T&)> action)
{
    QTimer::singleShot(0, [action] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        action(*dialog);
    });
}

// Chooses the file in a file dialog of Qt's own and confirms it.
inline void ChooseFile(QFileDialog& dialog, const std::string& path)
{
    dialog.selectFile(QString::fromStdString(path));
    static_cast<QDialog&>(dialog).accept();
}
