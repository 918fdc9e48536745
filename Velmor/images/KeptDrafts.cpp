/*
 * Keeps decoded drafts in a small list ordered by last use, with one mutex over the list and the
 * generation counter. Want makes a place for an image, and Read fills that place after decoding.
 * Forget and Clear raise the generation, by which a Read already under way learns that its draft
 * may be out of date.
 */
#include "Velmor/images/KeptDrafts.h"

#include <algorithm>

using mzrImage::IBitmap;

KeptDrafts::Entry* KeptDrafts::Touch(const std::string& id)
{
    const auto it = std::ranges::find(m_Entries, id, &Entry::id);
    if (it == m_Entries.end())
        return nullptr;
    // Moves the entry to the back and keeps the order of the others: touching A in A, B, C gives
    // B, C, A.
    std::rotate(it, it + 1, m_Entries.end());
    return &m_Entries.back();
}

void KeptDrafts::Want(const std::string& id)
{
    std::lock_guard lock(m_Mutex);
    if (Touch(id))
        return;
    m_Entries.push_back({id, nullptr});
    if (m_Entries.size() > m_Limit)
        m_Entries.erase(m_Entries.begin());
}

ComPtr<IBitmap> KeptDrafts::Read(const std::string& id, const Reader& read)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_Mutex);
        if (Entry* entry = Touch(id); entry && entry->draft)
            return entry->draft;
        generation = m_Generation;
    }
    // Decoding runs without the mutex, so other threads are not held up; two threads may therefore
    // decode the same draft at once.
    ComPtr<IBitmap> draft = read(id);
    std::lock_guard lock(m_Mutex);
    // A Forget of any image during the decoding changes the generation, so this draft is returned
    // but not kept, and a later read tries again.
    if (generation != m_Generation || !draft)
        return draft;
    // Searched anew, because the entry may have moved or been evicted while the mutex was free;
    // the first draft stored stays.
    const auto it = std::ranges::find(m_Entries, id, &Entry::id);
    if (it != m_Entries.end() && !it->draft)
        it->draft = draft;
    return draft;
}

void KeptDrafts::Forget(const std::string& id)
{
    std::lock_guard lock(m_Mutex);
    ++m_Generation;
    std::erase_if(m_Entries, [&](const Entry& entry) { return entry.id == id; });
}

void KeptDrafts::Clear()
{
    std::lock_guard lock(m_Mutex);
    ++m_Generation;
    m_Entries.clear();
}

bool KeptDrafts::IsKept(const std::string& id) const
{
    std::lock_guard lock(m_Mutex);
    const auto it = std::ranges::find(m_Entries, id, &Entry::id);
    return it != m_Entries.end() && it->draft;
}
