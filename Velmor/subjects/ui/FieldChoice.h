#pragma once
// The subject-field choice of the field commands' dialogs: "[undefined]"
// (key 0), then each field by name (key position + 1), the remembered one
// selected; and the type name of the chosen field.
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/subjects/DetailsFields.h"

#include <string>

void FillFieldChoice(CMenuListCtrl& list, const DetailFieldTable& fields,
                     const std::string& remembered);
// The field the list has chosen; null for "[undefined]".
const DetailField* ChosenField(const CMenuListCtrl& list, const DetailFieldTable& fields);
// The type name of the field, empty without one.
std::string FieldTypeName(const DetailField* field);
// The name as the run remembers it: upper-cased.
std::string RememberedFieldName(const std::string& name);
