// The designer's undo ring: its limit, the redo steps a change drops, and
// snapshots that nothing done to the page afterwards can reach.
#include "Velmor/designer/DesignUndo.h"

#include "DesignTestSupport.h"
#include "engine/DesignKinds.h"

#include <gtest/gtest.h>

using namespace mzrImage;
using namespace designtest;

namespace {

double Width(const ComPtr<ICompositeDocument>& page)
{
    return ImageOf(page)->GetSize().width;
}

// A change of the page that the ring records: the page n wide.
void Change(CDesignUndo& undo, const ComPtr<ICompositeDocument>& page, int n)
{
    ASSERT_EQ(ImageOf(page)->SetSize(FrameSize(UnitMillimetre, n, 100)), S_OK);
    undo.Push(page.get());
}

int UndoAll(CDesignUndo& undo, const ComPtr<ICompositeDocument>& page)
{
    int steps = 0;
    while (undo.CanUndo()) {
        EXPECT_TRUE(undo.Undo(page.get()));
        ++steps;
    }
    EXPECT_FALSE(undo.Undo(page.get()));
    return steps;
}

} // namespace

TEST(DesignUndo, KeepsThirtyOneStepsAndDropsTheRedoStepsOnAChange)
{
    const auto page = NewComposite();
    CDesignUndo undo(32);
    EXPECT_FALSE(undo.CanUndo());
    Change(undo, page, 1); // an empty ring records nothing
    EXPECT_FALSE(undo.CanUndo());

    ASSERT_EQ(ImageOf(page)->SetSize(FrameSize(UnitMillimetre, 1000, 100)), S_OK);
    undo.Reset(page.get());
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_FALSE(undo.CanRedo());
    for (int n = 1; n <= 31; ++n)
        Change(undo, page, n);
    EXPECT_EQ(UndoAll(undo, page), 31);
    EXPECT_EQ(Width(page), 1000); // the state of the reset
    int redone = 0;
    for (; undo.CanRedo(); ++redone)
        ASSERT_TRUE(undo.Redo(page.get()));
    EXPECT_EQ(redone, 31);
    EXPECT_EQ(Width(page), 31);

    // The 32nd change drops the first state.
    Change(undo, page, 32);
    EXPECT_EQ(UndoAll(undo, page), 31);
    EXPECT_EQ(Width(page), 1);

    // Undo, a change, and there is nothing to redo.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(undo.Redo(page.get()));
    ASSERT_TRUE(undo.Undo(page.get()));
    EXPECT_TRUE(undo.CanRedo());
    Change(undo, page, 77);
    EXPECT_FALSE(undo.CanRedo());
    ASSERT_TRUE(undo.Undo(page.get()));
    EXPECT_EQ(Width(page), 5);
    ASSERT_TRUE(undo.Redo(page.get()));
    EXPECT_EQ(Width(page), 77);
}

TEST(DesignUndo, AnEditInPlaceAfterASnapshotDoesNotReachIt)
{
    const auto page = NewComposite();
    const auto hole = AddChild(page, CreateObject<IImage>(CLSID_ImageHole),
                               TMzrFrame(UnitMillimetre, 20, 20, 10, 10), "photo");
    CDesignUndo undo;
    undo.Reset(page.get());
    ASSERT_EQ(page->SetItemFrame(Index(0), TMzrFrame(UnitMillimetre, 30, 20, 10, 10)), S_OK);
    undo.Push(page.get());

    // Fit mode 2 set inside the live object: no change the page reports.
    const auto fill = [](const ComPtr<ICompositeDocument>& c) {
        HolderRecord record;
        record.fitMode = IImage::FitFill;
        EXPECT_EQ(c->GetItemObject(Index(0)).as<IHolder>()->SetRecord(record), S_OK);
    };
    const auto fitMode = [](const ComPtr<ICompositeDocument>& c) {
        return c->GetItemObject(Index(0))->GetFitMode();
    };
    fill(page);
    ASSERT_TRUE(undo.Undo(page.get()));
    EXPECT_EQ(page->GetItemFrame(Index(0)).cx, 20);
    EXPECT_EQ(fitMode(page), IImage::FitInside);
    // Nor does an edit of the restored objects.
    fill(page);
    ASSERT_TRUE(undo.Redo(page.get()));
    EXPECT_EQ(page->GetItemFrame(Index(0)).cx, 30);
    EXPECT_EQ(fitMode(page), IImage::FitInside);
    ASSERT_TRUE(undo.Undo(page.get()));
    EXPECT_EQ(fitMode(page), IImage::FitInside);
    // The restored item keeps its key and name.
    EXPECT_EQ(page.as<IItemKey>()->GetItemKey(Index(0)).ulVal(), 1u);
    EXPECT_EQ(page->GetItemName(Index(0)).ToUtf8(), "photo");
}
