#pragma once
// Typed dispatch for sinks: a sink names the events it handles once, each with
// its handler, instead of a ladder of casts.
//
//     Dispatch<ExitingEvent, IdleTimeEvent>(
//         event, [&](const ExitingEvent& e) { ... }, [&](const IdleTimeEvent& e) { ... });
//
// The first listed type that the event is (the type itself or a class derived
// from it) gets the event; list derived events before their bases.
#include "EventSource.h"

#include <type_traits>

namespace eventdispatch_detail {

template <class E, class Handler>
bool TryOne(const Event& event, Handler& handler)
{
    static_assert(std::is_base_of_v<Event, E>, "Dispatch lists events");
    static_assert(std::is_invocable_v<Handler&, const E&>, "each handler takes its event");
    if (const auto* typed = dynamic_cast<const E*>(&event)) {
        handler(*typed);
        return true;
    }
    return false;
}

} // namespace eventdispatch_detail

// Calls the handler of the first listed type that event is; false when event
// is none of them.
template <class... Events, class... Handlers>
bool Dispatch(const Event& event, Handlers&&... handlers)
{
    static_assert(sizeof...(Events) == sizeof...(Handlers), "one handler per event type");
    return (eventdispatch_detail::TryOne<Events>(event, handlers) || ...);
}
