#pragma once
// Resource ids of the subjects' details mode: its own commands. The edit,
// delete and folder commands it shares are in the shell's resources.
#include "platform/types.h"

constexpr UINT ID_SET_HOME_FOLDER = 34003;
constexpr UINT ID_DUPLICATE = 34008;
constexpr UINT ID_POPULATE_FIELD = 35304;
constexpr UINT ID_CHANGE_FIELD_CASE = 35316;
