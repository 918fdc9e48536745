#pragma once
// The subjects found by the text of one of their fields, for the imports whose
// lines name an existing subject by its unique field.
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/ItemsList.h"

#include <map>
#include <string>

// Field text -> subject identifier; several subjects may share a text.
using SubjectsByFieldText = std::multimap<std::string, std::string>;

// Each subject whose value of the named field gives a text that is not empty
// (VariantToText), under that text as it stands (with its case), in the list's
// order. Empty when fieldName is empty or names no field of fields.
SubjectsByFieldText MapSubjectsByFieldText(const CItemsList& subjects,
                                           const DetailFieldTable& fields,
                                           const std::string& fieldName);
