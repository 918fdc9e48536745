#pragma once
// The initials codes of subjects, for labels that must tell subjects apart.
#include "SharedContainer.h"
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/ItemsList.h"

#include <map>
#include <string>

// Subject -> initials ("JS": first name, then last name; "-" for a missing
// one), numbered ("JS1", "JS2") where they repeat, in the order of last and
// first name. Subjects with neither name get none.
std::map<std::string, std::string> MakeUniqueInitials(const CItemsList& subjects,
                                                      const DetailFieldTable& fields,
                                                      const SharedStringVector& ids);
