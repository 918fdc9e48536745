/*
 * Ties the profile cache to the settings and to the life of the job document by turning outside
 * changes into release requests. A single process-wide follower listens to the document and
 * forwards its closing to the cache it was given. The flush functions are called from outside and
 * also forget which failures were already shown. None of them waits for living transforms, because
 * the cache itself puts a release off until the last one ends.
 */
#include "Velmor/render/IcmManager.h"

#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/render/IcmCache.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"

#include "EventDispatch.h"

namespace IcmManager {

namespace {

// The one follower of the job document, for the process.
class DocumentFollower : public EventSink
{
public:
    // At exit the cache lets everything go by itself.
    ~DocumentFollower() override { m_Advised = false; }

    // The first document and cache win; a later call with another cache is ignored until
    // OnUnadvise clears the flag.
    void Advise(CTheDocument& document, IcmCache& cache)
    {
        if (m_Advised)
            return;
        m_Cache = &cache;
        document.Advise(this);
        m_Advised = true;
    }
    bool Advised() const { return m_Advised; }

    // Clearing the flag lets a later Advise attach to the next document, and keeps events from
    // acting in between.
    void OnUnadvise(EventSource*) override
    {
        if (!m_Advised)
            return;
        m_Advised = false;
        m_Cache->ReleaseDocumentSpaces(0);
    }
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (m_Advised)
            Dispatch<FileClosingEvent, FileCloseEvent>(
                event, [this](const FileClosingEvent&) { m_Cache->ReleaseDocumentSpaces(0); },
                [this](const FileCloseEvent&) { m_Cache->ReleaseDocumentSpaces(0); });
        return 0;
    }

private:
    IcmCache* m_Cache = nullptr;
    bool m_Advised = false;
};

DocumentFollower& Follower()
{
    static DocumentFollower follower;
    return follower;
}

} // namespace

void FlushCache(IcmCache& cache)
{
    // A failure already shown may have a new cause under the new settings, so it may be shown once
    // more.
    ForgetReportedIcmFailures();
    if (!ColorManagementSettings::Instance().m_Enabled) {
        cache.ReleaseAll();
        return;
    }
    cache.ReleasePrinterProfile(0);
    cache.DropColorSpaces();
    cache.ForgetDisplayProfile();
    cache.ReleaseDocumentSpaces(0);
}

void FlushCache()
{
    FlushCache(IcmCache::Instance());
}

// Colour spaces of the job and the display profile stay, since the print set-up does not touch
// them.
void ReleaseCache(IcmCache& cache)
{
    ForgetReportedIcmFailures();
    cache.ReleasePrinterProfile(0);
}

void ReleaseCache()
{
    ReleaseCache(IcmCache::Instance());
}

void AdviseDocument(CTheDocument& document, IcmCache& cache)
{
    Follower().Advise(document, cache);
}

void AdviseDocument(CTheDocument& document)
{
    AdviseDocument(document, IcmCache::Instance());
}

bool IsAdvised()
{
    return Follower().Advised();
}

} // namespace IcmManager
