/*
 * Rewrites a formatted text object in place from a small template. The merger first reads the
 * whole text with its character and paragraph formats into a context, then deletes everything but
 * the closing paragraph mark and scans the saved copy, inserting literal pieces, looked-up values
 * and the chosen texts of sections. Scan positions refer to the saved text, not to the object
 * being refilled, so the reading has to be finished before the deletion. Style references produce
 * no text; they change the saved formats that later insertions look up. A separate function gives
 * the text of a group's name entry.
 */
#include "Velmor/render/TextMerge.h"

#include "Velmor/render/TextStyleSpec.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/subjects/DetailTokens.h"
#include "Velmor/subjects/InfoSource.h"
#include "platform/com/VariantChangeType.h"

#include <map>
#include <optional>
#include <string>

using namespace mzrImage;

namespace {

// The code page that inserted values are marked with: the ANSI code page of
// the studios' systems, as stored texts have it.
constexpr std::uint32_t InsertedCodePage = 1252;

constexpr char16_t ParagraphMark = 13;

// The characters that end an unquoted name or parameter.
bool EndsName(char16_t c)
{
    // Quotes, "-", "_", "=" and "*" are not in the set, so they stay part of a bare name:
    // "@first-name," reads "first-name" and leaves the comma as literal text. Letters outside
    // ASCII do not end a name either.
    static constexpr std::u16string_view Set = u" !~@#$%^&()[]{}\\|:;,.<>?/+\r\n";
    return Set.find(c) != std::u16string_view::npos;
}

// A half-open range of positions in the text as read: end is the first position not covered.
struct Span
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool Empty() const { return start >= end; }
};

// A reference after "@" or "^".
struct TextReference
{
    std::string name;
    std::string parameter;
    // Set by the colon alone, so a reference with an empty parameter differs from one without a
    // parameter.
    bool hasParameter = false;
    bool quoted = false;
    std::int32_t end = 0; // the scan goes on here
};

// The text as read, before it is rewritten, with the formats in force at each
// run and paragraph start. Style references add entries to the run formats.
struct TextMergeContext
{
    std::u16string text;
    // Each key is the position where a format starts; the entry holds until the next key.
    std::map<std::int32_t, CharFormat> runFormats;
    std::map<std::int32_t, ParaFormat> paraFormats; // empty without paragraphs

    template <class Format>
    static const Format* InForce(const std::map<std::int32_t, Format>& formats, std::int32_t at)
    {
        // The entry before the first start beyond at is the one in force. With starts at 0 and 5,
        // position 4 gives the entry at 0 and position 5 its own; a position ahead of the first
        // start gives null.
        auto it = formats.upper_bound(at);
        return it == formats.begin() ? nullptr : &std::prev(it)->second;
    }
    CharFormat CharFormatAt(std::int32_t at) const
    {
        const CharFormat* format = InForce(runFormats, at);
        return format ? *format : CharFormat{};
    }
    // The position where the next run format or paragraph starts after at,
    // or end.
    std::int32_t NextChange(std::int32_t at, std::int32_t end) const
    {
        std::int32_t next = end;
        // upper_bound leaves out a start at the position itself, so for at < end the result is
        // beyond at and Flush, which steps by it, always advances.
        if (auto it = runFormats.upper_bound(at); it != runFormats.end())
            next = std::min(next, it->first);
        if (auto it = paraFormats.upper_bound(at); it != paraFormats.end())
            next = std::min(next, it->first);
        return next;
    }
};

class TextMerger
{
public:
    TextMerger(ITextMerge* object, CInfoSource& source)
        : m_Object(object), m_Paragraphs(ComPtr<ITextMerge>(object).query<ITextParagraphs>()),
          m_Source(source)
    {
    }

    void Run()
    {
        Read();
        const std::int32_t length = std::int32_t(m_Context.text.size());
        // The closing paragraph mark is neither deleted nor scanned: of a text of 10 characters, 0
        // to 8 are deleted and merged anew, and the mark that stood at 9 is all that is left at
        // first.
        m_Object->Delete(0, length - 1);
        m_Object->SetInsertionPoint(0);
        MergeRange({0, length - 1});
    }

private:
    void Read()
    {
        const std::int32_t length = m_Object->Length();
        Bstr text;
        m_Object->Range(0, length, &text);
        m_Context.text = text.Text();
        auto runs = m_Object->Runs(0, length, -1);
        for (TextRange run; runs->Next(1, &run, nullptr) == S_OK;) {
            CharFormat format;
            format.mask = ~0u;
            // One character is enough, because the format is the same throughout a run.
            m_Object->RangeFormat(run.start, 1, &format);
            m_Context.runFormats[run.start] = format;
        }
        if (!m_Paragraphs)
            return;
        for (std::int32_t at = 0; at < length; ++at) {
            // A paragraph starts at 0 and after each mark: with marks at 3 and 7 in a longer text,
            // formats are read at 0, 4 and 8.
            if (at > 0 && m_Context.text[std::size_t(at - 1)] != ParagraphMark)
                continue;
            ParaFormat format;
            format.mask = ~0u;
            m_Paragraphs->ParagraphFormat(at, 1, &format);
            m_Context.paraFormats[at] = format;
        }
    }

    char16_t At(std::int32_t i) const { return m_Context.text[std::size_t(i)]; }

    // The paragraph format in force at a position of the text as read, set
    // on the paragraph that text is now inserted into.
    void SetParagraphAt(std::int32_t at)
    {
        if (!m_Paragraphs)
            return;
        // New text goes in ahead of the closing mark, so the paragraph being filled is the one
        // that holds the object's last position.
        if (const ParaFormat* format = TextMergeContext::InForce(m_Context.paraFormats, at))
            m_Paragraphs->PutParagraphFormat(m_Object->Length() - 1, 1, *format);
    }

    void Insert(std::u16string_view text, const CharFormat& format)
    {
        // Put first, because Insert itself is given no format.
        m_Object->PutInsertionFormat(format);
        m_Object->Insert(Bstr(std::u16string(text)), std::int32_t(text.size()));
    }

    // Copies literal text with its formats: each piece between run and
    // paragraph starts takes the formats in force there, so that every
    // paragraph keeps its own alignment.
    void Flush(std::optional<std::int32_t>& pending, std::int32_t end)
    {
        if (!pending)
            return;
        // With pending at 2, end at 10 and a run starting at 6, this inserts 2 to 5 and then 6 to
        // 9, each piece with its own formats.
        for (std::int32_t at = *pending; at < end;) {
            const std::int32_t next = m_Context.NextChange(at, end);
            SetParagraphAt(at);
            Insert(
                std::u16string_view(m_Context.text).substr(std::size_t(at), std::size_t(next - at)),
                m_Context.CharFormatAt(at));
            at = next;
        }
        pending.reset();
    }

    // A name or parameter: quoted (to the closing quote or bracket, which is
    // consumed) or bare (to a character that ends names, not consumed).
    std::string ReadName(std::int32_t& i, std::int32_t end, bool& quoted)
    {
        std::u16string name;
        // At the end of the range 0 stands for no character; the bare branch then reads an empty
        // name.
        const char16_t open = i < end ? At(i) : 0;
        if (open == u'"' || open == u'<') {
            const char16_t close = open == u'"' ? u'"' : u'>';
            quoted = true;
            for (++i; i < end && At(i) != close; ++i)
                name += At(i);
            // Without a closing quote the name runs to the end of the range and there is nothing
            // to step over.
            if (i < end)
                ++i;
        } else {
            quoted = false;
            for (; i < end && !EndsName(At(i)); ++i)
                name += At(i);
        }
        return Utf16ToUtf8(name);
    }

    TextReference ReadReference(std::int32_t i, std::int32_t end, char16_t closer)
    {
        TextReference ref;
        ref.name = ReadName(i, end, ref.quoted);
        // The group becomes part of the name, blanks included: "@age(2005)" looks up "age(2005)".
        // A doubled "((" opens no group, so the name ends before it.
        if (i + 1 < end && At(i) == u'(' && At(i + 1) != u'(') {
            std::u16string group;
            for (; i < end && At(i) != u')'; ++i)
                group += At(i);
            if (i < end)
                group += At(i++);
            ref.name += Utf16ToUtf8(group);
        }
        if (i < end && At(i) == u':') {
            ++i;
            ref.hasParameter = true;
            // Overwrites the flag set for the name, so with a parameter ref.quoted speaks of the
            // parameter alone.
            ref.parameter = ReadName(i, end, ref.quoted);
        }
        // Only style references pass a closer. In "^red^text" the second "^" is consumed here; in
        // "^red text" the name ends at the blank, which stays literal.
        if (closer && i < end && At(i) == closer)
            ++i;
        ref.end = i;
        return ref;
    }

    std::optional<Variant> Lookup(const TextReference& ref)
    {
        Variant value;
        // Without a parameter the first argument is null and the name takes the parameter's place.
        const bool found = ref.hasParameter
                               ? m_Source.LookupValue(&ref.name, ref.parameter, ref.quoted, value,
                                                      kLookupText, kLookupDraft)
                               : m_Source.LookupValue(nullptr, ref.name, ref.quoted, value,
                                                      kLookupText, kLookupDraft);
        return found ? std::optional<Variant>(std::move(value)) : std::nullopt;
    }

    void InsertValue(std::int32_t at, const TextReference& ref)
    {
        const auto value = Lookup(ref);
        // Only a value that is already a string is inserted; for another type or a failed lookup
        // the reference just disappears.
        if (!value || value->vt() != VT_BSTR)
            return;
        // This is a copy, so the code page set on it stays with the value and does not reach the
        // literal text after the reference.
        CharFormat format = m_Context.CharFormatAt(at);
        format.codePage = InsertedCodePage;
        format.mask |= CharFormat::MaskCodePage;
        SetParagraphAt(at);
        Insert(value->bstrVal().Text(), format);
    }

    void ApplyStyle(std::int32_t at, const TextReference& ref)
    {
        const auto value = Lookup(ref);
        if (!value || value->IsEmpty())
            return;
        Variant text;
        // Unlike an inserted value, a style may come from a value of another type, as long as it
        // converts to text.
        if (FAILED(VariantChangeType(text, *value, 0, VT_BSTR)) || text.bstrVal().IsEmpty())
            return;
        TextStyleSpec spec;
        spec.Parse(text.bstrVal().ToUtf8());
        if (!spec.any)
            return;
        // The style builds on the format in force, so it changes just what it names and keeps an
        // earlier style in the same run.
        CharFormat format = m_Context.CharFormatAt(at);
        spec.ApplyTo(format);
        // With runs starting at 0 and 20 and a style at 8, text from 8 to 19 takes the new format.
        // A style inside a merged section can reach past the section's end in the same way.
        m_Context.runFormats[at] = format;
    }

    struct Section
    {
        Span condition, ifTrue, ifFalse;
        std::int32_t end = 0;
    };

    // A section from the "{" at i; nothing when it has no text if true.
    std::optional<Section> ReadSection(std::int32_t i, std::int32_t end)
    {
        const auto to = [&](std::int32_t from, std::u16string_view stops) {
            while (from < end && stops.find(At(from)) == std::u16string_view::npos)
                ++from;
            return from;
        };
        Section s;
        // For "{@name|Hi|Bye}" with i at 0, the condition is 1 to 6, the first text 7 to 9, the
        // second 10 to 13, and the scan goes on at 14.
        s.condition = {i + 1, to(i + 1, u"|}")};
        // Without a "|" this is no section, and MergeRange copies the "{" as ordinary text.
        if (s.condition.end >= end || At(s.condition.end) != u'|')
            return std::nullopt;
        s.ifTrue = {s.condition.end + 1, to(s.condition.end + 1, u"|}")};
        if (s.ifTrue.Empty())
            return std::nullopt;
        std::int32_t after = s.ifTrue.end;
        if (after < end && At(after) == u'|') {
            // The second text stops only at "}", so a further "|" belongs to it.
            s.ifFalse = {after + 1, to(after + 1, u"}")};
            after = s.ifFalse.end;
        } else {
            s.ifFalse = {after, after};
        }
        // A missing "}" is accepted; the section then takes the rest of the range.
        s.end = after < end ? after + 1 : end;
        return s;
    }

    void MarkSectionEnd(std::int32_t at)
    {
        CharFormat format;
        format.mask = ~0u;
        // The present format is read first, so that writing it back with the section bit added
        // keeps the character's other attributes.
        m_Object->RangeFormat(at, 1, &format);
        format.marks |= 1;
        format.mask |= CharFormat::MaskSectionEnd;
        m_Object->PutRangeFormat(at, 1, format);
    }

    // Walks a range of the saved text and calls itself for the chosen text of a section. pending
    // is the start of literal text not copied yet; whatever ends a literal piece flushes it first,
    // which keeps the output in source order.
    void MergeRange(Span range)
    {
        std::optional<std::int32_t> pending;
        std::int32_t i = range.start;
        const std::int32_t end = range.end;
        const auto doubled = [&](char16_t c) { return i + 1 < end && At(i + 1) == c; };
        while (i < end) {
            const char16_t c = At(i);
            // Tested ahead of the single signs, or "@@" would be read as a reference.
            if ((c == u'@' || c == u'^' || c == u'{') && doubled(c)) {
                Flush(pending, i);
                // The second sign opens the next literal piece: in "a@@b" the flush copies "a",
                // and the piece from position 2 later gives "@b".
                pending = i + 1;
                i += 2;
            } else if (c == u'@' || c == u'^') {
                Flush(pending, i);
                const TextReference ref = ReadReference(i + 1, end, c == u'^' ? u'^' : 0);
                if (!ref.name.empty()) {
                    if (c == u'@')
                        InsertValue(i, ref);
                    else
                        ApplyStyle(i, ref);
                }
                // The reading began after the sign, so the scan moves on by at least one position,
                // and the characters of the reference are not copied.
                i = ref.end;
            } else if (const auto section = c == u'{' ? ReadSection(i, end) : std::nullopt) {
                Flush(pending, i);
                const Span& s = section->condition;
                const std::string condition =
                    Utf16ToUtf8(std::u16string_view(m_Context.text)
                                    .substr(std::size_t(s.start), std::size_t(s.end - s.start)));
                // Taken after the flush and before the section's text goes in. The closing mark is
                // at length - 1, so length - 2 is the last character ahead of the section: after
                // "Hi " the length is 4 and the blank at 2 is marked. With nothing inserted yet
                // the length is 1 and no mark is set.
                const std::int32_t length = m_Object->Length();
                // The text not chosen is not scanned, so style references in it have no effect.
                MergeRange(m_Source.Expand(condition).empty() ? section->ifFalse : section->ifTrue);
                if (length - 2 >= 0)
                    MarkSectionEnd(length - 2);
                i = section->end;
            } else {
                if (!pending)
                    pending = i;
                ++i;
            }
        }
        Flush(pending, end);
    }

    ITextMerge* m_Object;
    // Null for an object without paragraph formats; the paragraph steps are then skipped.
    ComPtr<ITextParagraphs> m_Paragraphs;
    CInfoSource& m_Source;
    TextMergeContext m_Context;
};

} // namespace

void MergeTextObject(ITextMerge* textObject, CInfoSource& source)
{
    TextMerger(textObject, source).Run();
}

std::string GetGroupNameEntryText(const CTheDocument& doc, const GroupNameEntry& entry)
{
    if (entry.kind == GroupNameEntry::Text)
        return entry.text;
    if (entry.kind != GroupNameEntry::Subject || !doc.Subjects().SubjectExists(entry.subject))
        return {};
    const DetailFieldTable fields = doc.Subjects().GetSubjectFields();
    const DetailValues values = doc.Subjects().GetSubjectValues(entry.subject);
    std::string text = ExpandDetailsPattern("@name", fields, values);
    if (text.empty())
        text = ExpandDetailsPattern("@firstname @lastname", fields, values);
    return text;
}
