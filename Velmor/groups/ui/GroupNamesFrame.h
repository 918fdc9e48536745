#pragma once
// The names mode's frame: the chosen group's photo above its rows of names,
// the mode's menu, keys and tool bar, the choice of the group to work on and
// the group's copies to print.
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/ui/ChildFrame.h"

class CGroupNamesDataView;
class CGroupNamesImageView;
class CMySplitterWnd;

class CGroupNamesFrame : public CChildFrame, public CTheDocumentUser
{
public:
    explicit CGroupNamesFrame(CTheDocument* document);
    ~CGroupNamesFrame() override;

    int GetModeMenuId() const override;
    void OnActivateMode() override;
    // Writes the rows being edited back to the job.
    bool OnDeactivateMode() override;
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

    // The group chosen (33901) and its image index (-1: the first).
    void SelectGroup(const std::string& group, std::int32_t image);
    const std::string& GetGroup() const { return m_Group; }

    CGroupNamesDataView& GetDataView() { return *m_Data; }
    CGroupNamesImageView& GetImageView() { return *m_Image; }
    CMySplitterWnd& GetSplitter() { return *m_Splitter; }

protected:
    void SetDefaultPaneSizes(CMySplitterWnd& splitter) override;

private:
    void CreateToolBar();
    void UpdateToolBar();
    ui::CCmdTarget& CommandRoot();
    void OnChooseGroup();
    void OnSetCopies();

    CMySplitterWnd* m_Splitter = nullptr;
    CGroupNamesImageView* m_Image = nullptr;
    CGroupNamesDataView* m_Data = nullptr;
    std::string m_Group;
};
