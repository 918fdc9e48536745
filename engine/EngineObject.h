#pragma once
// The calling conventions of the engine's objects.
//
// - Every engine interface is an abstract class deriving from IUnknown with
//   its id as `iid`; unless stated otherwise the id is the class id with its
//   first field increased by one (DefaultInterfaceId).
// - Objects are made by class id through the class registry: created for
//   IUnknown, run (OleRun), then queried for the wanted interface
//   (CreateObject). `query<I>()` gives null for an interface not offered.
// - An engine operation that fails throws ComError with its result code and
//   the id of the interface it belongs to; an operation that succeeds answers
//   its success code, which is S_OK unless the operation says otherwise.
//   Implementations run their bodies through EngineCall, which also turns
//   stray exceptions into ComError and honours the test hook below.
// - Interfaces of the platform's kind (IStream, IPersistStream) answer
//   result codes instead of throwing, as the platform does.
//
// Everything here is header-level, so that code below the engine can hold the
// interfaces and make objects without linking the engine.
#include "Archive.h"
#include "platform/com/Unknown.h"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mzrImage {

// The interface id that goes with a class id by default.
constexpr IID DefaultInterfaceId(const CLSID& clsid)
{
    IID iid = clsid;
    ++iid.Data1;
    return iid;
}

// Objects that finish their start-up only when run offer this; every other
// object is running as soon as it is made.
struct IRunnableObject : IUnknown
{
    static constexpr IID iid = Guid("00000126-0000-0000-C000-000000000046");

    // Brings the object into the running state; running it again does nothing.
    virtual HRESULT Run() = 0;
    virtual bool IsRunning() = 0;
};

// Puts an object into the running state: S_OK for an object that needs no
// running, else the object's answer.
inline HRESULT OleRun(IUnknown* object)
{
    if (!object)
        return E_INVALIDARG;
    ComPtr<IRunnableObject> runnable;
    if (FAILED(
            object->QueryInterface(IRunnableObject::iid, reinterpret_cast<void**>(runnable.put()))))
        return S_OK;
    return runnable->Run();
}

// Creates an object of the class for IUnknown, runs it and queries it for T.
// Throws ComError: the registry's code (REGDB_E_CLASSNOTREG for an unknown
// class) naming IUnknown, the running's code naming IUnknown, or E_NOINTERFACE
// naming T when the object lacks T.
template <class T>
ComPtr<T> CreateObject(const CLSID& clsid)
{
    ComPtr<IUnknown> unknown;
    CheckHr(ClassRegistry::Instance().CreateInstance(clsid, IUnknown::iid,
                                                     reinterpret_cast<void**>(unknown.put())),
            IUnknown::iid);
    CheckHr(OleRun(unknown.get()), IUnknown::iid);
    return unknown.template as<T>();
}

// As CreateObject, but null when the class or its object lacks T
// (E_NOINTERFACE); every other failure throws.
template <class T>
ComPtr<T> TryCreateObject(const CLSID& clsid)
{
    try {
        return CreateObject<T>(clsid);
    } catch (const ComError& e) {
        if (e.Error() == E_NOINTERFACE)
            return nullptr;
        throw;
    }
}

// A registry entry for an engine class: Impl made with new, handed out
// through its interface Primary.
template <class Impl, class Primary>
ClassInfo EngineClass(const CLSID& clsid, std::string progId, std::string name)
{
    return ClassInfo{clsid, std::move(progId), std::move(name), {}, [] {
                         return ComPtr<IUnknown>(static_cast<Primary*>(new Impl));
                     }};
}

// --- test hook: forced results ------------------------------------------------
//
// While a ForcedResult lives, calls on the current thread of one method of one
// interface answer the given code: a failure code stops the call before it
// does anything (it throws as a real failure would), a success code lets the
// call do its work and then answers that code instead of S_OK. Methods are
// named by their number in the interface's table, IUnknown's three counted as
// 0 to 2. For tests only: it is how a test makes an engine object answer
// S_FALSE or fail where a caller must cope with that.
class ForcedResult
{
public:
    // times: how many calls take the forced code; -1 for every call.
    ForcedResult(const IID& iid, int method, HRESULT hr, int times = -1);
    ~ForcedResult();
    ForcedResult(const ForcedResult&) = delete;
    ForcedResult& operator=(const ForcedResult&) = delete;

    // The code forced on the next call of the method, if any; counts the call.
    static std::optional<HRESULT> Take(const IID& iid, int method);

private:
    struct Entry
    {
        IID iid;
        int method;
        HRESULT hr;
        int times;
        const ForcedResult* owner;
    };
    static std::vector<Entry>& Entries();
};

inline ForcedResult::ForcedResult(const IID& iid, int method, HRESULT hr, int times)
{
    Entries().push_back({iid, method, hr, times, this});
}

inline ForcedResult::~ForcedResult()
{
    std::erase_if(Entries(), [this](const Entry& e) { return e.owner == this; });
}

inline std::vector<ForcedResult::Entry>& ForcedResult::Entries()
{
    thread_local std::vector<Entry> entries;
    return entries;
}

inline std::optional<HRESULT> ForcedResult::Take(const IID& iid, int method)
{
    auto& entries = Entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->iid != iid || it->method != method || it->times == 0)
            continue;
        if (it->times > 0)
            --it->times;
        return it->hr;
    }
    return std::nullopt;
}

// --- implementing operations ------------------------------------------------

// The source name engine errors carry.
inline constexpr const char* EngineErrorSource = "mzrImage";

// Throws the failure of an operation of interface iid.
[[noreturn]] inline void ThrowEngineError(HRESULT hr, const IID& iid, std::string description = {})
{
    throw ComError(hr, iid, EngineErrorSource, std::move(description));
}

// Runs a body in the engine's error convention: a ComError naming no
// interface is given iid, std::bad_alloc becomes E_OUTOFMEMORY and any other
// exception E_FAIL with its text, all thrown as ComError.
template <class Body>
auto GuardEngineErrors(const IID& iid, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const ComError& e) {
        if (e.Interface() == GUID_NULL)
            throw ComError(e.Error(), iid, e.Source(), e.Description());
        throw;
    } catch (const std::bad_alloc&) {
        ThrowEngineError(E_OUTOFMEMORY, iid);
    } catch (const mzr::ArchiveStreamError& e) {
        // The stream's own code: a full disk stays a full disk.
        ThrowEngineError(e.Code(), iid, e.what());
    } catch (const std::exception& e) {
        ThrowEngineError(E_FAIL, iid, e.what());
    }
}

// Runs the body of operation `method` of interface iid, which answers a
// result code or throws. A failed code throws ComError naming the interface
// (with the thread's error information); a success code is answered, with a
// forced success code of the test hook in place of S_OK.
template <class Body>
HRESULT EngineCall(const IID& iid, int method, Body&& body)
{
    const std::optional<HRESULT> forced = ForcedResult::Take(iid, method);
    if (forced && FAILED(*forced))
        ThrowEngineError(*forced, iid);
    const HRESULT hr = GuardEngineErrors(iid, [&]() -> HRESULT { return body(); });
    CheckHr(hr, iid);
    return forced && hr == S_OK ? *forced : hr;
}

// As EngineCall for an operation that answers a value: the test hook can
// only make it fail.
template <class Body>
auto EngineValue(const IID& iid, int method, Body&& body) -> decltype(body())
{
    const std::optional<HRESULT> forced = ForcedResult::Take(iid, method);
    if (forced && FAILED(*forced))
        ThrowEngineError(*forced, iid);
    return GuardEngineErrors(iid, std::forward<Body>(body));
}

} // namespace mzrImage
