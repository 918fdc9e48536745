#pragma once
// The template designer's frame: the template being edited (at most one,
// owned here), its view, the four tool bars and the designer tool bar, and
// the File commands (new, open, save, save as, the orientation versions and
// the options). Fixed to one template kind (-1: any kind).
#include "Velmor/designer/Design.h"
#include "Velmor/shell/ui/ChildFrame.h"

class CTheDocument;
class CDesignTemplate;
class CDesignImageView;
class CDesignToolsDlg;

class CDesignFrame : public CChildFrame, public CDesignUser
{
public:
    explicit CDesignFrame(CTheDocument* document, int templateKind);
    ~CDesignFrame() override;

    int GetModeMenuId() const override;
    // The main window's title names the template's file; the view takes the
    // focus.
    void OnActivateMode() override;
    bool OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui) override;
    // The program's end asks to save a modified template; a refusal vetoes.
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

    CTheDocument* GetDocument() const { return m_Document; }
    int GetTemplateKind() const { return m_TemplateKind; }
    CDesignTemplate* GetTemplate() const;
    CDesignImageView* GetView() const { return m_View; }
    CDesignToolsDlg* GetToolsBar() const { return m_ToolsBar; }

    // Makes the template current for the frame, the tool bar and the view,
    // then deletes the previous one.
    void SetTemplate(CDesignTemplate* design);
    // True when there is nothing to save or the user chose so: Yes saves
    // (its result), No drops the changes, Cancel gives false.
    bool SaveModified();

    void OnNew();
    void OnOpen();
    void OnSave();
    void OnSaveAs();
    void OnOptions();

private:
    void CreateToolBars();
    void SetTitleFromTemplate();

    CTheDocument* m_Document;
    int m_TemplateKind;
    CDesignImageView* m_View = nullptr;
    CDesignToolsDlg* m_ToolsBar = nullptr;
};

// The main window's title: the application's name, then " - " and text
// when text is not empty.
void SetMainWindowTitle(QWidget* window, const std::string& text);
