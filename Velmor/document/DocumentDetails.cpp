// The document's detail setup and its "@Details" storage: field tables, tag
// sets, the job's own values, the folders and subjects lists and their link
// tables.
#include "Velmor/document/JobSubjects.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"

#include "ArchiveStreamWriter.h"
#include "ArchiveValues.h"
#include "IdText.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/NewObjectId.h"
#include "Velmor/subjects/SubjectsErrors.h"

#include <functional>
#include <utility>

namespace {

// Moves the job's details between memory and the "@Details" storage, and replaces, swaps or
// empties them as a whole. Loading takes the field tables and tag sets first, then the job's own
// values, the folders, their link tables and the subjects; saving goes through the same streams in
// the same order. Both reach the link tables through the list LinkTables builds over the member
// tables, so stream names and order stand in one place. SetDetailSetup replaces the setup
// silently, while ApplyDetailSetup fires events and marks the document modified. The caches of
// sort names and unique values are reset or swapped together with the records they were made from.
constexpr std::uint16_t kDetailsVersion = 0x0100;
// Stands at the head of "@Attributes" when a third tag set, that of the images, follows the other
// two.
constexpr std::uint16_t kDetailsVersionWithImageTags = 0x0200;

// A link table and how it is stored.
struct LinkTable
{
    // Points to a string literal in LinkTables, so it needs no owner.
    const char* stream;
    // Lets SaveDetails leave out the stream of a table without links. Like the two functions
    // below, it refers to the caller's table, which must outlive this entry.
    std::function<bool()> isEmpty;
    std::function<void(mzr::Archive&)> write;
    std::function<void(mzr::Archive&)> read;
};

// An entry whose texts are empty does not count: a table may still hold keys and be empty here.
// The first entry with a text settles the answer.
bool RelationshipsEmpty(const CItemRelationships& table)
{
    for (const auto& [related, texts] : table.ByFirst()) {
        if (!texts.empty())
            return false;
    }
    return true;
}

// A new table of the same fields, each field stored without an identifier
// given a new one.
void GiveMissingIds(DetailFieldTable& table)
{
    // Looks first, so that a table whose fields have their identifiers is not rebuilt.
    bool missing = false;
    for (std::size_t i = 0; i < table.GetCount(); ++i)
        missing = missing || table.GetAt(i).id.empty();
    if (!missing)
        return;
    // Fields are added in their old order, and a field that has an identifier keeps it; the rest
    // of a renewed field stays as it was.
    DetailFieldTable renewed;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        DetailField field = table.GetAt(i);
        if (field.id.empty())
            field.id = NewObjectIdString();
        renewed.Add(field);
    }
    table = renewed;
}

} // namespace

// The eight link tables in their stored order.
static std::vector<LinkTable>
LinkTables(CObjectLinksOneMany& tree, CObjectLinksOneMany& imagesFolder,
           CObjectLinksOneOne& folderImage, CObjectLinksManyMany& subjects,
           CObjectLinksOneMany& subjectsHome, CItemRelationships& relationships,
           CObjectLinksOneMany& groups, CObjectLinksOneMany& composites)
{
    // Capturing t by reference binds to the caller's table, not to the lambda's parameter, so the
    // functions stay usable after oneMany has returned.
    auto oneMany = [](const char* stream, CObjectLinksOneMany& t) {
        return LinkTable{stream, [&t] { return t.IsEmpty(); },
                         [&t](mzr::Archive& ar) { WriteObjectLinksOneMany(ar, t); },
                         [&t](mzr::Archive& ar) { ReadObjectLinksOneMany(ar, t); }};
    };
    // LoadDetails and SaveDetails both walk this list. A table added here is read and written by
    // both, and changing a stream name makes the links in existing files go unread.
    return {
        oneMany("@Links", tree),
        oneMany("@Links#ImagesFolder", imagesFolder),
        {"@Links#FolderImage", [&folderImage] { return folderImage.SecondOf().empty(); },
         [&folderImage](mzr::Archive& ar) { WriteObjectLinksOneMany(ar, folderImage); },
         [&folderImage](mzr::Archive& ar) { ReadObjectLinksOneOne(ar, folderImage); }},
        {"@Links#Subjects", [&subjects] { return subjects.IsEmpty(); },
         [&subjects](mzr::Archive& ar) { WriteObjectLinksManyMany(ar, subjects); },
         [&subjects](mzr::Archive& ar) { ReadObjectLinksManyMany(ar, subjects); }},
        oneMany("@Links#SubjectsHome", subjectsHome),
        {"@Links#SubjectsRelationships",
         [&relationships] { return RelationshipsEmpty(relationships); },
         [&relationships](mzr::Archive& ar) { WriteItemRelationships(ar, relationships); },
         [&relationships](mzr::Archive& ar) { ReadItemRelationships(ar, relationships); }},
        oneMany("@Links#Groups", groups),
        oneMany("@Links#Composites", composites),
    };
}

// Takes the setup over without events and without marking the document modified; ApplyDetailSetup
// is the way for edits that views must hear of.
void JobSubjects::SetDetailSetup(const DefaultDetailSetup& setup)
{
    m_FileFields = setup.fileFields;
    m_FolderFields = setup.folderFields;
    m_SubjectFields = setup.subjectFields;
    m_ImageFields = setup.imageFields;
    m_FolderTags.Assign(setup.folderTags);
    m_SubjectTags.Assign(setup.subjectTags);
    m_ImageTags.Assign(setup.imageTags);
    // The identifiers go to the job's copies. The given setup stays as it is, so two jobs set up
    // from it get different identifiers for the same field if it had none.
    for (DetailFieldTable* table :
         {&m_FileFields, &m_FolderFields, &m_SubjectFields, &m_ImageFields})
        GiveMissingIds(*table);
    // Sort names and unique values made with the former fields would not fit the new ones.
    ResetSubjectCaches();
}

// Replaces the tables and tag sets that differ from the job's and tells the sinks about those.
// Returns whether anything was replaced; an unchanged setup fires nothing and does not mark the
// document.
bool JobSubjects::ApplyDetailSetup(const DefaultDetailSetup& edited)
{
    // The four tables are checked before the first is replaced, so a refused setup leaves the job
    // untouched and no event has gone out.
    for (const DetailFieldTable* table :
         {&edited.fileFields, &edited.folderFields, &edited.subjectFields, &edited.imageFields})
        if (!table->EachFieldHasItsOwnId())
            THROW_MY_EXCEPTION_AT(E_INVALIDARG, "DocumentDetails", 108);
    bool fieldsChanged = false;
    bool tagsChanged = false;
    auto replaceTable = [&](DetailFieldTable& mine, const DetailFieldTable& theirs,
                            const Event& event) {
        if (mine.IsEqual(theirs))
            return;
        mine = theirs;
        fieldsChanged = true;
        // The sort names and the unique values are read through the fields'
        // kinds: the views that answer the event read them anew.
        ResetSubjectCaches();
        // Fired at once, while later tables still wait for their turn: a sink of the file fields'
        // event sees the new file fields but may still see the old folder fields. A sink that
        // needs the whole new setup should wait for the summary events.
        m_Document.FireDocumentEvent(event);
    };
    auto replaceTags = [&](DetailTagSet& mine, const DetailTagSet& theirs, const Event& event) {
        if (mine.IsEqual(theirs))
            return;
        mine.Assign(theirs);
        tagsChanged = true;
        m_Document.FireDocumentEvent(event);
    };
    replaceTable(m_FileFields, edited.fileFields, DetailFileFieldsChangedEvent());
    replaceTable(m_FolderFields, edited.folderFields, DetailFoldersFieldsChangedEvent());
    replaceTable(m_SubjectFields, edited.subjectFields, DetailItemsFieldsChangedEvent());
    replaceTable(m_ImageFields, edited.imageFields, DetailImagesFieldsChangedEvent());
    replaceTags(m_FolderTags, edited.folderTags, DetailFoldersTagsChangedEvent());
    replaceTags(m_SubjectTags, edited.subjectTags, DetailItemsTagsChangedEvent());
    replaceTags(m_ImageTags, edited.imageTags, DetailImagesTagsChangedEvent());
    // Summary events come once, after the replacements. If the file fields and the image fields
    // were edited, two specific events go out, then one DetailFieldsChangedEvent and no
    // DetailTagsChangedEvent.
    if (fieldsChanged)
        m_Document.FireDocumentEvent(DetailFieldsChangedEvent());
    if (tagsChanged)
        m_Document.FireDocumentEvent(DetailTagsChangedEvent());
    // Comes after the events, so a sink that asks during one of them does not yet find the flag
    // set by this call.
    if (fieldsChanged || tagsChanged)
        m_Document.SetModifiedFlag();
    return fieldsChanged || tagsChanged;
}

// Gives copies, which a caller can edit and hand to ApplyDetailSetup. Both handle the same seven
// members; a table or tag set added to one must be added to the other, or edits to it are lost.
DefaultDetailSetup JobSubjects::GetDetailSetup() const
{
    DefaultDetailSetup setup;
    setup.fileFields = m_FileFields;
    setup.folderFields = m_FolderFields;
    setup.subjectFields = m_SubjectFields;
    setup.imageFields = m_ImageFields;
    setup.folderTags.Assign(m_FolderTags);
    setup.subjectTags.Assign(m_SubjectTags);
    setup.imageTags.Assign(m_ImageTags);
    return setup;
}

// Fills the members from the file without emptying them first: where a storage or stream is
// missing, the member keeps what it held. It therefore expects a job without details. An exception
// can leave the members half filled; LoadJob answers that with ClearJob.
void JobSubjects::LoadDetails()
{
    // Done before the early return, so a job whose file has no details does not keep old caches
    // either.
    ResetSubjectCaches();
    if (!StorageExists(m_Document.GetRootStorage(), "@Details"))
        return;
    // The lists and link tables read below keep each identifier's text once.
    const IdTextPool pool;
    // A null parent stands for the root storage.
    ComPtr<IStorage> details = m_Document.OpenChildStorage(nullptr, "@Details", false);
    {
        mzr::TArchiveStreamReader ar(
            m_Document.OpenChildStream(details.get(), "@Attributes", false).get(),
            m_Document.GetReadBudget());
        const std::uint16_t version = ar.ReadArchiveWord();
        // The major version alone decides whether the stream is accepted: 0x0105 is read like
        // 0x0100, while 0x0300 is refused.
        const std::uint8_t major = MajorVersion(version);
        if (major != 1 && major != 2)
            ThrowBadSchemaAt("DocumentDetails", 0);
        ReadDetailFieldTable(ar, m_FileFields);
        ReadDetailFieldTable(ar, m_FolderFields);
        ReadDetailFieldTable(ar, m_SubjectFields);
        ReadDetailFieldTable(ar, m_ImageFields);
        ReadDetailTagSet(ar, m_FolderTags);
        ReadDetailTagSet(ar, m_SubjectTags);
        // A version 1 stream ends after the subject tags; reading on would run past its data. The
        // image tags then stay at what they were.
        if (version >= kDetailsVersionWithImageTags)
            ReadDetailTagSet(ar, m_ImageTags);
    }
    // Identifiers made here reach the file with the next save. Until then, each opening of the
    // file gives these fields other ones.
    for (DetailFieldTable* table :
         {&m_FileFields, &m_FolderFields, &m_SubjectFields, &m_ImageFields})
        GiveMissingIds(*table);

    // "@File" lies beside "@Folders", not in it, yet it is read only when "@Folders" exists.
    // SaveDetails creates both on each save.
    if (StorageExists(details.get(), "@Folders")) {
        if (StreamExists(details.get(), "@File")) {
            mzr::TArchiveStreamReader ar(
                m_Document.OpenChildStream(details.get(), "@File", false).get(),
                m_Document.GetReadBudget());
            ReadVersionWord(ar, "DocumentDetails", 0);
            ReadDetailValues(ar, m_FileValues);
            ReadDetailsData(ar, m_FileDetails);
        }
        ComPtr<IStorage> folders = m_Document.OpenChildStorage(details.get(), "@Folders", false);
        if (StreamExists(folders.get(), "@List")) {
            mzr::TArchiveStreamReader ar(
                m_Document.OpenChildStream(folders.get(), "@List", false).get(),
                m_Document.GetReadBudget());
            ReadVersionWord(ar, "DocumentDetails", 0);
            ReadFoldersList(ar, m_Folders);
        }
        // Without folders the link streams are not opened, and that includes the relationships
        // between subjects.
        if (m_Folders.GetCount() > 0) {
            for (LinkTable& table :
                 LinkTables(m_FolderTree, m_ImagesFolder, m_FolderImage, m_SubjectsFolders,
                            m_SubjectsHome, m_Relationships, m_FolderGroups, m_Composites)) {
                // A missing stream means a table without links, since SaveDetails creates none for
                // an empty table.
                if (!StreamExists(folders.get(), table.stream))
                    continue;
                mzr::TArchiveStreamReader ar(
                    m_Document.OpenChildStream(folders.get(), table.stream, false).get(),
                    m_Document.GetReadBudget());
                ReadVersionWord(ar, "Document", 0);
                // The entry refers to the member table, so this fills the job's own table and not
                // a copy.
                table.read(ar);
            }
            // Links to folders or images that are gone are not kept.
            const SharedStringVector owners = m_ImagesFolder.GetOwners();
            for (std::size_t i = 0; i < owners.GetCount(); ++i) {
                const std::string& owner = owners.GetAt(i);
                if (!m_Folders.HasFolder(owner)) {
                    // Takes the whole owner away, so its members need no check of their own.
                    m_ImagesFolder.UnlinkOwner(owner);
                    continue;
                }
                const SharedStringVector members = m_ImagesFolder.GetMembers(owner);
                for (std::size_t k = 0; k < members.GetCount(); ++k) {
                    // Needs the images list to be loaded already, which the order in ReadSteps
                    // ensures by putting "@Images-Group" before "@Details". Were they exchanged,
                    // no image would be found and the links would be dropped.
                    if (!m_Document.Images().GetImagesList().HasId(members.GetAt(k)))
                        m_ImagesFolder.UnlinkMember(members.GetAt(k));
                }
            }
        }
    }
    // Does not depend on the folders: subjects are read even when the job has none.
    if (StorageExists(details.get(), "@Subjects")) {
        ComPtr<IStorage> subjects = m_Document.OpenChildStorage(details.get(), "@Subjects", false);
        if (StreamExists(subjects.get(), "@List")) {
            mzr::TArchiveStreamReader ar(
                m_Document.OpenChildStream(subjects.get(), "@List", false).get(),
                m_Document.GetReadBudget());
            ReadVersionWord(ar, "DocumentDetails", 0);
            ReadItemsList(ar, m_Subjects);
        }
    }
}

// Writes into the open root storage, creating what is missing. The changes become part of the file
// with CommitRoot, the last of the write steps.
void JobSubjects::SaveDetails()
{
    ComPtr<IStorage> details = m_Document.OpenChildStorage(nullptr, "@Details", true);
    {
        mzr::TArchiveStreamWriter ar(
            m_Document.OpenChildStream(details.get(), "@Attributes", true).get());
        // Image tags equal to an empty set's defaults are left out and the stream is marked
        // 0x0100, so that readers knowing just major version 1 can still take it.
        const bool defaultImageTags = m_ImageTags.IsEqual(DetailTagSet{});
        ar.Seek(0, 0);
        WriteArchiveWord(ar, defaultImageTags ? kDetailsVersion : kDetailsVersionWithImageTags);
        WriteDetailFieldTable(ar, m_FileFields);
        WriteDetailFieldTable(ar, m_FolderFields);
        WriteDetailFieldTable(ar, m_SubjectFields);
        WriteDetailFieldTable(ar, m_ImageFields);
        WriteDetailTagSet(ar, m_FolderTags);
        WriteDetailTagSet(ar, m_SubjectTags);
        if (!defaultImageTags)
            WriteDetailTagSet(ar, m_ImageTags);
        // The stream is reused with its old bytes. If it had 500 bytes and 300 were written now,
        // the last 200 would otherwise remain behind the new data.
        ar.TruncateAtPosition();
    }
    // Made even for a job without folders, because LoadDetails reads "@File" on condition that
    // this storage exists.
    ComPtr<IStorage> folders = m_Document.OpenChildStorage(details.get(), "@Folders", true);
    {
        mzr::TArchiveStreamWriter ar(
            m_Document.OpenChildStream(details.get(), "@File", true).get());
        ar.Seek(0, 0);
        WriteArchiveWord(ar, kDetailsVersion);
        WriteDetailValues(ar, m_FileValues);
        WriteDetailsData(ar, m_FileDetails);
        ar.TruncateAtPosition();
    }
    {
        mzr::TArchiveStreamWriter ar(
            m_Document.OpenChildStream(folders.get(), "@List", true).get());
        ar.Seek(0, 0);
        WriteArchiveWord(ar, kDetailsVersion);
        WriteFoldersList(ar, m_Folders);
        ar.TruncateAtPosition();
    }
    for (LinkTable& table :
         LinkTables(m_FolderTree, m_ImagesFolder, m_FolderImage, m_SubjectsFolders, m_SubjectsHome,
                    m_Relationships, m_FolderGroups, m_Composites)) {
        // An empty table gets no new stream, but an existing one is still rewritten; skipping that
        // too would bring removed links back at the next opening.
        if (table.isEmpty() && !StreamExists(folders.get(), table.stream))
            continue;
        mzr::TArchiveStreamWriter ar(
            m_Document.OpenChildStream(folders.get(), table.stream, true).get());
        ar.Seek(0, 0);
        WriteArchiveWord(ar, kDetailsVersion);
        table.write(ar);
        ar.TruncateAtPosition();
    }
    ComPtr<IStorage> subjects = m_Document.OpenChildStorage(details.get(), "@Subjects", true);
    mzr::TArchiveStreamWriter ar(m_Document.OpenChildStream(subjects.get(), "@List", true).get());
    ar.Seek(0, 0);
    WriteArchiveWord(ar, kDetailsVersion);
    WriteItemsList(ar, m_Subjects);
    ar.TruncateAtPosition();
}

// Exchanges the details of two jobs without firing events. m_Document is not exchanged: each
// object goes on serving its own document. A new member that belongs to the job must be added
// here, or it stays behind with the wrong job.
void JobSubjects::SwapJob(JobSubjects& other)
{
    using std::swap;
    swap(m_FileFields, other.m_FileFields);
    swap(m_FolderFields, other.m_FolderFields);
    swap(m_SubjectFields, other.m_SubjectFields);
    swap(m_ImageFields, other.m_ImageFields);
    swap(m_FolderTags, other.m_FolderTags);
    swap(m_SubjectTags, other.m_SubjectTags);
    swap(m_ImageTags, other.m_ImageTags);
    swap(m_FileValues, other.m_FileValues);
    swap(m_FileDetails, other.m_FileDetails);
    m_Folders.Swap(other.m_Folders);
    m_Subjects.SwapRecords(other.m_Subjects);
    swap(m_FolderTree, other.m_FolderTree);
    swap(m_ImagesFolder, other.m_ImagesFolder);
    swap(m_FolderImage, other.m_FolderImage);
    swap(m_SubjectsFolders, other.m_SubjectsFolders);
    swap(m_SubjectsHome, other.m_SubjectsHome);
    swap(m_Relationships, other.m_Relationships);
    swap(m_FolderGroups, other.m_FolderGroups);
    swap(m_Composites, other.m_Composites);
    // The caches belong to the records they were made from.
    swap(m_SortNames, other.m_SortNames);
    swap(m_UniqueIndex, other.m_UniqueIndex);
    swap(m_UniqueIndexStale, other.m_UniqueIndexStale);
}

// Brings the members to the state LoadDetails expects. No event is fired and the modified flag is
// not touched.
void JobSubjects::ClearDetails()
{
    m_FileFields = DetailFieldTable{};
    m_FolderFields = DetailFieldTable{};
    m_SubjectFields = DetailFieldTable{};
    m_ImageFields = DetailFieldTable{};
    m_FolderTags = DetailTagSet{};
    m_SubjectTags = DetailTagSet{};
    m_ImageTags = DetailTagSet{};
    m_FileValues.RemoveAll();
    m_FileDetails = DetailsData{};
    m_Folders.RemoveAll();
    m_Subjects.RemoveAll();
    m_FolderTree.RemoveAll();
    m_ImagesFolder.RemoveAll();
    m_FolderImage.RemoveAll();
    m_SubjectsFolders.RemoveAll();
    m_SubjectsHome.RemoveAll();
    m_Relationships.RemoveAll();
    m_FolderGroups.RemoveAll();
    m_Composites.RemoveAll();
    // Comes last, when the records the caches were made from are gone.
    ResetSubjectCaches();
}
