#pragma once
// Builds a job's state straight into the document's lists, as a job file or
// an earlier session would have left it: nothing fires and the job is not
// marked modified. For setting up tests only; the program changes the job
// through the document's operations.
#include "ArchiveValues.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"

#include <string>

class CTheDocumentTestAccess
{
public:
    explicit CTheDocumentTestAccess(CTheDocument& document) : m_Doc(document) {}

    ImagesList& Images() { return m_Doc.Images().m_Images; }
    GroupsList& Groups() { return m_Doc.m_Groups; }
    CFoldersList& Folders() { return m_Doc.m_JobSubjects->m_Folders; }
    CItemsList& Subjects() { return m_Doc.m_JobSubjects->m_Subjects; }
    CObjectLinksOneMany& FolderTree() { return m_Doc.m_JobSubjects->m_FolderTree; }
    CObjectLinksOneMany& ImagesFolderLinks() { return m_Doc.m_JobSubjects->m_ImagesFolder; }
    CObjectLinksOneOne& FolderImageLinks() { return m_Doc.m_JobSubjects->m_FolderImage; }
    CObjectLinksManyMany& SubjectsFolderLinks() { return m_Doc.m_JobSubjects->m_SubjectsFolders; }
    CObjectLinksOneMany& SubjectsHomeLinks() { return m_Doc.m_JobSubjects->m_SubjectsHome; }
    CObjectLinksOneMany& FolderGroupLinks() { return m_Doc.m_JobSubjects->m_FolderGroups; }
    CObjectLinksOneMany& CompositeLinks() { return m_Doc.m_JobSubjects->m_Composites; }
    bool& IndexedImages() { return m_Doc.m_IndexedImages; }

private:
    CTheDocument& m_Doc;
};

// Spoils the picture data of a library item (its stream "-" + id in the
// library's storage) and keeps its framing: the item stays listed, and its
// picture cannot be read.
inline void DamageLibraryItem(CTheDocument& doc, IStorage* library, const std::string& id)
{
    ComPtr<IStream> stream = doc.OpenChildStream(library, "-" + id, false);
    mzr::TArchiveStream ar(stream.get());
    ar.Seek(10, 0);
    const std::uint8_t junk[16] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                   0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    ar.Write(junk, sizeof junk);
}
