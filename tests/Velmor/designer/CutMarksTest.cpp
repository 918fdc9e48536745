/*
 * Checks how a set of cut marks takes its defaults, compares, copies, stores itself and divides a
 * page. A hard mark ends a piece; a soft one is only listed in the piece it falls in.
 * MillimetreMarks builds the sets, and Stored gives a set's bytes, which the archive tests compare
 * or damage. Pieces are asked for in inch, so the conversion from millimetre is tested along with
 * the cutting.
 */
#include "Velmor/designer/CutMarks.h"
#include "Velmor/shell/AppOptions.h"

#include <gtest/gtest.h>

namespace {

CutMarks MillimetreMarks(std::initializer_list<CutMark> marks, bool orientation = true)
{
    CutMarks c;
    // Set outright, because a new set takes its unit from the application's options and would be
    // in inch when metric units are off.
    c.SetUnit(mzrImage::UnitMillimetre);
    c.SetOrientation(orientation);
    c.EditMarks() = marks;
    return c;
}

std::vector<std::uint8_t> Stored(const CutMarks& c)
{
    mzr::TArchiveMemory ar;
    c.Write(ar);
    return {ar.GetData(), ar.GetData() + ar.GetSize()};
}

} // namespace

TEST(CutMarks, DefaultsFollowTheMeasuringSystemAndResetKeepsTheChangedFlag)
{
    auto& options = CAppOptions::Instance();
    // The options are one shared instance, so the value found here is put back at the end; the
    // checks between are EXPECTs, which do not return before that.
    const bool metric = options.m_UseMetricUnits;
    options.m_UseMetricUnits = true;
    CutMarks c;
    EXPECT_TRUE(c.GetOrientation());
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(c.GetUnit(), mzrImage::UnitMillimetre);
    EXPECT_FALSE(c.IsChanged());
    // Switched after c was built: the unit going to inch shows that Reset reads the option anew.
    options.m_UseMetricUnits = false;
    c.EditMarks().push_back({1.0});
    c.SetOrientation(false);
    c.SetChanged(true);
    c.Reset();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_TRUE(c.GetOrientation());
    EXPECT_EQ(c.GetUnit(), mzrImage::UnitInch);
    EXPECT_TRUE(c.IsChanged());
    options.m_UseMetricUnits = metric;
}

TEST(CutMarks, EqualityIgnoresTheChangedFlagAndCopiesShareUntilWritten)
{
    CutMarks a = MillimetreMarks({{10.0, true, false}, {20.0, false, true}});
    CutMarks b = a;
    b.SetChanged(true);
    EXPECT_TRUE(a == b);
    // EditMarks has to give b marks of its own here, or the write would clear a's flag too.
    b.EditMarks()[1].secondFlag = false;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.GetMarks()[1].secondFlag);
}

TEST(CutMarks, StoredFormRoundTripsByteForByte)
{
    const CutMarks c = MillimetreMarks({{12.5, true, false}, {50.0, false, true}}, false);
    const std::vector<std::uint8_t> bytes = Stored(c);
    // Eleven bytes precede the marks, the last four being the count, low byte first. Each mark
    // takes nine, a double and a flag byte: 11 + 2 * 9 = 29.
    const std::vector<std::uint8_t> expected = {
        0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
        0x00, 0,    0,    0,    0,    0,    0,    0x29, 0x40, 0x01, // 12.5, hard
        0,    0,    0,    0,    0,    0,    0x49, 0x40, 0x02,       // 50.0, second flag
    };
    EXPECT_EQ(bytes, expected);
    CutMarks read;
    mzr::TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
    read.Read(ar);
    EXPECT_TRUE(read == c);
}

TEST(CutMarks, DamagedRecordsAreRefusedAndLeaveTheMarksAsTheyWere)
{
    const std::vector<std::uint8_t> good = Stored(MillimetreMarks({{12.5}, {50.0}}));
    std::vector<std::uint8_t> newer = good;
    newer[1] = 0x02;
    std::vector<std::uint8_t> hugeCount = good;
    hugeCount[7] = hugeCount[8] = hugeCount[9] = hugeCount[10] = 0xFF;
    // Cut to 9 bytes, the record ends inside the count; cut by 3, it keeps the first mark whole
    // and six bytes of the second, so a Read that filled the set as it went would leave 12.5
    // behind.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t kind;
    } cases[] = {
        {"version 2", newer, mzr::TArchiveException::BadSchema},
        {"one byte", {0x00}, mzr::TArchiveException::EndOfFile},
        {"no count", {good.begin(), good.begin() + 9}, mzr::TArchiveException::EndOfFile},
        {"half a mark", {good.begin(), good.end() - 3}, mzr::TArchiveException::EndOfFile},
        {"count past the data", hugeCount, mzr::TArchiveException::EndOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CutMarks marks = MillimetreMarks({{1.0}});
        mzr::TArchiveMemory ar(c.bytes.data(), std::uint32_t(c.bytes.size()));
        try {
            marks.Read(ar);
            ADD_FAILURE() << "read";
        } catch (const mzr::TArchiveException& e) {
            EXPECT_EQ(e.GetKind(), c.kind);
            if (c.kind == mzr::TArchiveException::BadSchema) {
                EXPECT_NE(std::string(e.what()).find("CutMarks(80)"), std::string::npos)
                    << e.what();
            }
        }
        EXPECT_TRUE(marks == MillimetreMarks({{1.0}}));
    }
}

TEST(CutMarks, PiecesOfAPage)
{
    // 254 x 203.2 mm asked in inch.
    struct Expected
    {
        // Centre and extent along the cut axis: a cut at 127 / 25.4 = 5 gives centres 2.5 and 7.5.
        float cx, width;
        std::vector<float> soft;
        // Comes from the hard mark that ends the piece; the last piece, ended by the page edge,
        // has false.
        bool secondFlag;
    };
    // Marks are taken in stored order, not sorted: after 127, the mark at 50 lies behind the cut
    // and adds nothing. Hard marks at 0, repeated, or past the page (300 / 25.4 = 11.8) make no
    // piece either.
    const struct
    {
        const char* name;
        CutMarks marks;
        std::vector<Expected> pieces;
    } cases[] = {
        {"no marks", MillimetreMarks({}), {{5.0f, 10.0f, {}, false}}},
        {"hard at the middle",
         MillimetreMarks({{127.0, true, true}}),
         {{2.5f, 5.0f, {}, true}, {7.5f, 5.0f, {}, false}}},
        {"soft in the first piece",
         MillimetreMarks({{50.0, false}, {127.0}}),
         {{2.5f, 5.0f, {float(50.0f / 25.4f)}, false}, {7.5f, 5.0f, {}, false}}},
        {"hard at 0 and twice at one place",
         MillimetreMarks({{0.0}, {127.0}, {127.0}}),
         {{2.5f, 5.0f, {}, false}, {7.5f, 5.0f, {}, false}}},
        {"hard beyond the page", MillimetreMarks({{300.0}}), {{5.0f, 10.0f, {}, false}}},
        {"soft beyond the page stops the soft marks",
         MillimetreMarks({{300.0, false}, {310.0, true}}),
         {{5.0f, 10.0f, {}, false}}},
        {"unsorted marks make no overlapping piece",
         MillimetreMarks({{127.0}, {50.0}}),
         {{2.5f, 5.0f, {}, false}, {7.5f, 5.0f, {}, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CutMarkPieces pieces = c.marks.GetPieces(mzrImage::UnitInch, 10.0f, 8.0f);
        ASSERT_EQ(pieces->size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const CutMarkPiece& p = (*pieces)[i];
            EXPECT_EQ(p.frame.unit, mzrImage::UnitInch);
            EXPECT_FLOAT_EQ(float(p.frame.cx), c.pieces[i].cx);
            EXPECT_FLOAT_EQ(float(p.frame.width), c.pieces[i].width);
            EXPECT_FLOAT_EQ(float(p.frame.cy), 4.0f);
            EXPECT_FLOAT_EQ(float(p.frame.height), 8.0f);
            // Compared exactly, unlike the frame values, so the conversion must round to the same
            // float as the expected quotient.
            EXPECT_EQ(p.softMarks.positions, c.pieces[i].soft);
            EXPECT_EQ(p.softMarks.direction, 1);
            EXPECT_EQ(p.secondFlag, c.pieces[i].secondFlag);
        }
    }
}

TEST(CutMarks, MarksAlongTheVerticalAxisStackThePieces)
{
    // 101.6 / 25.4 = 4 halves the height of 8, while each piece keeps the full width; the soft
    // mark, at about 0.79, falls in the first.
    const CutMarks c = MillimetreMarks({{20.0, false}, {101.6}}, false);
    const CutMarkPieces pieces = c.GetPieces(mzrImage::UnitInch, 10.0f, 8.0f);
    ASSERT_EQ(pieces->size(), 2u);
    EXPECT_FLOAT_EQ(float((*pieces)[0].frame.cy), 2.0f);
    EXPECT_FLOAT_EQ(float((*pieces)[0].frame.height), 4.0f);
    EXPECT_FLOAT_EQ(float((*pieces)[0].frame.cx), 5.0f);
    EXPECT_FLOAT_EQ(float((*pieces)[0].frame.width), 10.0f);
    EXPECT_EQ((*pieces)[0].softMarks.direction, 2);
    EXPECT_EQ((*pieces)[0].softMarks.positions.size(), 1u);
}
