/*
 * Checks the order and lifetime rules between EventSource and EventSink, and then how Dispatch
 * picks a handler by event type. LogSink writes what it receives into a log shared by the sinks of
 * a test, so one comparison shows who was called and in what order; its action lets a sink change
 * the list or fire again in the middle of a dispatch. Source and sink each keep a list of the
 * other, and the tests check both sides after detaching and destruction.
 */
#include "EventSource.h"

#include "EventDispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct NamedEvent : Event
{
    explicit NamedEvent(std::string n) : name(std::move(n)) {}
    std::string name;
};

// Writes "<sink>:<event>" into a shared log and runs an optional action.
class LogSink : public EventSink
{
public:
    // Keeps a reference to the log, so the log must outlive the sink; the tests declare it first.
    LogSink(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log)
    {
    }
    std::int32_t OnEvent(EventSource* source, const Event& event) override
    {
        // Logged before the action runs, so whatever the action causes comes later in the log. The
        // cast relies on the sources here firing nothing but NamedEvent.
        m_Log.push_back(m_Name + ":" + static_cast<const NamedEvent&>(event).name);
        if (action)
            action(source, event);
        return 0;
    }
    void OnUnadvise(EventSource*) override { m_Log.push_back(m_Name + ":unadvise"); }

    std::function<void(EventSource*, const Event&)> action;

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

using Log = std::vector<std::string>;

} // namespace

TEST(EventSource, CallsSinksInAttachmentOrderAndCountsDuplicates)
{
    Log log;
    EventSource source;
    LogSink a("a", log), b("b", log);
    source.Advise(&a);
    source.Advise(&b);
    source.Advise(&a);
    source.Fire(NamedEvent("e1"));
    EXPECT_EQ(log, (Log{"a:e1", "b:e1", "a:e1"}));

    log.clear();
    // Takes away one attachment, the earliest: {a, b, a} becomes {b, a}. The source stays in a's
    // list for the one that remains.
    EXPECT_TRUE(source.Unadvise(&a));
    EXPECT_EQ(source.Sinks(), (std::vector<EventSink*>{&b, &a}));
    EXPECT_EQ(a.Sources().size(), 1u);
    source.Fire(NamedEvent("e2"));
    EXPECT_EQ(log, (Log{"a:unadvise", "b:e2", "a:e2"}));

    LogSink stranger("s", log);
    EXPECT_FALSE(source.Unadvise(&stranger));
    EXPECT_FALSE(source.Unadvise(nullptr));
    EXPECT_EQ(source.Sinks().size(), 2u);
}

TEST(EventSource, DetachDuringDispatchLeavesHoleUntilOutermostFireEnds)
{
    Log log;
    EventSource source;
    LogSink a("a", log), b("b", log), c("c", log);
    source.Advise(&a);
    source.Advise(&b);
    source.Advise(&c);
    // a detaches itself and c (later in the list); c must not be called.
    a.action = [&](EventSource* s, const Event&) {
        s->Unadvise(&a);
        s->Unadvise(&c);
        // A detached sink's slot becomes null and the list keeps its length, so the positions of
        // the running dispatch stay valid. OnUnadvise is called at once, while the slots are
        // removed only when Fire ends.
        EXPECT_EQ(s->Sinks().size(), 3u);
        EXPECT_EQ(s->Sinks()[0], nullptr);
    };
    source.Fire(NamedEvent("e"));
    EXPECT_EQ(log, (Log{"a:e", "a:unadvise", "c:unadvise", "b:e"}));
    EXPECT_EQ(source.Sinks(), (std::vector<EventSink*>{&b}));
    EXPECT_EQ(source.DispatchDepth(), 0);
}

TEST(EventSource, SinkAttachedDuringDispatchSeesCurrentEvent)
{
    Log log;
    EventSource source;
    LogSink a("a", log), late("late", log);
    a.action = [&](EventSource* s, const Event&) {
        if (late.Sources().empty())
            s->Advise(&late);
    };
    // The new sink goes to the end of the list, and the running Fire still reaches it there.
    source.Advise(&a);
    source.Fire(NamedEvent("e"));
    EXPECT_EQ(log, (Log{"a:e", "late:e"}));
}

TEST(EventSource, NestedFireReachesEveryoneFirstAndCompactsAtTheEnd)
{
    Log log;
    EventSource source;
    LogSink a("a", log), b("b", log), c("c", log);
    source.Advise(&a);
    source.Advise(&b);
    source.Advise(&c);
    // The outer event makes b fire "inner" from within its handler; the inner one makes b detach
    // c.
    b.action = [&](EventSource* s, const Event& e) {
        if (static_cast<const NamedEvent&>(e).name == "outer") {
            s->Fire(NamedEvent("inner"));
            // Holes made in the inner dispatch are still there.
            EXPECT_EQ(s->Sinks().size(), 3u);
            EXPECT_EQ(s->Sinks()[2], nullptr);
            // The inner Fire has returned and the outer one is still running, so the depth is 1
            // and the hole must stay.
            EXPECT_EQ(s->DispatchDepth(), 1);
        } else {
            s->Unadvise(&c);
        }
    };
    source.Fire(NamedEvent("outer"));
    // The inner event runs to its end before the outer one goes past b. By then c is detached, so
    // it receives neither event.
    EXPECT_EQ(log, (Log{"a:outer", "b:outer", "a:inner", "b:inner", "c:unadvise"}));
    EXPECT_EQ(source.Sinks(), (std::vector<EventSink*>{&a, &b}));
}

TEST(EventSource, ThrowingSinkDoesNotStopTheOthers)
{
    Log log;
    EventSource source;
    LogSink a("a", log), b("b", log);
    a.action = [](EventSource*, const Event&) { throw std::runtime_error("boom"); };
    source.Advise(&a);
    source.Advise(&b);
    // Fire keeps the exception to itself, goes on to b, and still brings the depth back to 0.
    EXPECT_NO_THROW(source.Fire(NamedEvent("e")));
    EXPECT_EQ(log, (Log{"a:e", "b:e"}));
    EXPECT_EQ(source.DispatchDepth(), 0);
}

TEST(EventSource, DestroyingSourceCallsEachSinksOverride)
{
    Log log;
    LogSink a("a", log), b("b", log);
    // Declared after the sinks, so it is destroyed before them and can still call a's OnUnadvise.
    EventSource other;
    {
        EventSource source;
        source.Advise(&a);
        source.Advise(&b);
        other.Advise(&a);
    }
    EXPECT_EQ(log, (Log{"a:unadvise", "b:unadvise"}));
    // Each sink has dropped the destroyed source from its list, so no dangling pointer is left; a
    // keeps its tie to the other source.
    EXPECT_EQ(a.Sources(), (std::vector<EventSource*>{&other}));
    EXPECT_TRUE(b.Sources().empty());
}

TEST(EventSource, DestroyingSinkDetachesWithoutItsOverride)
{
    Log log;
    EventSource s1, s2;
    {
        LogSink a("a", log);
        s1.Advise(&a);
        s2.Advise(&a);
        s1.Advise(&a);
    }
    // When the base destructor detaches the sink, the LogSink part is already gone, so a virtual
    // call cannot reach its override and nothing is logged. Both attachments to s1 are removed.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(s1.Sinks().empty());
    EXPECT_TRUE(s2.Sinks().empty());
}

namespace {

// A base event, one derived from it, and an unrelated one with an answer.
struct BaseEvent : Event
{
};
struct DerivedEvent : BaseEvent
{
};
struct AskEvent : Event
{
    // Events are passed as const, and mutable lets a handler still write its answer into one.
    mutable int answer = 0;
};

// The listed types are tried from left to right and the first that fits takes the event, derived
// types counting as their base. The result tells whether a handler ran, so a more derived type has
// to be listed before its base.
TEST(EventDispatch, TheFirstListedTypeTheEventIsGetsItAndAnswersThroughConst)
{
    const auto handled = [](const Event& event) {
        std::string by = "none";
        const bool any = Dispatch<DerivedEvent, BaseEvent, AskEvent>(
            event, [&](const DerivedEvent&) { by = "derived"; },
            [&](const BaseEvent&) { by = "base"; },
            [&](const AskEvent& ask) {
                by = "ask";
                ask.answer = 7;
            });
        EXPECT_EQ(any, by != "none");
        return by;
    };
    EXPECT_EQ(handled(DerivedEvent()), "derived");
    EXPECT_EQ(handled(BaseEvent()), "base");
    EXPECT_EQ(handled(NamedEvent("other")), "none");
    const AskEvent ask;
    EXPECT_EQ(handled(ask), "ask");
    EXPECT_EQ(ask.answer, 7);

    // Listed after its base, a derived event goes to the base's handler.
    std::string by;
    Dispatch<BaseEvent, DerivedEvent>(
        DerivedEvent(), [&](const BaseEvent&) { by = "base"; },
        [&](const DerivedEvent&) { by = "derived"; });
    EXPECT_EQ(by, "base");
}

} // namespace
