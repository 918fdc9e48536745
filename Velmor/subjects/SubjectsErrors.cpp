/*
 * Reads a version word and accepts major version 1 with whatever minor version it carries.
 */
#include "Velmor/subjects/SubjectsErrors.h"

#include "ArchiveValues.h"

std::uint16_t ReadVersionWord(mzr::Archive& ar, const char* source, int line)
{
    const std::uint16_t version = ar.ReadArchiveWord();
    if (MajorVersion(version) != 1)
        ThrowBadSchemaAt(source, line);
    return version;
}
