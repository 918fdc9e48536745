/*
 * Answers "@" tokens by asking a series of detail tables and, last, the job document. Expand and
 * Evaluate split a pattern or a single token into qualifier and key and pass them to the source's
 * lookup. The subject and folder sources copy their details on the first lookup and search that
 * copy afterwards, while the folder chain is read from the document anew whenever a search gets
 * that far.
 */
#include "Velmor/subjects/InfoSource.h"

#include "Velmor/subjects/DetailTokens.h"
#include "TextNoCase.h"

namespace {

DetailsData MakeDetails(const DetailFieldTable& fields, const DetailValues& values)
{
    DetailsData details;
    details.fields = fields;
    details.values = values;
    return details;
}

// The search that ends both sources' lookups: the object's own details, the
// folder chain from folder up, the job file's details, then the document.
bool SearchDetailsThenDocument(InfoSourceDocument& doc, const DetailsData& own,
                               const std::string& folder, const DetailsData& file,
                               const std::string& key, bool namesOnly, Variant& out, int mode,
                               int option)
{
    // The first non-empty answer wins, so a field left empty on the subject can come from its
    // folder or the job file. For a folder source, the chain starts at the folder whose copied
    // details were just searched.
    if (AnsweredByDetails(doc, own, key, namesOnly, out, mode, option) ||
        AnsweredByFolderChain(doc, folder, key, namesOnly, out, mode, option) ||
        AnsweredByDetails(doc, file, key, namesOnly, out, mode, option))
        return true;
    return doc.LookupValue(nullptr, key, namesOnly, out, mode, option);
}

} // namespace

bool AnsweredByDetails(InfoSourceDocument& doc, const DetailsData& details, const std::string& key,
                       bool namesOnly, Variant& out, int mode, int option)
{
    // A local value takes the answer, so that out stays untouched when the token resolves to an
    // empty value.
    Variant value;
    if (!doc.ResolveDetailValue(details, key, namesOnly, value, mode, option) || value.IsEmpty())
        return false;
    out = std::move(value);
    return true;
}

bool AnsweredByFolderChain(InfoSourceDocument& doc, std::string folder, const std::string& key,
                           bool namesOnly, Variant& out, int mode, int option)
{
    std::set<std::string> seen;
    const DetailFieldTable fields = doc.GetFolderFields();
    // The insert reports false for a folder already met: with 1 inside 2 and 2 inside 1, a walk
    // from 1 tries both once and stops. An empty parent ends it at the top.
    for (; !folder.empty() && seen.insert(folder).second; folder = doc.GetParentFolder(folder))
        if (AnsweredByDetails(doc, MakeDetails(fields, doc.GetFolderValues(folder)), key, namesOnly,
                              out, mode, option))
            return true;
    return false;
}

// The context is dropped here; a source whose answers depend on it overrides this method. Evaluate
// comes through here, while Expand calls LookupValue directly.
bool CInfoSource::LookupValueInContext(const void*, const std::string* qualifier,
                                       const std::string& key, bool namesOnly, Variant& out,
                                       int mode, int option)
{
    return LookupValue(qualifier, key, namesOnly, out, mode, option);
}

std::string CInfoSource::Expand(std::string_view pattern)
{
    std::string out;
    ExpandAtSigns(pattern, out, [&](std::string_view& cursor, std::string& text) {
        // ParseInfoToken advances the cursor past what it takes, so a colon that follows is now at
        // the front. "@file:Year" gives "file" as qualifier and "Year" as key.
        const InfoToken token = ParseInfoToken(cursor);
        InfoToken parameter;
        if (!cursor.empty() && cursor.front() == ':') {
            cursor.remove_prefix(1);
            parameter = ParseInfoToken(cursor);
        }
        if (token.text.empty() && parameter.text.empty())
            return;
        Variant value;
        const bool answered =
            parameter.text.empty()
                ? LookupValue(nullptr, token.text, token.quoted, value, kLookupText, kLookupDraft)
                : LookupValue(&token.text, parameter.text, parameter.quoted, value, kLookupText,
                              kLookupDraft);
        if (answered && value.vt() == VT_BSTR)
            text += value.bstrVal().ToUtf8();
    });
    return out;
}

Variant CInfoSource::Evaluate(std::string_view text, int option, const void* context)
{
    Variant value;
    // An empty text is still looked up, with an empty key; a lone "@" is not.
    if (text.empty())
        return LookupValueInContext(context, nullptr, std::string(), false, value, kLookupGraphic,
                                    option)
                   ? value
                   : Variant();
    if (text == "@")
        return Variant();
    if (text.front() == '@')
        text.remove_prefix(1);
    // The whole text first: "@First Name" names a field although the blank
    // would end a bare token.
    if (LookupValueInContext(context, nullptr, std::string(text), false, value, kLookupGraphic,
                             option))
        return value;
    std::string_view rest = text;
    const InfoToken token = ParseInfoToken(rest);
    InfoToken parameter;
    // A quoted token takes no parameter here, unlike in Expand.
    if (!token.quoted && !rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        parameter = ParseInfoToken(rest);
    }
    value = Variant();
    // "name:parameter" looks the parameter up in the context that name
    // gives; a lone token in the context itself.
    const bool qualified = !parameter.text.empty();
    const InfoToken& looked = qualified ? parameter : token;
    const bool answered =
        LookupValueInContext(context, qualified ? &token.text : nullptr, looked.text, looked.quoted,
                             value, kLookupGraphic, option);
    return answered ? value : Variant();
}

// The document is not owned and has to outlive the source; a null one makes LookupValue answer
// false.
CItemInfoSource::CItemInfoSource(InfoSourceDocument* document, std::string subjectId,
                                 std::string imageId)
    : m_Document(document), m_SubjectId(std::move(subjectId)), m_ImageId(std::move(imageId))
{
}

void CItemInfoSource::Prepare()
{
    if (m_Prepared)
        return;
    // Set before the existence test, so a subject missing on the first lookup is not loaded later:
    // its details, and the file's, stay empty, and unqualified keys can still reach the document.
    m_Prepared = true;
    InfoSourceDocument& doc = *m_Document;
    if (!doc.SubjectExists(m_SubjectId))
        return;
    m_HomeFolder = doc.GetSubjectHomeFolder(m_SubjectId);
    m_SubjectDetails = MakeDetails(doc.GetSubjectFields(), doc.GetSubjectValues(m_SubjectId));
    if (!m_HomeFolder.empty() && doc.FolderExists(m_HomeFolder))
        m_FolderDetails = MakeDetails(doc.GetFolderFields(), doc.GetFolderValues(m_HomeFolder));
    m_FileDetails = MakeDetails(doc.GetFileFields(), doc.GetFileValues());
}

bool CItemInfoSource::LookupValue(const std::string* qualifier, const std::string& key,
                                  bool namesOnly, Variant& out, int mode, int option)
{
    if (!m_Document || m_SubjectId.empty())
        return false;
    Prepare();
    InfoSourceDocument& doc = *m_Document;
    // A qualifier confines the lookup to one table: there is no fall back to the folder chain or
    // the document, and an empty value is not filtered out. "folder" means the home folder alone,
    // not its ancestors.
    if (qualifier) {
        if (EqualNoCase(*qualifier, "folder"))
            return doc.ResolveDetailValue(m_FolderDetails, key, namesOnly, out, mode, option);
        if (EqualNoCase(*qualifier, "file"))
            return doc.ResolveDetailValue(m_FileDetails, key, namesOnly, out, mode, option);
        return false;
    }
    // In graphic mode, or when the folder has no name, "folder" goes on as an ordinary key.
    if (mode == kLookupText && !m_HomeFolder.empty() && EqualNoCase(key, "folder")) {
        const std::string name = doc.GetFolderName(m_HomeFolder);
        if (!name.empty()) {
            out = Variant::FromString(name);
            return true;
        }
    }
    // A subject field called "name" comes before the composed one. Otherwise, in text mode, "Ann"
    // and "Lee" give "Ann Lee", and without a first name just "Lee".
    if (EqualNoCase(key, "name")) {
        if (doc.ResolveDetailValue(m_SubjectDetails, key, namesOnly, out, mode, option))
            return true;
        if (mode == kLookupText) {
            const std::string first = doc.GetSubjectFirstName(m_SubjectId);
            const std::string last = doc.GetSubjectLastName(m_SubjectId);
            out = Variant::FromString(first + (first.empty() ? "" : " ") + last);
            return true;
        }
    }
    return SearchDetailsThenDocument(doc, m_SubjectDetails, m_HomeFolder, m_FileDetails, key,
                                     namesOnly, out, mode, option);
}

CFolderInfoSource::CFolderInfoSource(InfoSourceDocument* document, std::string folderId)
    : m_Document(document), m_FolderId(std::move(folderId))
{
}

void CFolderInfoSource::Prepare()
{
    if (m_Prepared)
        return;
    m_Prepared = true;
    InfoSourceDocument& doc = *m_Document;
    // There is no existence test here, unlike in the subject source: the document is asked even
    // for an empty folder identifier.
    m_FolderDetails = MakeDetails(doc.GetFolderFields(), doc.GetFolderValues(m_FolderId));
    m_FileDetails = MakeDetails(doc.GetFileFields(), doc.GetFileValues());
}

bool CFolderInfoSource::LookupValue(const std::string* qualifier, const std::string& key,
                                    bool namesOnly, Variant& out, int mode, int option)
{
    if (!m_Document)
        return false;
    Prepare();
    InfoSourceDocument& doc = *m_Document;
    if (qualifier) {
        if (EqualNoCase(*qualifier, "file"))
            return doc.ResolveDetailValue(m_FileDetails, key, namesOnly, out, mode, option);
        return false;
    }
    // Answers in either mode and ends the lookup even with an empty text, so a field called
    // "folder" is not reached without a qualifier.
    if (EqualNoCase(key, "folder")) {
        out =
            Variant::FromString(m_FolderId.empty() ? std::string() : doc.GetFolderName(m_FolderId));
        return true;
    }
    return SearchDetailsThenDocument(doc, m_FolderDetails, m_FolderId, m_FileDetails, key,
                                     namesOnly, out, mode, option);
}
