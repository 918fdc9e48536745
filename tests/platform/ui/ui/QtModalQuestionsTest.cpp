// The Qt dialogs behind modal questions, as far as they can be seen without
// a person: the file dialog's filters.
#include "platform/ui/ui/QtModalQuestions.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The name filters that a file question's dialog shows, one a line; the
// dialog is then cancelled.
std::string ShownFilters(const std::string& filter)
{
    InstallQtModalQuestions();
    QStringList shown;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            shown = dialog->nameFilters();
            dialog->reject();
        }
    });
    ui::FileDialogQuestion question;
    question.filter = filter;
    const ui::ModalAnswer answer = ui::AskModal(question);
    ui::SetModalImplementation({});
    EXPECT_TRUE(seen);
    EXPECT_EQ(answer.button, IDCANCEL);
    return shown.join(u'\n').toStdString();
}

TEST(QtModalQuestions, FileFiltersShowTheirPatternsOnceAndAllFilesAsStar)
{
    const struct
    {
        const char* filter;
        const char* shown;
    } cases[] = {
        {"Text Files (*.txt;*.csv)|*.txt;*.csv|All Files (*.*)|*.*||",
         "Text Files (*.txt *.csv)\nAll Files (*)"},
        {"Harrowick Vey Job Files  (*.hvj)|*.hvj|All Files (*.*)|*.*||",
         "Harrowick Vey Job Files (*.hvj)\nAll Files (*)"},
        // A name without its patterns gets them; other brackets stay.
        {"Pictures|*.bmp;*.png||", "Pictures (*.bmp *.png)"},
        {"Notes (old)|*.txt||", "Notes (old) (*.txt)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(ShownFilters(c.filter), c.shown);
    }
}

// The file dialog's further button stands with its line, and one press runs
// it: a plain press, and one while the file name's completion list is open,
// which the list would otherwise take to close itself.
TEST(QtModalQuestions, TheFurtherButtonShowsItsLineAndRunsAtOnePress)
{
    QTemporaryDir dir;
    for (const char* name : {"class.txt", "class2.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    InstallQtModalQuestions();
    int runs = 0;
    bool lineShown = false, listShown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QPushButton* button = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Setup"))
                button = b;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Press Setup to edit text import parameters"))
                lineShown = label->isVisible();
        if (button) {
            QTest::mouseClick(button, Qt::LeftButton);
            QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QWidget* list = edit && edit->completer() ? edit->completer()->popup() : nullptr;
            if (list) {
                dialog->activateWindow();
                edit->setFocus();
                QTest::keyClicks(edit, QStringLiteral("cl"));
                listShown = QTest::qWaitFor(
                    [&] {
                        if (!list->isVisible())
                            edit->completer()->complete();
                        return list->isVisible();
                    },
                    5000);
                const QPoint at = list->mapFromGlobal(button->mapToGlobal(button->rect().center()));
                QTest::mousePress(list, Qt::LeftButton, {}, at);
                QTest::qWait(50);
            }
        }
        dialog->reject();
    });
    ui::FileDialogQuestion question;
    question.filter = "Text Files (*.txt;*.csv)|*.txt;*.csv||";
    question.initialFolder = dir.path().toStdString();
    question.flags = ui::OFN_FILEMUSTEXIST;
    question.extraButton = "&Setup";
    question.extraText = "Press Setup to edit text import parameters";
    question.onExtraButton = [&runs] { ++runs; };
    EXPECT_EQ(ui::AskModal(question).button, IDCANCEL);
    ui::SetModalImplementation({});
    EXPECT_TRUE(lineShown);
    EXPECT_TRUE(listShown);
    EXPECT_EQ(runs, 2);
}

} // namespace
