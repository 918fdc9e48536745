#pragma once
// The string table: user-visible texts by number. Each subsystem keeps its ids
// and texts in its own header and registers them there with a
// StringTableRegistration, so that any code that uses one of its ids has
// registered its texts:
//
//   constexpr UINT IDS_SOMETHING = 1234;
//   inline const StringTableRegistration kMyStrings{{IDS_SOMETHING, "Something"}};
#include "platform/types.h"

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

struct StringTableEntry
{
    UINT id;
    const char* text;
};

// Adds texts. An id that already has another text keeps its first text; the
// clash is reported on stderr, kept for StringTableClashes, and the result is
// false. owner, when given, is the registration the texts come from.
bool RegisterStrings(std::span<const StringTableEntry> entries, const void* owner = nullptr);

// Registers its texts when the program starts.
class StringTableRegistration
{
public:
    StringTableRegistration(std::initializer_list<StringTableEntry> entries)
    {
        RegisterStrings(std::span<const StringTableEntry>(entries.begin(), entries.size()), this);
    }
};

// The clashes met so far, one line each: an id given two texts, or an id
// that two registrations both define (even with one text, the id then has
// two names to keep in step). Empty when every id is defined once.
std::vector<std::string> StringTableClashes();

// The text of an id; empty when the table has none.
std::string LoadString(UINT id);
