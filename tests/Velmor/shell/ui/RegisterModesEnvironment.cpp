// The main frame's mode frames come from the factories that the program
// registers at start-up, and its menus name the subsystems' commands; the
// tests of this folder register the same ones.
#include "ModesEnvironment.h"
