/*
 * Asks the main window to repaint, then has IcmManager release or flush its cache.
 */
#include "Velmor/render/ColorCacheRefresh.h"

#include "Velmor/render/IcmManager.h"
#include "Velmor/shell/UiServices.h"

void RepaintAndFlushPrinterProfiles()
{
    UiServices().RepaintMainWindow();
    IcmManager::ReleaseCache();
}

void RepaintAndFlushColorCache()
{
    UiServices().RepaintMainWindow();
    IcmManager::FlushCache();
}
