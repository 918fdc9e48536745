#pragma once
// Hands a value (correction or look-up tables in their VARIANT form) to an
// engine object through the engine's table interface.
#include "platform/com/Unknown.h"

class Variant;

// True when the value is empty (nothing to hand over) or the object took it;
// false when the object does not offer the table interface. A refusal by the
// object throws ComError naming that interface.
bool PassVariantToEngineObject(const Variant& value, IUnknown* object);
