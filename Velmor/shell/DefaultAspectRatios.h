#pragma once
// The program-wide aspect ratios that new jobs take, kept in the profile.
#include "AspectRatios.h"

// Loaded from the profile on the first call that succeeds (a failed load is
// tried again on the next call).
const AspectRatios& GetDefaultAspectRatios();
// Copies ratios as the default and stores them in the profile; false when the
// profile could not be written.
bool SetDefaultAspectRatios(const AspectRatios& ratios);
