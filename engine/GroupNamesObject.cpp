// Group names in rows (CLSID_GroupNamesRows) and in columns
// (CLSID_GroupNamesColumns).
#include "engine/GroupNames.h"

#include "engine/DesignStore.h"
#include "engine/EngineClasses.h"

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

namespace mzrImage {

namespace {

// Gaps go up to 9999 percent, as far as the editors' spins reach.
constexpr std::int32_t MaxSetting[IGroupNamesSettings::SettingCount] = {1, 9999, 9999, 1,
                                                                        3, 2,    2,    2};

void CheckFont(const FontSpec& font)
{
    // A NaN passes the <= 0 test, so isfinite is what rejects it, along with infinity.
    if (font.face.empty() || !std::isfinite(font.points) || font.points <= 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A font has a family and a positive size");
}

void CheckSetting(int which, std::int32_t value)
{
    // Tested first because which indexes MaxSetting below, and m_Settings in the callers
    // afterwards.
    if (which < 0 || which >= IGroupNamesSettings::SettingCount)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "Unknown setting");
    if (value < 0 || value > MaxSetting[which])
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The setting lies outside its range");
}

struct Row
{
    Bstr caption;
    std::vector<Bstr> names;
};

// One body serves both kinds: Columns picks only the interface and the class id, while data,
// checks and stored form are the same. That includes NamesAlign, which the columns kind keeps and
// stores too. The font and setting putters check before they assign, so a refused value leaves the
// old one in place.
template <bool Columns>
class GroupNamesObject
    : public DesignObjectBase<std::conditional_t<Columns, IGroupNamesColumns, IGroupNames>>
{
public:
    using Interface = std::conditional_t<Columns, IGroupNamesColumns, IGroupNames>;
    static constexpr IID iid = Interface::iid;
    using S = IGroupNamesSettings;

    CLSID ClassId() const override
    {
        return Columns ? CLSID_GroupNamesColumns : CLSID_GroupNamesRows;
    }
    // The clone gets its own rows, since the members are copied by value. A new member has to be
    // copied here and added to WriteKindData and ReadKindData, or clones and stored objects lose
    // it.
    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<GroupNamesObject> copy(new GroupNamesObject);
        copy->CopySharedState(*this);
        copy->m_Fonts = m_Fonts;
        copy->m_Colors = m_Colors;
        copy->m_Settings = m_Settings;
        copy->m_Rows = m_Rows;
        return ComPtr<IImage>(copy.get());
    }
    // The label and names fonts (face, f64 points, u8 bold, italic,
    // underline), u32 colours, i32 settings, then u32 rows, each with its
    // caption and u32 names.
    void WriteKindData(StoreWriter& out) const override
    {
        // ReadKindData takes the fields back in exactly this order and with these widths, so the
        // two have to change together.
        for (const FontSpec& f : m_Fonts) {
            out.String(Bstr(f.face));
            out.F64(f.points);
            out.U8(f.bold);
            out.U8(f.italic);
            out.U8(f.underline);
        }
        for (COLORREF c : m_Colors)
            out.U32(c);
        for (std::int32_t s : m_Settings)
            out.I32(s);
        out.U32(std::uint32_t(m_Rows.size()));
        for (const Row& row : m_Rows) {
            out.String(row.caption);
            out.U32(std::uint32_t(row.names.size()));
            for (const Bstr& name : row.names)
                out.String(name);
        }
    }
    void ReadKindData(StoreReader& in) override
    {
        // Everything is read into locals and reaches the members only at the end, so a read broken
        // off by an exception in between leaves the object as it was.
        std::array<FontSpec, 2> fonts;
        std::array<COLORREF, 2> colors;
        std::array<std::int32_t, S::SettingCount> settings;
        std::vector<Row> rows;
        try {
            for (FontSpec& f : fonts) {
                f.face = in.String().Text();
                f.points = in.F64();
                for (bool* b : {&f.bold, &f.italic, &f.underline}) {
                    const std::uint8_t v = in.U8();
                    // Checked as a number, since turning it into a bool first would make 1 and 2
                    // the same.
                    if (v > 1)
                        StoreReader::Damaged("a font's style is neither on nor off");
                    *b = v;
                }
                CheckFont(f);
            }
            for (COLORREF& c : colors)
                c = in.U32();
            // The assignment inside the call stores the value and hands it to the check; a bad one
            // gets no further than the local array.
            for (int i = 0; i < S::SettingCount; ++i)
                CheckSetting(i, settings[std::size_t(i)] = in.I32());
        } catch (const ComError& e) {
            // A ComError from the checks above is reported as damaged data, with its text kept.
            StoreReader::Damaged(e.what());
        }
        const std::uint32_t count = in.U32();
        // MaxRows is the limit AddRow keeps, so 16-bit indexes still reach each row. Each row
        // takes up data of its own, so a count above what remains cannot be true: 500 rows with
        // 100 left stop here, before the loop.
        if (count > MaxRows || count > in.Remaining())
            StoreReader::Damaged("there are more rows than the data holds");
        for (std::uint32_t r = 0; r < count; ++r) {
            Row row;
            row.caption = in.String();
            const std::uint32_t names = in.U32();
            if (names > MaxRows || names > in.Remaining())
                StoreReader::Damaged("a row has more names than the data holds");
            for (std::uint32_t n = 0; n < names; ++n)
                row.names.push_back(in.String());
            rows.push_back(std::move(row));
        }
        m_Fonts = fonts;
        m_Colors = colors;
        m_Settings = settings;
        m_Rows = std::move(rows);
    }

    HRESULT GetFont(bool names, FontSpec* font) override
    {
        return EngineCall(iid, names ? S::MethodGetNamesFont : S::MethodGetLabelFont, [&] {
            if (!font)
                return E_POINTER;
            *font = m_Fonts[names];
            return S_OK;
        });
    }
    HRESULT PutFont(bool names, const FontSpec& font) override
    {
        return EngineCall(iid, names ? S::MethodPutNamesFont : S::MethodPutLabelFont, [&] {
            CheckFont(font);
            m_Fonts[names] = font;
            return S_OK;
        });
    }
    COLORREF GetColor(bool names) override
    {
        return EngineValue(iid, names ? S::MethodGetNamesColor : S::MethodGetLabelColor,
                           [&] { return m_Colors[names]; });
    }
    HRESULT PutColor(bool names, COLORREF color) override
    {
        return EngineCall(iid, names ? S::MethodPutNamesColor : S::MethodPutLabelColor, [&] {
            m_Colors[names] = color;
            return S_OK;
        });
    }
    std::int32_t GetSetting(S::Setting which) override
    {
        // Getters and putters alternate in the Method enum in the order of Setting, so a method
        // number is found in steps of two: AlignOn is 3, and MethodGetScaleRule + 6 is
        // MethodGetAlignOn. A new setting must keep both enums in step.
        return EngineValue(iid, S::MethodGetScaleRule + 2 * int(which), [&] {
            // Zero lies in every setting's range, so this call checks only which.
            CheckSetting(which, 0);
            return m_Settings[std::size_t(which)];
        });
    }
    HRESULT PutSetting(S::Setting which, std::int32_t value) override
    {
        return EngineCall(iid, S::MethodPutScaleRule + 2 * int(which), [&] {
            CheckSetting(which, value);
            m_Settings[std::size_t(which)] = value;
            return S_OK;
        });
    }
    HRESULT AddRow(const Bstr& caption, std::int16_t* index) override
    {
        return EngineCall(iid, S::MethodAddRow, [&] {
            // With this limit the last index handed out is 32766, which fits the 16-bit result.
            // The caller may pass a null index.
            if (m_Rows.size() >= MaxRows)
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "There are as many rows as there can be");
            m_Rows.push_back({caption, {}});
            if (index)
                *index = std::int16_t(m_Rows.size() - 1);
            return S_OK;
        });
    }
    HRESULT AddName(std::int16_t row, const Bstr& name, std::int16_t* index) override
    {
        return EngineCall(iid, S::MethodAddName, [&] {
            // RowAt throws for a row that does not exist, before anything changes. The limit below
            // counts the names of this row, not those of the whole object.
            Row& r = RowAt(row);
            if (r.names.size() >= MaxRows)
                ThrowEngineError(E_INVALIDARG, GUID_NULL, "The row has as many names as it can");
            r.names.push_back(name);
            if (index)
                *index = std::int16_t(r.names.size() - 1);
            return S_OK;
        });
    }
    HRESULT RemoveAllRows() override
    {
        return EngineCall(iid, S::MethodRemoveAllRows, [&] {
            // Fonts, colours and settings stay as they are.
            m_Rows.clear();
            return S_OK;
        });
    }
    std::int32_t GetRowCount() override
    {
        return EngineValue(iid, S::MethodRemoveAllRows,
                           [&] { return std::int32_t(m_Rows.size()); });
    }
    HRESULT GetRow(std::int16_t row, Bstr* caption, std::vector<Bstr>* names) override
    {
        return EngineCall(iid, S::MethodGetRow, [&] {
            // The row is looked up even when both pointers are null, so such a call just tells
            // whether the row exists.
            const Row& r = RowAt(row);
            if (caption)
                *caption = r.caption;
            if (names)
                *names = r.names;
            return S_OK;
        });
    }

private:
    // Indexes are 16-bit numbers.
    static constexpr std::size_t MaxRows = std::numeric_limits<std::int16_t>::max();

    // The reference points into m_Rows and can dangle once rows are added or removed, so callers
    // use it only within one call.
    Row& RowAt(std::int16_t row)
    {
        if (row < 0 || std::size_t(row) >= m_Rows.size())
            ThrowEngineError(E_INVALIDARG, GUID_NULL, "No row has this index");
        return m_Rows[std::size_t(row)];
    }

    // The bool names serves as the index here and in m_Colors: false is 0, the labels, and true is
    // 1, the names.
    std::array<FontSpec, 2> m_Fonts{};
    std::array<COLORREF, 2> m_Colors{0, 0};
    // Indexed by Setting. Zeros mean names only, no gaps, AlignOn off, and left or top alignment.
    std::array<std::int32_t, S::SettingCount> m_Settings{0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<Row> m_Rows;
};

} // namespace

ClassInfo GroupNamesRowsClass()
{
    // The template argument, interface and class id belong together: false is the rows kind, as in
    // ClassId().
    return DesignKindClass<GroupNamesObject<false>, IGroupNames>(
        CLSID_GroupNamesRows, "mzrImage.GroupNames.1", "Group names in rows");
}

ClassInfo GroupNamesColumnsClass()
{
    // Here true goes with the columns interface and class id.
    return DesignKindClass<GroupNamesObject<true>, IGroupNamesColumns>(
        CLSID_GroupNamesColumns, "mzrImage.VerticalNames.1", "Group names in columns");
}

} // namespace mzrImage
