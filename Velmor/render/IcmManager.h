#pragma once
// Keeps the profile cache in step with settings changes.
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

} // namespace IcmManager
