#pragma once
// Keeps the profile cache in step with settings changes and with the job.
class CTheDocument;
class IcmCache;

namespace IcmManager {

// After the colour-management settings changed: with colour management off
// the cache lets everything go; with it on, the print target's profile (key
// 0), every colour space, the display profile and the job's spaces (key 0).
void FlushCache(IcmCache& cache);
void FlushCache();
// After the print set-up changed: the print target's profile (key 0).
void ReleaseCache(IcmCache& cache);
void ReleaseCache();
// Follows the job document from now on (once: later calls change nothing
// while it follows one): closing the job, or the document letting its
// followers go, releases the cache's spaces of the job (key 0).
void AdviseDocument(CTheDocument& document, IcmCache& cache);
void AdviseDocument(CTheDocument& document);
// Whether the cache follows a job document.
bool IsAdvised();

} // namespace IcmManager
