/*
 * Keeps one error record per thread and one process-wide list of creatable classes. A failing call
 * leaves its text with SetErrorInfo, and CheckHr takes it through TakeErrorInfo to build a
 * ComError. Class lookups scan the list by id; CreateInstance runs the factory it finds, turns
 * ComError and std::bad_alloc into result codes and queries the new object for the wanted
 * interface.
 */
#include "platform/com/Unknown.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

struct ErrorInfo
{
    bool set = false;
    std::string source;
    std::string description;
};

thread_local ErrorInfo t_ErrorInfo;

std::string ErrorText(HRESULT hr, const std::string& description)
{
    if (!description.empty())
        return description;
    if (auto text = SystemMessageText(hr))
        return *text;
    // Sixteen characters of text, at most eight hex digits and the terminator need 25 bytes.
    char buf[32];
    std::snprintf(buf, sizeof buf, "Unknown error 0x%0X", unsigned(hr));
    return buf;
}

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

// m_What is built from the member m_Description because the parameter has been moved from by then;
// m_Description must stay declared before it.
ComError::ComError(HRESULT hr, const IID& iid, std::string source, std::string description)
    : m_hr(hr), m_iid(iid), m_Source(std::move(source)), m_Description(std::move(description)),
      m_What(ErrorText(hr, m_Description))
{
}

void SetErrorInfo(std::string source, std::string description)
{
    t_ErrorInfo = {true, std::move(source), std::move(description)};
}

void ClearErrorInfo()
{
    t_ErrorInfo = {};
}

bool TakeErrorInfo(std::string& source, std::string& description)
{
    if (!t_ErrorInfo.set)
        return false;
    source = std::move(t_ErrorInfo.source);
    description = std::move(t_ErrorInfo.description);
    // Without this reset a later failure that leaves no text would report this one's.
    t_ErrorInfo = {};
    return true;
}

bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return a == b;
    // An object with several interface bases has several addresses, so only the pointers it gives
    // for IUnknown can be compared.
    ComPtr<IUnknown> ua, ub;
    a->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(ua.put()));
    b->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(ub.put()));
    return ua.get() == ub.get();
}

ClassRegistry& ClassRegistry::Instance()
{
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::Register(ClassInfo info)
{
    std::lock_guard lock(RegistryMutex());
    // Removing the old entry keeps ids unique and moves a replaced class to the end. std::mutex is
    // not recursive, so Unregister must not lock it when called from here.
    Unregister(info.clsid);
    m_Classes.push_back(std::move(info));
}

void ClassRegistry::Unregister(const CLSID& clsid)
{
    std::erase_if(m_Classes, [&](const ClassInfo& c) { return c.clsid == clsid; });
}

HRESULT ClassRegistry::CreateInstance(const CLSID& clsid, const IID& riid, void** ppv) const
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const ClassInfo* info = Find(clsid);
    if (!info || !info->factory)
        return REGDB_E_CLASSNOTREG;
    // This reference is dropped on return; after success the object lives on through the one that
    // QueryInterface added.
    ComPtr<IUnknown> object;
    try {
        object = info->factory();
    } catch (const ComError& e) {
        return e.Error();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!object)
        return E_FAIL;
    return object->QueryInterface(riid, ppv);
}

std::vector<CLSID> ClassRegistry::Classes() const
{
    std::vector<CLSID> result;
    for (const auto& c : m_Classes)
        result.push_back(c.clsid);
    return result;
}

std::vector<CLSID> ClassRegistry::ClassesOfCategory(const CATID& catid) const
{
    std::vector<CLSID> result;
    for (const auto& c : m_Classes)
        if (std::find(c.categories.begin(), c.categories.end(), catid) != c.categories.end())
            result.push_back(c.clsid);
    return result;
}

const ClassInfo* ClassRegistry::Find(const CLSID& clsid) const
{
    for (const auto& c : m_Classes)
        if (c.clsid == clsid)
            return &c;
    return nullptr;
}

const ClassInfo* ClassRegistry::FindByProgId(const std::string& progId) const
{
    for (const auto& c : m_Classes)
        if (!progId.empty() && c.progId == progId)
            return &c;
    return nullptr;
}

ClassRegistration::ClassRegistration(ClassInfo info)
{
    ClassRegistry::Instance().Register(std::move(info));
}
