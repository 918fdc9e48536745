// The job document as an information source: the date and time, the job's
// file name in its forms, and job graphics. The job's own detail fields are
// answered by the subject, folder and group-page sources, which hold them.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"

#include "LocaleFormat.h"
#include "OleDateTime.h"
#include "PathFunctions.h"
#include "TextFunctions.h"
#include "Velmor/subjects/DetailConversion.h"
#include "TextNoCase.h"

#include <QDateTime>

#include <cstdlib>

namespace {

COleDateTime ToOleDateTime(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    return COleDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                        time.second());
}

} // namespace

bool CTheDocument::GetDateTimeValue(const std::string& token, Variant& out) const
{
    std::string rest = token;
    const std::string name = SplitField(rest, '(');
    const int argument = std::atoi(rest.c_str());
    const QDateTime now = QDateTime::currentDateTime();
    std::string text;
    if (EqualNoCase(name, "date"))
        text = FormatShortDate(ToOleDateTime(now.addDays(argument)));
    else if (EqualNoCase(name, "time"))
        text = FormatTime(ToOleDateTime(now.addSecs(argument)));
    else
        return false;
    out = Variant::FromString(text);
    return true;
}

bool CTheDocument::GetFileNameValue(const std::string& token, Variant& out) const
{
    const std::string display = GetDisplayName();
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

// The scope "" or "*" asks for the date and time, "file" for the file name;
// without a scope both answer text, and a picture is a job graphic by name.
bool CTheDocument::LookupValue(const std::string* qualifier, const std::string& key,
                               bool /*namesOnly*/, Variant& out, int mode, int option)
{
    if (qualifier) {
        if (mode != 0)
            return false;
        if (qualifier->empty() || *qualifier == "*")
            return GetDateTimeValue(key, out);
        if (*qualifier == "file")
            return GetFileNameValue(key, out);
        return false;
    }
    if (mode == 0)
        return GetDateTimeValue(key, out) || GetFileNameValue(key, out);
    return !key.empty() && Images().LookupJobGraphic(key, option, out);
}

bool CTheDocument::ResolveDetailValue(const DetailsData& details, const std::string& key,
                                      bool namesOnly, Variant& out, int mode, int option)
{
    if (mode == 0)
        return details.LookupTokenText(key, namesOnly, out);
    if (mode != 1)
        return false;
    Variant value;
    if (!details.LookupTokenValue(key, namesOnly, value))
        return false;
    const std::string name =
        value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : DetailValueToText(value);
    return !name.empty() && Images().LookupJobGraphic(name, option, out);
}
