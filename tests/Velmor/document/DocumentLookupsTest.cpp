/*
 * Checks what a document answers about its subjects: sort names, searches by unique value or typed
 * text, sorting by keys and by locale, and the making of initials codes. Each test starts from the
 * small job the fixture builds and adds its own subjects with Add; the id lists that come back
 * pass through List and are compared with a written-out order. Several tests read a result, change
 * a value, the field set-up or the locale, and read again, so that an answer kept from before the
 * change would show. The expected orders follow from the names, labels, ages and folders given to
 * Add and must be worked out again when those change.
 */
#include "DocumentEventLog.h"

#include "InLocale.h"
#include "Velmor/subjects/SubjectInitials.h"
#include "TextNoCase.h"
#include "Velmor/document/JobSubjects.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// Turns an id list into a plain vector that EXPECT_EQ can compare and print.
Strings List(const SharedStringVector& ids)
{
    // The list is dereferenced only when it holds something; an empty result becomes an empty
    // vector.
    return ids.GetCount() ? *ids : Strings();
}

class DocumentLookups : public ::testing::Test
{
protected:
    // The small job already holds subjects S1 and S2, so ids given to Add must differ from these,
    // and a test that wants only its own subjects removes them first.
    void SetUp() override { BuildSmallJob(doc); }

    // A subject with the given id, label, last, first name, code and age.
    void Add(const std::string& id, const std::string& label, const std::string& last,
             const std::string& first, const std::string& code = {}, int age = 0,
             const std::string& folder = {})
    {
        // Empty texts and an age of 0 leave their field unset instead of storing an empty or zero
        // value, so this helper cannot make a subject whose age is 0.
        SubjectRecord r;
        r.id = id;
        r.label = label;
        if (!last.empty())
            r.values.SetValue("L", Variant::FromString(last));
        if (!first.empty())
            r.values.SetValue("N", Variant::FromString(first));
        if (!code.empty())
            r.values.SetValue("C", Variant::FromString(code));
        if (age)
            r.values.SetValue("A", Variant(std::int32_t(age)));
        // With an empty folder the subject has no home folder; the folder sort and the text search
        // rely on that difference.
        doc.Subjects().AddSubject(r, folder);
    }

    CTheDocument doc;
};

} // namespace

TEST_F(DocumentLookups, SortNamesIgnoreSpacesStopsAndHyphensAndFollowValueChanges)
{
    Add("A", "a", "Mc Kay", "Ann-Marie");
    Add("B", "b", "McKay", "AnnMarie");
    EXPECT_EQ(doc.Subjects().GetSubjectSortName("A"), "McKay\tAnnMarie\t");
    EXPECT_EQ(doc.Subjects().GetSubjectSortName("A"), doc.Subjects().GetSubjectSortName("B"));
    // The sort name was read just above, so this write must replace an answer already given. "J.
    // R." loses its stops and its space and becomes the third part, JR.
    doc.Subjects().SetSubjectValue("A", "M", Variant("J. R."));
    EXPECT_EQ(doc.Subjects().GetSubjectSortName("A"), "McKay\tAnnMarie\tJR");
}

TEST_F(DocumentLookups, UniqueValuesIgnoreCaseAndFollowChanges)
{
    Add("A", "a", "Ames", "Al", "Ab-1");
    Add("B", "b", "Bell", "Bo", "AB-1");
    Add("C", "c", "Cole", "Cy", "x");
    // Unique values are not enforced: two subjects may share one, and the search then returns
    // both.
    EXPECT_EQ(List(doc.Subjects().FindSubjectsByUniqueValue("ab-1")), Strings({"A", "B"}));
    // B leaves the old value and is found under the new one, while A stays where it was.
    doc.Subjects().SetSubjectValue("B", "C", Variant("zz"));
    EXPECT_EQ(List(doc.Subjects().FindSubjectsByUniqueValue("AB-1")), Strings({"A"}));
    EXPECT_EQ(List(doc.Subjects().FindSubjectsByUniqueValue("ZZ")), Strings({"B"}));
    doc.Subjects().RemoveSubject("A");
    EXPECT_TRUE(List(doc.Subjects().FindSubjectsByUniqueValue("ab-1")).empty());
    EXPECT_TRUE(List(doc.Subjects().FindSubjectsByUniqueValue("")).empty());
}

// A new field set-up changes which field is the unique one and which hold the
// names: lookups and the name sort follow it at once.
TEST_F(DocumentLookups, UniqueValuesAndSortNamesFollowANewFieldSetup)
{
    Add("A", "a", "Ames", "Zoe", "K-1");
    Add("B", "b", "Zorn", "Al", "K-2");
    // The reads from here to the sort come before the new set-up on purpose: they give the
    // document a chance to keep answers that the set-up must then make void.
    doc.Subjects().SetSubjectValue("A", "M", Variant("B-7"));
    EXPECT_EQ(List(doc.Subjects().FindSubjectsByUniqueValue("k-1")), Strings({"A"}));
    EXPECT_EQ(doc.Subjects().GetSubjectSortName("A"), "Ames\tZoe\tB7");
    // Given as B, A so that the first sort has to swap them: Ames comes before Zorn.
    const SharedStringVector ids(Strings({"B", "A"}));
    EXPECT_EQ(List(doc.Subjects().SortSubjects(ids, CItemsSort())), Strings({"A", "B"}));

    // The first name becomes the last, the last the first; the middle name is the
    // new unique field and the code an ordinary one.
    DefaultDetailSetup setup = doc.Subjects().GetDetailSetup();
    // Only the roles change, the stored values stay. A still has Ames in L and Zoe in N, but now
    // sorts as Zoe, Ames; B sorts as Al, Zorn and so moves ahead of A. The third part of the sort
    // name is empty because no field has the middle name role any more.
    setup.subjectFields.RemoveAll();
    setup.subjectFields.Add({"L", "Lastname", dftText, "", "", dskFirstName});
    setup.subjectFields.Add({"N", "Firstname", dftText, "", "", dskLastName});
    setup.subjectFields.Add({"M", "Middle", dftText, "", "", dskUnique});
    setup.subjectFields.Add({"C", "Code", dftText, "", "", dskNone});
    setup.subjectFields.Add({"A", "Age", dftInteger, "", "", dskNone});
    // An assertion, because the checks below mean nothing if the set-up was not taken.
    ASSERT_TRUE(doc.Subjects().ApplyDetailSetup(setup));
    EXPECT_TRUE(List(doc.Subjects().FindSubjectsByUniqueValue("K-1")).empty());
    EXPECT_EQ(List(doc.Subjects().FindSubjectsByUniqueValue("b-7")), Strings({"A"}));
    EXPECT_EQ(doc.Subjects().GetSubjectSortName("A"), "Zoe\tAmes\t");
    EXPECT_EQ(List(doc.Subjects().SortSubjects(ids, CItemsSort())), Strings({"B", "A"}));
}

TEST_F(DocumentLookups, TextsTypedForAFolder)
{
    Add("A", "Tom", "Ames", "Tom", {}, 0, "F1");
    Add("B", "tom", "Bell", "Tom", {}, 0, "F3");
    Add("C", "Kim", "Cole", "Kim", {}, 0, "F3");
    // C lives in F3 and is only related to F1, so "COACH" typed for F1 can find it through the
    // relationship text alone.
    doc.Subjects().SetRelationship("C", "F1", "Coach");
    struct Case
    {
        const char* folder;
        const char* text;
        Strings found;
    };
    // The first step that finds something ends the search: "TOM" for F1 gives A only, although B
    // carries the same label, and both come back for F2, where neither earlier step matches.
    const Case cases[] = {
        {"F1", "COACH", {"C"}},    // relationship texts first
        {"F1", "TOM", {"A"}},      // then labels of the folder's own subjects
        {"F3", "tom", {"B"}},      //
        {"F2", "Tom", {"A", "B"}}, // then any label
        {"F1", "Kim", {"C"}},      //
        {"F1", "nobody", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(doc.Subjects().FindSubjectsForText(c.folder, c.text)), c.found)
            << c.folder << " " << c.text;
}

TEST_F(DocumentLookups, SortsByUpToFourKeys)
{
    doc.Subjects().RemoveSubject("S1");
    doc.Subjects().RemoveSubject("S2");
    Add("A", "d", "Smith", "Ann", {}, 10, "F3"); // Class F3
    Add("B", "c", "Jones", "Bo", {}, 12, "F1");  // Class F1
    Add("C", "b", "Smith", "Al", {}, 10);        // no home folder
    Add("D", "a", "Jones", "Bo", {}, 12, "F1");  // ties with B on names
    // 10, 9 and 9a are ids without a subject. They come first in each order below, by number and
    // not by character (9, 9a, 10), and a descending key does not move them. B and D tie on names,
    // so the order and length of this list can affect which of them comes first.
    const SharedStringVector ids(Strings({"A", "B", "C", "D", "10", "9", "9a"}));

    auto key = [](std::int32_t kind, const char* name, bool ascending = true) {
        ItemsSortKey k;
        k.kind = kind;
        k.fieldName = name;
        k.ascending = ascending;
        return k;
    };
    struct Case
    {
        const char* name;
        // Keys left out stay default-made and add nothing to the comparison, as the "default" case
        // with no key at all shows.
        std::array<ItemsSortKey, 4> keys;
        Strings order;
    };
    // For example, age descending puts B and D (12) before C and A (10); the labels then settle
    // each pair, a before c and b before d, which gives D, B, C, A.
    const Case cases[] = {
        // Names only (no key): last, first, middle, then the tag. B and D tie
        // throughout: the halving-gap shell sort moves D ahead of B.
        {"default", {}, {"9", "9a", "10", "D", "B", "C", "A"}},
        {"label", {key(kSortBySubject, "{label}")}, {"9", "9a", "10", "D", "C", "B", "A"}},
        {"age descending then label",
         {key(kSortBySubject, "Age", false), key(kSortBySubject, "{label}")},
         {"9", "9a", "10", "D", "B", "C", "A"}},
        // Unknown field: the sort name, once; a descending key reverses only itself.
        {"unknown field descending",
         {key(kSortBySubject, "Gone", false)},
         {"9", "9a", "10", "A", "C", "B", "D"}},
        {"image tokens compare equal",
         {key(kSortBySubject, "{image:no}")},
         {"9", "9a", "10", "D", "B", "C", "A"}},
        {"folder name, no folder last",
         {key(kSortByFolder, ""), key(kSortBySubject, "{label}", false)},
         {"9", "9a", "10", "B", "D", "A", "C"}},
        {"unused kinds skipped",
         {key(3, "Age"), key(kSortUnused, "Age")},
         {"9", "9a", "10", "D", "B", "C", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CItemsSort sort;
        sort.keys = c.keys;
        EXPECT_EQ(List(doc.Subjects().SortSubjects(ids, sort)), c.order);
    }

    // Keys of the caller: given the kind less 256 and the key's name.
    CItemsSort sort;
    // The labels of A to D run d, c, b, a, so descending order by label is A, B, C, D.
    sort.keys[0] = key(kSortByComparer + 3, "mine", false);
    std::vector<std::string> seen;
    const auto byLabel = [&](const std::string& a, const std::string& b, std::int32_t kind,
                             const std::string& name) {
        // Records what the sort passes in. The comparer itself answers in ascending order; turning
        // the result round for a descending key is left to the sort.
        seen.push_back(std::to_string(kind) + name);
        return CompareNoCase(doc.Subjects().GetSubjectLabel(a), doc.Subjects().GetSubjectLabel(b));
    };
    EXPECT_EQ(List(doc.Subjects().SortSubjects(SharedStringVector(Strings({"A", "B", "C", "D"})),
                                               sort, byLabel)),
              Strings({"A", "B", "C", "D"}));
    // Stops the test here if the comparer was never called, since seen[0] would not exist.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "3mine");
    // The names decide instead, Jones before Smith; the descending label key would have given C,
    // D.
    EXPECT_EQ(List(doc.Subjects().SortSubjects(SharedStringVector(Strings({"D", "C"})), sort)),
              Strings({"D", "C"})); // no comparer: the key is skipped
}

// Names, labels, text fields and folder names sort in the user's order,
// without regard to case.
TEST_F(DocumentLookups, TextsSortInTheUsersOrder)
{
    doc.Subjects().RemoveSubject("S1");
    doc.Subjects().RemoveSubject("S2");
    // Renames the folder straight in the folder store, so that the two home folders, Åland and
    // Class F3, change places between English and Swedish.
    CTheDocumentTestAccess(doc).Folders().SetName("F1", "Åland");
    Add("A", "zoe", "Zander", "Zoe", {}, 0, "F1");
    Add("B", "Åsa", "åström", "Åsa", {}, 0, "F3");
    Add("C", "ana", "Álvarez", "Ana");
    Add("D", "Al", "adams", "Al", {}, 0, "F3");
    Add("E", "Ola", "Ødegaard", "Ola", {}, 0, "F1");
    const SharedStringVector ids(Strings({"A", "B", "C", "D", "E"}));

    auto sortBy = [](std::int32_t kind, const char* name) {
        CItemsSort sort;
        sort.keys[0].kind = kind;
        sort.keys[0].fieldName = name;
        return sort;
    };
    struct Case
    {
        const char* locale;
        CItemsSort sort;
        Strings order;
    };
    // English and German sort Å with A and Ø with O, while Swedish puts both after Z. So åström
    // and Ødegaard stand before Zander in the first group and after it in Swedish. C has no home
    // folder and comes last in the folder sorts.
    const Case cases[] = {
        {"en_US", CItemsSort(), {"D", "C", "B", "E", "A"}},
        {"en_US", sortBy(kSortBySubject, "Lastname"), {"D", "C", "B", "E", "A"}},
        {"en_US", sortBy(kSortBySubject, "{label}"), {"D", "C", "B", "E", "A"}},
        // Åland before Class F3; then the names.
        {"en_US", sortBy(kSortByFolder, ""), {"E", "A", "D", "B", "C"}},
        {"sv_SE", CItemsSort(), {"D", "C", "A", "B", "E"}},
        {"sv_SE", sortBy(kSortBySubject, "Lastname"), {"D", "C", "A", "B", "E"}},
        {"sv_SE", sortBy(kSortBySubject, "{label}"), {"D", "C", "E", "A", "B"}},
        {"sv_SE", sortBy(kSortByFolder, ""), {"D", "B", "A", "E", "C"}},
        {"de_DE", CItemsSort(), {"D", "C", "B", "E", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.sort.keys[0].fieldName);
        // Must stay in scope until the sort has run. One document is sorted under changing
        // locales, so an order worked out for one must not carry over to the next.
        InLocale in(c.locale);
        EXPECT_EQ(List(doc.Subjects().SortSubjects(ids, c.sort)), c.order);
    }
}

TEST_F(DocumentLookups, InitialsCodes)
{
    Add("A", "", "Smith", "John");
    Add("B", "", "Scott", "Jane");
    Add("C", "", "Lee", "Ann");
    Add("D", "", "Lee", "");
    Add("E", "", "", "");
    Add("F", "", "smith", "john");
    Add("G", "", "Émile", "éva");
    // Codes are first initial, then last initial, in capitals, and a number is added only where
    // several subjects share them. The numbers follow the names and not the list: Scott is JS1
    // although B comes after A, and the two John Smiths, equal but for case, get 2 and 3 in list
    // order.
    const std::map<std::string, std::string> codes =
        MakeUniqueInitials(doc.Subjects().GetSubjectsList(), doc.Subjects().GetSubjectFields(),
                           SharedStringVector(Strings({"A", "B", "C", "D", "E", "F", "G"})));
    // A missing first name becomes a dash, and E, with no name at all, gets no entry. É is more
    // than one byte in UTF-8, so initials are taken by character, and é is raised to É.
    const std::map<std::string, std::string> expected = {
        {"A", "JS2"}, {"B", "JS1"}, {"C", "AL"}, {"D", "-L"}, {"F", "JS3"}, {"G", "ÉÉ"},
    };
    EXPECT_EQ(codes, expected);
}
