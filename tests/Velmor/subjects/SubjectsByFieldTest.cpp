/*
 * Checks the map from a text field's values to subject identifiers. A small list is built through
 * one helper, mapped by field name and compared whole as pairs, so both the order of the keys and
 * the order among equal keys count.
 */
#include "Velmor/subjects/SubjectsByField.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// An empty variant stores no value at all, while Variant("") stores an empty text; the test needs
// both.
void Add(CItemsList& list, const std::string& id, const Variant& code)
{
    SubjectRecord s;
    s.id = id;
    if (!code.IsEmpty())
        s.values.SetValue("U", code);
    list.AddSubject(s);
}

std::vector<std::pair<std::string, std::string>> Entries(const SubjectsByFieldText& map)
{
    return {map.begin(), map.end()};
}

} // namespace

// The imports' key: the field's text as it stands; subjects without one are
// left out, and subjects sharing one keep the list's order.
TEST(SubjectsByFieldTest, SubjectsByTheTextOfTheirField)
{
    DetailFieldTable fields;
    DetailField code;
    code.id = "U";
    code.name = "Code";
    fields.Add(code);
    DetailField number;
    number.id = "N";
    number.name = "Number";
    number.type = dftInteger;
    fields.Add(number);
    CItemsList list;
    Add(list, "S3", Variant("b7"));
    Add(list, "S1", Variant("A7"));
    Add(list, "S2", Variant());
    Add(list, "S4", Variant(""));
    Add(list, "S5", Variant(std::int32_t(12)));
    Add(list, "S0", Variant("b7"));

    using Entry = std::pair<std::string, std::string>;
    // "code" finds the field named Code, and S3 stays before S0 under "b7" because it was added
    // first.
    EXPECT_EQ(Entries(MapSubjectsByFieldText(list, fields, "code")),
              (std::vector<Entry>{{"12", "S5"}, {"A7", "S1"}, {"b7", "S3"}, {"b7", "S0"}}));
    EXPECT_TRUE(MapSubjectsByFieldText(list, fields, "").empty());
    EXPECT_TRUE(MapSubjectsByFieldText(list, fields, "Gone").empty());
    EXPECT_TRUE(MapSubjectsByFieldText(list, fields, "Number").empty());
}
