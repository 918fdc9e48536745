#pragma once
// The subjects page of the details mode: one grid row per subject, one
// column per subject field, listing every subject, one folder's subjects
// with those related to it, or nothing. Labels and values are edited in
// place (the empty last row makes a new subject), subjects are deleted,
// duplicated, re-filed and dragged to the folder tree, and a double-entry
// mode checks re-typed values against the stored ones.
#include "EventSource.h"
#include "IdText.h"
#include "ObjectID.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsPopulate.h"
#include "Velmor/subjects/ItemsSort.h"
#include "Velmor/subjects/ui/DetailCells.h"
#include "platform/ui/CommandTarget.h"
#include "Velmor/document/ItemRunDeferral.h"
#include "Velmor/document/JobSubjects.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class CGridClipboard;
class CTheDocument;
class QMimeData;

class CDetailsDataItemsPage : public QWidget,
                              public ui::CCmdTarget,
                              public EventSink,
                              public IGridNotifySink,
                              public IGridCellSource
{
public:
    enum class Mode
    {
        None,
        All,
        Folder,
    };
    // Folder status of a row in folder mode.
    enum FolderStatus : std::int32_t
    {
        StatusNone = 0,
        StatusHome = 1,    // the shown folder is the subject's home folder
        StatusMember = 2,  // the subject is in the shown folder, its home is elsewhere
        StatusRelated = 3, // listed through a relationship with the shown folder
    };
    // The picture in the row header of a subject marked for retouching (an
    // index into the grid's image list, after the folder statuses').
    static constexpr std::int32_t kRetouchImage = 3;

    // Runs a drag of the data and answers the action the drop reported.
    using DragRunner = std::function<Qt::DropAction(std::unique_ptr<QMimeData> data)>;

    explicit CDetailsDataItemsPage(CTheDocument* document, QWidget* parent = nullptr);
    ~CDetailsDataItemsPage() override;

    // What the folder tree chose.
    void ShowAllSubjects();
    void ShowNothing();
    void ShowFolder(const std::string& folder);
    // Selects the subject's row and scrolls it into view; nothing without one.
    void SelectSubject(const std::string& subject);
    // The data view is the active pane of the active mode.
    void SetViewActive(bool active) { m_ViewActive = active; }

    Mode GetMode() const { return m_Mode; }
    const std::string& GetShownFolder() const { return m_ShownFolder; }
    CGridCtrl& GetGrid() { return *m_Grid; }
    // The row of a subject, -1 without one; the subject of a row, empty for
    // none (the heading and the append row).
    std::int32_t FindRow(const std::string& subject);
    std::string GetRowSubject(std::int32_t row) const;
    // The same without a copy; null for none.
    const IdText* RowSubject(std::int32_t row) const;
    std::int32_t GetFolderStatus(const std::string& subject) const;
    std::int32_t GetLabelColumn() const { return m_LabelColumn; }
    std::int32_t GetFirstFieldColumn() const { return m_FirstFieldColumn; }
    // The column of a subject field, -1 without one.
    std::int32_t FindFieldColumn(const std::string& fieldId) const;
    // The selected subjects, in row order.
    std::vector<std::string> GetSelectedSubjects() const;
    bool IsDoubleEntry() const { return m_DoubleEntry; }
    // The order of the grid as a sort specification, for the commands that
    // number subjects in the order the user sees.
    CItemsSort GetSortSpec() const;

    // The drag of the selected subjects, and what its drop did.
    std::unique_ptr<QMimeData> MakeDragData() const;
    void AfterDrag(Qt::DropAction action);

    void SetGraphicEditor(GraphicEditor editor) { m_GraphicEditor = std::move(editor); }
    void SetGraphicPathLookup(GraphicPathLookup lookup) { m_GraphicPath = std::move(lookup); }
    void SetDragRunner(DragRunner runner) { m_DragRunner = std::move(runner); }
    // What sounds when a scan's field value cannot be set (the frame's beep).
    void SetBeepHandler(std::function<void()> beep) { m_Beep = std::move(beep); }

    // Commands.
    void OnSelectAll();
    void OnDelete();
    void OnSetHomeFolder();
    void OnDuplicate();
    void OnDoubleEntry();
    void OnRetouch();
    void OnPopulateField();
    void OnChangeFieldCase();
    // What the two commands do after their dialogs' OK, with the run's
    // settings; the random codes drawn from the seed.
    void PopulateField(const PopulateSettings& settings, std::uint32_t seed);
    void ChangeFieldCase(const ChangeCaseSettings& settings);

    std::int32_t OnEvent(EventSource* source, const Event& event) override;
    LRESULT OnGridNotify(const GridNotifyInfo& info) override;
    // A subject row's cell, from the job as it is now: the rows of a listing
    // hold no cells until one of them changes.
    void FillCell(const CGridModel& grid, std::int32_t row, std::int32_t column,
                  CGridCell& cell) const override;
    // The folder column's and a field column's texts of many rows read in
    // one pass over the job's lists, when the rows are a good part of the
    // job: a sort's read of the whole listing.
    bool ReadColumnTexts(const CGridModel& grid, std::int32_t column,
                         const std::vector<std::int32_t>& rows,
                         std::vector<std::string>& texts) const override;
    // The page's own commands, then cut, copy and paste of its cells.
    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildCommandMap();
    void SetUpGridForJob();
    void BuildColumns();
    void Refresh();
    void Fill();
    void InsertSubjectRow(const std::string& subject);
    // Fills a subject's cell of the column as its row shows it (the number
    // column, the folder, a field, the label).
    void FillSubjectCell(const std::string& subject, std::int32_t row, std::int32_t column,
                         CGridCell& cell) const;
    // Fills the cell of a field column with the field's value as the cell
    // shows it (the value itself, its text, or a graphic's name).
    void FillFieldCell(std::int32_t column, const Variant& value, CGridCell& cell) const;
    // Fills the held cells of the row's columns from the job again and
    // redraws them; a row that holds no cells reads the job when drawn.
    void RefillCells(std::int32_t row, std::int32_t firstColumn, std::int32_t endColumn);
    void RefreshFolderCell(std::int32_t row);
    void RefreshFieldCells(std::int32_t row);
    void RefreshLabelCell(std::int32_t row);
    // The row header's retouch mark.
    void RefreshRetouchMark(std::int32_t row);
    void Renumber(std::int32_t from);
    void AutoSizeNumberColumn();
    // Whether a person listed is marked for retouching.
    bool AnyListedRetouched() const;
    // Sizes the columns to their heading and the first rows' texts: once
    // after the columns are built, and at the end of a run that added rows
    // (widenOnly for columns sized before, which never narrow).
    void SizeColumnsToContent(bool widenOnly = false);
    // The refresh of the rows once a run of subject changes is over.
    void EndItemRun();
    void ReSort();
    void DiscardLookup();
    void CommitEdit(std::int32_t row, std::int32_t column);
    void CommitValue(std::int32_t row, std::int32_t column);
    void EditGraphicCell(std::int32_t row, std::int32_t column);
    void DeleteSelectedRows();
    // After a paste: the people of pasted lines whose Folder field names a
    // folder they are not in are counted and told, once, where they are and
    // how to file them.
    void ReportPastedFolders(std::int32_t column, const GridTextBlock& lines,
                             const std::vector<std::int32_t>& rows);
    void ClearJob();
    bool IsFieldColumn(std::int32_t column) const
    {
        return column >= m_FirstFieldColumn && column < m_LabelColumn;
    }
    std::string ColumnField(std::int32_t column) const;
    bool HasSelectedSubject() const { return !GetSelectedSubjects().empty(); }

    CTheDocument* m_Document;
    QFont m_Font;
    std::unique_ptr<CGridCtrl> m_Grid;
    std::unique_ptr<CGridClipboard> m_Clipboard;
    QList<QPixmap> m_StatusImages;
    DetailFieldTable m_Fields;
    std::string m_ShownFolder;
    bool m_OwnChange = false;
    Mode m_Mode = Mode::None;
    std::int32_t m_FolderColumn = 1;
    std::int32_t m_FirstFieldColumn = 2;
    std::int32_t m_LabelColumn = 2;
    std::map<std::string, std::int32_t, ObjectIDLess> m_Lookup;
    // The subjects of the listing: a subject row's value is its place here.
    std::vector<IdText> m_RowSubjects;
    // A subject row's value for the subject, added to the listing.
    Variant ListSubject(std::string subject);
    bool m_LookupValid = false;
    // The searches made by walking the rows since the lookup was discarded
    // (FindRow), up to kSearchesBeforeLookup.
    int m_SearchesSinceDiscard = 0;
    static constexpr int kSearchesBeforeLookup = 16;
    bool m_DoubleEntry = false;
    std::map<std::string, std::set<std::string>> m_Verified;
    bool m_ViewActive = false;
    bool m_SizeColumns = false;
    std::int32_t m_HeadingHeight = 0;
    std::int32_t m_NumberWidth = 0;
    // A run of subject changes: the number column is sized, the field
    // cells are filled and, when rows were added, the columns sized, once at
    // its end.
    CItemRunDeferral m_ItemRun;
    bool m_RunAddedRows = false;
    GraphicEditor m_GraphicEditor;
    GraphicPathLookup m_GraphicPath;
    DragRunner m_DragRunner;
    std::function<void()> m_Beep;
};
