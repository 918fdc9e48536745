#pragma once
// The lower pane of the names mode: the rows of names of the chosen group in
// a rows grid and a names grid, edited in a working copy that is written back
// to the job when another group is chosen, the mode is left, the job saves or
// prepares to print; and the "Add name" panel that finds subjects by the
// beginning of their name, initials or a field and places them, also by a
// scanned barcode.
#include "Velmor/controls/GridClipboard.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/controls/MenuListCtrl.h"
#include "Velmor/controls/PickListCtrl.h"
#include "Velmor/document/ItemRunDeferral.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/GroupNamesWorkingCopy.h"
#include "Velmor/subjects/PrefixFinder.h"
#include "platform/ui/CommandTarget.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;

class CGroupNamesDataView : public QWidget,
                            public ui::CCmdTarget,
                            public CTheDocumentUser,
                            public IGridNotifySink,
                            public IPickListNotifySink,
                            public IMenuListNotifySink
{
public:
    enum Control : int
    {
        IDD = 593,
        IDC_ROWS = 3094,
        IDC_NAMES = 3095,
        IDC_FIND = 3096,
        IDC_ADD_NAME = 3097,
        IDC_VIA = 3098,
        IDC_PICK = 3099,
    };
    // The "Via" keys: name, initials, then 2 plus a field's index.
    enum ViaKey : std::int32_t
    {
        ViaName = 0,
        ViaInitials = 1,
        ViaFirstField = 2,
    };

    explicit CGroupNamesDataView(CTheDocument* document, QWidget* parent = nullptr);
    ~CGroupNamesDataView() override;

    // The rows editor's commands, then cut, copy and paste of the texts of
    // the grid that has the focus.
    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;

    // Writes the working rows back, then shows the group's rows.
    void SelectGroup(const std::string& group);
    // Ends the cell edits; a changed copy becomes the group's names.
    void CommitNames();
    // Active: the offered names are made when the events of the moment are
    // done, so that the first key typed finds them made.
    void SetActive(bool active);
    bool IsActive() const { return m_Active; }

    const std::string& GetGroup() const { return m_Group; }
    const GroupNamesWorkingCopy& GetWorkingCopy() const { return m_Copy; }
    CGridCtrl& GetRowsGrid() { return *m_Rows; }
    CGridCtrl& GetNamesGrid() { return *m_Names; }
    CMenuListCtrl& GetVia() { return *m_Via; }
    QLineEdit& GetFind() { return *m_Find; }
    CPickListCtrl& GetPickList() { return *m_Pick; }
    QWidget& GetContent() { return *m_Content; }
    bool IsTooSmall() const { return m_TooSmall; }
    // The subject of each pick-list item (empty for the separator).
    std::vector<std::string> GetPickIds() const;
    // What a beep does; tests count them.
    void SetBeep(std::function<void()> beep) { m_Beep = std::move(beep); }
    // The barcode's pause before its beep.
    void SetBarcodeBeep(std::function<void()> beep) { m_BarcodeBeep = std::move(beep); }

    // Focus on a row (grid line row + 1) or its position; the append line
    // is the line after the last.
    void FocusRow(std::int32_t row);
    void FocusPosition(std::int32_t position);
    // Selects these positions of the shown row (the focus on the last).
    void SelectPositions(const std::vector<std::int32_t>& positions);
    // The row shown in the names grid; -1 for none.
    std::int32_t GetShownRow() const { return m_ShownRow; }

    // Places the pick list's selection at the focus position; beeps without one.
    void PlaceSelection();
    void PlaceSubject(const std::string& subject);
    void OnBarcode(const std::string& text);

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;
    void OnPickListNotify(CPickListCtrl& list, std::int32_t id, std::int32_t code) override;
    void OnMenuListNotify(CMenuListCtrl& list, std::int32_t id, std::int32_t code) override;
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpGrids();
    void Reset();
    void Reload();
    void ShowRowsLine(std::int32_t row);
    void ShowRow(std::int32_t row);
    void ShowPosition(std::int32_t position);
    void ShowCount(std::int32_t row);
    void RefillNames(std::int32_t focusPosition);
    void RedrawSubject(const std::string& subject);
    void EnablePanel(bool on);
    void Beep() const;

    // Edit commands.
    bool NamesSelectionHasPosition() const;
    std::vector<std::int32_t> SelectedPositions() const;
    std::int32_t FocusRowIndex() const;
    std::int32_t FocusPositionLine() const;
    void OnInsertPosition();
    void OnDeletePositions();
    void OnEmptyPositions();
    void OnRemoveRow();
    void OnMoveName(std::int32_t delta);
    void OnMoveRow(std::int32_t delta);
    void OnFillRow();
    void OnRowsEndChange(std::int32_t line, std::int32_t column);
    void OnNamesEndChange(std::int32_t line, std::int32_t column);

    // The "Add name" panel.
    void FillVia();
    void RefreshCandidates(bool pickList);
    void FindFolderSubjects();
    // Forgets the searched texts; with people, also the people and their
    // shown texts (the job's people or fields changed).
    void BuildTextMaps(bool people);
    void MakeTextMaps();
    void MakeTextMapsWhenIdle();
    void MakePeople();
    void FillPickList();
    void ClearPickList();
    // The subject of a pick-list item; empty for the separator and outside.
    const std::string& PickId(std::int32_t index) const;
    void MovePickSelection(std::int32_t step);

    std::string m_Group;
    // The group shown when an import began; shown again when it ends.
    std::string m_GroupBeforeImport;
    std::string m_Folder;
    GroupNamesWorkingCopy m_Copy;
    bool m_Active = false;
    std::int32_t m_ShownRow = -1;
    bool m_Filling = false;

    QWidget* m_Content = nullptr;
    std::unique_ptr<CGridClipboard> m_Clipboard;
    CGridCtrl* m_Rows = nullptr;
    CGridCtrl* m_Names = nullptr;
    QGroupBox* m_Box = nullptr;
    QLabel* m_ViaLabel = nullptr;
    QLabel* m_FindLabel = nullptr;
    CMenuListCtrl* m_Via = nullptr;
    QLineEdit* m_Find = nullptr;
    CPickListCtrl* m_Pick = nullptr;
    bool m_TooSmall = true;

    std::vector<std::string> m_FolderSubjects;
    // The candidates are refreshed once at the end of a run of subject
    // changes; whether the pick list is to be refilled then.
    CItemRunDeferral m_CandidatesRun;
    bool m_HeldPickList = false;
    std::shared_ptr<const PrefixFinder::People> m_People;
    // The people whose shown text could not be made, in their order.
    std::vector<std::size_t> m_Unshown;
    std::shared_ptr<PrefixFinder> m_Finder = std::make_shared<PrefixFinder>();
    bool m_MapsStale = true;
    bool m_MapsQueued = false;
    class CFoundItems;
    std::shared_ptr<const CFoundItems> m_Found;
    DetailFieldTable m_Fields;
    std::int32_t m_ViaChoice = ViaName;
    std::string m_ViaField;

    std::function<void()> m_Beep;
    std::function<void()> m_BarcodeBeep;
};
