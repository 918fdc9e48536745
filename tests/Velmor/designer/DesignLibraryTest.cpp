/*
 * Exercises a DesignLibrary object on its own, without folder scans: entries are put in by hand
 * through AddOrUpdate, and the tests then walk them with cursors, update and remove them, and load
 * pages and cut marks from template files. The cursor tests use paths that need not exist, since
 * adding an entry does not open its file. The loading tests write real templates whose leaves
 * carry a "seed" number, so that a test can tell which file and which version a page came from.
 * Misuse is checked by error code and by the site named in the message.
 */
#include "Velmor/designer/DesignLibrary.h"

#include "DesignTestSupport.h"
#include "MyException.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace designtest;

namespace {

struct DesignDeleter
{
    void operator()(CDesignTemplate* d) const { delete d; }
};
using DesignPtr = std::unique_ptr<CDesignTemplate, DesignDeleter>;

// Expects call to raise CMyException with the code and a text that names the
// site ("Designs(243)").
template <class Call>
void ExpectMyError(HRESULT code, const std::string& site, Call&& call)
{
    // An exception of another type is not caught here and fails the test by leaving it.
    try {
        call();
        // Reached when call returns normally; the failure is recorded and the test goes on.
        ADD_FAILURE() << "no error, expected " << site;
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), code) << e.what();
        EXPECT_NE(std::string(e.what()).find(site), std::string::npos) << e.what();
    }
}

std::vector<std::string> Walk(DesignLibrary& library, DesignCursor cursor)
{
    std::vector<std::string> names;
    // Next gives an invalid cursor after the last entry, which ends the loop; GetName on such a
    // cursor would raise an error.
    for (; cursor.valid; cursor.Assign(library.Next(cursor)))
        names.push_back(cursor.GetName());
    return names;
}

void Add(DesignLibrary& library, const std::string& name, const std::string& folder,
         const std::string& description)
{
    // An empty folder makes a path such as "/t//alpha.hgt", which does no harm as the file is
    // never opened. Entries with different folders count as different files, even under one name.
    library.AddOrUpdate(name, "/t/" + folder + "/" + name + ".hgt", folder, description, "k", "p",
                        "s");
}

// A group template whose page holds one leaf marked with seed; with twins
// its two versions hold leaves marked 1 and 2.
void WriteGroupTemplate(const std::string& path, int seed, bool twins = false)
{
    DesignPtr d(CreateNewDesign(DesignGroup));
    ASSERT_TRUE(d);
    // Adds the leaf to a page that is still empty, so it becomes item 0, where SeedOf looks for
    // it.
    auto mark = [](const CompositePtr& page, int value) {
        ComPtr<IImage> leaf = NewLeaf();
        leaf->SetAttribute(Bstr::FromUtf8("seed"), Variant::FromI4(value));
        AddChild(page, leaf, TMzrFrame(UnitRelative, 0.5, 0.5, 1.0, 1.0));
    };
    if (twins) {
        // Splits the design into two versions before their pages are asked for. The seed argument
        // plays no part in this branch, so callers pass 0.
        d->MakeVersions();
        mark(d->GetCompositeVersion1(true), 1);
        mark(d->GetCompositeVersion2(true), 2);
    } else {
        mark(d->GetComposite(true), seed);
    }
    CutMarks marks;
    // A known value in the file, which the tests compare with what GetCutMarks returns.
    marks.SetOrientation(false);
    d->SetCutMarks(marks);
    ASSERT_TRUE(d->SaveAsPath(path));
}

std::int32_t SeedOf(const CompositePtr& page)
{
    Variant seed;
    // Needs a page with at least one item; for pages that may be empty the tests look at GetCount
    // instead.
    page->GetItemObject(Index(0))->GetAttribute(Bstr::FromUtf8("seed"), &seed);
    return seed.lVal();
}

class DesignLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearDesignSizes();
        LoadDesignSizes();
    }

    DesignLibrary m_Library;
};

} // namespace

TEST_F(DesignLibraryTest, IndicesCompareWithoutCaseAndKeepTheScansOrder)
{
    Add(m_Library, "Zeta", "b", "Same");
    Add(m_Library, "alpha", "", "");
    Add(m_Library, "Beta", "a/x", "same");
    // Comes from another path than the first Zeta, so it does not update that entry: the count
    // stays 4 and the description stays "Same".
    Add(m_Library, "ZETA", "c", "Other"); // the same name from another file: not listed
    Add(m_Library, "gamma", "B", "Apple");

    EXPECT_EQ(m_Library.GetCount(), 4u);
    EXPECT_TRUE(m_Library.HasDesign("zeta"));
    EXPECT_TRUE(m_Library.HasDesign("ALPHA"));
    EXPECT_FALSE(m_Library.HasDesign("delta"));
    EXPECT_EQ(m_Library.GetDescription("zEtA"), "Same");

    // Order 0 gives the entries as they were added, order 1 sorts them by description.
    EXPECT_EQ(Walk(m_Library, m_Library.Begin(0)),
              (std::vector<std::string>{"Zeta", "alpha", "Beta", "gamma"}));
    // Equal descriptions (without case) in the order the scan met them.
    EXPECT_EQ(Walk(m_Library, m_Library.Begin(1)),
              (std::vector<std::string>{"alpha", "gamma", "Zeta", "Beta"}));
    // Folders compare without case too: gamma was added under "B" and is found under "b".
    EXPECT_EQ(Walk(m_Library, m_Library.BeginInFolder("b")),
              (std::vector<std::string>{"Zeta", "gamma"}));
    EXPECT_EQ(Walk(m_Library, m_Library.BeginInFolder("")), (std::vector<std::string>{"alpha"}));
    EXPECT_FALSE(m_Library.BeginInFolder("none").valid);

    std::vector<std::string> folders;
    // An empty string both starts the walk and ends it, so alpha's empty folder is not reported.
    // "B" merges into "b", and "c" is absent because its one file was not listed.
    for (std::string f = m_Library.GetNextFolder(""); !f.empty(); f = m_Library.GetNextFolder(f))
        folders.push_back(f);
    EXPECT_EQ(folders, (std::vector<std::string>{"a/x", "b"}));
}

TEST_F(DesignLibraryTest, ARewrittenFileMovesToTheEndOfItsNewDescription)
{
    Add(m_Library, "one", "f", "A");
    Add(m_Library, "two", "f", "B");
    Add(m_Library, "three", "f", "B");
    // The same path as the first entry, so this updates it. By description it now follows two and
    // three, which had "B" before it; in order 0 it keeps the first place.
    m_Library.AddOrUpdate("one", "/t/f/one.hgt", "ignored", "B", "k2", "p2", "s2");

    EXPECT_EQ(Walk(m_Library, m_Library.Begin(1)),
              (std::vector<std::string>{"two", "three", "one"}));
    EXPECT_EQ(Walk(m_Library, m_Library.Begin(0)),
              (std::vector<std::string>{"one", "two", "three"}));
    const DesignLibraryEntry& one = m_Library.Begin(0).GetEntry();
    EXPECT_EQ(one.m_Folder, "f"); // folder and place stay
    EXPECT_EQ(one.m_Key, "k2");
    EXPECT_EQ(one.m_SizeCode, "s2");

    // Removing keeps the folder for GetNextFolder until the library is cleared.
    m_Library.Remove(one);
    // With one gone, the first by description is two; three remains for the lookup below, which
    // finds folder "f" under "F".
    m_Library.Remove(m_Library.Begin(1).GetEntry());
    m_Library.Remove(m_Library.BeginInFolder("F").GetEntry());
    EXPECT_TRUE(m_Library.IsEmpty());
    EXPECT_FALSE(m_Library.Begin(1).valid);
    EXPECT_EQ(m_Library.GetNextFolder(""), "f");
    m_Library.Clear();
    EXPECT_EQ(m_Library.GetNextFolder(""), "");
}

TEST_F(DesignLibraryTest, BadCursorsOrdersAndNamesGiveTheirErrors)
{
    // Beginning a walk in an empty library is no error: it gives an invalid cursor, and reading
    // from that is what raises one.
    const DesignCursor none = m_Library.Begin(0);
    EXPECT_FALSE(none.valid);
    EXPECT_FALSE(m_Library.Begin(1).valid);
    ExpectMyError(E_HANDLE, "Designs(102)", [&] { (void)none.GetName(); });
    ExpectMyError(E_INVALIDARG, "Designs(243)", [&] { m_Library.Begin(2); });
    Add(m_Library, "one", "", "");
    DesignCursor bad = m_Library.Begin(0);
    // The cursor stays valid and still refers to an entry; with its order outside 0 and 1,
    // GetEntry and Next refuse it with different codes.
    bad.order = 7;
    ExpectMyError(E_UNEXPECTED, "Designs(112)", [&] { (void)bad.GetEntry(); });
    ExpectMyError(E_INVALIDARG, "Designs(271)", [&] { m_Library.Next(bad); });
    ExpectMyError(E_INVALIDARG, "Designs(383)", [&] { m_Library.GetDescription("two"); });
    ExpectMyError(E_INVALIDARG, "Designs(307)",
                  [&] { m_Library.GetDesignObject("two", true, false); });
    ExpectMyError(E_INVALIDARG, "Designs(419)", [&] { m_Library.GetCutMarks("two"); });
}

TEST_F(DesignLibraryTest, DesignObjectsAreIndependentCopiesOfTheCurrentFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("page.hgt");
    WriteGroupTemplate(path, 5);
    m_Library.AddOrUpdate("page", path, "", "page", "", "", "");

    const CompositePtr first = m_Library.GetDesignObject("page", true, false);
    // The flag picks version 1 or 2. This template has no versions, so both calls give the same
    // page, as two separate objects.
    const CompositePtr second = m_Library.GetDesignObject("page", false, false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(SeedOf(first), 5);
    // Emptying one copy must change neither the other copy nor the page the library hands out
    // next.
    first->RemoveAll();
    EXPECT_EQ(second->GetCount(), 1);
    EXPECT_EQ(m_Library.GetDesignObject("page", true, false)->GetCount(), 1);
    EXPECT_FALSE(m_Library.GetCutMarks("page").GetOrientation());

    // Rewritten: the next use loads the new file.
    std::filesystem::remove(path);
    WriteGroupTemplate(path, 0, true);
    // Tells the library about the new file under the same path. The template now has two versions,
    // and the flag gives seed 1 or 2.
    m_Library.AddOrUpdate("page", path, "", "page", "", "", "");
    EXPECT_EQ(SeedOf(m_Library.GetDesignObject("page", true, false)), 1);
    EXPECT_EQ(SeedOf(m_Library.GetDesignObject("page", false, false)), 2);
    EXPECT_EQ(first->GetCount(), 0); // a copy outlives the change
}

// A file written over in place after the design was read (as a copy onto it
// does) is read again whole: the version not yet loaded and the cut marks
// come from the same file.
TEST_F(DesignLibraryTest, AFileWrittenOverInPlaceIsReadAgainWhole)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("page.hgt"), other = dir.file("other.hgt");
    WriteGroupTemplate(path, 0, true);
    {
        DesignPtr d(CreateNewDesign(DesignGroup));
        d->MakeVersions();
        // The second file differs in everything checked below: version 1 is empty, version 2 has
        // seed 7 and the orientation is true. Any part kept from the first file would show.
        d->GetCompositeVersion1(true)->RemoveAll();
        ComPtr<IImage> leaf = NewLeaf();
        leaf->SetAttribute(Bstr::FromUtf8("seed"), Variant::FromI4(7));
        AddChild(d->GetCompositeVersion2(true), leaf, TMzrFrame(UnitRelative, 0.5, 0.5, 1.0, 1.0));
        CutMarks marks;
        marks.SetOrientation(true);
        d->SetCutMarks(marks);
        ASSERT_TRUE(d->SaveAsPath(other));
    }
    m_Library.AddOrUpdate("page", path, "", "page", "", "", "");
    EXPECT_EQ(SeedOf(m_Library.GetDesignObject("page", true, false)), 1);
    EXPECT_FALSE(m_Library.GetCutMarks("page").GetOrientation());
    // No AddOrUpdate follows, so the library has to notice by itself that the file has changed.
    testsupport::WriteFileBytes(path, testsupport::ReadFileBytes(other));
    EXPECT_EQ(SeedOf(m_Library.GetDesignObject("page", false, false)), 7);
    EXPECT_TRUE(m_Library.GetCutMarks("page").GetOrientation());
    // Version 1 was loaded from the old file with one leaf; the count of 0 shows that it was
    // replaced as well.
    EXPECT_EQ(m_Library.GetDesignObject("page", true, false)->GetCount(), 0);
}

// A listed design whose file is gone gives neither cut marks nor an object:
// default marks would print the job with wrong cuts unnoticed.
TEST_F(DesignLibraryTest, AFileThatCannotBeOpenedGivesNoCutMarksAndNoObject)
{
    testsupport::TempDir dir;
    // The entry is accepted although there is no such file; the error comes when the design is
    // used.
    m_Library.AddOrUpdate("gone", dir.file("gone.hgt"), "", "gone", "", "", "");
    // The second round shows that a failed load leaves nothing behind that a later call would
    // return as a design.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ExpectMyError(E_POINTER, "SmartPtr(132)", [&] { m_Library.GetCutMarks("gone"); });
        ExpectMyError(E_POINTER, "SmartPtr(132)",
                      [&] { m_Library.GetDesignObject("gone", true, false); });
    }
    // Each call tries the file again.
    WriteGroupTemplate(dir.file("gone.hgt"), 9);
    // The file now exists, and the entry works without being added again.
    EXPECT_EQ(SeedOf(m_Library.GetDesignObject("gone", true, false)), 9);
}
