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
#include <optional>
#include <string>

class CDetailsDataView;
class CMySplitterWnd;
class COtherDetailsView;

// Edits the job's graphic that a graphic cell names over parent and gives
// the name the cell holds afterwards, or nothing when the user cancelled.
// The images' windows supply it where the mode is registered; a frame
// without one does not edit graphic cells.
using JobGraphicEditor = std::function<std::optional<std::string>(
    CTheDocument& document, const std::string& name, QWidget* parent)>;

class CDetailsFrame : public CChildFrame, public CTheDocumentUser, public CDetailsFoldersViewOwner
{
public:
    explicit CDetailsFrame(CTheDocument* document, JobGraphicEditor editGraphic = {});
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

    // CDetailsFoldersViewOwner
    void OnShowAllSubjects() override;
    void OnShowUnallocatedSubjects() override;
    void OnShowFoldersRoot() override;
    void OnShowFolder(const std::string& folder) override;

    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

protected:
    void SetDefaultPaneSizes(CMySplitterWnd& splitter) override;

private:
    CMySplitterWnd* m_Outer = nullptr;
    CMySplitterWnd* m_Inner = nullptr;
    CDetailsFoldersView* m_Folders = nullptr;
    COtherDetailsView* m_Other = nullptr;
    CDetailsDataView* m_Data = nullptr;
    std::string m_Pending;
    std::function<void()> m_Beep;
};
