/*
 * Makes short codes from the first characters of people's first and last names and numbers the
 * codes that several people share. One pass over the ids fills a sorted map and counts each code;
 * a second pass over that map hands out the bare codes and the numbers, so the numbers follow the
 * names and not the order of ids.
 */
#include "Velmor/subjects/SubjectInitials.h"

#include "Velmor/subjects/DetailTokens.h"

#include <QString>

#include <cstdio>

namespace {

std::string Upper(const std::string& text)
{
    return QString::fromStdString(text).toUpper().toStdString();
}

// The first character of a UTF-8 text, whole; "-" for an empty text.
std::string FirstCharacter(const std::string& text)
{
    if (text.empty())
        return "-";
    std::size_t length = 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character: for É, stored as C3 89, length
    // becomes 2.
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return text.substr(0, length);
}

} // namespace

std::map<std::string, std::string> MakeUniqueInitials(const CItemsList& subjects,
                                                      const DetailFieldTable& fields,
                                                      const SharedStringVector& ids)
{
    std::map<std::string, std::string> ordered; // code TAB LAST+FIRST ID -> subject
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < ids.GetCount(); ++i) {
        const std::string& id = ids.GetAt(i);
        const DetailValues& values = subjects.GetSubject(id).values;
        const std::string first = GetFirstNameText(fields, values);
        const std::string last = GetLastNameText(fields, values);
        if (first.empty() && last.empty())
            continue;
        const std::string code = Upper(FirstCharacter(first) + FirstCharacter(last));
        // The id at the end keeps namesakes apart. Ann Lee and Al Long both have AL: LEE sorts
        // first and gets AL1, LONG gets AL2.
        ordered.emplace(code + '\t' + Upper(last) + Upper(first) + id, id);
        ++counts[code];
    }
    std::map<std::string, std::string> result;
    std::map<std::string, int> numbers;
    for (const auto& [sortKey, id] : ordered) {
        const std::string code = sortKey.substr(0, sortKey.find('\t'));
        if (counts[code] == 1) {
            result[id] = code;
        } else {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%s%d", code.c_str(), ++numbers[code]);
            result[id] = buffer;
        }
    }
    return result;
}
