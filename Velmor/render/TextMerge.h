#pragma once
// The merge of a page's values into a text object of a template. The text
// is a small template language over the formatted text:
//   @name, @"a name", @<a name>, @name:parameter, @age(2005)
//                        the value of a detail field or token, in the format
//                        of the "@"; "@@" is one "@";
//   ^name^               a style reference: the field's value, read as a text
//                        style (TextStyleSpec.h), changes the format of what
//                        follows up to the next format change of the text;
//                        "^^" is one "^";
//   {condition|if true|if false}
//                        the first text when the condition (a pattern)
//                        expands to something, else the second; sections do
//                        not nest; "{{" is one "{".
// Everything else is copied with its own character and paragraph formats.
// The closing paragraph mark is kept as it is.
#include "engine/Text.h"

#include <string>

class CInfoSource;
class CTheDocument;
struct GroupNameEntry;

// Rewrites the text of the object with the source's values. Engine failures
// throw ComError; a value the source cannot give inserts nothing.
void MergeTextObject(mzrImage::ITextMerge* textObject, CInfoSource& source);

// The text of one name position of a group: its free text, or the subject's
// "@name" (else "@firstname @lastname"); empty for a subject the job does not
// hold.
std::string GetGroupNameEntryText(const CTheDocument& doc, const GroupNameEntry& entry);
