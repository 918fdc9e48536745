/*
 * Edits and stores subject records held by the RecordList base. Label changes go through Rekey
 * because the label is the indexed key; values and the retouch flag are not part of the key and
 * are changed in place. The list functions pass the record functions below to the base, which
 * applies them to the records.
 */
#include "Velmor/subjects/ItemsList.h"

#include "ArchiveValues.h"
#include "TextNoCase.h"

std::optional<std::string> SubjectLabelKey::operator()(const SubjectRecord& r) const
{
    if (r.label.empty())
        return std::nullopt;
    return FoldCase(r.label);
}

void CItemsList::SetLabel(const std::string& id, const std::string& label)
{
    Rekey(id, 184, [&](SubjectRecord& r) { r.label = label; });
}

void CItemsList::SetValues(const std::string& id, const DetailValues& values)
{
    Get(id, 151).values = values;
}

void CItemsList::SetValue(const std::string& id, const std::string& fieldId, const Variant& value)
{
    SubjectRecord& record = Get(id, 151);
    if (value.IsEmpty())
        record.values.RemoveValue(fieldId);
    else
        record.values.SetValue(fieldId, value);
}

SubjectRecord& CItemsList::SetRetouch(const std::string& id, bool retouch)
{
    SubjectRecord& record = Get(id, 151);
    record.retouch = retouch;
    return record;
}

SharedStringVector CItemsList::FindByLabel(const std::string& text) const
{
    if (text.empty())
        return SharedStringVector();
    // Must fold exactly as SubjectLabelKey does, or indexed labels would not be found.
    return FindByKey(FoldCase(text));
}

void WriteSubjectRecord(mzr::Archive& ar, const SubjectRecord& record)
{
    const bool aux = !record.auxText.empty() || record.auxFlag;
    // The high byte says whether the aux fields follow, bit 0 carries retouch: a retouched record
    // with an auxText gets 0x0201, a plain one 0x0100.
    WriteArchiveWord(ar, std::uint16_t((aux ? 0x0200 : 0x0100) | (record.retouch ? 1 : 0)));
    WriteObjectID(ar, record.id);
    WriteArchiveString(ar, record.label);
    WriteDetailValues(ar, record.values);
    WriteDetailsData(ar, record.details);
    if (aux) {
        WriteArchiveString(ar, record.auxText);
        ar.WriteValue(std::uint32_t(record.auxFlag ? 1 : 0));
    }
}

void ReadSubjectRecord(mzr::Archive& ar, SubjectRecord& record)
{
    const std::uint16_t version = ar.ReadArchiveWord();
    if (MajorVersion(version) != 1 && MajorVersion(version) != 2)
        ThrowBadSchemaAt("ItemsList", 354);
    record.id = ReadSharedObjectID(ar);
    record.label = ReadArchiveString(ar);
    ReadDetailValues(ar, record.values);
    ReadDetailsData(ar, record.details);
    record.retouch = (version & 1) != 0;
    if (std::int16_t(version) < 0x0200) {
        // Version 1 has no aux fields, so they are reset in case the caller's record held some.
        record.auxText.clear();
        record.auxFlag = false;
    } else {
        record.auxText = ReadArchiveString(ar);
        record.auxFlag = (std::uint32_t(ar.ReadInt32()) & 1) != 0;
    }
}

void WriteItemsList(mzr::Archive& ar, const CItemsList& list)
{
    list.WriteList(ar, WriteSubjectRecord);
}

void ReadItemsList(mzr::Archive& ar, CItemsList& list)
{
    list.ReadList(ar, 387, "subject", ReadSubjectRecord);
}
