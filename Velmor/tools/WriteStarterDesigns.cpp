// Writes the group designs that ship with the program into the folder named
// on the command line, with the program's own template writer. The build
// runs it to fill "designs" beside the executable.
#include "Velmor/designer/StarterDesigns.h"
#include "engine/EngineClasses.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    mzrImage::RegisterEngineClasses();
    try {
        WriteStarterDesigns(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
