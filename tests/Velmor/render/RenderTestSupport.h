#pragma once
// An information source that answers from a table, for the tests of page
// filling and text merging.
#include "Velmor/subjects/InfoSource.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rendertest {

class TableSource : public CInfoSource
{
public:
    struct Question
    {
        std::optional<std::string> qualifier;
        std::string key;
        bool quoted = false;
        friend bool operator==(const Question&, const Question&) = default;
    };

    // Keys: "name", or "qualifier:name" for a question with a qualifier.
    std::map<std::string, Variant> values;
    std::vector<Question> asked;

    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int, int) override
    {
        asked.push_back(
            {qualifier ? std::optional<std::string>(*qualifier) : std::nullopt, key, namesOnly});
        const auto it = values.find(qualifier ? *qualifier + ":" + key : key);
        if (it == values.end())
            return false;
        out = it->second;
        return true;
    }
};

} // namespace rendertest
