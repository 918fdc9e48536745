#pragma once
// Helpers of the subjects tests: records to bytes and back, and the texts and
// codes of the failures they raise.
#include "Archive.h"
#include "MyException.h"
#include "SharedContainer.h"
#include "Velmor/subjects/RecordList.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace subjectstest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Written(const std::function<void(mzr::Archive&)>& writer)
{
    mzr::TArchiveMemory ar;
    writer(ar);
    return Bytes(ar.GetData(), ar.GetData() + ar.GetSize());
}

// Reads the bytes with reader; the number of bytes left over.
inline std::uint32_t ReadBack(const Bytes& bytes, const std::function<void(mzr::Archive&)>& reader)
{
    mzr::TArchiveMemory ar(bytes.data(), std::uint32_t(bytes.size()));
    reader(ar);
    return std::uint32_t(bytes.size()) - ar.GetPosition();
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A stored string of fewer than 255 bytes.
inline Bytes Str(const std::string& text)
{
    Bytes b{std::uint8_t(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// An object-ID record.
inline Bytes Id(const std::string& text)
{
    return Cat({{0x00, 0x01}, Str(text)});
}

inline Bytes U32(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// What f throws, short: "archive 7 DetailsFields(336)" (kind and position,
// when it has one), "my 80070057 DetailsFields(92)" (code and position), a
// standard exception's text, or "" when it throws nothing.
template <class F>
std::string Failure(F f)
{
    try {
        f();
    } catch (const mzr::TArchiveException& e) {
        const std::string text = e.what();
        const auto line = text.find('\n');
        return "archive " + std::to_string(e.GetKind()) +
               (line == std::string::npos ? "" : " " + text.substr(line + 1));
    } catch (const CMyException& e) {
        const std::string text = e.what();
        char code[16];
        std::snprintf(code, sizeof code, "%08X", unsigned(e.GetCode()));
        return std::string("my ") + code + " " + text.substr(text.rfind(' ') + 1);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

inline std::string Join(const SharedStringVector& ids)
{
    std::string all;
    for (const auto& id : *ids)
        all += (all.empty() ? "" : ",") + id;
    return all;
}

// The identifiers in a walk of the given order.
template <class List>
std::string Walk(const List& list, int order)
{
    std::string all;
    for (ListPosition pos = list.Begin(order); pos.valid; pos = list.Next(pos)) {
        if (!all.empty())
            all += ',';
        all += std::string_view(list.GetAt(pos).id);
    }
    return all;
}

// The empty values and details of a record, as stored.
inline const Bytes kNoValues = Cat({{0x00, 0x01}, U32(0)});
inline const Bytes kNoDetails = Cat({{0x00, 0x01}, {0x00, 0x01}, U32(0), kNoValues});

} // namespace subjectstest
