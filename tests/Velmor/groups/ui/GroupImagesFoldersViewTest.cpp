// The images mode's tree and thumbnails together: which images each choice
// shows, a folder's group made and deleted from its mark, images dropped onto
// folders, the primary image and Delete in a group's set.
#include "Velmor/groups/ui/GroupImagesFoldersView.h"

#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupImagesFrame.h"
#include "Velmor/groups/ui/GroupImagesView.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/subjects/ItemIdTransfer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QDropEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

using Ids = std::vector<std::string>;

// A job of five images and the folders School > Class A (a group of images
// 2, 3 and 1, in that order) and School > Class B (no group); images 4 and 5
// are in no group.
class GroupImagesTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Flags = GetImportFlags();
        GetImportFlags() = {};
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
        for (int n = 1; n <= 5; ++n) {
            QImage picture(40, 30, QImage::Format_RGB888);
            picture.fill(QColor::fromHsv(n * 60, 150, 200));
            const ComPtr<mzrImage::IBitmap> bitmap = testsupport::BitmapOf(picture);
            const std::string id = m_Doc.Images().StoreNewImage(bitmap.get(), false, {}).id;
            m_Doc.Images().InsertImage(-1, id, m_Dir.file("IMG_" + std::to_string(n) + ".JPG"),
                                       true, {});
            m_Images.push_back(id);
        }
        m_School = m_Doc.Subjects().NewFolder("", "School", {});
        m_ClassA = m_Doc.Subjects().NewFolder(m_School, "Class A", {});
        m_ClassB = m_Doc.Subjects().NewFolder(m_School, "Class B", {});
        m_GroupA = m_Doc.AddGroup(m_ClassA, GroupCopies(), Entries({Image(2), Image(3), Image(1)}));

        m_Frame = std::make_unique<CGroupImagesFrame>(&m_Doc);
        m_Frame->resize(900, 600);
        m_Frame->show();
        m_Frame->OnActivateMode();
        Tree().expandAll();
    }
    void TearDown() override
    {
        m_Frame.reset();
        GetImportFlags() = m_Flags;
    }

    const std::string& Image(int n) const { return m_Images[std::size_t(n - 1)]; }
    static GroupImages Entries(const Ids& ids)
    {
        GroupImages images;
        for (const std::string& id : ids)
            images.Add(GroupImageEntry{CObjectID(id), {}, {}});
        return images;
    }
    Ids GroupIds(const std::string& group) const
    {
        const SharedStringVector ids = m_Doc.GetGroup(group).images.GetImageIds();
        return Ids(ids->begin(), ids->end());
    }

    QTreeWidget& Tree() { return m_Frame->GetFoldersView().GetTree(); }
    CGroupImagesView& View() { return m_Frame->GetImagesView(); }
    QTreeWidgetItem* Item(const std::string& folder)
    {
        return m_Frame->GetFoldersView().FindItem(folder);
    }
    // The images the thumbnails show, in cell order.
    Ids Shown()
    {
        Ids ids;
        for (std::int32_t i = 0; i < View().GetList().GetCellCount(); ++i)
            ids.push_back(View().GetCellImageId(i));
        return ids;
    }
    Ids ShownAfterChoosing(QTreeWidgetItem* item)
    {
        Tree().setCurrentItem(item);
        return Shown();
    }
    // A point on the folder's group mark, found along the middle of its row.
    QPoint MarkPoint(const std::string& folder)
    {
        const QRect row = Tree().visualItemRect(Item(folder));
        for (int x = row.left(); x < row.right(); ++x)
            if (m_Frame->GetFoldersView().IsOnGroupMark(Item(folder), {x, row.center().y()}))
                return {x, row.center().y()};
        ADD_FAILURE() << "no mark on the row of " << folder;
        return {};
    }
    // A point on the folder's name, at the right end of its row.
    QPoint NamePoint(const std::string& folder)
    {
        const QRect row = Tree().visualItemRect(Item(folder));
        return {row.right() - 2, row.center().y()};
    }
    void Select(const Ids& ids)
    {
        View().SelectAllCells(false);
        for (std::int32_t i = 0; i < View().GetList().GetCellCount(); ++i)
            for (const std::string& id : ids)
                if (View().GetCellImageId(i) == id)
                    View().GetList().SetSelected(OwnerCellRef::Index(i), true);
    }
    bool PrimaryEnabled()
    {
        ui::CCmdUI state(ID_MAKE_PRIMARY_IMAGE);
        ui::UpdateCommandUI(*m_Frame, state);
        return state.IsEnabled();
    }
    void Drop(const std::string& source, const Ids& ids, QTreeWidgetItem* target)
    {
        const std::vector<std::uint8_t> block = WriteItemIdTransfer(source, ids);
        m_Frame->GetFoldersView().DropImages(
            QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())),
            target);
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    ImportFlags m_Flags;
    CTheDocument m_Doc;
    Ids m_Images;
    std::string m_School, m_ClassA, m_ClassB, m_GroupA;
    std::unique_ptr<CGroupImagesFrame> m_Frame;
};

TEST_F(GroupImagesTree, EachChoiceShowsItsSetOfImages)
{
    CGroupImagesFoldersView& tree = m_Frame->GetFoldersView();
    ASSERT_EQ(Tree().topLevelItemCount(), 3);
    EXPECT_EQ(Tree().topLevelItem(0)->text(0), "All");
    EXPECT_EQ(Tree().topLevelItem(1)->text(0), "Unallocated");
    EXPECT_EQ(Tree().topLevelItem(2)->text(0), "Folders");
    EXPECT_TRUE(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassA)));
    EXPECT_FALSE(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassB)));
    EXPECT_FALSE(CGroupImagesFoldersView::HasGroupMark(Item(m_School)));
    // Nothing is chosen after the fill, and "Folders" stays closed.
    EXPECT_EQ(Tree().currentItem(), nullptr);
    EXPECT_TRUE(Shown().empty());
    CGroupImagesFoldersView fresh(&m_Doc, nullptr);
    EXPECT_FALSE(fresh.GetFoldersItem()->isExpanded());

    EXPECT_EQ(ShownAfterChoosing(tree.GetAllItem()), m_Images);
    EXPECT_EQ(ShownAfterChoosing(tree.GetUnallocatedItem()), (Ids{Image(4), Image(5)}));
    EXPECT_EQ(ShownAfterChoosing(tree.GetFoldersItem()), Ids());
    // A group's set: its primary image first, the others in the job's order.
    EXPECT_EQ(ShownAfterChoosing(Item(m_ClassA)), (Ids{Image(2), Image(1), Image(3)}));
    EXPECT_EQ(View().GetDragSourceId(), m_GroupA);
    EXPECT_EQ(ShownAfterChoosing(Item(m_ClassB)), Ids());
    EXPECT_EQ(ShownAfterChoosing(Item(m_School)), Ids());
    EXPECT_EQ(View().GetDragSourceId(), "");

    // The sets follow the groups: a change to the shown group refills, and
    // its removal elsewhere empties the view.
    Tree().setCurrentItem(Item(m_ClassA));
    m_Doc.SetGroupImages(m_GroupA, Entries({Image(5)}));
    EXPECT_EQ(Shown(), Ids{Image(5)});
    m_Doc.RemoveGroup(m_GroupA);
    EXPECT_EQ(View().GetMode(), CGroupImagesView::ModeNone);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ShownAfterChoosing(tree.GetUnallocatedItem()), m_Images);
}

TEST_F(GroupImagesTree, MarkClickAndSpaceSwitchTheFolderGroup)
{
    // Space on a folder without a group makes one, without a question.
    ui::ModalHook none;
    Tree().setCurrentItem(Item(m_ClassB));
    Tree().setFocus();
    QTest::keyClick(&Tree(), Qt::Key_Space);
    const std::string groupB = m_Doc.Subjects().GetFolderGroup(m_ClassB);
    ASSERT_FALSE(groupB.empty());
    EXPECT_TRUE(m_Doc.GetGroup(groupB).images.GetEntries().empty());
    EXPECT_TRUE(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassB)));
    // The selected folder's new group is its set now.
    EXPECT_EQ(View().GetMode(), CGroupImagesView::ModeGroup);
    EXPECT_EQ(View().GetGroup(), groupB);
    // Space on a fixed item does nothing.
    Tree().setCurrentItem(m_Frame->GetFoldersView().GetFoldersItem());
    QTest::keyClick(&Tree(), Qt::Key_Space);
    EXPECT_EQ(m_Doc.GetGroups().GetCount(), 2u);

    // A click on the mark of a group with names asks first; No keeps it.
    GroupNames names;
    names.AppendRow(GroupNameRow{"Front row:", 0, {}});
    m_Doc.SetGroupNames(m_GroupA, names);
    Tree().setCurrentItem(Item(m_ClassB));
    {
        ui::ModalHook hook{IDNO};
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, MarkPoint(m_ClassA));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Are you sure you want to delete this group?");
        EXPECT_EQ(hook.MessageBoxes()[0].flags & 0xF, UINT(MB_YESNO));
    }
    EXPECT_EQ(m_Doc.Subjects().GetFolderGroup(m_ClassA), m_GroupA);
    EXPECT_TRUE(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassA)));
    // The item was selected for the question.
    EXPECT_EQ(Tree().currentItem(), Item(m_ClassA));
    {
        ui::ModalHook hook{IDYES};
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, MarkPoint(m_ClassA));
        EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    }
    EXPECT_FALSE(m_Doc.Subjects().FolderHasGroup(m_ClassA));
    EXPECT_FALSE(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassA)));
    EXPECT_TRUE(Shown().empty());

    // A group without names goes without a question; the text of the item
    // only selects it. After a click on the text, clicks on the mark still
    // switch the group, and the mark shows it after each.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, NamePoint(m_ClassB));
    EXPECT_EQ(Tree().currentItem(), Item(m_ClassB));
    EXPECT_TRUE(m_Doc.Subjects().FolderHasGroup(m_ClassB));
    EXPECT_TRUE(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassB)));
    for (const bool made : {false, true, false}) {
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, MarkPoint(m_ClassB));
        EXPECT_EQ(m_Doc.Subjects().FolderHasGroup(m_ClassB), made);
        EXPECT_EQ(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassB)), made);
    }
    EXPECT_EQ(Tree().currentItem(), Item(m_ClassB));
    EXPECT_TRUE(none.MessageBoxes().empty());
}

// Whatever reaches the tree, the mark shows whether the folder has a group:
// a double-click switches the group once, a press on the mark dragged off
// it selects nothing, and keys other than Space leave it alone.
TEST_F(GroupImagesTree, TheMarkAlwaysShowsTheFolderGroup)
{
    ui::ModalHook none;
    const auto expectMarks = [&](bool classA, bool classB) {
        EXPECT_EQ(m_Doc.Subjects().FolderHasGroup(m_ClassA), classA);
        EXPECT_EQ(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassA)), classA);
        EXPECT_EQ(m_Doc.Subjects().FolderHasGroup(m_ClassB), classB);
        EXPECT_EQ(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassB)), classB);
    };
    // A double-click reaches a widget as a click, then a double-click press
    // and its release.
    const auto doubleClick = [&](QPoint at) {
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(Tree().viewport(), Qt::LeftButton, {}, at);
    };
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, NamePoint(m_ClassB));
    doubleClick(MarkPoint(m_ClassB));
    expectMarks(true, true);
    doubleClick(MarkPoint(m_ClassB));
    expectMarks(true, false);

    // Pressed on Class B's mark and let go over School's text.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, NamePoint(m_ClassA));
    QTest::mousePress(Tree().viewport(), Qt::LeftButton, {}, MarkPoint(m_ClassB));
    QTest::mouseMove(Tree().viewport(), NamePoint(m_School));
    QTest::mouseRelease(Tree().viewport(), Qt::LeftButton, {}, NamePoint(m_School));
    expectMarks(true, true);
    EXPECT_EQ(Tree().currentItem(), Item(m_ClassA));
    // Pressed on Class A's text and let go over its mark.
    QTest::mousePress(Tree().viewport(), Qt::LeftButton, {}, NamePoint(m_ClassA));
    QTest::mouseRelease(Tree().viewport(), Qt::LeftButton, {}, MarkPoint(m_ClassA));
    expectMarks(true, true);

    Tree().setFocus();
    for (const Qt::Key key : {Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Plus,
                              Qt::Key_Minus, Qt::Key_Asterisk, Qt::Key_X}) {
        SCOPED_TRACE(int(key));
        Tree().setCurrentItem(Item(m_ClassA));
        QTest::keyClick(&Tree(), key);
        expectMarks(true, true);
    }
    EXPECT_TRUE(none.MessageBoxes().empty());
}

// The mark's tip says what a click on it does; the rest of the row has none.
TEST_F(GroupImagesTree, TheMarkTipSaysWhatAClickDoes)
{
    const auto tipAt = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, Tree().viewport()->mapToGlobal(at));
        QApplication::sendEvent(Tree().viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    ASSERT_FALSE(QToolTip::isVisible());
    EXPECT_EQ(tipAt(NamePoint(m_ClassA)), "");
    EXPECT_EQ(tipAt(NamePoint(m_School)), "");
    EXPECT_EQ(tipAt(MarkPoint(m_ClassB)), "Click to make a group photo page for this folder");
    EXPECT_EQ(tipAt(MarkPoint(m_ClassA)), "Click to remove this folder's group photo page");
    GroupNames names;
    names.AppendRow(GroupNameRow{"Front row:", 0, {}});
    m_Doc.SetGroupNames(m_GroupA, names);
    EXPECT_EQ(tipAt(MarkPoint(m_ClassA)),
              "Click to remove this folder's group photo page and its rows of names (you are "
              "asked first)");
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

TEST_F(GroupImagesTree, MakePrimaryMovesTheImageToTheFront)
{
    Tree().setCurrentItem(Item(m_ClassA));
    ASSERT_EQ(Shown(), (Ids{Image(2), Image(1), Image(3)}));
    Select({Image(2)});
    EXPECT_FALSE(PrimaryEnabled()) << "the first cell is the primary already";
    Select({Image(1), Image(3)});
    EXPECT_FALSE(PrimaryEnabled()) << "two cells selected";
    Select({Image(3)});
    ASSERT_TRUE(PrimaryEnabled());
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_MAKE_PRIMARY_IMAGE));
    EXPECT_EQ(GroupIds(m_GroupA), (Ids{Image(3), Image(2), Image(1)}));
    EXPECT_EQ(View().GetPrimary(), Image(3));
    EXPECT_EQ(Shown(), (Ids{Image(3), Image(1), Image(2)}));
    EXPECT_EQ(View().GetSelectedIds(), Ids{Image(3)});

    m_Doc.SetGroupImages(m_GroupA, Entries({Image(4)}));
    Select({Image(4)});
    EXPECT_FALSE(PrimaryEnabled()) << "one image shown";
    Tree().setCurrentItem(m_Frame->GetFoldersView().GetAllItem());
    Select({Image(2)});
    EXPECT_FALSE(PrimaryEnabled()) << "not a group's set";
}

TEST_F(GroupImagesTree, DeleteActsOnTheSetShown)
{
    // A group's set: the images leave the group, not the job, unasked; the
    // next entry becomes the primary.
    Tree().setCurrentItem(Item(m_ClassA));
    {
        ui::ModalHook hook;
        Select({Image(2), Image(3)});
        View().RemoveSelectedImages();
        EXPECT_TRUE(hook.MessageBoxes().empty());
    }
    EXPECT_EQ(GroupIds(m_GroupA), Ids{Image(1)});
    EXPECT_EQ(View().GetPrimary(), Image(1));
    EXPECT_EQ(Shown(), Ids{Image(1)});
    EXPECT_EQ(m_Doc.Images().GetImageIds().GetCount(), 5u);

    // Images in no group: Delete does nothing and asks nothing.
    Tree().setCurrentItem(m_Frame->GetFoldersView().GetUnallocatedItem());
    {
        ui::ModalHook hook;
        Select({Image(4)});
        View().RemoveSelectedImages();
        EXPECT_TRUE(hook.MessageBoxes().empty());
    }
    EXPECT_EQ(m_Doc.Images().GetImageIds().GetCount(), 5u);

    // All images: the question, and only Yes deletes from the job.
    Tree().setCurrentItem(m_Frame->GetFoldersView().GetAllItem());
    Select({Image(5)});
    {
        ui::ModalHook hook{IDNO};
        View().RemoveSelectedImages();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Are you sure you want to delete these images?");
    }
    EXPECT_EQ(m_Doc.Images().GetImageIds().GetCount(), 5u);
    {
        ui::ModalHook hook{IDYES};
        View().RemoveSelectedImages();
    }
    EXPECT_EQ(Shown(), (Ids{Image(1), Image(2), Image(3), Image(4)}));
}

// The sub-folders of a deleted folder stay in the tree under its parent, with
// their own sub-folders and group marks.
TEST_F(GroupImagesTree, DeletingAFolderMovesItsSubFoldersUp)
{
    const std::string team = m_Doc.Subjects().NewFolder(m_ClassA, "Team", {});
    const std::string pair = m_Doc.Subjects().NewFolder(team, "Pair", {});
    m_Doc.AddGroup(team, GroupCopies(), Entries({Image(1)}));
    m_Doc.Subjects().RemoveFolder(m_School);
    EXPECT_EQ(Item(m_School), nullptr);
    ASSERT_NE(Item(m_ClassA), nullptr);
    ASSERT_NE(Item(m_ClassB), nullptr);
    EXPECT_EQ(Item(m_ClassA)->parent(), m_Frame->GetFoldersView().GetFoldersItem());
    EXPECT_EQ(Item(m_ClassB)->parent(), m_Frame->GetFoldersView().GetFoldersItem());
    m_Doc.Subjects().RemoveFolder(m_ClassA);
    ASSERT_NE(Item(team), nullptr);
    ASSERT_NE(Item(pair), nullptr);
    EXPECT_EQ(Item(team)->parent(), m_Frame->GetFoldersView().GetFoldersItem());
    EXPECT_EQ(Item(pair)->parent(), Item(team));
    EXPECT_TRUE(CGroupImagesFoldersView::HasGroupMark(Item(team)));
}

TEST_F(GroupImagesTree, DroppedImagesJoinAndLeaveGroups)
{
    CGroupImagesFoldersView& tree = m_Frame->GetFoldersView();
    // Onto the folder of their own group: nothing changes.
    Drop(m_GroupA, {Image(2)}, Item(m_ClassA));
    EXPECT_EQ(GroupIds(m_GroupA), (Ids{Image(2), Image(3), Image(1)}));
    // Onto "All" or empty space: out of the group.
    Drop(m_GroupA, {Image(3)}, tree.GetAllItem());
    Drop(m_GroupA, {Image(1)}, nullptr);
    EXPECT_EQ(GroupIds(m_GroupA), Ids{Image(2)});
    // Onto a folder without a group: the group is made with them.
    Drop("", {Image(4), Image(5)}, Item(m_ClassB));
    const std::string groupB = m_Doc.Subjects().GetFolderGroup(m_ClassB);
    ASSERT_FALSE(groupB.empty());
    EXPECT_EQ(GroupIds(groupB), (Ids{Image(4), Image(5)}));
    EXPECT_TRUE(CGroupImagesFoldersView::HasGroupMark(Item(m_ClassB)));
    // From one group onto another's folder: moved to the front there.
    Drop(groupB, {Image(5)}, Item(m_ClassA));
    EXPECT_EQ(GroupIds(m_GroupA), (Ids{Image(5), Image(2)}));
    EXPECT_EQ(GroupIds(groupB), Ids{Image(4)});
    // Onto "Folders": out of the source group, into no group of no folder.
    Drop(groupB, {Image(4)}, tree.GetFoldersItem());
    EXPECT_EQ(GroupIds(groupB), Ids());
    EXPECT_EQ(m_Doc.GetGroups().GetCount(), 2u);
    // What the thumbnails of a group's set drag carries, dropped through the
    // tree's drop target onto "Unallocated": out of the group.
    Tree().setCurrentItem(Item(m_ClassA));
    Select({Image(5)});
    const std::unique_ptr<QMimeData> dragged = View().MakeDragData();
    ASSERT_NE(dragged, nullptr);
    const QRect row = Tree().visualItemRect(tree.GetUnallocatedItem());
    EXPECT_EQ(tree.OnDragOver(nullptr, dragged.get(), 0, {row.center().x(), row.center().y()}),
              DROPEFFECT(DROPEFFECT_MOVE));
    EXPECT_TRUE(
        tree.OnDrop(nullptr, dragged.get(), DROPEFFECT_MOVE, {row.center().x(), row.center().y()}));
    EXPECT_EQ(GroupIds(m_GroupA), Ids{Image(2)});
    EXPECT_EQ(Shown(), Ids{Image(2)});
    // A damaged block changes nothing and is not thrown out of the drop: the
    // user is told why, and the drop is not done.
    std::vector<std::uint8_t> block = WriteItemIdTransfer("", {Image(1)});
    block.resize(block.size() - 3);
    QMimeData damaged;
    damaged.setData(kClipboardImageIds, QByteArray(reinterpret_cast<const char*>(block.data()),
                                                   qsizetype(block.size())));
    const QRect onA = Tree().visualItemRect(Item(m_ClassA));
    ui::ModalHook told;
    EXPECT_FALSE(
        tree.OnDrop(nullptr, &damaged, DROPEFFECT_MOVE, {onA.center().x(), onA.center().y()}));
    EXPECT_EQ(GroupIds(m_GroupA), Ids{Image(2)});
    EXPECT_EQ(told.MessageBoxes().size(), 1u);
}

} // namespace

namespace {

TEST_F(GroupImagesTree, ADragFromTheThumbnailsToTheTreeCarriesTheSelectionInItsOrder)
{
    CGroupImagesFoldersView& tree = m_Frame->GetFoldersView();
    Tree().setCurrentItem(tree.GetUnallocatedItem());
    ASSERT_EQ(Shown(), (Ids{Image(4), Image(5)}));
    // Image 5 chosen first, then 4: they travel and join Class A's group in
    // that order.
    View().SelectAllCells(false);
    View().GetList().SetSelected(OwnerCellRef::Index(1), true);
    View().GetList().SetSelected(OwnerCellRef::Index(0), true);
    const std::unique_ptr<QMimeData> dragged = View().MakeDragData();
    ASSERT_NE(dragged, nullptr);
    const QRect row = Tree().visualItemRect(Item(m_ClassA));
    const Point at{row.center().x(), row.center().y()};
    EXPECT_EQ(tree.OnDragOver(nullptr, dragged.get(), 0, at), DROPEFFECT(DROPEFFECT_MOVE));
    ASSERT_TRUE(tree.OnDrop(nullptr, dragged.get(), DROPEFFECT_MOVE, at));
    EXPECT_EQ(GroupIds(m_GroupA), (Ids{Image(5), Image(4), Image(2), Image(3), Image(1)}));
    // The source view lets go of the images that left it.
    View().OnDragDropped();
    EXPECT_EQ(Shown(), Ids());
}

// Pictures dragged from another program (another copy of this one) are
// refused: their ids name pictures of that program's job.
TEST_F(GroupImagesTree, PicturesDraggedFromAnotherProgramAreRefused)
{
    Tree().setCurrentItem(m_Frame->GetFoldersView().GetUnallocatedItem());
    View().SelectAllCells(true);
    const std::unique_ptr<QMimeData> dragged = View().MakeDragData();
    ASSERT_NE(dragged, nullptr);
    const QPoint at = Tree().visualItemRect(Item(m_ClassA)).center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, dragged.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree().viewport(), &enter);
    QDragMoveEvent move(at, actions, dragged.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree().viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(at, actions, dragged.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree().viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(GroupIds(m_GroupA), (Ids{Image(2), Image(3), Image(1)}));
}

} // namespace
