/*
 * Keeps chroma-key changes in a ring where m_Current is the open step, and m_Oldest and m_Newest
 * bound undo and redo. Record fills the open step, Commit moves past it, and Undo and Redo replay
 * through m_Apply.
 */
#include "Velmor/images/ChromaKeyUndo.h"

namespace {

class ReplayScope
{
public:
    explicit ReplayScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~ReplayScope() { m_Flag = false; }
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;

private:
    bool& m_Flag;
};

} // namespace

void ChromaKeyUndo::Reset()
{
    m_Replaying = false;
    m_Steps = {};
    m_Current = m_Oldest = m_Newest = 0;
}

void ChromaKeyUndo::Record(const std::string& id, const ChromaKey& oldKey, const ChromaKey& newKey)
{
    if (m_Replaying)
        return;
    if (m_Current != m_Newest) {
        m_Newest = m_Current;
        m_Steps[std::size_t(m_Current)].changes.clear();
    }
    m_Steps[std::size_t(m_Current)].changes.push_back({id, oldKey, newKey});
}

void ChromaKeyUndo::Commit()
{
    if (m_Steps[std::size_t(m_Current)].changes.empty())
        return;
    // The open step takes a slot too, so when the ring is full the oldest step is given up: from
    // 15 with the oldest at 0, they become 0 and 1.
    m_Current = (m_Current + 1) % kSteps;
    if (m_Current == m_Oldest)
        m_Oldest = (m_Oldest + 1) % kSteps;
    m_Newest = m_Current;
    m_Steps[std::size_t(m_Current)].changes.clear();
}

void ChromaKeyUndo::Undo()
{
    if (!CanUndo())
        return;
    m_Current = (m_Current + kSteps - 1) % kSteps;
    Replay(true);
}

void ChromaKeyUndo::Redo()
{
    if (!CanRedo())
        return;
    Replay(false);
    m_Current = (m_Current + 1) % kSteps;
}

void ChromaKeyUndo::Replay(bool undo)
{
    // The flag is cleared even when m_Apply throws; otherwise Record would go on ignoring changes.
    ReplayScope replaying(m_Replaying);
    const std::vector<ChromaKeyUndoEntry> changes = m_Steps[std::size_t(m_Current)].changes;
    if (undo) {
        // Backwards, so an image changed from A to B to C ends at A, not B.
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            m_Apply(it->id, it->oldKey);
    } else {
        for (const ChromaKeyUndoEntry& change : changes)
            m_Apply(change.id, change.newKey);
    }
}
