#pragma once
// The names mode's frame: the rows of names of each folder's group.
#include "Velmor/shell/ui/ChildFrame.h"

class CTheDocument;

class CGroupNamesFrame : public CChildFrame
{
public:
    explicit CGroupNamesFrame(CTheDocument* document);

    int GetModeMenuId() const override;
    CTheDocument* GetDocument() const { return m_Document; }

private:
    CTheDocument* m_Document;
};
