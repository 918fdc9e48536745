/*
 * Checks how a bitmap is brought down to a byte budget counted at three bytes a pixel. The first
 * test covers the arithmetic alone, the second passes real bitmaps through and tells by pointer
 * whether the source or a new one came back. The second also switches an option on the shared
 * instance, which it has to set back for later tests.
 */
#include "Velmor/images/BitmapBudget.h"

#include "EngineBitmaps.h"
#include "Velmor/shell/AppOptions.h"

#include <QImage>

#include <gtest/gtest.h>

using mzrImage::IBitmap;

namespace {

TEST(BitmapBudget, SizesWithinTheBudget)
{
    // The budget is a target, not a strict limit: 15 bytes have room for 5 pixels, so 5 x 4 would
    // ideally be 2.5 x 2 and becomes 3 x 2, 18 bytes. 1000 x 1 would be about 816 x 0.8, whose
    // height rounds back to 1, so it stays as it is.
    const struct
    {
        const char* name;
        std::int32_t width, height;
        std::uint32_t budget;
        BudgetSize size;
    } cases[] = {
        {"a camera picture in the default draft", 4000, 3000, 2097152, {965, 724, true}},
        {"wide stays wider", 5, 4, 15, {3, 2, true}},
        {"high stays higher", 4, 5, 15, {2, 3, true}},
        {"square stays square", 100, 100, 3 * 50 * 50, {50, 50, true}},
        {"already within", 100, 50, 3 * 100 * 50, {100, 50, false}},
        {"one side would not shrink", 1000, 1, 2000, {1000, 1, false}},
        {"no budget", 4000, 3000, 0, {4000, 3000, false}},
        {"empty", 0, 0, 100, {0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BudgetSize size = SizeWithinBudget(c.width, c.height, c.budget);
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
        EXPECT_EQ(size.shrink, c.size.shrink);
    }
}

TEST(BitmapBudget, GivesTheSourceACopyOrAReducedCopy)
{
    ComPtr<IBitmap> source = testsupport::BlankBitmap(400, 300);
    EXPECT_EQ(MakeBitmapWithinBudget(source.get(), 0, false).get(), source.get());
    EXPECT_EQ(MakeBitmapWithinBudget(source.get(), 400 * 300 * 3, false).get(), source.get());
    // Neither budget calls for shrinking, yet the last argument must still yield a separate bitmap
    // with equal pixels.
    for (std::uint32_t budget : {0u, 400u * 300u * 3u}) {
        ComPtr<IBitmap> copy = MakeBitmapWithinBudget(source.get(), budget, true);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), source.get());
        EXPECT_EQ(copy->ToImage(), source->ToImage());
    }
    for (bool fast : {false, true}) {
        CAppOptions::Instance().m_ResizeDraftOnly = fast;
        ComPtr<IBitmap> draft = MakeBitmapWithinBudget(source.get(), 100 * 75 * 3, false);
        ASSERT_TRUE(draft);
        EXPECT_EQ(draft->GetWidth(), 100);
        EXPECT_EQ(draft->GetHeight(), 75);
    }
    CAppOptions::Instance().m_ResizeDraftOnly = false;

    // A failure gives none and keeps what went wrong.
    mzrImage::ForcedResult fail(IBitmap::iid, IBitmap::MethodResample, E_OUTOFMEMORY);
    std::exception_ptr failure;
    // 1000 bytes is far below the source's 360000, so the resampling that is forced to fail is
    // reached.
    EXPECT_FALSE(MakeBitmapWithinBudget(source.get(), 1000, false, &failure));
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_OUTOFMEMORY);
    }
    EXPECT_FALSE(MakeBitmapWithinBudget(nullptr, 1000, true));
}

} // namespace
