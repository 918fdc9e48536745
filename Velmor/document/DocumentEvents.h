#pragma once
// The events the job document fires on its event source. Sinks tell them apart
// by their run-time type (Dispatch, EventDispatch.h); each lives on the firing
// code's stack for one Fire.
#include "EventSource.h"
#include "SharedContainer.h"
#include "Velmor/groups/Group.h"

#include <string>

// Base of the job's file events; carries nothing.
class FileEvent : public Event
{
protected:
    FileEvent() = default;
};

class FileNewEvent : public FileEvent
{
};
class FileOpenEvent : public FileEvent
{
};
class FileSavingEvent : public FileEvent
{
};
class FileSavedEvent : public FileEvent
{
};
// Fired before "Save as" works and again after it succeeded.
class FileSavingAsEvent : public FileEvent
{
};
class FileClosingEvent : public FileEvent
{
};
class FileCloseEvent : public FileEvent
{
};
// The freeze counter went from 0 to 1, and back from 1 to 0.
class FileFreezeEvent : public FileEvent
{
};
class FileUnfreezeEvent : public FileEvent
{
};

// Asks the sinks for pictures taken in (the hot source answered their sender
// that it took them) that wait to go into the job because the job could not
// store them: how many, why in words, and about how many bytes they take in a
// job's file.
class PicturesWaitingEvent : public Event
{
public:
    mutable std::int32_t m_Count = 0;
    mutable std::string m_Why;
    mutable std::uint64_t m_Bytes = 0;
};
// The job lives in another file now, not yet committed (Save as has put it
// into the chosen file): pictures that waited go in there. The sinks add the
// count of those that went in.
class JobInNewFileEvent : public Event
{
public:
    mutable std::int32_t m_Added = 0;
};
// At an end, the job lives in its kept copy now.
class JobMovedAtEndEvent : public JobInNewFileEvent
{
};
// At an end, the waiting pictures that did not go into the kept copy are lost
// and were said: the sinks forget them without another word.
class WaitingPicturesLostEvent : public Event
{
};

// The main window's title may have changed (after every File command): the
// document's title text.
class TitleChangeEvent : public Event
{
public:
    explicit TitleChangeEvent(std::string title) : m_Title(std::move(title)) {}
    std::string m_Title;
};

class TemplateFolderEvent : public Event
{
public:
    explicit TemplateFolderEvent(std::string folder) : m_Folder(std::move(folder)) {}
    std::string m_Folder;
};

class AspectRatiosChangeEvent : public Event
{
};
class PropertiesChangeEvent : public Event
{
};
class PostPrintEvent : public Event
{
};
// Fired before printing and exporting: views store their unsaved edits.
class PrePrintEvent : public Event
{
};

// Changes of the detail setup made through the Fields command: one specific
// event per replaced table or tag set, then the two summary events.
class DetailFileFieldsChangedEvent : public Event
{
};
class DetailFoldersFieldsChangedEvent : public Event
{
};
class DetailItemsFieldsChangedEvent : public Event
{
};
class DetailImagesFieldsChangedEvent : public Event
{
};
class DetailFoldersTagsChangedEvent : public Event
{
};
class DetailItemsTagsChangedEvent : public Event
{
};
class DetailImagesTagsChangedEvent : public Event
{
};
class DetailFieldsChangedEvent : public Event
{
};
class DetailTagsChangedEvent : public Event
{
};

// --- subjects
// Base of the events that name one subject.
class ItemIdEvent : public Event
{
public:
    explicit ItemIdEvent(std::string subject) : m_Subject(std::move(subject)) {}
    std::string m_Subject;
};
class AddItemEvent : public ItemIdEvent
{
public:
    using ItemIdEvent::ItemIdEvent;
};
class ChangeItemEvent : public ItemIdEvent
{
public:
    using ItemIdEvent::ItemIdEvent;
};
class RemoveItemEvent : public ItemIdEvent
{
public:
    using ItemIdEvent::ItemIdEvent;
};
class ItemRetouchChangeEvent : public ItemIdEvent
{
public:
    using ItemIdEvent::ItemIdEvent;
};
// A view selected subjects: kind 0 names one subject (the list is empty).
class ItemSelectEvent : public Event
{
public:
    ItemSelectEvent(std::int32_t kind, std::string subject, SharedStringVector subjects = {})
        : m_Kind(kind), m_Subject(std::move(subject)), m_Subjects(std::move(subjects))
    {
    }
    std::int32_t m_Kind;
    std::string m_Subject;
    SharedStringVector m_Subjects;
};
// Generic: the subjects changed.
class ItemEvent : public Event
{
};
// Bracket a run of many changes (an import): sinks may postpone refreshing
// until the end events.
class FolderMultipleBeginEvent : public Event
{
};
class ItemMultipleBeginEvent : public Event
{
};
class FolderMultipleEndEvent : public Event
{
};
class ItemMultipleEndEvent : public Event
{
};
// Generic: the folders changed.
class FolderEvent : public Event
{
};

class ItemFolderEvent : public Event
{
public:
    ItemFolderEvent(std::string subject, std::string folder)
        : m_Subject(std::move(subject)), m_Folder(std::move(folder))
    {
    }
    std::string m_Subject;
    std::string m_Folder;
};
class ItemAddFolderEvent : public ItemFolderEvent
{
public:
    using ItemFolderEvent::ItemFolderEvent;
};
class ItemRemoveFolderEvent : public ItemFolderEvent
{
public:
    using ItemFolderEvent::ItemFolderEvent;
};

class ItemRelationshipEvent : public Event
{
public:
    ItemRelationshipEvent(std::string subject, std::string related)
        : m_Subject(std::move(subject)), m_Related(std::move(related))
    {
    }
    std::string m_Subject;
    std::string m_Related;
};
class ItemAddRelationshipEvent : public ItemRelationshipEvent
{
public:
    using ItemRelationshipEvent::ItemRelationshipEvent;
};
class ItemSetRelationshipEvent : public ItemRelationshipEvent
{
public:
    using ItemRelationshipEvent::ItemRelationshipEvent;
};
class ItemRemoveRelationshipEvent : public ItemRelationshipEvent
{
public:
    using ItemRelationshipEvent::ItemRelationshipEvent;
};

// --- folders
// Base of the events that name one folder.
class FolderIdEvent : public Event
{
public:
    explicit FolderIdEvent(std::string folder) : m_Folder(std::move(folder)) {}
    std::string m_Folder;
};
class AddFolderEvent : public FolderIdEvent
{
public:
    using FolderIdEvent::FolderIdEvent;
};
class RemoveFolderEvent : public FolderIdEvent
{
public:
    using FolderIdEvent::FolderIdEvent;
};
class RenameFolderEvent : public FolderIdEvent
{
public:
    using FolderIdEvent::FolderIdEvent;
};
class FolderChangedEvent : public FolderIdEvent
{
public:
    using FolderIdEvent::FolderIdEvent;
};
class MoveFolderEvent : public FolderIdEvent
{
public:
    MoveFolderEvent(std::string folder, std::string former, std::string parent)
        : FolderIdEvent(std::move(folder)), m_FormerParent(std::move(former)),
          m_NewParent(std::move(parent))
    {
    }
    std::string m_FormerParent;
    std::string m_NewParent;
};

// --- groups
class AddGroupEvent : public Event
{
public:
    AddGroupEvent(std::string group, std::string folder)
        : m_Group(std::move(group)), m_Folder(std::move(folder))
    {
    }
    std::string m_Group;
    std::string m_Folder;
};
class RemoveGroupEvent : public Event
{
public:
    explicit RemoveGroupEvent(std::string group) : m_Group(std::move(group)) {}
    std::string m_Group;
};
class GroupChangedEvent : public Event
{
public:
    explicit GroupChangedEvent(std::string group) : m_Group(std::move(group)) {}
    std::string m_Group;
};
// Right after the GroupChangedEvent of new images: copies of the entries.
class GroupImagesChangedEvent : public Event
{
public:
    GroupImagesChangedEvent(std::string group, SharedContainer<std::vector<GroupImageEntry>> images)
        : m_Group(std::move(group)), m_Images(std::move(images))
    {
    }
    std::string m_Group;
    SharedContainer<std::vector<GroupImageEntry>> m_Images;
};
