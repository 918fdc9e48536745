// Text objects (CLSID_TextObject) and curved texts (CLSID_CurvedText).
#include "engine/Text.h"

#include "engine/DesignStore.h"
#include "engine/EngineClasses.h"

#include <cmath>
#include <utility>
#include <vector>

namespace mzrImage {

namespace {

// Hands out a list of ranges in batches. The list is worked out before the enumerator is built and
// is owned by it, so edits made to the text during an enumeration neither change nor shift the
// ranges it still gives.
class RangeEnumerator : public ComObject<IEnumTextRanges>
{
public:
    explicit RangeEnumerator(std::vector<TextRange> ranges) : m_Ranges(std::move(ranges)) {}

    // Copies up to count ranges, starting where the last call stopped. With three ranges, Next(2)
    // gives two and S_OK, a second Next(2) gives one and S_FALSE, and a third gives none and
    // S_FALSE.
    HRESULT Next(std::uint32_t count, TextRange* ranges, std::uint32_t* fetched) override
    {
        return EngineCall(iid, MethodNext, [&] {
            // A null array is accepted with a count of 0, because the loop then writes nothing;
            // such a call returns S_OK and does not move the position.
            if (!ranges && count > 0)
                return E_POINTER;
            std::uint32_t n = 0;
            for (; n < count && m_Next < m_Ranges.size(); ++n)
                ranges[n] = m_Ranges[m_Next++];
            // fetched is optional. A caller that leaves it out learns from S_FALSE that fewer
            // ranges came, but not how many.
            if (fetched)
                *fetched = n;
            return n == count ? S_OK : S_FALSE;
        });
    }

private:
    std::vector<TextRange> m_Ranges;
    // Index of the next range to give. It only grows, and stops at the size of the list.
    std::size_t m_Next = 0;
};

// Takes the vector by value and moves it on, so the result of a TextModel query reaches the
// enumerator without its ranges being copied.
ComPtr<IEnumTextRanges> Ranges(std::vector<TextRange> ranges)
{
    return ComPtr<IEnumTextRanges>(new RangeEnumerator(std::move(ranges)));
}

// Copies every name into a Bstr of its own, so the enumeration does not refer to strings inside
// the text model, which a later label change could replace.
ComPtr<IEnumNames> Names(const std::vector<std::u16string>& names)
{
    std::vector<Bstr> bstrs;
    for (const std::u16string& name : names)
        bstrs.emplace_back(name);
    return MakeNameEnumerator(std::move(bstrs));
}

// The characters of a Bstr that a call names: all for -1.
std::u16string_view Given(const Bstr& text, std::int32_t length)
{
    // The sign is tested before the cast, since a negative length turned into size_t would be
    // huge. For a text of 5 characters, -1 and 0 to 5 pass, while -2 and 6 are refused.
    if (length < -1 || (length > 0 && std::size_t(length) > text.Length()))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The length is longer than the text");
    // The result is a view that owns no characters. Insert and SetText pass it straight to the
    // model, and it must not be kept beyond the call.
    return std::u16string_view(text.Text())
        .substr(0, length == -1 ? text.Length() : std::size_t(length));
}

// Shared by the put methods and by ReadText, so set and stored values obey the same limits. The
// isfinite test is needed besides the sign test: a NaN compares false with <= 0 and would
// otherwise pass.
void CheckReferenceLength(const ReferenceLength& r)
{
    if (r.unit < UnitDevice || r.unit > UnitTwip || !std::isfinite(r.length) || r.length <= 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL,
                         "A reference length is a positive length in a known unit");
}

// Zero is refused as well as negative, infinite and NaN values. PutScale of both classes and
// ReadText rely on it.
void CheckScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The text scale is a positive number");
}

// Reports a null out pointer by throwing, so it belongs inside the lambda given to EngineCall. The
// getters call it first, so a null pointer is reported even when the range is wrong too.
void Out(void* p)
{
    if (!p)
        ThrowEngineError(E_POINTER, GUID_NULL);
}

// What text objects and curved texts share: the text, its reference length
// and its scale, with the merge and label interfaces.
template <class... More>
class TextHolder : public DesignObjectBase<ITextMerge, ITextLabels, More...>
{
public:
    // --- ITextMerge
    std::int32_t Length() override
    {
        // The closing paragraph mark counts, so a text that looks empty has length 1.
        return EngineValue(ITextMerge::iid, ITextMerge::MethodGetLength,
                           [&] { return m_Text.Length(); });
    }
    HRESULT SetInsertionPoint(std::int32_t at) override
    {
        return EngineCall(ITextMerge::iid, ITextMerge::MethodSetInsertionPoint, [&] {
            // A position past the end is pulled back to the length instead of being refused;
            // negative ones go to the model unchanged. For "abc" and its mark the length is 4, so
            // 100 becomes 4, and the model then keeps the point before the mark.
            m_Text.SetInsertionPoint(std::min(at, m_Text.Length()));
            return S_OK;
        });
    }
    HRESULT InsertionFormat(CharFormat* format) override
    {
        return EngineCall(ITextMerge::iid, ITextMerge::MethodGetInsertionFormat, [&] {
            Out(format);
            *format = m_Text.InsertionFormat();
            return S_OK;
        });
    }
    HRESULT PutInsertionFormat(const CharFormat& format) override
    {
        return EngineCall(ITextMerge::iid, ITextMerge::MethodSetInsertionFormat, [&] {
            m_Text.SetInsertionFormat(format);
            return S_OK;
        });
    }
    HRESULT Insert(const Bstr& text, std::int32_t length) override
    {
        return EngineCall(ITextMerge::iid, ITextMerge::MethodInsert, [&] {
            // Given checks the length before the model is called, so a bad length leaves the text
            // as it was. Because the model moves its insertion point past the new text, successive
            // calls add their pieces in order.
            m_Text.Insert(Given(text, length));
            return S_OK;
        });
    }
    HRESULT Delete(std::int32_t start, std::int32_t count) override
    {
        return EngineCall(ITextMerge::iid, ITextMerge::MethodDelete, [&] {
            // Since the model keeps the closing mark, Delete(0, -1) leaves a text of length 1.
            m_Text.Delete(start, count);
            return S_OK;
        });
    }
    HRESULT Range(std::int32_t start, std::int32_t count, Bstr* text) override
    {
        return EngineCall(ITextMerge::iid, ITextMerge::MethodGetTextRange, [&] {
            Out(text);
            *text = Bstr(m_Text.TextOf(start, count));
            return S_OK;
        });
    }
    HRESULT RangeFormat(std::int32_t start, std::int32_t count, CharFormat* format) override
    {
        return EngineCall(ITextMerge::iid, ITextMerge::MethodGetCharFormat, [&] {
            Out(format);
            *format = m_Text.GetCharFormat(start, count);
            return S_OK;
        });
    }
    HRESULT PutRangeFormat(std::int32_t start, std::int32_t count,
                           const CharFormat& format) override
    {
        return EngineCall(ITextMerge::iid, ITextMerge::MethodSetCharFormat, [&] {
            m_Text.SetCharFormat(start, count, format);
            return S_OK;
        });
    }
    // The last argument is ignored. The runs are worked out during this call, not while the caller
    // steps through them.
    ComPtr<IEnumTextRanges> Runs(std::int32_t start, std::int32_t count, std::int32_t) override
    {
        return EngineValue(ITextMerge::iid, ITextMerge::MethodEnumRuns,
                           [&] { return Ranges(m_Text.Runs(start, count)); });
    }

    // --- ITextLabels
    ComPtr<IEnumNames> LabelNames(std::int32_t start, std::int32_t count) override
    {
        return EngineValue(ITextLabels::iid, ITextLabels::MethodEnumLabelNames,
                           [&] { return Names(m_Text.LabelNames(start, count)); });
    }
    ComPtr<IEnumTextRanges> LabelRanges(std::int32_t start, std::int32_t count,
                                        const Bstr& name) override
    {
        return EngineValue(ITextLabels::iid, ITextLabels::MethodEnumLabelRanges,
                           [&] { return Ranges(m_Text.LabelRanges(start, count, name.Text())); });
    }
    HRESULT PutLabel(std::int32_t start, std::int32_t count, const Bstr& name) override
    {
        return EngineCall(ITextLabels::iid, ITextLabels::MethodSetLabel, [&] {
            m_Text.SetLabel(start, count, name.Text());
            return S_OK;
        });
    }

    // Gives read access without a copy; the reference is good only as long as this object lives.
    const TextModel& Model() const { return m_Text; }

protected:
    // The part of a clone that both kinds of text share. A field added to TextHolder has to be
    // added here, and to WriteText and ReadText if it is to be stored.
    void CopyText(const TextHolder& other)
    {
        // The base class depends on the template parameter, so without this-> the compiler would
        // not look for the name there.
        this->CopySharedState(other);
        m_Text = other.m_Text;
        m_Reference = other.m_Reference;
        m_Scale = other.m_Scale;
    }
    // ReadText takes the values back in exactly this order, and nothing written here marks the
    // layout, so a change of order or width must be made in both. The reserved field of the
    // reference length is not stored.
    void WriteText(StoreWriter& out) const
    {
        m_Text.Write(out);
        out.I32(m_Reference.unit);
        out.F64(m_Reference.length);
        out.F64(m_Scale);
    }
    void ReadText(StoreReader& in)
    {
        m_Text.Read(in);
        // Values are read into locals first, so that the members below take them only after both
        // checks. The reserved field keeps its default of 0.
        ReferenceLength r;
        r.unit = in.I32();
        r.length = in.F64();
        const double scale = in.F64();
        // The checks complain about an invalid argument, but here the bad value comes from the
        // store. The error is therefore turned into a damaged-data report that keeps its message.
        // The assignments below rely on Damaged not returning.
        try {
            CheckReferenceLength(r);
            CheckScale(scale);
        } catch (const ComError& e) {
            StoreReader::Damaged(e.what());
        }
        m_Reference = r;
        m_Scale = scale;
    }

    TextModel m_Text;
    // By default 12/72 inch, so a character height of 1.0 means 12 points and 2.0 means 24.
    ReferenceLength m_Reference;
    // Always finite and above zero. It is stored and handed back, and the character heights in the
    // model are not changed by it.
    double m_Scale = 1.0;
};

// One text model seen through several interfaces: a label or format set through ITextMerge or
// ITextLabels is what the IText and ITextLayout calls return, because all of them work on m_Text.
// The class itself adds only the three box settings.
class TextObject : public TextHolder<ITextBox, ITextParagraphs>
{
public:
    CLSID ClassId() const override { return CLSID_TextObject; }
    // Assigning the model also copies its insertion point and insertion format, so the clone
    // continues editing where the original stood. A new box setting must be copied here as well.
    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<TextObject> copy(new TextObject);
        copy->CopyText(*this);
        copy->m_AutoFit = m_AutoFit;
        copy->m_Vertical = m_Vertical;
        copy->m_Wrap = m_Wrap;
        return ComPtr<IImage>(copy.get());
    }
    // After the shared text: u8 auto-fit, u8 vertical alignment, u8 wrap.
    void WriteKindData(StoreWriter& out) const override
    {
        WriteText(out);
        out.U8(m_AutoFit);
        // The cast loses nothing, because PutVerticalAlignment and ReadKindData let only 0 to 2
        // into the member.
        out.U8(std::uint8_t(m_Vertical));
        out.U8(m_Wrap);
    }
    void ReadKindData(StoreReader& in) override
    {
        ReadText(in);
        // Initializers within one declaration run from left to right, so the bytes are taken in
        // the order in which WriteKindData wrote them.
        const std::uint8_t autoFit = in.U8(), vertical = in.U8(), wrap = in.U8();
        // The bytes are unsigned, so an upper limit is enough: a vertical value of 3 or 255 is
        // refused. All three are tested before any member changes.
        if (autoFit > 1 || vertical > AlignBottom || wrap > 1)
            StoreReader::Damaged("a text's settings hold values they cannot have");
        m_AutoFit = autoFit;
        m_Vertical = vertical;
        m_Wrap = wrap;
    }

    // --- IText
    std::int32_t GetLength() override
    {
        return EngineValue(IText::iid, IText::MethodGetLength, [&] { return m_Text.Length(); });
    }
    // Each edit goes into the model at once, so there is nothing to finish here; the argument is
    // ignored and the call succeeds.
    HRESULT EndEdit(std::int32_t) override
    {
        return EngineCall(IText::iid, IText::MethodEndEdit, [] { return S_OK; });
    }
    // Succeeds without doing anything: no laid-out form of the text is kept in this class that
    // would have to be rebuilt.
    HRESULT Refresh(std::int32_t) override
    {
        return EngineCall(IText::iid, IText::MethodRefresh, [] { return S_OK; });
    }
    HRESULT GetInsertionFormat(CharFormat* format) override
    {
        return EngineCall(IText::iid, IText::MethodGetInsertionFormat, [&] {
            Out(format);
            *format = m_Text.InsertionFormat();
            return S_OK;
        });
    }
    HRESULT SetInsertionFormat(const CharFormat& format) override
    {
        return EngineCall(IText::iid, IText::MethodSetInsertionFormat, [&] {
            m_Text.SetInsertionFormat(format);
            return S_OK;
        });
    }
    HRESULT SetText(const Bstr& text, std::int32_t length) override
    {
        return EngineCall(IText::iid, IText::MethodSetText, [&] {
            // A length of 0 passes an empty view, which leaves just the closing mark. As with
            // Insert, a wrong length is refused before the old text is touched.
            m_Text.SetText(Given(text, length));
            return S_OK;
        });
    }
    HRESULT GetTextRange(std::int32_t start, std::int32_t count, Bstr* text) override
    {
        return EngineCall(IText::iid, IText::MethodGetTextRange, [&] {
            Out(text);
            *text = Bstr(m_Text.TextOf(start, count));
            return S_OK;
        });
    }
    HRESULT GetParaFormat(std::int32_t start, std::int32_t count, ParaFormat* format) override
    {
        return EngineCall(IText::iid, IText::MethodGetParaFormat, [&] {
            Out(format);
            *format = m_Text.GetParaFormat(start, count);
            return S_OK;
        });
    }
    HRESULT SetParaFormat(std::int32_t start, std::int32_t count, const ParaFormat& format) override
    {
        return EngineCall(IText::iid, IText::MethodSetParaFormat, [&] {
            m_Text.SetParaFormat(start, count, format);
            return S_OK;
        });
    }
    HRESULT GetCharFormat(std::int32_t start, std::int32_t count, CharFormat* format) override
    {
        return EngineCall(IText::iid, IText::MethodGetCharFormat, [&] {
            Out(format);
            *format = m_Text.GetCharFormat(start, count);
            return S_OK;
        });
    }
    HRESULT SetCharFormat(std::int32_t start, std::int32_t count, const CharFormat& format) override
    {
        return EngineCall(IText::iid, IText::MethodSetCharFormat, [&] {
            m_Text.SetCharFormat(start, count, format);
            return S_OK;
        });
    }

    // --- ITextLayout
    std::int16_t GetAutoFit() override
    {
        return EngineValue(ITextLayout::iid, ITextLayout::MethodGetAutoFit,
                           [&] { return std::int16_t(m_AutoFit ? 1 : 0); });
    }
    HRESULT PutAutoFit(std::int16_t on) override
    {
        return EngineCall(ITextLayout::iid, ITextLayout::MethodPutAutoFit, [&] {
            // Any value but 0 switches it on, so a caller may pass the COM true value -1;
            // GetAutoFit then answers 1, not -1.
            m_AutoFit = on != 0;
            return S_OK;
        });
    }
    ReferenceLength GetReferenceLength() override
    {
        return EngineValue(ITextLayout::iid, ITextLayout::MethodGetReferenceLength,
                           [&] { return m_Reference; });
    }
    HRESULT PutReferenceLength(const ReferenceLength& length) override
    {
        return EngineCall(ITextLayout::iid, ITextLayout::MethodPutReferenceLength, [&] {
            CheckReferenceLength(length);
            // Built anew rather than copied, so whatever the caller left in the reserved field is
            // replaced by 0.
            m_Reference = {length.unit, 0, length.length};
            return S_OK;
        });
    }
    double GetScale() override
    {
        return EngineValue(ITextLayout::iid, ITextLayout::MethodGetScale, [&] { return m_Scale; });
    }
    HRESULT PutScale(double scale) override
    {
        return EngineCall(ITextLayout::iid, ITextLayout::MethodPutScale, [&] {
            CheckScale(scale);
            m_Scale = scale;
            return S_OK;
        });
    }
    // Gives the same runs as ITextMerge's Runs for the same range; the last argument is ignored
    // here too.
    ComPtr<IEnumTextRanges> EnumRuns(std::int32_t start, std::int32_t count, std::int32_t) override
    {
        return EngineValue(ITextLayout::iid, ITextLayout::MethodEnumRuns,
                           [&] { return Ranges(m_Text.Runs(start, count)); });
    }
    ComPtr<IEnumNames> EnumLabelNames(std::int32_t start, std::int32_t count) override
    {
        return EngineValue(ITextLayout::iid, ITextLayout::MethodEnumLabelNames,
                           [&] { return Names(m_Text.LabelNames(start, count)); });
    }
    ComPtr<IEnumTextRanges> EnumLabelRanges(std::int32_t start, std::int32_t count,
                                            const Bstr& name) override
    {
        return EngineValue(ITextLayout::iid, ITextLayout::MethodEnumLabelRanges,
                           [&] { return Ranges(m_Text.LabelRanges(start, count, name.Text())); });
    }
    // Answers with a name only when the whole range carries one label. If characters 0 to 2 are
    // labelled A and 3 to 5 B, then (0, 3) gives A and S_OK, while (0, 6) gives an empty name and
    // S_FALSE.
    HRESULT GetLabel(std::int32_t start, std::int32_t count, Bstr* name) override
    {
        return EngineCall(ITextLayout::iid, ITextLayout::MethodGetLabel, [&] {
            Out(name);
            const std::u16string label = m_Text.LabelOf(start, count);
            *name = label.empty() ? Bstr() : Bstr(label);
            // S_FALSE covers both a range without labels and one with differing labels;
            // EnumLabelNames can tell the two apart.
            return label.empty() ? S_FALSE : S_OK;
        });
    }
    HRESULT SetLabel(std::int32_t start, std::int32_t count, const Bstr& name) override
    {
        return EngineCall(ITextLayout::iid, ITextLayout::MethodSetLabel, [&] {
            m_Text.SetLabel(start, count, name.Text());
            return S_OK;
        });
    }

    // --- ITextBox
    std::int32_t GetVerticalAlignment() override
    {
        return EngineValue(ITextBox::iid, ITextBox::MethodGetVerticalAlignment,
                           [&] { return m_Vertical; });
    }
    HRESULT PutVerticalAlignment(std::int32_t alignment) override
    {
        return EngineCall(ITextBox::iid, ITextBox::MethodPutVerticalAlignment, [&] {
            // The same limits as in ReadKindData. Widening one without the other would let an
            // object be written that cannot be read back.
            if (alignment < AlignTop || alignment > AlignBottom)
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The vertical alignment is 0, 1 or 2");
            m_Vertical = alignment;
            return S_OK;
        });
    }
    std::int32_t GetWordWrap() override
    {
        return EngineValue(ITextBox::iid, ITextBox::MethodGetWordWrap,
                           [&] { return m_Wrap ? 1 : 0; });
    }
    HRESULT PutWordWrap(std::int32_t on) override
    {
        return EngineCall(ITextBox::iid, ITextBox::MethodPutWordWrap, [&] {
            m_Wrap = on != 0;
            return S_OK;
        });
    }

    // --- ITextParagraphs
    HRESULT ParagraphFormat(std::int32_t start, std::int32_t count, ParaFormat* format) override
    {
        // The same query as IText's GetParaFormat, offered through a second interface under
        // another name, so that both keep their own interface and method ids in the call.
        return EngineCall(ITextParagraphs::iid, ITextParagraphs::MethodGetParaFormat, [&] {
            Out(format);
            *format = m_Text.GetParaFormat(start, count);
            return S_OK;
        });
    }
    HRESULT PutParagraphFormat(std::int32_t start, std::int32_t count,
                               const ParaFormat& format) override
    {
        return EngineCall(ITextParagraphs::iid, ITextParagraphs::MethodSetParaFormat, [&] {
            m_Text.SetParaFormat(start, count, format);
            return S_OK;
        });
    }

protected:
    // Answers for IText and ITextLayout, which the class does not list as bases of its own but
    // inherits through a listed interface. No reference is added here.
    void* QueryInterfaceMore(const IID& iid) override
    {
        // The cast matters because the result is a void*: it selects the part of the object that
        // belongs to IText. A plain this would carry the address of the whole object, which may be
        // a different one.
        if (iid == IText::iid)
            return static_cast<IText*>(this);
        if (iid == ITextLayout::iid)
            return static_cast<ITextLayout*>(this);
        return nullptr;
    }

private:
    bool m_AutoFit = false;
    // Stays within AlignTop to AlignBottom, that is 0 to 2.
    std::int32_t m_Vertical = AlignTop;
    bool m_Wrap = true;
};

// Its own interface has no calls for the characters here; they are edited through ITextMerge and
// labelled through ITextLabels, both from TextHolder. Unlike a text object, it offers one
// alignment for the whole text.
class CurvedTextObject : public TextHolder<ICurvedText>
{
public:
    CLSID ClassId() const override { return CLSID_CurvedText; }
    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<CurvedTextObject> copy(new CurvedTextObject);
        copy->CopyText(*this);
        // CopyText knows nothing of the kerning, so it is copied separately; without this line a
        // clone would fall back to 1.0.
        copy->m_Kerning = m_Kerning;
        return ComPtr<IImage>(copy.get());
    }
    // After the shared text: f64 kerning.
    void WriteKindData(StoreWriter& out) const override
    {
        WriteText(out);
        out.F64(m_Kerning);
    }
    void ReadKindData(StoreReader& in) override
    {
        ReadText(in);
        const double kerning = in.F64();
        // The same limits as in PutKerning: 0 is allowed, while negative, infinite and NaN values
        // are not. The NaN needs the isfinite test, since it is not less than 0.
        if (!std::isfinite(kerning) || kerning < 0)
            StoreReader::Damaged("a curved text's kerning is not a number it can have");
        m_Kerning = kerning;
    }

    // As for text objects, edits are already in the model, so this only reports success.
    HRESULT EndEdit(std::int32_t) override
    {
        return EngineCall(ICurvedText::iid, ICurvedText::MethodEndEdit, [] { return S_OK; });
    }
    HRESULT Refresh(std::int32_t) override
    {
        return EngineCall(ICurvedText::iid, ICurvedText::MethodRefresh, [] { return S_OK; });
    }
    double GetKerning() override
    {
        return EngineValue(ICurvedText::iid, ICurvedText::MethodGetKerning,
                           [&] { return m_Kerning; });
    }
    HRESULT PutKerning(double kerning) override
    {
        return EngineCall(ICurvedText::iid, ICurvedText::MethodPutKerning, [&] {
            if (!std::isfinite(kerning) || kerning < 0)
                ThrowEngineError(E_INVALIDARG, GUID_NULL,
                                 "The kerning is a number that is not negative");
            m_Kerning = kerning;
            return S_OK;
        });
    }
    ReferenceLength GetReferenceLength() override
    {
        return EngineValue(ICurvedText::iid, ICurvedText::MethodGetReferenceLength,
                           [&] { return m_Reference; });
    }
    HRESULT PutReferenceLength(const ReferenceLength& length) override
    {
        return EngineCall(ICurvedText::iid, ICurvedText::MethodPutReferenceLength, [&] {
            CheckReferenceLength(length);
            // Takes unit and length only; the reserved field is set to 0.
            m_Reference = {length.unit, 0, length.length};
            return S_OK;
        });
    }
    double GetScale() override
    {
        return EngineValue(ICurvedText::iid, ICurvedText::MethodGetScale, [&] { return m_Scale; });
    }
    HRESULT PutScale(double scale) override
    {
        return EngineCall(ICurvedText::iid, ICurvedText::MethodPutScale, [&] {
            CheckScale(scale);
            m_Scale = scale;
            return S_OK;
        });
    }
    std::int32_t GetAlignment() override
    {
        // The empty range at 0 asks for the first paragraph alone. It can stand for the whole text
        // because PutAlignment gives every paragraph the same alignment.
        return EngineValue(ICurvedText::iid, ICurvedText::MethodGetAlignment,
                           [&] { return std::int32_t(m_Text.GetParaFormat(0, 0).alignment); });
    }
    HRESULT PutAlignment(std::int32_t alignment) override
    {
        return EngineCall(ICurvedText::iid, ICurvedText::MethodPutAlignment, [&] {
            ParaFormat format;
            // The mask names the fields that count; without this bit the alignment below would not
            // be applied.
            format.mask = ParaFormat::MaskAlignment;
            // The cast turns -1 into 4294967295, far above AlignRight (2), so the model's check of
            // the upper limit catches negative values too.
            format.alignment = std::uint32_t(alignment); // a negative one is refused
            // Start 0 with count -1 covers all paragraphs, which is what lets GetAlignment look at
            // only the first.
            m_Text.SetParaFormat(0, -1, format);
            return S_OK;
        });
    }

private:
    // Never negative; 1.0 until it is set or read from a store.
    double m_Kerning = 1.0;
};

} // namespace

// TextObject lies in the unnamed namespace and cannot be named from other source files, so this
// function is how they get at the class.
ClassInfo TextObjectClass()
{
    return DesignKindClass<TextObject, ITextBox>(CLSID_TextObject, "mzrImage.Text.1",
                                                 "Text object");
}

// Does the same for CurvedTextObject, with ICurvedText as its interface. The class id is the one
// that ClassId returns, and the two must stay equal.
ClassInfo CurvedTextClass()
{
    return DesignKindClass<CurvedTextObject, ICurvedText>(CLSID_CurvedText, "mzrImage.CurvedText.1",
                                                          "Curved text");
}

} // namespace mzrImage
