/*
 * Checks the engine's composite documents through their COM interfaces: how items are named,
 * ordered, added, replaced and copied, and when listeners are told of a change. Several tests
 * start from a fixed page of four named leaves, act on it, and read the result back as a string of
 * names from bottom to top. For notices, a counting sink is connected to the page's connection
 * point; the cookie from connecting is what later disconnects it. Refused calls are expected to
 * throw an error with a given code and interface, and afterwards the tests check that the
 * composite still has its old state.
 */
#include "engine/Composite.h"

#include "DesignTestSupport.h"
#include "engine/Bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace mzrImage;
using namespace designtest;

namespace {

// A listener that counts change notices and can run a callback inside one. Only OnChanged is
// recorded; the other two events are accepted and ignored, so they do not disturb the counts.
class CountingSink : public ComObject<IImageEvents>
{
public:
    HRESULT OnChanged(IUnknown* source) override
    {
        // The count goes up before the callback runs. A callback that changes the composite
        // re-enters this method, and it can tell the outer notice from the nested one by looking
        // at changes.
        ++changes;
        last = source;
        if (during)
            during();
        return S_OK;
    }
    HRESULT OnViewChange(IUnknown*) override { return S_OK; }
    HRESULT OnClose(IUnknown*) override { return S_OK; }

    int changes = 0;
    // A bare pointer that holds no reference. Use it only for identity checks while the composite
    // that sent the notice is still alive.
    IUnknown* last = nullptr;
    std::function<void()> during;
};

// Connects the sink to the composite's IImageEvents point and returns the cookie that Unadvise
// needs. The checks are EXPECT and not ASSERT because a fatal gtest assertion can only stand in a
// function that returns void.
DWORD Advise(const ComPtr<ICompositeDocument>& c, const ComPtr<CountingSink>& sink)
{
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(
        c.as<IConnectionPointContainer>()->FindConnectionPoint(IImageEvents::iid, point.put()),
        S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(static_cast<IImageEvents*>(sink.get()), &cookie), S_OK);
    return cookie;
}

// Looks the connection point up again instead of keeping it from Advise. This works because the
// cookie stays valid for the composite's IImageEvents point, not just for the pointer it was
// obtained through.
void Unadvise(const ComPtr<ICompositeDocument>& c, DWORD cookie)
{
    ComPtr<IConnectionPoint> point;
    c.as<IConnectionPointContainer>()->FindConnectionPoint(IImageEvents::iid, point.put());
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// A composite holding four leaves a, b, c, d (bottom to top).
struct FourItems
{
    // The page and the objects vector both refer to the leaves, so a test can still compare or
    // reuse an object after the page has dropped it.
    ComPtr<ICompositeDocument> page = NewComposite();
    std::vector<ComPtr<IImage>> objects;

    FourItems()
    {
        // Item i gets x = 10 * i millimetres and the letter 'a' + i. For i = 2 that is the frame
        // 20, 5, 8, 4 and the name "c", which the key test relies on.
        for (int i = 0; i < 4; ++i)
            objects.push_back(AddChild(page, NewLeaf(),
                                       TMzrFrame(UnitMillimetre, 10.0 * i, 5, 8, 4),
                                       std::string(1, char('a' + i)).c_str()));
    }
    // Joins the names from index 0, the bottom, to the top. A fresh page gives "abcd"; after c
    // goes to the bottom it gives "cabd". The names must stay one letter long for the result to be
    // readable as an order.
    std::string Order() const
    {
        std::string order;
        for (int i = 0; i < page->GetCount(); ++i)
            order += page->GetItemName(Index(i)).ToUtf8();
        return order;
    }
};

} // namespace

// Pins what a new composite offers: no items, a relative size of 1 by 1, and FitInside.
TEST(CompositeTest, ClassesAndInterfaces)
{
    ComPtr<ICompositeDocument> c = NewComposite();
    // Callers find the interface by this value, so a changed identifier would break those that ask
    // for the old one.
    EXPECT_EQ(ICompositeDocument::iid, Guid("305D0C53-B6B2-11D0-B5D8-A0332E90214F"));
    EXPECT_TRUE(c.query<IImage>());
    EXPECT_TRUE(c.query<IItemKey>());
    EXPECT_TRUE(c.query<IConnectionPointContainer>());
    EXPECT_EQ(c->GetCount(), 0);
    EXPECT_EQ(ImageOf(c)->GetSize(), FrameSize(UnitRelative, 1, 1, 0));
    EXPECT_EQ(ImageOf(c)->GetFitMode(), IImage::FitInside);
    EXPECT_TRUE(CreateObject<IPageItem>(CLSID_PageItem));
    // Two references to one object compare equal.
    EXPECT_TRUE(SameObject(c, c.as<IImage>()));
}

// Runs each step with the item named in three ways. Stepping c down in "abcd" swaps it with b and
// gives "acbd"; moving a to the top gives "bcda". A step that cannot go further, such as a going
// down, leaves "abcd" and still returns S_OK.
TEST(CompositeTest, ZOrderStepsMoveTheNamedItem)
{
    struct Case
    {
        const char* step;
        int item; // which of a, b, c, d
        const char* order;
    };
    const Case cases[] = {
        {"down", 2, "acbd"},   {"down", 0, "abcd"},   {"up", 1, "acbd"},  {"up", 3, "abcd"},
        {"bottom", 3, "dabc"}, {"bottom", 0, "abcd"}, {"top", 0, "bcda"}, {"top", 3, "abcd"},
    };
    for (const Case& k : cases) {
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(std::string(k.step) + " " + char('a' + k.item) + " form " +
                         std::to_string(form));
            // A new page for each form, since the step before has changed the order.
            FourItems items;
            // Form 0 names the item by its object, form 1 by its position and form 2 by its stored
            // key. The stored key is read before the move, while position k.item still belongs to
            // the wanted item.
            const Variant key = form == 0   ? Key(items.objects[std::size_t(k.item)])
                                : form == 1 ? Index(k.item)
                                            : items.page.as<IItemKey>()->GetItemKey(Index(k.item));
            const std::string step = k.step;
            auto& p = items.page;
            EXPECT_EQ(step == "down"     ? p->StepDown(key)
                      : step == "up"     ? p->StepUp(key)
                      : step == "bottom" ? p->ToBottom(key)
                                         : p->ToTop(key),
                      S_OK);
            EXPECT_EQ(items.Order(), k.order);
        }
    }
}

// An item can be named by object, position or stored key, directly or through a by-reference
// variant. The variant's type decides the reading: a VT_UI4 value is a key, while a signed 2 is a
// position.
TEST(CompositeTest, KeysOfEachFormNameTheSameItem)
{
    FourItems items;
    auto keys = items.page.as<IItemKey>();
    const Variant key = keys->GetItemKey(Index(2));
    EXPECT_EQ(key.vt(), VT_UI4);

    // The by-reference form points at this variable, so it has to outlive the forms array.
    Variant byRefTarget = Key(items.objects[2]);
    const Variant forms[] = {Key(items.objects[2]), Index(2), Variant::FromI4(2), key,
                             Variant::ByRef(&byRefTarget)};
    for (const Variant& form : forms) {
        EXPECT_TRUE(SameObject(items.page->GetItemObject(form), items.objects[2]));
        EXPECT_EQ(items.page->GetItemName(form).ToUtf8(), "c");
        EXPECT_EQ(items.page->GetItemFrame(form), TMzrFrame(UnitMillimetre, 20, 5, 8, 4));
    }
    // Keys stay with their items when the order changes; indexes do not.
    items.page->ToBottom(key);
    // The order is now "cabd", so position 0 yields the key that position 2 gave before.
    EXPECT_EQ(keys->GetItemKey(Index(0)).ulVal(), key.ulVal());
    EXPECT_EQ(items.page->GetItemName(key).ToUtf8(), "c");

    // Keys are distinct.
    std::vector<std::uint32_t> all;
    for (int i = 0; i < 4; ++i)
        all.push_back(keys->GetItemKey(Index(i)).ulVal());
    // Sorting puts equal keys side by side, so unique returns the end only if there are no
    // duplicates.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());

    // What names no item.
    const IID iid = ICompositeDocument::iid;
    // Two kinds of refusal. A variant of a usable type that matches no item gives E_INVALIDARG: a
    // foreign object, position 4 or -1 on four items, an unused key. A type that cannot name an
    // item gives DISP_E_TYPEMISMATCH, even the string "c", which is an item's name but not a key.
    ExpectError(E_INVALIDARG, iid, [&] { items.page->GetItemObject(Key(NewLeaf())); });
    ExpectError(E_INVALIDARG, iid, [&] { items.page->GetItemObject(Index(4)); });
    ExpectError(E_INVALIDARG, iid, [&] { items.page->GetItemObject(Index(-1)); });
    ExpectError(E_INVALIDARG, iid, [&] { items.page->GetItemObject(Variant::FromUI4(999)); });
    ExpectError(DISP_E_TYPEMISMATCH, iid, [&] { items.page->GetItemObject(Variant("c")); });
    ExpectError(DISP_E_TYPEMISMATCH, iid, [&] { items.page->RemoveItem(Variant()); });
    EXPECT_EQ(items.page->GetCount(), 4);
}

// Covers adding with a key chosen by the caller and with one chosen by the composite, and what is
// filled in when name or placement is left out.
TEST(CompositeTest, AddKeepsOrderAndTakesGivenKeys)
{
    ComPtr<ICompositeDocument> page = NewComposite();
    const TMzrFrame frame(UnitInch, 1, 1, 2, 2, 0.125);
    PlacementRecord placement(frame, 0);
    // A value outside the frame and the mode, so this record differs from one that could be
    // rebuilt from those two alone.
    placement.rest[100] = 7;
    auto leaf = NewLeaf();
    // A null name stays null when read back, whereas the empty name given to the next item comes
    // back as a string that is not null.
    ASSERT_EQ(page->AddItem(Variant::FromUI4(40), Bstr(), &frame, &placement, leaf.get()), S_OK);
    EXPECT_EQ(page.as<IItemKey>()->GetItemKey(Index(0)).ulVal(), 40u);
    EXPECT_TRUE(page->GetItemName(Index(0)).IsNull());
    EXPECT_EQ(page->GetItemPlacement(Index(0)), placement);

    // A new key after a given one never repeats it.
    AddChild(page, NewLeaf(), frame, "");
    EXPECT_NE(page.as<IItemKey>()->GetItemKey(Index(1)).ulVal(), 40u);
    EXPECT_FALSE(page->GetItemName(Index(1)).IsNull());
    // Nor after the highest key there is.
    ASSERT_EQ(
        page->AddItem(Variant::FromUI4(0xFFFFFFFFu), Bstr(), &frame, nullptr, NewLeaf().get()),
        S_OK);
    // One past 0xFFFFFFFF wraps to 0 in 32 bits, so the composite cannot simply count on from the
    // highest key; the keys of all four items are compared below.
    AddChild(page, NewLeaf(), frame);
    std::vector<std::uint32_t> keys;
    for (int i = 0; i < page->GetCount(); ++i)
        keys.push_back(page.as<IItemKey>()->GetItemKey(Index(i)).ulVal());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
    // The higher position goes first. Removing 2 first would shift the last item down to 2 and
    // leave position 3 naming nothing.
    page->RemoveItem(Index(3));
    page->RemoveItem(Index(2));
    // Without a record, the placement is mode 1 with the frame.
    EXPECT_EQ(page->GetItemPlacement(Index(1)), PlacementRecord(frame, 1));

    const IID iid = ICompositeDocument::iid;
    // A given key must be unsigned and not yet in use: 40 is taken and a signed 3 is refused. A
    // null object has its own code, E_POINTER.
    ExpectError(E_INVALIDARG, iid, [&] {
        page->AddItem(Variant::FromUI4(40), Bstr(), &frame, nullptr, NewLeaf().get());
    });
    ExpectError(E_INVALIDARG, iid, [&] {
        page->AddItem(Variant::FromI4(3), Bstr(), &frame, nullptr, NewLeaf().get());
    });
    ExpectError(E_POINTER, iid,
                [&] { page->AddItem(Variant(), Bstr(), &frame, nullptr, nullptr); });
    TMzrFrame bad = frame;
    bad.unit = 9;
    ExpectError(E_INVALIDARG, iid,
                [&] { page->AddItem(Variant(), Bstr(), &bad, nullptr, NewLeaf().get()); });
    bad = frame;
    // Comparisons with NaN are false, so a plain test for a negative width would let it through.
    // It has to be refused explicitly.
    bad.cx = std::numeric_limits<double>::quiet_NaN();
    ExpectError(E_INVALIDARG, iid, [&] { page->SetItemFrame(Index(0), bad); });
    // The refused calls left no trace: two items remain and the first keeps its frame.
    EXPECT_EQ(page->GetCount(), 2);
    EXPECT_EQ(page->GetItemFrame(Index(0)), frame);
}

// Replacing swaps only the object inside an item. Key, name, frame, placement and position belong
// to the item and stay.
TEST(CompositeTest, ReplaceKeepsKeyNameFrameAndPlacement)
{
    FourItems items;
    const Variant key = items.page.as<IItemKey>()->GetItemKey(Index(1));
    const TMzrFrame frame = items.page->GetItemFrame(Index(1));
    // This record carries the frame 1, 2, 3, 4 while the item's own frame is 10, 5, 8, 4. Setting
    // the record must not alter the item's frame, so both can be checked separately after the
    // swap.
    PlacementRecord placement(TMzrFrame(UnitMillimetre, 1, 2, 3, 4), 1);
    items.page->SetItemPlacement(Index(1), placement);

    auto replacement = NewLeaf();
    ASSERT_EQ(items.page->ReplaceItem(Key(items.objects[1]), replacement.get()), S_OK);
    EXPECT_TRUE(SameObject(items.page->GetItemObject(Index(1)), replacement));
    EXPECT_EQ(items.page.as<IItemKey>()->GetItemKey(Index(1)).ulVal(), key.ulVal());
    EXPECT_EQ(items.page->GetItemName(Index(1)).ToUtf8(), "b");
    EXPECT_EQ(items.page->GetItemFrame(Index(1)), frame);
    EXPECT_EQ(items.page->GetItemPlacement(Index(1)), placement);
    EXPECT_EQ(items.Order(), "abcd");
    // The old object is free again: it can go elsewhere as itself.
    auto other = NewComposite();
    EXPECT_TRUE(SameObject(AddChild(other, items.objects[1], frame), items.objects[1]));
}

// An object that already sits in a composite is cloned when it is added again, so an edit made
// through one page cannot show up in another. AddChild's result is compared with the object passed
// in to tell which of the two happened.
TEST(CompositeTest, AnObjectSitsInOneCompositeOnly)
{
    auto first = NewComposite();
    auto second = NewComposite();
    auto object = NewLeaf();
    object->SetAttribute(Bstr::FromUtf8("note"), Variant("kept"));
    const TMzrFrame frame(UnitRelative, 0.5, 0.5, 0.5, 0.5);

    EXPECT_TRUE(SameObject(AddChild(first, object, frame), object));
    // In another composite, in the same one again, and by Replace: clones.
    const auto inSecond = AddChild(second, object, frame);
    const auto again = AddChild(first, object, frame);
    EXPECT_FALSE(SameObject(inSecond, object));
    EXPECT_FALSE(SameObject(again, object));
    EXPECT_TRUE(SameTree(inSecond, object));
    // The clone in inSecond leaves the page here, but the local reference keeps it alive for the
    // edit below.
    ASSERT_EQ(second->ReplaceItem(Index(0), object.get()), S_OK);
    EXPECT_FALSE(SameObject(second->GetItemObject(Index(0)), object));

    // An edit in one place does not reach the other.
    inSecond->SetAttribute(Bstr::FromUtf8("note"), Variant("changed"));
    Variant note;
    object->GetAttribute(Bstr::FromUtf8("note"), &note);
    EXPECT_EQ(note.bstrVal().ToUtf8(), "kept");

    // Removed, it can be added as itself again.
    first->RemoveItem(Key(object));
    // Key(object) goes by identity, so it removed the original from first and left its clone
    // there.
    EXPECT_TRUE(SameObject(AddChild(second, object, frame), object));

    // No composite holds itself or one it is in.
    auto inner = NewComposite();
    AddChild(first, ImageOf(inner), frame);
    // New items go on top, so the one just added is at count - 1. Here first holds the earlier
    // clone and inner, and inner is at position 1.
    auto innerInFirst = first->GetItemObject(Index(first->GetCount() - 1));
    auto innerDoc = innerInFirst.as<ICompositeDocument>();
    const int count = first->GetCount();
    // First the direct case, then the one through a nested composite. Both are refused rather than
    // solved by cloning; a composite that contained itself would give a walk down the tree no end.
    ExpectError(E_INVALIDARG, ICompositeDocument::iid,
                [&] { first->AddItem(Variant(), Bstr(), &frame, nullptr, ImageOf(first).get()); });
    ExpectError(E_INVALIDARG, ICompositeDocument::iid, [&] {
        innerDoc->AddItem(Variant(), Bstr(), &frame, nullptr, ImageOf(first).get());
    });
    EXPECT_EQ(first->GetCount(), count);
    EXPECT_EQ(innerDoc->GetCount(), 0);
}

// A notice stands for a real change of structure: one per successful call, however many items it
// touches, and none for calls that leave things as they were, fail, or only read.
TEST(CompositeTest, EveryChangeNotifiesOnceAndReadsNever)
{
    struct Case
    {
        const char* what;
        std::function<void(FourItems&)> act;
        // Notices expected for the whole of act, which may make more than one call.
        int changes;
    };
    // Differs from the frames FourItems gives its items, so setting it is a real change.
    const TMzrFrame moved(UnitMillimetre, 50, 50, 8, 4);
    const Case cases[] = {
        {"add", [&](FourItems& f) { AddChild(f.page, NewLeaf(), moved); }, 1},
        {"remove", [](FourItems& f) { f.page->RemoveItem(Index(0)); }, 1},
        {"remove all", [](FourItems& f) { f.page->RemoveAll(); }, 1},
        {"step down", [](FourItems& f) { f.page->StepDown(Index(2)); }, 1},
        {"step up", [](FourItems& f) { f.page->StepUp(Index(2)); }, 1},
        {"to bottom", [](FourItems& f) { f.page->ToBottom(Index(2)); }, 1},
        {"to top", [](FourItems& f) { f.page->ToTop(Index(2)); }, 1},
        {"replace", [](FourItems& f) { f.page->ReplaceItem(Index(2), NewLeaf().get()); }, 1},
        {"set frame", [&](FourItems& f) { f.page->SetItemFrame(Index(2), moved); }, 1},
        {"set placement",
         [&](FourItems& f) { f.page->SetItemPlacement(Index(2), PlacementRecord(moved)); }, 1},
        {"set size",
         [](FourItems& f) { ImageOf(f.page)->SetSize(FrameSize(UnitMillimetre, 100, 150)); }, 1},
        // Nothing changes: no notice.
        {"step down at bottom", [](FourItems& f) { f.page->StepDown(Index(0)); }, 0},
        {"step up at top", [](FourItems& f) { f.page->StepUp(Index(3)); }, 0},
        {"to top at top", [](FourItems& f) { f.page->ToTop(Index(3)); }, 0},
        {"same frame",
         [](FourItems& f) { f.page->SetItemFrame(Index(1), f.page->GetItemFrame(Index(1))); }, 0},
        {"same size", [](FourItems& f) { ImageOf(f.page)->SetSize(ImageOf(f.page)->GetSize()); },
         0},
        {"remove all of none",
         [](FourItems& f) {
             // The first call drops four items with a single notice; the second finds nothing to
             // remove and stays silent, so the total is 1.
             f.page->RemoveAll();
             f.page->RemoveAll();
         },
         1},
        {"failed add",
         [&](FourItems& f) {
             // The exception is caught here so that the loop can go on to check that no notice was
             // sent.
             EXPECT_THROW(f.page->AddItem(Variant(), Bstr(), &moved, nullptr, nullptr), ComError);
         },
         0},
        // Reads.
        {"reads",
         [](FourItems& f) {
             f.page->GetCount();
             f.page->GetItemObject(Index(1));
             f.page->GetItemName(Index(1));
             f.page->GetItemFrame(Index(1));
             f.page->GetItemPlacement(Index(1));
             f.page.as<IItemKey>()->GetItemKey(Index(1));
             ImageOf(f.page)->GetSize();
             // Clone and Parse go through the content but must leave the composite as it is, so
             // they count as reads.
             ImageOf(f.page)->Clone();
             auto list = CreateObject<IPageItem>(CLSID_PageItem);
             FrameMapping mapping(Rect{0, 0, 100, 100});
             ImageOf(f.page)->Parse(list.get(), nullptr, &mapping, TMzrFrame(), nullptr, 0);
         },
         0},
        // Attributes and the fit mode are not structural.
        {"attribute and fit mode",
         [](FourItems& f) {
             ImageOf(f.page)->SetAttribute(Bstr::FromUtf8("x"), Variant(std::int32_t(1)));
             ImageOf(f.page)->SetFitMode(IImage::FitFill);
         },
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FourItems items;
        // The sinks are connected after FourItems has added its leaves, so those four adds are not
        // counted. Two of them show that a notice reaches each connected sink.
        ComPtr<CountingSink> first(new CountingSink), second(new CountingSink);
        Advise(items.page, first);
        Advise(items.page, second);
        k.act(items);
        EXPECT_EQ(first->changes, k.changes);
        EXPECT_EQ(second->changes, k.changes);
        // Without a notice last is still null, so the source is checked only where one is
        // expected.
        if (k.changes) {
            EXPECT_TRUE(SameObject(first->last, ImageOf(items.page).get()));
        }
    }
}

TEST(CompositeTest, SinksSeeTheChangeDoneAndCanDisconnect)
{
    FourItems items;
    ComPtr<CountingSink> sink(new CountingSink);
    const DWORD cookie = Advise(items.page, sink);
    // Starts at -1 so that a callback that never ran cannot be taken for a count of 0. The
    // callback captures by reference, so the sink does not come to hold a reference to itself.
    int seen = -1;
    // The notice comes after the change; a sink may read and even write.
    sink->during = [&] {
        // Removing d sends notice 1, with 3 items left. The callback then sets a frame, which
        // sends notice 2 from inside the first. The check for 1 stops it there; without it a
        // callback that always made a change could go on without end.
        seen = items.page->GetCount();
        if (sink->changes == 1)
            items.page->SetItemFrame(Index(0), TMzrFrame(UnitMillimetre, 1, 1, 1, 1));
    };
    items.page->RemoveItem(Index(3));
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(sink->changes, 2);

    Unadvise(items.page, cookie);
    items.page->RemoveItem(Index(0));
    EXPECT_EQ(sink->changes, 2);

    ComPtr<IConnectionPoint> point;
    auto container = items.page.as<IConnectionPointContainer>();
    // Composites offer no point for bitmap events, and asking for one is reported by return code,
    // not by an exception.
    EXPECT_EQ(container->FindConnectionPoint(IBitmapEvents::iid, point.put()),
              CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(IImageEvents::iid, point.put()), S_OK);
    // The cookie was used up by the first Unadvise, so a second use finds no connection.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    DWORD c = 0;
    // A leaf is a COM object but does not implement the event interface, so it cannot be
    // connected.
    EXPECT_EQ(point->Advise(static_cast<IImage*>(NewLeaf().get()), &c), CONNECT_E_CANNOTCONNECT);
}

// Clones a tree four levels deep and checks that no level is shared. Equal content is not enough,
// since a shared child would look the same until someone edits it.
TEST(CompositeTest, ClonesAreIndependentAtEveryDepth)
{
    // page > group > inner > leaf
    auto page = NewComposite();
    auto group = NewComposite();
    auto inner = NewComposite();
    const TMzrFrame frame(UnitRelative, 0.5, 0.5, 0.5, 0.5);
    AddChild(inner, NewLeaf(), frame, "leaf");
    AddChild(group, ImageOf(inner), frame, "inner");
    AddChild(page, ImageOf(group), frame, "group");
    ImageOf(page)->SetSize(FrameSize(UnitMillimetre, 200, 100));

    // Each edit reaches one tree only, whichever tree it is made in.
    using Edit = std::function<void(const ComPtr<IImage>&)>;
    // Follows the first child depth times: 0 is the root itself, 1 the group, 2 the inner
    // composite and 3 the leaf. Each composite in this tree must therefore have an item at
    // position 0.
    auto at = [](const ComPtr<IImage>& root, int depth) {
        ComPtr<IImage> o = root;
        for (int i = 0; i < depth; ++i)
            o = o.as<ICompositeDocument>()->GetItemObject(Index(0));
        return o;
    };
    // Edits at different depths, from the root's size to the leaf's attributes. Each must make a
    // difference that SameTree can see; even the empty attribute value does, because an attribute
    // with an empty value still counts as present.
    const Edit edits[] = {
        [&](const ComPtr<IImage>& r) { r->SetSize(FrameSize(UnitInch, 3, 4)); },
        [&](const ComPtr<IImage>& r) {
            at(r, 1).as<ICompositeDocument>()->SetItemFrame(Index(0),
                                                            TMzrFrame(UnitRelative, 0, 0, 1, 1));
        },
        [&](const ComPtr<IImage>& r) {
            at(r, 2).as<ICompositeDocument>()->SetItemName(Index(0), Bstr::FromUtf8("x"));
        },
        [&](const ComPtr<IImage>& r) {
            at(r, 3)->SetAttribute(Bstr::FromUtf8("image"), Variant());
        },
        [&](const ComPtr<IImage>& r) { at(r, 3)->SetFitMode(IImage::FitStretch); },
        [&](const ComPtr<IImage>& r) { at(r, 2).as<ICompositeDocument>()->RemoveAll(); },
        [&](const ComPtr<IImage>& r) {
            AddChild(at(r, 1).as<ICompositeDocument>(), NewLeaf(), TMzrFrame());
        },
    };
    // Seven edits, each made once in the clone and once in the original, give 14 runs. Editing
    // both ways round catches sharing whichever tree owns the data.
    for (std::size_t e = 0; e < std::size(edits); ++e) {
        for (bool editClone : {true, false}) {
            SCOPED_TRACE("edit " + std::to_string(e) +
                         (editClone ? " of the clone" : " of the original"));
            // The page is only a template and is never edited, so each run starts from the same
            // content. The third copy, reference, records how the untouched tree must still look.
            auto original = ImageOf(page)->Clone();
            auto clone = original->Clone();
            auto reference = original->Clone();
            ASSERT_TRUE(SameTree(clone, original));
            for (int d = 0; d < 4; ++d)
                EXPECT_FALSE(SameObject(at(clone, d), at(original, d)));
            // The two trees must now differ, which proves the edit took effect, and the one left
            // alone must still match the reference.
            edits[e](editClone ? clone : original);
            EXPECT_FALSE(SameTree(clone, original));
            EXPECT_TRUE(SameTree(editClone ? original : clone, reference));
        }
    }
}

TEST(CompositeTest, AttributesAndFitMode)
{
    auto o = NewLeaf();
    const Bstr image = Bstr::FromUtf8("image");
    const Bstr field = Bstr::FromUtf8("color1field");
    EXPECT_EQ(o->SetAttribute(image, Variant()), S_OK);
    EXPECT_EQ(o->SetAttribute(field, Variant("Name:1")), S_OK);
    Variant byRefValue(std::int32_t(-1));
    EXPECT_EQ(o->SetAttribute(Bstr::FromUtf8("_Velmor_IcmTransform"), Variant::ByRef(&byRefValue)),
              S_OK);
    // Changing the variable after the call must not reach the store. The value was copied out of
    // the reference when it was set, so -1 comes back as a plain VT_I4.
    byRefValue = Variant(std::int32_t(5));

    // Starts with a value, so that finding it empty afterwards proves GetAttribute wrote to it.
    Variant v(std::int32_t(9));
    EXPECT_EQ(o->GetAttribute(image, &v), S_OK);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(o->GetAttribute(Bstr::FromUtf8("_Velmor_IcmTransform"), &v), S_OK);
    EXPECT_EQ(v.vt(), VT_I4);
    EXPECT_EQ(v.lVal(), -1);
    // Names are case-sensitive. A missing name returns S_FALSE and clears the output, so the
    // return code is what tells it from an attribute stored with an empty value.
    EXPECT_EQ(o->GetAttribute(Bstr::FromUtf8("Image"), &v), S_FALSE);
    EXPECT_TRUE(v.IsEmpty());

    std::vector<std::string> names;
    auto e = o->EnumAttributeNames();
    // The loop ends at the first result other than S_OK. The names come out sorted and not in the
    // order they were set: the underscore sorts before the lower-case letters.
    for (Bstr n; e->Next(&n) == S_OK;)
        names.push_back(n.ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"_Velmor_IcmTransform", "color1field", "image"}));
    EXPECT_EQ(e->Reset(), S_OK);
    Bstr first;
    EXPECT_EQ(e->Next(&first), S_OK);
    EXPECT_EQ(first.ToUtf8(), "_Velmor_IcmTransform");

    EXPECT_EQ(o->RemoveAttribute(field), S_OK);
    // Removing a name that is no longer there is not an error; S_FALSE only says there was nothing
    // to do.
    EXPECT_EQ(o->RemoveAttribute(field), S_FALSE);

    // What the store could not keep is refused, and nothing is lost.
    ExpectError(DISP_E_BADVARTYPE, IImage::iid,
                [&] { o->SetAttribute(image, Variant::FromUnknown(ComPtr<IUnknown>(o.get()))); });
    ExpectError(E_INVALIDARG, IImage::iid, [&] { o->SetAttribute(Bstr(), Variant()); });
    EXPECT_EQ(o->GetAttribute(image, &v), S_OK);
    EXPECT_TRUE(v.IsEmpty());

    EXPECT_EQ(o->SetFitMode(IImage::FitFill), S_OK);
    EXPECT_EQ(o->GetFitMode(), IImage::FitFill);
    // Refused values leave the old ones in place. The fit mode stays at FitFill from the last
    // accepted call, and the size is still the 1 by 1 default, since neither the unknown unit 7
    // nor the negative width was taken.
    ExpectError(E_INVALIDARG, IImage::iid, [&] { o->SetFitMode(4); });
    ExpectError(E_INVALIDARG, IImage::iid, [&] { o->SetSize(FrameSize(7, 1, 1)); });
    ExpectError(E_INVALIDARG, IImage::iid, [&] { o->SetSize(FrameSize(UnitInch, -1, 1)); });
    EXPECT_EQ(o->GetFitMode(), IImage::FitFill);
    EXPECT_EQ(o->GetSize(), FrameSize(UnitRelative, 1, 1));
}
