// The formatted text of text objects and curved texts.
#include "engine/TextModel.h"

#include "engine/DesignStore.h"

#include <algorithm>
#include <cmath>

namespace mzrImage {

namespace {

// Ends each paragraph; the last character of a text is one too, and the searches for a paragraph's
// end rely on it.
constexpr char16_t ParagraphMark = 13;
// The effect bits a stored format may have; ReadFormat refuses others.
constexpr std::uint32_t EffectBits = CharFormat::EffectBold | CharFormat::EffectItalic |
                                     CharFormat::EffectUnderline | CharFormat::EffectStrikeOut;

// The mask bit of each effect bit.
constexpr std::pair<std::uint32_t, std::uint32_t> EffectMasks[] = {
    {CharFormat::MaskBold, CharFormat::EffectBold},
    {CharFormat::MaskItalic, CharFormat::EffectItalic},
    {CharFormat::MaskUnderline, CharFormat::EffectUnderline},
    {CharFormat::MaskStrikeOut, CharFormat::EffectStrikeOut},
};

// Compares the whole array, the part after the terminator included, so equal names match only if
// that tail is zero. SetFace clears it and ReadFormat insists on it.
bool SameFace(const CharFormat& a, const CharFormat& b)
{
    return std::equal(std::begin(a.face), std::end(a.face), std::begin(b.face));
}

// The mask bits whose fields are equal in a and b.
std::uint32_t EqualFields(const CharFormat& a, const CharFormat& b)
{
    // The masks of a and b play no part; only the field values are compared.
    std::uint32_t equal = 0;
    if (a.height == b.height)
        equal |= CharFormat::MaskSize;
    for (const auto& [mask, effect] : EffectMasks)
        if ((a.effects & effect) == (b.effects & effect))
            equal |= mask;
    if (a.color == b.color)
        equal |= CharFormat::MaskColor;
    if (a.codePage == b.codePage)
        equal |= CharFormat::MaskCodePage;
    if (SameFace(a, b))
        equal |= CharFormat::MaskFace;
    if ((a.marks & 1) == (b.marks & 1))
        equal |= CharFormat::MaskSectionEnd;
    return equal;
}

bool SameFormat(const CharFormat& a, const CharFormat& b)
{
    // Holds only if each bit of MaskAll is set by a comparison in EqualFields, so a new format
    // field needs a mask bit and a test there.
    return EqualFields(a, b) == CharFormat::MaskAll;
}

// `format` with the fields that `given`'s mask names taken from it.
CharFormat Applied(CharFormat format, const CharFormat& given)
{
    const std::uint32_t m = given.mask;
    if (m & CharFormat::MaskSize)
        format.height = given.height;
    // Each effect is switched by its own mask bit: bold and italic text given MaskBold with no
    // effects set loses bold and stays italic.
    for (const auto& [mask, effect] : EffectMasks)
        if (m & mask)
            format.effects = (format.effects & ~effect) | (given.effects & effect);
    if (m & CharFormat::MaskColor)
        format.color = given.color;
    if (m & CharFormat::MaskCodePage)
        format.codePage = given.codePage;
    // Going through Face and SetFace drops whatever follows the terminator in the given record,
    // which SameFace depends on.
    if (m & CharFormat::MaskFace)
        format.SetFace(given.Face());
    if (m & CharFormat::MaskSectionEnd)
        format.marks = given.marks & 1;
    format.size = sizeof(CharFormat);
    // Formats kept in the model are complete records; GetCharFormat starts from this full mask and
    // clears bits from it.
    format.mask = CharFormat::MaskAll;
    return format;
}

// The record's size and mask are not stored, since ReadFormat sets the full mask again. The order
// of the fields here must match ReadFormat.
void WriteFormat(StoreWriter& out, const CharFormat& f)
{
    out.F64(f.height);
    out.U32(f.effects);
    out.U32(f.color);
    out.U32(f.codePage);
    out.U32(f.marks);
    // UTF-16 units go out low byte first, whatever the machine's byte order.
    for (char16_t c : f.face) {
        out.U8(std::uint8_t(c));
        out.U8(std::uint8_t(c >> 8));
    }
}

CharFormat ReadFormat(StoreReader& in)
{
    CharFormat f;
    f.mask = CharFormat::MaskAll;
    f.height = in.F64();
    f.effects = in.U32();
    f.color = in.U32();
    f.codePage = in.U32();
    f.marks = in.U32();
    for (char16_t& c : f.face) {
        // The low byte is read in a statement of its own, because the order of two reads within
        // one expression would not be fixed.
        const std::uint32_t low = in.U8();
        c = char16_t(low | (std::uint32_t(in.U8()) << 8));
    }
    // Stored values have to meet the same rules as those set by callers: a positive finite size,
    // known effects and a mark of 0 or 1.
    if (!std::isfinite(f.height) || f.height <= 0 || (f.effects & ~EffectBits) || f.marks > 1)
        StoreReader::Damaged("a character format holds values it cannot have");
    // A face without a terminator, or with characters after it, is refused; the second would make
    // equal names compare as different.
    const char16_t* end = std::find(std::begin(f.face), std::end(f.face), u'\0');
    if (end == std::end(f.face) ||
        std::any_of(end, std::cend(f.face), [](char16_t c) { return c != 0; }))
        StoreReader::Damaged("a character format's face name is not terminated");
    return f;
}

} // namespace

// --- CharFormat --------------------------------------------------------------------

std::u16string CharFormat::Face() const
{
    // If no terminator is found the search stops at the array's end, so the name is then all
    // FaceLength characters.
    return std::u16string(face, std::find(face, face + FaceLength, u'\0'));
}

// A longer name is cut to FaceLength - 1 characters, which leaves room for the terminator. The
// array is cleared first, so name must not be a view of this same face.
void CharFormat::SetFace(std::u16string_view name)
{
    std::fill(std::begin(face), std::end(face), u'\0');
    const std::size_t n = std::min(name.size(), FaceLength - 1);
    std::copy_n(name.begin(), n, face);
}

// --- TextModel -----------------------------------------------------------------------

TextModel::TextModel()
    : m_Text(1, ParagraphMark), m_FormatIds(1, 0), m_Alignments(1, ParaFormat::AlignLeft),
      m_Labels(1, 0)
{
    // Applied fills in the record's size and full mask. The table's single entry is what id 0 of
    // the closing mark refers to.
    m_InsertionFormat = Applied(CharFormat{}, CharFormat{});
    m_InsertionFormat.SetFace(u"Arial");
    m_FormatTable.push_back(m_InsertionFormat);
}

void TextModel::CheckCharFormat(const CharFormat& format)
{
    if (format.size != sizeof(CharFormat))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A character format record is 96 bytes");
    // The size is checked only when the mask names it, as Applied ignores it otherwise. NaN and
    // infinity fail isfinite.
    if ((format.mask & CharFormat::MaskSize) &&
        !(std::isfinite(format.height) && format.height > 0 && format.height <= 1e6))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A font size is a positive number");
}

void TextModel::CheckParaFormat(const ParaFormat& format)
{
    if (format.size != sizeof(ParaFormat))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A paragraph format record is 16 bytes");
    if ((format.mask & ParaFormat::MaskAlignment) && format.alignment > ParaFormat::AlignRight)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The alignment is 0, 1 or 2");
}

// Turns (start, count) into a half-open span. A start equal to Length() is allowed and gives an
// empty span, and a count past the end is cut. In a text of 4 characters, (2, 10) becomes [2, 4)
// and (4, -1) becomes [4, 4).
TextModel::Span TextModel::Resolve(std::int32_t start, std::int32_t count) const
{
    if (start < 0 || start > Length() || count < -1)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The range lies outside the text");
    const std::size_t begin = std::size_t(start);
    const std::size_t end =
        count == -1 ? m_Text.size() : std::min(m_Text.size(), begin + std::size_t(count));
    return {begin, end};
}

// Widens a span to whole paragraphs, marks included; an empty span gives the paragraph it stands
// in. With marks at 2 and 5 in a text of 6 characters, [1, 4) becomes [0, 6) and [3, 3) becomes
// [3, 6).
TextModel::Span TextModel::Paragraphs(Span s) const
{
    // A span that starts at the end of the text belongs to the last paragraph, so it is moved back
    // onto the closing mark.
    std::size_t begin = std::min(s.begin, m_Text.size() - 1);
    while (begin > 0 && m_Text[begin - 1] != ParagraphMark)
        --begin;
    std::size_t end = std::max(s.end, begin + 1);
    // Needs no bounds test, because the closing mark stops it.
    while (m_Text[end - 1] != ParagraphMark)
        ++end;
    return {begin, end};
}

// Gives every character the alignment of the mark that ends its paragraph. When deleting a mark
// joins a left paragraph to a right one after it, the joined paragraph is therefore right-aligned.
void TextModel::EvenAlignments()
{
    std::size_t begin = 0;
    for (std::size_t i = 0; i < m_Text.size(); ++i) {
        if (m_Text[i] != ParagraphMark)
            continue;
        std::fill(m_Alignments.begin() + std::ptrdiff_t(begin),
                  m_Alignments.begin() + std::ptrdiff_t(i), m_Alignments[i]);
        begin = i + 1;
    }
}

// Equal formats share one id, which is why Runs can compare ids alone. The table may grow here, so
// a reference into it does not outlast the call.
std::uint32_t TextModel::FormatId(const CharFormat& format)
{
    for (std::size_t i = 0; i < m_FormatTable.size(); ++i)
        if (SameFormat(m_FormatTable[i], format))
            return std::uint32_t(i);
    m_FormatTable.push_back(format);
    return std::uint32_t(m_FormatTable.size() - 1);
}

// Ids are one more than the index into m_LabelNames; 0 stands for no label.
std::uint32_t TextModel::LabelId(std::u16string_view name)
{
    if (name.empty())
        return 0;
    const auto it = std::find(m_LabelNames.begin(), m_LabelNames.end(), name);
    if (it != m_LabelNames.end())
        return std::uint32_t(it - m_LabelNames.begin()) + 1;
    m_LabelNames.emplace_back(name);
    return std::uint32_t(m_LabelNames.size());
}

// Drops formats and names that no character uses and renumbers the rest in order of first use. Ids
// 2, 2, 0 over three formats become 0, 0, 1 over two. Ids taken before this call may be wrong
// after it.
void TextModel::Compact()
{
    std::vector<CharFormat> formats;
    // ~0u marks an entry not met yet.
    std::vector<std::uint32_t> formatMap(m_FormatTable.size(), ~0u);
    for (std::uint32_t& id : m_FormatIds) {
        if (formatMap[id] == ~0u) {
            formatMap[id] = std::uint32_t(formats.size());
            formats.push_back(m_FormatTable[id]);
        }
        id = formatMap[id];
    }
    m_FormatTable = std::move(formats);

    std::vector<std::u16string> names;
    std::vector<std::uint32_t> labelMap(m_LabelNames.size() + 1, ~0u);
    // Id 0 has no name to look up, so it is mapped beforehand; otherwise the loop would index the
    // names with 0 - 1.
    labelMap[0] = 0;
    for (std::uint32_t& id : m_Labels) {
        if (labelMap[id] == ~0u) {
            names.push_back(m_LabelNames[id - 1]);
            // Taken after the push, so that the id is one more than the index.
            labelMap[id] = std::uint32_t(names.size());
        }
        id = labelMap[id];
    }
    m_LabelNames = std::move(names);
}

std::u16string TextModel::TextOf(std::int32_t start, std::int32_t count) const
{
    const Span s = Resolve(start, count);
    return m_Text.substr(s.begin, s.end - s.begin);
}

void TextModel::SetText(std::u16string_view text)
{
    // Read before the text is replaced: the first paragraph's alignment, found at its mark, goes
    // to the whole new text.
    const std::uint8_t alignment = m_Alignments[Paragraphs({0, 0}).end - 1];
    m_Text.assign(text);
    if (m_Text.empty() || m_Text.back() != ParagraphMark)
        m_Text.push_back(ParagraphMark);
    // The new text has one format, the insertion format, and no labels.
    m_FormatTable.assign(1, m_InsertionFormat);
    m_FormatIds.assign(m_Text.size(), 0);
    m_Alignments.assign(m_Text.size(), alignment);
    m_Labels.assign(m_Text.size(), 0);
    m_LabelNames.clear();
    m_InsertionAt = 0;
}

void TextModel::SetInsertionPoint(std::int32_t at)
{
    if (at < 0 || at > Length())
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The insertion point lies outside the text");
    // Length() itself is accepted but put before the closing mark, so m_InsertionAt is always the
    // index of an existing character, which Insert relies on.
    m_InsertionAt = std::min(at, Length() - 1);
}

void TextModel::Insert(std::u16string_view text)
{
    if (text.empty())
        return;
    const std::size_t at = std::size_t(m_InsertionAt);
    const std::uint32_t id = FormatId(m_InsertionFormat);
    // The new characters take the alignment of the paragraph they land in, so paragraphs made by
    // marks within the text have it as well.
    const std::uint8_t alignment = m_Alignments[at];
    const auto pos = [at](auto& v) { return v.begin() + std::ptrdiff_t(at); };
    m_Text.insert(at, text);
    m_FormatIds.insert(pos(m_FormatIds), text.size(), id);
    m_Alignments.insert(pos(m_Alignments), text.size(), alignment);
    // Inserted text has no label, so an insertion inside a labelled range splits it in two.
    m_Labels.insert(pos(m_Labels), text.size(), 0);
    // The point moves behind the new text, so successive inserts follow one another.
    m_InsertionAt += std::int32_t(text.size());
    Compact();
}

void TextModel::Delete(std::int32_t start, std::int32_t count)
{
    Span s = Resolve(start, count);
    s.end = std::min(s.end, m_Text.size() - 1); // the closing mark stays
    // Also catches a start at Length(), where the cut end lies one before the start.
    if (s.begin >= s.end)
        return;
    // The text and its three arrays hold one entry per character and have to lose the same span.
    const auto cut = [&s](auto& v) {
        v.erase(v.begin() + std::ptrdiff_t(s.begin), v.begin() + std::ptrdiff_t(s.end));
    };
    cut(m_Text);
    cut(m_FormatIds);
    cut(m_Alignments);
    cut(m_Labels);
    // The insertion point stays with its text. For a cut of [2, 5), a point at 7 moves to 4, one
    // at 3 moves to 2 and one at 1 stays.
    if (std::size_t(m_InsertionAt) >= s.end)
        m_InsertionAt -= std::int32_t(s.end - s.begin);
    else if (std::size_t(m_InsertionAt) > s.begin)
        m_InsertionAt = std::int32_t(s.begin);
    // The cut may have taken a mark and joined two paragraphs of different alignment.
    EvenAlignments();
    Compact();
}

CharFormat TextModel::GetCharFormat(std::int32_t start, std::int32_t count) const
{
    Span s = Resolve(start, count);
    // A start at Length() reads the closing mark's format. An empty range elsewhere gives the
    // format of the character at its start.
    if (s.begin == m_Text.size())
        s.begin = m_Text.size() - 1;
    CharFormat result = FormatAt(s.begin);
    // The values stay those of the first character; a mask bit survives only while each later
    // character agrees with it.
    for (std::size_t i = s.begin + 1; i < s.end; ++i)
        result.mask &= EqualFields(result, FormatAt(i));
    return result;
}

void TextModel::SetCharFormat(std::int32_t start, std::int32_t count, const CharFormat& format)
{
    // Checked before the first change, so a refused format leaves the text as it was.
    CheckCharFormat(format);
    const Span s = Resolve(start, count);
    // Applied character by character, since each keeps its own values for the fields the mask does
    // not name.
    for (std::size_t i = s.begin; i < s.end; ++i)
        m_FormatIds[i] = FormatId(Applied(FormatAt(i), format));
    Compact();
}

CharFormat TextModel::InsertionFormat() const
{
    return m_InsertionFormat;
}

void TextModel::SetInsertionFormat(const CharFormat& format)
{
    CheckCharFormat(format);
    // Fields the mask does not name keep their present insertion value.
    m_InsertionFormat = Applied(m_InsertionFormat, format);
}

ParaFormat TextModel::GetParaFormat(std::int32_t start, std::int32_t count) const
{
    const Span p = Paragraphs(Resolve(start, count));
    ParaFormat result;
    result.alignment = m_Alignments[p.begin];
    const bool even = std::all_of(m_Alignments.begin() + std::ptrdiff_t(p.begin),
                                  m_Alignments.begin() + std::ptrdiff_t(p.end),
                                  [&](std::uint8_t a) { return a == result.alignment; });
    // With mixed alignments the first paragraph's value is returned, and the empty mask tells that
    // it does not hold for the whole range.
    result.mask = even ? ParaFormat::MaskAlignment : 0;
    return result;
}

void TextModel::SetParaFormat(std::int32_t start, std::int32_t count, const ParaFormat& format)
{
    CheckParaFormat(format);
    // Filling whole paragraphs keeps the alignment equal within each, so Write can store it once
    // per paragraph.
    const Span p = Paragraphs(Resolve(start, count));
    if (format.mask & ParaFormat::MaskAlignment)
        std::fill(m_Alignments.begin() + std::ptrdiff_t(p.begin),
                  m_Alignments.begin() + std::ptrdiff_t(p.end), std::uint8_t(format.alignment));
}

std::vector<TextRange> TextModel::Runs(std::int32_t start, std::int32_t count) const
{
    const Span s = Resolve(start, count);
    std::vector<TextRange> runs;
    for (std::size_t i = s.begin; i < s.end;) {
        std::size_t j = i + 1;
        // Runs are cut at the ends of the range, so the first and last may be parts of longer
        // ones.
        while (j < s.end && m_FormatIds[j] == m_FormatIds[i])
            ++j;
        runs.push_back({std::int32_t(i), std::int32_t(j - i)});
        i = j;
    }
    return runs;
}

std::u16string TextModel::LabelOf(std::int32_t start, std::int32_t count) const
{
    const Span s = Resolve(start, count);
    // An empty range may start at the end of the text, where there is no label entry to read.
    if (s.begin == s.end)
        return {};
    const std::uint32_t id = m_Labels[s.begin];
    for (std::size_t i = s.begin; i < s.end; ++i)
        if (m_Labels[i] != id)
            return {};
    return id ? m_LabelNames[id - 1] : std::u16string();
}

void TextModel::SetLabel(std::int32_t start, std::int32_t count, std::u16string_view name)
{
    const Span s = Resolve(start, count);
    // For an empty range this may add a name that no character uses; Compact removes it again.
    const std::uint32_t id = LabelId(name);
    std::fill(m_Labels.begin() + std::ptrdiff_t(s.begin), m_Labels.begin() + std::ptrdiff_t(s.end),
              id);
    Compact();
}

std::vector<std::u16string> TextModel::LabelNames(std::int32_t start, std::int32_t count) const
{
    const Span s = Resolve(start, count);
    std::vector<std::u16string> names;
    for (std::size_t i = s.begin; i < s.end; ++i) {
        const std::uint32_t id = m_Labels[i];
        // Names come in the order they first appear, each once, even if its ranges are apart.
        if (id && std::find(names.begin(), names.end(), m_LabelNames[id - 1]) == names.end())
            names.push_back(m_LabelNames[id - 1]);
    }
    return names;
}

std::vector<TextRange> TextModel::LabelRanges(std::int32_t start, std::int32_t count,
                                              std::u16string_view name) const
{
    const Span s = Resolve(start, count);
    std::vector<TextRange> ranges;
    if (name.empty())
        return ranges;
    // A name missing from the table labels nothing in the text, so the scan can be skipped.
    const auto it = std::find(m_LabelNames.begin(), m_LabelNames.end(), name);
    if (it == m_LabelNames.end())
        return ranges;
    const std::uint32_t id = std::uint32_t(it - m_LabelNames.begin()) + 1;
    for (std::size_t i = s.begin; i < s.end;) {
        if (m_Labels[i] != id) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < s.end && m_Labels[j] == id)
            ++j;
        ranges.push_back({std::int32_t(i), std::int32_t(j - i)});
        i = j;
    }
    return ranges;
}

// Stored form: the text (a string), the format runs (u32 count, then per run
// u32 length and the format: f64 size, u32 effects, colour, code page, marks,
// 32 UTF-16 face), the label runs (u32 count, then per run u32 length and the
// name, the null string for none), one u8 alignment per paragraph, the
// insertion format and the i32 insertion point.
void TextModel::Write(StoreWriter& out) const
{
    out.String(Bstr(m_Text));
    const std::vector<TextRange> runs = Runs(0, -1);
    out.U32(std::uint32_t(runs.size()));
    for (const TextRange& run : runs) {
        out.U32(std::uint32_t(run.count));
        WriteFormat(out, FormatAt(std::size_t(run.start)));
    }
    std::vector<TextRange> labelRuns;
    // Unlabelled stretches become runs as well, because Read expects the runs to cover the whole
    // text. LabelRanges would leave them out.
    for (std::size_t i = 0; i < m_Labels.size();) {
        std::size_t j = i + 1;
        while (j < m_Labels.size() && m_Labels[j] == m_Labels[i])
            ++j;
        labelRuns.push_back({std::int32_t(i), std::int32_t(j - i)});
        i = j;
    }
    out.U32(std::uint32_t(labelRuns.size()));
    for (const TextRange& run : labelRuns) {
        out.U32(std::uint32_t(run.count));
        const std::uint32_t id = m_Labels[std::size_t(run.start)];
        out.String(id ? Bstr(m_LabelNames[id - 1]) : Bstr());
    }
    // The count of alignments is not stored; Read finds it from the marks in the text.
    for (std::size_t i = 0; i < m_Text.size(); ++i)
        if (m_Text[i] == ParagraphMark)
            out.U8(m_Alignments[i]);
    WriteFormat(out, m_InsertionFormat);
    out.I32(m_InsertionAt);
}

void TextModel::Read(StoreReader& in)
{
    // Everything is read into a separate model that replaces this one in the last step, so this
    // text stays as it was until the input has been accepted.
    TextModel t;
    t.m_Text = in.String().Text();
    if (t.m_Text.empty() || t.m_Text.back() != ParagraphMark)
        StoreReader::Damaged("a text does not end with a paragraph mark");
    const std::size_t n = t.m_Text.size();
    // Nine bytes per character: a u32 format id, a u32 label id and a u8 alignment. Charged before
    // the arrays are reserved.
    in.Charge(std::uint64_t(n) * 9);
    t.m_FormatTable.clear();
    t.m_FormatIds.clear();
    t.m_FormatIds.reserve(n);
    for (std::uint32_t runs = in.U32(); runs > 0; --runs) {
        const std::uint32_t length = in.U32();
        // Comparing with the room left avoids a sum that could overflow. With 10 characters and 7
        // covered, a run of 4 is refused.
        if (length == 0 || length > n - t.m_FormatIds.size())
            StoreReader::Damaged("a format run does not fit the text");
        const std::uint32_t id = t.FormatId(ReadFormat(in));
        t.m_FormatIds.insert(t.m_FormatIds.end(), length, id);
    }
    if (t.m_FormatIds.size() != n)
        StoreReader::Damaged("the format runs do not cover the text");
    t.m_Labels.clear();
    t.m_Labels.reserve(n);
    for (std::uint32_t runs = in.U32(); runs > 0; --runs) {
        const std::uint32_t length = in.U32();
        if (length == 0 || length > n - t.m_Labels.size())
            StoreReader::Damaged("a label run does not fit the text");
        const std::uint32_t id = t.LabelId(in.String().Text());
        t.m_Labels.insert(t.m_Labels.end(), length, id);
    }
    if (t.m_Labels.size() != n)
        StoreReader::Damaged("the label runs do not cover the text");
    // The zeros are placeholders: the loop sets the marks only, and EvenAlignments then spreads
    // each value over its paragraph.
    t.m_Alignments.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (t.m_Text[i] != ParagraphMark)
            continue;
        const std::uint8_t a = in.U8();
        if (a > ParaFormat::AlignRight)
            StoreReader::Damaged("a paragraph has an unknown alignment");
        t.m_Alignments[i] = a;
    }
    t.EvenAlignments();
    t.m_InsertionFormat = ReadFormat(in);
    const std::int32_t at = in.I32();
    // The point has to name an existing character, the closing mark at most, as Insert reads the
    // alignment there.
    if (at < 0 || at >= std::int32_t(n))
        StoreReader::Damaged("the insertion point lies outside the text");
    t.m_InsertionAt = at;
    t.Compact();
    *this = std::move(t);
}

bool operator==(const TextModel& a, const TextModel& b)
{
    if (a.m_Text != b.m_Text || a.m_Alignments != b.m_Alignments ||
        a.m_InsertionAt != b.m_InsertionAt || !SameFormat(a.m_InsertionFormat, b.m_InsertionFormat))
        return false;
    // Formats and labels are compared by content, as an id only has meaning within its own model's
    // tables.
    for (std::size_t i = 0; i < a.m_Text.size(); ++i) {
        if (!SameFormat(a.FormatAt(i), b.FormatAt(i)))
            return false;
        const std::uint32_t la = a.m_Labels[i], lb = b.m_Labels[i];
        // Both labelled or both not; only then are the names looked up, because id 0 has none.
        if (bool(la) != bool(lb) || (la && a.m_LabelNames[la - 1] != b.m_LabelNames[lb - 1]))
            return false;
    }
    return true;
}

} // namespace mzrImage
