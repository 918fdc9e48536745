#include "engine/EngineClasses.h"

namespace mzrImage {

void RegisterEngineClasses()
{
    ClassRegistry& registry = ClassRegistry::Instance();
    for (ClassInfo (*entry)() : {&LutClass, &BitmapClass, &ImageFileClass, &PageItemClass,
                                 &CompositeClass, &ImageStoreClass})
        registry.Register(entry());
}

} // namespace mzrImage
