#pragma once
// The shape shared by the subjects list and the folders list: records in
// stored order (appended, never reordered), a unique index by identifier in
// identifier order, and a multi-index by a text key (equal keys in the order
// they entered it). Positions walk either order.
#include "ArchiveValues.h"
#include "IdPairTable.h"
#include "IdText.h"
#include "ObjectID.h"
#include "SharedContainer.h"
#include "Velmor/subjects/SubjectsErrors.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A record's node: the list links its nodes in stored order. Only the list
// deletes its nodes, as the records' node type (no table of virtual
// functions in each node).
struct ListNodeBase
{
    ListNodeBase* prev = nullptr;
    ListNodeBase* next = nullptr;
};
using ListIndex = std::multimap<std::string, ListNodeBase*>;

// A position in a subjects or folders list: order 0 walks the stored order,
// order 1 the key index. Usable while its record stays in the list.
struct ListPosition
{
    bool valid = false;
    int order = 0;
    ListNodeBase* listNode = nullptr;
    ListIndex::iterator indexNode{};
};

// Record has a member id. Keyed gives the index key of a record, or nothing
// for a record left out of the index.
template <class Record, class Keyed>
class RecordList
{
public:
    ListPosition Begin(int order) const
    {
        ListPosition pos;
        pos.order = order;
        if (order == 0) {
            pos.valid = m_First != nullptr;
            pos.listNode = m_First;
        } else if (order == 1) {
            pos.valid = !m_Index.empty();
            pos.indexNode = m_Index.begin();
        } else {
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, 109);
        }
        return pos;
    }
    ListPosition Next(ListPosition pos) const
    {
        if (!pos.valid && (pos.order == 0 || pos.order == 1))
            return pos; // past the end already
        if (pos.order == 0) {
            pos.listNode = pos.listNode->next;
            pos.valid = pos.listNode != nullptr;
        } else if (pos.order == 1) {
            ++pos.indexNode;
            pos.valid = pos.indexNode != m_Index.end();
        } else {
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, 125);
        }
        return pos;
    }
    Record& GetAt(const ListPosition& pos) const
    {
        if (!pos.valid)
            THROW_MY_EXCEPTION_AT(E_HANDLE, m_Source, 74);
        if (pos.order == 0)
            return RecordOf(pos.listNode);
        if (pos.order == 1)
            return RecordOf(pos.indexNode->second);
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, m_Source, 82);
    }

    int GetCount() const { return int(m_Count); }
    void RemoveAll()
    {
        m_Index.clear();
        m_ById.clear();
        while (ListNodeBase* node = m_First) {
            m_First = node->next;
            delete static_cast<Node*>(node);
        }
        m_Last = nullptr;
        m_Count = 0;
    }
    // Exchanges the records of the two lists (no record is copied or moved).
    void SwapRecords(RecordList& other) noexcept
    {
        std::swap(m_First, other.m_First);
        std::swap(m_Last, other.m_Last);
        std::swap(m_Count, other.m_Count);
        m_ById.swap(other.m_ById);
        m_Index.swap(other.m_Index);
    }

    // The list form: version 0x0100, the count, the records in stored order.
    template <class WriteRecord>
    void WriteList(mzr::Archive& ar, WriteRecord writeRecord) const
    {
        WriteArchiveWord(ar, 0x0100);
        ar.WriteValue(std::uint32_t(m_Count));
        for (ListNodeBase* node = m_First; node; node = node->next)
            writeRecord(ar, RecordOf(node));
    }
    // Checks the version (BadSchema at line), empties the list, then reads
    // each record and adds it while the signed count allows. A second record
    // of one identifier is data the list cannot hold: an archive exception
    // whose detail names it ("More than one <recordName> has the ID ...").
    template <class ReadRecord>
    void ReadList(mzr::Archive& ar, int line, const char* recordName, ReadRecord readRecord)
    {
        ReadVersionWord(ar, m_Source, line);
        RemoveAll();
        // The records' field identifiers share their texts.
        const IdTextPool pool;
        const std::int32_t count = ar.ReadInt32();
        for (std::int32_t i = 0; i < count; ++i) {
            ar.ChargeRead(sizeof(Node));
            Record record;
            readRecord(ar, record);
            const std::optional<IdSlot> at = SlotOf(record.id);
            if (!at)
                throw mzr::TArchiveException::TArchiveExceptionWithDetail(
                    mzr::TArchiveException::Generic,
                    std::string("More than one ") + recordName + " has the ID " +
                        std::string(std::string_view(record.id)) + ".");
            Insert(*at, std::move(record));
        }
    }

protected:
    explicit RecordList(const char* source) : m_Source(source) {}
    ~RecordList() { RemoveAll(); }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    struct Node : ListNodeBase
    {
        explicit Node(const Record& r) : record(r) {}
        explicit Node(Record&& r) : record(std::move(r)) {}
        Record record;
    };
    static Record& RecordOf(ListNodeBase* node) { return static_cast<Node*>(node)->record; }

    Record* Find(const std::string& id) const
    {
        auto it = m_ById.find(id);
        return it == m_ById.end() ? nullptr : &RecordOf(it->second);
    }
    // The record of id; E_INVALIDARG at line when there is none.
    Record& Get(const std::string& id, int line) const
    {
        if (Record* record = Find(id))
            return *record;
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, line);
    }
    // Appends a copy. An identifier already listed is refused with
    // E_INVALIDARG: a second record under it could not be reached by id.
    void Append(const Record& record) { AppendRecord(record); }
    // Append taking over the record (read records are moved in, not copied).
    void Append(Record&& record) { AppendRecord(std::move(record)); }
    // Changes the record of id by change, with its index entry moved to its
    // new key (behind equal keys).
    template <class Change>
    Record& Rekey(const std::string& id, int line, Change change)
    {
        auto it = m_ById.find(id);
        if (it == m_ById.end())
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, line);
        LeaveIndex(it->second);
        change(RecordOf(it->second));
        EnterIndex(it->second);
        return RecordOf(it->second);
    }
    void Remove(const std::string& id, int line)
    {
        auto it = m_ById.find(id);
        if (it == m_ById.end())
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, line);
        ListNodeBase* node = it->second;
        LeaveIndex(node);
        m_ById.erase(it);
        (node->prev ? node->prev->next : m_First) = node->next;
        (node->next ? node->next->prev : m_Last) = node->prev;
        --m_Count;
        delete static_cast<Node*>(node);
    }
    // The identifiers of the records whose key equals key.
    SharedStringVector FindByKey(const std::string& key) const
    {
        SharedStringVector ids;
        auto& out = ids.MakeUnique();
        for (auto [it, end] = m_Index.equal_range(key); it != end; ++it)
            out.push_back(RecordOf(it->second).id);
        return ids;
    }

private:
    using IdIndex = IdOrderedTable<std::string_view, ListNodeBase*>;
    using IdSlot = typename IdIndex::const_iterator;

    // Where a record of id goes in the identifier index; nothing when the
    // identifier is listed. One search finds both; an identifier after every
    // listed one (records are mostly stored in identifier order) needs none.
    std::optional<IdSlot> SlotOf(std::string_view id)
    {
        auto at = m_ById.end();
        if (!m_ById.empty() && !ObjectIDLess()(m_ById.rbegin()->first, id)) {
            at = m_ById.lower_bound(id);
            if (at != m_ById.end() && at->first == id)
                return std::nullopt;
        }
        return at;
    }
    template <class R>
    void AppendRecord(R&& record)
    {
        const std::optional<IdSlot> at = SlotOf(record.id);
        if (!at)
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, 0);
        Insert(*at, std::forward<R>(record));
    }
    template <class R>
    void Insert(IdSlot at, R&& record)
    {
        auto node = std::make_unique<Node>(std::forward<R>(record));
        Node* raw = node.get();
        const IdSlot byId = m_ById.emplace_hint(at, raw->record.id, raw);
        try {
            EnterIndex(raw);
        } catch (...) {
            m_ById.erase(byId);
            throw;
        }
        raw->prev = m_Last;
        (m_Last ? m_Last->next : m_First) = node.release();
        m_Last = raw;
        ++m_Count;
    }
    void EnterIndex(ListNodeBase* node)
    {
        if (std::optional<std::string> key = Keyed()(RecordOf(node)))
            m_Index.emplace(std::move(*key), node);
    }
    // Erases the node's own entry, found by identity among equal keys.
    void LeaveIndex(ListNodeBase* node)
    {
        std::optional<std::string> key = Keyed()(RecordOf(node));
        if (!key)
            return;
        for (auto [it, end] = m_Index.equal_range(*key); it != end; ++it)
            if (it->second == node) {
                m_Index.erase(it);
                return;
            }
    }

    const char* m_Source;
    // Owned: the list deletes its nodes.
    ListNodeBase* m_First = nullptr;
    ListNodeBase* m_Last = nullptr;
    std::size_t m_Count = 0;
    // Keyed by the text of each record's own id, which stays put while the
    // record is listed (the lists change labels and values, never ids).
    IdIndex m_ById;
    mutable ListIndex m_Index;
};
