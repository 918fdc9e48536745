#pragma once
// The designer's view: the canvas over the current template's page, the
// Layout commands that show rulers, cut marks and grid and switch snapping,
// and the batching of the edits that make one step (a drag, a tool-bar
// apply) so that a step marks the template modified once.
#include "Velmor/designer/Design.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignCanvas.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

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

private:
    void ToggleSetting(bool DesignerSettings::*setting);

    CTheDocument* m_Document;
    CImageCompositeCtrl* m_Canvas;
    bool m_Batch = false;
    bool m_Pending = false;
};
