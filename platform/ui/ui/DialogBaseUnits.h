#pragma once
// The dialog base units that lay out dialogs and controls.
#include <QFont>
#include <QSize>

// The dialog base units of a font: X the average width of "A".."Z" and
// "a".."z" (rounded), Y the font's height.
QSize DialogBaseUnits(const QFont& font);
