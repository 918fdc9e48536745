/*
 * Makes the one set of starting values on first use and shares it by reference.
 */
#include "Velmor/images/NewImageDefaults.h"

NewImageDefaults& GetNewImageDefaults()
{
    static NewImageDefaults defaults;
    return defaults;
}
