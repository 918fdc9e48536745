// The job document as an information source: the date and time and the job's
// file name in its forms (MergeTokens.h), and job graphics. The job's own detail fields are
// answered by the subject, folder and group-page sources, which hold them.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"

#include "Velmor/subjects/InfoSource.h"

#include "LocaleFormat.h"
#include "OleDateTime.h"
#include "PathFunctions.h"
#include "TextFunctions.h"
#include "Velmor/document/MergeTokens.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/DetailTokens.h"
#include "TextNoCase.h"

#include <QDateTime>

#include <cstdlib>

// The scope "" or "*" asks for the date and time, "file" for the file name;
// without a scope both answer text, and a picture is a job graphic by name.
bool CTheDocument::LookupValue(const std::string* qualifier, const std::string& key,
                               bool /*namesOnly*/, Variant& out, int mode, int option)
{
    if (qualifier) {
        if (mode != kLookupText)
            return false;
        if (qualifier->empty() || *qualifier == "*")
            return GetDateTimeValue(key, out);
        if (*qualifier == "file")
            return GetFileNameValue(*this, key, out);
        return false;
    }
    if (mode == kLookupText)
        return GetDateTimeValue(key, out) || GetFileNameValue(*this, key, out);
    return !key.empty() && Images().LookupJobGraphic(key, option, out);
}

bool CTheDocument::ResolveDetailValue(const DetailsData& details, const std::string& key,
                                      bool namesOnly, Variant& out, int mode, int option)
{
    if (mode == kLookupText)
        return details.LookupTokenText(key, namesOnly, out);
    if (mode != kLookupGraphic)
        return false;
    Variant value;
    if (!details.LookupTokenValue(key, namesOnly, value))
        return false;
    const std::string name =
        value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : DetailValueToText(value);
    // A graphic field's value is meant as a graphic: one that gives none is
    // told.
    const std::string id = ResolveDetailToken(key, namesOnly, details.fields).id;
    const bool graphic = !id.empty() && details.fields.GetField(id).type == dftGraphic;
    return !name.empty() && Images().LookupJobGraphic(name, option, out, graphic);
}
