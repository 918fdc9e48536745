#pragma once
// The program's hooks: the windows behind what the model asks by name
// (Velmor/document/AppHooks.h). main() installs them once at start-up; tests
// that drive these windows through the model install them with
// AppHooksScope.
#include "Velmor/document/AppHooks.h"

// The program's hooks, made once.
IAppHooks& ProgramHooks();
