/*
 * Shrinks bitmaps to a byte budget at 3 bytes a pixel. MakeBitmapWithinBudget asks
 * SizeWithinBudget for the target, then hands back the source itself or works on a copy, so the
 * source is never resized. Progress is reported through a BitmapEventsAdvice scoped to each stage.
 * RequireBitmapWithinBudget runs the same path and turns the kept failure back into a throw.
 */
#include "Velmor/images/BitmapBudget.h"

#include "MyException.h"
#include "Velmor/shell/AppOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using mzrImage::IBitmap;

BudgetSize SizeWithinBudget(std::int32_t width, std::int32_t height, std::uint32_t budget)
{
    BudgetSize size{width, height, false};
    if (budget == 0 || width <= 0 || height <= 0)
        return size;
    // Both sides scale by the square root of the byte ratio: 400 x 300 takes 360000 bytes, so a
    // budget of 90000 gives 0.5 and 200 x 150. Doubles keep the product from overflowing 32 bits.
    const double x = std::sqrt(double(budget) / (double(width) * double(height) * 3.0));
    std::int32_t w = std::int32_t(double(width) * x);
    std::int32_t h = std::int32_t(double(height) * x);
    // Truncation can make unequal sides equal: 101 x 100 at 0.5 gives 50 x 50, and the wider side
    // goes back to 51.
    if (w == h && width != height)
        (width > height ? w : h) += 1;
    // A side of no pixels is no picture: a thin one keeps one row or column.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // A picture within the budget has a factor of 1 or more, so neither side gets smaller and it
    // keeps its size.
    if (w < width && h < height)
        size = {w, h, true};
    return size;
}

BitmapEventsAdvice::BitmapEventsAdvice(IBitmap* bitmap, mzrImage::IBitmapEvents* events)
{
    if (!bitmap || !events)
        return;
    const ComPtr<mzrImage::IConnectionPointContainer> container =
        ComPtr<IBitmap>(bitmap).query<mzrImage::IConnectionPointContainer>();
    // The point is already set when Advise fails, so it is reset: the destructor takes a set point
    // to mean a valid cookie.
    if (!container ||
        FAILED(container->FindConnectionPoint(mzrImage::IBitmapEvents::iid, m_Point.put())) ||
        FAILED(m_Point->Advise(events, &m_Cookie)))
        m_Point.reset();
}

BitmapEventsAdvice::~BitmapEventsAdvice()
{
    if (m_Point)
        (void)m_Point->Unadvise(m_Cookie);
}

namespace {

ComPtr<IBitmap> NewCopy(IBitmap* source, int line, mzrImage::IBitmapEvents* events)
{
    ComPtr<IBitmap> copy = mzrImage::TryCreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    if (!copy)
        THROW_MY_EXCEPTION_AT(E_CANNOT_CREATE_BITMAP, "DocumentRuntime", line);
    copy->Initialize(nullptr);
    const BitmapEventsAdvice advice(copy.get(), events);
    copy->Copy(source);
    return copy;
}

} // namespace

ComPtr<IBitmap> MakeBitmapWithinBudget(IBitmap* source, std::uint32_t budget, bool force,
                                       std::exception_ptr* failure, mzrImage::IBitmapEvents* events)
{
    try {
        if (!source)
            throw ComError(E_POINTER, IBitmap::iid);
        if (budget == 0)
            return force ? NewCopy(source, 37, events) : ComPtr<IBitmap>(source);
        const BudgetSize size = SizeWithinBudget(source->GetWidth(), source->GetHeight(), budget);
        if (!size.shrink && !force)
            return ComPtr<IBitmap>(source);
        ComPtr<IBitmap> bitmap = NewCopy(source, 67, events);
        // The advice inside NewCopy ended when it returned, so the resize needs its own.
        const BitmapEventsAdvice advice(bitmap.get(), events);
        if (size.shrink) {
            if (CAppOptions::Instance().m_ResizeDraftOnly)
                bitmap->Resize(size.width, size.height, 24);
            else
                bitmap->Resample(size.width, size.height, 24);
        }
        return bitmap;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a bitmap could not be reduced to its budget: %s\n", e.what());
        // Keeps the exception with its own type, so that RequireBitmapWithinBudget can rethrow it
        // unchanged.
        if (failure)
            *failure = std::current_exception();
        return nullptr;
    }
}

ComPtr<mzrImage::IBitmap> RequireBitmapWithinBudget(mzrImage::IBitmap* source, std::uint32_t budget,
                                                    bool force, mzrImage::IBitmapEvents* events)
{
    std::exception_ptr failure;
    ComPtr<mzrImage::IBitmap> bitmap =
        MakeBitmapWithinBudget(source, budget, force, &failure, events);
    if (!bitmap) {
        if (failure)
            std::rethrow_exception(failure);
        throw ComError(E_POINTER, mzrImage::IBitmap::iid);
    }
    return bitmap;
}
