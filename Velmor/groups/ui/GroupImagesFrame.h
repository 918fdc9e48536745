#pragma once
// The images mode's frame: the job's images and their import and correction.
#include "Velmor/shell/ui/ChildFrame.h"

class CTheDocument;

class CGroupImagesFrame : public CChildFrame
{
public:
    explicit CGroupImagesFrame(CTheDocument* document);

    int GetModeMenuId() const override;
    CTheDocument* GetDocument() const { return m_Document; }

private:
    CTheDocument* m_Document;
};
