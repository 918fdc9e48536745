#pragma once
// The images mode's frame: the job's images and their import and correction.
#include "Velmor/shell/ui/ChildFrame.h"

class CGroupImagesView;
class CImagesFromDiskDlg;
class CImagesImportPanelDlg;
class CTheDocument;
class QDockWidget;

class CGroupImagesFrame : public CChildFrame
{
public:
    explicit CGroupImagesFrame(CTheDocument* document);
    ~CGroupImagesFrame() override;

    int GetModeMenuId() const override;
    // The thumbnails learn that images mode is active (refilling when they
    // were asked to while it was not) and take the focus.
    void OnActivateMode() override;
    bool OnDeactivateMode() override;
    CTheDocument* GetDocument() const { return m_Document; }
    CGroupImagesView& GetImagesView() { return *m_View; }
    CImagesImportPanelDlg& GetImportPanel() { return *m_ImportPanel; }
    QDockWidget& GetImportPanelBar() { return *m_ImportPanelBar; }
    // Null until the first import from disk command.
    CImagesFromDiskDlg* GetImagesFromDiskDlg() const { return m_FromDisk; }

    // Creates the Images From Disk dialog the first time, then shows or
    // hides it.
    void OnImportFromDisk();

private:
    CTheDocument* m_Document;
    CGroupImagesView* m_View = nullptr;
    CImagesImportPanelDlg* m_ImportPanel = nullptr;
    QDockWidget* m_ImportPanelBar = nullptr;
    CImagesFromDiskDlg* m_FromDisk = nullptr;
};
