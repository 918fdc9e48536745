/*
 * Keeps a program-wide stack of busy texts and a single box that shows the text on top. A starting
 * scope pushes an entry if it has one to show, gives the box that entry with the wait still left,
 * and marks the interface busy. Its destructor takes the entry out and hands the box whatever is
 * then on top, or closes the box when the stack is empty. The stack shares one deadline, so a
 * nested scope can bring the box forward but never put it off.
 */
#include "Velmor/shell/BusyScope.h"

#include "Velmor/shell/UiServices.h"
#include "platform/ui/StringTable.h"

const StringTableRegistration kBusyStrings{
    {IDS_BUSY_COMPACTING, "Compacting file ... please wait."},
    {IDS_BUSY_SAVING, "Saving file ... please wait."},
    {IDS_BUSY_IMPORTING, "Importing file ... please wait."},
};

namespace {

// Program-wide state, used on the UI thread only. The system had two kinds of
// box (one on the main thread, one on a thread of its own); here one box on
// the main thread serves both kinds.
struct BusyState
{
    std::vector<BusyEntry> stack; // top at the end
    // Counts living scopes, including those that pushed no entry, so it can be larger than the
    // stack.
    std::int32_t count = 0;
    // The tick at which the box should appear; it matters only while duePassed is false.
    std::uint32_t due = 0;
    bool duePassed = true;
    std::unique_ptr<IBusyBox> box;
};

BusyState& State()
{
    static BusyState state;
    return state;
}

IBusyBox* FindBusyDialog()
{
    return State().box.get();
}

// Makes the box on first need, whereas FindBusyDialog only looks for one; callers test both
// results for null.
IBusyBox* GetBusyDialog()
{
    auto& s = State();
    if (!s.box)
        s.box = UiServices().CreateBusyBox();
    return s.box.get();
}

void CloseBusyDialogs()
{
    State().box.reset();
}

void SetInterfaceBusy(bool busy)
{
    UiServices().SetBusy(busy);
}

void RepaintMain()
{
    UiServices().RepaintMainWindow();
}

// Empties the entry at depth, then drops every empty entry from the top.
void PopBusyEntries(std::int32_t depth)
{
    auto& stack = State().stack;
    if (depth < 1 || depth > static_cast<std::int32_t>(stack.size()))
        return;
    // An entry that ends below the top is only blanked, because removing it would shift the depths
    // that later scopes hold. With depths 1 to 3, ending 2 clears its text; ending 3 then drops
    // both 3 and 2 and leaves 1 on top.
    stack[static_cast<std::size_t>(depth - 1)].text.clear();
    while (!stack.empty() && stack.back().text.empty())
        stack.pop_back();
}

} // namespace

std::uint32_t CBusyScope::Tick()
{
    return UiServices().Tick();
}

int CBusyScope::CompareTickCounts(std::uint32_t a, std::uint32_t b)
{
    // The unsigned subtraction wraps, so a = 5 and b = 0xFFFFFFFB give 10 and a counts as later.
    // This holds while the two ticks are less than 2^31 ms (about 24 days) apart.
    const auto diff = static_cast<std::int32_t>(a - b);
    return diff < 0 ? -1 : diff > 0 ? 1 : 0;
}

void CBusyScope::DropBox()
{
    CloseBusyDialogs();
}

CBusyScope::CBusyScope(UINT textId, std::int32_t delaySeconds, bool onBusyThread,
                       bool cancelAllowed)
{
    std::string text = textId ? LoadString(textId) : std::string();
    Begin(text, textId != 0, delaySeconds, onBusyThread, cancelAllowed);
}

CBusyScope::CBusyScope(const std::string& text, std::int32_t delaySeconds, bool onBusyThread,
                       bool cancelAllowed)
{
    Begin(text, !text.empty(), delaySeconds, onBusyThread, cancelAllowed);
}

void CBusyScope::Begin(std::string text, bool hasText, std::int32_t delaySeconds, bool onBusyThread,
                       bool cancelAllowed)
{
    auto& s = State();
    BusyEntry entry;
    entry.cancelAllowed = hasText && cancelAllowed;
    entry.onBusyThread = hasText && onBusyThread;
    entry.text = std::move(text);

    bool pushEntry = hasText;
    if (!s.stack.empty()) {
        BusyEntry& top = s.stack.back();
        if (IBusyBox* box = FindBusyDialog()) {
            // The box is about to get another entry, so a cancel made on the current one is saved
            // in that entry first.
            if (!top.cancelled)
                top.cancelled = box->IsCancelled();
            // A box already on screen switches to the new text without a further wait.
            if (box->IsVisible()) {
                s.duePassed = true;
                delaySeconds = 0;
            }
        }
        // The copied entry has onBusyThread false, so another scope without text directly above it
        // pushes nothing.
        if (!hasText && top.onBusyThread) {
            // A scope without text keeps the box showing the top's text.
            entry.text = top.text;
            pushEntry = true;
        }
    }

    // If no box can be had, nothing is pushed: m_Depth stays 0 and the destructor leaves the stack
    // alone.
    if (pushEntry)
        if (IBusyBox* box = GetBusyDialog()) {
            s.stack.push_back(entry);
            m_Depth = static_cast<std::int32_t>(s.stack.size());
            const std::uint32_t now = Tick();
            const std::uint32_t wanted = static_cast<std::uint32_t>(delaySeconds) * 1000u;
            std::uint32_t delay = 0;
            // The first entry sets the deadline for the whole stack.
            if (m_Depth == 1) {
                delay = wanted;
                s.duePassed = delay == 0;
                s.due = now + delay;
            } else if (!s.duePassed) {
                if (delaySeconds == 0 || CompareTickCounts(now, s.due) >= 0)
                    s.duePassed = true;
                else {
                    // The earlier deadline wins. With due at 13000 and now at 11000, a 5 s scope
                    // keeps 13000 and waits 2000 ms, while a 1 s scope moves due to 12000 and
                    // waits 1000 ms.
                    const std::uint32_t newDue = now + wanted;
                    if (CompareTickCounts(s.due, newDue) < 0)
                        delay = s.due - now;
                    else {
                        s.due = newDue;
                        delay = wanted;
                    }
                }
            }
            box->SetEntry(static_cast<std::int32_t>(delay), &s.stack.back());
        }

    SetInterfaceBusy(true);
    ++s.count;
    RepaintMain();
}

CBusyScope::~CBusyScope()
{
    auto& s = State();
    if (m_Depth != 0) {
        const auto size = static_cast<std::int32_t>(s.stack.size());
        PopBusyEntries(m_Depth);
        // The size was taken before the pop, so this asks whether the scope was on top. Ending a
        // lower one leaves the box as it is.
        if (m_Depth == size && !s.stack.empty()) {
            if (IBusyBox* box = GetBusyDialog()) {
                std::uint32_t delay = 0;
                if (!s.duePassed) {
                    const std::uint32_t now = Tick();
                    if (CompareTickCounts(now, s.due) >= 0)
                        s.duePassed = true;
                    else
                        delay = s.due - now;
                }
                box->SetEntry(static_cast<std::int32_t>(delay), &s.stack.back());
            }
        } else if (s.stack.empty())
            CloseBusyDialogs();
    }
    // Each scope sets the interface busy, but only the last one to end releases it, whatever the
    // order.
    if (--s.count == 0)
        SetInterfaceBusy(false);
    RepaintMain();
}

void CBusyScope::Progress()
{
    if (IBusyBox* box = FindBusyDialog())
        box->Pump();
}

bool CBusyScope::IsCancelled()
{
    auto& s = State();
    if (s.stack.empty())
        return false;
    // The cancel is copied into the top entry, so it stays set there whatever the box reports
    // later.
    if (IBusyBox* box = FindBusyDialog())
        if (box->IsCancelled())
            s.stack.back().cancelled = true;
    return s.stack.back().cancelled;
}

IBusyBox* CBusyScope::GetBox()
{
    return FindBusyDialog();
}

std::int32_t CBusyScope::GetBusyCount()
{
    return State().count;
}

std::vector<BusyEntry> CBusyScope::GetStack()
{
    return State().stack;
}
