// The designer view's edit commands on a page of four objects: arranging
// the selection, one undo step per command that brings back the saved
// template byte for byte, and objects carried from template to template.
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignFile.h"
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignCanvas.h"
#include "Velmor/designer/ui/DesignFrame.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/shell/ShellResources.h"

#include "DesignTestSupport.h"
#include "ErrorReporters.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace mzrImage;

namespace {

// The page's objects, bottom first.
enum
{
    // These values are used as indexes into the page, into kFrames and into the list of classes in
    // Show, so all of them must keep the same order.
    FillA,
    HoleB, // relative to the page
    FillC,
    FillD, // turned
};

const FrameSize kPage(UnitMillimetre, 200, 100);
// The numbers are centre x, centre y, width, height and, for the last, rotation. FillA at 30 with
// width 20 spans 20 to 40 mm. HoleB works out as centre 80, 60 and size 40 x 20 mm on this page.
const TMzrFrame kFrames[] = {
    TMzrFrame(UnitMillimetre, 30, 20, 20, 10),
    TMzrFrame(UnitRelative, 0.4, 0.6, 0.2, 0.2),
    TMzrFrame(UnitMillimetre, 150, 40, 30, 30),
    TMzrFrame(UnitMillimetre, 100, 80, 10, 10, 0.1),
};

// Every stream of a compound file by path.
using Streams = std::map<std::string, std::vector<std::uint8_t>>;

// Walks the storage and calls itself for nested ones, extending the prefix, so a stream gets a key
// such as "Outer/Inner". ASSERT leaves only the current level; the caller goes on with what was
// read so far.
void ReadStreams(IStorage* storage, const std::string& prefix, Streams& out)
{
    ComPtr<IEnumSTATSTG> e;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, e.put()), S_OK);
    // Streams and storages inside a compound file have to be opened for exclusive sharing; other
    // sharing modes are refused.
    constexpr DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    for (STATSTG st; e->Next(1, &st, nullptr) == S_OK;) {
        if (st.type == STGTY_STREAM) {
            ComPtr<IStream> s;
            ASSERT_EQ(storage->OpenStream(st.name, nullptr, mode, 0, s.put()), S_OK);
            // The entry is created before reading, so an empty stream is also recorded and its
            // loss would show in a comparison.
            std::vector<std::uint8_t>& data = out[prefix + st.name];
            data.resize(std::size_t(st.cbSize));
            ULONG got = 0;
            ASSERT_EQ(s->Read(data.data(), ULONG(data.size()), &got), S_OK);
            // A read may succeed with fewer bytes than asked for, so the count is checked as well
            // as the result.
            ASSERT_EQ(got, data.size());
        } else {
            ComPtr<IStorage> sub;
            ASSERT_EQ(storage->OpenStorage(st.name, nullptr, mode, nullptr, 0, sub.put()), S_OK);
            ReadStreams(sub.get(), prefix + st.name + "/", out);
        }
    }
}

class DesignEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process. They are reset here and again in TearDown
        // so that no test sees what another one changed.
        GetDesignerSettings() = DesignerSettings();
        // With snapping on, moved objects could land on grid points instead of the exact positions
        // the tests compute.
        GetDesignerSettings().snapToGrid = false;
        m_Top = std::make_unique<QWidget>();
        m_Top->resize(1000, 700);
        m_Frame = new CDesignFrame(nullptr, DesignGroup);
        m_Frame->CreateChild(m_Top.get(), QRect(0, 0, 1000, 700), ModeFrameId(ID_MODE_DESIGNER));
        m_Frame->Activate();
        m_Top->show();
        Show(kPage, true);
    }
    void TearDown() override
    {
        // The window goes before the settings are reset, so it doesn't see them change. m_Frame
        // lives inside this window and must not be used afterwards.
        m_Top.reset();
        GetDesignerSettings() = DesignerSettings();
    }

    // A new template of the page size, with the four objects or none.
    void Show(const FrameSize& size, bool objects)
    {
        CDesignTemplate* design = CreateNewDesign(DesignGroup);
        ASSERT_TRUE(design);
        const CompositePtr page = design->GetComposite(true);
        // The size is set before objects are added, so the relative one is placed on a page of the
        // final size from the start.
        ASSERT_EQ(page.as<IImage>()->SetSize(size), S_OK);
        if (objects) {
            const CLSID kinds[] = {CLSID_Fill, CLSID_ImageHole, CLSID_Fill, CLSID_Fill};
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(page->AddItem(Variant(), Bstr(), &kFrames[i], nullptr,
                                        CreateObject<IImage>(kinds[i]).get()),
                          S_OK);
        }
        // The page is filled before the view gets the template, so adding the objects doesn't
        // count as steps: a test starts with Undo disabled.
        m_Frame->SetTemplate(design);
        // Lets queued work such as layout run before the test asks the canvas for its items.
        QApplication::processEvents();
    }

    CImageCompositeCtrl& Canvas() { return m_Frame->GetView()->GetCanvas(); }
    CompositePtr Page() { return m_Frame->GetTemplate()->GetComposite(true); }
    TMzrFrame FrameOf(int index) { return Page()->GetItemFrame(Variant::FromI4(index)); }
    IImageParseItem* ItemOf(int index)
    {
        // The canvas lists the page itself first, so objects are shifted by one: index -1 gives
        // entry 0, the page, and FillA gives entry 1. The pointer is borrowed from the list; ask
        // again after a change instead of keeping it.
        return Canvas().GetItemList()->GetItem(Variant::FromI4(index + 1)).get();
    }
    // Selects the objects (-1: the page itself) as a click would.
    void Select(std::initializer_list<int> indexes)
    {
        // The order given is kept, and it matters: the last object is the reference for the
        // arranging commands.
        ParseItemArray selection;
        for (const int i : indexes)
            selection.Add(ItemOf(i));
        Canvas().SetSelection(&selection);
    }
    // Turns the selected items back into indexes, in selection order, so order is compared too. A
    // selected item that is no longer in the canvas list matches nothing and makes the result
    // shorter.
    std::vector<int> SelectedIndexes()
    {
        std::vector<int> indexes;
        const ParseItemArray& selection = Canvas().GetSelection();
        for (std::size_t s = 0; s < selection.GetSize(); ++s)
            for (int i = -1; i < Page()->GetCount(); ++i)
                if (selection.GetAt(s) == ItemOf(i))
                    indexes.push_back(i);
        return indexes;
    }
    void Run(UINT id)
    {
        // The result is dropped here; tests of failing commands use ExecuteCommandReportingErrors
        // instead.
        ui::ExecuteCommand(*m_Frame, id);
        QApplication::processEvents();
    }
    bool Enabled(UINT id)
    {
        // Asks through the same update call that serves menus and tool bars, so it gives the state
        // a user would see.
        ui::CCmdUI state(id);
        ui::UpdateCommandUI(*m_Frame, state);
        return state.IsEnabled();
    }
    bool Checked(UINT id)
    {
        ui::CCmdUI state(id);
        ui::UpdateCommandUI(*m_Frame, state);
        return state.IsChecked();
    }
    // The template saved to a new file: its streams, the header's save
    // counter set to 0.
    Streams Saved()
    {
        // A new name for every save, saved1.hgt, saved2.hgt and so on, so an earlier result is not
        // overwritten.
        const std::string path = m_Dir.file("saved" + std::to_string(++m_Saves) + ".hgt");
        EXPECT_TRUE(m_Frame->GetTemplate()->SaveAsPath(path));
        ComPtr<IStorage> storage;
        EXPECT_EQ(StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                 storage.put()),
                  S_OK);
        // Declared before the check so that a file that failed to open gives an empty map, which
        // then differs from any good save.
        Streams streams;
        if (!storage)
            return streams;
        ReadStreams(storage.get(), "", streams);
        DesignHeader header = ReadDesignHeader(storage.get());
        // The counter may differ between two saves of the same content; with it set to 0 the saves
        // can be compared byte for byte.
        header.revision = 0;
        storage = nullptr;
        WriteDesignHeaderInto(streams, header);
        return streams;
    }
    // The header stream as it would be written with the header.
    void WriteDesignHeaderInto(Streams& streams, const DesignHeader& header)
    {
        // The header goes through the real writer into a scratch file and its stream is read back,
        // so the test needs no knowledge of the byte layout. STGM_CREATE replaces the scratch file
        // of the call before.
        const std::string path = m_Dir.file("header.bin");
        ComPtr<IStorage> storage;
        ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   storage.put()),
                  S_OK);
        WriteDesignHeader(storage.get(), header);
        Streams written;
        ReadStreams(storage.get(), "", written);
        streams["@Header"] = written["@Header"];
    }

    testsupport::TempDir m_Dir;
    int m_Saves = 0;
    std::unique_ptr<QWidget> m_Top;
    CDesignFrame* m_Frame = nullptr;
};

// Units must match exactly. The numbers get a small tolerance because positions of relative frames
// come from divisions, such as 155 / 200.
void ExpectFrame(const TMzrFrame& f, const TMzrFrame& e, const std::string& where)
{
    EXPECT_EQ(f.unit, e.unit) << where;
    EXPECT_NEAR(f.cx, e.cx, 1e-9) << where;
    EXPECT_NEAR(f.cy, e.cy, 1e-9) << where;
    EXPECT_NEAR(f.width, e.width, 1e-9) << where;
    EXPECT_NEAR(f.height, e.height, 1e-9) << where;
    EXPECT_NEAR(f.rotation, e.rotation, 1e-9) << where;
}

TEST_F(DesignEdit, ArrangementCommandsMoveTheSelectionToTheLastSelected)
{
    // The reference C: left 135, right 165, top 25, bottom 55 (mm). B is
    // relative to the 200 x 100 mm page and lines up where it shows.
    const struct
    {
        // Left: FillA is 20 wide, so its centre is 135 + 10 = 145; HoleB is 40 mm wide, so 135 +
        // 20 = 155, which is 0.775 of 200. Right works from the other edge: 165 - 10 = 155 and 165
        // - 20 = 145, or 0.725.
        const char* name;
        // Top and bottom follow the page height. At the top FillA's centre is 25 + 5 = 30 and
        // HoleB's 25 + 10 = 35, or 0.35 of 100; at the bottom they are 55 - 5 = 50 and 55 - 10 =
        // 45, or 0.45.
        UINT id;
        // The last index is the reference. The final row turns the pair round: FillA is now the
        // reference with its left edge at 20, so FillC, 30 wide, moves to centre 20 + 15 = 35.
        std::initializer_list<int> selection;
        // Holds only the objects that should change. Sizing keeps the left and top edges: FillA,
        // made 30 wide, keeps its left edge at 20 and its centre moves to 35; HoleB keeps 60, so
        // its centre is 75, or 0.375, and its width 30 / 200 = 0.15.
        std::map<int, TMzrFrame> changed;
    } rows[] = {
        {"left",
         ID_ALIGN_LEFT,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 145, 20, 20, 10}},
          {HoleB, {UnitRelative, 0.775, 0.6, 0.2, 0.2}}}},
        {"right",
         ID_ALIGN_RIGHT,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 155, 20, 20, 10}},
          {HoleB, {UnitRelative, 0.725, 0.6, 0.2, 0.2}}}},
        {"centred vertically",
         ID_ALIGN_CENTERED_VERTICALLY,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 150, 20, 20, 10}},
          {HoleB, {UnitRelative, 0.75, 0.6, 0.2, 0.2}}}},
        {"top",
         ID_ALIGN_TOP,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 30, 30, 20, 10}}, {HoleB, {UnitRelative, 0.4, 0.35, 0.2, 0.2}}}},
        {"bottom",
         ID_ALIGN_BOTTOM,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 30, 50, 20, 10}}, {HoleB, {UnitRelative, 0.4, 0.45, 0.2, 0.2}}}},
        {"centred horizontally",
         ID_ALIGN_CENTERED_HORIZONTALLY,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 30, 40, 20, 10}}, {HoleB, {UnitRelative, 0.4, 0.4, 0.2, 0.2}}}},
        {"same width",
         ID_SAME_WIDTH,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 35, 20, 30, 10}},
          {HoleB, {UnitRelative, 0.375, 0.6, 0.15, 0.2}}}},
        {"same height",
         ID_SAME_HEIGHT,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 30, 30, 20, 30}}, {HoleB, {UnitRelative, 0.4, 0.65, 0.2, 0.3}}}},
        {"same size",
         ID_SAME_SIZE,
         {FillA, HoleB, FillC},
         {{FillA, {UnitMillimetre, 35, 30, 30, 30}},
          {HoleB, {UnitRelative, 0.375, 0.65, 0.15, 0.3}}}},
        {"same angle",
         ID_SAME_ANGLE,
         {FillC, FillD},
         {{FillC, {UnitMillimetre, 150, 40, 30, 30, 0.1}}}},
        {"left, the reference first",
         ID_ALIGN_LEFT,
         {FillC, FillA},
         {{FillC, {UnitMillimetre, 35, 40, 30, 30}}}},
    };
    const ComPtr<IImage> before = Page().as<IImage>()->Clone();
    for (const auto& row : rows) {
        Select(row.selection);
        ASSERT_TRUE(Enabled(row.id)) << row.name;
        Run(row.id);
        for (int i = 0; i < 4; ++i) {
            const auto changed = row.changed.find(i);
            // An object without an entry must still have its starting frame. This covers the
            // reference and the objects outside the selection.
            const TMzrFrame expected = changed != row.changed.end() ? changed->second : kFrames[i];
            ExpectFrame(FrameOf(i), expected, std::string(row.name) + " " + std::to_string(i));
            // A command has to update the stored placement along with the frame; the two are
            // compared exactly, as they should hold the same values.
            const PlacementRecord placement = Page()->GetItemPlacement(Variant::FromI4(i));
            if (changed != row.changed.end()) {
                EXPECT_EQ(placement.mode, 1) << row.name;
                EXPECT_EQ(placement.frame, FrameOf(i)) << row.name;
            }
        }
        // One step, and the selection as it was.
        Run(ID_EDIT_UNDO);
        // Undo being disabled after one step proves the command was recorded as a single step,
        // however many objects it moved. It also returns the page to its start for the next row.
        EXPECT_FALSE(Enabled(ID_EDIT_UNDO)) << row.name;
        EXPECT_TRUE(designtest::SameTree(Page().as<IImage>(), before)) << row.name;
        EXPECT_EQ(SelectedIndexes(), std::vector<int>(row.selection)) << row.name;
    }
}

TEST_F(DesignEdit, CommandsAreEnabledByTheSelection)
{
    const UINT movable[] = {ID_EDIT_CUT,   ID_EDIT_COPY,    ID_ORDER_UP,
                            ID_ORDER_DOWN, ID_ORDER_TO_TOP, ID_ORDER_TO_BOTTOM};
    const UINT twoOrMore[] = {ID_ALIGN_LEFT, ID_ALIGN_BOTTOM, ID_SAME_SIZE, ID_SAME_ANGLE};
    const UINT fit[] = {ID_FIT_FILL, ID_FIT_FIT, ID_FIT_STRETCH};
    const struct
    {
        // With only the page selected (-1), none of these commands is available. The fit commands
        // need exactly one object, and that a hole: adding FillA to HoleB turns them off while the
        // arranging ones come on.
        std::initializer_list<int> selection;
        bool movable, twoOrMore, fit;
    } rows[] = {
        {{}, false, false, false},           {{-1}, false, false, false},
        {{FillA}, true, false, false},       {{HoleB}, true, false, true},
        {{HoleB, FillA}, true, true, false},
    };
    for (const auto& row : rows) {
        Select(row.selection);
        const std::string where = std::to_string(row.selection.size());
        for (const UINT id : movable)
            EXPECT_EQ(Enabled(id), row.movable) << where << " " << id;
        for (const UINT id : twoOrMore)
            EXPECT_EQ(Enabled(id), row.twoOrMore) << where << " " << id;
        for (const UINT id : fit)
            EXPECT_EQ(Enabled(id), row.fit) << where << " " << id;
    }
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));
    // A new hole starts in the fit mode. Choosing another mode must move the check mark, so that
    // the two are not marked together.
    Select({HoleB});
    EXPECT_TRUE(Checked(ID_FIT_FIT));
    Run(ID_FIT_FILL);
    EXPECT_TRUE(Checked(ID_FIT_FILL));
    EXPECT_FALSE(Checked(ID_FIT_FIT));
    EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
    // Not while a drag is held: its end would record the page brought back.
    m_Frame->GetView()->BeginDrag();
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    // Ending a drag in which nothing moved leaves the earlier step in place, so Undo is available
    // again.
    m_Frame->GetView()->EndDrag();
    EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
}

TEST_F(DesignEdit, UndoOfEveryKindOfChangeBringsBackTheSavedTemplate)
{
    // Builds the event as Qt would deliver it: the left button is the cause in the event, and it
    // counts as held for press and move but no longer for release.
    const auto mouse = [this](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, QPointF(at), Canvas().mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&Canvas(), &event);
    };
    const struct
    {
        const char* name;
        std::initializer_list<int> selection;
        std::function<void()> change;
        // A paste hands out new item keys, and the page's count of keys
        // given never goes back: that one number of the saved page differs.
        bool newKeys = false;
    } rows[] = {
        {"drag",
         {FillC},
         [&] {
             // The press has to hit the object, so its middle is taken from the frame as
             // displayed, in canvas pixels.
             const Rect r = ItemOf(FillC)->GetDisplayFrame().GetBoundingRect();
             const QPoint from((r.left + r.right) / 2, (r.top + r.bottom) / 2);
             mouse(QEvent::MouseButtonPress, from);
             // Four moves, from 10, 5 up to 40, 20 pixels, check that a drag becomes one step and
             // not one per move. The release is at the last point, so it adds no further shift.
             for (int i = 1; i <= 4; ++i)
                 mouse(QEvent::MouseMove, from + QPoint(10 * i, 5 * i));
             mouse(QEvent::MouseButtonRelease, from + QPoint(40, 20));
         }},
        {"arrow key", {FillA, FillC}, [&] { Canvas().NudgeSelection(1, 1, false); }},
        {"tool bar",
         {FillA},
         [&] {
             CDesignTemplate* design = m_Frame->GetTemplate();
             // Frame and placement are two separate calls on the page. The begin and end events
             // group them; without the pair they could become two steps, and Undo would still be
             // enabled after the first.
             design->Fire(DesignMultipleBegin());
             const TMzrFrame f(UnitMillimetre, 60, 50, 20, 10, 0.25);
             EXPECT_EQ(Page()->SetItemFrame(Variant::FromI4(FillA), f), S_OK);
             EXPECT_EQ(Page()->SetItemPlacement(Variant::FromI4(FillA), PlacementRecord(f)), S_OK);
             design->Fire(DesignMultipleEnd());
         }},
        {"object replaced",
         {},
         [&] {
             // Called on the page directly, with no command and no group around it: a single
             // change must be recorded by itself.
             EXPECT_EQ(Page()->ReplaceItem(Variant::FromI4(FillD),
                                           CreateObject<IImage>(CLSID_ImageHole).get()),
                       S_OK);
         }},
        {"cut", {FillA, HoleB}, [&] { Run(ID_EDIT_CUT); }},
        {"delete", {HoleB, FillD}, [&] { Run(ID_EDIT_CLEAR); }},
        {"paste",
         {FillA, FillC},
         [&] {
             Run(ID_EDIT_COPY);
             Run(ID_EDIT_PASTE);
         },
         true},
        {"to top", {FillA}, [&] { Run(ID_ORDER_TO_TOP); }},
        {"down", {FillD}, [&] { Run(ID_ORDER_DOWN); }},
        {"align", {FillA, HoleB, FillD, FillC}, [&] { Run(ID_ALIGN_BOTTOM); }},
        {"same size", {FillA, HoleB, FillD, FillC}, [&] { Run(ID_SAME_SIZE); }},
        {"stretch", {HoleB}, [&] { Run(ID_FIT_STRETCH); }},
    };
    for (const auto& row : rows) {
        // A new template for each row starts with no steps, which the check for exactly one step
        // relies on.
        Show(kPage, true);
        Select(row.selection);
        // The first save of a new template leaves out its empty cut marks.
        Saved();
        const Streams before = Saved();
        // The copy serves the row whose saved bytes can't match after undo; for that one the
        // object trees are compared instead.
        const ComPtr<IImage> page = Page().as<IImage>()->Clone();
        row.change();
        // Saving between the change and the undo also shows that a save doesn't throw the recorded
        // steps away.
        const Streams after = Saved();
        // If the change left no trace in the file, the comparison after undo would prove nothing,
        // so the row stops here.
        ASSERT_NE(after, before) << row.name;
        ASSERT_TRUE(Enabled(ID_EDIT_UNDO)) << row.name;

        Run(ID_EDIT_UNDO);
        EXPECT_FALSE(Enabled(ID_EDIT_UNDO)) << row.name << ": more than one step";
        if (row.newKeys)
            EXPECT_TRUE(designtest::SameTree(Page().as<IImage>(), page)) << row.name;
        else
            EXPECT_EQ(Saved(), before) << row.name;
        // The selection comes back even where the objects were cut or deleted, and in its old
        // order: the align row selects FillD before FillC.
        EXPECT_EQ(SelectedIndexes(), std::vector<int>(row.selection)) << row.name;
        ASSERT_TRUE(Enabled(ID_EDIT_REDO)) << row.name;
        Run(ID_EDIT_REDO);
        // Redo must give the very bytes of the first run. This holds for the paste as well, so it
        // has to bring back the same item keys.
        EXPECT_EQ(Saved(), after) << row.name;
        EXPECT_FALSE(Enabled(ID_EDIT_REDO)) << row.name;
    }
}

TEST_F(DesignEdit, AFailedCommandOrUndoIsReportedAndRecordingGoesOn)
{
    CDesignImageView& view = *m_Frame->GetView();
    const ComPtr<IImage> before = Page().as<IImage>()->Clone();
    Select({FillA, HoleB, FillC});
    {
        // The second frame written fails.
        ForcedResult fail(ICompositeDocument::iid, ICompositeDocument::MethodSetItemFrame, E_FAIL);
        // The rule set last is used first: it lets one call through to the real method, and then
        // the failing rule takes over. So FillA is moved and the write for HoleB fails.
        ForcedResult first(ICompositeDocument::iid, ICompositeDocument::MethodSetItemFrame, S_OK,
                           1);
        EXPECT_FALSE(ExecuteCommandReportingErrors(*m_Frame, ID_ALIGN_LEFT));
    }
    // The group must be closed on the error path as well. If it stayed open, later changes would
    // be taken into it and not recorded as their own steps.
    EXPECT_FALSE(view.IsBatch());
    EXPECT_EQ(FrameOf(FillA).cx, 145);
    ExpectFrame(FrameOf(HoleB), kFrames[HoleB], "not reached");
    // What was done is a step.
    Run(ID_EDIT_UNDO);
    EXPECT_TRUE(designtest::SameTree(Page().as<IImage>(), before));
    // The half-done command gave one step and no more, so the undo above leads right back to the
    // start.
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));

    Run(ID_ALIGN_LEFT);
    const ComPtr<IImage> aligned = Page().as<IImage>()->Clone();
    {
        // The rebuild fails after two objects.
        ForcedResult fail(ICompositeDocument::iid, ICompositeDocument::MethodAddItem, E_FAIL);
        // Undo rebuilds the page by adding its objects again. Two additions pass and the third
        // fails, which leaves the count of 2 checked below.
        ForcedResult first(ICompositeDocument::iid, ICompositeDocument::MethodAddItem, S_OK, 2);
        EXPECT_FALSE(ExecuteCommandReportingErrors(*m_Frame, ID_EDIT_UNDO));
    }
    EXPECT_FALSE(view.IsBatch());
    EXPECT_EQ(Page()->GetCount(), 2);
    // The half-built page is a step: Undo leads back through the states.
    Run(ID_EDIT_UNDO);
    EXPECT_TRUE(designtest::SameTree(Page().as<IImage>(), aligned));
    Run(ID_EDIT_UNDO);
    EXPECT_TRUE(designtest::SameTree(Page().as<IImage>(), before));
    // And the next change is recorded.
    Select({FillD});
    // A new change after these undos must be recorded and must also drop what could have been
    // redone.
    Canvas().NudgeSelection(1, 0, false);
    EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));

    // A delete that fails after the first object: that removal is a step.
    const ComPtr<IImage> nudged = Page().as<IImage>()->Clone();
    // Cleared so that the modified mark checked below can only come from the failed delete.
    m_Frame->GetTemplate()->SetModified(false);
    Select({FillA, HoleB});
    {
        ForcedResult fail(ICompositeDocument::iid, ICompositeDocument::MethodRemoveItem, E_FAIL);
        // One removal passes and the second fails, so the page goes from four objects to three.
        ForcedResult first(ICompositeDocument::iid, ICompositeDocument::MethodRemoveItem, S_OK, 1);
        EXPECT_FALSE(ExecuteCommandReportingErrors(*m_Frame, ID_EDIT_CLEAR));
    }
    EXPECT_EQ(Page()->GetCount(), 3);
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
    Run(ID_EDIT_UNDO);
    EXPECT_TRUE(designtest::SameTree(Page().as<IImage>(), nudged));
}

TEST_F(DesignEdit, ObjectsCopiedInOneTemplatePasteIntoAnotherScaledToItsPage)
{
    Select({FillA, HoleB});
    Run(ID_EDIT_COPY);
    // Copying makes Paste available but is not a change to the page: the count stays 4 and there
    // is nothing to undo.
    EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
    EXPECT_EQ(Page()->GetCount(), 4);
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO)); // Copy changes nothing

    // The new page is half as wide and half as high and has no objects, so whatever is found on it
    // later was pasted.
    Show(FrameSize(UnitMillimetre, 100, 50), false);
    Select({});
    // Copy depends on the selection, Paste only on what was copied earlier, even from another
    // template.
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    ASSERT_TRUE(Enabled(ID_EDIT_PASTE));
    Run(ID_EDIT_PASTE);
    ASSERT_EQ(Page()->GetCount(), 2);
    // Both directions scale by one half (100 / 200 and 50 / 100): centre 30, 20 becomes 15, 10 and
    // size 20 x 10 becomes 10 x 5.
    ExpectFrame(FrameOf(0), TMzrFrame(UnitMillimetre, 15, 10, 10, 5), "20 mm of 200 -> 10 of 100");
    // A relative frame is a fraction of its page, so it is pasted unchanged and scales by itself:
    // 0.4 was 80 mm before and is 40 mm here.
    ExpectFrame(FrameOf(1), kFrames[HoleB], "relative");
    EXPECT_TRUE(Canvas().GetSelection().IsEmpty()); // pasted objects are not selected
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
    // Both objects go with a single undo, so a paste is one step however many objects it brings.
    Run(ID_EDIT_UNDO);
    EXPECT_EQ(Page()->GetCount(), 0);
}

} // namespace
