#pragma once
// A view's refresh held back while the document makes a run of subject
// changes (ItemMultipleBeginEvent ... ItemMultipleEndEvent, as an import
// fires them around its many adds): a refresh that each change would cause
// is done once, at the run's end, from the job as it then is.
#include "Velmor/document/DocumentEvents.h"

#include <cstdint>

class CItemRunDeferral
{
public:
    // Follows the run's begin and end events; true when event is one of
    // them. The end of the outermost run calls refresh when a refresh was
    // held back during the run.
    template <class Refresh>
    bool Follow(const Event& event, Refresh&& refresh)
    {
        if (dynamic_cast<const ItemMultipleBeginEvent*>(&event)) {
            ++m_Depth;
            return true;
        }
        if (!dynamic_cast<const ItemMultipleEndEvent*>(&event))
            return false;
        if (m_Depth > 0 && --m_Depth == 0 && m_Held) {
            m_Held = false;
            refresh();
        }
        return true;
    }

    // Inside a run: holds the refresh back until the run ends and answers
    // true. Outside one: false, the caller refreshes now.
    bool Hold()
    {
        if (m_Depth == 0)
            return false;
        m_Held = true;
        return true;
    }

    // Whether a run is going on.
    bool IsInRun() const { return m_Depth > 0; }

private:
    std::int32_t m_Depth = 0;
    bool m_Held = false;
};
