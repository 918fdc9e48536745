#pragma once
// Group names: rows (or columns) of names, each with its caption, laid out
// in the object's frame with two fonts and colours, gaps and alignments.
// Both kinds offer the same settings; the columns kind has no alignment of
// its own for names.
#include "engine/DesignObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mzrImage {

constexpr CLSID CLSID_GroupNamesRows = Guid("251D3E10-D6B6-11D3-99FB-0080C8BAD7D8");
constexpr CLSID CLSID_GroupNamesColumns = Guid("819100B5-6CAE-4711-9661-05BC87AAB441");

// A font by family, size in points and style. The family is kept as given,
// also when the system lacks it.
struct FontSpec
{
    std::u16string face = u"Arial";
    double points = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

// The settings and rows that both kinds offer, each under its own interface
// id (so that a caller tells the kinds apart by the interface they answer).
struct IGroupNamesSettings : IUnknown
{
    enum Method
    {
        MethodGetLabelFont = 3,
        MethodPutLabelFont,
        MethodGetLabelColor,
        MethodPutLabelColor,
        MethodGetNamesFont,
        MethodPutNamesFont,
        MethodGetNamesColor,
        MethodPutNamesColor,
        MethodGetScaleRule,
        MethodPutScaleRule,
        MethodGetFirstGap,
        MethodPutFirstGap,
        MethodGetSecondGap,
        MethodPutSecondGap,
        MethodGetAlignOn,
        MethodPutAlignOn,
        MethodGetAlignment,
        MethodPutAlignment,
        MethodGetVerticalAlignment,
        MethodPutVerticalAlignment,
        MethodGetLabelsAlignment,
        MethodPutLabelsAlignment,
        MethodGetNamesAlignment,
        MethodPutNamesAlignment,
        MethodAddRow = 33,
        MethodAddName,
        MethodRemoveAllRows,
        MethodGetRowCount,
        MethodGetRow,
    };
    enum Setting
    {
        ScaleRule,   // 0 names only, 1 names and labels
        FirstGap,    // percent
        SecondGap,   // percent
        AlignOn,     // 0 or 1
        Alignment,   // 0 left, 1 centre, 2 right, 3 justified
        Vertical,    // 0 top, 1 centre, 2 bottom
        LabelsAlign, // 0 left, 1 centre, 2 right
        NamesAlign,  // 0 left, 1 centre, 2 right (rows only)
        SettingCount
    };
    // E_INVALIDARG for an empty face or a size that is not positive.
    virtual HRESULT GetFont(bool names, FontSpec* font) = 0;
    virtual HRESULT PutFont(bool names, const FontSpec& font) = 0;
    virtual COLORREF GetColor(bool names) = 0;
    virtual HRESULT PutColor(bool names, COLORREF color) = 0;
    virtual std::int32_t GetSetting(Setting which) = 0;
    // E_INVALIDARG for a value outside the setting's range (gaps: 0 to 9999).
    virtual HRESULT PutSetting(Setting which, std::int32_t value) = 0;
    // index: the new row's number, from 0.
    virtual HRESULT AddRow(const Bstr& caption, std::int16_t* index) = 0;
    // E_INVALIDARG for a row that does not exist; index: the name's number in
    // its row.
    virtual HRESULT AddName(std::int16_t row, const Bstr& name, std::int16_t* index) = 0;
    virtual HRESULT RemoveAllRows() = 0;
    virtual std::int32_t GetRowCount() = 0;
    // The caption and names of a row; E_INVALIDARG for a row that does not
    // exist.
    virtual HRESULT GetRow(std::int16_t row, Bstr* caption, std::vector<Bstr>* names) = 0;
};

struct IGroupNames : IGroupNamesSettings
{
    static constexpr IID iid = DefaultInterfaceId(CLSID_GroupNamesRows);
};

struct IGroupNamesColumns : IGroupNamesSettings
{
    static constexpr IID iid = Guid("3514AEDF-E684-43FE-A736-92ED049F192E");
};

} // namespace mzrImage
