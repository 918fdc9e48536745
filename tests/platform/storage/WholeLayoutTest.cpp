// A file written whole (a new file at its first commit, a direct one, a copy)
// holds no free sector: what its writes freed before that commit is filled by
// what came after, in the file and in the mini stream, and its size is its
// streams' sectors with its tables.
#include "platform/storage/Storage.h"

#include "OleLayout.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace stgtest;

namespace {

constexpr DWORD kTransacted = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kDirect = STGM_DIRECT | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// Streams written, then replaced shorter and longer (across the mini cutoff
// both ways) and destroyed, in the file and in the mini stream; gives the tree
// that stays.
Tree WriteWithChanges(IStorage* root, std::uint32_t seed)
{
    Tree first{{"Big/A", Pattern(40000, seed)},    {"Big/B", Pattern(9000, seed + 1)},
               {"s1", Pattern(100, seed + 2)},     {"s2", Pattern(3000, seed + 3)},
               {"Big/s3", Pattern(700, seed + 4)}, {"s4", Pattern(2000, seed + 5)},
               {"C", Pattern(30000, seed + 6)}};
    WriteTree(root, first);
    const Tree changed{{"Big/B", Pattern(5000, seed + 7)},
                       {"s2", Pattern(6000, seed + 8)},
                       {"Big/s3", Pattern(65, seed + 9)},
                       {"C", Pattern(3000, seed + 10)},
                       {"D", Pattern(1500, seed + 11)}};
    WriteTree(root, changed);
    EXPECT_EQ(OpenOrCreateStorage(root, "Big")->DestroyElement("A"), S_OK);
    EXPECT_EQ(root->DestroyElement("s1"), S_OK);
    Tree tree = first;
    tree.erase("Big/A");
    tree.erase("s1");
    for (const auto& [path, bytes] : changed)
        tree[path] = bytes;
    return tree;
}

} // namespace

TEST(WholeLayout, AFileWrittenWholeHoldsNoFreeSector)
{
    testsupport::TempDir dir;
    // A file with free space of its own: changed over several commits.
    const std::string holed = dir.file("holed.hvj");
    Tree holedTree;
    {
        auto root = Create(holed);
        for (std::uint32_t round = 0; round < 3; ++round) {
            holedTree = WriteWithChanges(root.get(), 10 * round);
            ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
    }
    ASSERT_GT(testsupport::ReadOleLayout(holed)["free"], 0) << "the source has no free sector";

    struct Case
    {
        const char* name;
        // Writes the file at path; gives the tree it holds.
        std::function<Tree(const std::string& path)> write;
    };
    const Case cases[] = {
        {"a transacted file replacing another",
         [&](const std::string& path) {
             WriteTree(Create(path).get(), {{"old", Pattern(50000, 99)}});
             auto root = Create(path, kTransacted);
             const Tree tree = WriteWithChanges(root.get(), 1);
             EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
             return tree;
         }},
        {"a new file replacing an empty one",
         [&](const std::string& path) {
             testsupport::WriteFileBytes(path, "");
             ComPtr<IStorage> root;
             EXPECT_EQ(StgCreateDocfileReplacing(path, kTransacted, root.put()), S_OK);
             // What a revert before the first commit drops is not in the file.
             WriteTree(root.get(), {{"dropped", Pattern(20000, 98)}});
             EXPECT_EQ(root->Revert(), S_OK);
             const Tree tree = WriteWithChanges(root.get(), 2);
             EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
             return tree;
         }},
        {"a direct file",
         [&](const std::string& path) {
             auto root = Create(path, kDirect);
             return WriteWithChanges(root.get(), 3);
         }},
        {"a temporary file made to be written whole",
         [&](const std::string& path) {
             testsupport::WriteFileBytes(path, "");
             ComPtr<IStorage> root;
             EXPECT_EQ(StgCreateDocfileWhole(path, kTransacted, root.put()), S_OK);
             const Tree tree = WriteWithChanges(root.get(), 4);
             EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
             return tree;
         }},
        {"a file that ends inside the mini stream, its last mini sector partly written",
         [&](const std::string& path) {
             auto root = Create(path, kDirect);
             Tree tree{{"big", Pattern(9000, 5)}, {"a", Pattern(100, 6)}, {"b", Pattern(300, 7)}};
             WriteTree(root.get(), tree);
             EXPECT_EQ(root->DestroyElement("a"), S_OK);
             tree.erase("a");
             return tree;
         }},
        {"a copy of a file with free space",
         [&](const std::string& path) {
             auto source = Open(holed, STGM_READ | STGM_SHARE_DENY_WRITE);
             auto root = Create(path, kDirect);
             EXPECT_EQ(source->CopyTo(0, nullptr, nullptr, root.get()), S_OK);
             return holedTree;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("whole.hvj");
        std::remove(path.c_str());
        const Tree tree = c.write(path);
        EXPECT_EQ(testsupport::WholeLayoutProblems(path), "");
        EXPECT_TRUE(ReadTree(Open(path, STGM_READ | STGM_SHARE_DENY_WRITE).get()) == tree);
    }
}
