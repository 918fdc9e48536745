// The program's start-up registrations for the tests of this folder.
#include "AppPartsEnvironment.h"
