#pragma once
// The formatted text that text objects and curved texts hold: UTF-16
// characters that always end with a closing paragraph mark (CR, 13), a
// character format and an optional label per character, and a paragraph
// alignment per paragraph (the characters up to and including a CR).
//
// Ranges are (start, count): count -1 runs to the end of the text, a range
// that reaches past the end is cut at it, and a negative start, a start past
// the end or a count below -1 are refused (E_INVALIDARG). The closing mark is
// never removed: deleting up to the end keeps it.
#include "engine/EngineObject.h"
#include "engine/Frame.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mzrImage {

class StoreWriter;
class StoreReader;

// A character format (96 bytes). mask tells which fields a call sets, and,
// from a get over a range, which fields have one value over the whole range.
struct CharFormat
{
    enum Mask : std::uint32_t
    {
        MaskSize = 0x1,
        MaskBold = 0x2,
        MaskItalic = 0x4,
        MaskUnderline = 0x8,
        MaskStrikeOut = 0x10,
        MaskColor = 0x20,
        MaskCodePage = 0x40,
        MaskFace = 0x100,
        MaskSectionEnd = 0x200,
        MaskAll = 0x37F,
    };
    enum Effect : std::uint32_t
    {
        EffectBold = 0x1,
        EffectItalic = 0x2,
        EffectUnderline = 0x4,
        EffectStrikeOut = 0x8,
    };
    static constexpr std::size_t FaceLength = 32;

    std::uint32_t size = 96;
    std::uint32_t mask = 0;
    // The font size in the text's own measure: 1.0 is the reference length.
    double height = 1.0;
    std::uint32_t effects = 0;
    std::uint32_t color = 0; // COLORREF: 0x00BBGGRR
    std::uint32_t codePage = 0;
    std::uint32_t marks = 0; // 0x1: the character ends a section
    char16_t face[FaceLength] = {};

    std::u16string Face() const;
    void SetFace(std::u16string_view name);
};
static_assert(sizeof(CharFormat) == 96 && offsetof(CharFormat, face) == 32);

// A paragraph format (16 bytes).
struct ParaFormat
{
    enum Mask : std::uint32_t
    {
        MaskAlignment = 0x1,
    };
    enum Alignment : std::uint32_t
    {
        AlignLeft = 0,
        AlignCentre = 1,
        AlignRight = 2,
    };
    std::uint32_t size = 16;
    std::uint32_t mask = 0;
    std::uint32_t alignment = AlignLeft;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(ParaFormat) == 16);

// What font size 1.0 stands for (16 bytes).
struct ReferenceLength
{
    std::int32_t unit = UnitInch;
    std::int32_t reserved = 0;
    double length = 12.0 / 72; // 12 points
    friend bool operator==(const ReferenceLength& a, const ReferenceLength& b)
    {
        return a.unit == b.unit && a.length == b.length;
    }
};
static_assert(sizeof(ReferenceLength) == 16);

// A range of characters as the enumerators give it.
struct TextRange
{
    std::int32_t start = 0;
    std::int32_t count = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

class TextModel
{
public:
    TextModel();

    // --- the characters
    std::int32_t Length() const { return std::int32_t(m_Text.size()); }
    const std::u16string& Text() const { return m_Text; }
    std::u16string TextOf(std::int32_t start, std::int32_t count) const;
    // Replaces the whole text: a closing mark is added when the text lacks
    // one; the characters take the insertion format, the paragraphs the
    // alignment of the first paragraph, and labels are dropped.
    void SetText(std::u16string_view text);
    // Inserts at the insertion point with the insertion format and moves the
    // point past what was inserted.
    void Insert(std::u16string_view text);
    void Delete(std::int32_t start, std::int32_t count);
    // Where Insert puts text; kept before the closing mark.
    std::int32_t InsertionPoint() const { return m_InsertionAt; }
    void SetInsertionPoint(std::int32_t at);

    // --- formats
    // The format of a range: the fields of its first character, with the
    // mask bits of fields whose value varies over the range cleared. An empty
    // range gives the format of the character at its start.
    CharFormat GetCharFormat(std::int32_t start, std::int32_t count) const;
    // Sets the fields that the mask names on every character of the range.
    void SetCharFormat(std::int32_t start, std::int32_t count, const CharFormat& format);
    CharFormat InsertionFormat() const;
    void SetInsertionFormat(const CharFormat& format);
    // Over the paragraphs that the range touches.
    ParaFormat GetParaFormat(std::int32_t start, std::int32_t count) const;
    void SetParaFormat(std::int32_t start, std::int32_t count, const ParaFormat& format);
    // The runs of one character format that meet the range, cut to it.
    std::vector<TextRange> Runs(std::int32_t start, std::int32_t count) const;

    // --- labels
    // The label of a range when every character has the same one; empty when
    // the characters have none or differ.
    std::u16string LabelOf(std::int32_t start, std::int32_t count) const;
    // An empty name removes the label.
    void SetLabel(std::int32_t start, std::int32_t count, std::u16string_view name);
    // The names used in the range, in the order of their first character.
    std::vector<std::u16string> LabelNames(std::int32_t start, std::int32_t count) const;
    // The ranges of one label in the range, cut to it.
    std::vector<TextRange> LabelRanges(std::int32_t start, std::int32_t count,
                                       std::u16string_view name) const;

    // Checks a record given by a caller; throws ComError naming no interface.
    static void CheckCharFormat(const CharFormat& format);
    static void CheckParaFormat(const ParaFormat& format);

    void Write(StoreWriter& out) const;
    // Throws ComError STG_E_INVALIDHEADER for damaged data.
    void Read(StoreReader& in);

    friend bool operator==(const TextModel&, const TextModel&);

private:
    struct Span
    {
        std::size_t begin;
        std::size_t end;
    };
    Span Resolve(std::int32_t start, std::int32_t count) const;
    // The first and one past the last character of the paragraphs that meet
    // [begin, end).
    Span Paragraphs(Span s) const;
    // Every paragraph takes the alignment of its closing mark.
    void EvenAlignments();
    const CharFormat& FormatAt(std::size_t i) const { return m_FormatTable[m_FormatIds[i]]; }
    std::uint32_t FormatId(const CharFormat& format);
    std::uint32_t LabelId(std::u16string_view name);
    // Drops formats and label names no character uses.
    void Compact();

    std::u16string m_Text;
    // Per character, an index into the table of the formats in use (each
    // with mask MaskAll), so that a character costs a few bytes.
    std::vector<std::uint32_t> m_FormatIds;
    std::vector<CharFormat> m_FormatTable;
    std::vector<std::uint8_t> m_Alignments;
    std::vector<std::uint32_t> m_Labels; // per character; 0 none, else index + 1
    std::vector<std::u16string> m_LabelNames;
    CharFormat m_InsertionFormat;
    std::int32_t m_InsertionAt = 0;
};

} // namespace mzrImage
