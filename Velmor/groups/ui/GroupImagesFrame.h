#pragma once
// The images mode's frame: the folder-and-group tree on the left choosing
// which images the thumbnails on the right show, the mode's tool bar, the
// Image Corrections bar, the import options panel and the import dialogs.
#include "Velmor/groups/ui/GroupImagesFoldersView.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/ui/ChildFrame.h"

#include <memory>

class CGroupImagesView;
class CImageCorrectDlg;
class CImagesFromDiskDlg;
class CImagesImportPanelDlg;
class CLibraryItemReport;
class CMySplitterWnd;
class QDockWidget;

class CGroupImagesFrame : public CChildFrame,
                          public CTheDocumentUser,
                          public CGroupImagesFoldersViewOwner
{
public:
    explicit CGroupImagesFrame(CTheDocument* document);
    ~CGroupImagesFrame() override;

    int GetModeMenuId() const override;
    // The thumbnails learn that images mode is active (refilling when they
    // were asked to while it was not) and take the focus.
    void OnActivateMode() override;
    bool OnDeactivateMode() override;
    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;

    // Keeps the tool bar's buttons in step while the mode is active.
    std::int32_t OnEvent(EventSource* source, const Event& event) override;
    CGroupImagesView& GetImagesView() { return *m_View; }
    CGroupImagesFoldersView& GetFoldersView() { return *m_Folders; }
    CMySplitterWnd& GetSplitter() { return *m_Splitter; }
    CImagesImportPanelDlg& GetImportPanel() { return *m_ImportPanel; }
    QDockWidget& GetImportPanelBar() { return *m_ImportPanelBar; }
    QDockWidget& GetCorrectionsBar() { return *m_CorrectionsBar; }
    CImageCorrectDlg& GetImageCorrectDlg() { return *m_CorrectBar; }
    // Null until the first import from disk command.
    CImagesFromDiskDlg* GetImagesFromDiskDlg() const { return m_FromDisk; }

    // Creates the Images From Disk dialog the first time, then shows or
    // hides it.
    void OnImportFromDisk();

    // What the tree reports: every image, the images in no group, none
    // ("Folders"), and a folder's group (none unless it has exactly one).
    void OnShowAllSubjects() override;
    void OnShowUnallocatedSubjects() override;
    void OnShowFoldersRoot() override;
    void OnShowFolder(const std::string& folder) override;

protected:
    void SetDefaultPaneSizes(CMySplitterWnd& splitter) override;

private:
    CMySplitterWnd* m_Splitter = nullptr;
    CGroupImagesFoldersView* m_Folders = nullptr;
    CGroupImagesView* m_View = nullptr;
    QDockWidget* m_CorrectionsBar = nullptr;
    CImageCorrectDlg* m_CorrectBar = nullptr;
    CImagesImportPanelDlg* m_ImportPanel = nullptr;
    QDockWidget* m_ImportPanelBar = nullptr;
    CImagesFromDiskDlg* m_FromDisk = nullptr;
    // The hot-source import dialog; the command is greyed while there is none.
    QWidget* m_FromHot = nullptr;
    // Tells the user of the job's backgrounds, masks and graphics that cannot
    // be read.
    std::unique_ptr<CLibraryItemReport> m_LibraryReport;
};
