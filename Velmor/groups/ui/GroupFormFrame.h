#pragma once
// The form pages mode's frame: each group's page as it will print.
#include "Velmor/shell/ui/ChildFrame.h"

class CTheDocument;

class CGroupFormFrame : public CChildFrame
{
public:
    explicit CGroupFormFrame(CTheDocument* document);

    int GetModeMenuId() const override;
    CTheDocument* GetDocument() const { return m_Document; }

private:
    CTheDocument* m_Document;
};
