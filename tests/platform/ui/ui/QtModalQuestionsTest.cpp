// The Qt dialogs behind modal questions, as far as they can be seen without
// a person: the file dialog's filters.
#include "platform/ui/ui/QtModalQuestions.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QFileDialog>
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

} // namespace
