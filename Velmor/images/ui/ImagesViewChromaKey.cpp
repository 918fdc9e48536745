// The chroma-key tool's commands of the images view: the display view, the
// keying operation and sample mode, the previews of the tool bar's pages and
// their application, spill replacement and algorithm, copy and paste of a
// key, undo and redo through the document's chroma-key undo ring, and the
// zoom and pan of the keyed display.
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ui/ImagesView.h"

#include "EventDispatch.h"
#include "Velmor/images/PrimatteEvents.h"
#include "Velmor/images/NewKeyer.h"
#include "Velmor/images/PrimatteOperations.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/images/ui/ImagePrimatteDlg.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "keyer/KeySettings.h"

#include <QApplication>

namespace {

using keyer::IKeyerImage;
using keyer::IPrimatteKeyer;

std::string SettingsOf(IPrimatteKeyer* keyer)
{
    Bstr text;
    keyer->GetSettings(&text);
    return text.ToUtf8();
}

// A fresh key of the keying engine's kind with the text.
ChromaKey EngineKey(const std::string& settings)
{
    // The operation lists start out as a new ChromaKey has them, so storing this key replaces an
    // image's own lists. ChangeKeys edits the existing key instead and keeps them.
    ChromaKey key;
    key.kind = ChromaKey::EngineSettings;
    key.active = 1;
    key.settings = settings;
    return key;
}

bool HasEngineSettings(const ChromaKey& key)
{
    return key.active != 0 && key.kind == ChromaKey::EngineSettings;
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore, also when an
// exception leaves the scope. A copy would restore once too often, hence no copying.
class OverrideCursor
{
public:
    OverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

} // namespace

void CImagesView::MapChromaKeyCommands()
{
    for (const PrimatteViewCommand& v : kPrimatteViews) {
        // The handlers outlive the loop, so they capture a copy of the value and not the table's
        // entry.
        const ChromaKeyView view = v.view;
        OnCommand(v.command, [this, view] { SetPrimatteView(view); });
        OnUpdateCommand(v.command, [view](ui::CCmdUI& ui) {
            ui.Enable(true);
            // PrimatteView is read without a view object, as are PrimatteOp and PrimatteSampleMode
            // below, so the choice is shared by all images views.
            ui.SetCheck(PrimatteView == view);
        });
    }
    for (const PrimatteOperation& o : kPrimatteOperations) {
        const keyer::Operation op = o.op;
        OnCommand(o.command, [this, op] { SetPrimatteOp(op); });
        // The menu's operations show which one is chosen; the tool bar's
        // own buttons and the spill colour pick have no update of their own.
        if (op <= keyer::OpDetailLess)
            OnUpdateCommand(o.command, [op](ui::CCmdUI& ui) {
                ui.Enable(true);
                ui.SetCheck(PrimatteOp == op);
            });
    }

    const struct
    {
        UINT id;
        // The number is what ApplySpillReplacement branches on: 0 solid, 1 complement, anything
        // else defocus. The flag below selects the colour stored in the options.
        std::int32_t kind;
        bool last;
    } spills[] = {{ID_CHROMA_SPILL_SOLID_COLOR, 0, false},
                  {ID_CHROMA_SPILL_LAST_COLOR, 0, true},
                  {ID_CHROMA_SPILL_COMPLEMENT, 1, false},
                  {ID_CHROMA_SPILL_DEFOCUS, 2, false}};
    for (const auto& s : spills) {
        const std::int32_t kind = s.kind;
        const bool last = s.last;
        OnCommand(s.id, [this, kind, last] {
            // Ending the current operation first also selects the chroma-key tool and drops the
            // previews of a running auto compute or spill pick.
            SetPrimatteOp(keyer::OpNone);
            // The stored colour is read when the command runs, so a later change of the option
            // counts. Only the solid replacement uses the colour; the other kinds ignore it.
            ApplySpillReplacement(kind, last ? CAppOptions::Instance().m_SpillSuppressColor
                                             : COLORREF(-1));
        });
    }
    for (const UINT id : {ID_CHROMA_ALGORITHM_SHELLS, ID_CHROMA_ALGORITHM_SHELLS_FAST,
                          ID_CHROMA_ALGORITHM_DIFFERENCE}) {
        // The algorithm's number is the distance from the first id, so the three ids must keep the
        // order and spacing of the keyer's own numbers.
        const std::int32_t algorithm = std::int32_t(id - ID_CHROMA_ALGORITHM_SHELLS);
        OnCommand(id, [this, algorithm] { ApplyPrimatteAlgorithm(algorithm); });
    }

    const struct
    {
        UINT id;
        ChromaSampleMode mode;
    } samples[] = {{ID_CHROMA_SAMPLE_CLICK, ChromaSampleClick},
                   {ID_CHROMA_SAMPLE_MARQUEE, ChromaSampleMarquee},
                   {ID_CHROMA_SAMPLE_CONTINUOUS, ChromaSampleContinuous}};
    for (const auto& s : samples) {
        const ChromaSampleMode mode = s.mode;
        OnCommand(s.id, [mode] { PrimatteSampleMode = mode; });
        OnUpdateCommand(s.id, [mode](ui::CCmdUI& ui) {
            ui.Enable(true);
            ui.SetCheck(PrimatteSampleMode == mode);
        });
    }

    // Zoom and pan of the keyed display, selecting the tool first.
    const auto withTool = [this](std::function<void()> act) {
        return [this, act = std::move(act)] {
            if (m_Tool != ToolChromaKey)
                SetTool(ToolChromaKey);
            act();
        };
    };
    OnCommand(ID_CHROMA_ZOOM_IN, withTool([this] { ZoomKeyViews(1); }));
    OnCommand(ID_CHROMA_ZOOM_OUT, withTool([this] { ZoomKeyViews(-1); }));
    OnCommand(ID_CHROMA_ZOOM_RESET, withTool([this] { ResetKeyViews(); }));
    // The targets can be empty, and then there is nothing to zoom. The tool is not asked for here,
    // because the commands select it themselves.
    for (const UINT id : {ID_CHROMA_ZOOM_IN, ID_CHROMA_ZOOM_OUT, ID_CHROMA_ZOOM_RESET})
        OnUpdateCommand(id, [this](ui::CCmdUI& ui) { ui.Enable(!GetKeyViewTargets().empty()); });
    const struct
    {
        UINT id;
        std::int32_t dx, dy;
    } pans[] = {{ID_CHROMA_PAN_LEFT, -1, 0},
                {ID_CHROMA_PAN_RIGHT, 1, 0},
                {ID_CHROMA_PAN_UP, 0, -1},
                {ID_CHROMA_PAN_DOWN, 0, 1}};
    for (const auto& p : pans) {
        const std::int32_t dx = p.dx, dy = p.dy;
        OnCommand(p.id, withTool([this, dx, dy] { NudgeKeyViews(dx, dy); }));
    }

    // Copy, paste, undo and redo of keys: only with the tool.
    OnCommand(ID_EDIT_COPY, [this] { CopyChromaKey(); });
    OnCommand(ID_EDIT_PASTE, [this] { PasteChromaKey(); });
    for (const UINT id : {ID_EDIT_COPY, ID_EDIT_PASTE})
        OnUpdateCommand(
            id, [this](ui::CCmdUI& ui) { ui.Enable(m_Tool == ToolChromaKey && HasSelection()); });
    // Undo and redo check the same condition as their update handlers, so a command that arrives
    // while it is not available only beeps.
    OnCommand(ID_EDIT_UNDO, [this] {
        if (m_Tool == ToolChromaKey && Doc().Images().GetChromaKeyUndo().CanUndo())
            Doc().Images().GetChromaKeyUndo().Undo();
        else
            Beep();
    });
    OnCommand(ID_EDIT_REDO, [this] {
        if (m_Tool == ToolChromaKey && Doc().Images().GetChromaKeyUndo().CanRedo())
            Doc().Images().GetChromaKeyUndo().Redo();
        else
            Beep();
    });
    OnUpdateCommand(ID_EDIT_UNDO, [this](ui::CCmdUI& ui) {
        ui.Enable(m_Tool == ToolChromaKey && Doc().Images().GetChromaKeyUndo().CanUndo());
    });
    OnUpdateCommand(ID_EDIT_REDO, [this](ui::CCmdUI& ui) {
        ui.Enable(m_Tool == ToolChromaKey && Doc().Images().GetChromaKeyUndo().CanRedo());
    });
}

// With an application object the event is fired there. Without one it is handed directly to this
// view and, if there is one, to its chroma-key bar, so both still follow the change.
void CImagesView::FirePrimatteEvent(const Event& event)
{
    if (CVelmorEXE* app = CVelmorEXE::Instance()) {
        app->Fire(event);
        return;
    }
    OnEvent(nullptr, event);
    if (m_PrimatteBar)
        m_PrimatteBar->OnEvent(nullptr, event);
}

// Tries the three event types in turn and returns false for any other, which tells the caller that
// the event was not handled here.
bool CImagesView::OnChromaKeyEvent(const Event& event)
{
    if (const auto* e = dynamic_cast<const TmpPrimatte*>(&event))
        OnTmpPrimatte(e->m_Settings, e->m_Apply);
    else if (const auto* e = dynamic_cast<const PrimatteAutoComputeValues*>(&event))
        OnPrimatteAutoComputeValues(e->m_Fg, e->m_Bg, e->m_Apply);
    else if (const auto* e = dynamic_cast<const PrimatteSpillSuppressColorValues*>(&event))
        OnPrimatteSpillSuppressColorValues(e->m_Color, e->m_Apply);
    else
        return false;
    return true;
}

void CImagesView::SetPrimatteOp(keyer::Operation op)
{
    if (m_Tool != ToolChromaKey) {
        SetTool(ToolChromaKey);
        // Paints at once instead of waiting for the event loop, so the cells are redrawn before
        // any keying below starts.
        m_List->repaint();
    }
    if (op == PrimatteOp) {
        // Auto compute chosen again keys what is selected now.
        if (op == keyer::OpAutoCompute)
            ApplyAutoCompute();
        return;
    }
    const keyer::Operation old = PrimatteOp;
    // Set before the redraws and the keying below, because GetPreviewSettings decides by
    // PrimatteOp what it computes.
    PrimatteOp = op;
    if (old == keyer::OpAutoCompute || old == keyer::OpPickSpillColor) {
        // The cache is keyed by image id alone and does not record the operation, factors or
        // colour behind a text. Previews of the operation being left must therefore go.
        m_PreviewCache.clear();
        RedrawSelectedCells(false);
    }
    if (op == keyer::OpAutoCompute) {
        // Auto compute starts from neutral factors each time it is chosen; later values arrive
        // through OnPrimatteAutoComputeValues.
        m_PreviewFgFactor = 0;
        m_PreviewBgFactor = 0;
        m_PreviewCache.clear();
        RedrawSelectedCells(false);
    } else if (op == keyer::OpPickSpillColor) {
        m_PreviewSpillColor = CAppOptions::Instance().m_SpillSuppressColor;
        RedrawSelectedCells(false);
    }
    // Sent after the operation and its preview values are in place, so receivers find the new
    // state. It also goes out before the keying, which can throw.
    FirePrimatteEvent(PrimatteOpChange());
    if (op == keyer::OpAutoCompute)
        ApplyAutoCompute();
}

// Drops the thumbnails of the selected images and has their cells drawn again. Changes of the
// operation redraw at once; preview values from the tool bar's pages use the deferred way, as they
// can follow each other quickly.
void CImagesView::RedrawSelectedCells(bool deferred)
{
    for (const std::string& id : GetSelectedIds()) {
        DropThumbnail(id);
        const std::uint32_t uid = GetImageCellUid(id);
        // An image with no cell still loses its thumbnail, but there is nothing to redraw.
        if (uid == 0)
            continue;
        if (deferred)
            m_List->QueueCellRedraw(OwnerCellRef::Uid(uid), 500);
        else
            m_List->InvalidateCell(OwnerCellRef::Uid(uid));
    }
}

// Fine tuning has one text for all images. Other operations compute a text for each image from its
// source bitmap and keep it in m_PreviewCache until the operation or a preview value changes.
std::string CImagesView::GetPreviewSettings(const std::string& id)
{
    if (PrimatteOp == keyer::OpFineTune)
        return m_PreviewSettings;
    if (const auto it = m_PreviewCache.find(id); it != m_PreviewCache.end())
        return it->second;
    const OverrideCursor cursor;
    const ComPtr<IPrimatteKeyer> keyer = NewPrimatteKeyer();
    // Returns without filling the cache, so the next call tries again to get a keyer.
    if (!keyer)
        return {};
    std::string text;
    const ComPtr<mzrImage::IBitmap> bitmap =
        Doc().Images().GetImageBitmap(id, ImageBitmapMode::Source);
    const ComPtr<IKeyerImage> image = bitmap ? bitmap.as<IKeyerImage>() : ComPtr<IKeyerImage>();
    if (image) {
        if (PrimatteOp == keyer::OpAutoCompute) {
            // The background factor goes first here, while the event handler takes the foreground
            // first.
            keyer->AutoCompute(image.get(), m_PreviewBgFactor, m_PreviewFgFactor);
        } else if (PrimatteOp == keyer::OpPickSpillColor) {
            const ChromaKey key = Doc().Images().GetImageChromaKey(id);
            // The colour is replaced on top of the image's present key. With any other key the
            // keyer stays as it was created, and its own settings become the text.
            if (HasEngineSettings(key)) {
                keyer->SetSettings(Bstr::FromUtf8(key.settings));
                keyer->SpillReplaceSolid(m_PreviewSpillColor);
            }
        }
        text = SettingsOf(keyer.get());
    }
    // An empty text is cached too, so an image that gave no bitmap is not tried again until the
    // cache is cleared.
    m_PreviewCache[id] = text;
    return text;
}

void CImagesView::SetSelectedKeys(const std::function<std::string(const std::string&)>& settings)
{
    const std::vector<std::string> ids = GetSelectedIds();
    // The keyer is created only to see that the engine is available, and is released at once.
    // Without it no key is changed.
    if (ids.empty() || !NewPrimatteKeyer())
        return;
    for (const std::string& id : ids)
        Doc().Images().SetImageChromaKey(id, EngineKey(settings(id)));
    // One commit after the loop makes the whole selection a single undo step.
    Doc().Images().GetChromaKeyUndo().Commit();
}

// Stores a computed key in each selected image, as one undo step. GetPreviewSettings goes by
// PrimatteOp, so that has to be OpAutoCompute by now.
void CImagesView::ApplyAutoCompute()
{
    const std::vector<std::string> ids = GetSelectedIds();
    if (ids.empty() || !NewPrimatteKeyer())
        return;
    try {
        for (const std::string& id : ids) {
            if (Doc().Images().IsImageBlank(id))
                continue;
            const std::string text = GetPreviewSettings(id);
            // An empty text means that no key could be computed; the image then keeps the key it
            // has.
            if (!text.empty())
                Doc().Images().SetImageChromaKey(id, EngineKey(text));
        }
    } catch (...) {
        // The images keyed before the failure stay keyed: they can be undone.
        Doc().Images().GetChromaKeyUndo().Commit();
        throw;
    }
    Doc().Images().GetChromaKeyUndo().Commit();
}

// Applying gives every selected image the same text. Otherwise the text is only remembered for the
// preview, which GetPreviewSettings returns during fine tuning, and no key changes.
void CImagesView::OnTmpPrimatte(const std::string& settings, bool apply)
{
    if (apply) {
        SetSelectedKeys([&](const std::string&) { return settings; });
        return;
    }
    if (settings == m_PreviewSettings)
        return;
    m_PreviewSettings = settings;
    RedrawSelectedCells(true);
}

// New factors are keyed into the images at once, even without apply, unlike the other two
// previews. Going from 0 to 0.2 clears the cache and computes again; the same values with apply
// store the cached texts, and without apply do nothing.
void CImagesView::OnPrimatteAutoComputeValues(float fg, float bg, bool apply)
{
    if (fg != m_PreviewFgFactor || bg != m_PreviewBgFactor) {
        m_PreviewFgFactor = fg;
        m_PreviewBgFactor = bg;
        m_PreviewCache.clear();
    } else if (!apply) {
        return;
    }
    ApplyAutoCompute();
}

void CImagesView::OnPrimatteSpillSuppressColorValues(COLORREF color, bool apply)
{
    if (apply) {
        // Stores what the preview shows: each image's text is made with m_PreviewSpillColor, not
        // with the colour passed in this call.
        SetSelectedKeys([this](const std::string& id) { return GetPreviewSettings(id); });
        return;
    }
    // A repeated colour would only throw away valid cached texts and redraw for nothing.
    if (color == m_PreviewSpillColor)
        return;
    m_PreviewSpillColor = color;
    m_PreviewCache.clear();
    RedrawSelectedCells(true);
}

namespace {

// Each selected image's key run through the keyer's call, keeping its other
// values and operation lists; one undo step.
void ChangeKeys(CTheDocument& doc, const std::vector<std::string>& ids,
                const std::function<void(IPrimatteKeyer&)>& change)
{
    if (ids.empty())
        return;
    const ComPtr<IPrimatteKeyer> keyer = NewPrimatteKeyer();
    if (!keyer)
        return;
    for (const std::string& id : ids) {
        ChromaKey key = doc.Images().GetImageChromaKey(id);
        // One keyer serves all the images, so each image's settings must be loaded before the
        // change, or it would work on those of the image before.
        keyer->SetSettings(Bstr::FromUtf8(key.settings));
        change(*keyer);
        // The result is the engine's text whatever the key was before, so kind and active are set
        // to match; a key that was off is switched on by the change.
        key.kind = ChromaKey::EngineSettings;
        key.active = 1;
        key.settings = SettingsOf(keyer.get());
        doc.Images().SetImageChromaKey(id, key);
    }
    doc.Images().GetChromaKeyUndo().Commit();
}

} // namespace

void CImagesView::ApplySpillReplacement(std::int32_t kind, COLORREF color)
{
    // Leaving the spill pick clears its previews, so the cells show the stored keys again and not
    // the colour being tried.
    if (PrimatteOp == keyer::OpPickSpillColor)
        SetPrimatteOp(keyer::OpNone);
    ChangeKeys(Doc(), GetSelectedIds(), [&](IPrimatteKeyer& keyer) {
        if (kind == 0)
            keyer.SpillReplaceSolid(color);
        else if (kind == 1)
            keyer.SpillReplaceComplement();
        else
            keyer.SpillReplaceDefocus();
    });
}

void CImagesView::ApplyPrimatteAlgorithm(std::int32_t algorithm)
{
    ChangeKeys(Doc(), GetSelectedIds(),
               [&](IPrimatteKeyer& keyer) { keyer.SetAlgorithm(algorithm); });
}

void CImagesView::CopyChromaKey()
{
    const std::vector<std::string> ids = GetSelectedIds();
    if (m_Tool != ToolChromaKey || ids.empty()) {
        Beep();
        return;
    }
    // Only the first selected image's key is copied. It is held in the view itself, not in the
    // system clipboard, and a refused copy leaves the former one in place.
    m_KeyClipboard = Doc().Images().GetImageChromaKey(ids.front());
}

void CImagesView::PasteChromaKey()
{
    const std::vector<std::string> ids = GetSelectedIds();
    if (m_Tool != ToolChromaKey || ids.empty()) {
        Beep();
        return;
    }
    for (const std::string& id : ids) {
        const ChromaKey own = Doc().Images().GetImageChromaKey(id);
        ChromaKey key = m_KeyClipboard;
        // The operation lists belong to the image and not to the copied key, so each target gets
        // its own back before the key is stored.
        key.firstOperations = own.firstOperations;
        key.secondOperations = own.secondOperations;
        Doc().Images().SetImageChromaKey(id, key);
    }
    Doc().Images().GetChromaKeyUndo().Commit();
}

// The selection comes first. With nothing selected, a view showing a single cell falls back to the
// image in its first visible cell, while a grid gives an empty list.
std::vector<std::string> CImagesView::GetKeyViewTargets() const
{
    std::vector<std::string> ids = GetSelectedIds();
    if (ids.empty() && m_Arrange.Arrange == 0 && m_List->GetCellCount() > 0) {
        const std::int32_t first = m_List->GetFirstVisible();
        // The first visible index is checked against the cell count, as it is used to look up the
        // cell's image.
        if (first >= 0 && first < m_List->GetCellCount())
            ids.push_back(GetCellImageId(first));
    }
    return ids;
}

// Each step adds 0.04, so 1.0 becomes 1.04. All targets are checked before any is changed: if one
// at 0.12 would fall to 0.08, below the limit of 0.1, none of them moves and their differences in
// zoom are kept.
void CImagesView::ZoomKeyViews(std::int32_t steps)
{
    const std::vector<std::string> ids = GetKeyViewTargets();
    const double change = 0.04 * steps;
    for (const std::string& id : ids) {
        const double zoom = GetKeyView(id).zoom + change;
        if (zoom < 0.1 || zoom > 10.0)
            return;
    }
    for (const std::string& id : ids) {
        GetKeyView(id).zoom += change;
        RedrawImageCell(id);
    }
}

void CImagesView::NudgeKeyViews(std::int32_t dx, std::int32_t dy)
{
    for (const std::string& id : GetKeyViewTargets()) {
        KeyViewTransform& view = GetKeyView(id);
        // Each nudge adds 0.01 to the stored offset, so ten to the left give -0.1 from 0. Unlike
        // the zoom, the offset has no limit here.
        view.panX += 0.01 * dx;
        view.panY += 0.01 * dy;
        RedrawImageCell(id);
    }
}

void CImagesView::ResetKeyViews()
{
    for (const std::string& id : GetKeyViewTargets()) {
        // GetKeyView returns a reference, so assigning a fresh transform resets the stored zoom
        // and pan together.
        GetKeyView(id) = KeyViewTransform{};
        RedrawImageCell(id);
    }
}
