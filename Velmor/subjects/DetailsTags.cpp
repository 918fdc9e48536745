/*
 * Compares sets of four tags and moves them to and from an archive. A set is a version word
 * followed by its tags in array order, each with its own version word, flag byte and text, and
 * reading must follow that same order.
 */
#include "Velmor/subjects/DetailsTags.h"

#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"

bool DetailTagSet::IsEqual(const DetailTagSet& other) const
{
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].useDefault != other.tags[i].useDefault)
            return false;
        // The flags are equal here, so testing one side is enough.
        if (tags[i].useDefault == 0 && tags[i].text != other.tags[i].text)
            return false;
    }
    return true;
}

void WriteDetailTag(mzr::Archive& ar, const DetailTag& tag)
{
    WriteArchiveWord(ar, 0x0100);
    ar.WriteValue(tag.useDefault);
    WriteArchiveString(ar, tag.text);
}

void ReadDetailTag(mzr::Archive& ar, DetailTag& tag)
{
    ReadVersionWord(ar, "DetailsTags", 43);
    tag.useDefault = ar.ReadByte();
    tag.text = ReadArchiveString(ar);
}

void WriteDetailTagSet(mzr::Archive& ar, const DetailTagSet& set)
{
    WriteArchiveWord(ar, 0x0100);
    for (const DetailTag& tag : set.tags)
        WriteDetailTag(ar, tag);
}

void ReadDetailTagSet(mzr::Archive& ar, DetailTagSet& set)
{
    ReadVersionWord(ar, "DetailsTags", 60);
    for (DetailTag& tag : set.tags)
        ReadDetailTag(ar, tag);
}
