#pragma once
// The images mode's frame: the job's images and their import and correction.
#include "Velmor/shell/ui/ChildFrame.h"

class CGroupImagesView;
class CTheDocument;

class CGroupImagesFrame : public CChildFrame
{
public:
    explicit CGroupImagesFrame(CTheDocument* document);

    int GetModeMenuId() const override;
    // The thumbnails learn that images mode is active (refilling when they
    // were asked to while it was not) and take the focus.
    void OnActivateMode() override;
    bool OnDeactivateMode() override;
    CTheDocument* GetDocument() const { return m_Document; }
    CGroupImagesView& GetImagesView() { return *m_View; }

private:
    CTheDocument* m_Document;
    CGroupImagesView* m_View = nullptr;
};
