#pragma once
// The designer's view: the canvas over the current template's page, the
// Layout commands that show rulers, cut marks and grid and switch snapping,
// and the batching of the edits that make one step (a drag, a tool-bar
// apply) so that a step is one undo step; Undo and Redo, Cut, Copy and Paste
// and the commands that arrange the selected objects.
#include "Velmor/designer/Design.h"
#include "Velmor/designer/DesignArrange.h"
#include "Velmor/designer/DesignClipboard.h"
#include "Velmor/designer/DesignUndo.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignCanvas.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

#include <functional>
#include <memory>

class CTheDocument;

class CDesignImageView : public QWidget,
                         public ui::CCmdTarget,
                         public CImageCompositeCtrlUser,
                         public CDesignUser
{
    Q_OBJECT

public:
    explicit CDesignImageView(CTheDocument* document, QWidget* parent = nullptr);
    ~CDesignImageView() override;

    CImageCompositeCtrl& GetCanvas() { return *m_Canvas; }
    CTheDocument* GetDocument() const { return m_Document; }

    // Shows the design's current page and cut marks and tells the design's
    // followers (ImageCtlSet, then the selection).
    void RefreshFromDesign();
    // As RefreshFromDesign, reporting a failure.
    void SafeRefresh();

    // Whether the edits in progress form one step, and whether a change came
    // in during it.
    bool IsBatch() const { return m_Batch; }
    bool IsChangePending() const { return m_Pending; }

    // --- CDesignUser
    void OnAdvise(EventSource* source) override;
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

    // --- CImageCompositeCtrlUser
    void OnSelectionChanged() override;
    void OnContentChanged() override;
    void BeginDrag() override;
    void EndDrag() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

    // --- undo, the object clipboard and the arrangement commands
    // (DesignViewEdit.cpp). Every change of the page made through the view
    // is one undo step: a change reported outside a step at once, the
    // changes of a step (BeginDrag to EndDrag, RunAsOneStep) at its end.
public:
    CDesignUndo& GetUndo() { return *m_Undo; }
    CDesignClipboard& GetClipboard() { return *m_Clipboard; }
    // The page the canvas shows; null when none.
    CompositePtr GetShownPage() const;
    // Runs the changes as one step (also when they throw), inside a running
    // step as part of it.
    void RunAsOneStep(const std::function<void()>& changes);

private:
    void RegisterEditCommands();
    void ResetUndo();
    void PushUndo();
    void StoreSelection();
    bool IsEditable() const;
    // At least `count` objects selected, the page not among them.
    bool HasObjectsSelected(std::size_t count) const;
    // The one selected object, null unless exactly one object is selected.
    ComPtr<mzrImage::IImageParseItem> GetSingleObject() const;
    void OnUndo(bool redo);
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnOrder(UINT id);
    void OnAlign(AlignTo horizontal, AlignTo vertical);
    void OnMakeSame(bool width, bool height, bool angle);
    void OnFitMode(std::int32_t mode);
    std::unique_ptr<CDesignUndo> m_Undo = std::make_unique<CDesignUndo>(32);
    std::unique_ptr<CDesignClipboard> m_Clipboard = std::make_unique<CDesignClipboard>();
    // --- end of undo, clipboard and arrangement

private:
    void ToggleSetting(bool DesignerSettings::*setting);

    CTheDocument* m_Document;
    CImageCompositeCtrl* m_Canvas;
    bool m_Batch = false;
    bool m_Pending = false;
};
