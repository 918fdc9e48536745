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

#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace eventdispatch_detail {

// The position in Events of the first type that event is (the type itself or
// a class derived from it); -1 when it is none of them. The answer depends on
// the event's own class only, so each list keeps it per class once found: a
// run of many events (an import) then costs one look-up per event and sink
// instead of a cast per listed type. Per thread, as events are fired on more
// than one.
template <class... Events>
int FirstListed(const Event& event)
{
    thread_local std::unordered_map<const std::type_info*, int> known;
    const std::type_info* type = &typeid(event);
    if (const auto found = known.find(type); found != known.end())
        return found->second;
    const bool is[] = {dynamic_cast<const Events*>(&event) != nullptr...};
    int first = -1;
    for (std::size_t i = 0; i < sizeof...(Events) && first < 0; ++i)
        if (is[i])
            first = int(i);
    known.emplace(type, first);
    return first;
}

template <class E, class Handler>
bool CallIf(bool chosen, const Event& event, Handler& handler)
{
    static_assert(std::is_base_of_v<Event, E>, "Dispatch lists events");
    static_assert(std::is_invocable_v<Handler&, const E&>, "each handler takes its event");
    if (chosen)
        handler(static_cast<const E&>(event));
    return chosen;
}

template <class... Events, class... Handlers, std::size_t... I>
void CallAt(int index, const Event& event, std::index_sequence<I...>, Handlers&... handlers)
{
    (CallIf<Events>(int(I) == index, event, handlers) || ...);
}

} // namespace eventdispatch_detail

// Calls the handler of the first listed type that event is; false when event
// is none of them.
template <class... Events, class... Handlers>
bool Dispatch(const Event& event, Handlers&&... handlers)
{
    static_assert(sizeof...(Events) == sizeof...(Handlers), "one handler per event type");
    const int index = eventdispatch_detail::FirstListed<Events...>(event);
    if (index < 0)
        return false;
    eventdispatch_detail::CallAt<Events...>(index, event, std::index_sequence_for<Events...>(),
                                            handlers...);
    return true;
}
