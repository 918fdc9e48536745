#pragma once
// The cut marks of a design: where a printed layout is cut, along one axis of
// the page. A hard mark splits the layout into separate pages; a soft mark is
// only relayed to the output device inside a page.
#include "Archive.h"
#include "SharedContainer.h"
#include "engine/Frame.h"

#include <cstdint>
#include <vector>

struct CutMark
{
    double position = 0;     // from the page's leading edge, in the marks' unit
    bool hard = true;        // the layout is split here
    bool secondFlag = false; // carried to the piece that the mark ends
    friend bool operator==(const CutMark&, const CutMark&) = default;
};

// The soft marks inside one piece: offsets from the piece's leading edge in
// the unit asked for, and the direction (1 along x, 2 along y).
struct SoftCutList
{
    std::vector<float> positions;
    std::int32_t direction = 1;
};

struct CutMarkPiece
{
    mzrImage::TMzrFrame frame;
    SoftCutList softMarks;
    bool secondFlag = false;
};

using CutMarkPieces = SharedContainer<std::vector<CutMarkPiece>>;

class CutMarks
{
public:
    // Orientation true, no marks, millimetres when the user measures in
    // metric units, else inches.
    CutMarks();

    // The defaults again; the changed flag stays.
    void Reset();
    bool IsEmpty() const { return m_Marks.GetCount() == 0; }
    // Equal orientation, unit and marks; the changed flag is not compared.
    bool operator==(const CutMarks& other) const;

    // The stored form: u16 version 0x0100, u8 orientation, i32 unit, u32
    // count, per mark f64 position and u8 flags (bit 0 hard, bit 1 the
    // second flag). A major version other than 1 is refused (BadSchema), a
    // short record ends with EndOfFile.
    void Write(mzr::Archive& ar) const;
    void Read(mzr::Archive& ar);

    // The page of the given size (in `unit`) split at the marks, which must
    // be in ascending order; in float arithmetic, as printing has always
    // placed the pieces.
    CutMarkPieces GetPieces(std::int32_t unit, float width, float height) const;

    bool IsChanged() const { return m_Changed; }
    void SetChanged(bool changed) { m_Changed = changed; }
    // True: marks along the horizontal axis (x positions, pieces side by side).
    bool GetOrientation() const { return m_Orientation; }
    void SetOrientation(bool orientation) { m_Orientation = orientation; }
    std::int32_t GetUnit() const { return m_Unit; }
    void SetUnit(std::int32_t unit) { m_Unit = unit; }
    const std::vector<CutMark>& GetMarks() const { return *m_Marks; }
    // Shares the list with `marks` until one of them writes.
    void ShareMarks(const CutMarks& other) { m_Marks = other.m_Marks; }
    std::vector<CutMark>& EditMarks() { return m_Marks.MakeUnique(); }

private:
    bool m_Changed = false;
    bool m_Orientation = true;
    SharedContainer<std::vector<CutMark>> m_Marks;
    std::int32_t m_Unit = mzrImage::UnitInch;
};
