#pragma once
// The program's one rule for what a drop of text answers the program it came
// from, which deletes its own copy on a Move:
// - a drag from another program is offered as a Copy only (its possible and
//   proposed actions are made Copy before any widget sees it), and refused
//   when it cannot be copied;
// - a drop into a line edit that refuses its text (a validator, a length
//   limit) or takes it in part is answered Copy, or Ignore where Copy is not
//   possible, whatever the line edit answered.
#include <QString>
#include <Qt>

class QCoreApplication;

// Installs the rule on the application: every window's drops follow it.
void InstallDropRule(QCoreApplication& app);

// The answer to a drop of dropped into a line edit whose text was before and
// is after: the answer given when the text went in whole, else Copy when it
// is possible, else Ignore.
Qt::DropAction TextDropAnswer(const QString& before, const QString& after, const QString& dropped,
                              Qt::DropAction given, Qt::DropActions possible);
