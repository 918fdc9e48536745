#pragma once
// A names object (rows or columns) with two different fonts, every setting
// off its default and one row: the fixture of the names editors' tests.
#include "engine/EngineObject.h"
#include "engine/GroupNames.h"

#include <gtest/gtest.h>

#include <cstdint>

template <class Kind>
ComPtr<Kind> GroupNamesFixture(const CLSID& clsid)
{
    using namespace mzrImage;
    using S = IGroupNamesSettings;
    ComPtr<Kind> object = CreateObject<Kind>(clsid);
    EXPECT_EQ(object->PutFont(false, {u"Liberation Serif", 10, true, false, true}), S_OK);
    EXPECT_EQ(object->PutFont(true, {u"Liberation Sans", 14, false, true, false}), S_OK);
    EXPECT_EQ(object->PutColor(false, 0x0000FF), S_OK);
    EXPECT_EQ(object->PutColor(true, 0x00FF00), S_OK);
    const std::int32_t settings[] = {1, 20, 30, 1, 3, 2, 1, 2};
    for (int i = 0; i < S::SettingCount; ++i)
        EXPECT_EQ(object->PutSetting(S::Setting(i), settings[i]), S_OK);
    std::int16_t row = 0;
    EXPECT_EQ(object->AddRow(Bstr(u"Old row"), &row), S_OK);
    return object;
}
