/*
 * Wraps a real storage so that a test can make chosen operations on it fail. Stream creation and
 * opening, destroying and renaming first ask a shared fault function; an error it returns becomes
 * the answer and the real storage is not touched. Storages created or opened through a wrapper are
 * wrapped as well and share the same function, so one rule reaches the whole tree below. The other
 * calls are passed on without asking, and storages given as destinations are unwrapped first.
 */
#pragma once
// A storage that passes every call to a real one, and fails the renames,
// destroys and stream creations and openings a test picks, in itself and in
// every storage opened or created through it: a job file whose disk gives up
// at a chosen step.
#include "platform/com/Unknown.h"
#include "platform/storage/Storage.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// ("rename", old name, new name), ("destroy", name, ""), ("create", stream
// name, "") or ("open", stream name, ""): an error to answer instead of doing
// it, S_OK to let it happen.
using StorageFault =
    std::function<HRESULT(std::string_view op, const std::string& name, const std::string& to)>;

class FaultyStorage final : public ComObject<IStorage>
{
public:
    // The fault must point to a function that can be called, as it is invoked without a check.
    // Since the pointer is shared, a test can replace the function later and storages that are
    // already open follow the new rule.
    FaultyStorage(ComPtr<IStorage> inner, std::shared_ptr<StorageFault> fault)
        : m_Inner(std::move(inner)), m_Fault(std::move(fault))
    {
    }

    HRESULT CreateStream(const std::string& name, DWORD mode, DWORD r1, DWORD r2,
                         IStream** stream) override
    {
        if (const HRESULT hr = (*m_Fault)("create", name, {}); FAILED(hr))
            return hr;
        return m_Inner->CreateStream(name, mode, r1, r2, stream);
    }
    HRESULT OpenStream(const std::string& name, void* r1, DWORD mode, DWORD r2,
                       IStream** stream) override
    {
        if (const HRESULT hr = (*m_Fault)("open", name, {}); FAILED(hr))
            return hr;
        return m_Inner->OpenStream(name, r1, mode, r2, stream);
    }
    // Not offered to the fault function: creating a storage fails only when the real one does.
    HRESULT CreateStorage(const std::string& name, DWORD mode, DWORD r1, DWORD r2,
                          IStorage** storage) override
    {
        return Wrap(m_Inner->CreateStorage(name, mode, r1, r2, storage), storage);
    }
    HRESULT OpenStorage(const std::string& name, IStorage* priority, DWORD mode, SNB exclude,
                        DWORD reserved, IStorage** storage) override
    {
        return Wrap(m_Inner->OpenStorage(name, priority, mode, exclude, reserved, storage),
                    storage);
    }
    // The destination is unwrapped, so what the copy creates there goes straight to the real
    // storage and raises no "create" question.
    HRESULT CopyTo(DWORD count, const IID* iids, SNB exclude, IStorage* to) override
    {
        return m_Inner->CopyTo(count, iids, exclude, Unwrap(to));
    }
    // Raises no "rename" or "destroy" question, even when the element gets a new name.
    HRESULT MoveElementTo(const std::string& name, IStorage* to, const std::string& newName,
                          DWORD flags) override
    {
        return m_Inner->MoveElementTo(name, Unwrap(to), newName, flags);
    }
    HRESULT Commit(DWORD flags) override { return m_Inner->Commit(flags); }
    HRESULT Revert() override { return m_Inner->Revert(); }
    HRESULT EnumElements(DWORD r1, void* r2, DWORD r3, IEnumSTATSTG** elements) override
    {
        return m_Inner->EnumElements(r1, r2, r3, elements);
    }
    HRESULT DestroyElement(const std::string& name) override
    {
        if (const HRESULT hr = (*m_Fault)("destroy", name, {}); FAILED(hr))
            return hr;
        return m_Inner->DestroyElement(name);
    }
    HRESULT RenameElement(const std::string& oldName, const std::string& newName) override
    {
        if (const HRESULT hr = (*m_Fault)("rename", oldName, newName); FAILED(hr))
            return hr;
        return m_Inner->RenameElement(oldName, newName);
    }
    HRESULT SetElementTimes(const std::string& name, const FILETIME* c, const FILETIME* a,
                            const FILETIME* m) override
    {
        return m_Inner->SetElementTimes(name, c, a, m);
    }
    HRESULT SetClass(const CLSID& clsid) override { return m_Inner->SetClass(clsid); }
    HRESULT SetStateBits(DWORD bits, DWORD mask) override
    {
        return m_Inner->SetStateBits(bits, mask);
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) override { return m_Inner->Stat(stat, flags); }

private:
    // Runs after the inner call has filled in the storage. Attach takes over the caller's
    // reference without adding one, and Detach hands out the wrapper's, so the caller still owns
    // exactly one reference. A failed call, or one that gave no storage, is returned unchanged.
    HRESULT Wrap(HRESULT hr, IStorage** storage)
    {
        if (SUCCEEDED(hr) && storage && *storage) {
            ComPtr<IStorage> inner = ComPtr<IStorage>::Attach(*storage);
            *storage = MakeCom<FaultyStorage>(std::move(inner), m_Fault).Detach();
        }
        return hr;
    }
    // Returns a borrowed pointer. A storage of another kind, or null, comes back as it is, and
    // only one layer of wrapping is removed.
    static IStorage* Unwrap(IStorage* storage)
    {
        auto* faulty = dynamic_cast<FaultyStorage*>(storage);
        return faulty ? faulty->m_Inner.get() : storage;
    }

    ComPtr<IStorage> m_Inner;
    std::shared_ptr<StorageFault> m_Fault;
};
