#include "engine/DesignObject.h"

#include "DesignTestSupport.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

void ExpectFrameNear(const TMzrFrame& actual, const TMzrFrame& expected)
{
    EXPECT_EQ(actual.unit, expected.unit);
    EXPECT_NEAR(actual.cx, expected.cx, 1e-9);
    EXPECT_NEAR(actual.cy, expected.cy, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
    EXPECT_NEAR(actual.rotation, expected.rotation, 1e-9);
}

ComPtr<IImageParseItem> ItemAt(const ComPtr<IPageItem>& list, int i)
{
    return list->GetItem(Variant::FromI4(i));
}

// A page of 200 x 100 mm holding a, b (turned an eighth) and a group g
// (its own page 40 x 20 mm, drawn at 80 x 40 mm, turned a quarter) that
// holds c and a relative composite h, which holds d.
struct Page
{
    ComPtr<ICompositeDocument> page = NewComposite();
    ComPtr<IImage> a, b, g, c, h, d;
    const TMzrFrame fa{UnitMillimetre, 50, 25, 40, 20};
    const TMzrFrame fb{UnitMillimetre, 50, 75, 40, 20, 0.125};
    const TMzrFrame fg{UnitMillimetre, 150, 60, 80, 40, 0.25};
    const TMzrFrame fc{UnitMillimetre, 10, 5, 10, 4, 0.1};
    const TMzrFrame fh{UnitRelative, 0.75, 0.5, 0.5, 1.0};
    const TMzrFrame fd{UnitRelative, 0.5, 0.5, 0.5, 0.5};
    // The page's frame, and the mapping that fits it into 400 x 200 pixels
    // at (10, 20): 0.5 mm per pixel.
    const TMzrFrame pageFrame{UnitMillimetre, 100, 50, 200, 100};
    FrameMapping mapping{Rect{10, 20, 410, 220}};

    Page()
    {
        ImageOf(page)->SetSize(FrameSize(UnitMillimetre, 200, 100));
        a = AddChild(page, NewLeaf(), fa);
        b = AddChild(page, NewLeaf(), fb);
        auto group = NewComposite();
        ImageOf(group)->SetSize(FrameSize(UnitMillimetre, 40, 20));
        c = AddChild(group, NewLeaf(), fc);
        auto inner = NewComposite();
        d = AddChild(inner, NewLeaf(), fd);
        h = AddChild(group, ImageOf(inner), fh);
        g = AddChild(page, ImageOf(group), fg);
        mapping.FitFrame(pageFrame, mapping.rect);
    }

    ComPtr<IPageItem> Parse() const
    {
        auto list = CreateObject<IPageItem>(CLSID_PageItem);
        FrameList visible;
        EXPECT_EQ(ImageOf(page)->Parse(list.get(), nullptr, &mapping, pageFrame, &visible, 0x1001),
                  S_OK);
        return list;
    }
};

} // namespace

TEST(PageItemTest, ParseGivesTheRootThenEveryObjectWithItsParent)
{
    Page p;
    auto list = p.Parse();
    ASSERT_EQ(list->GetCount(), 7);

    struct Expected
    {
        ComPtr<IImage> object;
        int parent; // index of the parent item, -1 for none
        ComPtr<IImage> document;
        TMzrFrame frame;
    };
    const Expected expected[] = {
        {ImageOf(p.page), -1, nullptr, p.pageFrame},
        {p.a, 0, ImageOf(p.page), p.fa},
        {p.b, 0, ImageOf(p.page), p.fb},
        {p.g, 0, ImageOf(p.page), p.fg},
        {p.c, 3, p.g, p.fc},
        {p.h, 3, p.g, p.fh},
        {p.d, 5, p.h, p.fd},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        auto item = ItemAt(list, i);
        EXPECT_TRUE(SameObject(item->GetImage(), e.object));
        if (e.parent < 0) {
            EXPECT_FALSE(item->GetParent());
            EXPECT_FALSE(item->GetDocument());
        } else {
            EXPECT_EQ(item->GetParent().get(), ItemAt(list, e.parent).get());
            EXPECT_TRUE(SameObject(item->GetDocument(), e.document));
        }
        EXPECT_EQ(item->GetFrame(), e.frame);
    }

    // Keeping only the page's own items, as the designer does, leaves the
    // root and the top-level objects in drawing order.
    for (int i = 0; i < list->GetCount();) {
        auto parent = ItemAt(list, i)->GetParent();
        if (parent && !SameObject(parent->GetImage(), ImageOf(p.page)))
            ASSERT_EQ(list->Remove(Variant::FromI4(i)), S_OK);
        else
            ++i;
    }
    ASSERT_EQ(list->GetCount(), 4);
    EXPECT_TRUE(SameObject(ItemAt(list, 3)->GetImage(), p.g));
}

TEST(PageItemTest, DisplayFramesFollowTheFrameGeometry)
{
    Page p;
    auto list = p.Parse();
    const FrameMapping m = p.mapping;

    // The root covers the page; top-level items map straight.
    ExpectFrameNear(ItemAt(list, 0)->GetDisplayFrame(), TMzrFrame(UnitDevice, 210, 120, 400, 200));
    ExpectFrameNear(ItemAt(list, 1)->GetDisplayFrame(), TMzrFrame(UnitDevice, 110, 70, 80, 40));
    ExpectFrameNear(ItemAt(list, 2)->GetDisplayFrame(),
                    TMzrFrame(UnitDevice, 110, 170, 80, 40, 0.125));
    const TMzrFrame g = p.pageFrame.MapChildFrame(p.fg);
    ExpectFrameNear(ItemAt(list, 3)->GetDisplayFrame(), m.FrameToDevice(g));
    ExpectFrameNear(ItemAt(list, 3)->GetDisplayFrame(),
                    TMzrFrame(UnitDevice, 310, 140, 160, 80, 0.25));

    // c sits at a quarter of g's own page; g is drawn twice that size and
    // turned a quarter about its centre (150, 60): (130, 50) goes to
    // (140, 80) mm, 20 x 8 mm, turned 0.35.
    ExpectFrameNear(ItemAt(list, 4)->GetDisplayFrame(),
                    TMzrFrame(UnitDevice, 290, 180, 40, 16, 0.35));
    // h is relative to g's frame, d relative to h's.
    const TMzrFrame h = g.MapChildFrame(TMzrFrame(UnitRelative, 0.75, 0.5, 0.5, 1.0));
    ExpectFrameNear(ItemAt(list, 5)->GetDisplayFrame(), m.FrameToDevice(h));
    ExpectFrameNear(ItemAt(list, 6)->GetDisplayFrame(), m.FrameToDevice(h.MapChildFrame(p.fd)));

    // Stretched into a square, 0.5 mm per pixel across and 0.25 down: the
    // quarter-turned group's width runs down the device.
    p.mapping = FrameMapping(Rect{0, 0, 400, 400});
    p.mapping.FitFrame(p.pageFrame, p.mapping.rect);
    list = p.Parse();
    ExpectFrameNear(ItemAt(list, 3)->GetDisplayFrame(),
                    TMzrFrame(UnitDevice, 300, 240, 320, 80, 0.25));
}

TEST(PageItemTest, RelativePageParsedOverPixels)
{
    // The designer's form for a page in relative units: a unit-1 frame of
    // the page's pixel size.
    auto page = NewComposite();
    AddChild(page, NewLeaf(), TMzrFrame(UnitRelative, 0.25, 0.5, 0.5, 0.5, 0.5));
    const TMzrFrame frame(UnitAbstract, 200, 100, 400, 200);
    FrameMapping mapping(Rect{0, 0, 400, 200});
    mapping.FitFrame(frame, mapping.rect);
    auto list = CreateObject<IPageItem>(CLSID_PageItem);
    ASSERT_EQ(ImageOf(page)->Parse(list.get(), nullptr, &mapping, frame, nullptr, 1), S_OK);
    ASSERT_EQ(list->GetCount(), 2);
    ExpectFrameNear(ItemAt(list, 0)->GetDisplayFrame(), TMzrFrame(UnitDevice, 200, 100, 400, 200));
    ExpectFrameNear(ItemAt(list, 1)->GetDisplayFrame(),
                    TMzrFrame(UnitDevice, 100, 100, 200, 100, 0.5));
}

TEST(PageItemTest, AnItemLivesWhileItOrAnItemBelowIsHeld)
{
    ComPtr<IImageParseItem> deepest, root;
    ComPtr<IImage> d;
    {
        Page p;
        d = p.d;
        auto list = p.Parse();
        deepest = ItemAt(list, 6);
    }
    // The list, the page and the other items are gone; the chain is not.
    auto h = deepest->GetParent();
    auto g = h->GetParent();
    root = g->GetParent();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->GetParent());
    EXPECT_TRUE(SameObject(deepest->GetImage(), d));
    EXPECT_EQ(root->GetImage().as<ICompositeDocument>()->GetCount(), 3);
    EXPECT_TRUE(SameObject(h->GetDocument(), g->GetImage()));
}

TEST(PageItemTest, PageItemIndexes)
{
    Page p;
    auto list = p.Parse();
    for (const Variant& bad : {Variant::FromI4(7), Variant::FromI4(-1)}) {
        EXPECT_THROW(list->GetItem(bad), ComError);
        EXPECT_THROW(list->Remove(bad), ComError);
    }
    try {
        list->GetItem(Variant("1"));
        ADD_FAILURE();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(e.Interface(), IPageItem::iid);
    }
    EXPECT_EQ(list->GetCount(), 7);
    EXPECT_EQ(list->RemoveAll(), S_OK);
    EXPECT_EQ(list->GetCount(), 0);
    // A parse without a list or mapping is refused.
    FrameMapping mapping;
    EXPECT_THROW(ImageOf(p.page)->Parse(nullptr, nullptr, &mapping, p.pageFrame, nullptr, 0),
                 ComError);
    EXPECT_THROW(ImageOf(p.page)->Parse(list.get(), nullptr, nullptr, p.pageFrame, nullptr, 0),
                 ComError);
}
