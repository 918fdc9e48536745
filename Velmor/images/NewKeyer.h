#pragma once
// A new instance of the keying engine, made through the class registry as
// every chroma-key operation makes one; null when it cannot be made.
#include "keyer/PrimatteKeyer.h"

ComPtr<keyer::IPrimatteKeyer> NewPrimatteKeyer();
