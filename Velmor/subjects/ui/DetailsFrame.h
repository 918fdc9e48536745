#pragma once
// The details mode's frame: the job's folders and subjects with their details.
// Two splitters divide it: the folder tree top left, the other details below
// it, the subjects on the right. It relays the tree's choice to the other
// panes, keeps a subject selected in another mode for when it becomes active,
// and answers subject barcodes.
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/ui/ChildFrame.h"
#include "Velmor/subjects/ui/DetailsFoldersView.h"

#include <functional>
#include <string>

class CDetailsDataView;
class CMySplitterWnd;
class COtherDetailsView;

class CDetailsFrame : public CChildFrame, public CTheDocumentUser, public CDetailsFoldersViewOwner
{
public:
    explicit CDetailsFrame(CTheDocument* document);
    ~CDetailsFrame() override;

    int GetModeMenuId() const override;
    void OnActivateMode() override;
    bool OnDeactivateMode() override;

    CDetailsFoldersView& GetFoldersView() { return *m_Folders; }
    COtherDetailsView& GetOtherDetailsView() { return *m_Other; }
    CDetailsDataView& GetDataView() { return *m_Data; }
    CMySplitterWnd& GetOuterSplitter() { return *m_Outer; }
    CMySplitterWnd& GetInnerSplitter() { return *m_Inner; }
    const std::string& GetPendingSubject() const { return m_Pending; }

    // Shows the subject: the tree keeps "All" when it is selected or the
    // subject has no home folder, else moves to the home folder; then the
    // subject's row is selected.
    void SelectSubject(const std::string& subject);
    // What sounds when a barcode finds no single subject (a pause and the
    // default beep unless replaced).
    void SetBeepHandler(std::function<void()> beep) { m_Beep = std::move(beep); }

    // Keeps the pane sizes and the bar layout for the next run.
    void SaveLayout();

    // CDetailsFoldersViewOwner
    void OnShowAllSubjects() override;
    void OnShowUnallocatedSubjects() override;
    void OnShowFoldersRoot() override;
    void OnShowFolder(const std::string& folder) override;

    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RestoreLayout();

    CMySplitterWnd* m_Outer = nullptr;
    CMySplitterWnd* m_Inner = nullptr;
    CDetailsFoldersView* m_Folders = nullptr;
    COtherDetailsView* m_Other = nullptr;
    CDetailsDataView* m_Data = nullptr;
    std::string m_Pending;
    std::function<void()> m_Beep;
    bool m_LayoutSaved = false;
    // The splitters whose sizes were not kept take the defaults at the
    // first resize.
    bool m_OuterDefaults = false;
    bool m_InnerDefaults = false;
};
