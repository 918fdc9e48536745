#pragma once
// The job's own merge tokens: "date" and "time" with an offset in days or
// seconds ("date(7)"), and the job's file name in its forms. The document's
// information source answers them with kind 0 only.
#include "platform/com/Variant.h"

#include <string>

class CTheDocument;

// "date" and "time", each with an optional offset in parentheses: today's
// short date or the time now, as text; false for any other token.
bool GetDateTimeValue(const std::string& token, Variant& out);
// "filename" or "jobfilename", "jobname" (without extension), "pathfilename"
// or "jobpathfilename" of the document's display name, as text; false for any
// other token.
bool GetFileNameValue(const CTheDocument& doc, const std::string& token, Variant& out);
