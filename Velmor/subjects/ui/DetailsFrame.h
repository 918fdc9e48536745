#pragma once
// The details mode's frame: the job's folders and subjects with their details.
#include "Velmor/shell/ui/ChildFrame.h"

class CTheDocument;

class CDetailsFrame : public CChildFrame
{
public:
    explicit CDetailsFrame(CTheDocument* document);

    int GetModeMenuId() const override;
    CTheDocument* GetDocument() const { return m_Document; }

private:
    CTheDocument* m_Document;
};
