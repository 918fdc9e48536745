#pragma once
// What an editor of a text object does to it, without a window: a caret and
// a selection over the text, typing and deleting with the insertion format,
// and reading and applying character and paragraph formats to the selection.
// The rich-text control (engine/ui/TextImageCtl.h) shows this state.
//
// Positions run from 0 to Length() - 1: the closing paragraph mark is never
// selected or removed. Every call on the object goes through its interfaces
// and throws ComError when one fails; a null object makes every call that
// needs it throw E_POINTER.
#include "engine/Text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mzrImage {

class TextEditing
{
public:
    TextEditing() = default;
    explicit TextEditing(IUnknown* text) { SetText(text); }

    // The object to edit (a text object or anything with IText and
    // ITextMerge); the caret goes to 0 and the insertion format is the
    // format of the first character.
    void SetText(IUnknown* text);
    IText* Text() const { return m_Text.get(); }
    ITextLayout* Layout() const { return m_Layout.get(); }
    ITextBox* Box() const { return m_Box.get(); }

    // The characters, the closing mark included; 0 without an object.
    std::int32_t Length() const;
    std::u16string Characters() const;

    std::int32_t Caret() const { return m_Caret; }
    std::int32_t Anchor() const { return m_Anchor; }
    std::int32_t SelectionStart() const { return std::min(m_Caret, m_Anchor); }
    std::int32_t SelectionEnd() const { return std::max(m_Caret, m_Anchor); }
    bool HasSelection() const { return m_Caret != m_Anchor; }
    // Selects from anchor to caret (both clamped to the text). An empty
    // selection takes its insertion format from the character before the
    // caret (the first one at 0), as typing continues the text there.
    void Select(std::int32_t anchor, std::int32_t caret);
    // Moves the caret; extend keeps the anchor.
    void MoveCaret(std::int32_t to, bool extend) { Select(extend ? m_Anchor : to, to); }
    void SelectAll() { Select(0, Length() - 1); }
    std::u16string SelectedText() const;

    // Puts text in place of the selection, in the insertion format (that of
    // the selection's first character when there is a selection); the caret
    // follows the text.
    void Replace(std::u16string_view text);
    // Backspace and Delete: the selection, else the character before or
    // after the caret.
    void DeleteBackward();
    void DeleteForward();

    // The format of the selection with the mask bits asked for: the
    // insertion format for an empty selection, else the range's, whose
    // mask has the bits cleared that vary over the range.
    CharFormat SelectionFormat(std::uint32_t mask) const;
    // An empty selection sets the insertion format, else the range.
    void ApplyCharFormat(const CharFormat& format);
    // The paragraphs of the selection (of the caret's one character when
    // the selection is empty).
    ParaFormat SelectionParaFormat() const;
    void ApplyParaFormat(const ParaFormat& format);

    // Adds step to the size of every run of one size in the selection (to
    // the insertion format when it is empty), never below minimum.
    void StepSize(double step, double minimum);

    // The runs of [start, end) whose characters have one size.
    std::vector<TextRange> UniformSizeRuns(std::int32_t start, std::int32_t end) const;

private:
    IText& Checked() const;
    ITextMerge& Merge() const;
    void TakeInsertionFormatAt(std::int32_t position);

    ComPtr<IText> m_Text;
    ComPtr<ITextLayout> m_Layout;
    ComPtr<ITextBox> m_Box;
    ComPtr<ITextMerge> m_Merge;
    std::int32_t m_Caret = 0;
    std::int32_t m_Anchor = 0;
};

} // namespace mzrImage
