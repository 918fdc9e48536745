#pragma once
// The user interface's way of asking modal questions: Qt dialogs, shown on the
// main thread (a question from another thread waits there for the answer).
// Installed once at start-up, after the application object exists.
#include <QStringList>

#include <string>

void InstallQtModalQuestions();

// A filter of the "Text (*.txt)|*.txt|All (*.*)|*.*||" form as Qt's name
// filters, "Text (*.txt)" and "All (*)", for the dialogs that make their own
// file dialog.
QStringList QtNameFilters(const std::string& filter);
