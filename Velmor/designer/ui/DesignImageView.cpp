#include "Velmor/designer/ui/DesignImageView.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/shell/ShellResources.h"

#include <QResizeEvent>

constexpr int kCanvasId = 3021;

CDesignImageView::CDesignImageView(CTheDocument* document, QWidget* parent)
    : QWidget(parent), m_Document(document), m_Canvas(new CImageCompositeCtrl(this, this))
{
    m_Canvas->setObjectName(QString::number(kCanvasId));
    setFocusProxy(m_Canvas);

    struct Toggle
    {
        UINT id;
        bool DesignerSettings::*setting;
    };
    for (const Toggle toggle : {Toggle{ID_VIEW_RULERS, &DesignerSettings::showRulers},
                                Toggle{ID_VIEW_CUT_MARKS, &DesignerSettings::showCutMarks},
                                Toggle{ID_VIEW_GRID, &DesignerSettings::showGrid},
                                Toggle{ID_VIEW_SNAP_TO_GRID, &DesignerSettings::snapToGrid}}) {
        OnCommand(toggle.id, [this, toggle] { ToggleSetting(toggle.setting); });
        OnUpdateCommand(toggle.id, [this, toggle](ui::CCmdUI& state) {
            const bool shown = m_Canvas->GetComposite() != nullptr;
            state.Enable(shown);
            state.SetCheck(shown && GetDesignerSettings().*toggle.setting ? 1 : 0);
        });
    }
    OnCommand(ID_EDIT_CLEAR, [this] {
        if (!IsEditable())
            return;
        m_Canvas->DeleteSelection();
        OnSelectionChanged();
    });
    OnUpdateCommand(ID_EDIT_CLEAR, [this](ui::CCmdUI& state) {
        state.Enable(IsEditable() && m_Canvas->CanDeleteSelection());
    });
    RegisterEditCommands();
    AddCreateCommands();
    AddEffectsCommands();
}

CDesignImageView::~CDesignImageView()
{
    SetDesign(nullptr);
    // The canvas tells its owner of its last selection change: while the
    // view is whole.
    delete m_Canvas;
    m_Canvas = nullptr;
}

void CDesignImageView::ToggleSetting(bool DesignerSettings::*setting)
{
    DesignerSettings& settings = GetDesignerSettings();
    settings.*setting = !(settings.*setting);
    m_Canvas->UpdateRulers();
}

void CDesignImageView::RefreshFromDesign()
{
    CDesignInstance* design = GetDesign();
    CompositePtr page;
    try {
        if (design)
            page = design->GetComposite(true);
    } catch (...) {
        // A page that cannot be read is shown as none: nothing of the page
        // shown before (its objects, selection or undo steps) stays to be
        // edited as if it were this design's. A design read in part has said
        // at its open which parts it could not read: it is not said again.
        ShowPage(design, nullptr);
        const auto* file = dynamic_cast<const CDesignTemplate*>(design);
        if (file && !file->GetUnreadParts().empty())
            return;
        throw;
    }
    ShowPage(design, page.get());
}

void CDesignImageView::ShowPage(CDesignInstance* design, mzrImage::ICompositeDocument* page)
{
    // An insert tool armed on the page before goes with it.
    SetTool(ToolNone);
    m_Canvas->SetComposite(page);
    if (design)
        m_Canvas->SetCutMarks(design->GetCutMarks());
    m_Canvas->UpdateRulers();
    if (design)
        design->Fire(ImageCtlSet(page));
    OnSelectionChanged();
    ResetUndo();
}

void CDesignImageView::SafeRefresh()
{
    RunReportingErrorsAndGoOn([this] { RefreshFromDesign(); });
}

void CDesignImageView::OnAdvise(EventSource* source)
{
    CDesignUser::OnAdvise(source);
    SafeRefresh();
}

std::int32_t CDesignImageView::OnEvent(EventSource*, const Event& event)
{
    Dispatch<DesignFileNewEvent, DesignFileOpenEvent, DesignTwinChanged, DesignMultipleBegin,
             DesignMultipleEnd>(
        event, [this](const DesignFileNewEvent&) { SafeRefresh(); },
        [this](const DesignFileOpenEvent&) { SafeRefresh(); },
        [this](const DesignTwinChanged&) { RefreshFromDesign(); },
        [this](const DesignMultipleBegin&) { BeginDrag(); },
        [this](const DesignMultipleEnd&) { EndDrag(); });
    return 0;
}

void CDesignImageView::OnSelectionChanged()
{
    if (CDesignInstance* design = GetDesign()) {
        ParseItemArray selection = m_Canvas->GetSelection();
        design->Fire(ImageCtlSelectionChange(&selection));
    }
    if (!m_Batch)
        StoreSelection();
}

void CDesignImageView::OnContentChanged()
{
    if (CDesignInstance* design = GetDesign())
        design->SetModified();
    // A step of several writes counts once, at its end.
    if (m_Batch) {
        m_Pending = true;
        return;
    }
    PushUndo();
    StoreSelection();
}

void CDesignImageView::BeginDrag()
{
    m_Batch = true;
    m_Pending = false;
}

void CDesignImageView::EndDrag()
{
    m_Batch = false;
    if (m_Pending) {
        m_Pending = false;
        OnContentChanged();
        OnSelectionChanged();
    }
}

void CDesignImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_Canvas->setGeometry(rect());
}
