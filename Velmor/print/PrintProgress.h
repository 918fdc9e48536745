#pragma once
// The print run's progress: the interface the progress dialog implements is
// the hooks' (Velmor/document/AppHooks.h); the run's abort flag is here.
#include "Velmor/document/AppHooks.h"

// Set by the progress dialog's Abort button, cleared when a progress dialog
// starts; the run and every target read it between steps.
extern bool g_bPrintAbort;
