// The group names editors' logic: reading and writing a names object in
// order, the sample rows, the size spin and the faces offered.
#include "Velmor/designer/GroupNamesEditing.h"

#include "GroupNamesFixture.h"
#include "engine/EngineObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace mzrImage;
using S = IGroupNamesSettings;

namespace {

// Values that differ from the fixture's in everything.
GroupNamesValues Changed()
{
    // The tests tell a written value from an untouched one by comparing with these, so a value
    // that equalled the fixture's would hide a put that never happened. Keep them different when
    // either side changes.
    GroupNamesValues v;
    v.label = {u"DejaVu Sans", false, true, false};
    v.names = {u"DejaVu Serif", true, false, true};
    v.labelColor = 0x123456;
    v.namesColor = 0x654321;
    v.size = 9;
    // In the order of the S:: setting indexes, where for example FirstGap is 1 and NamesAlign is
    // 7. The copy is bounded by this array, so it must not hold more than v.settings has room for.
    const std::int32_t settings[] = {0, 5, 6, 0, 1, 1, 2, 1};
    std::copy(std::begin(settings), std::end(settings), v.settings);
    return v;
}

// Reads into fresh values, so a setting whose getter fails shows the default of GroupNamesValues.
// An object without its fonts makes this throw ComError.
GroupNamesValues Read(S* object, bool columns)
{
    GroupNamesValues v;
    ReadGroupNamesValues(object, columns, v);
    return v;
}

} // namespace

TEST(GroupNamesEditing, SpinStepsToTheNextWholeNumberAndNeverToZero)
{
    // From a fraction the spin goes to the neighbouring whole number, not a full step away: 10.5
    // gives 11 or 10. Where a step down would reach zero or less, as from 1, 0.5 or -3, the result
    // is 0.1, and a step up from there lands on 1, not 1.1.
    const struct
    {
        double x;
        int delta;
        double expected;
    } cases[] = {
        {10.5, 1, 11}, {10.5, -1, 10}, {10, -1, 9},   {10, 1, 11},    {1, -1, 0.1},
        {0.1, 1, 1},   {0.1, -1, 0.1}, {-3, -1, 0.1}, {0.5, -1, 0.1}, {1e6, 1, 1e6 + 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SpinMaximumSize(c.x, c.delta), c.expected) << c.x << " " << c.delta;
    EXPECT_EQ(FormatMaximumSize(12), "12");
    EXPECT_EQ(FormatMaximumSize(0.1), "0.1");
    EXPECT_EQ(FormatMaximumSize(10.25), "10.25");
}

TEST(GroupNamesEditing, FontSizeIsWrittenInTenThousandthsOfAPointRoundedHalfUp)
{
    // 10.00004 points are 100000.4 ten-thousandths, which round to 100000 and give 10. 10.00005
    // points are 100000.5, which round up to 100001 and give 10.0001.
    const struct
    {
        double points;
        double written;
    } cases[] = {{12, 12}, {10.00004, 10}, {10.00005, 10.0001}, {0.05, 0.05}, {0, 0}};
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a call that returned true without setting the size
        // would fail even for 0 points.
        double written = -1;
        ASSERT_TRUE(FontDescSize(c.points, written)) << c.points;
        EXPECT_DOUBLE_EQ(written, c.written) << c.points;
    }
    double written = 0;
    EXPECT_FALSE(FontDescSize(INFINITY, written));
    EXPECT_FALSE(FontDescSize(NAN, written));
    // In ten-thousandths this is 1e20, more than a signed 64-bit integer can hold (about 9.2e18),
    // so it is refused like infinity and NaN.
    EXPECT_FALSE(FontDescSize(1e16, written));
}

TEST(GroupNamesEditing, ReadingShowsTheLargerFontSizeAndEverySetting)
{
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    GroupNamesValues v = Read(rows.get(), false);
    EXPECT_EQ(v.label.face, u"Liberation Serif");
    EXPECT_TRUE(v.label.bold && !v.label.italic && v.label.underline);
    EXPECT_EQ(v.names.face, u"Liberation Sans");
    EXPECT_TRUE(!v.names.bold && v.names.italic && !v.names.underline);
    EXPECT_EQ(v.labelColor, 0x0000FFu);
    EXPECT_EQ(v.namesColor, 0x00FF00u);
    EXPECT_DOUBLE_EQ(v.size, 14);
    // Listed by setting index, the same order as in Changed().
    EXPECT_EQ(std::vector<std::int32_t>(v.settings, v.settings + S::SettingCount),
              (std::vector<std::int32_t>{1, 20, 30, 1, 3, 2, 1, 2}));

    // A tiny font shows as 0.1; a getter that fails keeps what was shown.
    ASSERT_EQ(rows->PutFont(false, {u"A", 0.05}), S_OK);
    // The larger of the two sizes, 0.05, is still below the smallest size shown, so the read gives
    // 0.1.
    ASSERT_EQ(rows->PutFont(true, {u"A", 0.02}), S_OK);
    GroupNamesValues kept;
    // The fixture holds 2 here, so a 7 after the read can only be the value from before it.
    kept.settings[S::Vertical] = 7;
    {
        ForcedResult fail(IGroupNames::iid, S::MethodGetVerticalAlignment, E_FAIL);
        ReadGroupNamesValues(rows.get(), false, kept);
    }
    EXPECT_DOUBLE_EQ(kept.size, 0.1);
    EXPECT_EQ(kept.settings[S::Vertical], 7);
    // The failing getter costs only its own value: this one still comes from the object.
    EXPECT_EQ(kept.settings[S::Alignment], 3);

    // Without its fonts the object cannot be edited.
    ForcedResult noFont(IGroupNames::iid, S::MethodGetNamesFont, E_FAIL);
    try {
        Read(rows.get(), false);
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        // The caller sees E_POINTER for the missing font, not the E_FAIL that the getter returned.
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST(GroupNamesEditing, ApplyWritesEveryValueWithOneSizeForBothFonts)
{
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    const GroupNamesValues v = Changed();
    ASSERT_TRUE(ApplyGroupNamesSettings(rows.get(), false, v));
    FontSpec label, names;
    ASSERT_EQ(rows->GetFont(false, &label), S_OK);
    ASSERT_EQ(rows->GetFont(true, &names), S_OK);
    // Changed() has a single size, and both fonts get it, although each keeps its own face and
    // styles.
    EXPECT_EQ(label, (FontSpec{u"DejaVu Sans", 9, false, true, false}));
    EXPECT_EQ(names, (FontSpec{u"DejaVu Serif", 9, true, false, true}));
    const GroupNamesValues back = Read(rows.get(), false);
    EXPECT_EQ(back.labelColor, v.labelColor);
    EXPECT_EQ(back.namesColor, v.namesColor);
    EXPECT_EQ(std::vector<std::int32_t>(back.settings, back.settings + S::SettingCount),
              std::vector<std::int32_t>(v.settings, v.settings + S::SettingCount));

    // Columns have no names alignment of their own: it is not written.
    const auto columns = GroupNamesFixture<IGroupNamesColumns>(CLSID_GroupNamesColumns);
    // With this put forced to fail, an apply that called it would return false. The true result
    // below therefore shows that the call is left out for columns, and the names alignment stays
    // at the fixture's 2 instead of becoming 1.
    ForcedResult refused(IGroupNamesColumns::iid, S::MethodPutNamesAlignment, E_FAIL);
    ASSERT_TRUE(ApplyGroupNamesSettings(columns.get(), true, v));
    EXPECT_EQ(columns->GetSetting(S::LabelsAlign), v.settings[S::LabelsAlign]);
    EXPECT_EQ(columns->GetSetting(S::NamesAlign), 2);
}

TEST(GroupNamesEditing, ApplyWritesInOrderAndStopsAtTheFirstRefusedValue)
{
    // The puts in the order they are made; failing each in turn leaves the
    // ones before it written and the ones after it as they were.
    const int order[] = {
        S::MethodPutLabelFont,         S::MethodPutLabelColor,      S::MethodPutNamesFont,
        S::MethodPutNamesColor,        S::MethodPutScaleRule,       S::MethodPutFirstGap,
        S::MethodPutSecondGap,         S::MethodPutAlignOn,         S::MethodPutAlignment,
        S::MethodPutVerticalAlignment, S::MethodPutLabelsAlignment, S::MethodPutNamesAlignment};
    const GroupNamesValues v = Changed();
    // A font counts as written when its face has changed; size and styles are not looked at here.
    const auto written = [&](S* object) {
        const GroupNamesValues now = Read(object, false);
        std::vector<bool> result = {now.label.face == v.label.face, now.labelColor == v.labelColor,
                                    now.names.face == v.names.face, now.namesColor == v.namesColor};
        for (int i = 0; i < S::SettingCount; ++i)
            result.push_back(now.settings[i] == v.settings[i]);
        return result;
    };
    for (std::size_t failing = 0; failing < std::size(order); ++failing) {
        SCOPED_TRACE(order[failing]);
        // A new object for each round, since the puts before the refused one have already changed
        // the last one.
        const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
        {
            ForcedResult refuse(IGroupNames::iid, order[failing], E_INVALIDARG);
            EXPECT_FALSE(ApplyGroupNamesSettings(rows.get(), false, v));
        }
        std::vector<bool> expected(std::size(order), false);
        // With failing at 2, for example, the label font and label colour are true and the
        // remaining ten entries are false.
        std::fill(expected.begin(), expected.begin() + std::ptrdiff_t(failing), true);
        EXPECT_EQ(written(rows.get()), expected);
    }

    // A value the engine refuses stops it the same way.
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    GroupNamesValues negative = v;
    // Here the refusal comes from the object itself. The first gap is put before it and keeps its
    // new value, while the align-on setting comes after it and stays at the fixture's 1, although
    // Changed() asks for 0.
    negative.settings[S::SecondGap] = -1;
    EXPECT_FALSE(ApplyGroupNamesSettings(rows.get(), false, negative));
    EXPECT_EQ(rows->GetSetting(S::FirstGap), v.settings[S::FirstGap]);
    EXPECT_EQ(rows->GetSetting(S::AlignOn), 1);
}

TEST(GroupNamesEditing, EmptyFaceOrUnwritableSizeWritesNothing)
{
    const GroupNamesValues before = Changed();
    // The plus turns each lambda into a plain function pointer. The lambdas would otherwise have
    // three different types, and the list could not be deduced.
    for (auto change : {+[](GroupNamesValues& v) { v.label.face.clear(); },
                        +[](GroupNamesValues& v) { v.names.face.clear(); },
                        +[](GroupNamesValues& v) { v.size = INFINITY; }}) {
        const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
        GroupNamesValues v = before;
        change(v);
        // The names face is only the third put, so a check made on reaching it would leave the
        // label font and colour written. The label values below show that faces and size are
        // checked before the first put.
        EXPECT_FALSE(ApplyGroupNamesSettings(rows.get(), false, v));
        const GroupNamesValues now = Read(rows.get(), false);
        EXPECT_EQ(now.label.face, u"Liberation Serif");
        EXPECT_EQ(now.labelColor, 0x0000FFu);
        EXPECT_EQ(now.settings[S::FirstGap], 20);
    }
}

TEST(GroupNamesEditing, SampleNamesReplaceTheRows)
{
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    const auto columns = GroupNamesFixture<IGroupNamesColumns>(CLSID_GroupNamesColumns);
    for (S* object : {static_cast<S*>(rows.get()), static_cast<S*>(columns.get())}) {
        FillSampleNames(object);
        // The second fill must replace the first one's rows: if it added to them, there would be
        // eight.
        FillSampleNames(object);
        ASSERT_EQ(object->GetRowCount(), 4);
        const char16_t* captions[] = {u"First Row", u"Second Row", u"Third Row", u"Fourth Row"};
        const std::size_t counts[] = {4, 8, 6, 2};
        for (std::int16_t r = 0; r < 4; ++r) {
            Bstr caption;
            std::vector<Bstr> names;
            ASSERT_EQ(object->GetRow(r, &caption, &names), S_OK);
            EXPECT_EQ(caption.Text(), captions[r]);
            ASSERT_EQ(names.size(), counts[r]);
            EXPECT_EQ(names.front().Text(), u"First Name");
            EXPECT_EQ(names.back().Text(),
                      r == 1
                          ? u"Eighth Name"
                          : (r == 2 ? u"Sixth Name" : (r == 0 ? u"Fourth Name" : u"Second Name")));
        }
    }
    // If the old rows cannot be removed the fill throws, so the caller learns that the samples did
    // not replace them.
    ForcedResult refuse(IGroupNames::iid, S::MethodRemoveAllRows, E_FAIL);
    EXPECT_THROW(FillSampleNames(rows.get()), ComError);
}

TEST(GroupNamesEditing, FacesAreOutlineFamiliesWithoutSymbolFontsOnceEach)
{
    // Each entry has a family, a format, an outline flag and a symbol flag. The flag alone is not
    // enough: "Outline Bitmap" claims outlines but is left out for its PCF format. An entry
    // without a name is left out too.
    const std::vector<InstalledFace> installed = {
        {u"Zeta Sans", "TrueType", true, false},   {u"alpha serif", "CFF", true, false},
        {u"Alpha Serif", "TrueType", true, false}, // the same family in other letters
        {u"Bitmap Fixed", "PCF", false, false},    {u"Outline Bitmap", "PCF", true, false},
        {u"Dingbats", "Type 1", true, true},       {u"Pictures", "TrueType", true, false},
        {u"pictures", "CFF", true, true}, // one symbol font keeps the family out
        {u"Gamma", "Type 1", true, false},         {u"", "TrueType", true, false},
    };
    // Sorting ignores case; by character code the lower-case "alpha serif" would come last. Of two
    // spellings of one family, the one installed first is kept.
    EXPECT_EQ(GroupNamesFontFaces(installed),
              (std::vector<std::u16string>{u"alpha serif", u"Gamma", u"Zeta Sans"}));
    // The installed fonts give a list of this kind too (the machine has
    // Liberation Sans, which every designer test draws with).
    const std::vector<std::u16string> real = GroupNamesFontFaces(InstalledFaces());
    EXPECT_NE(std::find(real.begin(), real.end(), u"Liberation Sans"), real.end());
}
