#pragma once
// The decoded drafts of the images whose corrections are being changed, so
// that making their display pictures again after each step of a slider does
// not read and decode the same draft each time. Any thread may read through
// it. Only drafts of images asked for with Want are kept, the most recently
// wanted ones up to a limit; a draft read before a Forget (its image's pixels
// changed) is not kept.
#include "General.h"
#include "engine/Bitmap.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class KeptDrafts
{
public:
    using Reader = std::function<ComPtr<mzrImage::IBitmap>(const std::string& id)>;

    explicit KeptDrafts(std::size_t limit = 16) : m_Limit(limit) {}

    // Keeps the image's draft from its next read on.
    void Want(const std::string& id);
    // The kept draft of the image, else read's (kept when wanted). The kept
    // draft is shared: callers copy it before they change it.
    ComPtr<mzrImage::IBitmap> Read(const std::string& id, const Reader& read);
    void Forget(const std::string& id);
    void Clear();
    bool IsKept(const std::string& id) const;

private:
    struct Entry
    {
        std::string id;
        ComPtr<mzrImage::IBitmap> draft;
    };
    // With the mutex held; the entry moved to the back (the newest).
    Entry* Touch(const std::string& id);

    std::size_t m_Limit;
    mutable std::mutex m_Mutex;
    std::vector<Entry> m_Entries; // oldest first
    std::uint64_t m_Generation = 0;
};
