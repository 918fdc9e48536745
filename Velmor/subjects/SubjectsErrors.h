#pragma once
// The failures of this subsystem name a fixed source and line in their texts
// ("... DetailsFields(92)"): users quote them to support, and stored jobs'
// error reports were written with them, so they do not follow this code's
// own file names and line numbers.
#include "Archive.h"
#include "MyException.h"

// Reads a record's version word and checks its major version.
std::uint16_t ReadVersionWord(mzr::Archive& ar, const char* source, int line);
