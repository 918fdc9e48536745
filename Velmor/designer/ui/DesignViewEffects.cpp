// The designer view's effects commands: Set runs the effects dialog on the
// selected object, showing every change on the page at once; Copy keeps the
// object's effects; Paste gives them to the selected objects. Objects of the
// abstract unit and all others keep separate copied effects, and each gets
// only those of its own class. Each command that changes the page is one
// undo step.
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/ui/DesignEffectsDlg.h"
#include "Velmor/designer/ui/DesignImageView.h"

using namespace mzrImage;

namespace {

struct ApplyContext
{
    const CDesignEffects* set;
    IEffects* effects;
    CImageCompositeCtrl* canvas;
};

void ApplyToObject(void* context)
{
    const auto* c = static_cast<const ApplyContext*>(context);
    c->set->Write(c->effects);
    // The page does not report a change inside an object.
    c->canvas->OnCompositeChanged();
}

} // namespace

CDesignEffects& CDesignImageView::CopiedEffectsFor(const TMzrFrame& frame)
{
    return frame.unit == UnitAbstract ? m_CopiedEffects[0] : m_CopiedEffects[1];
}

void CDesignImageView::AddEffectsCommands()
{
    OnCommand(ID_EFFECTS_SET, [this] { OnEffectsSet(); });
    OnUpdateCommand(ID_EFFECTS_SET, [this](ui::CCmdUI& state) {
        state.Enable(IsEditable() && bool(GetSingleObject()));
    });
    OnCommand(ID_EFFECTS_COPY, [this] { OnEffectsCopy(); });
    OnUpdateCommand(ID_EFFECTS_COPY, [this](ui::CCmdUI& state) {
        state.Enable(GetDesign() && bool(GetSingleObject()));
    });
    OnCommand(ID_EFFECTS_PASTE, [this] { OnEffectsPaste(); });
    OnUpdateCommand(ID_EFFECTS_PASTE, [this](ui::CCmdUI& state) {
        state.Enable(IsEditable() && HasObjectsSelected(1));
    });
}

void CDesignImageView::OnEffectsSet()
{
    const ComPtr<IImageParseItem> item = GetSingleObject();
    if (!item || !IsEditable())
        return;
    const TMzrFrame f = item->GetFrame();
    const FrameSize size(f.unit, f.width, f.height, f.rotation);
    const ComPtr<IEffects> effects = item->GetImage().query<IEffects>();
    CDesignEffects working(size);
    working.Read(effects.get());
    // The dialog's changes put new effects in place of these; Cancel gives
    // the object these very effects back, in their order, with any the
    // dialog does not show.
    std::vector<ComPtr<IEffect>> original;
    for (std::int32_t i = 0; effects && i < effects->GetEffectCount(); ++i)
        original.push_back(effects->GetEffect(i));
    ApplyContext context{&working, effects.get(), m_Canvas};
    RunAsOneStep([&] {
        if (EditDesignEffects(working, this, &ApplyToObject, &context))
            return;
        if (effects) {
            CheckHr(effects->RemoveAllEffects(), IEffects::iid);
            for (const ComPtr<IEffect>& effect : original)
                CheckHr(effects->AddEffect(effect.get()), IEffects::iid);
        }
        m_Canvas->OnCompositeChanged();
        // The object is as it was: no step.
        m_Pending = false;
    });
    m_Canvas->setFocus();
}

void CDesignImageView::OnEffectsCopy()
{
    const ComPtr<IImageParseItem> item = GetSingleObject();
    if (!item)
        return;
    const ComPtr<IEffects> effects = item->GetImage().query<IEffects>();
    CopiedEffectsFor(item->GetFrame()).Read(effects.get());
}

void CDesignImageView::OnEffectsPaste()
{
    if (!IsEditable() || !HasObjectsSelected(1))
        return;
    const ParseItemArray selection = m_Canvas->GetSelection();
    RunAsOneStep([&] {
        for (std::size_t i = 0; i < selection.GetSize(); ++i) {
            IImageParseItem* item = selection.GetAt(i);
            const ComPtr<IEffects> effects = item->GetImage().query<IEffects>();
            CopiedEffectsFor(item->GetFrame()).Write(effects.get());
        }
        m_Canvas->OnCompositeChanged();
    });
}
