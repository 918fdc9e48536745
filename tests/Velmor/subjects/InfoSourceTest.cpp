/*
 * Checks how "@" tokens in a text are replaced by details of a subject or folder. A fake document
 * supplies one subject in a folder within another folder, and the sources are asked to expand
 * patterns or evaluate single tokens against it. For a plain token the nearest folder with a value
 * wins over its parent and the job file. The same names are given different values at different
 * levels, so the answer shows where the search ended.
 */
#include "Velmor/subjects/InfoSource.h"

#include "TextNoCase.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Identifier and name are the same here, so the entries made by Values, which are keyed by
// identifier, belong to the fields of the same name.
DetailFieldTable Fields(std::initializer_list<const char*> names)
{
    DetailFieldTable t;
    for (const char* name : names) {
        DetailField f;
        f.id = name;
        f.name = name;
        t.Add(f);
    }
    return t;
}

DetailValues Values(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    DetailValues v;
    for (const auto& [id, text] : entries)
        v.SetValue(id, Variant::FromString(text));
    return v;
}

// A job with subjects in folders: "S" in "3B", inside "School"; the job file
// and the document answer last.
class FakeDocument : public InfoSourceDocument
{
public:
    DetailFieldTable subjectFields = Fields({"First Name", "Lastname", "Photo"});
    DetailFieldTable folderFields = Fields({"Teacher", "Room", "Motto"});
    // "Teacher" is a field of folders and file, with the values "Ms Grey", "Head" and "Nobody", so
    // each answer tells its origin. "Motto" above has no value at all and sends a search through
    // every parent folder.
    DetailFieldTable fileFields = Fields({"Photographer", "Teacher"});
    std::map<std::string, DetailValues> subjects{
        {"S", Values({{"First Name", "Ann"}, {"Lastname", "Baker"}, {"Photo", "pic"}})}};
    std::map<std::string, std::string> homes{{"S", "3B"}};
    std::map<std::string, std::pair<std::string, std::string>> folders{
        {"3B", {"Class 3B", "School"}}, {"School", {"", ""}}};
    std::map<std::string, DetailValues> folderValues{
        {"3B", Values({{"Teacher", "Ms Grey"}})},
        {"School", Values({{"Room", "Hall"}, {"Teacher", "Head"}})}};
    DetailValues fileValues = Values({{"Photographer", "Kim"}, {"Teacher", "Nobody"}});
    std::vector<std::string> asked; // keys that reached the document's own lookup

    bool LookupValue(const std::string*, const std::string& key, bool, Variant& out, int,
                     int) override
    {
        // Recorded before the key is examined, so that lookups without an answer are listed too.
        asked.push_back(key);
        if (!EqualNoCase(key, "jobname"))
            return false;
        out = Variant::FromString("Spring");
        return true;
    }
    bool SubjectExists(const std::string& s) const override { return subjects.count(s) != 0; }
    std::string GetSubjectHomeFolder(const std::string& s) const override
    {
        auto it = homes.find(s);
        return it == homes.end() ? std::string() : it->second;
    }
    DetailFieldTable GetSubjectFields() const override { return subjectFields; }
    // Throws std::out_of_range for an unknown subject, so a source has to ask SubjectExists first.
    DetailValues GetSubjectValues(const std::string& s) const override { return subjects.at(s); }
    std::string GetSubjectFirstName(const std::string&) const override { return "Ann"; }
    std::string GetSubjectLastName(const std::string&) const override { return "Baker"; }
    bool FolderExists(const std::string& f) const override { return folders.count(f) != 0; }
    DetailFieldTable GetFolderFields() const override { return folderFields; }
    DetailValues GetFolderValues(const std::string& f) const override
    {
        // Unlike an unknown subject, a folder without values gives an empty set, and the search
        // can go on to its parent.
        auto it = folderValues.find(f);
        return it == folderValues.end() ? DetailValues() : it->second;
    }
    std::string GetFolderName(const std::string& f) const override
    {
        auto it = folders.find(f);
        return it == folders.end() ? std::string() : it->second.first;
    }
    std::string GetParentFolder(const std::string& f) const override
    {
        // An empty result means there is no parent and ends the way up, as it does for "School".
        auto it = folders.find(f);
        return it == folders.end() ? std::string() : it->second.second;
    }
    DetailFieldTable GetFileFields() const override { return fileFields; }
    DetailValues GetFileValues() const override { return fileValues; }
    bool ResolveDetailValue(const DetailsData& details, const std::string& key, bool namesOnly,
                            Variant& out, int mode, int) override
    {
        // Text and graphic lookups go to different functions of the details; any other mode finds
        // nothing.
        if (mode == kLookupText)
            return details.LookupTokenText(key, namesOnly, out);
        return mode == kLookupGraphic && details.LookupTokenValue(key, namesOnly, out);
    }
};

} // namespace

TEST(InfoSourceTest, SubjectPatterns)
{
    FakeDocument doc;
    CItemInfoSource source(&doc, "S", "image");
    struct Case
    {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"@@", "@"},
        {"Total: @", "Total: "},
        {"@ x", " x"},
        {"@folder", "Class 3B"},
        {"@folder:Teacher", "Ms Grey"},
        {"@Teacher", "Ms Grey"},
        {"@Room", "Hall"},
        {"@file:Teacher|@Photographer", "Nobody|Kim"},
        {"@name", "Ann Baker"},
        {"@\"First Name\" @<Lastname>", "Ann Baker"},
        {"@other:Teacher|@unknown", "|"},
        {"@jobname!", "Spring!"},
        {"@:", ""},
    };
    // "@Room" has no value in "3B" and is found in the parent, as "Hall". "@file:Teacher" skips
    // the folders and gives "Nobody". An unknown name or prefix leaves nothing, so
    // "@other:Teacher|@unknown" shrinks to "|".
    for (const Case& c : cases)
        EXPECT_EQ(source.Expand(c.pattern), c.text) << c.pattern;
}

TEST(InfoSourceTest, EvaluateTriesTheWholeTextFirst)
{
    FakeDocument doc;
    CItemInfoSource source(&doc, "S");
    // The name has a space and no quotes. It is found because the whole text after "@" is tried as
    // one name; in a pattern the same field is written in quotes.
    EXPECT_EQ(source.Evaluate("@First Name", 0).bstrVal().ToUtf8(), "Ann");
    EXPECT_EQ(source.Evaluate("Photo", 0).bstrVal().ToUtf8(), "pic");
    EXPECT_EQ(source.Evaluate("@folder:Teacher", 0).bstrVal().ToUtf8(), "Ms Grey");
    EXPECT_TRUE(source.Evaluate("@", 0).IsEmpty());
    EXPECT_TRUE(source.Evaluate("@nothing", 0).IsEmpty());

    // A quoted token takes no parameter: only the names-only key x is asked.
    doc.asked.clear();
    source.Evaluate("@\"x\":y", 0);
    EXPECT_EQ(doc.asked, (std::vector<std::string>{"\"x\":y", "x"}));
}

TEST(InfoSourceTest, SubjectsWithoutDocumentOrRecordAnswerLittle)
{
    FakeDocument doc;
    EXPECT_EQ(CItemInfoSource(nullptr, "S").Expand("@Teacher"), "");
    // With an empty subject not even the document's own "jobname" is answered, unlike for the
    // unknown subject below.
    EXPECT_EQ(CItemInfoSource(&doc, "").Expand("@jobname"), "");
    // An unknown subject has no details, but the document still answers.
    EXPECT_EQ(CItemInfoSource(&doc, "X").Expand("@Teacher|@jobname"), "|Spring");
}

TEST(InfoSourceTest, ALoopInTheFolderTreeEndsTheSearch)
{
    FakeDocument doc;
    // "3B" and "School" are now each other's parent. No folder has a "Motto", so a search that
    // followed parents without a limit would never return.
    doc.folders["School"].second = "3B";
    CItemInfoSource source(&doc, "S");
    EXPECT_EQ(source.Expand("@Motto"), "");
}

TEST(InfoSourceTest, FolderSources)
{
    FakeDocument doc;
    CFolderInfoSource source(&doc, "3B");
    // For a folder source "@folder" is the folder's own name, but "@folder:Teacher" gives nothing,
    // where the subject's source gives "Ms Grey". The plain "@Teacher" below does find it.
    EXPECT_EQ(source.Expand("@folder|@file:Photographer|@folder:Teacher"), "Class 3B|Kim|");
    EXPECT_EQ(source.Expand("@Teacher|@Room|@jobname"), "Ms Grey|Hall|Spring");
    EXPECT_EQ(source.Evaluate("folder", 0).bstrVal().ToUtf8(), "Class 3B");
    // Without a folder the name is still a text value, not an empty Variant, so callers may treat
    // it as text.
    EXPECT_EQ(CFolderInfoSource(&doc, "").Evaluate("folder", 0).vt(), VT_BSTR);
}
