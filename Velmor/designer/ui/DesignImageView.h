#pragma once
// The designer's view: the canvas over the current template's page, the
// Layout commands that show rulers, cut marks and grid and switch snapping,
// and the batching of the edits that make one step (a drag, a tool-bar
// apply) so that a step is one undo step; Undo and Redo, Cut, Copy and Paste
// and the commands that arrange the selected objects.
#include "Velmor/designer/Design.h"
#include "Velmor/designer/DesignArrange.h"
#include "Velmor/designer/DesignClipboard.h"
#include "Velmor/designer/DesignEffects.h"
#include "Velmor/designer/DesignUndo.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignCanvas.h"
#include "engine/Bitmap.h"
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
    // Shows page (none when null) of design and its cut marks, with no insert
    // tool armed, and starts its selection and undo steps afresh.
    void ShowPage(CDesignInstance* design, mzrImage::ICompositeDocument* page);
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
    // The image of the one selected object, or null.
    ComPtr<mzrImage::IImage> GetSingleImage() const;
    ComPtr<mzrImage::IImage> AddToPage(mzrImage::IImage* object, const mzrImage::TMzrFrame& frame,
                                       const mzrImage::PlacementRecord& placement);
    // Puts the replacement in the item's place (one step) and selects it.
    void ReplaceObject(mzrImage::IImageParseItem* item, mzrImage::IImage* replacement);
    // The set-up dialog of an object kind; creating tells a new object from
    // an edit. True after OK.
    bool RunObjectDialog(std::int32_t tool, mzrImage::IImage* object, bool creating);
    void EditObject(mzrImage::IImageParseItem* item, bool shift);
    // A copy of the bitmap graphic with its bitmap's mask edited; null on
    // cancel or for another object.
    ComPtr<mzrImage::IImage> EditGraphicMask(mzrImage::IImage* object);

    std::int32_t m_Tool = ToolNone;

    // --- the effects commands (DesignViewEffects.cpp)
private:
    void AddEffectsCommands();
    void OnEffectsSet();
    void OnEffectsCopy();
    void OnEffectsPaste();
    // The copied effects for objects of the frame's unit class: abstract
    // (unit 1) or any other.
    CDesignEffects& CopiedEffectsFor(const mzrImage::TMzrFrame& frame);
    CDesignEffects m_CopiedEffects[2] = {
        CDesignEffects(mzrImage::FrameSize(mzrImage::UnitRelative, 1.0, 1.0, 0.0)),
        CDesignEffects(mzrImage::FrameSize(mzrImage::UnitRelative, 1.0, 1.0, 0.0))};
};
