#pragma once
// Which colour space a job gets: the default of the colour-management
// settings, given to a new job and to an opened job without a space. The
// document's "@ICM" element (DocumentIcm.cpp) only keeps what is decided here.
#include <cstdint>

class CTheDocument;

// Gives the job the default space of the colour-management settings (the ICC
// file for kColorSpaceProfile, else the code); the setter's result.
bool ApplyDefaultColorSpace(CTheDocument& doc, bool markModified);
// Gives a job without a colour space the default one. Silent (a new job):
// always applies it, unmarked and without a word. Otherwise (an opened job):
// nothing while colour management is off (0); a job with a space keeps it;
// else the default is applied, marking a writable job modified, and the user
// is told. When reading the job's space or applying the default fails, the
// job gets kColorSpaceNone for the session (unmarked) and the user is warned.
// The job's code afterwards; image (-1 all) is not looked at.
std::int32_t EnsureJobColorSpace(CTheDocument& doc, bool silent, std::int32_t image = -1);
