// Writes the group designs that ship with the program into the folder named
// on the command line, with the program's own template writer. The build
// runs it to fill "designs" beside the executable.
//
// When SOURCE_DATE_EPOCH (seconds since 1970, UTC) is set, as tools/package
// sets it, the files record that time in place of the clock's, and two runs
// write the same bytes: the package of one commit is the same wherever and
// whenever it is made.
#include "Velmor/designer/StarterDesigns.h"
#include "engine/EngineClasses.h"
#include "platform/storage/Storage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        char* end = nullptr;
        errno = 0;
        const long long seconds = std::strtoll(epoch, &end, 10);
        if (*end != '\0' || errno != 0 || seconds < 0) {
            std::fprintf(stderr, "SOURCE_DATE_EPOCH is not a time: %s\n", epoch);
            return 2;
        }
        storage::UseFixedClock(seconds);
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
