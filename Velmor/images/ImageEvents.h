#pragma once
// The events the job document fires when its images change. Sinks tell them
// apart by run-time type (Dispatch, EventDispatch.h); ImageEvent itself is
// only their base and is never fired.
#include "EventSource.h"
#include "SharedContainer.h"

#include <cstdint>
#include <string>

// An image's identifier and a value: its number, or -1 for the setting changes.
class ImageEvent : public Event
{
public:
    ImageEvent(std::string id, std::int32_t value) : m_Id(std::move(id)), m_Value(value) {}
    std::string m_Id;
    std::int32_t m_Value;
};

// Value: the new image's number; follow: the views move to the new image.
class ImageAddedEvent : public ImageEvent
{
public:
    ImageAddedEvent(std::string id, std::int32_t number, bool follow)
        : ImageEvent(std::move(id), number), m_Follow(follow ? 1 : 0)
    {
    }
    std::uint8_t m_Follow;
};
// The image's pixels were replaced.
class ImageReplacedEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};
// Before an image is removed.
class ImageRemovingEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};
// After an image is removed: the list no longer holds it; value is the number
// it had.
class ImageRemovedEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};
// Number, values, uses or pixels changed (refresh, quarter turns).
class ImageChangedEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};
// Turned off or on, tagged or untagged.
class ImageStatusEvent : public ImageEvent
{
public:
    using ImageEvent::ImageEvent;
};
// The setting changes carry the value -1.
class ImageCropScaleChangeEvent : public ImageEvent
{
public:
    explicit ImageCropScaleChangeEvent(std::string id) : ImageEvent(std::move(id), -1) {}
};
class ImageColorCorrectChangeEvent : public ImageEvent
{
public:
    explicit ImageColorCorrectChangeEvent(std::string id) : ImageEvent(std::move(id), -1) {}
};
class ImageChromaKeyChangeEvent : public ImageEvent
{
public:
    explicit ImageChromaKeyChangeEvent(std::string id) : ImageEvent(std::move(id), -1) {}
};
class ImageRotationChangeEvent : public ImageEvent
{
public:
    explicit ImageRotationChangeEvent(std::string id) : ImageEvent(std::move(id), -1) {}
};

// A request that the views select images: kind 0 one image (m_Id), kind 1
// several (m_Ids).
class ImageSelectEvent : public Event
{
public:
    enum Kind : std::int32_t
    {
        One = 0,
        Several = 1,
    };
    explicit ImageSelectEvent(std::string id) : m_Kind(One), m_Id(std::move(id)) {}
    explicit ImageSelectEvent(SharedStringVector ids) : m_Kind(Several), m_Ids(std::move(ids)) {}
    std::int32_t m_Kind;
    std::string m_Id;
    SharedStringVector m_Ids;
};

// Bracket a run of added images (a duplication, an import from disk).
class ImageImportStartEvent : public Event
{
};
class ImageImportStopEvent : public Event
{
public:
    std::int32_t m_Value = 1;
};

// Importing was paused or goes on again (ImportFlags::go changed): every
// Pause box shows the flag again. The byte is the state of the box that
// fired it.
class ImageImportGoEvent : public Event
{
public:
    explicit ImageImportGoEvent(std::uint8_t pause = 0) : m_Pause(pause) {}
    std::uint8_t m_Pause;
};
