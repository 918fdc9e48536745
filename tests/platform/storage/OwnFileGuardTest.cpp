#include "platform/storage/OwnFileGuard.h"
#include "platform/storage/Storage.h"

#include "StorageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace stgtest;

namespace {

constexpr DWORD kCreate = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// A file of its own tree at path, committed, in sectors of sectorSize bytes.
void MakeFile(const std::string& path, const Tree& tree, ULONG sectorSize = 512)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileWithSectorSize(path, kCreate, sectorSize, root.put()), S_OK);
    WriteTree(root.get(), tree);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// What `cp from to` does: the bytes of from written over to, which keeps its
// name and inode.
void CopyInPlace(const std::string& from, const std::string& to)
{
    const std::vector<std::uint8_t> bytes = FileBytes(from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file in memory whose header writes fail when asked, and whose syncs
// fail after syncsBeforeFailure more succeeded.
class FlakyDisk final : public FileIo
{
public:
    MemoryFileIo file;
    int syncsBeforeFailure = -1;
    bool failHeader = false;

    HRESULT ReadAt(std::uint64_t o, void* b, std::size_t n, std::size_t* got) override
    {
        return file.ReadAt(o, b, n, got);
    }
    HRESULT WriteAt(std::uint64_t o, const void* b, std::size_t n) override
    {
        return failHeader && o == 0 ? STG_E_WRITEFAULT : file.WriteAt(o, b, n);
    }
    HRESULT Sync() override
    {
        if (syncsBeforeFailure < 0)
            return S_OK;
        return syncsBeforeFailure-- == 0 ? STG_E_WRITEFAULT : S_OK;
    }
    HRESULT Truncate(std::uint64_t size) override { return file.Truncate(size); }
    HRESULT Size(std::uint64_t* size) override { return file.Size(size); }
};

} // namespace

// Another program copies another job file over the open one in place (the
// name and the inode stay). Whatever the storage does next that would write
// into the file or cut it back fails as a file that is no longer this
// program's, and the other file stays as it is, byte for byte. The same for
// files of both sector sizes.
TEST(OwnFileGuard, AFileWrittenOverInPlaceIsNeverWrittenNorCutBack)
{
    testsupport::TempDir dir;
    const std::string job = dir.file("job.hvj"), other = dir.file("other.hvj");
    const Tree ours = {{"a", Pattern(300, 1)}, {"Images/i1/data", Pattern(90000, 2)}};
    MakeFile(other, {{"b", Pattern(5000, 3)}, {"Images/i9/data", Pattern(200000, 4)}});
    struct Case
    {
        const char* name;
        std::function<HRESULT(IStorage*)> step;
    };
    const Case cases[] = {
        {"Commit", [](IStorage* root) { return root->Commit(STGC_DEFAULT); }},
        {"BigWrite",
         [](IStorage* root) {
             ComPtr<IStream> s;
             if (HRESULT hr = root->CreateStream("big", kChildMode, 0, 0, s.put()); FAILED(hr))
                 return hr;
             return WriteAll(s.get(), Pattern(300000, 5));
         }},
        {"Revert", [](IStorage* root) { return root->Revert(); }},
        {"CloseUnsaved", [](IStorage* root) { return StgCheckOwnFile(root); }},
    };
    for (const ULONG sectorSize : {512u, 4096u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(sectorSize));
            MakeFile(job, ours, sectorSize);
            {
                auto root = Open(job);
                ASSERT_TRUE(root);
                ASSERT_EQ(StgCheckOwnFile(root.get()), S_OK);
                // Changes written into the file before the copy.
                ComPtr<IStream> s;
                ASSERT_EQ(root->CreateStream("new", kChildMode, 0, 0, s.put()), S_OK);
                ASSERT_EQ(WriteAll(s.get(), Pattern(150000, 6)), S_OK);
                s = nullptr;
                CopyInPlace(other, job);
                EXPECT_EQ(StgCheckOwnFile(root.get()), STG_E_NOTCURRENT);
                EXPECT_EQ(c.step(root.get()), STG_E_NOTCURRENT);
                // Once another's, always another's.
                EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_NOTCURRENT);
            } // released: a close without a commit cuts back to the committed length
            EXPECT_EQ(FileBytes(job), FileBytes(other));
        }
}

// The checks never take this program's own file for another's: after many
// commits, a revert, a commit whose sync failed after its header went out
// and one whose header could not be written, the next commit goes through;
// a copy over the file in place is then still found.
TEST(OwnFileGuard, OwnCommitsAndFailedCommitsStayThisProgramsFile)
{
    auto disk = std::make_shared<FlakyDisk>();
    auto guard = std::make_shared<storage::OwnFileGuard>(disk);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnFileIo(guard, kCreate, root.put()), S_OK);
    Tree tree;
    for (std::uint32_t i = 0; i < 8; ++i) {
        tree["s" + std::to_string(i)] = Pattern(700 * i + 10, i);
        WriteTree(root.get(), tree);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK) << i;
        ASSERT_EQ(guard->Check(), S_OK) << i;
    }
    WriteTree(root.get(), {{"gone", Pattern(9000, 20)}});
    ASSERT_EQ(root->Revert(), S_OK);
    const std::vector<std::uint8_t> committed = disk->file.bytes;

    tree["t"] = Pattern(12000, 21);
    WriteTree(root.get(), tree);
    // The sync before the header goes through, the one after it fails: the
    // disk holds the new header, which the last commit did not make live.
    disk->syncsBeforeFailure = 1;
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
    disk->syncsBeforeFailure = -1;
    EXPECT_EQ(guard->Check(), S_OK);
    tree["u"] = Pattern(5000, 22);
    WriteTree(root.get(), tree);
    // The header cannot be written: the disk holds the one of before.
    disk->failHeader = true;
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
    disk->failHeader = false;
    EXPECT_EQ(guard->Check(), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(ReadTree(root.get()), tree);

    // The file of an earlier commit, copied back in place, is no longer
    // this program's either.
    disk->file.bytes = committed;
    EXPECT_EQ(guard->Check(), STG_E_NOTCURRENT);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK) << "nothing to commit writes nothing";
    WriteTree(root.get(), {{"v", Pattern(100, 23)}});
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_NOTCURRENT);
    EXPECT_EQ(disk->file.bytes, committed);
}

// Two programs start from one saved file (one works on a copy of it), each
// changes the same stream to other bytes of the same length and commits once;
// then the other's file is copied over this one's in place. Both commits
// wrote the same header and the same first directory sector but for what
// each commit marks as its own, so the next commit here is refused and the
// other's file stays as it is. Streams in the mini stream and of regular
// sectors, in files of both sector sizes.
TEST(OwnFileGuard, ACopyOfTheSameFileCommittedAlikeElsewhereIsAnothers)
{
    testsupport::TempDir dir;
    const std::string mine = dir.file("a.hvj"), theirs = dir.file("b.hvj");
    for (const ULONG sectorSize : {512u, 4096u})
        for (const std::size_t size : {std::size_t(6), std::size_t(6000), std::size_t(6100)}) {
            SCOPED_TRACE(std::to_string(size) + " " + std::to_string(sectorSize));
            MakeFile(mine,
                     {{"@Notes", Pattern(size, 1)},
                      {"#Group", Pattern(900, 2)},
                      {"People/p1", Pattern(6000, 3)}},
                     sectorSize);
            CopyInPlace(mine, theirs);
            auto other = Open(theirs);
            auto root = Open(mine);
            ASSERT_TRUE(other && root);
            WriteTree(other.get(), {{"@Notes", Pattern(size, 4)}});
            ASSERT_EQ(other->Commit(STGC_DEFAULT), S_OK);
            WriteTree(root.get(), {{"@Notes", Pattern(size, 5)}});
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
            CopyInPlace(theirs, mine);
            WriteTree(root.get(), {{"@Notes", Pattern(size, 6)}});
            EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_NOTCURRENT);
            root = nullptr;
            other = nullptr;
            EXPECT_EQ(FileBytes(mine), FileBytes(theirs));
        }
}

// A save writes its streams one after the other, and another program copies
// another job file over the open one in place between two of them, with no
// check asked for in between: the next write that reaches the file is
// refused, and so is the commit, and the other file stays as it is, byte
// for byte. The second write is one large write, or many small ones over a
// stream's own bytes that the storage gathers before they reach the file;
// files of both sector sizes.
TEST(OwnFileGuard, ACopyInPlaceBetweenTwoWritesOfOneSaveIsNeverWritten)
{
    testsupport::TempDir dir;
    const std::string job = dir.file("job.hvj"), other = dir.file("other.hvj");
    const Tree ours = {{"a", Pattern(300, 1)}, {"Images/i1/data", Pattern(90000, 2)}};
    MakeFile(other, {{"b", Pattern(5000, 3)}, {"Images/i9/data", Pattern(200000, 4)}});
    struct Case
    {
        const char* name;
        std::function<HRESULT(IStorage*)> write;
    };
    const Case cases[] = {
        {"OneLargeWrite",
         [](IStorage* root) {
             ComPtr<IStream> s;
             if (HRESULT hr = root->CreateStream("big", kChildMode, 0, 0, s.put()); FAILED(hr))
                 return hr;
             return WriteAll(s.get(), Pattern(300000, 5));
         }},
        {"SmallWritesOverItsOwnBytes",
         [](IStorage* root) {
             ComPtr<IStorage> image = OpenOrCreateStorage(root, "Images");
             image = OpenOrCreateStorage(image.get(), "i1");
             ComPtr<IStream> s;
             if (HRESULT hr = image->OpenStream("data", nullptr, kChildMode, 0, s.put());
                 FAILED(hr))
                 return hr;
             const auto bytes = Pattern(90000, 6);
             for (std::size_t at = 0; at < bytes.size(); at += 100) {
                 ULONG done = 0;
                 if (HRESULT hr = s->Write(bytes.data() + at, 100, &done); FAILED(hr))
                     return hr;
             }
             return S_OK;
         }},
    };
    for (const ULONG sectorSize : {512u, 4096u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(sectorSize));
            MakeFile(job, ours, sectorSize);
            {
                auto root = Open(job);
                ASSERT_TRUE(root);
                // The save's first write reaches the file.
                ComPtr<IStream> s;
                ASSERT_EQ(root->CreateStream("first", kChildMode, 0, 0, s.put()), S_OK);
                ASSERT_EQ(WriteAll(s.get(), Pattern(150000, 7)), S_OK);
                s = nullptr;
                CopyInPlace(other, job);
                HRESULT hr = c.write(root.get());
                if (SUCCEEDED(hr))
                    hr = root->Commit(STGC_DEFAULT);
                EXPECT_EQ(hr, STG_E_NOTCURRENT);
            }
            EXPECT_EQ(FileBytes(job), FileBytes(other));
        }
}
