#pragma once
// The detail fields dialog: one complete detail setup (the field tables of the
// four levels and the tag sets of three), edited on a page per level. The
// caller fills GetSetup(), runs the dialog and on OK reads it back; the
// image fields and tags pass through unchanged.
#include "Velmor/controls/GridTypes.h"
#include "Velmor/subjects/DefaultDetailSetup.h"

#include <QDialog>
#include <QWidget>

#include <optional>
#include <vector>

class CDetailsFieldsDlg;
class CGridCtrl;
class CRowListEditor;
class QPushButton;
class QTabWidget;

// One page: the fields of one level in a grid of name, type and special kind.
class CDetailsFieldsPpg : public QWidget, public IGridNotifySink
{
public:
    // The grid's columns.
    enum Column : std::int32_t
    {
        ColName = 1,
        ColType = 2,
        ColSpecial = 3,
    };

    CDetailsFieldsPpg(CDetailsFieldsDlg& sheet, UINT captionId,
                      std::vector<std::int32_t> offeredKinds, DetailFieldTable& table,
                      DetailTagSet* tags);
    ~CDetailsFieldsPpg() override;

    CDetailsFieldsDlg& GetSheet() { return m_Sheet; }
    UINT GetCaptionId() const { return m_CaptionId; }
    CGridCtrl& GetGrid() { return *m_Grid; }
    QPushButton& GetButton(int id);

    // The first showing: the grid, the buttons and the working copy of the
    // tag texts.
    void OnInitDialog();
    void FillFieldGrid();
    // The rows as a table; false (with the message shown and the focus on
    // the cell at fault) at a duplicate name or special kind.
    bool CollectFields(DetailFieldTable& table);
    // Leaving the page: refused at a duplicate.
    bool OnKillActive();
    // Applying the page: the edited table and tag set take the rows and the
    // working tag texts.
    bool OnOK();

    void OnAdd();
    void OnRemove();
    void OnUp();
    void OnDown();
    void OnAsTags();
    void UpdateButtons();

    LRESULT OnGridNotify(const GridNotifyInfo& info) override;

private:
    void MoveFocusRow(std::int32_t delta);

    CDetailsFieldsDlg& m_Sheet;
    UINT m_CaptionId;
    CGridCtrl* m_Grid = nullptr;
    std::vector<std::int32_t> m_OfferedKinds;
    DetailFieldTable& m_Table;
    DetailTagSet* m_Tags;
    DetailTagSet m_WorkingTags;
    CRowListEditor* m_Rows = nullptr;
    QPushButton* m_AsTags = nullptr;
};

class CDetailsFieldsDlg : public QDialog
{
public:
    explicit CDetailsFieldsDlg(QWidget* parent = nullptr);
    ~CDetailsFieldsDlg() override;

    // The setup to edit: assign it before running the dialog; OK has written
    // the shown pages back into it.
    DefaultDetailSetup& GetSetup() { return m_Setup; }
    void SetSetup(const DefaultDetailSetup& setup);

    // Runs the dialog on setup; the edited setup on OK, nothing on Cancel.
    static std::optional<DefaultDetailSetup> Edit(const DefaultDetailSetup& setup, QWidget* parent);

    int DoModal();
    void accept() override;

    // The pages: "Subject Fields", "Folder Fields", "File Fields".
    CDetailsFieldsPpg& GetPage(int index) { return *m_Pages[std::size_t(index)]; }
    QTabWidget& GetTabs() { return *m_Tabs; }

private:
    void OnPageChanged(int index);

    DefaultDetailSetup m_Setup;
    QTabWidget* m_Tabs = nullptr;
    std::vector<CDetailsFieldsPpg*> m_Pages;
    std::vector<bool> m_Shown;
    int m_Current = 0;
    bool m_Filled = false;
};
