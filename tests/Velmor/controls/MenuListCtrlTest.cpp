/*
 * Drives a drop-down list through its keys, through mouse clicks, through its painted pixels and
 * through a layout. The menu is replaced by an override that records the entries offered and
 * returns a preset answer, so no test waits for a real popup. The parent widget is also the notify
 * sink, and its log separates a user's pick, which is told, from a change made in code, which is
 * not.
 */
#include "Velmor/controls/MenuListCtrl.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list whose menu answers with a set entry and remembers what it showed.
class AnsweringList : public CMenuListCtrl
{
public:
    using CMenuListCtrl::CMenuListCtrl;
    // -1 stands for a menu closed without a pick.
    int answer = -1;
    std::vector<std::vector<MenuListEntry>> shown;

protected:
    int TrackMenu(const std::vector<MenuListEntry>& entries, QPoint) override
    {
        shown.push_back(entries);
        return answer;
    }
};

class Parent : public QWidget, public IMenuListNotifySink
{
public:
    void OnMenuListNotify(CMenuListCtrl&, std::int32_t id, std::int32_t code) override
    {
        log.push_back(std::to_string(id) + ":" + std::to_string(code));
    }
    std::vector<std::string> log;
};

class MenuList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.resize(200, 60);
        // The parent widget owns the list, so the fixture keeps a bare pointer. The id 31 is what
        // each log entry begins with.
        list = new AnsweringList(&parent, 31);
        list->setGeometry(5, 5, 120, 22);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    Parent parent;
    AnsweringList* list = nullptr;
};

TEST_F(MenuList, KeysSelectAndLookUp)
{
    list->AddItem(4, "Four");
    list->AddItem(7, "Seven", true);
    // A second item may carry a key already in use; the lookup of key 4 below still finds the
    // first one, "Four".
    list->AddItem(4, "Second four");
    EXPECT_EQ(list->GetSelectedKey(), 7);
    // An unknown key leaves the selection at 7, whereas -1 further down clears it.
    list->SelectKey(99);
    EXPECT_EQ(list->GetSelectedKey(), 7);
    list->SelectKey(4);
    EXPECT_EQ(list->GetSelectedKey(), 4);
    EXPECT_EQ(list->GetItemText(4), "Four");
    EXPECT_EQ(list->GetItemText(5), "");
    list->SelectKey(-1);
    EXPECT_EQ(list->GetSelectedKey(), -1);
    list->RemoveAllItems();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(parent.log.empty()); // programmatic changes tell nothing
}

TEST_F(MenuList, APickFromTheMenuTellsTheParent)
{
    list->AddItem(0, "Zero");
    list->AddItem(2, "Two", true);
    // Key 0 is a valid pick and must not be taken for "nothing chosen"; only -1 cancels.
    list->answer = 0;
    QTest::mouseClick(list, Qt::LeftButton);
    ASSERT_EQ(list->shown.size(), 1u);
    EXPECT_EQ(list->shown[0][0].text, "Zero");
    EXPECT_FALSE(list->shown[0][0].checked);
    EXPECT_TRUE(list->shown[0][1].checked);
    EXPECT_EQ(list->GetSelectedKey(), 0);
    EXPECT_EQ(parent.log, std::vector<std::string>{"31:1"});
    // A cancelled menu changes nothing.
    list->answer = -1;
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_EQ(list->GetSelectedKey(), 0);
    EXPECT_EQ(parent.log.size(), 1u);
    // Arrows and the wheel do not change the choice.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->GetSelectedKey(), 0);
}

TEST_F(MenuList, OneSelectedItemIgnoresClicks)
{
    list->AddItem(3, "Only", true);
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_TRUE(list->shown.empty());
    // The same single item, now unselected, does open the menu, since there is something left to
    // pick.
    list->RemoveAllItems();
    list->AddItem(3, "Only");
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_EQ(list->shown.size(), 1u);
}

TEST_F(MenuList, PaintsTheInsideWhiteOrGrey)
{
    // With an empty text no letter can fall on the middle pixel sampled below.
    list->AddItem(1, "");
    list->clearFocus();
    QImage enabled = list->grab().toImage();
    EXPECT_EQ(enabled.pixelColor(0, 0), QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(enabled.pixelColor(60, 11), QColor(Qt::white));
    EXPECT_EQ(enabled.pixelColor(119, 11), QColor(0x40, 0x40, 0x40));
    list->setEnabled(false);
    EXPECT_EQ(list->grab().toImage().pixelColor(60, 11), QColor(0xC2, 0xC2, 0xC2));
}

} // namespace

// Laid out alone in a box, the list is as high as a line edit and as wide
// as its longest text.
TEST(MenuListLayout, TakesTheHeightOfALineEdit)
{
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    auto* list = new CMenuListCtrl(&box, 1);
    layout->addWidget(list);
    // Never shown; it only supplies the height to compare with.
    QLineEdit edit;
    const QString longest = QStringLiteral("A field with a rather long name indeed");
    list->AddItem(1, "short");
    list->AddItem(2, longest.toStdString());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_GE(list->height(), edit.sizeHint().height());
    EXPECT_GE(list->width(), list->fontMetrics().horizontalAdvance(longest));
    EXPECT_GE(list->minimumSizeHint().height(), edit.sizeHint().height());
}
