/*
 * Edits a text object through its interfaces while keeping the caret and the anchor itself.
 * SetText comes first: it queries the object for the interfaces, and a call that reaches a missing
 * one throws through Checked or Merge. Typing and both directions of deleting meet in Replace,
 * which removes the selection, places the insertion point and inserts. Character formats go to the
 * selected range, or to the object's insertion format when nothing is selected. The two positions
 * are plain numbers, so a text changed from elsewhere does not move them.
 */
#include "engine/TextEditing.h"

#include <algorithm>

namespace mzrImage {

void TextEditing::SetText(IUnknown* text)
{
    const ComPtr<IUnknown> object(text);
    m_Text = object ? object.query<IText>() : nullptr;
    m_Layout = object ? object.query<ITextLayout>() : nullptr;
    m_Box = object ? object.query<ITextBox>() : nullptr;
    m_Merge = object ? object.query<ITextMerge>() : nullptr;
    m_Caret = m_Anchor = 0;
    if (m_Text)
        TakeInsertionFormatAt(0);
}

IText& TextEditing::Checked() const
{
    if (!m_Text)
        CheckHr(E_POINTER, IText::iid);
    return *m_Text;
}

ITextMerge& TextEditing::Merge() const
{
    // With an object that has IText but cannot merge, the error is E_NOINTERFACE; E_POINTER means
    // there is no text at all.
    if (!m_Merge)
        CheckHr(m_Text ? E_NOINTERFACE : E_POINTER, ITextMerge::iid);
    return *m_Merge;
}

std::int32_t TextEditing::Length() const
{
    return m_Text ? m_Text->GetLength() : 0;
}

std::u16string TextEditing::Characters() const
{
    if (!m_Text)
        return {};
    Bstr text;
    CheckHr(m_Text->GetTextRange(0, -1, &text), IText::iid);
    return text.Text();
}

void TextEditing::TakeInsertionFormatAt(std::int32_t position)
{
    IText& text = Checked();
    CharFormat format;
    // Callers pass the caret less one, which is -1 at the start of the text; the clamp then reads
    // the first character.
    CheckHr(text.GetCharFormat(std::max(position, 0), 1, &format), IText::iid);
    format.mask = CharFormat::MaskAll;
    CheckHr(text.SetInsertionFormat(format), IText::iid);
}

void TextEditing::Select(std::int32_t anchor, std::int32_t caret)
{
    // Without an object Length() is 0; the max keeps the upper bound at 0, as std::clamp needs
    // bounds in order. For "abc" and its mark, Length() is 4 and a caret of 10 becomes 3.
    const std::int32_t last = std::max(Length() - 1, 0);
    m_Anchor = std::clamp(anchor, 0, last);
    m_Caret = std::clamp(caret, 0, last);
    if (m_Text && !HasSelection())
        TakeInsertionFormatAt(m_Caret - 1);
}

std::u16string TextEditing::SelectedText() const
{
    if (!HasSelection())
        return {};
    Bstr text;
    CheckHr(Checked().GetTextRange(SelectionStart(), SelectionEnd() - SelectionStart(), &text),
            IText::iid);
    return text.Text();
}

void TextEditing::Replace(std::u16string_view text)
{
    IText& object = Checked();
    ITextMerge& merge = Merge();
    const std::int32_t start = SelectionStart();
    if (HasSelection()) {
        // The format has to be read before Delete, while the selection's first character still
        // exists.
        CharFormat first;
        CheckHr(object.GetCharFormat(start, 1, &first), IText::iid);
        first.mask = CharFormat::MaskAll;
        CheckHr(object.SetInsertionFormat(first), IText::iid);
        CheckHr(merge.Delete(start, SelectionEnd() - start), ITextMerge::iid);
    }
    CheckHr(merge.SetInsertionPoint(start), ITextMerge::iid);
    if (!text.empty())
        CheckHr(merge.Insert(Bstr(text), -1), ITextMerge::iid);
    m_Caret = m_Anchor = std::min(start + std::int32_t(text.size()), Length() - 1);
}

void TextEditing::DeleteBackward()
{
    if (!HasSelection()) {
        if (m_Caret == 0)
            return;
        // Selecting the one character lets Replace do the deleting.
        m_Anchor = m_Caret - 1;
    }
    Replace({});
    // Replace left the insertion format of the deleted character; typing should continue the text
    // before the caret instead.
    TakeInsertionFormatAt(m_Caret - 1);
}

void TextEditing::DeleteForward()
{
    if (!HasSelection()) {
        // Only the closing mark follows the caret here, and it stays.
        if (m_Caret >= Length() - 1)
            return;
        m_Anchor = m_Caret + 1;
    }
    Replace({});
    TakeInsertionFormatAt(m_Caret - 1);
}

CharFormat TextEditing::SelectionFormat(std::uint32_t mask) const
{
    IText& text = Checked();
    CharFormat format;
    if (HasSelection())
        CheckHr(text.GetCharFormat(SelectionStart(), SelectionEnd() - SelectionStart(), &format),
                IText::iid);
    else
        CheckHr(text.GetInsertionFormat(&format), IText::iid);
    format.mask &= mask;
    return format;
}

void TextEditing::ApplyCharFormat(const CharFormat& format)
{
    IText& text = Checked();
    if (HasSelection())
        CheckHr(text.SetCharFormat(SelectionStart(), SelectionEnd() - SelectionStart(), format),
                IText::iid);
    else
        CheckHr(text.SetInsertionFormat(format), IText::iid);
}

ParaFormat TextEditing::SelectionParaFormat() const
{
    ParaFormat format;
    // An empty selection is widened to one character, so the range names the caret's paragraph.
    CheckHr(Checked().GetParaFormat(SelectionStart(),
                                    std::max(SelectionEnd() - SelectionStart(), 1), &format),
            IText::iid);
    return format;
}

void TextEditing::ApplyParaFormat(const ParaFormat& format)
{
    CheckHr(Checked().SetParaFormat(SelectionStart(),
                                    std::max(SelectionEnd() - SelectionStart(), 1), format),
            IText::iid);
}

std::vector<TextRange> TextEditing::UniformSizeRuns(std::int32_t start, std::int32_t end) const
{
    IText& text = Checked();
    std::vector<TextRange> runs;
    for (std::int32_t s = start; s < end;) {
        CharFormat first;
        CheckHr(text.GetCharFormat(s, 1, &first), IText::iid);
        std::int32_t b = s + 1;
        for (; b < end; ++b) {
            CharFormat next;
            CheckHr(text.GetCharFormat(b, 1, &next), IText::iid);
            // Only the size ends a run; face, colour or effects may vary inside it.
            if (next.height != first.height)
                break;
        }
        runs.push_back({s, b - s});
        s = b;
    }
    return runs;
}

void TextEditing::StepSize(double step, double minimum)
{
    IText& text = Checked();
    const auto stepped = [&](CharFormat format) {
        // Naming the size alone keeps the other fields of each character, which may differ within
        // the run.
        format.mask = CharFormat::MaskSize;
        format.height = std::max(format.height + step, minimum);
        return format;
    };
    if (!HasSelection()) {
        CharFormat format;
        CheckHr(text.GetInsertionFormat(&format), IText::iid);
        CheckHr(text.SetInsertionFormat(stepped(format)), IText::iid);
        return;
    }
    // Stepping run by run keeps the sizes apart: 10 and 20 with a step of 2 become 12 and 22.
    for (const TextRange& run : UniformSizeRuns(SelectionStart(), SelectionEnd())) {
        CharFormat format;
        CheckHr(text.GetCharFormat(run.start, run.count, &format), IText::iid);
        CheckHr(text.SetCharFormat(run.start, run.count, stepped(format)), IText::iid);
    }
}

} // namespace mzrImage
