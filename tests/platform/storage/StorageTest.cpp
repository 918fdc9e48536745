#include "platform/storage/CompoundFileLayout.h"
#include "platform/LittleEndian.h"
#include "platform/storage/Storage.h"
#include "platform/storage/WrittenSinceCommit.h"

#include "StorageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <fcntl.h>

using namespace stgtest;

void ExpectOutsideReadersAgree(const std::string& path, const Tree& tree);

namespace {

constexpr DWORD kCreate = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

const std::size_t kSizes[] = {0,    63,   64,   65,    511,     512,     513,
                              4095, 4096, 4097, 65536, 7087104, 7087616, 7100000};

std::uint32_t HeaderField(const std::string& path, std::size_t offset)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    std::uint8_t b[4] = {};
    std::fseek(f, long(offset), SEEK_SET);
    EXPECT_EQ(std::fread(b, 1, 4, f), 4u);
    std::fclose(f);
    return storage::Get32(b);
}

} // namespace

// Every size of the table, nested, through create, commit, reopen; then
// renames, deletions and rewrites shorter and longer, checked by us and by the
// outside readers.
TEST(Storage, SizeTableRoundTrip)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("sizes.hvj");
    Tree tree;
    std::uint32_t seed = 1;
    for (std::size_t size : kSizes) {
        tree["Level1/Level2/s" + std::to_string(size)] = Pattern(size, seed++);
        if (size < 70000)
            tree["flat" + std::to_string(size)] = Pattern(size, seed++);
    }
    for (int i = 0; i < 300; ++i)
        tree["Images/Img" + std::to_string(i) + "/data"] =
            Pattern(std::size_t(i * 13 % 3000), seed++);
    {
        auto root = Create(path);
        WriteTree(root.get(), tree);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_GT(HeaderField(path, cfb::hdr::kDifatSectors), 0u)
        << "a file of this size needs DIFAT sectors";
    {
        auto root = Open(path);
        ASSERT_EQ(ReadTree(root.get()), tree);

        // Renames, deletions, rewrites.
        ComPtr<IStorage> images;
        ASSERT_EQ(root->OpenStorage("Images", nullptr, kChildMode, nullptr, 0, images.put()), S_OK);
        for (int i = 0; i < 300; i += 3) {
            const std::string from = "Img" + std::to_string(i);
            ASSERT_EQ(images->RenameElement(from, "Renamed" + std::to_string(i)), S_OK);
            tree["Images/Renamed" + std::to_string(i) + "/data"] = tree["Images/" + from + "/data"];
            tree.erase("Images/" + from + "/data");
        }
        for (int i = 1; i < 300; i += 3) {
            ASSERT_EQ(images->DestroyElement("Img" + std::to_string(i)), S_OK);
            tree.erase("Images/Img" + std::to_string(i) + "/data");
        }
        images = nullptr;
        ASSERT_EQ(root->DestroyElement("flat4097"), S_OK);
        tree.erase("flat4097");
        Tree rewrites;
        for (std::size_t size : kSizes) {
            // Shorter, then longer: crossing the mini-stream cutoff both ways.
            const std::size_t shorter = size / 3, longer = size + 5000;
            rewrites["Level1/Level2/s" + std::to_string(size)] =
                Pattern(size % 2 ? shorter : longer, seed++);
        }
        rewrites["flat4096"] = Pattern(100, seed++);
        rewrites["flat63"] = Pattern(9000, seed++);
        for (auto& [k, v] : rewrites)
            tree[k] = v;
        WriteTree(root.get(), rewrites); // STGM_CREATE replaces the stream
        // A stream cut with SetSize and grown again reads zeros in the gap.
        ComPtr<IStream> s;
        ASSERT_EQ(root->OpenStream("flat65536", nullptr, kChildMode, 0, s.put()), S_OK);
        ASSERT_EQ(s->SetSize(1000), S_OK);
        ASSERT_EQ(s->SetSize(70000), S_OK);
        auto& v = tree["flat65536"];
        v.resize(1000);
        v.resize(70000, 0);
        s = nullptr;
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    EXPECT_EQ(ReadTree(Open(path, kRead).get()), tree);
    ExpectOutsideReadersAgree(path, tree);
}

TEST(Storage, ElementOperationsAndTheirCodes)
{
    testsupport::TempDir dir;
    auto root = Create(dir.file("ops.hvj"));
    ComPtr<IStream> s;
    ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStream("Header", kChildMode, 0, 0, s.put()), S_OK);
    ASSERT_EQ(WriteAll(s.get(), Pattern(10, 1)), S_OK);

    // Names: the format's limits and forbidden characters; lookups ignore case.
    struct NameCase
    {
        std::string name;
        HRESULT hr;
    } names[] = {{"", STG_E_INVALIDNAME},      {std::string(32, 'a'), STG_E_INVALIDNAME},
                 {std::string(31, 'a'), S_OK}, {"a/b", STG_E_INVALIDNAME},
                 {"a\\b", STG_E_INVALIDNAME},  {"a:b", STG_E_INVALIDNAME},
                 {"a!b", STG_E_INVALIDNAME},   {"\xff", STG_E_INVALIDNAME},
                 {"@Images-Group", S_OK},      {"HEADER", STG_E_FILEALREADYEXISTS}};
    for (const auto& c : names) {
        ComPtr<IStream> t;
        EXPECT_EQ(root->CreateStream(c.name, kChildMode, 0, 0, t.put()), c.hr) << c.name;
    }
    ComPtr<IStream> again;
    EXPECT_EQ(root->OpenStream("header", nullptr, kRead, 0, again.put()), STG_E_ACCESSDENIED)
        << "an element open elsewhere";
    s = nullptr;
    EXPECT_EQ(root->OpenStream("header", nullptr, kRead, 0, s.put()), S_OK);
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    s = nullptr;
    EXPECT_EQ(root->OpenStream("missing", nullptr, kRead, 0, s.put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->OpenStorage("Header", nullptr, kRead, nullptr, 0, sub.put()),
              STG_E_FILENOTFOUND);
    EXPECT_EQ(root->DestroyElement("missing"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->RenameElement("missing", "x"), STG_E_FILENOTFOUND);
    EXPECT_EQ(root->RenameElement("Header", "@Images-Group"), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->RenameElement("Header", "@Header"), S_OK);

    // An element destroyed under an open object leaves that object reverted.
    ASSERT_EQ(root->CreateStorage("Sub", kChildMode, 0, 0, sub.put()), S_OK);
    ASSERT_EQ(sub->CreateStream("In", kChildMode, 0, 0, s.put()), S_OK);
    ASSERT_EQ(root->DestroyElement("Sub"), S_OK);
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_REVERTED);
    EXPECT_EQ(sub->CreateStream("Other", kChildMode, 0, 0, s.put()), STG_E_REVERTED);

    // Class, state bits and times persist.
    const CLSID clsid = Guid("305D0C51-1111-2222-3333-444455556666");
    ASSERT_EQ(root->CreateStorage("Typed", kChildMode, 0, 0, sub.put()), S_OK);
    ASSERT_EQ(sub->SetClass(clsid), S_OK);
    ASSERT_EQ(sub->SetStateBits(0x5, 0xF), S_OK);
    sub = nullptr;
    const FILETIME when = 130000000000000000ull;
    ASSERT_EQ(root->SetElementTimes("Typed", &when, nullptr, &when), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root = nullptr;

    root = Open(dir.file("ops.hvj"), kRead | STGM_TRANSACTED);
    ASSERT_EQ(root->OpenStorage("TYPED", nullptr, kRead, nullptr, 0, sub.put()), S_OK);
    STATSTG st;
    ASSERT_EQ(sub->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.name, "Typed");
    EXPECT_EQ(st.clsid, clsid);
    EXPECT_EQ(st.grfStateBits, 0x5u);
    EXPECT_EQ(st.ctime, when);
    EXPECT_EQ(st.mtime, when);
    std::vector<std::string> listed;
    ComPtr<IEnumSTATSTG> e;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, e.put()), S_OK);
    while (e->Next(1, &st, nullptr) == S_OK)
        listed.push_back(st.name);
    EXPECT_EQ(listed, (std::vector<std::string>{"Typed", "@Header", "@Images-Group",
                                                std::string(31, 'a')}));
    // A read-only file refuses every change.
    EXPECT_EQ(root->CreateStream("New", kChildMode, 0, 0, s.put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStream("@Header", nullptr, kChildMode, 0, s.put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->DestroyElement("Typed"), STG_E_ACCESSDENIED);
}

TEST(Storage, StreamSeekSizeCloneAndCopy)
{
    testsupport::TempDir dir;
    auto root = Create(dir.file("stream.hvj"));
    ComPtr<IStream> s;
    ASSERT_EQ(root->CreateStream("S", kChildMode, 0, 0, s.put()), S_OK);
    const auto data = Pattern(10000, 3);
    ASSERT_EQ(WriteAll(s.get(), data), S_OK);
    std::uint64_t pos = 0;
    EXPECT_EQ(s->Seek(-100, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 9900u);
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    ComPtr<IStream> clone;
    ASSERT_EQ(s->Clone(clone.put()), S_OK);
    std::uint8_t buf[200];
    ULONG got = 0;
    ASSERT_EQ(clone->Read(buf, 200, &got), S_OK);
    EXPECT_EQ(got, 100u);
    EXPECT_TRUE(std::equal(buf, buf + 100, data.begin() + 9900));
    // Writing past the end leaves zeros in the gap.
    ASSERT_EQ(s->Seek(12000, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write("end", 3, nullptr), S_OK);
    auto expected = data;
    expected.resize(12000, 0);
    expected.insert(expected.end(), {'e', 'n', 'd'});
    EXPECT_EQ(ReadAll(clone.get()), expected);

    ComPtr<IStream> copy;
    ASSERT_EQ(root->CreateStream("Copy", kChildMode, 0, 0, copy.put()), S_OK);
    ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    std::uint64_t read = 0, written = 0;
    ASSERT_EQ(s->CopyTo(copy.get(), 1ull << 40, &read, &written), S_OK);
    EXPECT_EQ(read, expected.size());
    EXPECT_EQ(written, expected.size());
    EXPECT_EQ(ReadAll(copy.get()), expected);
}

// Nothing reaches the file before the root commits: releasing without commit
// and Revert drop everything, child storages' writes included.
TEST(Storage, TransactedReleaseAndRevertDiscard)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("t.hvj");
    const Tree before{{"@Header", Pattern(30, 1)}, {"@Details/Fields", Pattern(9000, 2)}};
    {
        auto root = Create(path);
        WriteTree(root.get(), before);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    const Tree changes{{"@Header", Pattern(50, 3)},
                       {"@Details/Fields", Pattern(100, 4)},
                       {"@Images-Group/Img/pic", Pattern(300000, 5)}};
    {
        auto root = Open(path);
        WriteTree(root.get(), changes);
        ASSERT_EQ(root->DestroyElement("@Details"), S_OK);
    }
    EXPECT_EQ(ReadTree(Open(path, kRead).get()), before);
    {
        auto root = Open(path);
        ComPtr<IStorage> details;
        ASSERT_EQ(root->OpenStorage("@Details", nullptr, kChildMode, nullptr, 0, details.put()),
                  S_OK);
        WriteTree(details.get(), {{"Fields", Pattern(100, 4)}, {"More", Pattern(10, 7)}});
        WriteTree(root.get(),
                  {{"@Header", Pattern(50, 3)}, {"@Images-Group/Img/pic", Pattern(300000, 5)}});
        ASSERT_EQ(root->Revert(), S_OK);
        EXPECT_EQ(details->CreateStream("x", kChildMode, 0, 0, nullptr), STG_E_INVALIDPOINTER);
        ComPtr<IStream> s;
        EXPECT_EQ(details->CreateStream("x", kChildMode, 0, 0, s.put()), STG_E_REVERTED);
        EXPECT_EQ(ReadTree(root.get()), before);
        // After a revert the storage goes on working.
        WriteTree(root.get(), {{"@Notes", Pattern(5, 6)}});
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    Tree after = before;
    after["@Notes"] = Pattern(5, 6);
    EXPECT_EQ(ReadTree(Open(path, kRead).get()), after);
}

// What a revert takes away: an element written since the last commit (made,
// or a stream of it rewritten, in regular or in mini sectors) is written; one
// that the commit holds untouched is not, nor is anything once reverted.
TEST(Storage, WrittenSinceCommitIsWhatARevertTakesAway)
{
    testsupport::TempDir dir;
    auto root = Create(dir.file("t.hvj"));
    const auto written = [&root](const char* name) {
        bool is = false;
        EXPECT_EQ(StgWrittenSinceCommit(root.get(), name, &is), S_OK) << name;
        return is;
    };
    WriteTree(root.get(), {{"Kept/big", Pattern(9000, 1)},
                           {"Kept/small", Pattern(100, 2)},
                           {"Small", Pattern(30, 3)},
                           {"Big", Pattern(9000, 4)},
                           {"Other/big", Pattern(9000, 5)}});
    EXPECT_TRUE(written("Kept")); // nothing committed yet
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    for (const char* name : {"Kept", "Small", "Big", "Other"})
        EXPECT_FALSE(written(name)) << name;
    WriteTree(root.get(), {{"New/pic", Pattern(300000, 6)},
                           {"Kept/small", Pattern(100, 7)},
                           {"Small", Pattern(30, 8)},
                           {"Big", Pattern(9000, 9)}});
    for (const char* name : {"New", "Kept", "Small", "Big"})
        EXPECT_TRUE(written(name)) << name;
    EXPECT_FALSE(written("Other"));
    bool is = false;
    EXPECT_EQ(StgWrittenSinceCommit(root.get(), "None", &is), STG_E_FILENOTFOUND);
    ASSERT_EQ(root->Revert(), S_OK);
    for (const char* name : {"Kept", "Small", "Big", "Other"})
        EXPECT_FALSE(written(name)) << name;
}

namespace {

struct timespec ModifiedTime(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

// Changes dropped (a revert, or a release without commit) leave the file as
// it was saved, its bytes and its modified time: pictures went into the file
// beyond its saved end, or into the free sectors its last commit left, before
// the revert took them away. A commit is the file's new saved state, and its
// time says so.
TEST(Storage, ChangesDroppedLeaveTheSavedFilesBytesAndTime)
{
    const auto picture = [](std::uint32_t seed) {
        return [seed](IStorage* root) {
            WriteTree(root, {{"@Images-Group/Img/pic", Pattern(900000, seed)}});
        };
    };
    struct Case
    {
        const char* name;
        bool whole; // saved whole (no free sector), else by a commit that left some
        std::function<void(IStorage*)> change;
        bool revert; // else released without commit
        bool sameTime;
    };
    const Case cases[] = {
        {"nothing written, revert", false, [](IStorage*) {}, true, true},
        {"a picture beyond the end, revert", true, picture(5), true, true},
        {"a picture beyond the end, released", true, picture(5), false, true},
        {"changed streams and a picture, revert", true,
         [](IStorage* root) {
             WriteTree(root, {{"@Header", Pattern(50, 3)},
                              {"@Images-Group/Img/pic", Pattern(300000, 6)}});
             ASSERT_EQ(root->DestroyElement("@Details"), S_OK);
         },
         true, true},
        {"a picture partly in the saved file's free sectors, revert", false, picture(6), true,
         true},
        {"pictures written twice over the free sectors, released", false,
         [&picture](IStorage* root) {
             picture(8)(root);
             ASSERT_EQ(root->DestroyElement("@Images-Group"), S_OK);
             WriteTree(root, {{"@Images-Group/Other/pic", Pattern(5000, 9)},
                              {"@Details/More", Pattern(70000, 10)}});
         },
         false, true},
        {"a commit, then revert", true,
         [](IStorage* root) {
             // The commit is the file's new saved state, with its own time.
             WriteTree(root, {{"@Images-Group/Img/pic", Pattern(300000, 7)}});
             ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("t.hvj");
        {
            auto root = c.whole ? Create(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE)
                                : Create(path);
            WriteTree(root.get(),
                      {{"@Header", Pattern(30, 1)}, {"@Details/Fields", Pattern(90000, 2)}});
            if (!c.whole)
                ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        // Saved long ago, so that any later write shows in the time.
        const struct timespec saved[2] = {{0, UTIME_OMIT}, {1500000000, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), saved, 0), 0);
        const std::vector<std::uint8_t> bytes = FileBytes(path);
        {
            auto root = Open(path);
            c.change(root.get());
            if (c.revert)
                ASSERT_EQ(root->Revert(), S_OK);
        }
        EXPECT_EQ(SameTime(ModifiedTime(path), saved[1]), c.sameTime);
        EXPECT_EQ(FileBytes(path) == bytes, c.sameTime);
    }
}

// Save as and Close and compact: CopyTo into a new file, transacted or direct.
TEST(Storage, CopyToAnotherFile)
{
    testsupport::TempDir dir;
    Tree tree{{"@Header", Pattern(30, 1)},
              {"@Orders/@Table", Pattern(800, 2)},
              {"@Images-Group/Img1/pic", Pattern(200000, 3)},
              {"@Images-Group/Img2/pic", Pattern(3000, 4)},
              {"#Group/list", Pattern(0, 5)}};
    auto root = Create(dir.file("a.hvj"));
    WriteTree(root.get(), tree);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root = nullptr;
    root = Open(dir.file("a.hvj"), STGM_READ | STGM_SHARE_EXCLUSIVE);

    ComPtr<IStorage> images;
    ASSERT_EQ(root->OpenStorage("@Images-Group", nullptr, kRead, nullptr, 0, images.put()), S_OK);
    EXPECT_EQ(root->CopyTo(0, nullptr, nullptr, images.get()), STG_E_ACCESSDENIED)
        << "a copy into itself";
    images = nullptr;

    auto saved = Create(dir.file("b.hvj"));
    ASSERT_EQ(root->CopyTo(0, nullptr, nullptr, saved.get()), S_OK);
    ASSERT_EQ(saved->Commit(STGC_DEFAULT), S_OK);
    saved = nullptr;
    EXPECT_EQ(ReadTree(Open(dir.file("b.hvj"), kRead).get()), tree);

    {
        auto compact =
            Create(dir.file("a.hvj.cmp"), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE);
        const std::vector<std::string> without{"#Group"};
        ASSERT_EQ(root->CopyTo(0, nullptr, &without, compact.get()), S_OK);
        // Direct mode: released without a commit, the copy stays.
    }
    tree.erase("#Group/list");
    EXPECT_EQ(ReadTree(Open(dir.file("a.hvj.cmp"), kRead).get()), tree);
}

// Creating over a file with content replaces it only when the new file
// commits (a direct one at the latest when it is released): until then the old
// file stays as it was, byte for byte. The replacement keeps the old file's
// permissions and leaves nothing beside it.
TEST(Storage, CreateOverAFileReplacesItOnlyAtCommit)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("job.hvj");
    const Tree before{{"@Header", Pattern(30, 1)}, {"@Notes", Pattern(9000, 2)}};
    const Tree after{{"@Header", Pattern(50, 3)}, {"Big", Pattern(70000, 4)}};
    constexpr DWORD kDirectCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
    const struct
    {
        const char* name;
        DWORD mode;
        bool revert, commit, replaced;
    } cases[] = {
        {"transacted, released", kCreate, false, false, false},
        {"transacted, reverted, committed", kCreate, true, true, true},
        {"transacted, committed", kCreate, false, true, true},
        {"direct, released", kDirectCreate, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto root = Create(path);
            WriteTree(root.get(), before);
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        const auto bytes = FileBytes(path);
        {
            auto root = Create(path, c.mode);
            WriteTree(root.get(), after);
            EXPECT_TRUE(FileBytes(path) == bytes) << "the old file changed before the commit";
            if (c.revert) {
                ASSERT_EQ(root->Revert(), S_OK);
                WriteTree(root.get(), after);
            }
            if (c.commit) {
                ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
            }
        }
        EXPECT_EQ(ReadTree(Open(path, kRead).get()), c.replaced ? after : before);
        EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"job.hvj"});
        struct stat st
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    // A target that became a folder meanwhile is not replaced: the commit fails,
    // and the storage, whose file went with it, refuses to go on.
    auto root = Create(path);
    WriteTree(root.get(), after);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_REVERTED);
    root = nullptr;
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"job.hvj"});
}

TEST(Storage, CreateOpenAndFileCodes)
{
    testsupport::TempDir dir;
    ComPtr<IStorage> s;
    EXPECT_EQ(StgOpenStorage(dir.file("none.hvj"), nullptr, kRead, nullptr, 0, s.put()),
              STG_E_FILENOTFOUND);
    EXPECT_EQ(StgOpenStorage(dir.file("no/none.hvj"), nullptr, kRead, nullptr, 0, s.put()),
              STG_E_PATHNOTFOUND);
    EXPECT_EQ(StgCreateDocfile(dir.file("no/none.hvj"), kCreate, 0, s.put()), STG_E_PATHNOTFOUND);
    EXPECT_EQ(StgIsStorageFile(dir.file("none.hvj")), STG_E_FILENOTFOUND);
    {
        FILE* f = std::fopen(dir.file("text.txt").c_str(), "w");
        std::fputs(std::string(600, 'x').c_str(), f);
        std::fclose(f);
    }
    EXPECT_EQ(StgIsStorageFile(dir.file("text.txt")), S_FALSE);
    EXPECT_EQ(StgOpenStorage(dir.file("text.txt"), nullptr, kRead, nullptr, 0, s.put()),
              STG_E_FILEALREADYEXISTS);
    // Without STGM_CREATE an existing file is kept.
    EXPECT_EQ(
        StgCreateDocfile(dir.file("text.txt"), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, s.put()),
        STG_E_FILEALREADYEXISTS);
    // With it, the file is replaced when the new one commits.
    EXPECT_EQ(StgCreateDocfile(dir.file("text.txt"), kCreate, 0, s.put()), S_OK);
    EXPECT_EQ(StgIsStorageFile(dir.file("text.txt")), S_FALSE);
    EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(StgIsStorageFile(dir.file("text.txt")), S_OK);
    s = nullptr;
    EXPECT_EQ(StgOpenStorage(dir.file("text.txt"), nullptr, STGM_READWRITE | STGM_READ | 3, nullptr,
                             0, s.put()),
              STG_E_INVALIDFLAG);
    EXPECT_EQ(StgCreateDocfile(dir.file("gone.hvj"), kCreate | STGM_DELETEONRELEASE, 0, s.put()),
              S_OK);
    s = nullptr;
    EXPECT_EQ(StgIsStorageFile(dir.file("gone.hvj")), STG_E_FILENOTFOUND);
}

// Streams rewritten from their start a few bytes at a time, as an archive
// writes a record, over the bytes the last commit keeps (in regular sectors
// and in the mini stream), then committed: their writes and the reads of
// their old sectors reach the file a block at a time, not once per write.
TEST(Storage, SmallWritesOverAStreamsOwnBytesReachTheFileInBlocks)
{
    struct CountingIo final : FileIo
    {
        MemoryFileIo file;
        std::uint64_t calls = 0, written = 0;
        HRESULT ReadAt(std::uint64_t o, void* b, std::size_t n, std::size_t* got) override
        {
            ++calls;
            return file.ReadAt(o, b, n, got);
        }
        HRESULT WriteAt(std::uint64_t o, const void* b, std::size_t n) override
        {
            ++calls;
            written += n;
            return file.WriteAt(o, b, n);
        }
        HRESULT Sync() override { return S_OK; }
        HRESULT Truncate(std::uint64_t size) override { return file.Truncate(size); }
        HRESULT Size(std::uint64_t* size) override { return file.Size(size); }
    };
    auto io = std::make_shared<CountingIo>();
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnFileIo(io, kCreate, root.put()), S_OK);
    WriteTree(root.get(), {{"Big", Pattern(100000, 1)}, {"Small", Pattern(3000, 2)}});
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);

    const Tree after = {{"Big", Pattern(100000, 3)}, {"Small", Pattern(3000, 4)}};
    io->calls = io->written = 0;
    for (const auto& [name, bytes] : after) {
        ComPtr<IStream> s;
        ASSERT_EQ(root->OpenStream(name, nullptr, kChildMode, 0, s.put()), S_OK);
        for (std::size_t at = 0; at < bytes.size(); at += 7) {
            ULONG done = 0;
            const ULONG n = ULONG(std::min<std::size_t>(7, bytes.size() - at));
            ASSERT_EQ(s->Write(bytes.data() + at, n, &done), S_OK) << name << " " << at;
        }
    }
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_LE(io->calls, 4 * io->written / 65536 + 100) << io->written << " bytes written";
    EXPECT_EQ(ReadTree(root.get()), after);
}
