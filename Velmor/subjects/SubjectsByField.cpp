/*
 * Lists subjects under the text of one field in a single walk over the subject list, so that many
 * lines can be looked up without a walk for each.
 */
#include "Velmor/subjects/SubjectsByField.h"

#include "platform/com/VariantChangeType.h"

SubjectsByFieldText MapSubjectsByFieldText(const CItemsList& subjects,
                                           const DetailFieldTable& fields,
                                           const std::string& fieldName)
{
    SubjectsByFieldText map;
    const DetailField* field = fieldName.empty() ? nullptr : fields.FindByName(fieldName);
    if (!field)
        return map;
    for (ListPosition pos = subjects.Begin(0); pos.valid; pos = subjects.Next(pos)) {
        const SubjectRecord& subject = subjects.GetAt(pos);
        const Variant& value = subject.values.GetValue(field->id);
        std::string text;
        // The type is tested before the conversion, so VariantToText is not asked about a field
        // with no value.
        if (value.vt() != VT_EMPTY && VariantToText(value, text) && !text.empty())
            map.emplace(std::move(text), subject.id);
    }
    return map;
}
