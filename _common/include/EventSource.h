#pragma once
// Publish and subscribe: a source calls every attached sink synchronously with
// an event object that describes what happened. Sinks may attach, detach and
// fire again while a dispatch runs. One thread; no locks.
#include <cstdint>
#include <vector>

class EventSource;

// Base of every event. Concrete events add their payload as plain members;
// they live on the firing code's stack for the time of one Fire.
class Event
{
public:
    virtual ~Event() = default;
};

// Something that follows sources. Destroying a sink detaches it from every
// source it is still attached to.
class EventSink
{
public:
    EventSink() = default;
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;
    // Runs after the derived class is gone, so the OnUnadvise reached from
    // here is this class's empty one.
    virtual ~EventSink();

    // Called after the sink was attached to source.
    virtual void OnAdvise(EventSource* source);
    // Called before the sink is taken off source.
    virtual void OnUnadvise(EventSource* source);
    // Handles one event; the result is not used by the dispatcher.
    virtual std::int32_t OnEvent(EventSource* source, const Event& event);

    // Records source (once per attachment) and calls OnAdvise.
    void AddSource(EventSource* source);
    // Calls OnUnadvise and forgets the first record of source; false when the
    // sink does not know source.
    bool RemoveSource(EventSource* source);
    // Detaches from every source, first attached first.
    void UnadviseAll();

    const std::vector<EventSource*>& Sources() const { return m_Sources; }

private:
    friend class EventSource;
    std::vector<EventSource*> m_Sources;
};

// Keeps the attached sinks in attachment order and dispatches events to them.
class EventSource
{
public:
    EventSource() = default;
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;
    virtual ~EventSource();

    // Appends sink (also while dispatching: it then sees the current event).
    // Running out of memory leaves both sides as they were.
    void Advise(EventSink* sink);
    // Detaches the first occurrence of sink; false for null or unknown sinks.
    bool Unadvise(EventSink* sink);
    // Calls OnEvent on every attached sink in order. A throwing sink does not
    // stop the others; the exception is dropped.
    void Fire(const Event& event);
    // Detaches every sink, calling each one's OnUnadvise.
    void UnadviseAll();

    // The attached sinks; holds nulls only while a dispatch runs.
    const std::vector<EventSink*>& Sinks() const { return m_Sinks; }
    std::int32_t DispatchDepth() const { return m_Depth; }

private:
    void Compact();

    std::vector<EventSink*> m_Sinks;
    std::int32_t m_Depth = 0;
    std::int32_t m_Holes = 0;
};
