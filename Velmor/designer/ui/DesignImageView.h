#pragma once
// The designer's view: the canvas over the current template's page, the
// Layout commands that show rulers, cut marks and grid and switch snapping,
// and the batching of the edits that make one step (a drag, a tool-bar
// apply) so that a step marks the template modified once.
#include "Velmor/designer/Design.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignCanvas.h"
#include "engine/Bitmap.h"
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

    // --- creating and editing objects (DesignViewCreate.cpp), the mask and
    // the cut marks (DesignViewMask.cpp)
public:
    // The armed insertion tool.
    enum DesignObjectTool : std::int32_t
    {
        ToolNone = 0,
        ToolGraphic = 1,
        ToolText = 2,
        ToolCurvedText = 3,
        ToolBarcode = 4,
        ToolHole = 5,
        ToolLabeledImage = 7,
        ToolNames = 8,
        ToolVerticalNames = 9,
        ToolFill = 15,
    };
    // Arms a tool (the canvas then draws an insert rectangle); the armed
    // tool again, or 0, disarms it.
    void SetTool(std::int32_t tool);
    std::int32_t GetTool() const { return m_Tool; }
    void OnRubberBandDone() override;
    void OnDoubleClick() override;

    // Each makes the object, lets the user set it up and adds it to the
    // page in the frame: its image, or null when the user cancelled or it
    // failed (reported).
    ComPtr<mzrImage::IImage> CreateHole(const mzrImage::TMzrFrame& frame);
    ComPtr<mzrImage::IImage> CreateLabeledImage(const mzrImage::TMzrFrame& frame);
    ComPtr<mzrImage::IImage> CreateGraphic(const mzrImage::TMzrFrame& frame);
    ComPtr<mzrImage::IImage> CreateText(const mzrImage::TMzrFrame& frame);
    ComPtr<mzrImage::IImage> CreateCurvedText(const mzrImage::TMzrFrame& frame);
    ComPtr<mzrImage::IImage> CreateBarcode(const mzrImage::TMzrFrame& frame);
    ComPtr<mzrImage::IImage> CreateNames(const mzrImage::TMzrFrame& frame);
    ComPtr<mzrImage::IImage> CreateVerticalNames(const mzrImage::TMzrFrame& frame);
    ComPtr<mzrImage::IImage> CreateFill(const mzrImage::TMzrFrame& frame);
    // A graphic object of the file the user chooses: vector first, then
    // bitmap; null when cancelled or when the file is neither. Throw on an
    // engine failure.
    ComPtr<mzrImage::IImage> ChooseGraphicFile();
    ComPtr<mzrImage::IImage> LoadVectorGraphic(const std::string& path);
    ComPtr<mzrImage::IImage> LoadBitmapGraphic(const std::string& path);
    // The bitmap mask dialog on the bitmap; true after OK.
    bool EditBitmapMask(mzrImage::IBitmap* bitmap);
    void OnSetMask();
    void OnCutMarks();

private:
    void AddCreateCommands();
    // The one selected object of the page, or null.
    ComPtr<mzrImage::IImage> SingleSelectedObject() const;
    ComPtr<mzrImage::ICompositeDocument> CurrentPage() const;
    ComPtr<mzrImage::IImage> AddToPage(mzrImage::IImage* object, const mzrImage::TMzrFrame& frame,
                                       const mzrImage::PlacementRecord& placement);
    // Puts the replacement in the object's place (one step) and selects it.
    void ReplaceObject(mzrImage::IImage* object, mzrImage::IImage* replacement);
    // The set-up dialog of an object kind; creating tells a new object from
    // an edit. True after OK.
    bool RunObjectDialog(std::int32_t tool, mzrImage::IImage* object, bool creating);
    void EditObject(mzrImage::IImage* object, bool shift);
    // A copy of the bitmap graphic with its bitmap's mask edited; null on
    // cancel or for another object.
    ComPtr<mzrImage::IImage> EditGraphicMask(mzrImage::IImage* object);

    std::int32_t m_Tool = ToolNone;
};
