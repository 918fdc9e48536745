/*
 * Holds one shared set of aspect ratios, read from the profile when first asked for and replaced
 * in memory and profile together.
 */
#include "Velmor/shell/DefaultAspectRatios.h"

namespace {

struct DefaultAspectRatios
{
    AspectRatios ratios;
    bool loaded = false;
};

DefaultAspectRatios& TheDefaultAspectRatios()
{
    static DefaultAspectRatios defaults;
    return defaults;
}

} // namespace

const AspectRatios& GetDefaultAspectRatios()
{
    DefaultAspectRatios& defaults = TheDefaultAspectRatios();
    if (!defaults.loaded)
        defaults.loaded = defaults.ratios.LoadFromProfile();
    return defaults.ratios;
}

bool SetDefaultAspectRatios(const AspectRatios& ratios)
{
    DefaultAspectRatios& defaults = TheDefaultAspectRatios();
    defaults.ratios = ratios;
    // Set even if the save below fails, so a later get returns these ratios without reloading the
    // profile.
    defaults.loaded = true;
    return defaults.ratios.SaveToProfile();
}
