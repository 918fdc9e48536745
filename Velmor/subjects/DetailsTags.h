#pragma once
// The tag texts kept per level beside the field tables: four entries, each a
// pattern and a flag saying the entry stands for a default text. Entry 1 of
// the subjects' set is the pattern that labels a subject.
#include <array>
#include <cstdint>
#include <string>

namespace mzr {
class Archive;
}

struct DetailTag
{
    std::uint8_t useDefault = 0; // set: the text does not count in comparisons
    std::string text;

    void Assign(const DetailTag& other) { *this = other; }
};

struct DetailTagSet
{
    std::array<DetailTag, 4> tags;

    void Assign(const DetailTagSet& other) { *this = other; }
    // Flags equal, and texts equal where the flag is 0.
    bool IsEqual(const DetailTagSet& other) const;
};

void WriteDetailTag(mzr::Archive& ar, const DetailTag& tag);
void ReadDetailTag(mzr::Archive& ar, DetailTag& tag);
void WriteDetailTagSet(mzr::Archive& ar, const DetailTagSet& set);
// A failed read keeps the entries read before the failure.
void ReadDetailTagSet(mzr::Archive& ar, DetailTagSet& set);
