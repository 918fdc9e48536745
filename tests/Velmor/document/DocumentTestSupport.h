#pragma once
// Builds a job's state straight into the document's lists, as a job file or
// an earlier session would have left it: nothing fires and the job is not
// marked modified. For setting up tests only; the program changes the job
// through the document's operations.
#include "ArchiveValues.h"
#include "EngineBitmaps.h"
#include "ObjectID.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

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

// --- the job file's elements as bytes

using Bytes = std::vector<std::uint8_t>;

inline Bytes Record(const std::function<void(mzr::Archive&)>& writer)
{
    mzr::TArchiveMemory ar;
    writer(ar);
    return Bytes(ar.GetData(), ar.GetData() + ar.GetSize());
}

// An orders table: subject "S1" ordered 2 + 3 copies (code 3) and one other item.
inline Bytes OrdersTable()
{
    return Record([](mzr::Archive& ar) {
        WriteArchiveWord(ar, 0x0100); // the stream
        WriteArchiveWord(ar, 0x0100); // the table
        ar.WriteValue(std::int32_t(1));
        WriteObjectID(ar, "S1");
        WriteArchiveWord(ar, 0x0100);
        ar.WriteValue(std::int32_t(1));
        WriteArchiveString(ar, "Package A");
        ar.WriteValue(std::int32_t(3));
        for (auto [code, qty] : {std::pair{3, 2}, std::pair{7, 9}, std::pair{3, 3}}) {
            ar.WriteValue(std::int32_t(code));
            WriteArchiveString(ar, "item");
            ar.WriteValue(std::int32_t(qty));
        }
    });
}

// Every stream below storage, by its path ("@Details/@Folders/@List").
inline void CollectStreams(IStorage* storage, const std::string& prefix,
                           std::map<std::string, Bytes>& out)
{
    ComPtr<IEnumSTATSTG> items;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, items.put()), S_OK);
    STATSTG stat;
    ULONG got = 0;
    while (items->Next(1, &stat, &got) == S_OK && got == 1) {
        const std::string path = prefix + stat.name;
        if (stat.type == STGTY_STORAGE) {
            ComPtr<IStorage> child;
            ASSERT_EQ(storage->OpenStorage(stat.name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                           nullptr, 0, child.put()),
                      S_OK);
            out[path + "/"] = {};
            CollectStreams(child.get(), path + "/", out);
        } else {
            ComPtr<IStream> stream;
            ASSERT_EQ(storage->OpenStream(stat.name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                          stream.put()),
                      S_OK);
            Bytes bytes(stat.cbSize);
            ULONG read = 0;
            if (!bytes.empty())
                stream->Read(bytes.data(), ULONG(bytes.size()), &read);
            out[path] = bytes;
        }
    }
}

inline std::map<std::string, Bytes> AllStreams(const std::string& path)
{
    ComPtr<IStorage> root;
    EXPECT_EQ(
        StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.put()),
        S_OK);
    std::map<std::string, Bytes> streams;
    if (root)
        CollectStreams(root.get(), "", streams);
    return streams;
}

// Puts bytes into a stream of the file at a path below the root ("@Orders/@Table")
// and commits.
inline void PutStream(const std::string& file, const std::string& path, const Bytes& bytes)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file, nullptr, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                             nullptr, 0, root.put()),
              S_OK);
    ComPtr<IStorage> storage = root;
    std::string rest = path;
    for (std::size_t slash; (slash = rest.find('/')) != std::string::npos;) {
        const std::string name = rest.substr(0, slash);
        ComPtr<IStorage> child;
        if (FAILED(storage->OpenStorage(name, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                        nullptr, 0, child.put()))) {
            ASSERT_EQ(storage->CreateStorage(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                             child.put()),
                      S_OK);
        }
        storage = child;
        rest = rest.substr(slash + 1);
    }
    ComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(rest, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    stream.put()),
              S_OK);
    ULONG written = 0;
    if (!bytes.empty()) {
        ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
    }
    stream.reset();
    storage.reset();
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}
