/*
 * Keeps the cut marks of a page, stores them in an archive and splits a page into the pieces
 * between them. Positions stay in the marks' own unit: GetPieces converts the page size into it,
 * walks the marks there and converts each result back to the caller's unit. The mark list may be
 * shared between objects, so code that edits it in place goes through MakeUnique first.
 */
#include "Velmor/designer/CutMarks.h"

#include "ArchiveValues.h"
#include "Velmor/shell/AppOptions.h"

namespace {

constexpr std::uint16_t kCutMarksVersion = 0x0100;

std::int32_t UserUnit()
{
    return CAppOptions::Instance().m_UseMetricUnits ? mzrImage::UnitMillimetre : mzrImage::UnitInch;
}

float Convert(float value, std::int32_t from, std::int32_t to)
{
    return float(mzrImage::ConvertLength(value, from, to));
}

} // namespace

CutMarks::CutMarks() : m_Unit(UserUnit()) {}

void CutMarks::Reset()
{
    m_Orientation = true;
    m_Unit = UserUnit();
    // Detaches from a shared list before clearing, so another object holding the same marks keeps
    // them.
    m_Marks.MakeUnique().clear();
}

bool CutMarks::operator==(const CutMarks& other) const
{
    return m_Orientation == other.m_Orientation && m_Unit == other.m_Unit &&
           *m_Marks == *other.m_Marks;
}

void CutMarks::Write(mzr::Archive& ar) const
{
    WriteArchiveWord(ar, kCutMarksVersion);
    ar.WriteValue(std::uint8_t(m_Orientation ? 1 : 0));
    ar.WriteValue(m_Unit);
    const std::vector<CutMark>& marks = *m_Marks;
    ar.WriteValue(std::uint32_t(marks.size()));
    for (const CutMark& mark : marks) {
        ar.WriteValue(mark.position);
        // Both flags share one byte: a hard mark with the second flag set is written as 3.
        ar.WriteValue(std::uint8_t((mark.hard ? 1 : 0) | (mark.secondFlag ? 2 : 0)));
    }
}

void CutMarks::Read(mzr::Archive& ar)
{
    if (MajorVersion(ar.ReadArchiveWord()) != 1)
        throw mzr::TArchiveException::TArchiveExceptionAt(mzr::TArchiveException::BadSchema,
                                                          "CutMarks", 80);
    const bool orientation = ar.ReadByte() != 0;
    const std::int32_t unit = ar.ReadInt32();
    const std::uint32_t count = ar.ReadValue<std::uint32_t>();
    // The marks are taken as they arrive, so a damaged count cannot make the
    // list larger than the record; nothing changes before the whole record
    // was read.
    std::vector<CutMark> marks;
    for (std::uint32_t i = 0; i < count; ++i) {
        CutMark mark;
        mark.position = ar.ReadValue<double>();
        const std::uint8_t flags = ar.ReadByte();
        mark.hard = (flags & 1) != 0;
        mark.secondFlag = (flags & 2) != 0;
        marks.push_back(mark);
    }
    m_Orientation = orientation;
    m_Unit = unit;
    m_Marks.MakeUnique() = std::move(marks);
}

CutMarkPieces CutMarks::GetPieces(std::int32_t unit, float width, float height) const
{
    const std::vector<CutMark>& marks = *m_Marks;
    const float extent = Convert(m_Orientation ? width : height, unit, m_Unit);
    CutMarkPieces result;
    std::vector<CutMarkPiece>& pieces = result.MakeUnique();
    float start = 0;
    std::size_t i = 0;
    // Each pass makes at most one piece, from start to the next cut. With an extent of 10, a soft
    // mark at 2, a hard one at 4, a soft one at 6 and no unit change, the pieces are 0 to 4 and 4
    // to 10, each with a soft offset of 2.
    for (;;) {
        SoftCutList soft;
        soft.direction = m_Orientation ? 1 : 2;
        while (i < marks.size() && !marks[i].hard && extent > float(marks[i].position)) {
            soft.positions.push_back(Convert(float(marks[i].position) - start, m_Unit, unit));
            ++i;
        }
        // Read before i moves past the mark that ends this piece.
        const bool secondFlag = i < marks.size() && marks[i].secondFlag;
        float end = extent;
        if (i < marks.size() && extent > float(marks[i].position)) {
            end = float(marks[i].position);
            ++i;
        }
        // A hard mark at 0, or a second one at the same position, leaves an empty stretch that
        // makes no piece.
        if (end > start) {
            const float length = Convert(end - start, m_Unit, unit);
            const float centre = Convert(start + (end - start) / 2, m_Unit, unit);
            CutMarkPiece piece;
            piece.frame = m_Orientation
                              ? mzrImage::TMzrFrame(unit, centre, height / 2, length, height)
                              : mzrImage::TMzrFrame(unit, width / 2, centre, width, length);
            piece.softMarks = soft;
            piece.secondFlag = secondFlag;
            pieces.push_back(std::move(piece));
        }
        start = std::max(start, end);
        if (end >= extent)
            break;
    }
    return result;
}
