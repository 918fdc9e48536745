// The designer view's Undo and Redo, its Cut, Copy and Paste through its own
// object clipboard, and the commands that arrange the selected objects:
// their order, alignment, equal size and angle, and the fit mode of holders.
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/shell/ShellResources.h"
#include "engine/DesignKinds.h"

using namespace mzrImage;

namespace {

// The parent document finds an item by the IUnknown of its image, so removal, ordering and frame
// calls in these commands all pass this key rather than an index, which would shift as items move.
Variant KeyOf(IImageParseItem* item)
{
    return Variant::FromUnknown(ComPtr<IUnknown>(item->GetImage()));
}

// Puts the flag back when the scope ends, however it ends.
class FlagRestore
{
public:
    // The initializer list saves the old value before the body writes the new one through the
    // reference; the flag must outlive the guard.
    FlagRestore(bool& flag, bool value) : m_Flag(flag), m_Saved(flag) { m_Flag = value; }
    ~FlagRestore() { m_Flag = m_Saved; }
    FlagRestore(const FlagRestore&) = delete;
    FlagRestore& operator=(const FlagRestore&) = delete;

private:
    bool& m_Flag;
    bool m_Saved;
};

// The fit mode of an image holder (hole, labeled image) or graphic; 0 for
// any other object.
std::int32_t FitModeOf(const ComPtr<IImage>& object)
{
    // Null is allowed so that callers can pass on the result of a missing selection: it reads as
    // "no fit mode".
    if (!object)
        return 0;
    // A holder keeps its fit mode in its record, so it is asked first; graphics keep theirs on the
    // image itself.
    if (const auto holder = object.query<IHolder>()) {
        HolderRecord record;
        CheckHr(holder->GetRecord(&record), IHolder::iid);
        return record.fitMode;
    }
    if (object.query<IBitmapRender>() || object.query<IMetafileRender>())
        return object->GetFitMode();
    // GetFitMode exists on every IImage, but the fit commands rely on 0 here to stay disabled for
    // objects that are neither holder nor graphic.
    return 0;
}

} // namespace

void CDesignImageView::RegisterEditCommands()
{
    OnCommand(ID_EDIT_UNDO, [this] { OnUndo(false); });
    // Not in the middle of a step (a drag still held): its end would record
    // the page brought back as a new step and drop the steps to redo.
    OnUpdateCommand(ID_EDIT_UNDO,
                    [this](ui::CCmdUI& state) { state.Enable(!m_Batch && m_Undo->CanUndo()); });
    OnCommand(ID_EDIT_REDO, [this] { OnUndo(true); });
    OnUpdateCommand(ID_EDIT_REDO,
                    [this](ui::CCmdUI& state) { state.Enable(!m_Batch && m_Undo->CanRedo()); });

    // IsEditable has to come first: it is false without a canvas, which HasObjectsSelected uses
    // untested. The lambda captures nothing but the view, so it can serve several commands after
    // this function has returned.
    const auto movable = [this](ui::CCmdUI& state) {
        state.Enable(IsEditable() && HasObjectsSelected(1));
    };
    OnCommand(ID_EDIT_CUT, [this] { OnCut(); });
    OnUpdateCommand(ID_EDIT_CUT, movable);
    OnCommand(ID_EDIT_COPY, [this] { OnCopy(); });
    OnUpdateCommand(ID_EDIT_COPY, movable);
    OnCommand(ID_EDIT_PASTE, [this] { OnPaste(); });
    OnUpdateCommand(ID_EDIT_PASTE, [this](ui::CCmdUI& state) {
        state.Enable(IsEditable() && m_Clipboard->GetCount() > 0);
    });

    for (const UINT id : {ID_ORDER_UP, ID_ORDER_DOWN, ID_ORDER_TO_TOP, ID_ORDER_TO_BOTTOM}) {
        OnCommand(id, [this, id] { OnOrder(id); });
        OnUpdateCommand(id, movable);
    }

    const auto twoOrMore = [this](ui::CCmdUI& state) { state.Enable(HasObjectsSelected(2)); };
    struct Alignment
    {
        UINT id;
        AlignTo horizontal, vertical;
    };
    // Each entry sets one direction and leaves the other at None. The two centred ids run across
    // their names: ID_ALIGN_CENTERED_VERTICALLY sets the horizontal argument,
    // ID_ALIGN_CENTERED_HORIZONTALLY the vertical one.
    for (const Alignment a :
         {Alignment{ID_ALIGN_LEFT, AlignTo::Start, AlignTo::None},
          Alignment{ID_ALIGN_RIGHT, AlignTo::End, AlignTo::None},
          Alignment{ID_ALIGN_TOP, AlignTo::None, AlignTo::Start},
          Alignment{ID_ALIGN_BOTTOM, AlignTo::None, AlignTo::End},
          Alignment{ID_ALIGN_CENTERED_VERTICALLY, AlignTo::Centre, AlignTo::None},
          Alignment{ID_ALIGN_CENTERED_HORIZONTALLY, AlignTo::None, AlignTo::Centre}}) {
        OnCommand(a.id, [this, a] { OnAlign(a.horizontal, a.vertical); });
        OnUpdateCommand(a.id, twoOrMore);
    }
    struct Same
    {
        UINT id;
        bool width, height, angle;
    };
    for (const Same s :
         {Same{ID_SAME_WIDTH, true, false, false}, Same{ID_SAME_HEIGHT, false, true, false},
          Same{ID_SAME_SIZE, true, true, false}, Same{ID_SAME_ANGLE, false, false, true}}) {
        OnCommand(s.id, [this, s] { OnMakeSame(s.width, s.height, s.angle); });
        OnUpdateCommand(s.id, twoOrMore);
    }

    struct Fit
    {
        UINT id;
        std::int32_t mode;
    };
    for (const Fit f : {Fit{ID_FIT_FILL, IImage::FitFill}, Fit{ID_FIT_FIT, IImage::FitInside},
                        Fit{ID_FIT_STRETCH, IImage::FitStretch}}) {
        OnCommand(f.id, [this, f] { OnFitMode(f.mode); });
        OnUpdateCommand(f.id, [this, f](ui::CCmdUI& state) {
            const ComPtr<IImageParseItem> item = GetSingleObject();
            // 0 stands both for "not exactly one object" and for "an object without a fit mode",
            // and disables all three commands. With one holder set to FitInside, all three are
            // enabled and only ID_FIT_FIT is checked.
            const std::int32_t mode = item ? FitModeOf(item->GetImage()) : 0;
            state.Enable(mode != 0);
            state.SetCheck(mode == f.mode ? 1 : 0);
        });
    }
}

// Null when there is no canvas, when the canvas shows nothing, or when what it shows is not a
// composite document; callers must test for it.
CompositePtr CDesignImageView::GetShownPage() const
{
    IImage* page = m_Canvas ? m_Canvas->GetComposite() : nullptr;
    return page ? ComPtr<IImage>(page).query<ICompositeDocument>() : nullptr;
}

// Unlike PushUndo, which skips a missing page, this hands the ring a null page when none is shown.
void CDesignImageView::ResetUndo()
{
    m_Undo->Reset(GetShownPage().get());
}

void CDesignImageView::PushUndo()
{
    if (const CompositePtr page = GetShownPage())
        m_Undo->Push(page.get());
}

// Keeps the selection with the undo state; OnUndo asks for it again after a step to select the
// same objects.
void CDesignImageView::StoreSelection()
{
    if (m_Canvas)
        m_Undo->SetSelection(m_Canvas->GetSelection());
}

// Runs the changes with m_Batch set, so that reports from the page only set m_Pending, then
// reports once if anything changed. Calls may nest: an inner run that changed something restores
// m_Batch to true and m_Pending to the outer value, its OnContentChanged marks the outer run, and
// only the outermost one records the step. Changes that report nothing leave no step.
void CDesignImageView::RunAsOneStep(const std::function<void()>& changes)
{
    const bool outerBatch = m_Batch, outerPending = m_Pending;
    m_Batch = true;
    // Cleared so that m_Pending tells about this run alone; the outer value comes back in finish.
    m_Pending = false;
    const auto finish = [&] {
        // Must be read before m_Pending is restored, and OnContentChanged must come after m_Batch
        // is restored, or the outermost run would only mark itself again.
        const bool changed = m_Pending;
        m_Batch = outerBatch;
        m_Pending = outerPending;
        // Inside a running step this only marks it changed.
        if (changed)
            OnContentChanged();
    };
    try {
        changes();
    } catch (...) {
        // What was changed before the failure is a step of its own, so that
        // the ring keeps describing the page.
        finish();
        throw;
    }
    finish();
}

bool CDesignImageView::IsEditable() const
{
    const CDesignInstance* design = GetDesign();
    return design && design->CanEditObjects() && GetShownPage();
}

// The count is a minimum, and every selected item must have a parent: one without makes the answer
// false, however many others are selected.
bool CDesignImageView::HasObjectsSelected(std::size_t count) const
{
    const ParseItemArray& selection = m_Canvas->GetSelection();
    if (selection.GetSize() < count)
        return false;
    for (std::size_t i = 0; i < selection.GetSize(); ++i)
        if (!selection.GetAt(i)->GetParent())
            return false;
    return true;
}

// Null unless exactly one item is selected and it has a parent.
ComPtr<IImageParseItem> CDesignImageView::GetSingleObject() const
{
    const ParseItemArray& selection = m_Canvas->GetSelection();
    if (selection.GetSize() != 1 || !selection.GetAt(0)->GetParent())
        return nullptr;
    return ComPtr<IImageParseItem>(selection.GetAt(0));
}

void CDesignImageView::OnUndo(bool redo)
{
    const CompositePtr page = GetShownPage();
    if (!page)
        return;
    // The rebuild's own reports set m_Pending. The old value is put back afterwards, so that a
    // step undone is not taken for a new change.
    const bool pending = m_Pending;
    bool stepped = false;
    try {
        // The rebuild reports every item it adds: none of it is a step.
        FlagRestore batch(m_Batch, true);
        stepped = redo ? m_Undo->Redo(page.get()) : m_Undo->Undo(page.get());
    } catch (...) {
        // A rebuild that failed half way left the page changed: record it,
        // so that Undo leads back to the state before.
        if (m_Pending && !pending) {
            // The guard in the try block has already restored m_Batch when this handler runs, so
            // outside a batch OnContentChanged records a step instead of only marking one.
            m_Pending = pending;
            OnContentChanged();
        }
        throw;
    }
    m_Pending = pending;
    // The ring had nowhere to go: the page and the selection stay as they are.
    if (!stepped)
        return;
    // The item list is fetched after the rebuild, because the stored selection has to be matched
    // with the items that are on the page now.
    const ParseItemArray selection = m_Undo->GetCurrentSelection(m_Canvas->GetItemList());
    m_Canvas->SetSelection(&selection);
}

void CDesignImageView::OnCut()
{
    if (!IsEditable() || !HasObjectsSelected(1))
        return;
    const CompositePtr page = GetShownPage();
    // The canvas's list changes with every removal.
    const ParseItemArray selection = m_Canvas->GetSelection();
    RunAsOneStep([&] {
        // The copy comes before the first removal: if it fails, nothing has been taken from the
        // page.
        m_Clipboard->Copy(page.get(), selection);
        for (std::size_t i = 0; i < selection.GetSize(); ++i) {
            IImageParseItem* item = selection.GetAt(i);
            const ComPtr<ICompositeDocument> parent = item->GetDocument();
            if (parent)
                CheckHr(parent->RemoveItem(KeyOf(item)), ICompositeDocument::iid);
        }
        OnSelectionChanged();
    });
}

void CDesignImageView::OnCopy()
{
    if (!IsEditable() || !HasObjectsSelected(1))
        return;
    // Copying leaves the page alone, so it needs no RunAsOneStep.
    m_Clipboard->Copy(GetShownPage().get(), m_Canvas->GetSelection());
}

void CDesignImageView::OnPaste()
{
    // Needs no selection, only an editable page and something on the clipboard.
    if (!IsEditable() || m_Clipboard->GetCount() == 0)
        return;
    const CompositePtr page = GetShownPage();
    RunAsOneStep([&] { m_Clipboard->Paste(page.get()); });
}

void CDesignImageView::OnOrder(UINT id)
{
    if (!IsEditable() || !HasObjectsSelected(1))
        return;
    // Each move is a step of its own.
    const ParseItemArray selection = m_Canvas->GetSelection();
    // Items move in selection order, each within its own parent. With A and B selected in that
    // order, ID_ORDER_TO_TOP moves A first and B last, so B's move has the final word.
    for (std::size_t i = 0; i < selection.GetSize(); ++i) {
        IImageParseItem* item = selection.GetAt(i);
        const ComPtr<ICompositeDocument> parent = item->GetDocument();
        if (!parent)
            continue;
        const Variant key = KeyOf(item);
        // An id that is none of the four leaves S_OK, and nothing moves.
        HRESULT hr = S_OK;
        if (id == ID_ORDER_UP)
            hr = parent->StepUp(key);
        else if (id == ID_ORDER_DOWN)
            hr = parent->StepDown(key);
        else if (id == ID_ORDER_TO_TOP)
            hr = parent->ToTop(key);
        else if (id == ID_ORDER_TO_BOTTOM)
            hr = parent->ToBottom(key);
        CheckHr(hr, ICompositeDocument::iid);
    }
}

namespace {

// Gives every selected object but the last (the reference) the frame that
// `change` makes of its frame and the reference's.
template <class Change>
void ChangeFramesToReference(const ParseItemArray& selection, const FrameSize& page,
                             Change&& change)
{
    // The selection must not be empty, or the index would wrap below zero; both callers make sure
    // of two objects.
    IImageParseItem* last = selection.GetAt(selection.GetSize() - 1);
    const TMzrFrame reference = last->GetDocument()->GetItemFrame(KeyOf(last));
    // With A, B and C selected, A and B change against C. C is never written, so its frame, read
    // once above, holds for the whole loop.
    for (std::size_t i = 0; i + 1 < selection.GetSize(); ++i) {
        IImageParseItem* item = selection.GetAt(i);
        const ComPtr<ICompositeDocument> parent = item->GetDocument();
        const Variant key = KeyOf(item);
        const TMzrFrame frame = parent->GetItemFrame(key);
        const TMzrFrame changed = change(frame, reference, page);
        // An object already in place is not written, so a command that moves nothing reports no
        // change and adds no step.
        if (changed == frame)
            continue;
        // The frame and the placement made from it are written together, so that the two agree.
        CheckHr(parent->SetItemFrame(key, changed), ICompositeDocument::iid);
        CheckHr(parent->SetItemPlacement(key, PlacementRecord(changed, 1)),
                ICompositeDocument::iid);
    }
}

} // namespace

void CDesignImageView::OnAlign(AlignTo horizontal, AlignTo vertical)
{
    if (!HasObjectsSelected(2))
        return;
    const ParseItemArray selection = m_Canvas->GetSelection();
    // The page size goes along to the frame calculation, and all objects share the one read here.
    const FrameSize page = m_Canvas->GetComposite()->GetSize();
    // However many objects move, Undo takes them back together.
    RunAsOneStep([&] {
        ChangeFramesToReference(selection, page,
                                [&](const TMzrFrame& f, const TMzrFrame& r, const FrameSize& p) {
                                    return AlignFrame(f, r, horizontal, vertical, p);
                                });
    });
    m_Canvas->update();
}

void CDesignImageView::OnMakeSame(bool width, bool height, bool angle)
{
    if (!HasObjectsSelected(2))
        return;
    const ParseItemArray selection = m_Canvas->GetSelection();
    const FrameSize page = m_Canvas->GetComposite()->GetSize();
    // Same path as OnAlign: the last selected object gives its width, height or angle, and all
    // changes form one step.
    RunAsOneStep([&] {
        ChangeFramesToReference(selection, page,
                                [&](const TMzrFrame& f, const TMzrFrame& r, const FrameSize& p) {
                                    return MakeSameFrame(f, r, width, height, angle, p);
                                });
    });
    m_Canvas->update();
}

void CDesignImageView::OnFitMode(std::int32_t mode)
{
    const ComPtr<IImageParseItem> item = GetSingleObject();
    const ComPtr<IImage> object = item ? item->GetImage() : nullptr;
    const std::int32_t current = FitModeOf(object);
    // Also covers no selection or several objects, since FitModeOf gives 0 for a null object.
    // Choosing the mode already set makes no step.
    if (current == 0 || current == mode)
        return;
    if (const auto holder = object.query<IHolder>()) {
        // The record is written back whole, so it is read first and only the mode is replaced; the
        // holder's other settings stay.
        HolderRecord record;
        CheckHr(holder->GetRecord(&record), IHolder::iid);
        record.fitMode = mode;
        CheckHr(holder->SetRecord(record), IHolder::iid);
    } else {
        // A mode other than 0 without a holder means a bitmap or metafile graphic, which takes the
        // mode directly.
        CheckHr(object->SetFitMode(mode), IImage::iid);
    }
    // The page does not report a change inside an object: the canvas draws
    // it again and the view takes the step.
    m_Canvas->OnCompositeChanged();
}
