#pragma once
// "Group Page Templates": picks the group template for the selected groups
// from the design library, all of it or the job's template folder and the
// folders above it, with a preview of the highlighted template. The result
// is the chosen template's name.
#include "Velmor/controls/ButtonListCtrl.h"
#include "Velmor/controls/OwnerCtl.h"
#include "Velmor/designer/DesignLibrary.h"

#include <QDialog>

#include <map>
#include <string>

class CTheDocument;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CGroupDesignDlg : public QDialog, public CButtonListCtrlOwner
{
public:
    enum Control : int
    {
        IDD = 675,
        IDC_FOLDER = 1004,
        IDC_TEMPLATES_LABEL = 1005,
        IDC_ALL = 1008,
        IDC_IN_FOLDER = 1009,
        IDC_TEMPLATES = 3134,
        IDC_SAVE_AS_DEFAULT = 3264,
        IDC_PREVIEW = 3343,
    };

    // The page of one composite, drawn centred and as large as fits.
    class CPreviewCtl : public COwnerCtl
    {
    public:
        explicit CPreviewCtl(CTheDocument* document, QWidget* parent = nullptr);
        // Replaces the composite (null: none) and repaints.
        void SetComposite(ComPtr<mzrImage::IImage> composite);
        mzrImage::IImage* GetComposite() const { return m_Composite.get(); }
        // Where the page goes in a control of the size; empty when the
        // page has no area.
        static Rect PageRect(const mzrImage::FrameSize& page, const Rect& client);
        void OnDraw(QPainter* painter, const Rect& client, const Rect& draw) override;

    private:
        CTheDocument* m_Document;
        ComPtr<mzrImage::IImage> m_Composite;
    };

    // currentDesign: the groups' design; empty when they differ.
    CGroupDesignDlg(CTheDocument* document, const std::string& currentDesign,
                    QWidget* parent = nullptr);
    ~CGroupDesignDlg() override;

    int DoModal() { return exec(); }
    // The radio "all" clears the job's template folder, then the dialog ends.
    void accept() override;

    // The chosen template; the design handed in until a template is picked.
    const std::string& GetChosenDesign() const { return m_Chosen; }

    QRadioButton& GetAllRadio() { return *m_All; }
    QRadioButton& GetFolderRadio() { return *m_InFolder; }
    QComboBox& GetFolderCombo() { return *m_Folder; }
    CButtonListCtrl& GetTemplates() { return *m_Templates; }
    CPreviewCtl& GetPreview() { return *m_Preview; }
    // Names the template files that could not be read; hidden when none.
    QLabel& GetUnreadableNotice() { return *m_Unreadable; }
    // The name of each template button, top to bottom.
    std::vector<std::string> GetTemplateNames() const;

    void OnButtonSelected(CButtonListCtrl* list, const std::string& name) override;
    void OnDblClick(CButtonListCtrl* list) override;

private:
    void FillFolders();
    void FillTemplates();
    void OnRadio();
    void OnFolderChanged(int index);
    void Preview(const std::string& name);
    void ShowUnreadable();
    void FitTemplatesWidth();

    CTheDocument* m_Document;
    std::string m_Chosen;
    QRadioButton* m_All = nullptr;
    QRadioButton* m_InFolder = nullptr;
    QComboBox* m_Folder = nullptr;
    CButtonListCtrl* m_Templates = nullptr;
    CPreviewCtl* m_Preview = nullptr;
    QLabel* m_Unreadable = nullptr;
    std::map<std::string, int, DesignLibraryLess> m_FolderIndex;
};
