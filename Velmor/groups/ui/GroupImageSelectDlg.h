#pragma once
// "Select Group": the job's groups on the left, the selected group's images
// on the right one at a time, cropped as they print. The caller takes the
// chosen group and, when an image was double-clicked, its index.
#include "Velmor/controls/OwnerCellCtl.h"
#include "Velmor/groups/ui/GroupsListCtl.h"

#include <QDialog>

#include <string>
#include <vector>

class CTheDocument;
class QPushButton;

class CGroupImageSelectDlg : public QDialog, public CGroupsListCtlOwner, public COwnerCellCtlOwner
{
public:
    enum Control : int
    {
        IDD = 597,
        IDC_LIST = 3100,
        IDC_IMAGE = 3101,
    };

    class CImagesCtl : public COwnerCellCtl
    {
    public:
        using COwnerCellCtl::COwnerCellCtl;
    };

    CGroupImageSelectDlg(CTheDocument* document, const std::string& initialGroup,
                         QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    // Ends the dialog only while a group is selected.
    void accept() override;

    const std::string& GetSelectedGroup() const { return m_Group; }
    // -1 unless an image was double-clicked.
    std::int32_t GetChosenImage() const { return m_Image; }
    CGroupsListCtl& GetList() { return *m_List; }
    CImagesCtl& GetImages() { return *m_Images; }
    QPushButton& GetOk() { return *m_Ok; }

    void OnGroupSelected(const std::string& group) override;
    void OnDblClick() override { accept(); }
    bool OnDrawCell(COwnerCellCtl* control, QPainter* painter, std::int32_t index, const Rect& cell,
                    const Rect& clip, std::int32_t pass) override;
    void OnCellLButtonDown(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                           std::uint32_t flags, int x, int y) override;
    void OnCellLButtonDblClk(COwnerCellCtl* control, std::int32_t index, const Rect& cell,
                             std::uint32_t flags, int x, int y) override;

private:
    void UpdateButtons();

    CTheDocument* m_Document;
    CGroupsListCtl* m_List = nullptr;
    CImagesCtl* m_Images = nullptr;
    QPushButton* m_Ok = nullptr;
    std::string m_Group;
    std::int32_t m_Image = -1;
    std::vector<std::string> m_GroupImages;
};
