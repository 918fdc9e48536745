#pragma once
// The subjects (people photographed) of the open job: stored order, lookup by
// identifier, and lookup by label without regard to case.
#include "Velmor/subjects/DetailsValues.h"
#include "Velmor/subjects/RecordList.h"

#include <optional>
#include <string>

// A job holds one a person: the flags sit together, so that a record with
// its list node fits a smaller block.
struct SubjectRecord
{
    // Shared with the link tables that name the subject, when read with them.
    IdText id;
    std::string label;
    DetailValues values; // values of the job's subject fields
    DetailsData details; // the subject's own extra fields
    // Carried by version-2 records only; kept and written back, never used.
    std::string auxText;
    bool auxFlag = false;
    bool retouch = false;
};

// Labels are indexed case-folded; empty labels are left out.
struct SubjectLabelKey
{
    std::optional<std::string> operator()(const SubjectRecord& r) const;
};

class CItemsList : public RecordList<SubjectRecord, SubjectLabelKey>
{
public:
    CItemsList() : RecordList("ItemsList") {}

    // Unknown identifiers raise E_INVALIDARG.
    SubjectRecord& GetSubject(const std::string& id) const { return Get(id, 151); }
    bool HasSubject(const std::string& id) const { return Find(id) != nullptr; }
    // Appends a copy; an identifier already listed raises E_INVALIDARG.
    void AddSubject(const SubjectRecord& record) { Append(record); }
    void AddSubject(SubjectRecord&& record) { Append(std::move(record)); }
    // Re-enters the subject in the label index, behind equal labels.
    void SetLabel(const std::string& id, const std::string& label);
    // Shares the body of values.
    void SetValues(const std::string& id, const DetailValues& values);
    // VT_EMPTY removes the field's value.
    void SetValue(const std::string& id, const std::string& fieldId, const Variant& value);
    SubjectRecord& SetRetouch(const std::string& id, bool retouch);
    // The subjects whose label equals text without regard to case, in label
    // index order; nothing for an empty text.
    SharedStringVector FindByLabel(const std::string& text) const;
    void RemoveSubject(const std::string& id) { Remove(id, 310); }
};

void WriteSubjectRecord(mzr::Archive& ar, const SubjectRecord& record);
void ReadSubjectRecord(mzr::Archive& ar, SubjectRecord& record);
void WriteItemsList(mzr::Archive& ar, const CItemsList& list);
// Empties the list, then adds each stored record; records read before a
// failure stay.
void ReadItemsList(mzr::Archive& ar, CItemsList& list);
