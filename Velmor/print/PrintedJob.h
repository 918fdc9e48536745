#pragma once
// What printing reads from the job document and tells it: the copies a group
// prints, and the end of a print run.
#include <cstdint>
#include <map>
#include <string>

class CTheDocument;

// Prints of one group: per subject, and the prints tied to no subject.
struct GroupCopyCounts
{
    std::map<std::string, std::int32_t> subjects;
    std::int32_t other = 0;
};

// The prints of the group by its copies setting (the names' entries, one per
// subject of its folder, the subjects' ordered copies, or a fixed count) plus
// its extra copies; counts, when given, gets them per subject. An unknown group
// raises E_INVALIDARG.
std::int32_t CountGroupCopies(const CTheDocument& doc, const std::string& group,
                              GroupCopyCounts* counts = nullptr);

// A print run ended: the final masks and graphics it read are let go, and the
// document fires PostPrintEvent.
void AfterPrint(CTheDocument& doc);
