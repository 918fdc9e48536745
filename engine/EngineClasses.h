#pragma once
// The engine's classes in the class registry. Nothing registers itself: a
// program (and every test, benchmark or fuzz target that makes engine objects)
// calls RegisterEngineClasses once at its start, before it makes any.
#include "platform/com/Unknown.h"

namespace mzrImage {

// Registers every class of the engine; calling it again changes nothing.
void RegisterEngineClasses();

// Each class's registry entry, defined beside the class.
ClassInfo LutClass();
ClassInfo BitmapClass();
ClassInfo ImageFileClass();
ClassInfo PageItemClass();
ClassInfo CompositeClass();
ClassInfo ImageStoreClass();
ClassInfo TextObjectClass();
ClassInfo CurvedTextClass();
ClassInfo ImageHoleClass();
ClassInfo LabeledHolderClass();
ClassInfo BitmapRenderClass();
ClassInfo MetafileRenderClass();
ClassInfo FillClass();
ClassInfo BarcodeClass();
ClassInfo DropShadowClass();
ClassInfo OuterGlowClass();
ClassInfo InnerGlowClass();
ClassInfo OutlineClass();
ClassInfo BevelClass();
ClassInfo GroupNamesRowsClass();
ClassInfo GroupNamesColumnsClass();
ClassInfo VectorGraphicClass();

} // namespace mzrImage
