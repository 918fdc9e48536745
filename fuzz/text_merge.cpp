// Merges page values into an arbitrary template text, and reads arbitrary
// text styles. The input is the template text, then, each after a zero byte,
// the values of the fields "a", "b" and "s" (names compared without case;
// other names have no value). The merged text keeps its closing paragraph
// mark and is no longer than the template's literal text and the values
// allow; a style written back reads back to the same style.
#include "FuzzModel.h"
#include "Velmor/render/TextMerge.h"
#include "Velmor/render/TextStyleSpec.h"
#include "Velmor/subjects/InfoSource.h"
#include "TextNoCase.h"
#include "engine/Text.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class Values : public CInfoSource
{
public:
    explicit Values(std::vector<std::string> values) : m_Values(std::move(values)) {}

    bool LookupValue(const std::string* qualifier, const std::string& key, bool, Variant& out, int,
                     int) override
    {
        static const char* const Names[] = {"a", "b", "s"};
        if (qualifier)
            return false;
        for (std::size_t i = 0; i < m_Values.size() && i < 3; ++i) {
            if (EqualNoCase(key, Names[i])) {
                out = Variant::FromString(m_Values[i]);
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::string> m_Values;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzing::SetUpModel(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    const Bstr text = Bstr::FromUtf8(parts[0]);
    parts.erase(parts.begin());

    std::size_t values = 0;
    for (const std::string& value : parts) {
        values += Bstr::FromUtf8(value).Length();
        TextStyleSpec spec;
        spec.Parse(value);
        TextStyleSpec again;
        again.Parse(spec.Format());
        Check(again.Format() == spec.Format());
    }

    auto object = mzrImage::CreateObject<mzrImage::IText>(mzrImage::CLSID_TextObject);
    object->SetText(text, -1);
    const std::int32_t before = object->GetLength();
    Values source(std::move(parts));
    try {
        MergeTextObject(object.as<mzrImage::ITextMerge>().get(), source);
    } catch (const ComError&) {
        // an engine failure is the merge's way to stop
    }
    const std::int32_t after = object->GetLength();
    Bstr merged;
    object->GetTextRange(after - 1, 1, &merged);
    Check(after >= 1 && merged.Text() == u"\r");
    // Every value is inserted at most once per reference, and a reference
    // takes at least two characters of the template.
    Check(std::size_t(after) <= std::size_t(before) + std::size_t(before / 2 + 1) * values);
    return 0;
}
