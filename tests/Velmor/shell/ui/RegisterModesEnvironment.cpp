// The main frame's mode frames come from the factories that the program
// registers at start-up, and its menus name the subsystems' commands; the
// tests of this folder register the same ones.
#include "AppPartsEnvironment.h"
#include "Velmor/ui/RegisterModes.h"

#include <gtest/gtest.h>

namespace {

class ModesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RegisterModes(); }
};

[[maybe_unused]] ::testing::Environment* const kModes =
    ::testing::AddGlobalTestEnvironment(new ModesEnvironment);

} // namespace
