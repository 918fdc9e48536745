// The program's start-up registrations for the tests of this folder, so that
// dialogs show what they show in the program (the options sheet its pages).
#include "ModesEnvironment.h"
