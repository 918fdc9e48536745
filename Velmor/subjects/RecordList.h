#pragma once
// The shape shared by the subjects list and the folders list: records in
// stored order (appended, never reordered), a unique index by identifier (a
// hash table: nothing walks it in order), and a multi-index by a text key
// (equal keys in the order they entered it). Positions walk either order.
#include "ArchiveValues.h"
#include "BlockPool.h"
#include "IdText.h"
#include "ObjectID.h"
#include "SharedContainer.h"
#include "Velmor/subjects/SubjectsErrors.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A record's node: the list links its nodes in stored order. Only the list
// makes and deletes its nodes, in its own pool, as the records' node type
// (no table of virtual functions in each node).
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
        m_ById = {};
        m_ByIdUsed = 0;
        while (ListNodeBase* node = m_First) {
            m_First = node->next;
            DeleteNode(static_cast<Node*>(node));
        }
        m_Nodes.ReleaseAll();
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
        std::swap(m_ByIdUsed, other.m_ByIdUsed);
        m_Index.swap(other.m_Index);
        m_Nodes.Swap(other.m_Nodes);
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
            // Read in place: the record is not moved into its node afterwards.
            NodeHolder node(NewNode(), {this});
            readRecord(ar, node->record);
            const std::optional<std::size_t> at = SlotOf(node->record.id);
            if (!at)
                throw mzr::TArchiveException::TArchiveExceptionWithDetail(
                    mzr::TArchiveException::Generic,
                    std::string("More than one ") + recordName + " has the ID " +
                        std::string(std::string_view(node->record.id)) + ".");
            Insert(*at, std::move(node));
        }
    }

protected:
    explicit RecordList(const char* source) : m_Source(source), m_Nodes(sizeof(Node)) {}
    ~RecordList() { RemoveAll(); }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    struct Node : ListNodeBase
    {
        Node() = default;
        explicit Node(const Record& r) : record(r) {}
        explicit Node(Record&& r) : record(std::move(r)) {}
        Record record;
    };
    static Record& RecordOf(ListNodeBase* node) { return static_cast<Node*>(node)->record; }

    Record* Find(const std::string& id) const
    {
        ListNodeBase* node = FindNode(id);
        return node ? &RecordOf(node) : nullptr;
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
        ListNodeBase* node = FindNode(id);
        if (!node)
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, line);
        LeaveIndex(node);
        change(RecordOf(node));
        EnterIndex(node);
        return RecordOf(node);
    }
    void Remove(const std::string& id, int line)
    {
        ListNodeBase* node = FindNode(id);
        if (!node)
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, line);
        LeaveIndex(node);
        EraseById(node);
        (node->prev ? node->prev->next : m_First) = node->next;
        (node->next ? node->next->prev : m_Last) = node->prev;
        --m_Count;
        DeleteNode(static_cast<Node*>(node));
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
    // Nodes live in the list's pool.
    template <class... Args>
    Node* NewNode(Args&&... args)
    {
        void* memory = m_Nodes.Take();
        try {
            return new (memory) Node(std::forward<Args>(args)...);
        } catch (...) {
            m_Nodes.Give(memory);
            throw;
        }
    }
    void DeleteNode(Node* node) noexcept
    {
        node->~Node();
        m_Nodes.Give(node);
    }
    struct NodeDeleter
    {
        RecordList* list;
        void operator()(Node* node) const noexcept { list->DeleteNode(node); }
    };
    using NodeHolder = std::unique_ptr<Node, NodeDeleter>;

    static std::size_t HashOf(std::string_view id) { return std::hash<std::string_view>()(id); }
    static std::string_view IdOf(const ListNodeBase* node)
    {
        return static_cast<const Node*>(node)->record.id;
    }

    // The identifier index is open addressing with linear probing over node
    // pointers (a node's id is read from its record), at most half full.
    ListNodeBase* FindNode(std::string_view id) const
    {
        if (m_ById.empty())
            return nullptr;
        const std::size_t mask = m_ById.size() - 1;
        for (std::size_t at = HashOf(id) & mask; m_ById[at]; at = (at + 1) & mask)
            if (IdOf(m_ById[at]) == id)
                return m_ById[at];
        return nullptr;
    }
    // The free slot a record of id goes to, the table grown first to hold it;
    // nothing when the identifier is listed.
    std::optional<std::size_t> SlotOf(std::string_view id)
    {
        if (2 * (m_ByIdUsed + 1) > m_ById.size()) {
            std::vector<ListNodeBase*> table(std::max<std::size_t>(64, 2 * m_ById.size()));
            const std::size_t mask = table.size() - 1;
            for (ListNodeBase* node : m_ById)
                if (node) {
                    std::size_t at = HashOf(IdOf(node)) & mask;
                    while (table[at])
                        at = (at + 1) & mask;
                    table[at] = node;
                }
            m_ById.swap(table);
        }
        const std::size_t mask = m_ById.size() - 1;
        std::size_t at = HashOf(id) & mask;
        for (; m_ById[at]; at = (at + 1) & mask)
            if (IdOf(m_ById[at]) == id)
                return std::nullopt;
        return at;
    }
    // Takes node out of the identifier index, moving back the entries after
    // it that its slot had pushed on, so that no search stops short.
    void EraseById(ListNodeBase* node) noexcept
    {
        const std::size_t mask = m_ById.size() - 1;
        std::size_t hole = HashOf(IdOf(node)) & mask;
        while (m_ById[hole] != node)
            hole = (hole + 1) & mask;
        for (std::size_t at = (hole + 1) & mask; m_ById[at]; at = (at + 1) & mask) {
            const std::size_t home = HashOf(IdOf(m_ById[at])) & mask;
            // The entry may fill the hole when its home is not in (hole, at].
            if (((at - home) & mask) >= ((at - hole) & mask)) {
                m_ById[hole] = m_ById[at];
                hole = at;
            }
        }
        m_ById[hole] = nullptr;
        --m_ByIdUsed;
    }
    template <class R>
    void AppendRecord(R&& record)
    {
        const std::optional<std::size_t> at = SlotOf(record.id);
        if (!at)
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, m_Source, 0);
        Insert(*at, NodeHolder(NewNode(std::forward<R>(record)), {this}));
    }
    // Lists node at the free slot at of the identifier index.
    void Insert(std::size_t at, NodeHolder node)
    {
        Node* raw = node.get();
        EnterIndex(raw);
        m_ById[at] = raw;
        ++m_ByIdUsed;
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
    // Owned: the list deletes its nodes (their memory is m_Nodes').
    ListNodeBase* m_First = nullptr;
    ListNodeBase* m_Last = nullptr;
    std::size_t m_Count = 0;
    // Found by the text of each record's own id, which stays put while the
    // record is listed (the lists change labels and values, never ids); a
    // power of two slots, or none.
    std::vector<ListNodeBase*> m_ById;
    std::size_t m_ByIdUsed = 0;
    BlockPool m_Nodes;
    mutable ListIndex m_Index;
};
