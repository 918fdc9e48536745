#pragma once
// Editing a curved text through an ordinary text object: the text dialog's
// rich-text control edits only text objects, so a curved text's content is
// copied into a new text object before the dialog opens and copied back when
// it ends with OK.
//
// What travels both ways: the text, each run's character format, the labels,
// the insertion format, the alignment, the reference length and the scale.
// The curved text's kerning is not part of the text object; the dialog puts
// it from its kerning field.
//
// Failures throw ComError: an object without the interfaces a copy needs
// gives E_NOINTERFACE naming the missing interface; a failed engine call
// gives the engine's error.
#include "engine/Text.h"

// A new text object holding the curved text's content, auto-fit off.
ComPtr<mzrImage::ITextBox> CurvedToText(mzrImage::ICurvedText* curved);

// Writes the text object's content back into the curved text: its text is
// replaced, and the runs, labels, insertion format, reference length and
// scale follow the text object's. The alignment follows the text's first
// paragraph when that has one; otherwise the curved text keeps its own.
void TextToCurved(mzrImage::ICurvedText* curved, mzrImage::ITextBox* text);
