/*
 * Tests a one-column list of named buttons built on the grid control: its font and row sizes, its
 * setup, and who hears about a user's pick. Two logs are compared, one of the list's own owner and
 * one of the parent widget. Picks must appear in the first and leave the second empty.
 */
#include "Velmor/controls/ButtonListCtrl.h"

#include "GridCtrlFixture.h"
#include "Velmor/shell/ui/SplashWnd.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ListOwner : public CButtonListCtrlOwner
{
public:
    void OnButtonSelected(CButtonListCtrl*, const std::string& name) override
    {
        log.push_back("selected " + name);
    }
    void OnClick(CButtonListCtrl*) override { log.push_back("click"); }
    void OnDblClick(CButtonListCtrl*) override { log.push_back("dblclick"); }
    std::vector<std::string> log;
};

TEST(ButtonListMetrics, TruncatedFromTheBaseUnit)
{
    // A base of 13 scaled in proportion to 16 and 22 would give a row of 17.875; the expected 17
    // shows that the fraction is dropped, not rounded.
    EXPECT_EQ(ButtonListMetricsOf(16).fontHeight, 15);
    EXPECT_EQ(ButtonListMetricsOf(16).rowHeight, 22);
    EXPECT_EQ(ButtonListMetricsOf(13).fontHeight, 12);
    EXPECT_EQ(ButtonListMetricsOf(13).rowHeight, 17);
}

class ButtonList : public GridCtrlTest
{
protected:
    void SetUp() override
    {
        parent.resize(220, 200);
        list = new CButtonListCtrl(&owner, &parent);
        list->setGeometry(0, 0, 200, 180);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    QPoint RowCentre(std::int32_t row) const
    {
        Rect r;
        list->GetCellBounds(row, 0, &r);
        return QPoint(r.CenterPoint().x, r.CenterPoint().y);
    }
    // Declared before parent so that it is destroyed after it: parent deletes the list as its Qt
    // child, and the list's owner is still alive then.
    ListOwner owner;
    RecordingOwner parent;
    CButtonListCtrl* list = nullptr;
};

TEST_F(ButtonList, SetUpAsABoldOneColumnList)
{
    EXPECT_FALSE(list->IsEditable());
    EXPECT_TRUE(list->GetListMode());
    EXPECT_EQ(list->GetColumnCount(), 1);
    EXPECT_EQ(list->AddButton("First", false), 0);
    EXPECT_EQ(list->GetRowHeight(0),
              ButtonListMetricsOf(DialogBaseUnits(QApplication::font()).height()).rowHeight);
}

TEST_F(ButtonList, UserPicksReachTheOwnerAndNeverTheParent)
{
    list->AddButton("Classic", false);
    list->AddButton("Modern", true);
    list->AddButton("Panorama", false);
    EXPECT_TRUE(owner.log.empty()); // selecting while adding tells nothing
    EXPECT_EQ(list->GetRowData(1).bstrVal().ToUtf8(), "Modern");
    // Sent to the viewport because that is the widget of a scroll area that receives the mouse.
    // The checks search the log instead of comparing it whole, so the order of the messages and
    // further entries are left open.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(2));
    ASSERT_FALSE(owner.log.empty());
    EXPECT_NE(std::find(owner.log.begin(), owner.log.end(), "selected Panorama"), owner.log.end());
    EXPECT_NE(std::find(owner.log.begin(), owner.log.end(), "click"), owner.log.end());
    // Cleared so that only the double click can supply the entry looked for next.
    owner.log.clear();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(2));
    EXPECT_NE(std::find(owner.log.begin(), owner.log.end(), "dblclick"), owner.log.end());
    EXPECT_TRUE(parent.log.empty());
    list->RemoveAllButtons();
    EXPECT_EQ(list->GetRowCount(), 0);
}

} // namespace
