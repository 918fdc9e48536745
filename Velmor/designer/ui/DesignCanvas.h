#pragma once
// The template designer's drawing surface: one engine composite (the page of
// the template version being edited) fitted into the window with margins,
// optional rulers, grid and cut-mark lines, and the selection of the page's
// objects with the mouse and the keyboard. Object frames are written back
// into the composite; the owner hears of every change through
// CImageCompositeCtrlUser.
//
// The page is drawn once into a cached picture; the outline, the marquee,
// the insert rectangle and the grid are drawn over it by inverting, so they
// show on any background. While objects are dragged, the page without them
// is cached at the press and each move draws only the dragged objects over
// it; the whole page is drawn again at the drop.
#include "Velmor/designer/CutMarks.h"
#include "Velmor/designer/DesignerGeometry.h"
#include "Velmor/designer/ParseItemArray.h"
#include "engine/Composite.h"

#include <QImage>
#include <QWidget>

#include <map>
#include <memory>

class CImageCompositeCtrlUser
{
public:
    virtual ~CImageCompositeCtrlUser() = default;
    virtual void OnMouseDown() {}
    virtual void OnDoubleClick() {}
    virtual void OnRubberBandBegin() {}
    virtual void OnMouseMove() {}
    virtual void OnRubberBandDone() {}
    virtual void OnSelectionChanged() {}
    // Before a frame is written: how is the handle 1 to 8, or 9 for moves
    // and keyboard steps. The frame written is what the owner leaves.
    virtual void AdjustFrame(mzrImage::TMzrFrame& /*frame*/, int /*how*/) {}
    virtual void OnContentChanged() {}
    virtual void BeginDrag() {}
    virtual void EndDrag() {}
};

class CImageCompositeCtrl : public QWidget
{
    Q_OBJECT

public:
    enum DragState
    {
        DragNone,
        DragInsert,
        DragMarquee,
        DragMove,
        DragResize,
    };

    explicit CImageCompositeCtrl(CImageCompositeCtrlUser* owner, QWidget* parent = nullptr);
    ~CImageCompositeCtrl() override;

    // Shows another composite (null: none); the same one keeps the selection.
    void SetComposite(IUnknown* object);
    mzrImage::IImage* GetComposite() const { return m_Composite.get(); }
    void SetCutMarks(const CutMarks& marks);
    // Makes the top-level object the only selected item; nothing for an
    // object that is not one.
    void SelectItem(IUnknown* object);
    const ParseItemArray& GetSelection() const { return m_Selection; }
    void SetSelection(const ParseItemArray* items);
    mzrImage::TMzrFrame GetRubberBandFrame() const;
    void SetInsertMode(int mode);
    void ShowRubberBand(bool show);
    void ResetRubberBand();
    // After the designer settings changed.
    void UpdateRulers();
    void UpdateCutMarks();
    void UpdateGrid();
    bool CanDeleteSelection() const;
    void DeleteSelection();
    // The arrow keys' step: the selected objects moved (or grown to the
    // right and down) by dx and dy nudge distances of the settings.
    void NudgeSelection(int dx, int dy, bool grow);

    // The item list: the root item, then the page's objects in drawing order.
    mzrImage::IPageItem* GetItemList() const { return m_Items.get(); }
    int GetDragState() const { return m_DragState; }
    bool IsBusy() const { return m_Busy; }
    const Rect& GetPageRect() const { return m_PageRect; }
    const Rect& GetTopRuler() const { return m_TopRuler; }
    const Rect& GetLeftRuler() const { return m_LeftRuler; }
    bool RulersShown() const { return m_RulersShown; }
    bool GridShown() const { return m_GridShown; }
    bool SnapOn() const { return m_SnapToGrid; }
    const GridAxis& GetGridX() const { return m_GridX; }
    const GridAxis& GetGridY() const { return m_GridY; }
    const CDragFrame& GetOutline() const { return m_Outline; }
    const CFrameGroup& GetFrameGroup() const { return m_Group; }
    mzrImage::UnitPoint PointToUnits(Point p) const;
    // The window as it is painted.
    QImage RenderPicture();
    // How many times the whole page was drawn (the cache rebuilt).
    int GetPageRenders() const { return m_PageRenders; }

    // The composite changed (its sink, and the canvas after its own edits).
    void OnCompositeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    class EventsSink;
    struct Snapshot
    {
        mzrImage::TMzrFrame frame;
        mzrImage::TMzrFrame display;
    };

    void RecalcLayout(bool invalidate);
    void FitPage(bool invalidate);
    mzrImage::FrameMapping MakeDisplayMapping() const;
    void BuildItemList();
    void RefreshItems();
    void BuildRulers();
    void BuildGrid();
    void BuildCutMarkLines();
    void InvalidatePage();

    // Selection.
    void EmptySelection();
    void AddToSelection(mzrImage::IImageParseItem* item);
    void SetHandleStyleFor(mzrImage::IImageParseItem* item);
    void RebuildSelectionFrames();
    bool IsRootItem(mzrImage::IImageParseItem* item) const;
    mzrImage::IImageParseItem* ItemAt(int index) const;
    int ItemCount() const;
    int HitTest(Point p) const;
    // Whether Shift or Ctrl+Shift may add or remove the item.
    bool MayExtendWith(mzrImage::IImageParseItem* item) const;
    bool ClickSelect(Point p, bool shift);
    bool ClickSelectBelow(Point p, bool shift);
    void TabSelect(bool shift, bool ctrl);
    void NotifySelection();

    // Editing.
    Point SnapPoint(Point p, mzrImage::UnitPoint& out) const;
    void BeginDragAt(Point p, int number, Point anchor, int state);
    void TrackMove(Point p);
    void TrackResize(Point p, bool shift);
    void EndDrag();
    void BeginMarquee(Point p);
    void EndMarquee(Point p, bool shift);
    void BeginRubberBand(Point p);
    void TrackRubberBand(Point p);
    // Writes the item's frame and placement (after AdjustFrame).
    void WriteFrame(mzrImage::IImageParseItem* item, mzrImage::TMzrFrame frame, int how);
    ComPtr<mzrImage::ICompositeDocument> ParentComposite(mzrImage::IImageParseItem* item) const;
    void UpdateCursor(Point p);

    // Drawing.
    void DrawPage(QImage& target, bool withoutDragged);
    void DrawDragged(QImage& target);
    void DrawOverlays(QImage& target);
    void DrawRulers(QPainter& p);

    CImageCompositeCtrlUser* m_Owner;
    ComPtr<mzrImage::IImage> m_Composite;
    mzrImage::FrameSize m_PageSize{mzrImage::UnitRelative, 1.0, 1.0, 0};
    ComPtr<EventsSink> m_Sink;
    DWORD m_Cookie = 0;
    CutMarks m_CutMarks;
    ComPtr<mzrImage::IPageItem> m_Items;
    ParseItemArray m_Selection;
    CFrameGroup m_Group;
    CDragFrame m_Outline{1};
    bool m_ShowInsert = true;
    int m_InsertMode = 0;
    int m_DragState = DragNone;
    Point m_InsertStart, m_InsertEnd;
    mzrImage::UnitPoint m_InsertStartUnits, m_InsertEndUnits;
    Point m_MarqueeStart, m_MarqueeEnd;
    bool m_MarqueeShown = false;
    // The drag record.
    Point m_LastPoint, m_GrabOffset;
    int m_DragNumber = 0;
    std::int32_t m_DragUnit = 0;
    double m_AnchorX = 0, m_AnchorY = 0;
    mzrImage::TMzrFrame m_DragBounds;
    std::map<mzrImage::IImage*, Snapshot> m_DragSnapshot;
    bool m_Busy = false;

    bool m_RulersShown = false, m_CutMarksShown = false, m_GridShown = false, m_SnapToGrid = false;
    Rect m_TopRuler, m_LeftRuler, m_ViewArea, m_PageArea, m_PageRect;
    RulerTicks m_TicksX, m_TicksY;
    GridAxis m_GridX, m_GridY;
    std::int32_t m_GridUnit = 0;
    std::vector<QLine> m_SoftCuts, m_HardCuts;

    // The page as last drawn (margins, page, composite), and the page
    // without the dragged objects while they are dragged.
    QImage m_PageCache;
    bool m_PageValid = false;
    QImage m_DragBase;
    int m_PageRenders = 0;
};
