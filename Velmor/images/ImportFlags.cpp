/*
 * Keeps the flags in one function-local static, so every caller reads and writes the same object.
 */
#include "Velmor/images/ImportFlags.h"

ImportFlags& GetImportFlags()
{
    static ImportFlags flags;
    return flags;
}
