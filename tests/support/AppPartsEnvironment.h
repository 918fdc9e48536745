#pragma once
// Registers what the program registers at start-up (the subsystems' document
// commands and the built-in output targets) before the tests of the
// executable run. Include it in one source file of a test folder.
#include "Velmor/app/AppParts.h"

#include <gtest/gtest.h>

namespace {

class AppPartsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RegisterAppParts(); }
};

[[maybe_unused]] ::testing::Environment* const kAppParts =
    ::testing::AddGlobalTestEnvironment(new AppPartsEnvironment);

} // namespace
