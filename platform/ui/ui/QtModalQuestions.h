#pragma once
// The user interface's way of asking modal questions: Qt dialogs, shown on the
// main thread (a question from another thread waits there for the answer).
// Installed once at start-up, after the application object exists.
void InstallQtModalQuestions();
