#pragma once
// Busy indication for long work on the UI thread. A CBusyScope brackets the
// work: while any scope lives the interface is greyed (through UiServices), and after the scope's
// delay a small box shows the innermost scope's text. Scopes nest and may end
// in any order.
//
// Widgets live on the main thread only and the main thread is the one that
// works, so the box cannot paint on its own: the work keeps it alive by
// reporting progress (CBusyScope::Progress), which shows the box once it is
// due and lets it paint. Work that reports nothing greys the interface but
// shows no box until it ends.
#include "platform/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct BusyEntry
{
    std::string text;
    bool cancelAllowed = false;
    bool cancelled = false;
    bool onBusyThread = false;
};

// The box, as the user interface implements it.
class IBusyBox
{
public:
    virtual ~IBusyBox() = default;
    // Shows the entry after delayMs (at once when 0); a null entry hides the
    // box and forgets its text.
    virtual void SetEntry(std::int32_t delayMs, const BusyEntry* entry) = 0;
    virtual bool IsVisible() const = 0;
    virtual bool IsCancelled() const = 0;
    // The work made progress: show the box when it is due and let it paint.
    virtual void Pump() = 0;
};

constexpr UINT IDS_BUSY_COMPACTING = 899;
constexpr UINT IDS_BUSY_SAVING = 900;
constexpr UINT IDS_BUSY_IMPORTING = 904;

class CBusyScope
{
public:
    // The text is a string-table id; 0 is no text.
    CBusyScope(UINT textId, std::int32_t delaySeconds, bool onBusyThread = true,
               bool cancelAllowed = false);
    // An empty text is no text.
    CBusyScope(const std::string& text, std::int32_t delaySeconds, bool onBusyThread = true,
               bool cancelAllowed = false);
    ~CBusyScope();
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

    // The position (1-based) of this scope's entry on the stack, 0 for none.
    std::int32_t GetDepth() const { return m_Depth; }

    // Drops the box, if one exists (the user interface that made it is
    // being replaced); only while no scope lives.
    static void DropBox();

    // Long work reports progress: the box shows when due and paints.
    static void Progress();
    // Whether the user cancelled the innermost scope's work.
    static bool IsCancelled();

    // The box while one exists.
    static IBusyBox* GetBox();
    static std::int32_t GetBusyCount();
    static std::vector<BusyEntry> GetStack();
    static std::uint32_t Tick();
    // The sign of a - b taken as a signed 32-bit difference, right across the
    // wrap of the tick counter.
    static int CompareTickCounts(std::uint32_t a, std::uint32_t b);

private:
    void Begin(std::string text, bool hasText, std::int32_t delaySeconds, bool onBusyThread,
               bool cancelAllowed);

    std::int32_t m_Depth = 0;
};
