#pragma once
// Text objects and curved texts: design objects that hold a formatted text
// (TextModel.h) and the interfaces through which callers edit it.
//
// Positions and ranges follow TextModel.h: (start, count), count -1 to the
// end; a range outside the text fails with E_INVALIDARG.
#include "engine/DesignObject.h"
#include "engine/TextModel.h"

namespace mzrImage {

constexpr CLSID CLSID_TextObject = Guid("305D0C9E-B6B2-11D0-B5D8-A0332E90214F");
constexpr CLSID CLSID_CurvedText = Guid("A0B1F360-20F9-4ECC-8825-45F31B5D257F");

// The runs of a text, or the ranges of one label, one after the other.
struct IEnumTextRanges : IUnknown
{
    static constexpr IID iid = Guid("F5535FEE-9C56-45C7-AC41-A913A6AB4DA5");
    enum Method
    {
        MethodNext = 3,
    };
    // Gives up to `count` ranges (the callers ask for one): S_OK when all
    // were given, S_FALSE past the last. fetched may be null.
    virtual HRESULT Next(std::uint32_t count, TextRange* ranges, std::uint32_t* fetched) = 0;
};

// The text of a text object.
struct IText : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_TextObject);
    enum Method
    {
        MethodGetLength = 3,
        MethodEndEdit = 7,
        MethodRefresh = 9,
        MethodGetInsertionFormat = 12,
        MethodSetInsertionFormat = 13,
        MethodSetText = 14,
        MethodGetTextRange = 16,
        MethodGetParaFormat = 17,
        MethodSetParaFormat = 18,
        MethodGetCharFormat = 19,
        MethodSetCharFormat = 20,
    };
    // The number of characters, the closing paragraph mark included.
    virtual std::int32_t GetLength() = 0;
    // Called by editors when they are done (the argument is 0); the object
    // keeps everything as it is.
    virtual HRESULT EndEdit(std::int32_t reserved) = 0;
    virtual HRESULT Refresh(std::int32_t reserved) = 0;
    virtual HRESULT GetInsertionFormat(CharFormat* format) = 0;
    virtual HRESULT SetInsertionFormat(const CharFormat& format) = 0;
    // The first `length` characters of text (all of it for -1).
    virtual HRESULT SetText(const Bstr& text, std::int32_t length) = 0;
    virtual HRESULT GetTextRange(std::int32_t start, std::int32_t count, Bstr* text) = 0;
    virtual HRESULT GetParaFormat(std::int32_t start, std::int32_t count, ParaFormat* format) = 0;
    virtual HRESULT SetParaFormat(std::int32_t start, std::int32_t count,
                                  const ParaFormat& format) = 0;
    virtual HRESULT GetCharFormat(std::int32_t start, std::int32_t count, CharFormat* format) = 0;
    virtual HRESULT SetCharFormat(std::int32_t start, std::int32_t count,
                                  const CharFormat& format) = 0;
};

// Layout settings, runs and labels of a text object.
struct ITextLayout : IText
{
    static constexpr IID iid = Guid("305D0CA1-B6B2-11D0-B5D8-A0332E90214F");
    enum Method
    {
        MethodGetAutoFit = 28,
        MethodPutAutoFit = 29,
        MethodGetReferenceLength = 30,
        MethodPutReferenceLength = 31,
        MethodGetScale = 32,
        MethodPutScale = 33,
        MethodEnumRuns = 35,
        MethodEnumLabelNames = 36,
        MethodEnumLabelRanges = 37,
        MethodGetLabel = 38,
        MethodSetLabel = 39,
    };
    // Auto-fit: the text is sized to fill the frame, whatever its sizes.
    virtual std::int16_t GetAutoFit() = 0;
    virtual HRESULT PutAutoFit(std::int16_t on) = 0;
    virtual ReferenceLength GetReferenceLength() = 0;
    // E_INVALIDARG for an unknown unit or a length that is not positive.
    virtual HRESULT PutReferenceLength(const ReferenceLength& length) = 0;
    virtual double GetScale() = 0;
    // E_INVALIDARG for a scale that is not positive.
    virtual HRESULT PutScale(double scale) = 0;
    // reserved: -1.
    virtual ComPtr<IEnumTextRanges> EnumRuns(std::int32_t start, std::int32_t count,
                                             std::int32_t reserved) = 0;
    virtual ComPtr<IEnumNames> EnumLabelNames(std::int32_t start, std::int32_t count) = 0;
    virtual ComPtr<IEnumTextRanges> EnumLabelRanges(std::int32_t start, std::int32_t count,
                                                    const Bstr& name) = 0;
    // S_FALSE and the null string when the range has no one label.
    virtual HRESULT GetLabel(std::int32_t start, std::int32_t count, Bstr* name) = 0;
    // An empty name removes the label.
    virtual HRESULT SetLabel(std::int32_t start, std::int32_t count, const Bstr& name) = 0;
};

// Vertical alignment and word wrap of a text object.
struct ITextBox : ITextLayout
{
    static constexpr IID iid = Guid("AAEEDBF6-AE0A-4081-9AE3-A5F8380AF3D7");
    enum Method
    {
        MethodGetVerticalAlignment = 40,
        MethodPutVerticalAlignment = 41,
        MethodGetWordWrap = 42,
        MethodPutWordWrap = 43,
    };
    enum VerticalAlignment : std::int32_t
    {
        AlignTop = 0,
        AlignMiddle = 1,
        AlignBottom = 2,
    };
    virtual std::int32_t GetVerticalAlignment() = 0;
    // E_INVALIDARG for anything but 0, 1 or 2.
    virtual HRESULT PutVerticalAlignment(std::int32_t alignment) = 0;
    // Non-zero when on.
    virtual std::int32_t GetWordWrap() = 0;
    // Any non-zero value turns it on.
    virtual HRESULT PutWordWrap(std::int32_t on) = 0;
};

// Rewriting a text: what the merge of field values into a text uses. Text
// is inserted at an insertion point with the insertion format. (The names
// differ from those of IText, so that an object offering both tells which
// interface a failure belongs to.)
struct ITextMerge : IUnknown
{
    static constexpr IID iid = Guid("369B7630-027D-44F5-BB9C-C074C57C7E63");
    enum Method
    {
        MethodGetLength = 3,
        MethodSetInsertionPoint = 5,
        MethodGetInsertionFormat = 6,
        MethodSetInsertionFormat = 7,
        MethodInsert = 8,
        MethodDelete = 9,
        MethodGetTextRange = 10,
        MethodGetCharFormat = 11,
        MethodSetCharFormat = 12,
        MethodEnumRuns = 13,
    };
    virtual std::int32_t Length() = 0;
    // Where Insert puts text (0 after clearing); a point past the closing
    // mark is put before it.
    virtual HRESULT SetInsertionPoint(std::int32_t at) = 0;
    virtual HRESULT InsertionFormat(CharFormat* format) = 0;
    virtual HRESULT PutInsertionFormat(const CharFormat& format) = 0;
    // The first `length` characters of text (all of it for -1).
    virtual HRESULT Insert(const Bstr& text, std::int32_t length) = 0;
    // The closing mark stays: (0, -1) leaves the empty text.
    virtual HRESULT Delete(std::int32_t start, std::int32_t count) = 0;
    virtual HRESULT Range(std::int32_t start, std::int32_t count, Bstr* text) = 0;
    virtual HRESULT RangeFormat(std::int32_t start, std::int32_t count, CharFormat* format) = 0;
    virtual HRESULT PutRangeFormat(std::int32_t start, std::int32_t count,
                                   const CharFormat& format) = 0;
    virtual ComPtr<IEnumTextRanges> Runs(std::int32_t start, std::int32_t count,
                                         std::int32_t reserved) = 0;
};

// Paragraph formats of the merge (offered by text objects).
struct ITextParagraphs : IUnknown
{
    static constexpr IID iid = Guid("369B7631-027D-44F5-BB9C-C074C57C7E63");
    enum Method
    {
        MethodGetParaFormat = 3,
        MethodSetParaFormat = 4,
    };
    virtual HRESULT ParagraphFormat(std::int32_t start, std::int32_t count, ParaFormat* format) = 0;
    virtual HRESULT PutParagraphFormat(std::int32_t start, std::int32_t count,
                                       const ParaFormat& format) = 0;
};

// Labels of a text (offered by text objects and curved texts). Setting a
// label is what carries labels from the editing copy back to a curved text.
struct ITextLabels : IUnknown
{
    static constexpr IID iid = Guid("369B7632-027D-44F5-BB9C-C074C57C7E63");
    enum Method
    {
        MethodEnumLabelNames = 3,
        MethodEnumLabelRanges = 4,
        MethodSetLabel = 5,
    };
    virtual ComPtr<IEnumNames> LabelNames(std::int32_t start, std::int32_t count) = 0;
    virtual ComPtr<IEnumTextRanges> LabelRanges(std::int32_t start, std::int32_t count,
                                                const Bstr& name) = 0;
    // An empty name removes the label.
    virtual HRESULT PutLabel(std::int32_t start, std::int32_t count, const Bstr& name) = 0;
};

// A text laid along a curve.
struct ICurvedText : IUnknown
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_CurvedText);
    enum Method
    {
        MethodEndEdit = 4,
        MethodRefresh = 6,
        MethodGetKerning = 7,
        MethodPutKerning = 8,
        MethodGetReferenceLength = 9,
        MethodPutReferenceLength = 10,
        MethodGetScale = 11,
        MethodPutScale = 12,
        MethodGetAlignment = 15,
        MethodPutAlignment = 16,
    };
    virtual HRESULT EndEdit(std::int32_t reserved) = 0;
    virtual HRESULT Refresh(std::int32_t reserved) = 0;
    // The spacing of the characters: 1.0 is 100 percent.
    virtual double GetKerning() = 0;
    // E_INVALIDARG for a negative or non-finite kerning.
    virtual HRESULT PutKerning(double kerning) = 0;
    virtual ReferenceLength GetReferenceLength() = 0;
    virtual HRESULT PutReferenceLength(const ReferenceLength& length) = 0;
    virtual double GetScale() = 0;
    virtual HRESULT PutScale(double scale) = 0;
    // A ParaFormat alignment (0 left, 1 centre, 2 right).
    virtual std::int32_t GetAlignment() = 0;
    virtual HRESULT PutAlignment(std::int32_t alignment) = 0;
};

} // namespace mzrImage
