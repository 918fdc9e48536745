#pragma once
// The undo ring of the chroma-key changes: up to kSteps steps, each the key
// changes of one user action. It applies keys through the function it is
// given (the document's setter), and records nothing while it applies them.
#include "Velmor/images/ImageRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One chroma-key change: the image and its key before and after.
struct ChromaKeyUndoEntry
{
    std::string id;
    ChromaKey oldKey;
    ChromaKey newKey;
};

// One undo step of the chroma-key changes: the changes of one user action.
struct ChromaKeyUndoStep
{
    std::vector<ChromaKeyUndoEntry> changes;
};

class ChromaKeyUndo
{
public:
    static constexpr std::int32_t kSteps = 16;
    // Gives the image the key; a failure (an image removed since) passes on.
    using ApplyKey = std::function<void(const std::string& id, const ChromaKey& key)>;

    explicit ChromaKeyUndo(ApplyKey apply) : m_Apply(std::move(apply)) {}

    const std::array<ChromaKeyUndoStep, kSteps>& GetSteps() const { return m_Steps; }
    std::int32_t GetCurrent() const { return m_Current; }
    // Empties the steps and puts the three positions back to 0.
    void Reset();
    // Adds a change to the current step; nothing while the ring is applying
    // keys itself. A change after an undo drops the steps it could redo.
    void Record(const std::string& id, const ChromaKey& oldKey, const ChromaKey& newKey);
    // Closes the current step; nothing when it holds no change.
    void Commit();
    bool CanUndo() const { return m_Current != m_Oldest; }
    bool CanRedo() const { return m_Current != m_Newest; }
    // Re-apply a step's old keys (last change first) or new keys (first
    // change first). An image removed since makes them fail part-way.
    void Undo();
    void Redo();

private:
    // Applies the changes of the current step (a copy: the events of each
    // change may change keys again), without recording them.
    void Replay(bool undo);

    ApplyKey m_Apply;
    bool m_Replaying = false;
    std::array<ChromaKeyUndoStep, kSteps> m_Steps;
    std::int32_t m_Current = 0;
    std::int32_t m_Oldest = 0;
    std::int32_t m_Newest = 0;
};
