#pragma once
// Copy-on-write handles over a reference-counted body: copying a handle shares
// the body, reading never copies, and the first write through a handle whose
// body is shared gives the handle its own copy. The count is a plain integer:
// handles sharing a body belong to one thread (or to the lock of whatever
// holds them).
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

template <class T>
class SharedContainer
{
public:
    struct Body
    {
        T value{};
        std::int32_t count = 1;
    };

    SharedContainer() = default;
    SharedContainer(const SharedContainer& other)
        : m_CopyOnWrite(other.m_CopyOnWrite), m_Body(other.m_Body)
    {
        if (m_Body)
            ++m_Body->count;
    }
    SharedContainer& operator=(const SharedContainer& other)
    {
        // The assigned-to handle keeps its own copy-on-write flag.
        if (this == &other || m_Body == other.m_Body)
            return *this;
        Release();
        m_Body = other.m_Body;
        if (m_Body)
            ++m_Body->count;
        return *this;
    }
    // A handle made from a value owns a body holding it.
    explicit SharedContainer(T value) : m_Body(new Body{std::move(value), 1}) {}
    ~SharedContainer() { Release(); }

    // Read access: the body, made (empty) when the handle has none; never copies.
    const T& GetBody() const
    {
        if (!m_Body)
            m_Body = new Body;
        return m_Body->value;
    }
    const T& operator*() const { return GetBody(); }
    const T* operator->() const { return &GetBody(); }
    // Read access that makes no body: null for a never-used handle, so that
    // reading many handles that were never written (a saver's pass over every
    // record) allocates nothing.
    const T* Peek() const { return m_Body ? &m_Body->value : nullptr; }

    // Write access: a body this handle may change (see the class comment).
    T& MakeUnique()
    {
        if (!m_Body) {
            m_Body = new Body;
        } else if (m_Body->count != 1 && m_CopyOnWrite) {
            Body* copy = new Body{m_Body->value, 1};
            --m_Body->count;
            m_Body = copy;
        }
        return m_Body->value;
    }

    // For vector bodies: the number of elements (0 for a never-used handle)
    // and the element at an index.
    std::size_t GetCount() const { return m_Body ? m_Body->value.size() : 0; }
    const auto& GetAt(std::size_t index) const
    {
        const T& v = GetBody();
        if (index >= v.size())
            throw std::out_of_range("invalid vector<T> subscript");
        return v[index];
    }

    void SetCopyOnWrite(bool on) { m_CopyOnWrite = on; }
    bool CopyOnWrite() const { return m_CopyOnWrite; }
    // Handles sharing this handle's body, this one included; 0 without a body.
    std::int32_t ShareCount() const { return m_Body ? m_Body->count : 0; }
    bool SharesBodyWith(const SharedContainer& other) const
    {
        return m_Body && m_Body == other.m_Body;
    }

private:
    void Release()
    {
        if (m_Body && --m_Body->count == 0)
            delete m_Body;
        m_Body = nullptr;
    }

    bool m_CopyOnWrite = true;
    mutable Body* m_Body = nullptr;
};

// Object identifiers, texts, folders.
using SharedStringVector = SharedContainer<std::vector<std::string>>;
// Row and item lists of views: integers, or pointers kept as integers.
using SharedIntVector = SharedContainer<std::vector<std::intptr_t>>;
// Sets of identifiers.
using SharedStringSet = SharedContainer<std::set<std::string>>;
