/*
 * Fires image events through a source and checks what a sink can learn from them through their
 * common base class. The sink turns the id and value of each event into one string and counts
 * events whose type is exactly that base. The selection and import-stop events are only built and
 * read, not fired.
 */
#include "Velmor/images/ImageEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

// Records what sinks see of each image event: an exact-type test for the base
// class, and the payload read through the base.
class Recorder : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        // typeid compares the exact class, while the cast below also accepts derived ones, so a
        // subclass is recorded without raising this count.
        if (typeid(event) == typeid(ImageEvent))
            ++exactBase;
        if (const auto* e = dynamic_cast<const ImageEvent*>(&event))
            payloads.push_back(e->m_Id + " " + std::to_string(e->m_Value));
        return 0;
    }
    int exactBase = 0;
    std::vector<std::string> payloads;
};

TEST(ImageEvents, PayloadsAndRunTimeTypes)
{
    EventSource source;
    Recorder sink;
    source.Advise(&sink);
    // Events built from an id alone carry the value -1.
    const struct
    {
        std::unique_ptr<Event> event;
        std::string payload;
    } cases[] = {
        {std::make_unique<ImageAddedEvent>("A", 4, true), "A 4"},
        {std::make_unique<ImageReplacedEvent>("A", 4), "A 4"},
        {std::make_unique<ImageRemovingEvent>("A", 4), "A 4"},
        {std::make_unique<ImageRemovedEvent>("A", 4), "A 4"},
        {std::make_unique<ImageChangedEvent>("A", 5), "A 5"},
        {std::make_unique<ImageStatusEvent>("A", 5), "A 5"},
        {std::make_unique<ImageCropScaleChangeEvent>("A"), "A -1"},
        {std::make_unique<ImageColorCorrectChangeEvent>("A"), "A -1"},
        {std::make_unique<ImageChromaKeyChangeEvent>("A"), "A -1"},
        {std::make_unique<ImageRotationChangeEvent>("A"), "A -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(typeid(*c.event).name());
        sink.payloads.clear();
        source.Fire(*c.event);
        EXPECT_EQ(sink.payloads, std::vector<std::string>{c.payload});
    }
    EXPECT_EQ(sink.exactBase, 0) << "only the subclasses are fired";
    EXPECT_EQ(ImageAddedEvent("A", 1, true).m_Follow, 1);

    const ImageSelectEvent one("A");
    EXPECT_EQ(one.m_Kind, ImageSelectEvent::One);
    EXPECT_EQ(one.m_Id, "A");
    const ImageSelectEvent several(SharedStringVector({"A", "B"}));
    EXPECT_EQ(several.m_Kind, ImageSelectEvent::Several);
    EXPECT_TRUE(several.m_Id.empty());
    EXPECT_EQ(several.m_Ids.GetCount(), 2u);
    EXPECT_EQ(ImageImportStopEvent().m_Value, 1);
    // The sink is declared after the source and so destroyed first; it is taken out before the
    // source could be left with a dead sink.
    source.Unadvise(&sink);
}

} // namespace
