/*
 * Checks that a ParseItemArray keeps its items and their ancestors alive, and that Remap carries a
 * selection from one parse of a page to the next. Page builds one small document, and its Parse
 * makes a fresh item list from the same image objects on each call. Items of two parses therefore
 * differ while their images are shared, and Find relies on that to pick out the matching item in
 * either list.
 */
#include "DesignTestSupport.h"
#include "Velmor/designer/ParseItemArray.h"

#include <gtest/gtest.h>

using namespace designtest;

namespace {

// A page holding a leaf and a group that holds a leaf: parsed, the items are
// the page, a, g and c.
struct Page
{
    ComPtr<ICompositeDocument> page = NewComposite();
    ComPtr<IImage> a, g, c;

    Page()
    {
        ImageOf(page)->SetSize(FrameSize(UnitMillimetre, 200, 100));
        a = AddChild(page, NewLeaf(), TMzrFrame(UnitRelative, 0.25, 0.5, 0.5, 1));
        auto group = NewComposite();
        c = AddChild(group, NewLeaf(), TMzrFrame(UnitRelative, 0.5, 0.5, 1, 1));
        // Frames give the centre first, then the size: 0.75 with a width of 0.5 covers 0.5 to 1,
        // the right half beside a.
        g = AddChild(page, ImageOf(group), TMzrFrame(UnitRelative, 0.75, 0.5, 0.5, 1));
    }

    ComPtr<IPageItem> Parse() const
    {
        auto list = CreateObject<IPageItem>(CLSID_PageItem);
        const TMzrFrame frame(UnitMillimetre, 100, 50, 200, 100);
        FrameMapping mapping(Rect{0, 0, 400, 200});
        // The frame and the rectangle are both 2:1, so 200 mm map to 400 units, two per
        // millimetre.
        mapping.FitFrame(frame, mapping.rect);
        FrameList visible;
        EXPECT_EQ(ImageOf(page)->Parse(list.get(), nullptr, &mapping, frame, &visible, 0), S_OK);
        return list;
    }

    static ComPtr<IImageParseItem> Find(const ComPtr<IPageItem>& list, const ComPtr<IImage>& o)
    {
        for (int i = 0; i < list->GetCount(); ++i) {
            auto item = list->GetItem(Variant::FromI4(i));
            // Matched by object identity, so an equal image in another page is not found.
            if (item->GetImage().get() == o.get())
                return item;
        }
        return nullptr;
    }
};

ULONG References(IUnknown* p)
{
    // Release returns the count that is left, which after the matching AddRef is the count before
    // the call.
    p->AddRef();
    return p->Release();
}

} // namespace

TEST(ParseItemArray, HoldsEachItemAndItsAncestors)
{
    Page p;
    auto list = p.Parse();
    auto c = Page::Find(list, p.c);
    auto g = c->GetParent();
    auto root = g->GetParent();
    // The counts already include the list and the local pointers, so later differences come from
    // the array alone.
    const ULONG before[] = {References(c.get()), References(g.get()), References(root.get())};
    ParseItemArray selection;
    selection.Add(c.get());
    EXPECT_EQ(References(c.get()), before[0] + 1);
    EXPECT_EQ(References(g.get()), before[1] + 1);
    EXPECT_EQ(References(root.get()), before[2] + 1);
    {
        ParseItemArray copy(selection);
        EXPECT_EQ(References(root.get()), before[2] + 2);
    }
    // Only index 0 exists; an index past the end is refused and the array stays as it was.
    EXPECT_FALSE(selection.RemoveAt(1));
    EXPECT_EQ(selection.GetSize(), 1u);
    EXPECT_TRUE(selection.Contains(c.get()));
    // g is held as an ancestor of c but was not added itself, so it cannot be removed.
    EXPECT_FALSE(selection.Remove(g.get()));
    EXPECT_TRUE(selection.Remove(c.get()));
    EXPECT_EQ(References(c.get()), before[0]);
    EXPECT_EQ(References(g.get()), before[1]);
    EXPECT_EQ(References(root.get()), before[2]);
    // The array alone keeps a tree alive.
    selection.Add(c.get());
    list.reset();
    c.reset();
    g.reset();
    root.reset();
    EXPECT_EQ(selection.GetAt(0)->GetImage().get(), p.c.get());
    EXPECT_EQ(selection.GetAt(0)->GetParent()->GetImage().get(), p.g.get());
}

TEST(ParseItemArray, RemapCarriesTheSelectionToANewTree)
{
    Page p;
    ParseItemArray selection;
    // An empty selection has nothing to carry over, so the result is false.
    EXPECT_FALSE(selection.Remap(p.Parse().get()));
    auto first = p.Parse();
    selection.Add(Page::Find(first, p.a).get());
    selection.Add(Page::Find(first, p.c).get());
    // Added as a, c, g although the tree lists g before c, so the checks below tell the order of
    // adding from tree order.
    selection.Add(Page::Find(first, p.g).get());

    auto second = p.Parse();
    EXPECT_TRUE(selection.Remap(second.get()));
    ASSERT_EQ(selection.GetSize(), 3u);
    EXPECT_EQ(selection.GetAt(0), Page::Find(second, p.a).get());
    EXPECT_EQ(selection.GetAt(1), Page::Find(second, p.c).get());
    EXPECT_EQ(selection.GetAt(2), Page::Find(second, p.g).get());

    // A tree without a: only a goes; the others keep their order.
    p.page->RemoveItem(Key(p.a));
    auto third = p.Parse();
    EXPECT_TRUE(selection.Remap(third.get()));
    ASSERT_EQ(selection.GetSize(), 2u);
    EXPECT_EQ(selection.GetAt(0), Page::Find(third, p.c).get());
    EXPECT_EQ(selection.GetAt(1), Page::Find(third, p.g).get());

    // A copy of the page holds other objects: nothing matches.
    Page other;
    EXPECT_TRUE(selection.Remap(other.Parse().get()));
    EXPECT_TRUE(selection.IsEmpty());

    selection.Add(Page::Find(third, p.c).get());
    // No tree at all drops the remaining item, which counts as a change.
    EXPECT_TRUE(selection.Remap(nullptr));
    EXPECT_TRUE(selection.IsEmpty());
}
