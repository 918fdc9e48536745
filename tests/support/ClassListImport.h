#pragma once
// The "Details Import" settings of the class lists that tests and benchmarks
// import: last name, first name, id and class, comma-delimited, subjects
// matched by their id.
#include "Velmor/subjects/DetailsImportSettings.h"

namespace testsupport {

inline void UseClassListImportSettings()
{
    DetailsImportSettings& s = GetDetailsImportSettings();
    s = {};
    s.fieldMapItem.Set("Lastname", {0, 0, 1});
    s.fieldMapItem.Set("Firstname", {0, 0, 2});
    s.fieldMapItem.Set("ID", {0, 0, 3});
    s.fieldItem = {0, 0, 3};
    s.fieldFolder = {0, 0, 4};
    s.itemUniqueField = "id";
}

} // namespace testsupport
