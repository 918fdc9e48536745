#pragma once
// The template designer's frame, fixed to one template kind (-1: any kind).
#include "Velmor/shell/ui/ChildFrame.h"

class CTheDocument;

class CDesignFrame : public CChildFrame
{
public:
    explicit CDesignFrame(CTheDocument* document, int templateKind);

    int GetModeMenuId() const override;
    CTheDocument* GetDocument() const { return m_Document; }
    int GetTemplateKind() const { return m_TemplateKind; }

private:
    CTheDocument* m_Document;
    int m_TemplateKind;
};
