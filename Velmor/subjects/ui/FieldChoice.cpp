/*
 * Fills a menu list from a field table and turns the selected key back into a field, so both steps
 * need the same table in the same order.
 */
#include "Velmor/subjects/ui/FieldChoice.h"

#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/subjects/TextNoCase.h"

#include <QString>

void FillFieldChoice(CMenuListCtrl& list, const DetailFieldTable& fields,
                     const std::string& remembered)
{
    list.RemoveAllItems();
    list.AddItem(0, LoadString(IDS_FIELD_UNDEFINED), true);
    for (std::size_t i = 0; i < fields.GetCount(); ++i) {
        const std::string& name = fields.GetAt(i).name;
        list.AddItem(std::int32_t(i) + 1, name,
                     !remembered.empty() && EqualNoCase(name, remembered));
    }
}

const DetailField* ChosenField(const CMenuListCtrl& list, const DetailFieldTable& fields)
{
    const std::int32_t key = list.GetSelectedKey();
    // Key 0 and a key past the table both give null. With 3 fields, key 3 is the last valid one
    // and reads index 2.
    if (key < 1 || std::size_t(key) > fields.GetCount())
        return nullptr;
    return &fields.GetAt(std::size_t(key - 1));
}

std::string FieldTypeName(const DetailField* field)
{
    return field ? LoadString(DetailFieldTypeStringId(field->type)) : std::string();
}

std::string RememberedFieldName(const std::string& name)
{
    return QString::fromStdString(name).toUpper().toStdString();
}
