#pragma once
// The events between the images view and the other tools of images mode:
// the requests that ask the view which images are selected or which images a
// command covers, and what the view tells about its selection and keys. The
// view answers through the requests' mutable fields.
#include "EventSource.h"
#include "SharedContainer.h"

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <string>

// Which images are selected: none, one (m_Id) or several (m_Ids, in the order
// they were selected).
class ImageSelectionRequestEvent : public Event
{
public:
    enum Kind : std::int32_t
    {
        KindNone = 0,
        KindOne = 1,
        KindSeveral = 2,
    };
    mutable std::int32_t m_Answered = 0;
    mutable std::int32_t m_Kind = KindNone;
    mutable std::string m_Id;
    mutable SharedStringVector m_Ids;
};

// Which images a command covers, in view order.
class ImageSetRequestEvent : public Event
{
public:
    enum Scope : std::int32_t
    {
        ScopeAll = 0,                // every image
        ScopeFromFirstSelected = 1,  // the first selected and every one after it
        ScopeSelected = 2,           // the selected ones
        ScopeAfterFirstSelected = 3, // the image after the first selected one
    };
    explicit ImageSetRequestEvent(std::int32_t scope) : m_Scope(scope) {}
    std::int32_t m_Scope;
    mutable std::int32_t m_Answered = 0;
    mutable SharedStringVector m_Ids;
};

// The view's selection changed.
class ImageSelectionChangeEvent : public Event
{
};

// A colour step asked for with a key: what 1 red/cyan, 2 green/magenta,
// 3 blue/yellow, 4 intensity, 5 contrast, 6 saturation; step +1 or -1.
class ImageDoColorCorrectEvent : public Event
{
public:
    ImageDoColorCorrectEvent(std::int32_t what, std::int32_t step) : m_What(what), m_Step(step) {}
    std::int32_t m_What;
    std::int32_t m_Step;
};

// A click or a double click on an image's cell.
class ImageClickEvent : public Event
{
public:
    explicit ImageClickEvent(std::string id) : m_Id(std::move(id)) {}
    std::string m_Id;
};
class ImageDblClickEvent : public ImageClickEvent
{
public:
    using ImageClickEvent::ImageClickEvent;
};

// The job's setting that puts each group's primary image first changed.
class PrimaryImageIsFirstChangeEvent : public Event
{
};

// The chroma-key display view (PrimatteView) changed: views redraw their cells.
class PrimatteViewChange : public Event
{
};

// A key pressed in a bar of images mode, offered to the view first: a sink
// that takes it sets m_Handled.
class MessageEvent : public Event
{
public:
    MessageEvent(int key, Qt::KeyboardModifiers modifiers) : m_Key(key), m_Modifiers(modifiers) {}
    int m_Key;
    Qt::KeyboardModifiers m_Modifiers;
    mutable std::int32_t m_Handled = 0;
};
