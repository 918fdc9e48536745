#pragma once
// The detail fields a job defines per level (job file, folders, subjects,
// images): one definition per field, and the ordered, copy-on-write table of
// them with its indexes by identifier, by name (without case) and by special
// kind.
#include "SharedContainer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mzr {
class Archive;
}

enum DetailFieldType : std::int32_t
{
    dftText = 0,
    dftInteger = 1,
    dftReal = 2,
    dftDate = 3,
    dftCurrency = 4,
    dftYesNo = 5,
    dftGraphic = 6, // the value is the name of a job graphic, held as text
};

enum DetailSpecialKind : std::int32_t
{
    dskNone = 0,
    dskWholeName = 1,
    dskFirstName = 2,
    dskLastName = 3,
    dskMiddleName = 4,
    dskBirthdate = 5,
    dskUnique = 6, // the subject's key for matching
    dskOrder = 7,
};

struct DetailField
{
    std::string id;
    std::string name;
    std::int32_t type = dftText;
    // Carried, compared and stored; nothing reads them.
    std::string extraText1;
    std::string extraText2;
    std::int32_t special = dskNone;

    bool IsEqual(const DetailField& other) const;
};

// The shared body of a table. A copy is deep: every record is copied and the
// indexes are rebuilt to point at the copies.
struct DetailFieldTableBody
{
    std::vector<std::unique_ptr<DetailField>> records;
    std::map<std::string, DetailField*> byId;
    std::map<std::string, DetailField*> byName;     // case-folded names
    std::map<std::int32_t, DetailField*> bySpecial; // kinds other than 0

    DetailFieldTableBody() = default;
    DetailFieldTableBody(const DetailFieldTableBody& other);
    DetailFieldTableBody& operator=(const DetailFieldTableBody&) = delete;
};

class DetailFieldTable
{
public:
    std::size_t GetCount() const { return Body().records.size(); }
    // std::out_of_range "invalid vector<T> subscript" past the end.
    const DetailField& GetAt(std::size_t index) const;

    // Absent entries raise CMyException E_INVALIDARG.
    const DetailField& GetField(const std::string& id) const;
    const std::string& GetIdByName(const std::string& name) const;
    const std::string& GetIdBySpecial(std::int32_t kind) const;
    bool HasId(const std::string& id) const;
    bool HasName(const std::string& name) const;
    bool HasSpecial(std::int32_t kind) const;
    // The field with that name (without case), or null.
    const DetailField* FindByName(const std::string& name) const;
    const DetailField* FindBySpecial(std::int32_t kind) const;

    // Appends a copy. A name already present (without case) or a special
    // kind other than 0 already present raises E_INVALIDARG and changes
    // nothing. Identifiers are not checked: callers give new ones.
    void Add(const DetailField& field);
    void RemoveAt(std::size_t index);
    // Removes the record of this table that field is (by identity); nothing
    // when it is not one of them.
    void Remove(const DetailField& field);
    // Releases the body; the table reads as empty.
    void RemoveAll();

    bool IsEqual(const DetailFieldTable& other) const;
    // Every field has an identifier, and none shares it with another: only
    // then can each keep its values apart.
    bool EachFieldHasItsOwnId() const;
    // Per field of other: removes this table's field of the same identifier
    // and the one of the same name, then adds it at the end. A special-kind
    // clash stops the merge with E_INVALIDARG; fields merged before it stay.
    void MergeFrom(const DetailFieldTable& other);

    // Write access to the body: made when missing, copied when shared.
    DetailFieldTableBody& MakeUnique();
    bool SharesBodyWith(const DetailFieldTable& other) const
    {
        return m_Body.SharesBodyWith(other.m_Body);
    }

private:
    // The body to read: a table never written reads as one shared empty body
    // without one of its own being made (a subject's table is mostly never
    // written, and a save reads every subject's).
    const DetailFieldTableBody& Body() const;

    SharedContainer<DetailFieldTableBody> m_Body;
};

void WriteDetailField(mzr::Archive& ar, const DetailField& field);
void ReadDetailField(mzr::Archive& ar, DetailField& field);
void WriteDetailFieldTable(mzr::Archive& ar, const DetailFieldTable& table);
// Empties the table, then adds each stored field (so the checks of Add apply);
// a read that fails part-way keeps the fields added before the failure.
void ReadDetailFieldTable(mzr::Archive& ar, DetailFieldTable& table);
