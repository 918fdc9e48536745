// Opens arbitrary bytes as a compound file, walks every storage, reads every
// stream, then changes it in every way a storage can be changed (rename,
// times, class, state bits, new storages and streams, copy and move of an
// element, a copy of the whole into a new file, a revert of a later change,
// seeks and clones of a stream, stats) and commits, and opens the result again,
// which must succeed: whatever we accept, we must also write back readably.
#include "platform/storage/MemoryFileIo.h"
#include "platform/storage/Storage.h"

#include <memory>
#include <string>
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

// Reads a stream through a clone, after seeks from each origin.
void SeekAndClone(IStream* s)
{
    std::uint64_t at = 0;
    s->Seek(-100, STREAM_SEEK_END, &at);
    s->Seek(10, STREAM_SEEK_CUR, &at);
    s->Seek(-1, STREAM_SEEK_SET, &at); // before the start: refused
    ComPtr<IStream> clone;
    if (s->Clone(clone.put()) != S_OK)
        return;
    std::uint64_t cloneAt = 0;
    if (clone->Seek(0, STREAM_SEEK_CUR, &cloneAt) != S_OK || cloneAt != at)
        __builtin_trap();
    std::uint8_t buffer[256];
    ULONG got = 0;
    clone->Read(buffer, sizeof buffer, &got);
    STATSTG st;
    clone->Stat(&st, STATFLAG_NONAME);
    s->Stat(&st, STATFLAG_DEFAULT);
}

// Renames, times, copies and moves the first element of root, sets the
// class and state bits, and makes a storage with a stream in it.
void Change(IStorage* root)
{
    STATSTG st;
    root->Stat(&st, STATFLAG_DEFAULT);
    root->SetClass(Guid("0C1A55E5-0000-4000-8000-00000000F022"));
    root->SetStateBits(0x5, 0xF);
    ComPtr<IStorage> dir;
    if (root->CreateStorage("fuzz dir", kChild | STGM_CREATE, 0, 0, dir.put()) != S_OK)
        return;
    dir->Stat(&st, STATFLAG_NONAME);
    ComPtr<IEnumSTATSTG> e;
    STATSTG first;
    if (root->EnumElements(0, nullptr, 0, e.put()) == S_OK && e->Next(1, &first, nullptr) == S_OK &&
        first.name != "fuzz dir") {
        const FILETIME when = 133000000000000000ull;
        root->SetElementTimes(first.name, &when, nullptr, &when);
        std::string name = first.name;
        if (root->RenameElement(name, "renamed") == S_OK)
            name = "renamed";
        root->MoveElementTo(name, dir.get(), "copied", STGMOVE_COPY);
        root->MoveElementTo(name, dir.get(), "moved", STGMOVE_MOVE);
    }
    ComPtr<IStream> s;
    if (dir->CreateStream("stream", kChild | STGM_CREATE, 0, 0, s.put()) == S_OK) {
        std::vector<std::uint8_t> bytes(3000, 0xA5);
        s->Write(bytes.data(), ULONG(bytes.size()), nullptr);
        SeekAndClone(s.get());
    }
    ComPtr<IStream> moved;
    if (dir->OpenStream("moved", nullptr, kChild, 0, moved.put()) == S_OK)
        SeekAndClone(moved.get());
    dir->SetElementTimes("", nullptr, nullptr, nullptr);
}

// Copies everything into a new file, which must open again once committed.
void CopyWhole(IStorage* root)
{
    auto file = std::make_shared<MemoryFileIo>();
    {
        ComPtr<IStorage> copy;
        if (StgCreateDocfileOnFileIo(file, STGM_CREATE | STGM_TRANSACTED | kChild, copy.put()) !=
            S_OK)
            __builtin_trap();
        if (root->CopyTo(0, nullptr, nullptr, copy.get()) != S_OK ||
            copy->Commit(STGC_DEFAULT) != S_OK)
            return;
    }
    ComPtr<IStorage> again;
    if (StgOpenStorageOnFileIo(file, STGM_READ | STGM_SHARE_EXCLUSIVE, again.put()) != S_OK)
        __builtin_trap();
    Walk(again.get(), 0);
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

        Change(root.get());
        CopyWhole(root.get());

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
        // A change after the commit is dropped by a revert.
        ComPtr<IStream> dropped;
        if (root->CreateStream("dropped", kChild | STGM_CREATE, 0, 0, dropped.put()) == S_OK) {
            dropped = nullptr;
            if (root->Revert() != S_OK ||
                root->OpenStream("dropped", nullptr, kChild, 0, dropped.put()) == S_OK)
                __builtin_trap();
        }
    }
    ComPtr<IStorage> again;
    if (StgOpenStorageOnFileIo(file, STGM_READ | STGM_SHARE_EXCLUSIVE, again.put()) != S_OK)
        __builtin_trap();
    Walk(again.get(), 0);
    return 0;
}
