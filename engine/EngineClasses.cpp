/*
 * Puts the registry entry of each listed engine class into the shared ClassRegistry, then has the
 * keying engine add its own, so that objects can be made by class id.
 */
#include "engine/EngineClasses.h"

#include "keyer/PrimatteKeyer.h"

namespace mzrImage {

void RegisterEngineClasses()
{
    ClassRegistry& registry = ClassRegistry::Instance();
    // The list holds function pointers, and an entry is built when the loop calls it. A new engine
    // class needs its function added here.
    for (ClassInfo (*entry)() :
         {&LutClass,           &BitmapClass,        &ImageFileClass,      &PageItemClass,
          &CompositeClass,     &ImageStoreClass,    &TextObjectClass,     &CurvedTextClass,
          &ImageHoleClass,     &LabeledHolderClass, &BitmapRenderClass,   &FillClass,
          &BarcodeClass,       &DropShadowClass,    &OuterGlowClass,      &InnerGlowClass,
          &OutlineClass,       &BevelClass,         &GroupNamesRowsClass, &GroupNamesColumnsClass,
          &VectorGraphicClass, &MetafileRenderClass})
        registry.Register(entry());
    // The keying engine sits below the engine; programs register it with it.
    keyer::RegisterKeyerClasses();
}

} // namespace mzrImage
