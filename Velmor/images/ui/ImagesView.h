#pragma once
// The thumbnail view of images mode: a grid of equal cells, one per image the
// view shows, each painting the image's thumbnail and a caption with its
// number. It keeps its cells in step with the job's images through the
// document's events, answers the other tools of images mode when they ask
// which images are selected or which images a command covers, selects images
// on request (barcodes, command-line switches, selection events) and turns
// shortcut keys into image commands and colour steps.
//
// Which images it shows and in which order is decided by the class derived
// from it. Thumbnails are read in the background (ThumbnailLoader) and drawn
// as they arrive: painting never reads a picture itself.
#include "ObjectID.h"
#include "SharedContainer.h"
#include "Velmor/controls/OwnerCellCtl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ArrangeSettings.h"
#include "Velmor/images/KeptDrafts.h"
#include "Velmor/images/PrimatteState.h"
#include "Velmor/images/ThumbnailLoader.h"
#include "platform/ui/CommandTarget.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCellSizeCtrl;
class QMimeData;
class QToolBar;

// The cell metrics, from the dialog base units (baseX, baseY).
struct ImageCellMetrics
{
    std::int32_t baseX = 0;
    std::int32_t baseY = 0;
    std::int32_t cellMargin = 0;      // round the thumbnail area
    std::int32_t captionHeight = 0;   // the caption band at the bottom
    std::int32_t numberBoxHeight = 0; // the number box and the caption line

    static ImageCellMetrics FromBaseUnits(std::int32_t baseX, std::int32_t baseY);
    Rect GetThumbRect(const Rect& cell) const;
    Rect GetCaptionRect(const Rect& cell) const;
};

// How the chroma-key tool shows one image: zoomed about the middle of its
// cell and panned by fractions of its displayed size.
struct KeyViewTransform
{
    double zoom = 1.0;
    double panX = 0.0;
    double panY = 0.0;
};

// The colours of the cells (COLORREF values), from the view's settings
// section; the text colour is kept but nothing draws with it.
struct ImageCellColors
{
    COLORREF voidColor = 0xE0E0E0;
    COLORREF selected = 0x909090;
    COLORREF background = 0xD0D0D0;
    COLORREF text = 0;

    // Reads each colour with its current value as the default.
    void Load(const std::string& section);
};

class CImagesView : public QWidget,
                    public ui::CCmdTarget,
                    public COwnerCellCtlOwner,
                    public CTheDocumentUser
{
public:
    enum Tool : std::int32_t
    {
        ToolNone = 0,
        ToolCropScale = 1,
        ToolClone = 2,
        ToolChromaKey = 3,
    };

    CImagesView(CTheDocument* document, bool dragEnabled, QWidget* parent = nullptr);
    ~CImagesView() override;

    // --- what derived views decide
    virtual void SetActive(bool active);
    virtual SharedStringVector GetImageIds() = 0;
    virtual bool IsImageInView(const std::string& id);
    virtual std::string GetDragSourceId();
    virtual void OnBeginDragImages() {}
    virtual void OnEndDragImages() {}
    // Delete on the selected images: true when the view dealt with them
    // itself, false to have them deleted from the job.
    virtual bool RemoveImagesFromView(const SharedStringVector& ids);
    virtual std::string GetCellCaptionText(const std::string& id);
    // Never 0: with equal keys the first sorts first.
    int CompareImageOrder(const std::string& a, const std::string& b);
    // Where the image sorts in the view: lower keys first (its number unless
    // the derived view puts some image elsewhere).
    virtual std::int64_t GetImageOrderKey(const std::string& id);
    virtual void OnFileOpen();
    virtual void OnFileClose();
    // Brings the cells in line with GetImageIds, keeping the cells (their
    // selection and uids) of images still shown; while inactive only marks
    // a refill for when the view becomes active.
    virtual void FillCells();

    bool IsActive() const { return m_Active; }
    bool IsRefillPending() const { return m_RefillPending; }

    // The Delete command on the selected images (in cell order): the derived
    // view's answer first, else the question and the images leave the job.
    // Nothing in a read-only job.
    void RemoveSelectedImages();

    // --- the image commands (ImagesViewCommands.cpp); each does nothing in
    // a read-only job unless it says otherwise.
    // A blank in front of each selected image, counting the blanks already
    // put in.
    void InsertBlankImages();
    // Copies of the selected images (with their details), which then become
    // the selection.
    void DuplicateSelectedImages();
    // The picture of a file the user chooses becomes the mask (or the
    // background) of every selected image; a file the engine cannot read
    // changes nothing.
    void SetMaskOrBackgroundFromFile(bool mask);
    // Each selected image's value of a field the user chooses names a
    // graphic file, which becomes its mask (or background); each name is
    // loaded once per run. Empty values, names of no readable file and names
    // of network shares leave the image as it was.
    void SetMaskOrBackgroundFromField(bool mask);
    // How the field is chosen: with the field table, the caption and the
    // last choice; false when the user cancels, else the chosen name. The
    // select-field dialog unless replaced.
    using FieldChooser = std::function<bool(const class DetailFieldTable& fields,
                                            const std::string& caption, std::string& field)>;
    void SetFieldChooser(FieldChooser choose) { m_ChooseField = std::move(choose); }

    // --- cells
    std::string GetCellImageId(std::int32_t index) const;
    std::uint32_t AddImageCell(const std::string& id);
    // A cell after every other, for an image that sorts there. Both give 0
    // when the cell could not be made, and the image then has no cell.
    std::uint32_t AppendImageCell(const std::string& id);
    bool RemoveImageCell(const std::string& id);
    bool HasImageCell(const std::string& id) const;
    // 0 when the image has no cell.
    std::uint32_t GetImageCellUid(const std::string& id) const;
    void RedrawImageCell(const std::string& id);
    // Image id -> cell uid, exactly the images with a cell.
    const std::map<CObjectID, std::uint32_t>& GetCellUids() const { return m_CellUids; }

    // --- selection
    void SelectImage(const std::string& id);
    void SelectImages(const SharedStringVector& ids);
    void SelectAllCells(bool select);
    // The selected images in view order.
    std::vector<std::string> GetSelectedIds() const;

    void OnImageAdded(const std::string& id, bool select);
    void FlushPendingAdds();
    const std::vector<std::string>& GetPendingAdds() const { return m_PendingAdds; }

    // The view's context menu at the point on the screen (a right click
    // over the cells outside the chroma-key tool, or the menu key).
    void ShowContextMenu(const QPoint& global);

    // --- tools and layout
    std::int32_t GetTool() const { return m_Tool; }
    void SetTool(std::int32_t tool);
    void RecalcLayout();
    // Shows the chroma-key view (a ChromaKeyView; a number that is none
    // changes nothing) in every view, keeping the one it leaves for the
    // right-click switch back, and selects the chroma-key tool.
    void SetPrimatteView(std::int32_t view);
    // Per view entered, the view that was shown before it.
    const std::array<ChromaKeyView, kChromaKeyViewCount>& GetRightClickViews() const
    {
        return m_RightClickViews;
    }

    // --- the chroma-key tool's operations and previews (ImagesViewChromaKey.cpp)
    // Chooses the keying operation (PrimatteOp) and selects the tool. Auto
    // compute, chosen or chosen again, keys the selected images.
    void SetPrimatteOp(keyer::Operation op);
    // The settings text of an image under the current operation: the auto
    // computed key, or what the cells preview while fine tuning or picking
    // the solid spill colour runs; computed once per image and value. Empty
    // when the keyer cannot be made or the image has no picture.
    std::string GetPreviewSettings(const std::string& id);
    // The automatic key with the current factors given to each selected
    // image that has a picture, one undo step: what the cells show is what
    // the job keeps, saves, exports and prints.
    void ApplyAutoCompute();
    // The fine-tune and spill-colour pages' values: stored and previewed
    // (apply false), or given to each selected image as its key, one undo
    // step (apply true). The auto-compute factors key the selected images
    // whenever they change, and again on Apply.
    void OnTmpPrimatte(const std::string& settings, bool apply);
    void OnPrimatteAutoComputeValues(float fg, float bg, bool apply);
    void OnPrimatteSpillSuppressColorValues(COLORREF color, bool apply);
    // Kind 0 a solid colour (-1 none), 1 the complement, 2 defocus: on each
    // selected image's key, keeping its other values; one undo step.
    void ApplySpillReplacement(std::int32_t kind, COLORREF color);
    void ApplyPrimatteAlgorithm(std::int32_t algorithm);
    // The key of the first selected image; pasted onto each selected image
    // keeping that image's own operation lists. Beep outside the tool.
    void CopyChromaKey();
    void PasteChromaKey();
    const ChromaKey& GetKeyClipboard() const { return m_KeyClipboard; }
    // The display of the tool's target images: the selected ones, or with
    // one cell shown and nothing selected the first visible one.
    void ZoomKeyViews(std::int32_t steps);
    void NudgeKeyViews(std::int32_t dx, std::int32_t dy);
    void ResetKeyViews();

    // --- the crop and scale tool and the chroma-key tool in the cells
    // (ImagesViewTools.cpp). Offsets and scales are rounded half away from
    // zero to hundredths; blank images are skipped.
    // An image's crop and colours as they were when its selection last
    // changed or its cell was pressed with the crop tool: crop drags move
    // every selected image from these.
    struct ORIGINAL
    {
        CropScale cropScale;
        ColorCorrectionValues colors;
    };
    const std::map<std::string, ORIGINAL>& GetBaseValues() const { return m_BaseValues; }
    // Moves the selected images' crops by the pointer's travel (pixels) in
    // fractions of each image's size as shown in the cell, from their base
    // values; a move that would take an offset outside [-1, 1] leaves that
    // image's offsets.
    void DragCrop(const Rect& cell, int dx, int dy);
    // Scales the selected images by the vertical part of the pointer's
    // travel from where the scale drag began (down: larger values); a scale
    // outside [0.25, 3] is not taken.
    void DragScale(const Rect& cell, int dx, int dy);
    // 0.01 per step; each selected image's crop is stored even when the new
    // value is out of range and not taken.
    void NudgeCrop(std::int32_t dx, std::int32_t dy);
    void StepScale(std::int32_t steps);
    // Pans the image's keyed display by dx, dy pixels of its shown size.
    void PanKeyView(const std::string& id, const Rect& cell, int dx, int dy);
    // A press on the image with the chroma-key tool: samples it as the
    // sample mode says, or prepares a rubber band (true).
    bool BeginSamplePress(const std::string& id, const Rect& cell, QPoint point);
    void ContinueSample(const std::string& id, const Rect& cell, QPoint point);
    void EndSamplePress(const std::string& id, const Rect& cell, QPoint point);
    // The pixels of the image's source picture under the rectangle the two
    // points span in its keyed display (one pixel for a click), handed to
    // SendSample.
    void SampleImage(const std::string& id, const Rect& cell, QPoint p1, QPoint p2);
    // Tells the tool bar of the sample, then runs the current operation's
    // keying call with it on each selected image's key.
    void SendSample(const Variant& sample);
    const Variant& GetSample() const { return m_Sample; }
    bool IsSampleTimerActive() const;
    // The rubber band over one cell, from the press point to the pointer.
    void BeginMarquee(const Rect& cell, bool ellipse);
    void MoveMarquee(QPoint point);
    void SetMarqueeShape(bool ellipse);
    void EndMarquee(bool keep);
    bool IsMarqueeActive() const { return m_MarqueeActive; }
    bool IsMarqueeEllipse() const { return m_MarqueeEllipse; }
    // A region (ellipse or rectangle as the rubber band's shape) in
    // thousandths of the picture, appended to the image's first (protect) or
    // second (garbage) operation list; one undo step.
    void ApplyMarqueeOp17(const std::string& id, const Rect& cell, QPoint press, QPoint release);
    void ApplyMarqueeOp18(const std::string& id, const Rect& cell, QPoint press, QPoint release);
    void OnCellRButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                           std::uint32_t flags, int x, int y) override;
    void OnCellRButtonDblClk(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                             std::uint32_t flags, int x, int y) override;
    void OnCellKeyDown(COwnerCellCtl* control, std::uint32_t key, std::uint32_t repeat,
                       std::uint32_t flags) override;

private:
    std::uint32_t PlaceImageCell(const std::string& id, bool atEnd);
    // What the cell callbacks hand to the tools; each returns true when the
    // tool took the event.
    void ToolLButtonDown(std::int32_t index, const Rect& cell, std::uint32_t flags, QPoint point);
    void ToolLButtonUp(std::int32_t index, const Rect& cell, QPoint point);
    bool ToolLButtonDblClk(std::int32_t index, const Rect& cell, QPoint point);
    bool ToolMouseMove(std::int32_t index, const Rect& cell, std::uint32_t flags, QPoint point);
    bool ToolMouseWheel(int delta);
    bool ToolKeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void ToolKeyUp(int key);
    // The crop keys: Shift with the letters of the corrections table, Ctrl
    // with the page and arrow keys; true when the key is one of them.
    bool CropLetterKey(int key);
    bool CropCtrlKey(int key);
    // The cell's image's values become its base values.
    void StoreBaseValues(std::int32_t index);
    ORIGINAL CurrentValues(const std::string& id) const;
    void PaintMarquee(QWidget* control);
    void ChromaKeyPress(std::int32_t index, const Rect& cell, std::uint32_t flags, QPoint point);
    // The picture's size for the tools (its source picture); empty for a
    // blank image or one without a picture.
    Size ToolImageSize(const std::string& id);
    void ApplyMarqueeOp(keyer::Operation op, const std::string& id, const Rect& cell, QPoint press,
                        QPoint release);
    // The held sample sent again by the continuous press's timer; a failure
    // ends the press before it is reported.
    void ResendSample();
    // Ends a chroma-key press without its release: the timer stops, a rubber
    // band goes without its region, samples already taken become one undo
    // step. For a tool change and the job's closing.
    void EndToolPress();

    QPoint m_PressPoint;
    QPoint m_ScaleBase;
    QPoint m_LastPoint;
    double m_ScaleStep = 0;
    std::map<std::string, ORIGINAL> m_BaseValues;
    // The chroma-key tool holds a press (sampling, a rubber band or a pan).
    bool m_ToolCapture = false;
    // The part of a wheel step that came without making one.
    std::int32_t m_WheelRemainder = 0;
    Qt::KeyboardModifiers m_MoveModifiers;
    std::string m_SampleImageId;
    Rect m_SampleCell{};
    Variant m_Sample;
    bool m_SampleTaken = false;
    class QTimer* m_SampleTimer = nullptr;
    bool m_MarqueeActive = false;
    bool m_MarqueeEllipse = true;
    bool m_MarqueeCancelled = false;
    bool m_MarqueeDrawn = false;
    Rect m_MarqueeCell{};
    QPoint m_MarqueePoint;
    QImage m_MarqueeBitmap;

public:
    // The chroma-key tool bar shown across the top with the tool.
    class CImagePrimatteDlg* GetPrimatteBar() const { return m_PrimatteBar; }
    // Fires on the application's event source; without an application
    // object, on this view and its bar.
    void FirePrimatteEvent(const Event& event);
    // The image's display transform with the chroma-key tool, made with the
    // defaults on first use.
    KeyViewTransform& GetKeyView(const std::string& id) { return m_KeyViews[id]; }
    // Where the chroma-key tool shows the image in the cell: its thumbnail
    // fitted in the thumbnail area, zoomed and panned; and, when asked for,
    // the crop window within it. Empty while no thumbnail is at hand.
    Rect GetKeyedImageRect(const std::string& id, const Rect& cell, Rect* cropWindow = nullptr);
    void LayoutChildren(int cx, int cy);
    void UpdateCellLayout();
    ArrangeSettings& GetArrange() { return m_Arrange; }
    static std::string GetListStateSection();

    // --- the view's tool bar: one cell, grid, cell-count popup and cell-size
    // lock (ImagesViewArrange.cpp)
    // Runs the cell-count popup at the screen point over the view, modal
    // until it closes (TrackPopup unless replaced).
    using CellPopupRunner = std::function<void(CCellSizeCtrl& popup, QPoint at, QWidget* parent)>;
    void SetCellPopupRunner(CellPopupRunner run) { m_RunCellPopup = std::move(run); }
    void ShowCellCountPopup();
    void ToggleCellLock();
    // The buttons' enabling and check marks from the commands' update handlers.
    void UpdateViewToolBar();
    QToolBar& GetViewToolBar() { return *m_ToolBar; }
    // The image's picture changed (its colour correction): a new thumbnail
    // is made at once, and the cell keeps showing the one it has until the
    // new one arrives and redraws it; a cell without one is redrawn.
    void ReloadThumbnail(const std::string& id);
    const KeptDrafts& GetKeptDrafts() const { return *m_Drafts; }

    // --- keys, switches and barcodes
    // A key press (Qt key and modifiers) in the view; true when taken.
    bool HandleShortcutKey(int key, Qt::KeyboardModifiers modifiers);
    bool HandleBarKey(int key, Qt::KeyboardModifiers modifiers);
    void OnCmdLineParam(const std::string& text);
    void OnBarcodeImage(const std::string& text);
    // What sounds when a barcode selects nothing (a pause and the default
    // beep unless replaced), and where the view sends its image commands
    // (the main window unless replaced).
    void SetBeepHandler(std::function<void()> beep) { m_Beep = std::move(beep); }
    void SetCommandHandler(std::function<void(UINT)> run) { m_RunCommand = std::move(run); }

    COwnerCellCtl& GetList() { return *m_List; }
    QWidget& GetCorner() { return *m_Corner; }
    const ImageCellMetrics& GetMetrics() const { return m_Metrics; }
    const ImageCellColors& GetColors() const { return m_Colors; }

    // --- thumbnails
    ThumbnailLoader& GetThumbnailLoader() { return *m_Loader; }
    // Where the thumbnails' pictures come from (the job's drafts unless
    // replaced); replacing it drops the loads under way.
    void SetThumbnailReader(ThumbnailLoader::Reader read);
    // Takes the finished thumbnails and redraws their cells (the loader's
    // wake does this on the view's thread).
    void TakeThumbnails();
    // Waits for every requested thumbnail and takes them: for tests and
    // measurements; a paint may request more.
    void WaitForThumbnails();
    bool HasThumbnail(const std::string& id) const { return m_Thumbnails.contains(id); }

    // --- the cell control's callbacks
    void OnCellRemoved(COwnerCellCtl* control, void* item) override;
    bool OnDrawCell(COwnerCellCtl* control, QPainter* painter, std::int32_t index, const Rect& cell,
                    const Rect& clip, std::int32_t pass) override;
    int OnCompareCells(COwnerCellCtl* control, std::int32_t first, void* firstItem,
                       std::int32_t second, void* secondItem) override;
    void OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                           std::uint32_t flags, int x, int y) override;
    void OnCellLButtonUp(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                         std::uint32_t flags, int x, int y) override;
    void OnCellLButtonDblClk(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                             std::uint32_t flags, int x, int y) override;
    void OnCellMouseMove(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                         std::uint32_t flags, int x, int y) override;

    // What a drag of the selected images carries: the identifier block with
    // GetDragSourceId as its source; null with nothing selected.
    std::unique_ptr<QMimeData> MakeDragData();
    // After a drag of the selected images ended with a drop: the selected
    // cells whose image left the view go.
    void OnDragDropped();
    // The selected images, first selected first.
    std::vector<std::string> GetSelectedIdsInSelectionOrder() const;
    void OnCellClick(COwnerCellCtl* control, std::uint32_t flags, std::int32_t index) override;
    void OnCellMouseWheel(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                          std::uint32_t flags, int delta, int x, int y) override;
    void OnCellChar(COwnerCellCtl*, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    // The keys the cells take before the control's own navigation: Insert
    // and Delete, and Ctrl+Shift+Left/Right for the slight rotations; true
    // when taken.
    bool HandleCellKey(int key, Qt::KeyboardModifiers modifiers);
    void OnSelectionChanged(COwnerCellCtl* control, std::int32_t index) override;

    std::int32_t OnEvent(EventSource* source, const Event& event) override;

    // --- painting
    bool DrawCell(QPainter* painter, std::int32_t index, const Rect& cell, std::int32_t pass);
    bool DrawCellImage(QPainter* painter, const Rect& cell, const std::string& id, bool firstPass);
    bool DrawKeyedCellImage(QPainter* painter, const Rect& cell, const std::string& id,
                            bool firstPass);
    void DrawCaption(QPainter* painter, const Rect& band, const std::string& id);
    // The fill of the tagged mark (a COLORREF value).
    static constexpr COLORREF kTaggedMarkColor = 0x2020E0;
    // The number's text: the number with two blanks on each side.
    static std::string FormatCellNumber(std::int32_t number);
    // The sides of a ratio rectangle r that the image rectangle, turned about
    // its centre by rotation (tenths of a degree, counter-clockwise), leaves
    // uncovered: the turned image's outermost corner on that side lies inside r.
    enum CoverSide : std::uint32_t
    {
        CoverLeft = 1,
        CoverTop = 2,
        CoverRight = 4,
        CoverBottom = 8,
    };
    static std::uint32_t GetCoverMarkSides(const Rect& r, const Rect& image, std::int32_t rotation);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CListCtl;
    struct Thumbnail
    {
        ComPtr<mzrImage::IBitmap> keyed;
        ComPtr<mzrImage::IBitmap> unkeyed;
        std::int32_t maxWidth = 0;
        std::int32_t maxHeight = 0;
        bool reduced = false; // made smaller than the image's draft
        bool stale = false;   // the image changed since; a new load runs
        std::uint64_t used = 0;
        std::uint64_t bytes = 0;
    };
    // The thumbnails kept at most, beyond those of the cells in sight.
    static constexpr std::uint64_t kThumbnailByteLimit = 96ull << 20;

    CTheDocument& Doc() const { return *GetDocument(); }
    void MapImageCommands();
    void MapChromaKeyCommands();
    void MapArrangeCommands();
    // The chroma-key events of the application; true when it was one.
    bool OnChromaKeyEvent(const Event& event);
    // The selected cells redrawn now, or after the bar's preview delay.
    void RedrawSelectedCells(bool deferred);
    std::vector<std::string> GetKeyViewTargets() const;
    // A new key of kind 1 with the text for each selected image, one undo
    // step; nothing without a selection or a keyer.
    void SetSelectedKeys(const std::function<std::string(const std::string&)>& settings);
    bool HasSelection() const;
    // A job is open and may be changed.
    bool IsWritable() const;
    // Runs change on each selected image in cell order; a failure leaves the
    // images before it changed and passes on.
    void ForEachSelected(const std::function<void(const std::string&)>& change, bool wait = false);
    // Whether any selected image has the flag (or lacks it, for want false).
    bool AnySelected(bool (JobImages::*flag)(const std::string&) const, bool want) const;
    void ApplyMaskOrBackground(const std::string& image, const std::string& item, bool mask);
    void SortCells();
    void FireSelectionChange();
    void ColorStep(std::int32_t what, std::int32_t step);
    void RunCommand(UINT id);
    void Beep();
    void AnswerSelectionRequest(const class ImageSelectionRequestEvent& request) const;
    void AnswerSetRequest(const class ImageSetRequestEvent& request) const;
    void SelectCellOnly(std::int32_t index);
    void DragSelectedImages();
    // The thumbnail of the image for painting; requests a load when there is
    // none or it is out of date or too small for size.
    const Thumbnail* FindThumbnail(const std::string& id, Size size);
    void RequestThumbnail(const std::string& id, Size size, bool urgent = true);
    // Loads the thumbnails of the cells a page before and after index, for
    // paging without waiting.
    void PrefetchAround(std::int32_t index, Size size);
    // Marks the image's thumbnail out of date; erase: forgets it.
    void DropThumbnail(const std::string& id, bool erase = false);
    void TrimThumbnails();
    Rect KeyedImageRect(const std::string& id, const Rect& cell, Size bitmapSize, Rect* cropWindow);
    void WakeForThumbnails();
    void DrawTagLabel(QPainter* painter, const Rect& frame, const std::string& id);
    // The mark of a tagged image in a corner of its picture's frame, while
    // the option shows it.
    void DrawTaggedMark(QPainter* painter, const Rect& frame, const std::string& id);
    void DrawCropGuides(QPainter* painter, const Rect& frame, Size bitmapSize, const Rect& image,
                        std::int32_t rotation);

    COwnerCellCtl* m_List = nullptr;
    QToolBar* m_ToolBar = nullptr;
    QWidget* m_Corner = nullptr;
    QFont m_NumberFont;
    QFont m_CaptionFont;
    QFont m_TagFont;
    ImageCellMetrics m_Metrics;
    ImageCellColors m_Colors;
    bool m_UseChromaKey = false;
    std::int32_t m_Tool = ToolNone;
    bool m_Active = false;
    bool m_RefillPending = false;
    bool m_DragEnabled;
    bool m_ListPressed = false;
    // A press on a cell that may become a drag of the selected images, and
    // the cell it pressed.
    std::int32_t m_DragIndex = -1;
    Rect m_DragCell{};
    // A click on a selected cell that changes the selection only at the
    // release, unless a drag began: its key flags and cell.
    bool m_DeferredClick = false;
    std::uint32_t m_DeferredFlags = 0;
    std::int32_t m_DeferredIndex = -1;
    // The next click leaves the selection alone.
    bool m_ClickHandled = false;
    Qt::KeyboardModifiers m_PressModifiers;
    FieldChooser m_ChooseField;
    QPoint m_DragStart;
    bool m_NotifySelection = true;
    ArrangeSettings m_Arrange;
    std::vector<std::string> m_PendingAdds;
    bool m_PendingSelectLast = false;
    std::map<std::string, KeyViewTransform> m_KeyViews;
    std::array<ChromaKeyView, kChromaKeyViewCount> m_RightClickViews{};
    class CImagePrimatteDlg* m_PrimatteBar = nullptr;
    ChromaKey m_KeyClipboard;
    std::string m_PreviewSettings;
    float m_PreviewFgFactor = 0;
    float m_PreviewBgFactor = 0;
    COLORREF m_PreviewSpillColor = 0x7F7F7F;
    std::map<std::string, std::string> m_PreviewCache;
    std::map<CObjectID, std::uint32_t> m_CellUids;
    std::map<std::string, Thumbnail> m_Thumbnails;
    std::uint64_t m_ThumbnailBytes = 0;
    std::uint64_t m_UseCounter = 0;
    Size m_RequestSize{}; // of the latest thumbnail asked for
    std::unique_ptr<ThumbnailLoader> m_Loader;
    std::function<void()> m_Beep;
    std::function<void(UINT)> m_RunCommand;
    CellPopupRunner m_RunCellPopup;
    // Shared with the loader's reader, which runs on its threads.
    std::shared_ptr<KeptDrafts> m_Drafts = std::make_shared<KeptDrafts>();
};
