#pragma once
// What every image the job document adds starts with: crop and scale, colour
// correction and chroma key. One instance for the whole run; it belongs to no
// job, survives opening and closing jobs and is never stored, so each start
// of the program begins with the defaults below.
#include "General.h"
#include "Velmor/images/ImageRecord.h"

struct NewImageDefaults
{
    CropScale cropScale;              // 0, 0, scale 1, no fixed aspect, 1:1
    ColorCorrectionValues correction; // all 0
    ChromaKey chromaKey;              // the ChromaKey defaults
};

// The instance, made with the defaults on first use. Read and written on the
// user-interface thread only; each writer replaces one member as a whole.
NewImageDefaults& GetNewImageDefaults();
