// Damaged files are refused with the format's codes, at once, without a crash.
#include "platform/storage/Storage.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace stgtest;

namespace {

// Where things lie in a small version 3 file, found by following its own tables.
struct Layout
{
    std::vector<std::uint8_t> b;

    std::uint32_t U32(std::size_t at) const
    {
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
    }
    void Set32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = std::uint8_t(v >> (8 * i));
    }
    static std::size_t SectorAt(std::uint32_t s) { return (std::size_t(s) + 1) * 512; }
    std::size_t FatSlot(std::uint32_t s) const
    {
        return SectorAt(U32(76 + 4 * (s / 128))) + 4 * (s % 128);
    }
    std::uint32_t Fat(std::uint32_t s) const { return U32(FatSlot(s)); }
    std::size_t Entry(std::uint32_t i) const
    {
        std::uint32_t s = U32(48);
        for (std::uint32_t k = 0; k < i / 4; ++k)
            s = Fat(s);
        return SectorAt(s) + (i % 4) * 128;
    }
    std::uint32_t Find(const std::string& name) const
    {
        for (std::uint32_t i = 0;; ++i) {
            const std::size_t e = Entry(i);
            std::string n;
            for (std::size_t k = 0; b[e + 2 * k]; ++k)
                n.push_back(char(b[e + 2 * k]));
            if (n == name)
                return i;
        }
    }
    std::size_t EntryOf(const std::string& name) const { return Entry(Find(name)); }
};

Layout MakeFixture()
{
    auto file = std::make_shared<MemoryFileIo>();
    ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfileOnFileIo(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                       root.put()),
              S_OK);
    WriteTree(root.get(), {{"Big", Pattern(20000, 1)},
                           {"Small", Pattern(100, 2)},
                           {"Sub/Inner", Pattern(300, 3)},
                           {"Zeta", Pattern(5000, 4)}});
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root = nullptr;
    return Layout{file->bytes};
}

} // namespace

TEST(DamagedFiles, AreRefusedWithTheFormatsCodes)
{
    const Layout good = MakeFixture();
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(
            StgOpenStorageOnFileIo(std::make_shared<MemoryFileIo>(good.b), STGM_READ, root.put()),
            S_OK);
    }
    struct Case
    {
        const char* name;
        std::function<void(Layout&)> damage;
        HRESULT expected;
    } cases[] = {
        {"FAT loop",
         [](Layout& l) {
             const std::uint32_t first = l.U32(l.EntryOf("Big") + 116);
             l.Set32(l.FatSlot(l.Fat(first)), first);
         },
         STG_E_DOCFILECORRUPT},
        {"two streams share a sector",
         [](Layout& l) { l.Set32(l.EntryOf("Zeta") + 116, l.Fat(l.U32(l.EntryOf("Big") + 116))); },
         STG_E_DOCFILECORRUPT},
        {"directory chain loop", [](Layout& l) { l.Set32(l.FatSlot(l.U32(48)), l.U32(48)); },
         STG_E_DOCFILECORRUPT},
        {"directory cycle",
         [](Layout& l) {
             const std::uint32_t sub = l.Find("Sub");
             l.Set32(l.Entry(sub) + 76, sub);
         },
         STG_E_DOCFILECORRUPT},
        {"sibling cycle",
         [](Layout& l) {
             const std::uint32_t top = l.U32(l.Entry(0) + 76);
             l.Set32(l.Entry(top) + 68, top);
         },
         STG_E_DOCFILECORRUPT},
        {"sibling out of range", [](Layout& l) { l.Set32(l.EntryOf("Small") + 72, 100000); },
         STG_E_DOCFILECORRUPT},
        {"sector past the end", [](Layout& l) { l.Set32(l.EntryOf("Big") + 116, 0x00FFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"stream longer than its chain", [](Layout& l) { l.Set32(l.EntryOf("Big") + 120, 900000); },
         STG_E_DOCFILECORRUPT},
        {"truncated file", [](Layout& l) { l.b.resize(l.b.size() / 2); }, STG_E_DOCFILECORRUPT},
        {"mini stream pointing outside", [](Layout& l) { l.Set32(l.EntryOf("Small") + 116, 5000); },
         STG_E_DOCFILECORRUPT},
        {"mini stream longer than its container",
         [](Layout& l) { l.Set32(l.Entry(0) + 120, 1u << 30); }, STG_E_DOCFILECORRUPT},
        {"unknown entry type", [](Layout& l) { l.b[l.EntryOf("Small") + 66] = 7; },
         STG_E_DOCFILECORRUPT},
        {"name length beyond the entry", [](Layout& l) { l.b[l.EntryOf("Small") + 64] = 200; },
         STG_E_DOCFILECORRUPT},
        {"FAT count beyond the file", [](Layout& l) { l.Set32(44, 0x7FFFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"DIFAT count beyond the file", [](Layout& l) { l.Set32(72, 0xFFFFFFF0); },
         STG_E_DOCFILECORRUPT},
        {"FAT sector out of range", [](Layout& l) { l.Set32(76, 0x00FFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"sector shift", [](Layout& l) { l.b[30] = 10; }, STG_E_INVALIDHEADER},
        {"byte order", [](Layout& l) { l.b[28] = 0; }, STG_E_INVALIDHEADER},
        {"mini cutoff", [](Layout& l) { l.Set32(56, 512); }, STG_E_INVALIDHEADER},
        {"signature", [](Layout& l) { l.b[0] = 'P'; }, STG_E_FILEALREADYEXISTS},
        {"shorter than a header", [](Layout& l) { l.b.resize(300); }, STG_E_FILEALREADYEXISTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout bad = good;
        c.damage(bad);
        for (DWORD mode : {DWORD(STGM_READ), DWORD(STGM_TRANSACTED | STGM_READWRITE)}) {
            ComPtr<IStorage> root;
            EXPECT_EQ(
                StgOpenStorageOnFileIo(std::make_shared<MemoryFileIo>(bad.b), mode, root.put()),
                c.expected);
            EXPECT_FALSE(root);
        }
    }
}

// A mini stream whose last sector the mini FAT calls free still opens, and
// that sector is not handed to the next stream.
TEST(DamagedFiles, MiniSectorMarkedFreeIsNotGivenAway)
{
    Layout l = MakeFixture();
    const std::uint32_t first = l.U32(l.EntryOf("Small") + 116);
    const std::size_t miniFat = Layout::SectorAt(l.U32(60));
    const std::uint32_t second = l.U32(miniFat + 4 * first);
    l.Set32(miniFat + 4 * second, 0xFFFFFFFF);

    auto file = std::make_shared<MemoryFileIo>(l.b);
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorageOnFileIo(file, STGM_TRANSACTED | STGM_READWRITE, root.put()), S_OK);
        WriteTree(root.get(), {{"New", Pattern(100, 9)}});
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorageOnFileIo(file, STGM_READ, root.put()), S_OK);
    const Tree tree = ReadTree(root.get());
    EXPECT_EQ(tree.at("Small"), Pattern(100, 2));
    EXPECT_EQ(tree.at("New"), Pattern(100, 9));
}
