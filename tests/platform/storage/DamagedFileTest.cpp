// Damaged files are refused with the format's codes, at once, without a crash.
#include "platform/storage/CompoundFileLayout.h"
#include "platform/LittleEndian.h"
#include "platform/storage/Storage.h"

#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace stgtest;
namespace ent = cfb::ent;
namespace hdr = cfb::hdr;

namespace {

// Where things lie in a small version 3 file, found by following its own tables.
struct Layout
{
    static constexpr std::size_t kSector = 512;
    static constexpr std::size_t kPerSector = kSector / 4; // FAT entries
    // Directory entries are 128 bytes in this format, so a 512-byte sector holds four.
    static constexpr std::size_t kEntriesPerSector = kSector / cfb::kEntrySize;

    // The whole file image. It is the struct's only non-static member, so copying a Layout yields
    // an independent file to damage.
    std::vector<std::uint8_t> b;

    std::uint32_t U32(std::size_t at) const { return storage::Get32(&b[at]); }
    void Set32(std::size_t at, std::uint32_t v) { storage::Put32(&b[at], v); }
    // The header fills the first 512 bytes, so sector 0 starts at byte 512 and sector 3 at byte
    // 2048.
    static std::size_t SectorAt(std::uint32_t s) { return (std::size_t(s) + 1) * kSector; }
    std::size_t FatSlot(std::uint32_t s) const
    {
        // The DIFAT array in the header gives the FAT sector, and the remainder gives the slot
        // inside it. Sector 130 would use the second DIFAT entry and slot 2, 8 bytes in. Only the
        // header's own array is consulted, which is enough for a file this small.
        return SectorAt(U32(hdr::kDifat + 4 * (s / kPerSector))) + 4 * (s % kPerSector);
    }
    std::uint32_t Fat(std::uint32_t s) const { return U32(FatSlot(s)); }
    std::size_t Entry(std::uint32_t i) const
    {
        std::uint32_t s = U32(hdr::kFirstDirSector);
        // Each sector of entries passed costs one hop along the directory's FAT chain. Entry 5
        // takes one hop and then lies one entry into that sector. The end of the chain is not
        // tested, so the index must exist.
        for (std::uint32_t k = 0; k < i / kEntriesPerSector; ++k)
            s = Fat(s);
        return SectorAt(s) + (i % kEntriesPerSector) * cfb::kEntrySize;
    }
    std::uint32_t Find(const std::string& name) const
    {
        // Scans by index and ignores the tree, so a nested stream is found by its last name alone,
        // "Inner" and not "Sub/Inner". The name must be present, as a match is the only way out.
        for (std::uint32_t i = 0;; ++i) {
            const std::size_t e = Entry(i);
            std::string n;
            // Names are stored as two-byte characters; reading the low byte of each is enough for
            // the plain ASCII names used here.
            for (std::size_t k = 0; b[e + ent::kName + 2 * k]; ++k)
                n.push_back(char(b[e + ent::kName + 2 * k]));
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
    // EXPECT is used because the ASSERT macros return without a value and would not compile in a
    // function returning Layout.
    EXPECT_EQ(StgCreateDocfileOnFileIo(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                       root.put()),
              S_OK);
    // The sizes straddle the format's 4096-byte cutoff. Big takes 40 ordinary sectors and Zeta 10,
    // while Small and Inner go to the mini stream as 2 and 5 sectors of 64 bytes.
    WriteTree(root.get(), {{"Big", Pattern(20000, 1)},
                           {"Small", Pattern(100, 2)},
                           {"Sub/Inner", Pattern(300, 3)},
                           {"Zeta", Pattern(5000, 4)}});
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // The storage is released before the bytes are copied, so the image is taken with nothing
    // still open on it.
    root = nullptr;
    return Layout{file->bytes};
}

} // namespace

TEST(DamagedFiles, AreRefusedWithTheFormatsCodes)
{
    const Layout good = MakeFixture();
    {
        // The undamaged image must open first, otherwise the refusals below would prove nothing
        // about the damage.
        ComPtr<IStorage> root;
        ASSERT_EQ(
            StgOpenStorageOnFileIo(std::make_shared<MemoryFileIo>(good.b), STGM_READ, root.put()),
            S_OK);
    }
    struct Case
    {
        const char* name;
        std::function<void(Layout&)> damage;
        // A wrong header field behind an intact signature gives STG_E_INVALIDHEADER, a missing
        // signature or header gives STG_E_FILEALREADYEXISTS, and broken tables or entries give
        // STG_E_DOCFILECORRUPT.
        HRESULT expected;
    } cases[] = {
        {"FAT loop",
         [](Layout& l) {
             const std::uint32_t first = l.U32(l.EntryOf("Big") + ent::kStartSector);
             // The second sector of Big now leads back to the first, so the chain never reaches an
             // end marker.
             l.Set32(l.FatSlot(l.Fat(first)), first);
         },
         STG_E_DOCFILECORRUPT},
        {"two streams share a sector",
         [](Layout& l) {
             // Zeta now starts at Big's second sector, so both chains run through the same
             // sectors.
             l.Set32(l.EntryOf("Zeta") + ent::kStartSector,
                     l.Fat(l.U32(l.EntryOf("Big") + ent::kStartSector)));
         },
         STG_E_DOCFILECORRUPT},
        {"directory chain loop",
         [](Layout& l) {
             l.Set32(l.FatSlot(l.U32(hdr::kFirstDirSector)), l.U32(hdr::kFirstDirSector));
         },
         STG_E_DOCFILECORRUPT},
        {"directory cycle",
         [](Layout& l) {
             const std::uint32_t sub = l.Find("Sub");
             // Sub becomes its own child, so a walk down the tree would never end.
             l.Set32(l.Entry(sub) + ent::kChild, sub);
         },
         STG_E_DOCFILECORRUPT},
        {"sibling cycle",
         [](Layout& l) {
             // Entry 0 is the root, and its child field names the top of the sibling tree.
             const std::uint32_t top = l.U32(l.Entry(0) + ent::kChild);
             l.Set32(l.Entry(top) + ent::kLeft, top);
         },
         STG_E_DOCFILECORRUPT},
        {"sibling out of range",
         [](Layout& l) { l.Set32(l.EntryOf("Small") + ent::kRight, 100000); },
         STG_E_DOCFILECORRUPT},
        {"sector past the end",
         [](Layout& l) { l.Set32(l.EntryOf("Big") + ent::kStartSector, 0x00FFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"stream longer than its chain",
         [](Layout& l) { l.Set32(l.EntryOf("Big") + ent::kSize, 900000); }, STG_E_DOCFILECORRUPT},
        {"truncated file", [](Layout& l) { l.b.resize(l.b.size() / 2); }, STG_E_DOCFILECORRUPT},
        {"mini stream pointing outside",
         [](Layout& l) { l.Set32(l.EntryOf("Small") + ent::kStartSector, 5000); },
         STG_E_DOCFILECORRUPT},
        {"mini stream longer than its container",
         [](Layout& l) { l.Set32(l.Entry(0) + ent::kSize, 1u << 30); }, STG_E_DOCFILECORRUPT},
        {"unknown entry type", [](Layout& l) { l.b[l.EntryOf("Small") + ent::kType] = 7; },
         STG_E_DOCFILECORRUPT},
        {"name length beyond the entry",
         [](Layout& l) { l.b[l.EntryOf("Small") + ent::kNameBytes] = 200; }, STG_E_DOCFILECORRUPT},
        {"FAT count beyond the file", [](Layout& l) { l.Set32(hdr::kFatSectors, 0x7FFFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"DIFAT count beyond the file", [](Layout& l) { l.Set32(hdr::kDifatSectors, 0xFFFFFFF0); },
         STG_E_DOCFILECORRUPT},
        {"FAT sector out of range", [](Layout& l) { l.Set32(hdr::kDifat, 0x00FFFFFF); },
         STG_E_DOCFILECORRUPT},
        {"sector shift", [](Layout& l) { l.b[hdr::kSectorShift] = 10; }, STG_E_INVALIDHEADER},
        {"byte order", [](Layout& l) { l.b[hdr::kByteOrder] = 0; }, STG_E_INVALIDHEADER},
        {"mini cutoff", [](Layout& l) { l.Set32(hdr::kMiniCutoff, 512); }, STG_E_INVALIDHEADER},
        {"signature", [](Layout& l) { l.b[hdr::kSignature] = 'P'; }, STG_E_FILEALREADYEXISTS},
        {"shorter than a header", [](Layout& l) { l.b.resize(300); }, STG_E_FILEALREADYEXISTS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy, so damage does not add up.
        Layout bad = good;
        c.damage(bad);
        // Both a direct read and a transacted read-write open must refuse with the same code.
        for (DWORD mode : {DWORD(STGM_READ), DWORD(STGM_TRANSACTED | STGM_READWRITE)}) {
            ComPtr<IStorage> root;
            EXPECT_EQ(
                StgOpenStorageOnFileIo(std::make_shared<MemoryFileIo>(bad.b), mode, root.put()),
                c.expected);
            // A failed open must also leave the output pointer null.
            EXPECT_FALSE(root);
        }
    }
}

// A mini stream whose last sector the mini FAT calls free still opens, and
// that sector is not handed to the next stream.
TEST(DamagedFiles, MiniSectorMarkedFreeIsNotGivenAway)
{
    Layout l = MakeFixture();
    const std::uint32_t first = l.U32(l.EntryOf("Small") + ent::kStartSector);
    // The fixture uses only 7 mini sectors, so their entries all lie in the first mini FAT sector.
    const std::size_t miniFat = Layout::SectorAt(l.U32(hdr::kFirstMiniFat));
    const std::uint32_t second = l.U32(miniFat + 4 * first);
    // Small's 100 bytes fill one mini sector and 36 bytes of a second. Its end-of-chain mark is
    // replaced by the free mark, so the table offers a sector that still holds data.
    l.Set32(miniFat + 4 * second, 0xFFFFFFFF);

    auto file = std::make_shared<MemoryFileIo>(l.b);
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorageOnFileIo(file, STGM_TRANSACTED | STGM_READWRITE, root.put()), S_OK);
        // New also needs two mini sectors, which makes the falsely free one a candidate for it.
        WriteTree(root.get(), {{"New", Pattern(100, 9)}});
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    // The first root went out of scope above, so this one reads back what the commit stored in the
    // same file object.
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorageOnFileIo(file, STGM_READ, root.put()), S_OK);
    const Tree tree = ReadTree(root.get());
    // Had the sector been reused, the last 36 bytes of Small would now belong to New.
    EXPECT_EQ(tree.at("Small"), Pattern(100, 2));
    EXPECT_EQ(tree.at("New"), Pattern(100, 9));
}
