#include "EventSource.h"

#include <algorithm>
#include <cassert>

EventSink::~EventSink()
{
    UnadviseAll();
}

void EventSink::OnAdvise(EventSource*) {}

void EventSink::OnUnadvise(EventSource*) {}

std::int32_t EventSink::OnEvent(EventSource*, const Event&)
{
    return 0;
}

void EventSink::AddSource(EventSource* source)
{
    m_Sources.push_back(source);
    OnAdvise(source);
}

bool EventSink::RemoveSource(EventSource* source)
{
    auto it = std::find(m_Sources.begin(), m_Sources.end(), source);
    if (it == m_Sources.end())
        return false;
    OnUnadvise(source);
    // OnUnadvise may have changed the list; look again.
    it = std::find(m_Sources.begin(), m_Sources.end(), source);
    if (it != m_Sources.end())
        m_Sources.erase(it);
    return true;
}

void EventSink::UnadviseAll()
{
    while (!m_Sources.empty()) {
        EventSource* source = m_Sources.front();
        if (!source->Unadvise(this)) {
            // The source no longer lists us: drop the stale record so the
            // loop ends.
            m_Sources.erase(m_Sources.begin());
        }
    }
}

EventSource::~EventSource()
{
    assert(m_Depth == 0 && "source destroyed during its own dispatch");
    UnadviseAll();
}

void EventSource::Advise(EventSink* sink)
{
    if (!sink)
        return;
    m_Sinks.push_back(sink);
    try {
        // Make room on the sink's side first, so that the only allocation
        // that can fail happens before anything is recorded there.
        sink->m_Sources.reserve(sink->m_Sources.size() + 1);
    } catch (const std::bad_alloc&) {
        m_Sinks.pop_back();
        throw;
    }
    sink->AddSource(this);
}

bool EventSource::Unadvise(EventSink* sink)
{
    if (!sink)
        return false;
    auto it = std::find(m_Sinks.begin(), m_Sinks.end(), sink);
    if (it == m_Sinks.end())
        return false;
    const auto index = std::size_t(it - m_Sinks.begin());
    sink->RemoveSource(this);
    // RemoveSource ran the sink's OnUnadvise, which may have changed our list.
    if (index >= m_Sinks.size() || m_Sinks[index] != sink) {
        it = std::find(m_Sinks.begin(), m_Sinks.end(), sink);
        if (it == m_Sinks.end())
            return true;
    } else {
        it = m_Sinks.begin() + std::ptrdiff_t(index);
    }
    if (m_Depth > 0) {
        *it = nullptr;
        ++m_Holes;
    } else {
        m_Sinks.erase(it);
    }
    return true;
}

void EventSource::Fire(const Event& event)
{
    ++m_Depth;
    // The list may grow or be reallocated by handlers: index it afresh at
    // every step.
    for (std::size_t i = 0; i < m_Sinks.size(); ++i) {
        EventSink* sink = m_Sinks[i];
        if (!sink)
            continue;
        try {
            sink->OnEvent(this, event);
        } catch (...) {
            // One failing sink must not keep the event from the others.
        }
    }
    if (--m_Depth == 0 && m_Holes > 0)
        Compact();
}

void EventSource::UnadviseAll()
{
    for (std::size_t i = 0; i < m_Sinks.size(); ++i) {
        EventSink* sink = m_Sinks[i];
        if (!sink)
            continue;
        sink->RemoveSource(this);
        if (i < m_Sinks.size() && m_Sinks[i] == sink) {
            m_Sinks[i] = nullptr;
            ++m_Holes;
        }
    }
    if (m_Depth == 0) {
        m_Sinks.clear();
        m_Holes = 0;
    }
}

void EventSource::Compact()
{
    std::erase(m_Sinks, nullptr);
    m_Holes = 0;
}
