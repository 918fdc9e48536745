#pragma once
// Builds a job's state straight into the document's lists, as a job file or
// an earlier session would have left it: nothing fires and the job is not
// marked modified. For setting up tests only; the program changes the job
// through the document's operations.
#include "ArchiveValues.h"
#include "EngineBitmaps.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"

#include <QColor>
#include <QImage>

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

// What the tests of jobs kept at an end look for: a subject "Adams", the
// notes, and a 640 x 480 image taken in (its streams in the job's storage
// only, until the job is saved). The job is marked modified.
inline void FillJobToKeep(CTheDocument& doc, const std::string& notes)
{
    SubjectRecord subject;
    subject.label = "Adams, Ann";
    const DetailFieldTable fields = doc.Subjects().GetSubjectFields();
    for (std::size_t i = 0; i < fields.GetCount(); ++i)
        if (fields.GetAt(i).special == dskLastName)
            subject.values.SetValue(fields.GetAt(i).id, Variant("Adams"));
    doc.Subjects().AddSubject(subject, "");
    QImage picture(640, 480, QImage::Format_RGB888);
    picture.fill(QColor(30, 120, 200));
    ImageRecord record;
    record.id =
        doc.Images()
            .StoreNewImage(testsupport::BitmapOf(picture).get(), false, ImageImportProcessing())
            .id;
    record.number = doc.Images().GetImagesList().GetCount() + 1;
    CTheDocumentTestAccess(doc).Images().Add(record);
    doc.SetNotes(notes);
    doc.SetModifiedFlag();
}

// Empty when the open job holds what FillJobToKeep put in, else what differs.
inline std::string KeptJobDiffers(CTheDocument& doc, const std::string& notes)
{
    const CItemsList& subjects = doc.Subjects().GetSubjectsList();
    if (subjects.GetCount() != 1 ||
        doc.Subjects().GetSubjectLastName(subjects.GetAt(subjects.Begin(0)).id) != "Adams")
        return "the subject";
    if (doc.GetNotes() != notes)
        return "the notes (" + std::to_string(doc.GetNotes().size()) + " bytes)";
    if (doc.Images().GetImagesList().GetCount() != 1)
        return "the images";
    const ComPtr<mzrImage::IBitmap> image =
        doc.Images().ReadImageBitmap(doc.Images().GetImagesList().GetAt(0).id, true);
    if (!image || image->GetWidth() != 640 || image->GetHeight() != 480)
        return "the image's picture";
    return {};
}
