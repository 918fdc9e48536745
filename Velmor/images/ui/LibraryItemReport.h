#pragma once
// Tells the user of a background, mask or graphic of the job that cannot be
// read, or of a graphic's file that is not found or cannot be read: the
// pictures that use it show and print without it. Each item (each file) is
// told once while the job stays open. The box comes from the event loop, not
// from inside the drawing or printing that found the fault.
#include "EventSource.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CTheDocument;

class CLibraryItemReport : public EventSink
{
public:
    explicit CLibraryItemReport(CTheDocument& document);
    ~CLibraryItemReport() override;
    CLibraryItemReport(const CLibraryItemReport&) = delete;
    CLibraryItemReport& operator=(const CLibraryItemReport&) = delete;

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

    // The message for an item: the library ("Backgrounds", "Masks",
    // "Graphics", or kGraphicFilesLibrary for a graphic's file), the item's
    // name as listed (the file) and the reason it failed ("missing" when the
    // item or the file is not there).
    static std::string MessageOf(const std::string& library, const std::string& name,
                                 const std::string& reason);

private:
    void ShowWaiting();

    CTheDocument& m_Doc;
    std::set<std::pair<std::string, std::string>> m_Told;
    std::vector<std::string> m_Waiting;
    // A call to show what waits is queued or running.
    bool m_Scheduled = false;
    // Outlives the object in the queued call that shows what waits.
    std::shared_ptr<CLibraryItemReport*> m_Self;
};
