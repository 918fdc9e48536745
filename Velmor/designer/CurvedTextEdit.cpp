#include "Velmor/designer/CurvedTextEdit.h"

#include <algorithm>

using namespace mzrImage;

namespace {

// Calls each(range) for the ranges an enumerator gives, one at a time, until
// it answers anything but S_OK; a failure throws.
template <class Each>
void ForEachRange(const ComPtr<IEnumTextRanges>& ranges, Each&& each)
{
    if (!ranges)
        throw ComError(E_POINTER, IEnumTextRanges::iid);
    for (;;) {
        TextRange range;
        const HRESULT hr = ranges->Next(1, &range, nullptr);
        CheckHr(hr, IEnumTextRanges::iid);
        if (hr != S_OK)
            return;
        each(range);
    }
}

// Calls each(name) for the names an enumerator gives. A failure throws as
// well: ending the walk there would drop the labels not yet seen.
template <class Each>
void ForEachName(const ComPtr<IEnumNames>& names, Each&& each)
{
    if (!names)
        throw ComError(E_POINTER, IEnumNames::iid);
    for (;;) {
        Bstr name;
        const HRESULT hr = names->Next(&name);
        CheckHr(hr, IEnumNames::iid);
        if (hr != S_OK)
            return;
        each(name);
    }
}

// Puts every label of the whole source text on the same ranges of the target.
template <class Names, class Ranges, class Put>
void CopyLabels(Names&& names, Ranges&& ranges, Put&& put)
{
    ForEachName(names(), [&](const Bstr& name) {
        ForEachRange(ranges(name), [&](const TextRange& r) { put(r, name); });
    });
}

} // namespace

ComPtr<ITextBox> CurvedToText(ICurvedText* curved)
{
    const ComPtr<ICurvedText> source(curved);
    const ComPtr<ITextBox> text = CreateObject<ITextBox>(CLSID_TextObject);
    const ComPtr<ITextMerge> merge = source.as<ITextMerge>();
    const ComPtr<ITextLabels> labels = source.as<ITextLabels>();

    const std::int32_t n = merge->Length();
    Bstr characters;
    CheckHr(merge->Range(0, std::max(n - 1, 0), &characters));
    CheckHr(text->SetText(characters, std::int32_t(characters.Length())));
    CheckHr(text->PutAutoFit(0));
    CheckHr(text->PutReferenceLength(curved->GetReferenceLength()));
    CheckHr(text->PutScale(curved->GetScale()));

    ForEachRange(merge->Runs(0, -1, -1), [&](const TextRange& run) {
        CharFormat format;
        CheckHr(merge->RangeFormat(run.start, run.count, &format));
        CheckHr(text->SetCharFormat(run.start, run.count, format));
    });
    CopyLabels([&] { return labels->LabelNames(0, -1); },
               [&](const Bstr& name) { return labels->LabelRanges(0, -1, name); },
               [&](const TextRange& r, const Bstr& name) {
                   CheckHr(text->SetLabel(r.start, r.count, name));
               });

    CharFormat insertion;
    insertion.mask = 0;
    CheckHr(merge->InsertionFormat(&insertion));
    CheckHr(text->SetInsertionFormat(insertion));

    ParaFormat paragraph;
    paragraph.mask = ParaFormat::MaskAlignment;
    paragraph.alignment = std::uint32_t(curved->GetAlignment());
    CheckHr(text->SetParaFormat(0, -1, paragraph));
    return text;
}

void TextToCurved(ICurvedText* curved, ITextBox* text)
{
    const ComPtr<ICurvedText> target(curved);
    // Both interfaces first, so that a curved text lacking one is left whole.
    const ComPtr<ITextMerge> merge = target.as<ITextMerge>();
    const ComPtr<ITextLabels> labels = target.as<ITextLabels>();

    const std::int32_t n = text->GetLength();
    Bstr characters;
    CheckHr(text->GetTextRange(0, std::max(n - 1, 0), &characters));
    CheckHr(merge->Delete(0, -1));
    CheckHr(merge->Insert(characters, std::int32_t(characters.Length())));
    CheckHr(curved->PutReferenceLength(text->GetReferenceLength()));
    CheckHr(curved->PutScale(text->GetScale()));

    ForEachRange(text->EnumRuns(0, -1, -1), [&](const TextRange& run) {
        CharFormat format;
        CheckHr(text->GetCharFormat(run.start, run.count, &format));
        CheckHr(merge->PutRangeFormat(run.start, run.count, format));
    });
    // The text was written anew, so the labels go back too, and only those
    // the edit left (the closing mark keeps a label through the delete).
    CheckHr(labels->PutLabel(0, -1, Bstr()));
    CopyLabels([&] { return text->EnumLabelNames(0, -1); },
               [&](const Bstr& name) { return text->EnumLabelRanges(0, -1, name); },
               [&](const TextRange& r, const Bstr& name) {
                   CheckHr(labels->PutLabel(r.start, r.count, name));
               });

    CharFormat insertion;
    insertion.mask = 0;
    CheckHr(text->GetInsertionFormat(&insertion));
    CheckHr(merge->PutInsertionFormat(insertion));

    ParaFormat paragraph;
    paragraph.mask = ParaFormat::MaskAlignment;
    CheckHr(text->GetParaFormat(0, 1, &paragraph));
    if (paragraph.mask & ParaFormat::MaskAlignment)
        CheckHr(curved->PutAlignment(std::int32_t(paragraph.alignment)));
}
