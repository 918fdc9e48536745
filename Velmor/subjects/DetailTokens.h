#pragma once
// Tokens naming detail fields ("@Lastname", "@<First Name>", "@firstinitial")
// resolved against one field table and its values; names derived from a
// whole name; the subject's unique field; details patterns.
#include "Velmor/subjects/DetailsValues.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What a token names: a field (empty identifier when none) and the special
// kind it stands for (0 when it is no special token).
struct ResolvedDetailToken
{
    std::string id;
    std::int32_t kind = 0;
};

// One token read from the text: "..." and <...> give the text inside, marked
// quoted (a field name only); otherwise the longest run of characters other
// than blank, CR, LF and !~@#$%^&()[]{}\|:;,.<>?/+. The cursor moves past it
// (and past a closing quote or bracket).
struct InfoToken
{
    std::string text;
    bool quoted = false;
};
InfoToken ParseInfoToken(std::string_view& cursor);

// Walks a pattern: copies characters other than "@", makes "@@" one "@",
// drops a trailing "@", and for any other "@" lets expandToken read its
// token from the cursor (just after the "@") and append what it gives.
void ExpandAtSigns(
    std::string_view pattern, std::string& out,
    const std::function<void(std::string_view& cursor, std::string& out)>& expandToken);

// Names-only tokens are looked up as field names alone.
ResolvedDetailToken ResolveDetailToken(const std::string& token, bool namesOnly,
                                       const DetailFieldTable& fields);
// The raw stored value (VT_EMPTY when none); VT_ERROR E_INVALIDARG when the
// token names no field.
Variant GetTokenValue(const std::string& token, bool namesOnly, const DetailFieldTable& fields,
                      const DetailValues& values);
// The value as VT_BSTR text in its field's form; VT_EMPTY for a graphic field
// or a field without a value; derived names and initials where no field
// holds them; VT_ERROR E_INVALIDARG for a token naming nothing. A value that
// cannot take its field's type throws ComError.
Variant GetTokenText(const std::string& token, bool namesOnly, const DetailFieldTable& fields,
                     const DetailValues& values);

// DetailValueToText of the key's value, and DetailValueAsFieldText of it in
// a field of the type, added at the end of out: a text held one byte a unit
// is read straight from the store (a list of a season's size shows every
// name).
void AppendDetailValueText(const DetailValues& values, std::string_view key, std::string& out);
void AppendDetailValueAsFieldText(const DetailValues& values, std::string_view key,
                                  std::int32_t type, std::string& out);

// The pattern with "@@" made "@" and each token replaced by its text.
// Exactly "@<>[, ]" lists every field's text, joined by ", ".
std::string ExpandDetailsPattern(std::string_view pattern, const DetailFieldTable& fields,
                                 const DetailValues& values);

// First, middle and last name of a whole name; a surname prefix (Mc, Mac, Le,
// La, Van, Der) joins the last name. False for fewer than two words, with the
// outputs untouched. Middle words are appended to middle.
bool SplitWholeName(std::string_view wholeName, std::string& first, std::string& middle,
                    std::string& last);

// Never throw: empty when there is nothing to give.
enum class NamePart
{
    First,
    Middle,
    Last,
};
// A name part of many subjects' values in one field table, its field found
// once: the field of its special kind, the part of the whole-name field, a
// field of one of its usual names, the part of a field "name". Read gives
// what GetFirstNameText and its kin give.
class NamePartReader
{
public:
    struct Source
    {
        std::string id; // empty: no field holds the part
        bool split = false;
    };
    NamePartReader(const DetailFieldTable& fields, NamePart part);
    std::string Read(const DetailValues& values) const;

private:
    NamePart m_Part;
    Source m_Source;
};
std::string GetFirstNameText(const DetailFieldTable& fields, const DetailValues& values);
std::string GetLastNameText(const DetailFieldTable& fields, const DetailValues& values);
std::string GetMiddleNameText(const DetailFieldTable& fields, const DetailValues& values);
std::string FindUniqueFieldId(const DetailFieldTable& fields);
std::string GetUniqueFieldText(const DetailFieldTable& fields, const DetailValues& values);
