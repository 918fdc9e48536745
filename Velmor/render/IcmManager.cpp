#include "Velmor/render/IcmManager.h"

#include "Velmor/render/ColorManagementSettings.h"
#include "Velmor/render/IcmCache.h"

namespace IcmManager {

void FlushCache(IcmCache& cache)
{
    if (!ColorManagementSettings::Instance().m_Enabled) {
        cache.ReleaseAll();
        return;
    }
    cache.ReleasePrinterProfile(0);
    cache.DropColorSpaces();
    cache.ForgetDisplayProfile();
    cache.ReleaseDocumentSpaces(0);
}

void FlushCache()
{
    FlushCache(IcmCache::Instance());
}

void ReleaseCache(IcmCache& cache)
{
    cache.ReleasePrinterProfile(0);
}

void ReleaseCache()
{
    ReleaseCache(IcmCache::Instance());
}

} // namespace IcmManager
