#pragma once
// The group designs that ship with the program: a group photo with three or
// four rows of names beneath it, on letter and A4 paper, portrait and
// landscape. They are written by the program's own template writer (the
// tool velmor_starter_designs runs it at build time) into the folder that
// lies beside the executable, which is the design folder of a fresh start.
#include "engine/Frame.h"

#include <string>
#include <vector>

struct StarterDesign
{
    std::string name;        // the file title, the design library's name for it
    std::string description; // the header's description
    mzrImage::FrameSize pageSize;
    int nameRows = 3;
};

// The designs, in the order they are written.
const std::vector<StarterDesign>& StarterDesigns();

// The file name of a design in the starter folder.
std::string StarterDesignFileName(const StarterDesign& design);

// Writes one design as a group template file at path (a file there is
// replaced only by a complete one). Throws std::runtime_error on failure.
void WriteStarterDesign(const StarterDesign& design, const std::string& path);

// Writes every design into folder, making it when missing. Throws
// std::runtime_error on failure.
void WriteStarterDesigns(const std::string& folder);
