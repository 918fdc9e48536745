#pragma once
// Reducing a bitmap so that its 24-bit pixels fit a byte budget: the drafts
// and finals of job images.
#include "engine/Bitmap.h"

#include <cstdint>
#include <exception>

// The size a w x h picture is reduced to for the budget, keeping a wide
// picture wider than high (and a high one higher); the picture's own size
// when it need not shrink.
struct BudgetSize
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool shrink = false;
};
BudgetSize SizeWithinBudget(std::int32_t width, std::int32_t height, std::uint32_t budget);

// The engine's progress of one bitmap's operations goes to events (none: the
// advice does nothing) while the advice lives. A bitmap without the engine's
// connection point is worked on without it.
class BitmapEventsAdvice
{
public:
    BitmapEventsAdvice(mzrImage::IBitmap* bitmap, mzrImage::IBitmapEvents* events);
    ~BitmapEventsAdvice();
    BitmapEventsAdvice(const BitmapEventsAdvice&) = delete;
    BitmapEventsAdvice& operator=(const BitmapEventsAdvice&) = delete;

private:
    ComPtr<mzrImage::IConnectionPoint> m_Point;
    DWORD m_Cookie = 0;
};

// The source when it fits (budget 0 means no limit) and force is clear;
// otherwise a new bitmap, reduced when it must shrink, with the resize that
// the option "ResizeDraftOnly" chooses; the new bitmap's copy and resize
// report their progress to events, if any. Never throws: a failure gives
// none, and its exception is kept in *failure when asked for.
ComPtr<mzrImage::IBitmap> MakeBitmapWithinBudget(mzrImage::IBitmap* source, std::uint32_t budget,
                                                 bool force, std::exception_ptr* failure = nullptr,
                                                 mzrImage::IBitmapEvents* events = nullptr);

// As MakeBitmapWithinBudget, but a failure throws: its exception, or ComError
// E_POINTER naming IBitmap when there was none.
ComPtr<mzrImage::IBitmap> RequireBitmapWithinBudget(mzrImage::IBitmap* source, std::uint32_t budget,
                                                    bool force,
                                                    mzrImage::IBitmapEvents* events = nullptr);
