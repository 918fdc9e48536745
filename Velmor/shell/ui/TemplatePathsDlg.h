#pragma once
// "Template Paths": a workspace's template folders, one row each. The
// folders come and go as one text with TAB between them.
#include <QDialog>

#include <string>

class CFolderListEditor;

class CTemplatePathsDlg : public QDialog
{
public:
    // text: the folders to edit; replaced on OK.
    CTemplatePathsDlg(std::string& text, QWidget* parent);

    CFolderListEditor& List() const { return *m_List; }
    void accept() override;

private:
    std::string& m_Text;
    CFolderListEditor* m_List = nullptr;
};
