#pragma once
// The pictures of the chroma-key tool bar's buttons, drawn here: the four
// display views as a small portrait (on its screen, as a matte, keyed over a
// checker board, on a new background), the keying operations as the tools
// they stand for (a wand, a dropper, brooms, sponges, a shield, a bin), the
// more and less pairs as a sign over the spill, matte or detail they change,
// and the bar's reset and apply menu.
#include "platform/types.h"

#include <QIcon>

// Square pictures of this many pixels (the buttons' icon size).
constexpr int kChromaKeyIconSize = 20;

// The picture of a button of the bar, by its command or control id; a null
// icon for any other id.
QIcon ChromaKeyIcon(UINT id);
