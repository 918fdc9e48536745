/*
 * Turns a merge token into text by comparing its name without regard to case; each of the two
 * lookups returns false for a token it does not know and leaves the caller's value as it was, so
 * they can be tried in turn.
 */
#include "Velmor/document/MergeTokens.h"

#include "LocaleFormat.h"
#include "OleDateTime.h"
#include "PathFunctions.h"
#include "TextFunctions.h"
#include "TextNoCase.h"
#include "Velmor/document/TheDocument.h"

#include <QDateTime>

#include <cstdlib>

namespace {

// Milliseconds are dropped, as the target is built from whole seconds.
COleDateTime ToOleDateTime(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    return COleDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                        time.second());
}

} // namespace

bool GetDateTimeValue(const std::string& token, Variant& out)
{
    std::string rest = token;
    const std::string name = SplitField(rest, '(');
    // For "date(7)" the number is read from "7)" and stops at the parenthesis; text without a
    // leading number gives 0, which means now.
    const int argument = std::atoi(rest.c_str());
    const QDateTime now = QDateTime::currentDateTime();
    std::string text;
    // The time's offset is in seconds and wraps past midnight: "time(3600)" at 23:30 gives 00:30.
    if (EqualNoCase(name, "date"))
        text = FormatShortDate(ToOleDateTime(now.addDays(argument)));
    else if (EqualNoCase(name, "time"))
        text = FormatTime(ToOleDateTime(now.addSecs(argument)));
    else
        return false;
    out = Variant::FromString(text);
    return true;
}

bool GetFileNameValue(const CTheDocument& doc, const std::string& token, Variant& out)
{
    const std::string display = doc.GetDisplayName();
    std::string text;
    if (EqualNoCase(token, "filename") || EqualNoCase(token, "jobfilename"))
        text = GetFileNamePart(display);
    else if (EqualNoCase(token, "jobname"))
        text = GetFileTitlePart(display);
    else if (EqualNoCase(token, "pathfilename") || EqualNoCase(token, "jobpathfilename"))
        text = display;
    else
        return false;
    out = Variant::FromString(text);
    return true;
}
