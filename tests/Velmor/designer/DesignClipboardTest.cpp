// The designer's object clipboard: frames scaled from page to page, and
// pasted objects that no two pages share.
#include "Velmor/designer/DesignClipboard.h"

#include "DesignTestSupport.h"
#include "engine/DesignKinds.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

// A page of the size, its objects parsed; the items selected by index
// (0 is the page).
struct Page
{
    explicit Page(const FrameSize& size) : composite(NewComposite())
    {
        EXPECT_EQ(ImageOf(composite)->SetSize(size), S_OK);
    }
    ParseItemArray Select(std::initializer_list<int> indexes)
    {
        const FrameSize size = ImageOf(composite)->GetSize();
        const TMzrFrame whole(size.unit, size.width / 2, size.height / 2, size.width, size.height);
        FrameMapping mapping(Rect{0, 0, 1000, 1000});
        mapping.FitFrame(whole, Rect{0, 0, 1000, 1000});
        items = CreateObject<IPageItem>(CLSID_PageItem);
        FrameList visible;
        EXPECT_EQ(ImageOf(composite)->Parse(items.get(), nullptr, &mapping, whole, &visible, 0),
                  S_OK);
        ParseItemArray selection;
        for (const int i : indexes)
            selection.Add(items->GetItem(Variant::FromI4(i)).get());
        return selection;
    }
    ComPtr<ICompositeDocument> composite;
    ComPtr<IPageItem> items;
};

} // namespace

TEST(DesignClipboard, ScalesLengthFramesToThePageAndKeepsRelativeOnes)
{
    Page from(FrameSize(UnitMillimetre, 200, 100));
    AddChild(from.composite, CreateObject<IImage>(CLSID_Fill),
             TMzrFrame(UnitMillimetre, 50, 30, 20, 10, 0.25));
    AddChild(from.composite, CreateObject<IImage>(CLSID_ImageHole),
             TMzrFrame(UnitRelative, 0.5, 0.25, 0.1, 0.2));
    // Inches measured on the millimetre page.
    AddChild(from.composite, CreateObject<IImage>(CLSID_Fill), TMzrFrame(UnitInch, 2, 1, 1, 0.5));
    CDesignClipboard clipboard;
    clipboard.Copy(from.composite.get(), from.Select({0, 1, 2, 3}));
    EXPECT_EQ(clipboard.GetCount(), 3u); // the page itself is not kept

    Page to(FrameSize(UnitMillimetre, 100, 50));
    clipboard.Paste(to.composite.get());
    ASSERT_EQ(to.composite->GetCount(), 3);
    const struct
    {
        TMzrFrame frame;
    } expected[] = {
        {TMzrFrame(UnitMillimetre, 25, 15, 10, 5, 0.25)},
        {TMzrFrame(UnitRelative, 0.5, 0.25, 0.1, 0.2)},
        {TMzrFrame(UnitMillimetre, 25.4, 12.7, 12.7, 6.35)},
    };
    for (int i = 0; i < 3; ++i) {
        const TMzrFrame f = to.composite->GetItemFrame(Index(i));
        const TMzrFrame& e = expected[i].frame;
        EXPECT_EQ(f.unit, e.unit) << i;
        EXPECT_NEAR(f.cx, e.cx, 1e-9) << i;
        EXPECT_NEAR(f.cy, e.cy, 1e-9) << i;
        EXPECT_NEAR(f.width, e.width, 1e-9) << i;
        EXPECT_NEAR(f.height, e.height, 1e-9) << i;
        EXPECT_EQ(f.rotation, e.rotation) << i;
        const PlacementRecord placement = to.composite->GetItemPlacement(Index(i));
        EXPECT_EQ(placement.mode, 1);
        EXPECT_EQ(placement.frame, f);
    }
}

TEST(DesignClipboard, PastedObjectsAreNeverSharedBetweenPages)
{
    Page from(FrameSize(UnitMillimetre, 200, 100));
    const auto fill = AddChild(from.composite, CreateObject<IImage>(CLSID_Fill),
                               TMzrFrame(UnitMillimetre, 50, 30, 20, 10));
    Page other(FrameSize(UnitMillimetre, 200, 100));
    CDesignClipboard clipboard;

    // Copied: every paste, here or there, is an object of its own.
    clipboard.Copy(from.composite.get(), from.Select({1}));
    clipboard.Paste(other.composite.get());
    clipboard.Paste(other.composite.get());
    clipboard.Paste(from.composite.get());
    ASSERT_EQ(other.composite->GetCount(), 2);
    ASSERT_EQ(from.composite->GetCount(), 2);
    const auto first = other.composite->GetItemObject(Index(0));
    const auto second = other.composite->GetItemObject(Index(1));
    EXPECT_FALSE(SameObject(first, fill));
    EXPECT_FALSE(SameObject(second, first));
    EXPECT_FALSE(SameObject(from.composite->GetItemObject(Index(1)), fill));
    ASSERT_EQ(fill->SetFitMode(IImage::FitStretch), S_OK);
    EXPECT_EQ(first->GetFitMode(), IImage::FitInside);

    // Cut: the object itself moves to the other page, once.
    clipboard.Copy(from.composite.get(), from.Select({1}));
    ASSERT_EQ(from.composite->RemoveItem(Key(fill)), S_OK);
    clipboard.Paste(other.composite.get());
    EXPECT_TRUE(SameObject(other.composite->GetItemObject(Index(2)), fill));
    clipboard.Paste(other.composite.get());
    EXPECT_FALSE(SameObject(other.composite->GetItemObject(Index(3)), fill));

    // Cut and pasted back into its page: a copy, as any paste into the page
    // it came from.
    clipboard.Copy(other.composite.get(), other.Select({1}));
    const auto cut = other.composite->GetItemObject(Index(0));
    ASSERT_EQ(other.composite->RemoveItem(Key(cut)), S_OK);
    clipboard.Paste(other.composite.get());
    EXPECT_FALSE(SameObject(other.composite->GetItemObject(Index(3)), cut));
}

// A page without an area has no size to take shares of: its frames are kept
// and pasted as they were, not multiplied by the target page.
TEST(DesignClipboard, FramesFromAPageWithoutAreaPasteAsTheyWere)
{
    Page from(FrameSize(UnitMillimetre, 200, 100));
    const TMzrFrame frame(UnitMillimetre, 50, 30, 20, 10);
    AddChild(from.composite, CreateObject<IImage>(CLSID_Fill), frame);
    const ParseItemArray selection = from.Select({1});
    ASSERT_EQ(ImageOf(from.composite)->SetSize(FrameSize(UnitMillimetre, 200, 0)), S_OK);
    CDesignClipboard clipboard;
    clipboard.Copy(from.composite.get(), selection);

    Page to(FrameSize(UnitMillimetre, 100, 50));
    clipboard.Paste(to.composite.get());
    ASSERT_EQ(to.composite->GetCount(), 1);
    EXPECT_EQ(to.composite->GetItemFrame(Index(0)), frame);
}
