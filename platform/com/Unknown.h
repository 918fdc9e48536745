#pragma once
// Reference-counted objects with interfaces looked up by id, the smart pointer
// that holds them, the error they raise, and the class registry that makes
// them by class id.
#include "platform/types.h"

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (braces optional) at compile time.
consteval GUID Guid(const char* text)
{
    auto hex = [](char c) -> std::uint32_t {
        if (c >= '0' && c <= '9')
            return std::uint32_t(c - '0');
        if (c >= 'a' && c <= 'f')
            return std::uint32_t(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return std::uint32_t(c - 'A' + 10);
        throw "bad hex digit in GUID literal";
    };
    const char* p = text;
    if (*p == '{')
        ++p;
    auto take = [&](int digits) {
        std::uint32_t v = 0;
        for (int i = 0; i < digits; ++i) {
            if (*p == '-')
                ++p;
            v = (v << 4) | hex(*p++);
        }
        return v;
    };
    GUID g;
    g.Data1 = take(8);
    g.Data2 = std::uint16_t(take(4));
    g.Data3 = std::uint16_t(take(4));
    for (auto& b : g.Data4)
        b = std::uint8_t(take(2));
    return g;
}

struct IUnknown
{
    static constexpr IID iid = Guid("00000000-0000-0000-C000-000000000046");

    virtual HRESULT QueryInterface(const IID& riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The error a failed result code becomes: the code, the interface whose call
// failed, and the source and description the failing object left behind.
class ComError : public std::exception
{
public:
    explicit ComError(HRESULT hr, const IID& iid = GUID_NULL, std::string source = {},
                      std::string description = {});

    HRESULT Error() const { return m_hr; }
    const IID& Interface() const { return m_iid; }
    const std::string& Source() const { return m_Source; }
    const std::string& Description() const { return m_Description; }
    // Description, else the system text, else "Unknown error 0x...".
    const char* what() const noexcept override { return m_What.c_str(); }

private:
    HRESULT m_hr;
    IID m_iid;
    std::string m_Source;
    std::string m_Description;
    std::string m_What;
};

// Error information of the calling thread, left by a failing object for its
// caller (the stand-in for SetErrorInfo/GetErrorInfo).
void SetErrorInfo(std::string source, std::string description);
void ClearErrorInfo();
// Takes and clears the thread's error information; false when there is none.
bool TakeErrorInfo(std::string& source, std::string& description);

// Throws ComError for a failed code, naming the interface and taking the
// thread's error information. Success codes pass.
inline void CheckHr(HRESULT hr, const IID& iid = GUID_NULL)
{
    if (FAILED(hr)) {
        std::string source, description;
        TakeErrorInfo(source, description);
        throw ComError(hr, iid, std::move(source), std::move(description));
    }
}

// Intrusive smart pointer over an interface.
template <class T>
class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> ComPtr(const ComPtr<U>& o)
        : ComPtr(static_cast<T*>(o.get()))
    {
    }
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& o)
    {
        ComPtr(o).swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        ComPtr(std::move(o)).swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    // Takes over a reference that the caller already owns.
    static ComPtr Attach(T* p)
    {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }

    void reset()
    {
        if (auto* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    void swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: releases what is held and gives the slot.
    T** put()
    {
        reset();
        return &m_p;
    }

    // The object's interface U, or null when it does not offer it.
    template <class U>
    ComPtr<U> query() const
    {
        ComPtr<U> r;
        if (m_p)
            m_p->QueryInterface(U::iid, reinterpret_cast<void**>(r.put()));
        return r;
    }
    // As query(), but throws ComError E_NOINTERFACE (or the object's failure).
    template <class U>
    ComPtr<U> as() const
    {
        if (!m_p)
            throw ComError(E_POINTER, U::iid);
        ComPtr<U> r;
        CheckHr(m_p->QueryInterface(U::iid, reinterpret_cast<void**>(r.put())), U::iid);
        return r;
    }

private:
    T* m_p = nullptr;
};

// Two references denote one object when their IUnknown pointers are equal.
bool SameObject(IUnknown* a, IUnknown* b);
template <class A, class B>
bool SameObject(const ComPtr<A>& a, const ComPtr<B>& b)
{
    return SameObject(static_cast<IUnknown*>(a.get()), static_cast<IUnknown*>(b.get()));
}

// Base of our objects: reference count and QueryInterface over the listed
// interfaces. A class offering more (base interfaces of its interfaces)
// overrides QueryInterfaceMore.
template <class... Interfaces>
class ComObject : public Interfaces...
{
public:
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override
    {
        const ULONG n = --m_Refs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT QueryInterface(const IID& riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IUnknown::iid) {
            *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            ((riid == Interfaces::iid && !*ppv ? (void)(*ppv = static_cast<Interfaces*>(this))
                                               : (void)0),
             ...);
            if (!*ppv)
                *ppv = QueryInterfaceMore(riid);
        }
        if (!*ppv)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

protected:
    virtual ~ComObject() = default;
    virtual void* QueryInterfaceMore(const IID&) { return nullptr; }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    std::atomic<ULONG> m_Refs{0};
};

// Makes a new object of class T and gives it as a ComPtr<T>.
template <class T, class... Args>
ComPtr<T> MakeCom(Args&&... args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// --- class registry (the stand-in for CoCreateInstance and categories) ------

using ClassFactory = std::function<ComPtr<IUnknown>()>;

struct ClassInfo
{
    CLSID clsid;
    std::string progId; // "Engine.Image.1"; may be empty
    std::string name;   // the class's readable name
    std::vector<CATID> categories;
    ClassFactory factory;
};

class ClassRegistry
{
public:
    static ClassRegistry& Instance();

    // Registers (or replaces) a class.
    void Register(ClassInfo info);
    void Unregister(const CLSID& clsid);

    // Creates an object and queries it for riid. REGDB_E_CLASSNOTREG for an
    // unknown class, E_NOINTERFACE when the object lacks the interface.
    HRESULT CreateInstance(const CLSID& clsid, const IID& riid, void** ppv) const;
    template <class T>
    ComPtr<T> Create(const CLSID& clsid) const
    {
        ComPtr<T> r;
        CheckHr(CreateInstance(clsid, T::iid, reinterpret_cast<void**>(r.put())), T::iid);
        return r;
    }

    // Every registered class, in the order of registration.
    std::vector<CLSID> Classes() const;
    std::vector<CLSID> ClassesOfCategory(const CATID& catid) const;
    const ClassInfo* Find(const CLSID& clsid) const;
    const ClassInfo* FindByProgId(const std::string& progId) const;

private:
    ClassRegistry() = default;
    std::vector<ClassInfo> m_Classes;
};

// Registers a class as the program starts, from an object at namespace scope
// (a test's own classes, in its source file). Libraries do not rely on it: a
// linker leaves out their object files that nothing refers to, and with them
// such objects. A library offers a function that registers its classes, and
// the program calls it at its start.
struct ClassRegistration
{
    explicit ClassRegistration(ClassInfo info);
};
