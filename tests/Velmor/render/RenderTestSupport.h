#pragma once
// Information sources for the tests of page filling and text merging: one
// that answers texts from a table, and one that plays the group page, which
// answers image requests with the page's image and job graphics.
#include "Velmor/render/PageFill.h"
#include "Velmor/subjects/InfoSource.h"
#include "TextNoCase.h"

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

// Texts come from another source; image requests (mode 1) get the page's
// image for no name, else the job graphic that the name, or the text of the
// field it names, calls by name (compared without case).
class PageSource : public CInfoSource
{
public:
    explicit PageSource(CInfoSource& texts) : m_Texts(texts) {}

    ComPtr<mzrImage::IImage> pageImage;
    std::map<std::string, ComPtr<mzrImage::IImage>> graphics;
    // Per image request: the key, the page kind and the property map.
    struct ImageQuestion
    {
        std::string key;
        int kind = 0;
        ObjectPropertyMap properties;
    };
    std::vector<ImageQuestion> imageQuestions;

    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int mode, int option) override
    {
        return m_Texts.LookupValue(qualifier, key, namesOnly, out, mode, option);
    }
    bool LookupValueInContext(const void* context, const std::string* qualifier,
                              const std::string& key, bool namesOnly, Variant& out, int mode,
                              int option) override
    {
        if (mode != kLookupGraphic)
            return LookupValue(qualifier, key, namesOnly, out, mode, option);
        imageQuestions.push_back(
            {key, option,
             context ? *static_cast<const ObjectPropertyMap*>(context) : ObjectPropertyMap()});
        if (qualifier)
            return false;
        if (key.empty()) {
            if (!pageImage)
                return false;
            out = Variant::FromUnknown(ComPtr<IUnknown>(pageImage.get()));
            return true;
        }
        std::string name = key;
        Variant text;
        if (LookupValue(nullptr, key, namesOnly, text, kLookupText, kLookupDraft) &&
            text.vt() == VT_BSTR)
            name = text.bstrVal().ToUtf8();
        for (const auto& [graphicName, graphic] : graphics) {
            if (EqualNoCase(graphicName, name)) {
                out = Variant::FromUnknown(ComPtr<IUnknown>(graphic.get()));
                return true;
            }
        }
        return false;
    }

private:
    CInfoSource& m_Texts;
};

} // namespace rendertest
