#pragma once
// Registers what the program registers at start-up, its modes and the
// options sheet's pages included, before the tests of the executable run.
// Include it in one source file of a test folder.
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
