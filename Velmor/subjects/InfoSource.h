#pragma once
// Information sources: the objects that answer "@" tokens in templates,
// captions, tags and file names. The base turns a pattern into text or a
// token into a value through one lookup that each source implements; the
// subject and folder sources search the object's, its folders' and the job
// file's detail fields, then ask the job document.
#include "Velmor/subjects/DetailsValues.h"

#include <set>
#include <string>
#include <string_view>

// What a lookup asks for (the mode of LookupValue and ResolveDetailValue).
enum InfoLookupMode : int
{
    kLookupText = 0,    // the answer as text (VT_BSTR)
    kLookupGraphic = 1, // a value for the renderer: a job graphic's image
};

// Which picture of a job graphic a lookup gives (its option).
enum InfoLookupOption : int
{
    kLookupDraft = 0,
    kLookupFinal = 1, // any option other than kLookupDraft
};

class CInfoSource
{
public:
    virtual ~CInfoSource() = default;

    // qualifier: the text before the colon of a token with a parameter, or
    // null; key: the token, or its parameter; namesOnly: key was quoted (a
    // field name only); mode: an InfoLookupMode; option: an InfoLookupOption,
    // the draft-or-final choice of graphics. out is written only when the
    // answer is true.
    virtual bool LookupValueInContext(const void* context, const std::string* qualifier,
                                      const std::string& key, bool namesOnly, Variant& out,
                                      int mode, int option);
    virtual bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                             Variant& out, int mode, int option) = 0;
    // Reserved for sources that need more; nothing overrides them.
    virtual bool Reserved1() { return false; }
    virtual void Reserved2() {}
    virtual bool Reserved3() { return false; }
    virtual void Reserved4() {}

    // The pattern with "@@" made "@", a trailing "@" dropped, and each token
    // ("@name", "@\"name\"", "@<name>", "@qualifier:parameter") replaced by
    // its text; unknown tokens give nothing.
    std::string Expand(std::string_view pattern);
    // The value of one token (a leading "@" is optional); VT_EMPTY when
    // nothing answers.
    Variant Evaluate(std::string_view text, int option, const void* context = nullptr);
};

// What the subject and folder sources ask of the job document, which is an
// information source itself (its own LookupValue answers last).
class InfoSourceDocument : public CInfoSource
{
public:
    virtual bool SubjectExists(const std::string& subject) const = 0;
    virtual std::string GetSubjectHomeFolder(const std::string& subject) const = 0;
    virtual DetailFieldTable GetSubjectFields() const = 0;
    virtual DetailValues GetSubjectValues(const std::string& subject) const = 0;
    virtual std::string GetSubjectFirstName(const std::string& subject) const = 0;
    virtual std::string GetSubjectLastName(const std::string& subject) const = 0;
    virtual bool FolderExists(const std::string& folder) const = 0;
    virtual DetailFieldTable GetFolderFields() const = 0;
    virtual DetailValues GetFolderValues(const std::string& folder) const = 0;
    virtual std::string GetFolderName(const std::string& folder) const = 0;
    virtual std::string GetParentFolder(const std::string& folder) const = 0;
    virtual DetailFieldTable GetFileFields() const = 0;
    virtual DetailValues GetFileValues() const = 0;
    // A token over one object's details: mode kLookupText its text,
    // kLookupGraphic the job graphic its value names.
    virtual bool ResolveDetailValue(const DetailsData& details, const std::string& key,
                                    bool namesOnly, Variant& out, int mode, int option) = 0;
};

// A detail answer that counts: true with a non-empty value, given in out.
bool AnsweredByDetails(InfoSourceDocument& doc, const DetailsData& details, const std::string& key,
                       bool namesOnly, Variant& out, int mode, int option);
// The folder and its ancestors, each folder's details in turn, until one
// answers with a non-empty value. A folder met twice (a damaged tree with a
// loop) ends the walk.
bool AnsweredByFolderChain(InfoSourceDocument& doc, std::string folder, const std::string& key,
                           bool namesOnly, Variant& out, int mode, int option);

// The source of one subject. Its details are taken once, on the first
// lookup; later changes of the job are not seen.
class CItemInfoSource : public CInfoSource
{
public:
    CItemInfoSource(InfoSourceDocument* document, std::string subjectId, std::string imageId = {});

    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int mode, int option) override;

    const std::string& GetImageId() const { return m_ImageId; }

private:
    void Prepare();

    InfoSourceDocument* m_Document;
    std::string m_SubjectId;
    std::string m_ImageId; // kept with the source; no answer depends on it
    std::string m_HomeFolder;
    DetailsData m_SubjectDetails;
    DetailsData m_FolderDetails;
    DetailsData m_FileDetails;
    bool m_Prepared = false;
};

// The source of one folder.
class CFolderInfoSource : public CInfoSource
{
public:
    CFolderInfoSource(InfoSourceDocument* document, std::string folderId);

    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int mode, int option) override;

private:
    void Prepare();

    InfoSourceDocument* m_Document;
    std::string m_FolderId;
    DetailsData m_FolderDetails;
    DetailsData m_FileDetails;
    bool m_Prepared = false;
};
