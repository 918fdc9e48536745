/*
 * Expands @ tokens in a pattern into the text of detail values. ExpandDetailsPattern walks the
 * pattern with ExpandAtSigns, ParseInfoToken cuts out each token, and GetTokenText resolves it to
 * a field and reads the value under that field's id. Name parts without a field of their own come
 * from NamePartReader, which can split a whole name. Two results must be kept apart: a VT_ERROR
 * variant means the token names nothing, an empty one means a known field has nothing to show.
 */
#include "Velmor/subjects/DetailTokens.h"

#include "Velmor/subjects/DetailConversion.h"
#include "TextNoCase.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

struct SpecialToken
{
    const char* token;
    std::int32_t kind;
};

// Several spellings may share a kind, but no spelling occurs twice, so ResolveDetailToken can stop
// at the first match. A spelling with a hyphen works without quotes because the hyphen does not
// end a token.
constexpr SpecialToken kSpecialTokens[] = {
    {"name", dskWholeName},        {"firstname", dskFirstName},    {"first-name", dskFirstName},
    {"surname", dskLastName},      {"lastname", dskLastName},      {"last-name", dskLastName},
    {"middlename", dskMiddleName}, {"middle-name", dskMiddleName}, {"birthdate", dskBirthdate},
    {"birthday", dskBirthdate},    {"unique", dskUnique},          {"order", dskOrder},
};

// Words that SplitWholeName joins to the word after them, compared without regard to case.
constexpr const char* kSurnamePrefixes[] = {"Mc", "Mac", "Le", "La", "Van", "Der"};

bool IsTokenCharacter(char c)
{
    // strchr also finds the closing zero of its list, so without the second test a zero character
    // would end a token. Letters, digits, "-", "_" and the bytes of UTF-8 characters continue one.
    return !std::strchr(" \r\n!~@#$%^&()[]{}\\|:;,.<>?/+", c) || c == '\0';
}

// The first field of those names that the table holds, or null.
const DetailField* FindFirstNamed(const DetailFieldTable& fields,
                                  std::initializer_list<const char*> names)
{
    // The order of the names is their priority: an earlier name wins even when a later one stands
    // first in the table.
    for (const char* name : names)
        if (const DetailField* field = fields.FindByName(name))
            return field;
    return nullptr;
}

// A name part: the field of its special kind, the part of the whole-name
// field, a field of one of its usual names, the part of a field "name".
NamePartReader::Source FindNamePart(const DetailFieldTable& fields, NamePart part)
{
    const DetailField* own = nullptr;
    switch (part) {
    case NamePart::First:
        own = fields.FindBySpecial(dskFirstName);
        break;
    case NamePart::Middle:
        own = fields.FindBySpecial(dskMiddleName);
        break;
    case NamePart::Last:
        own = fields.FindBySpecial(dskLastName);
        break;
    }
    // The second member tells Read whether the value must be split; a field of the part's own kind
    // is used whole.
    if (own)
        return {own->id, false};
    // The whole-name kind goes before ordinary names: a table with such a field and a plain field
    // called "firstname" gets its first name by splitting.
    if (const DetailField* whole = fields.FindBySpecial(dskWholeName))
        return {whole->id, true};
    const DetailField* named = nullptr;
    switch (part) {
    case NamePart::First:
        named = FindFirstNamed(fields, {"firstname", "first name"});
        break;
    case NamePart::Middle:
        named = FindFirstNamed(fields, {"middlename", "middle name"});
        break;
    case NamePart::Last:
        named = FindFirstNamed(fields, {"lastname", "last name", "surname"});
        break;
    }
    if (named)
        return {named->id, false};
    if (const DetailField* whole = fields.FindByName("name"))
        return {whole->id, true};
    // The empty id tells Read that there is no source.
    return {};
}

std::string GetNamePartText(const DetailFieldTable& fields, const DetailValues& values,
                            NamePart part)
{
    // The field search is repeated at each call; code that reads many sets of values with one
    // table can keep a NamePartReader and search once.
    return NamePartReader(fields, part).Read(values);
}

Variant Text(const std::string& text)
{
    return Variant::FromString(text);
}

// An error variant and not an empty one, since empty already stands for a known field without a
// value.
Variant NamesNothing()
{
    return Variant::FromError(E_INVALIDARG);
}

std::string Initial(const std::string& name)
{
    return name.empty() ? std::string() : name.substr(0, 1);
}

} // namespace

// The cursor must stand just behind the "@"; it is moved past the token. From "firstname, x" this
// takes "firstname" and leaves ", x"; from "<First name>, x" it takes "First name", marks it
// quoted and leaves the same rest.
InfoToken ParseInfoToken(std::string_view& cursor)
{
    InfoToken token;
    if (!cursor.empty() && (cursor.front() == '"' || cursor.front() == '<')) {
        const char close = cursor.front() == '"' ? '"' : '>';
        cursor.remove_prefix(1);
        const std::size_t end = cursor.find(close);
        token.text = std::string(cursor.substr(0, end));
        token.quoted = true;
        // Without a closing mark, find gives npos: the token then holds all the remaining text and
        // the cursor ends empty.
        cursor.remove_prefix(end == std::string_view::npos ? cursor.size() : end + 1);
        return token;
    }
    std::size_t end = 0;
    while (end < cursor.size() && IsTokenCharacter(cursor[end]))
        ++end;
    // May be empty, as when a blank follows the "@"; the cursor then stays where it was.
    token.text = std::string(cursor.substr(0, end));
    cursor.remove_prefix(end);
    return token;
}

void ExpandAtSigns(
    std::string_view pattern, std::string& out,
    const std::function<void(std::string_view& cursor, std::string& out)>& expandToken)
{
    std::string_view rest = pattern;
    while (!rest.empty()) {
        const char c = rest.front();
        rest.remove_prefix(1);
        if (c != '@') {
            out += c;
            continue;
        }
        // A single "@" at the very end is dropped.
        if (rest.empty())
            break;
        // A doubled sign stands for the sign itself: "a@@b" gives "a@b".
        if (rest.front() == '@') {
            out += '@';
            rest.remove_prefix(1);
            continue;
        }
        // The callback moves rest past what it uses. The "@" is already removed, so the loop ends
        // even if the callback takes nothing.
        expandToken(rest, out);
    }
}

ResolvedDetailToken ResolveDetailToken(const std::string& token, bool namesOnly,
                                       const DetailFieldTable& fields)
{
    ResolvedDetailToken result;
    if (!namesOnly) {
        for (const SpecialToken& special : kSpecialTokens) {
            if (!EqualNoCase(token, special.token))
                continue;
            // Kept even when no field is found, so that GetTokenText can still work out a name
            // part.
            result.kind = special.kind;
            if (const DetailField* field = fields.FindBySpecial(special.kind)) {
                result.id = field->id;
                return result;
            }
            // Goes on to the search by name: "birthdate" still finds a field of that name when
            // none has the special kind.
            break;
        }
    }
    if (const DetailField* field = fields.FindByName(token))
        result.id = field->id;
    return result;
}

// Gives the stored value unconverted. Name parts taken from a whole name and initials are known to
// GetTokenText only; here such a token names nothing unless a field matches it.
Variant GetTokenValue(const std::string& token, bool namesOnly, const DetailFieldTable& fields,
                      const DetailValues& values)
{
    const ResolvedDetailToken resolved = ResolveDetailToken(token, namesOnly, fields);
    if (resolved.id.empty())
        return NamesNothing();
    return values.GetValue(resolved.id);
}

Variant GetTokenText(const std::string& token, bool namesOnly, const DetailFieldTable& fields,
                     const DetailValues& values)
{
    const ResolvedDetailToken resolved = ResolveDetailToken(token, namesOnly, fields);
    if (!resolved.id.empty()) {
        const DetailField& field = fields.GetField(resolved.id);
        const Variant& value = values.GetValue(resolved.id);
        // Empty values leave before the conversion, because the VARIANT rules would turn them into
        // 0 in a number field.
        if (field.type == dftGraphic || value.IsEmpty())
            return Variant();
        return Text(DetailValueAsFieldText(value, field.type));
    }
    // No field was found, so the special kind decides whether the text can be worked out from the
    // name fields.
    switch (resolved.kind) {
    case dskNone:
        // Initials come after the field search, so a field actually called "firstinitial" wins
        // over the worked-out one.
        if (EqualNoCase(token, "firstinitial"))
            return Text(Initial(GetFirstNameText(fields, values)));
        if (EqualNoCase(token, "lastinitial"))
            return Text(Initial(GetLastNameText(fields, values)));
        if (EqualNoCase(token, "middleinitial"))
            return Text(Initial(GetMiddleNameText(fields, values)));
        return NamesNothing();
    case dskFirstName:
        // A name that cannot be found gives an empty text here, not an error, so the token still
        // counts as known.
        return Text(GetFirstNameText(fields, values));
    case dskLastName:
        return Text(GetLastNameText(fields, values));
    case dskMiddleName:
        return Text(GetMiddleNameText(fields, values));
    // A whole name, birthdate, unique or order token has no substitute for its missing field; a
    // whole name is not put together from its parts.
    default:
        return NamesNothing();
    }
}

void AppendDetailValueText(const DetailValues& values, std::string_view key, std::string& out)
{
    const StoredValue* stored = values.FindStored(key);
    // The variant is built only when AppendNarrowText answers false; a key with no stored value
    // adds nothing.
    if (stored && !stored->AppendNarrowText(out))
        out += DetailValueToText(stored->ToVariant());
}

void AppendDetailValueAsFieldText(const DetailValues& values, std::string_view key,
                                  std::int32_t type, std::string& out)
{
    // A text in a text field is shown as it is (DetailValueAsFieldText).
    const StoredValue* stored = values.FindStored(key);
    // The type is tested first because AppendNarrowText writes to out: called for a number field,
    // it could leave the raw text in front of the converted one.
    if (type == dftText && stored && stored->AppendNarrowText(out))
        return;
    out += DetailValueAsFieldText(stored ? stored->ToVariant() : Variant(), type);
}

std::string ExpandDetailsPattern(std::string_view pattern, const DetailFieldTable& fields,
                                 const DetailValues& values)
{
    std::string out;
    // Only this exact pattern lists every field, in table order. The separator does not depend on
    // the values, so an empty middle text gives "A, , C". Inside a longer pattern "@<>" is an
    // empty token that adds nothing, and "[, ]" stays as plain text.
    if (pattern == "@<>[, ]") {
        for (std::size_t i = 0; i < fields.GetCount(); ++i) {
            const DetailField& field = fields.GetAt(i);
            if (i)
                out += ", ";
            AppendDetailValueAsFieldText(values, field.id, field.type, out);
        }
        return out;
    }
    ExpandAtSigns(pattern, out, [&](std::string_view& cursor, std::string& text) {
        const InfoToken token = ParseInfoToken(cursor);
        if (token.text.empty())
            return;
        const Variant value = GetTokenText(token.text, token.quoted, fields, values);
        // Unknown tokens and empty values carry no text and vanish from the output. With the
        // values Smith and Ann, "@lastname, @firstname" gives "Smith, Ann".
        if (value.vt() == VT_BSTR)
            text += value.bstrVal().ToUtf8();
    });
    return out;
}

// middle must come in empty, as the words are appended to it; first and last are overwritten. On
// false all three are left as they were.
bool SplitWholeName(std::string_view wholeName, std::string& first, std::string& middle,
                    std::string& last)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < wholeName.size()) {
        if (wholeName[i] == ' ') {
            ++i;
            continue;
        }
        // For the last word find gives npos, which min brings back to the end of the text.
        const std::size_t end = std::min(wholeName.find(' ', i), wholeName.size());
        words.emplace_back(wholeName.substr(i, end - i));
        i = end;
    }
    // A single word does not tell whether it is a first or a last name.
    if (words.size() < 2)
        return false;
    auto isPrefix = [](const std::string& word) {
        for (const char* prefix : kSurnamePrefixes)
            if (EqualNoCase(word, prefix))
                return true;
        return false;
    };
    // Joins from the right, and stops at two words so that a first name always remains. "Anna Van
    // Der Berg" becomes Anna, Van, "Der Berg" and then Anna, "Van Der Berg"; "Van Berg" stays
    // first name Van and last name Berg.
    while (words.size() > 2 && isPrefix(words[words.size() - 2])) {
        words[words.size() - 2] += ' ' + words.back();
        words.pop_back();
    }
    first = words.front();
    // Takes the words between the first and the last; with two words it does not run and middle
    // stays empty.
    for (std::size_t w = 1; w + 1 < words.size(); ++w) {
        if (!middle.empty())
            middle += ' ';
        middle += words[w];
    }
    last = words.back();
    return true;
}

NamePartReader::NamePartReader(const DetailFieldTable& fields, NamePart part) : m_Part(part)
{
    try {
        m_Source = FindNamePart(fields, part);
    } catch (const std::exception&) {
        // A table that cannot be searched gives no name part.
    }
}

std::string NamePartReader::Read(const DetailValues& values) const
{
    if (m_Source.id.empty())
        return {};
    try {
        std::string text;
        AppendDetailValueText(values, m_Source.id, text);
        if (!m_Source.split)
            return text;
        // Fresh strings for each read, as SplitWholeName appends to middle.
        std::string first, middle, last;
        // A whole name of one word gives no part at all, whichever part is asked for.
        if (!SplitWholeName(text, first, middle, last))
            return {};
        return m_Part == NamePart::First ? first : (m_Part == NamePart::Middle ? middle : last);
    } catch (const std::exception&) {
        // A value that cannot be read or shown as text gives no name part,
        // as a missing field does.
    }
    return {};
}

std::string GetFirstNameText(const DetailFieldTable& fields, const DetailValues& values)
{
    return GetNamePartText(fields, values, NamePart::First);
}

std::string GetLastNameText(const DetailFieldTable& fields, const DetailValues& values)
{
    return GetNamePartText(fields, values, NamePart::Last);
}

std::string GetMiddleNameText(const DetailFieldTable& fields, const DetailValues& values)
{
    return GetNamePartText(fields, values, NamePart::Middle);
}

std::string FindUniqueFieldId(const DetailFieldTable& fields)
{
    try {
        if (const DetailField* field = fields.FindBySpecial(dskUnique))
            return field->id;
        // The special kind goes first, then a field called "id", then one called "unique".
        if (const DetailField* field = FindFirstNamed(fields, {"id", "unique"}))
            return field->id;
    } catch (const std::exception&) {
        // A table that cannot be searched has no unique field for its callers.
    }
    return {};
}

std::string GetUniqueFieldText(const DetailFieldTable& fields, const DetailValues& values)
{
    try {
        const std::string id = FindUniqueFieldId(fields);
        // Shown by the value's own type; unlike GetTokenText, this does not bring it into the
        // field's type first.
        if (!id.empty())
            return DetailValueToText(values.GetValue(id));
    } catch (const std::exception&) {
        // A value that cannot be read or shown as text gives no text, as a
        // missing unique field does.
    }
    return {};
}

bool DetailsData::LookupTokenValue(const std::string& token, bool namesOnly, Variant& out) const
{
    Variant result = GetTokenValue(token, namesOnly, fields, values);
    if (result.vt() == VT_ERROR)
        return false;
    // A known field without a value answers true and leaves out as it was, so the caller's earlier
    // content stays.
    if (!result.IsEmpty())
        out = std::move(result);
    return true;
}

bool DetailsData::LookupTokenText(const std::string& token, bool namesOnly, Variant& out) const
{
    Variant result = GetTokenText(token, namesOnly, fields, values);
    if (result.vt() == VT_ERROR)
        return false;
    // The same rule as for values, but a name part that was not found arrives as an empty text,
    // not an empty variant, and does replace out.
    if (!result.IsEmpty())
        out = std::move(result);
    return true;
}
