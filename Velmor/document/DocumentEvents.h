#pragma once
// The events the job document fires on its event source. Sinks tell them apart
// by their run-time type; each lives on the firing code's stack for one Fire.
#include "EventSource.h"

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
