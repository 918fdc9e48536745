// Opens arbitrary bytes as a compound file, walks every storage, reads every
// stream, then changes and commits the file and opens the result again, which
// must succeed: whatever we accept, we must also write back readably.
#include "platform/storage/MemoryFileIo.h"
#include "platform/storage/Storage.h"

#include <memory>
#include <vector>

namespace {

constexpr DWORD kChild = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

void Walk(IStorage* storage, int depth)
{
    ComPtr<IEnumSTATSTG> e;
    if (depth > 32 || storage->EnumElements(0, nullptr, 0, e.put()) != S_OK)
        return;
    STATSTG st;
    std::vector<std::uint8_t> buffer(1 << 16);
    while (e->Next(1, &st, nullptr) == S_OK) {
        if (st.type == STGTY_STREAM) {
            ComPtr<IStream> s;
            if (storage->OpenStream(st.name, nullptr, kChild, 0, s.put()) != S_OK)
                continue;
            ULONG got = 0;
            while (s->Read(buffer.data(), ULONG(buffer.size()), &got) == S_OK && got)
                ;
        } else {
            ComPtr<IStorage> sub;
            if (storage->OpenStorage(st.name, nullptr, kChild, nullptr, 0, sub.put()) == S_OK)
                Walk(sub.get(), depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto file = std::make_shared<MemoryFileIo>();
    file->bytes.assign(data, data + size);
    {
        ComPtr<IStorage> root;
        if (StgOpenStorageOnFileIo(file, STGM_TRANSACTED | kChild, root.put()) != S_OK)
            return 0;
        Walk(root.get(), 0);

        ComPtr<IEnumSTATSTG> e;
        STATSTG st;
        if (root->EnumElements(0, nullptr, 0, e.put()) == S_OK && e->Next(1, &st, nullptr) == S_OK)
            root->DestroyElement(st.name);
        ComPtr<IStream> s;
        if (root->CreateStream("fuzz", kChild | STGM_CREATE, 0, 0, s.put()) == S_OK) {
            std::vector<std::uint8_t> bytes(5000, 0x5A);
            s->Write(bytes.data(), ULONG(bytes.size()), nullptr);
            s->SetSize(100);
        }
        s = nullptr;
        if (root->Commit(STGC_DEFAULT) != S_OK)
            __builtin_trap();
    }
    ComPtr<IStorage> again;
    if (StgOpenStorageOnFileIo(file, STGM_READ | STGM_SHARE_EXCLUSIVE, again.put()) != S_OK)
        __builtin_trap();
    Walk(again.get(), 0);
    return 0;
}
