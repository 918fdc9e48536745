/*
 * Creates the keyer as IUnknown first and then asks it for the keyer interface; a failed creation
 * or a null object gives null.
 */
#include "Velmor/images/NewKeyer.h"

ComPtr<keyer::IPrimatteKeyer> NewPrimatteKeyer()
{
    ComPtr<IUnknown> unknown;
    if (FAILED(ClassRegistry::Instance().CreateInstance(keyer::CLSID_PrimatteKeyer, IUnknown::iid,
                                                        reinterpret_cast<void**>(unknown.put()))) ||
        !unknown)
        return {};
    return unknown.as<keyer::IPrimatteKeyer>();
}
