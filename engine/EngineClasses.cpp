// Pulls every engine class's registration into a program that links the
// engine: VELMOR_USE_REGISTRATION(Engine) where engine objects are made.
#include "platform/com/Unknown.h"

VELMOR_REGISTRATION_ANCHOR(Engine);
VELMOR_USE_REGISTRATION(Lut);
VELMOR_USE_REGISTRATION(Bitmap);
VELMOR_USE_REGISTRATION(ImageFile);
