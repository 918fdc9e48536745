// The details mode driven as a user drives it: a class list imported into a
// new job, the subjects in the grid, edits, folders and drags, all offscreen.
#include "../../document/DocumentEventLog.h"
#include "EngineBitmaps.h"
#include "GoldenImage.h"
#include "InLocale.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/controls/GridCellTip.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/MySplitterWnd.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "Velmor/subjects/ItemIdTransfer.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "Velmor/subjects/ui/DetailCells.h"
#include "Velmor/subjects/ui/DetailsDataItemsPage.h"
#include "Velmor/subjects/ui/DetailsDataView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/subjects/ui/OtherDetailsView.h"
#include "platform/registry/Profile.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MenuResource.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/ui/QtMenus.h"
#include "Velmor/document/SubjectsTextImport.h"

#include "ClassListImport.h"
#include "ContextMenuChoice.h"
#include "Velmor/document/JobSubjects.h"
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

using Strings = std::vector<std::string>;

Strings List(const SharedStringVector& ids)
{
    return ids.GetCount() ? *ids : Strings();
}

class DetailsMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::UseClassListImportSettings();

        // The frame exists before the job, as in the program.
        frame = std::make_unique<CDetailsFrame>(&doc);
        frame->SetBeepHandler([this] { ++beeps; });
        frame->resize(1000, 640);
        frame->Activate();
        ASSERT_TRUE(doc.NewJob());
        ASSERT_TRUE(ImportTextFile(doc, VELMOR_TEST_DATA "/subjects/class30.txt"));
        doc.SetModifiedFlag(false);
    }
    void TearDown() override
    {
        frame.reset();
        doc.CloseJob();
        GetDetailsImportSettings() = {};
    }

    QTreeWidget& Tree() { return frame->GetFoldersView().GetTree(); }
    CDetailsDataItemsPage& Page() { return frame->GetDataView().GetPage(); }
    CGridCtrl& Grid() { return Page().GetGrid(); }

    std::string FolderId(const std::string& name)
    {
        const SharedStringVector all = doc.Subjects().GetAllFolders();
        for (std::size_t i = 0; i < all.GetCount(); ++i)
            if (doc.Subjects().GetFolderName(all.GetAt(i)) == name)
                return all.GetAt(i);
        return {};
    }
    std::string FieldId(const std::string& name)
    {
        return doc.Subjects().GetSubjectFields().GetIdByName(name);
    }
    std::string Value(const std::string& subject, const std::string& field)
    {
        const Variant& value = doc.Subjects().GetSubjectValue(subject, FieldId(field));
        return value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : "";
    }
    // The job's detail setup as it is.
    DefaultDetailSetup JobSetup()
    {
        DefaultDetailSetup setup = doc.Subjects().GetDetailSetup();
        return setup;
    }
    // The subject whose ID value is id.
    std::string SubjectById(const std::string& id)
    {
        const SharedStringVector found = doc.Subjects().FindSubjectsByUniqueValue(id);
        return found.GetCount() == 1 ? found.GetAt(0) : std::string();
    }
    // A click on the tree item, as the user selects it.
    void Click(QTreeWidgetItem* item)
    {
        ASSERT_NE(item, nullptr);
        Tree().scrollToItem(item);
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {},
                          Tree().visualItemRect(item).center());
    }
    void ClickFolder(const std::string& name)
    {
        Click(frame->GetFoldersView().FindItem(FolderId(name)));
    }
    // The frame made the active window and every subject listed; false where
    // the platform gives no focus.
    bool ListAllWithFocus()
    {
        QApplication::setActiveWindow(frame.get());
        if (!QTest::qWaitForWindowActive(frame.get()))
            return false;
        Click(frame->GetFoldersView().GetAllItem());
        return true;
    }
    // A column's texts from row 1 to the last subject row.
    Strings Column(std::int32_t column)
    {
        Strings texts;
        for (std::int32_t row = 1; row < Grid().GetRowCount(false); ++row)
            texts.push_back(Grid().GetItemText(row, column));
        return texts;
    }
    // Types text into the cell and presses Enter, as the user edits it.
    void Type(std::int32_t row, std::int32_t column, const std::string& text)
    {
        CGridCtrl& grid = Grid();
        grid.setFocus();
        grid.EnsureVisible(row, column);
        grid.SetFocusCell(row, column);
        QTest::keyClick(&grid, text[0]);
        QWidget* editor = grid.GetEditor();
        ASSERT_NE(editor, nullptr) << "no editor on " << row << "," << column;
        QTest::keyClicks(editor, QString::fromStdString(text.substr(1)));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    void SelectRows(std::initializer_list<std::int32_t> rows)
    {
        Grid().ClearSelection();
        for (std::int32_t row : rows)
            Grid().SetRowSelected(row, true);
    }
    // Drops the page's drag data on the tree item with the effect.
    bool DropOn(QTreeWidgetItem* item, DROPEFFECT effect)
    {
        auto data = Page().MakeDragData();
        if (!data)
            return false;
        const QRect rect = item ? Tree().visualItemRect(item) : QRect(5, Tree().height() - 5, 1, 1);
        const QPoint at = item ? rect.center() : rect.topLeft();
        return frame->GetFoldersView().OnDrop(Tree().viewport(), data.get(), effect,
                                              Point{at.x(), at.y()});
    }

    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    std::unique_ptr<CDetailsFrame> frame;
    int beeps = 0;
};

} // namespace

// The import fills the tree; "All" lists every subject sorted by folder, a
// folder its own subjects with the home image; "Folders" lists nothing.
TEST_F(DetailsMode, ImportedClassListShowsInTreeAndGrid)
{
    QTreeWidgetItem* folders = frame->GetFoldersView().GetFoldersItem();
    ASSERT_EQ(folders->childCount(), 2);
    EXPECT_EQ(folders->child(0)->text(0), "Class 3A");
    EXPECT_EQ(folders->child(1)->text(0), "Class 3B");
    EXPECT_EQ(Tree().topLevelItem(0)->text(0), "All");

    Click(frame->GetFoldersView().GetAllItem());
    EXPECT_EQ(Page().GetMode(), CDetailsDataItemsPage::Mode::All);
    ASSERT_EQ(Grid().GetRowCount(false), 31);
    EXPECT_TRUE(Grid().GetAppendRow());
    const Strings folderColumn = Column(1);
    EXPECT_TRUE(std::is_sorted(folderColumn.begin(), folderColumn.end()));
    EXPECT_EQ(folderColumn.front(), "Class 3A");
    EXPECT_EQ(folderColumn.back(), "Class 3B");
    for (std::int32_t row = 1; row <= 30; ++row)
        ASSERT_EQ(Grid().GetItemText(row, 0), std::to_string(row));
    EXPECT_EQ(Grid().GetItemImage(1, 1), -1);
    EXPECT_GT(Grid().GetScrollLimit(SB_VERT), 0) << "the rows below the window can be reached";
    // The heading row names the fields between Folder and Label.
    EXPECT_EQ(Grid().GetItemText(0, 1), "Folder");
    EXPECT_EQ(Grid().GetItemText(0, Page().GetLabelColumn()), "Label");
    EXPECT_EQ(Grid().GetItemText(0, Page().FindFieldColumn(FieldId("Lastname"))), "Lastname");
    EXPECT_EQ(frame->GetOtherDetailsView().GetMode(), COtherDetailsView::Mode::File);

    ClickFolder("Class 3B");
    EXPECT_EQ(Page().GetMode(), CDetailsDataItemsPage::Mode::Folder);
    ASSERT_EQ(Grid().GetRowCount(false), 16);
    EXPECT_EQ(Grid().GetItemImage(1, 1), 0);
    EXPECT_EQ(frame->GetOtherDetailsView().GetMode(), COtherDetailsView::Mode::Folder);

    // A click on a heading sorts by that column; the rows are renumbered.
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    Grid().SortByColumn(last, true);
    const Strings names = Column(last);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.front(), "Abbott");
    EXPECT_EQ(Grid().GetItemText(15, 0), "15");

    Click(frame->GetFoldersView().GetFoldersItem());
    EXPECT_EQ(Page().GetMode(), CDetailsDataItemsPage::Mode::None);
    EXPECT_EQ(Grid().GetRowCount(true), 1);
    EXPECT_EQ(frame->GetOtherDetailsView().GetMode(), COtherDetailsView::Mode::None);
}

// A person's row is found alike by the first searches after the rows moved
// (which walk them) and by the later ones (which use the lookup), after a
// sort, a sort the other way and a deleted row; a person not listed has none.
TEST_F(DetailsMode, APersonsRowIsFoundAlikeByEveryRoad)
{
    Click(frame->GetFoldersView().GetAllItem());
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    const auto rowsOf = [&] {
        std::vector<std::pair<std::string, std::int32_t>> rows;
        for (std::int32_t row = 1; row < Grid().GetRowCount(false); ++row)
            rows.emplace_back(Page().GetRowSubject(row), row);
        return rows;
    };
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        if (step < 2)
            Grid().SortOnHeadingClick(last);
        else
            Grid().DeleteRow(2);
        const auto rows = rowsOf();
        // More rows than the searches that walk, so that the lookup is made.
        ASSERT_GT(rows.size(), 20u);
        // The first searches walk the rows; the later ones use the lookup.
        EXPECT_EQ(Page().FindRow(rows.back().first), rows.back().second);
        for (const auto& [subject, row] : rows)
            EXPECT_EQ(Page().FindRow(subject), row);
        Grid().SortOnHeadingClick(last);
        Grid().SortOnHeadingClick(last);
        EXPECT_EQ(Page().FindRow("no such person"), -1);
        EXPECT_EQ(Page().FindRow("no such person"), -1);
    }
}

// "All" lists every person without holding a cell for a row that nobody
// changed: drawn, sorted and scrolled, the rows read the job, so that a
// change in the job shows at once in its row; a typed value holds its row
// and goes into the job.
TEST_F(DetailsMode, ListedPeopleHoldNoCellsUntilTheirRowChanges)
{
    Click(frame->GetFoldersView().GetAllItem());
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    const auto heldRows = [&] {
        std::vector<std::int32_t> held;
        for (std::int32_t row = 1; row < Grid().GetRowCount(false); ++row)
            if (Grid().IsRowHeld(row))
                held.push_back(row);
        return held;
    };
    frame->repaint();
    Grid().SortOnHeadingClick(last);
    Grid().OnVScroll(SB_BOTTOM);
    frame->repaint();
    EXPECT_TRUE(heldRows().empty());
    const Strings names = Column(last);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    const std::string subject = Page().GetRowSubject(2);
    doc.Subjects().SetSubjectValue(subject, FieldId("Lastname"), Variant("Zwicky"));
    EXPECT_EQ(Grid().GetItemText(Page().FindRow(subject), last), "Zwicky");
    EXPECT_TRUE(heldRows().empty());

    Type(3, last, "Quill");
    EXPECT_EQ(Value(Page().GetRowSubject(3), "Lastname"), "Quill");
    EXPECT_EQ(Grid().GetItemText(3, last), "Quill");
    EXPECT_EQ(heldRows(), std::vector<std::int32_t>{3});
    // The held row follows the job too.
    doc.Subjects().SetSubjectValue(Page().GetRowSubject(3), FieldId("Lastname"), Variant("Quinn"));
    EXPECT_EQ(Grid().GetItemText(3, last), "Quinn");
}

// The whole columns that a sort reads at once read as their cells do: the
// folder and every field, an emptied value and a number among them, for
// every person listed in "All" and in a folder (half the job, whose people
// the home links name among the others').
TEST_F(DetailsMode, AColumnReadWholeReadsAsItsCells)
{
    const Strings all = List(doc.Subjects().GetAllSubjects());
    ASSERT_GE(all.size(), 2u);
    doc.Subjects().SetSubjectValue(all[0], FieldId("Lastname"), Variant());
    doc.Subjects().SetSubjectValue(all[1], FieldId("Lastname"), Variant(std::int32_t(42)));
    for (const bool inFolder : {false, true}) {
        SCOPED_TRACE(inFolder ? "Class 3A" : "All");
        if (inFolder)
            ClickFolder("Class 3A");
        else
            Click(frame->GetFoldersView().GetAllItem());
        std::vector<std::int32_t> rows;
        for (std::int32_t row = 1; row < Grid().GetRowCount(false); ++row)
            rows.push_back(row);
        ASSERT_EQ(rows.size(), inFolder ? all.size() / 2 : all.size());
        int read = 0;
        for (std::int32_t column = 0; column < Grid().GetColumnCount(); ++column) {
            std::vector<std::string> texts;
            if (!Page().ReadColumnTexts(Grid(), column, rows, texts))
                continue;
            ++read;
            ASSERT_EQ(texts.size(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                EXPECT_EQ(texts[i], Grid().GetItemText(rows[i], column))
                    << "row " << rows[i] << " column " << column;
        }
        // The folder and each field.
        EXPECT_EQ(read, std::int32_t(doc.Subjects().GetSubjectFields().GetCount()) + 1);
    }
}

// Subjects added within a run of changes (an import) with "All" listed: the
// number column is sized once, at the run's end, and the grid then holds
// what a fresh listing of "All" holds.
TEST_F(DetailsMode, ARunOfAddsListsAsAFreshListingDoes)
{
    Click(frame->GetFoldersView().GetAllItem());
    const std::int32_t width = Grid().GetColumnWidth(0);
    const std::string folder = FolderId("Class 3B");
    doc.FireDocumentEvent(ItemMultipleBeginEvent());
    for (int i = 0; i < 100; ++i) {
        DetailValues values;
        values.SetValue(FieldId("Lastname"), Variant(("Added" + std::to_string(i)).c_str()));
        values.SetValue(FieldId("ID"), Variant(("A" + std::to_string(i)).c_str()));
        doc.Subjects().NewSubject(folder, "", values);
    }
    EXPECT_EQ(Grid().GetColumnWidth(0), width);
    doc.FireDocumentEvent(ItemMultipleEndEvent());
    ASSERT_EQ(Grid().GetRowCount(false), 131);
    EXPECT_GT(Grid().GetColumnWidth(0), width) << "three-digit numbers need more room";
    std::vector<Strings> listed;
    for (std::int32_t column = 0; column < Grid().GetColumnCount(); ++column)
        listed.push_back(Column(column));
    const std::int32_t sized = Grid().GetColumnWidth(0);

    ClickFolder("Class 3A");
    Click(frame->GetFoldersView().GetAllItem());
    for (std::int32_t column = 0; column < Grid().GetColumnCount(); ++column)
        EXPECT_EQ(Column(column), listed[std::size_t(column)]) << "column " << column;
    EXPECT_EQ(Grid().GetColumnWidth(0), sized);
}

// When refreshing the rows at a run's end fails (a row given the id of no
// subject), the run is over all the same: the grid draws, and a change
// after it shows at once.
TEST_F(DetailsMode, ARunEndsWhenItsRefreshFails)
{
    Click(frame->GetFoldersView().GetAllItem());
    const std::string subject = Page().GetRowSubject(2);
    doc.FireDocumentEvent(ItemMultipleBeginEvent());
    Grid().SetRowData(1, Variant("no such subject"));
    doc.FireDocumentEvent(ItemMultipleEndEvent());
    EXPECT_TRUE(Grid().SetRedraw(true)) << "the grid draws";
    doc.Subjects().SetSubjectValue(subject, FieldId("Lastname"), Variant("Changed"));
    EXPECT_EQ(Grid().GetItemText(2, Page().FindFieldColumn(FieldId("Lastname"))), "Changed");
}

// A class list imported into a new job with "All" listed: the columns are
// sized as a first listing of the imported job sizes them.
TEST_F(DetailsMode, AnImportWithAllListedSizesTheColumns)
{
    auto widths = [this] {
        std::vector<std::int32_t> all;
        for (std::int32_t column = 0; column < Grid().GetColumnCount(); ++column)
            all.push_back(Grid().GetColumnWidth(column));
        return all;
    };
    Click(frame->GetFoldersView().GetAllItem());
    const std::vector<std::int32_t> listed = widths();

    doc.CloseJob();
    ASSERT_TRUE(doc.NewJob());
    Click(frame->GetFoldersView().GetAllItem());
    ASSERT_EQ(Page().GetMode(), CDetailsDataItemsPage::Mode::All);
    ASSERT_TRUE(ImportTextFile(doc, VELMOR_TEST_DATA "/subjects/class30.txt"));
    ASSERT_EQ(Grid().GetRowCount(false), 31);
    EXPECT_EQ(widths(), listed);
}

// A later run that adds rows widens the columns too narrow for them; a
// column wider than its texts keeps its width.
TEST_F(DetailsMode, ARunOfAddsWidensColumnsAndNeverNarrows)
{
    Click(frame->GetFoldersView().GetAllItem());
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    const std::int32_t first = Page().FindFieldColumn(FieldId("Firstname"));
    Grid().SetColumnWidth(first, 400);
    const std::string name = "Featherstonehaugh-Cholmondeley-Marjoribanks";
    doc.FireDocumentEvent(ItemMultipleBeginEvent());
    DetailValues values;
    values.SetValue(FieldId("Lastname"), Variant(name.c_str()));
    values.SetValue(FieldId("ID"), Variant("9001"));
    const std::string added = doc.Subjects().NewSubject(FolderId("Class 3A"), "", values);
    doc.FireDocumentEvent(ItemMultipleEndEvent());

    const std::int32_t row = Page().FindRow(added);
    ASSERT_GT(row, 0);
    ASSERT_EQ(Grid().GetItemText(row, last), name);
    EXPECT_GT(Grid().GetColumnWidth(last), Grid().GetCellExtent(row, last).cx);
    EXPECT_EQ(Grid().GetColumnWidth(first), 400);
}

// A sort that brings a row with a longer text into the first rows widens its
// column; a column wider than its texts keeps its width.
TEST_F(DetailsMode, ASortWidensColumnsForTheRowsItBringsFirst)
{
    Click(frame->GetFoldersView().GetAllItem());
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    const std::int32_t first = Page().FindFieldColumn(FieldId("Firstname"));
    const std::string name = "Zzyzx-Featherstonehaugh-Cholmondeley-Marjoribanks";
    doc.FireDocumentEvent(ItemMultipleBeginEvent());
    for (int i = 0; i < 150; ++i) {
        DetailValues values;
        values.SetValue(FieldId("Lastname"), Variant(("A" + std::to_string(i)).c_str()));
        doc.Subjects().NewSubject(FolderId("Class 3A"), "", values);
    }
    DetailValues values;
    values.SetValue(FieldId("Lastname"), Variant(name.c_str()));
    const std::string added = doc.Subjects().NewSubject(FolderId("Class 3A"), "", values);
    doc.FireDocumentEvent(ItemMultipleEndEvent());
    ASSERT_GT(Page().FindRow(added), 101) << "beyond the rows the columns were sized for";
    ASSERT_LT(Grid().GetColumnWidth(last), Grid().GetCellExtent(Page().FindRow(added), last).cx);
    Grid().SetColumnWidth(first, 400);

    Grid().SortOnHeadingClick(last);
    Grid().SortOnHeadingClick(last);
    ASSERT_FALSE(Grid().GetSortAscending());
    const std::int32_t row = Page().FindRow(added);
    ASSERT_EQ(row, 1);
    ASSERT_EQ(Grid().GetItemText(row, last), name);
    EXPECT_GT(Grid().GetColumnWidth(last), Grid().GetCellExtent(row, last).cx);
    EXPECT_EQ(Grid().GetColumnWidth(first), 400);
}

// The title tip of a cut ID goes when the grid scrolls: by the scroll bar,
// or by the wheel turned over the tip, which scrolls the grid.
TEST_F(DetailsMode, TheTitleTipGoesWhenTheGridScrolls)
{
    frame->show();
    frame->activateWindow();
    Click(frame->GetFoldersView().GetAllItem());
    const std::int32_t id = Page().FindFieldColumn(FieldId("ID"));
    doc.Subjects().SetSubjectValue(Page().GetRowSubject(1), FieldId("ID"),
                                   Variant("1001-with-a-suffix-far-wider-than-the-column"));
    CGridCtrl& grid = Grid();
    grid.setFocus();
    QApplication::processEvents();
    ASSERT_NE(grid.GetTitleTip(), nullptr);
    QWidget& tip = *grid.GetTitleTip();
    auto hover = [&] {
        Rect bounds;
        grid.GetCellBounds(1, id, &bounds);
        const QPoint centre((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
        QMouseEvent move(QEvent::MouseMove, centre, grid.viewport()->mapToGlobal(centre),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &move);
        return centre;
    };

    hover();
    ASSERT_TRUE(tip.isVisible());
    grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_GT(grid.GetScrollPosition(SB_VERT), 0);
    EXPECT_FALSE(tip.isVisible());

    grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    const QPoint global = grid.viewport()->mapToGlobal(hover());
    ASSERT_TRUE(tip.isVisible());
    QWheelEvent wheel(tip.mapFromGlobal(global), global, {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&tip, &wheel);
    EXPECT_GT(grid.GetScrollPosition(SB_VERT), 0);
    EXPECT_FALSE(tip.isVisible());
}

// A heading click sorts names as the user's locale does: accented names
// stand among the plain ones, and Swedish puts Å and Ø after Z. The commands
// that number subjects in the grid's order see the same order.
TEST_F(DetailsMode, HeadingClickSortsNamesInTheUsersOrder)
{
    const std::pair<const char*, const char*> renamed[] = {
        {"1002", "Åström"}, {"1004", "Álvarez"},     {"1006", "Ødegaard"},
        {"1008", "Ñuñez"},  {"1010", "Łukaszewicz"},
    };
    for (const auto& [id, name] : renamed)
        doc.Subjects().SetSubjectValue(SubjectById(id), FieldId("Lastname"), Variant(name));
    struct Case
    {
        const char* locale;
        Strings order;
    };
    const Case cases[] = {
        {"en_US",
         {"Abbott", "Álvarez", "Åström", "Carter", "Ellis", "Lewis", "Łukaszewicz", "Nolan",
          "Ñuñez", "Ødegaard", "Parker", "Reed", "Turner", "Vaughn", "Young"}},
        {"sv_SE",
         {"Abbott", "Álvarez", "Carter", "Ellis", "Lewis", "Łukaszewicz", "Nolan", "Ñuñez",
          "Parker", "Reed", "Turner", "Vaughn", "Young", "Åström", "Ødegaard"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        InLocale in(c.locale);
        ClickFolder("Class 3B");
        const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
        Grid().SetSortColumn(-1);
        Grid().SortOnHeadingClick(last);
        ASSERT_TRUE(Grid().GetSortAscending());
        EXPECT_EQ(Column(last), c.order);

        Strings rows;
        for (std::int32_t row = 1; row < Grid().GetRowCount(false); ++row)
            rows.push_back(Page().GetRowSubject(row));
        EXPECT_EQ(
            List(doc.Subjects().SortSubjects(
                SharedStringVector(Strings(rows.rbegin(), rows.rend())), Page().GetSortSpec())),
            rows);
    }
}

TEST_F(DetailsMode, NewFoldersStandInTheTreeInTheUsersOrder)
{
    InLocale in("sv_SE");
    doc.Subjects().NewFolder("", "Åk 9", {});
    doc.Subjects().NewFolder("", "class 1", {});
    QTreeWidgetItem* folders = frame->GetFoldersView().GetFoldersItem();
    const auto names = [folders] {
        Strings names;
        for (int i = 0; i < folders->childCount(); ++i)
            names.push_back(folders->child(i)->text(0).toStdString());
        return names;
    };
    EXPECT_EQ(names(), Strings({"class 1", "Class 3A", "Class 3B", "Åk 9"}));

    std::string alpha;
    for (const char* name : {"Mu", "Beta", "Zeta", "Delta", "Alpha"})
        alpha = doc.Subjects().NewFolder("", name, {});
    EXPECT_EQ(names(), Strings({"Alpha", "Beta", "class 1", "Class 3A", "Class 3B", "Delta", "Mu",
                                "Zeta", "Åk 9"}));
    // A renamed folder keeps its place; one made after it goes before the
    // first sibling that sorts after it, as the list stands.
    doc.Subjects().RenameFolder(alpha, "Omega");
    doc.Subjects().NewFolder("", "Gamma", {});
    EXPECT_EQ(names(), Strings({"Gamma", "Omega", "Beta", "class 1", "Class 3A", "Class 3B",
                                "Delta", "Mu", "Zeta", "Åk 9"}));
}

// Typing into a value cell and the label cell stores them on the subject;
// typing into the empty last row of a folder makes one subject there.
TEST_F(DetailsMode, EditsAreStoredAndTheLastRowMakesASubject)
{
    ClickFolder("Class 3A");
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    const std::string subject = Page().GetRowSubject(1);
    EventLog log(&doc);
    Type(1, last, "Smythe");
    EXPECT_EQ(Value(subject, "Lastname"), "Smythe");
    EXPECT_EQ(log.events, Strings({"ChangeItemEvent " + subject, "ItemEvent"}));
    Type(1, Page().GetLabelColumn(), "Twin");
    EXPECT_EQ(doc.Subjects().GetSubjectLabel(subject), "Twin");
    EXPECT_TRUE(doc.IsModified());

    // Clearing the value removes it rather than storing an empty text.
    Grid().SetFocusCell(1, last);
    QTest::keyClick(&Grid(), Qt::Key_F2);
    ASSERT_NE(Grid().GetEditor(), nullptr);
    auto* edit = qobject_cast<QLineEdit*>(Grid().GetEditor());
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(doc.Subjects().GetSubjectValue(subject, FieldId("Lastname")).IsEmpty());

    const std::size_t before = doc.Subjects().GetAllSubjects().GetCount();
    const std::int32_t appendRow = Grid().GetRowCount(true) - 1;
    log.events.clear();
    Type(appendRow, last, "Newman");
    ASSERT_EQ(doc.Subjects().GetAllSubjects().GetCount(), before + 1);
    const std::string made = Page().GetRowSubject(appendRow);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(Value(made, "Lastname"), "Newman");
    EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder(made), FolderId("Class 3A"));
    EXPECT_EQ(Grid().GetRowCount(true), appendRow + 2) << "a new empty last row follows";
    EXPECT_EQ(Page().FindRow(made), appendRow) << "no second row from the document's echo";
    EXPECT_EQ(Grid().GetItemText(appendRow, 1), "Class 3A");
}

// A name pasted into the open editor of a Lastname cell is stored as typing
// could enter it: a blank where the clipboard had a TAB.
TEST_F(DetailsMode, ANamePastedIntoAnOpenEditorKeepsNoTab)
{
    ClickFolder("Class 3A");
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    const std::string subject = Page().GetRowSubject(1);
    Grid().setFocus();
    Grid().SetFocusCell(1, last);
    QTest::keyClick(&Grid(), Qt::Key_F2);
    auto* edit = qobject_cast<QLineEdit*>(Grid().GetEditor());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QApplication::clipboard()->setText("ED1\tED2");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Value(subject, "Lastname"), "ED1 ED2");
}

// Double entry: the stored value verifies silently, a different one asks;
// Cancel empties the cell and leaves the field unverified.
TEST_F(DetailsMode, DoubleEntryChecksReTypedValues)
{
    Click(frame->GetFoldersView().GetAllItem());
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    const std::string subject = Page().GetRowSubject(1);
    const std::string stored = Value(subject, "Lastname");
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_DOUBLE_ENTRY));
    EXPECT_TRUE(Page().IsDoubleEntry());
    EXPECT_FALSE(Grid().GetAppendRow());
    EXPECT_EQ(Grid().GetItemText(1, last), "") << "unverified fields show empty";

    {
        ui::ModalHook hook;
        Type(1, last, stored);
        EXPECT_TRUE(hook.MessageBoxes().empty());
    }
    EXPECT_EQ(Grid().GetItemText(1, last), stored);

    const std::int32_t first = Page().FindFieldColumn(FieldId("Firstname"));
    const std::string firstName = Value(subject, "Firstname");
    {
        ui::ModalHook hook{IDCANCEL};
        Type(1, first, "Zed");
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "Previous value was '" + firstName + "'. Replace with 'Zed'?");
        EXPECT_EQ(hook.MessageBoxes()[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
    }
    EXPECT_EQ(Grid().GetItemText(1, first), "");
    EXPECT_EQ(Value(subject, "Firstname"), firstName);
    {
        ui::ModalHook hook{IDNO};
        Type(1, first, "Zed");
    }
    EXPECT_EQ(Grid().GetItemText(1, first), firstName);
    EXPECT_EQ(Value(subject, "Firstname"), firstName);

    // Leaving and entering again keeps what was verified.
    ui::ExecuteCommand(*frame, ID_DOUBLE_ENTRY);
    EXPECT_TRUE(Grid().GetAppendRow());
    ui::ExecuteCommand(*frame, ID_DOUBLE_ENTRY);
    EXPECT_EQ(Grid().GetItemText(1, last), stored);
    EXPECT_EQ(Grid().GetItemText(1, first), firstName);
    {
        ui::ModalHook hook{IDYES};
        Type(1, first, "Zed");
    }
    EXPECT_EQ(Value(subject, "Firstname"), "Zed");
}

// Subjects dragged from a folder listing onto another folder move there;
// the listing loses their rows.
TEST_F(DetailsMode, DraggingSubjectsToAnotherFolderMovesThem)
{
    ClickFolder("Class 3A");
    const std::string a = FolderId("Class 3A");
    const std::string b = FolderId("Class 3B");
    SelectRows({1, 2});
    const Strings moved = Page().GetSelectedSubjects();
    ASSERT_EQ(moved.size(), 2u);

    EventLog log(&doc);
    QTreeWidgetItem* target = frame->GetFoldersView().FindItem(b);
    ASSERT_TRUE(DropOn(target, DROPEFFECT_MOVE));
    Page().AfterDrag(Qt::MoveAction);
    for (const auto& s : moved) {
        EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder(s), b);
        EXPECT_TRUE(doc.Subjects().IsSubjectInFolder(s, b));
        EXPECT_FALSE(doc.Subjects().IsSubjectInFolder(s, a));
        EXPECT_EQ(Page().FindRow(s), -1);
    }
    EXPECT_EQ(Grid().GetRowCount(false), 14);
    EXPECT_EQ(Grid().GetItemText(13, 0), "13");
    EXPECT_EQ(log.events.front(), "ItemAddFolderEvent " + moved[0] + " " + b);

    // Dropping onto the folder they came from changes nothing.
    SelectRows({1});
    log.events.clear();
    EXPECT_FALSE(DropOn(frame->GetFoldersView().FindItem(a), DROPEFFECT_MOVE));
    EXPECT_TRUE(log.events.empty());
}

// Subjects dragged from another program (another copy of this one) are
// refused: their ids name subjects of that program's job.
TEST_F(DetailsMode, SubjectsDraggedFromAnotherProgramAreRefused)
{
    ClickFolder("Class 3A");
    SelectRows({1, 2});
    const std::unique_ptr<QMimeData> data = Page().MakeDragData();
    ASSERT_NE(data, nullptr);
    const QPoint at =
        Tree().visualItemRect(frame->GetFoldersView().FindItem(FolderId("Class 3B"))).center();
    EventLog log(&doc);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree().viewport(), &enter);
    QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree().viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(at, actions, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree().viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(log.events.empty());
}

// Each effect onto each kind of target, from a folder listing and from the
// all-subjects listing.
TEST_F(DetailsMode, SubjectDropsByEffectAndTarget)
{
    struct Case
    {
        const char* name;
        bool fromFolder;
        const char* target; // a folder name, "All", or "" for empty space
        DROPEFFECT effect;
        const char* home; // the first subject's home afterwards ("" none)
        bool inA, inB, relatedB;
    };
    const Case cases[] = {
        {"move from 3A onto All", true, "All", DROPEFFECT_MOVE, "", false, false, false},
        {"copy from 3A onto All", true, "All", DROPEFFECT_COPY, "Class 3A", true, false, false},
        {"copy from 3A onto 3B", true, "Class 3B", DROPEFFECT_COPY, "Class 3A", true, true, false},
        {"link from 3A onto 3B", true, "Class 3B", DROPEFFECT_LINK, "Class 3A", true, false, true},
        {"link onto the home folder", false, "Class 3A", DROPEFFECT_LINK, "Class 3A", true, false,
         false},
        {"move from all onto empty space", false, "", DROPEFFECT_MOVE, "Class 3A", true, false,
         false},
        {"move from all onto 3B", false, "Class 3B", DROPEFFECT_MOVE, "Class 3A", true, true,
         false},
    };
    const std::string subject = SubjectById("1001"); // home Class 3A
    ASSERT_FALSE(subject.empty());
    for (const Case& c : cases) {
        // Back to the imported state.
        doc.Subjects().RemoveAllRelationships(subject);
        doc.Subjects().AddSubjectToFolder(subject, FolderId("Class 3A"));
        doc.Subjects().RemoveSubjectFromFolder(subject, FolderId("Class 3B"));
        doc.Subjects().SetSubjectHomeFolder(subject, FolderId("Class 3A"));

        if (c.fromFolder)
            ClickFolder("Class 3A");
        else
            Click(frame->GetFoldersView().GetAllItem());
        const std::int32_t row = Page().FindRow(subject);
        ASSERT_GT(row, 0) << c.name;
        SelectRows({row});
        QTreeWidgetItem* target = std::string(c.target) == "All"
                                      ? frame->GetFoldersView().GetAllItem()
                                  : *c.target ? frame->GetFoldersView().FindItem(FolderId(c.target))
                                              : nullptr;
        DropOn(target, c.effect);
        const std::string home = doc.Subjects().GetSubjectHomeFolder(subject);
        EXPECT_EQ(home.empty() ? "" : doc.Subjects().GetFolderName(home), c.home) << c.name;
        EXPECT_EQ(doc.Subjects().IsSubjectInFolder(subject, FolderId("Class 3A")), c.inA) << c.name;
        EXPECT_EQ(doc.Subjects().IsSubjectInFolder(subject, FolderId("Class 3B")), c.inB) << c.name;
        EXPECT_EQ(doc.Subjects().HasRelationship(subject, FolderId("Class 3B")), c.relatedB)
            << c.name;
    }
}

// A damaged block keeps what was done for the identifiers before the fault.
TEST_F(DetailsMode, DamagedDropKeepsEarlierChanges)
{
    const std::string s1 = SubjectById("1002");
    const std::string s2 = SubjectById("1004");
    auto block = WriteItemIdTransfer("", {s1, s2});
    block.resize(block.size() - 3); // the second identifier is cut short
    const std::string a = FolderId("Class 3A");
    const bool done = frame->GetFoldersView().DropSubjects(
        QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())),
        DROPEFFECT_COPY, frame->GetFoldersView().FindItem(a));
    EXPECT_TRUE(done);
    EXPECT_TRUE(doc.Subjects().IsSubjectInFolder(s1, a));
    EXPECT_FALSE(doc.Subjects().IsSubjectInFolder(s2, a));
}

// A related subject shows image 2 and the relationship text as its label
// (the label in italics when that text is empty); editing that cell changes
// the relationship text.
TEST_F(DetailsMode, RelatedSubjectsShowTheirRelationship)
{
    const std::string subject = SubjectById("1001");
    const std::string b = FolderId("Class 3B");
    doc.Subjects().SetSubjectLabel(subject, "Amy A");
    doc.Subjects().AddRelationship(subject, b);
    ClickFolder("Class 3B");
    const std::int32_t row = Page().FindRow(subject);
    ASSERT_GT(row, 0);
    EXPECT_EQ(Grid().GetItemImage(row, 1), 2);
    EXPECT_EQ(Grid().GetItemText(row, Page().GetLabelColumn()), "Amy A");
    EXPECT_TRUE(Grid().GetItemFont(row, Page().GetLabelColumn()).italic());
    Type(row, Page().GetLabelColumn(), "Sister");
    EXPECT_EQ(doc.Subjects().GetRelationship(subject, b), "Sister");
    EXPECT_EQ(doc.Subjects().GetSubjectLabel(subject), "Amy A");
    EXPECT_FALSE(Grid().GetItemFont(row, Page().GetLabelColumn()).italic());
}

// Delete removes subjects from the job in the all listing, only from the
// folder in a folder listing.
TEST_F(DetailsMode, DeleteDependsOnTheListing)
{
    Click(frame->GetFoldersView().GetAllItem());
    SelectRows({1, 2});
    const Strings gone = Page().GetSelectedSubjects();
    {
        ui::ModalHook hook{IDNO};
        ui::ExecuteCommand(*frame, ID_DELETE_ALSO_IMAGES);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Are you sure you want to delete these subjects?");
    }
    EXPECT_EQ(doc.Subjects().GetAllSubjects().GetCount(), 30u);
    {
        ui::ModalHook hook{IDYES};
        Grid().setFocus();
        QTest::keyClick(&Grid(), Qt::Key_Delete);
    }
    EXPECT_EQ(doc.Subjects().GetAllSubjects().GetCount(), 28u);
    EXPECT_EQ(Grid().GetRowCount(false), 29);
    EXPECT_EQ(Grid().GetItemText(28, 0), "28");

    ClickFolder("Class 3B");
    const std::string b = FolderId("Class 3B");
    SelectRows({1});
    const std::string out = Page().GetRowSubject(1);
    {
        ui::ModalHook hook{IDYES};
        ui::ExecuteCommand(*frame, ID_DELETE_ALSO_IMAGES);
        // One subject is named as one.
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "Are you sure you want to remove this subject from the folder?");
    }
    EXPECT_TRUE(doc.Subjects().SubjectExists(out));
    EXPECT_FALSE(doc.Subjects().IsSubjectInFolder(out, b));
    EXPECT_EQ(Page().FindRow(out), -1);
}

// Duplicates carry values and home folder but no label; set home folder
// files a related subject into the folder.
TEST_F(DetailsMode, DuplicateAndSetHomeFolder)
{
    ClickFolder("Class 3A");
    const std::string subject = Page().GetRowSubject(1);
    doc.Subjects().SetSubjectLabel(subject, "Original");
    SelectRows({1});
    ui::ExecuteCommand(*frame, ID_DUPLICATE);
    ASSERT_EQ(Grid().GetRowCount(false), 17);
    const Strings selected = Page().GetSelectedSubjects();
    ASSERT_EQ(selected.size(), 1u);
    const std::string copy = selected[0];
    EXPECT_NE(copy, subject);
    EXPECT_EQ(Value(copy, "Lastname"), Value(subject, "Lastname"));
    EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder(copy), FolderId("Class 3A"));
    EXPECT_EQ(doc.Subjects().GetSubjectLabel(copy), "");

    const std::string other = SubjectById("1002"); // Class 3B
    const std::string a = FolderId("Class 3A");
    doc.Subjects().AddRelationship(other, a);
    Click(frame->GetFoldersView().GetAllItem());
    ClickFolder("Class 3A");
    SelectRows({Page().FindRow(other)});
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_SET_HOME_FOLDER));
    EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder(other), a);
    EXPECT_TRUE(doc.Subjects().IsSubjectInFolder(other, a));
    EXPECT_FALSE(doc.Subjects().HasRelationship(other, a));
}

// Retouching is checked while the selected subject is marked for it, and
// a marked subject's row header shows the retouch picture: toggled by the
// command, set from elsewhere, and after the grid fills again.
TEST_F(DetailsMode, RetouchingIsCheckedAndMarksTheRowHeader)
{
    Click(frame->GetFoldersView().GetAllItem());
    const auto checked = [&] {
        ui::CCmdUI state(ID_RETOUCH);
        ui::UpdateCommandUI(*frame, state);
        EXPECT_TRUE(state.IsEnabled());
        return state.IsChecked();
    };
    const auto marked = [&](const std::string& subject) {
        const std::int32_t row = Page().FindRow(subject);
        EXPECT_GT(row, 0);
        return Grid().GetItemImage(row, 0) == CDetailsDataItemsPage::kRetouchImage;
    };
    const std::string third = Page().GetRowSubject(3), fourth = Page().GetRowSubject(4);
    SelectRows({3});
    EXPECT_FALSE(checked());
    EXPECT_FALSE(marked(third));

    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_RETOUCH));
    EXPECT_TRUE(doc.Subjects().GetSubjectRetouch(third));
    EXPECT_TRUE(checked());
    EXPECT_TRUE(marked(third));
    EXPECT_FALSE(marked(fourth));
    SelectRows({4});
    EXPECT_FALSE(checked());

    doc.Subjects().SetSubjectRetouch(fourth, true);
    EXPECT_TRUE(checked());
    EXPECT_TRUE(marked(fourth));
    ClickFolder("Class 3A");
    Click(frame->GetFoldersView().GetAllItem());
    EXPECT_TRUE(marked(third));
    EXPECT_TRUE(marked(fourth));

    SelectRows({Page().FindRow(third)});
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_RETOUCH));
    EXPECT_FALSE(checked());
    EXPECT_FALSE(marked(third));
    EXPECT_TRUE(marked(fourth));
}

// New, rename and delete of folders from the tree, with the document's
// events in order.
TEST_F(DetailsMode, FoldersAreMadeRenamedAndDeleted)
{
    ClickFolder("Class 3A");
    QTreeWidgetItem* before = Tree().currentItem();
    EventLog log(&doc);
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_FOLDER_NEW));
    const SharedStringVector children = doc.Subjects().GetChildFolders(FolderId("Class 3A"));
    ASSERT_EQ(children.GetCount(), 1u);
    const std::string made = children.GetAt(0);
    EXPECT_EQ(log.events.front(), "AddFolderEvent " + made);
    // The new folder's label is open for its name.
    auto* edit = Tree().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText("Group 1");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(doc.Subjects().GetFolderName(made), "Group 1");
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(Strings(log.events.end() - 2, log.events.end()),
              Strings({"RenameFolderEvent " + made, "FolderEvent"}));
    EXPECT_EQ(Tree().currentItem(), before) << "the item selected before comes back";

    // Escape on a new folder leaves it without a name.
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_FOLDER_NEW));
    edit = Tree().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(doc.Subjects().GetChildFolders(FolderId("Class 3A")).GetCount(), 2u);

    frame->GetFoldersView().SelectFolder(made);
    Tree().setFocus();
    {
        ui::ModalHook hook{IDYES};
        log.events.clear();
        ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_DELETE));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Are you sure you want to delete this folder?");
    }
    EXPECT_FALSE(doc.Subjects().FolderExists(made));
    EXPECT_EQ(frame->GetFoldersView().FindItem(made), nullptr);
    EXPECT_EQ(log.events.front(), "RemoveFolderEvent " + made);
}

// A folder's name is one line of what typing enters, by the tree's editor
// (where a paste keeps control characters) and by any other road.
TEST_F(DetailsMode, AFolderNameIsOneLineOfWhatTypingEnters)
{
    ClickFolder("Class 3A");
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_FOLDER_NEW));
    const SharedStringVector children = doc.Subjects().GetChildFolders(FolderId("Class 3A"));
    ASSERT_EQ(children.GetCount(), 1u);
    const std::string made = children.GetAt(0);
    auto* edit = Tree().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText("Gro\aup\t2");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(doc.Subjects().GetFolderName(made), "Group 2");
    EXPECT_EQ(frame->GetFoldersView().FindItem(made)->text(0), "Group 2");

    doc.Subjects().RenameFolder(made, "Class\r\n4\x1B");
    EXPECT_EQ(doc.Subjects().GetFolderName(made), "Class 4");
    EXPECT_EQ(frame->GetFoldersView().FindItem(made)->text(0), "Class 4");
}

// With nothing chosen in the tree, a new folder stays chosen once named, and
// the subjects page lists it with its empty row, ready for the first person.
TEST_F(DetailsMode, ANewFolderMadeWithNothingChosenIsListedOnceNamed)
{
    Tree().clearSelection();
    Tree().setCurrentItem(nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_FOLDER_NEW));
    auto* edit = Tree().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText("Class 5C");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    const std::string made = FolderId("Class 5C");
    EXPECT_EQ(Tree().currentItem(), frame->GetFoldersView().FindItem(made));
    EXPECT_EQ(Page().GetShownFolder(), made);
}

// Deleting a folder from the tree leaves its sub-folders, with their own,
// under the deleted folder's parent.
TEST_F(DetailsMode, DeletingAFolderMovesItsSubFoldersUpInTheTree)
{
    CDetailsFoldersView& view = frame->GetFoldersView();
    const std::string a = FolderId("Class 3A");
    const std::string parent = doc.Subjects().GetParentFolder(a);
    const std::string team = doc.Subjects().NewFolder(a, "Team", {});
    const std::string pair = doc.Subjects().NewFolder(team, "Pair", {});
    view.SelectFolder(a);
    {
        ui::ModalHook hook{IDYES};
        view.OnDeleteFolder();
    }
    EXPECT_FALSE(doc.Subjects().FolderExists(a));
    EXPECT_EQ(view.FindItem(a), nullptr);
    ASSERT_NE(view.FindItem(team), nullptr);
    ASSERT_NE(view.FindItem(pair), nullptr);
    EXPECT_EQ(view.FindItem(team)->parent(), view.FindItem(parent));
    EXPECT_EQ(view.FindItem(pair)->parent(), view.FindItem(team));
    EXPECT_EQ(doc.Subjects().GetParentFolder(team), parent);
}

// Dragging a folder in the tree moves it; onto its own parent nothing
// happens, onto its own descendant it only beeps.
TEST_F(DetailsMode, FolderDragsMoveFolders)
{
    const std::string a = FolderId("Class 3A");
    const std::string b = FolderId("Class 3B");
    CDetailsFoldersView& view = frame->GetFoldersView();
    EventLog log(&doc);
    view.DropFolder(b, view.GetFoldersItem());
    EXPECT_TRUE(log.events.empty());
    view.DropFolder(b, view.FindItem(a));
    EXPECT_EQ(doc.Subjects().GetParentFolder(b), a);
    EXPECT_EQ(view.FindItem(b)->parent(), view.FindItem(a));
    EXPECT_EQ(log.events.front(), "MoveFolderEvent " + b + " - " + a);
    EXPECT_EQ(Tree().currentItem(), view.FindItem(b));
    log.events.clear();
    view.DropFolder(a, view.FindItem(b));
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(doc.Subjects().GetParentFolder(b), a);
}

// A subject chosen in another mode is shown when the mode becomes active;
// barcodes find subjects by their unique value.
TEST_F(DetailsMode, PendingSubjectsAndBarcodes)
{
    const std::string subject = SubjectById("1004"); // Class 3B
    frame->Deactivate();
    doc.FireDocumentEvent(ItemSelectEvent(0, subject));
    EXPECT_EQ(frame->GetPendingSubject(), subject);
    frame->Activate();
    EXPECT_EQ(frame->GetPendingSubject(), "");
    EXPECT_EQ(Tree().currentItem(), frame->GetFoldersView().FindItem(FolderId("Class 3B")));
    EXPECT_EQ(Page().GetSelectedSubjects(), Strings{subject});

    // With "All" selected the tree stays there.
    Click(frame->GetFoldersView().GetAllItem());
    const std::string other = SubjectById("1005");
    frame->OnEvent(nullptr, BCSubjectEvent("1005"));
    EXPECT_EQ(Tree().currentItem(), frame->GetFoldersView().GetAllItem());
    EXPECT_EQ(Page().GetSelectedSubjects(), Strings{other});
    EXPECT_EQ(beeps, 0);
    frame->OnEvent(nullptr, BCSubjectEvent("9999"));
    EXPECT_EQ(beeps, 1);

    // A removed pending subject is forgotten.
    frame->Deactivate();
    doc.FireDocumentEvent(ItemSelectEvent(0, subject));
    doc.Subjects().RemoveSubject(subject);
    EXPECT_EQ(frame->GetPendingSubject(), "");
    frame->OnEvent(nullptr, BCSubjectEvent("1005"));
    EXPECT_EQ(beeps, 1) << "barcodes only reach the active mode";
}

// A scanned "field%value" sets the value of every chosen subject as typing
// it into the field's cell would; a value typing could not enter there, or a
// field that is not there, changes no subject: one beep for the scan.
TEST_F(DetailsMode, AScannedValueGoesInAsTypingWouldEnterIt)
{
    DefaultDetailSetup setup = JobSetup();
    setup.subjectFields.Add({"AGE", "Age", dftInteger, "", "", dskNone});
    doc.Subjects().ApplyDetailSetup(setup);
    ClickFolder("Class 3A");
    Page().OnSelectAll();
    const Strings chosen = Page().GetSelectedSubjects();
    ASSERT_GE(chosen.size(), 2u);
    const auto scan = [this](const char* code) { Page().OnEvent(nullptr, BCDetailsEvent(code)); };
    // Each chosen subject's age: its number, "" for none, or "text " and a text.
    const auto ages = [&] {
        Strings out;
        for (const std::string& subject : chosen) {
            const Variant& age = doc.Subjects().GetSubjectValue(subject, FieldId("Age"));
            out.push_back(age.vt() == VT_I4      ? std::to_string(age.lVal())
                          : age.vt() == VT_EMPTY ? ""
                                                 : "text " + DetailValueToText(age));
        }
        return out;
    };
    scan("Age% 7 ");
    EXPECT_EQ(ages(), Strings(chosen.size(), "7"));
    EXPECT_EQ(beeps, 0);
    for (const char* refused : {"Age%12abc", "Age%1-2", "Age%\a", "Nofield%3"}) {
        SCOPED_TRACE(refused);
        const int before = beeps;
        scan(refused);
        EXPECT_EQ(beeps, before + 1);
        EXPECT_EQ(ages(), Strings(chosen.size(), "7"));
    }
    scan("Lastname%Le\ae");
    EXPECT_EQ(Value(chosen.front(), "Lastname"), "Lee");
    EXPECT_EQ(Value(chosen.back(), "Lastname"), "Lee");
    EXPECT_EQ(beeps, 4);
}

// Values of the job file and of folders are edited in the other-details
// pane; clearing one removes it.
TEST_F(DetailsMode, OtherDetailsStoreFolderValues)
{
    DefaultDetailSetup setup = JobSetup();
    setup.folderFields.Add({"T", "Teacher", dftText, "", "", dskNone});
    doc.Subjects().ApplyDetailSetup(setup);
    ClickFolder("Class 3A");
    CGridCtrl& grid = frame->GetOtherDetailsView().GetGrid();
    ASSERT_EQ(grid.GetRowCount(false), 2);
    EXPECT_EQ(grid.GetItemText(1, 1), "Teacher");
    grid.setFocus();
    grid.SetFocusCell(1, 2);
    QTest::keyClick(&grid, 'M');
    ASSERT_NE(grid.GetEditor(), nullptr);
    QTest::keyClicks(grid.GetEditor(), "s Park");
    QTest::keyClick(grid.GetEditor(), Qt::Key_Return);
    const Variant& value = doc.Subjects().GetFolderValue(FolderId("Class 3A"), "T");
    ASSERT_EQ(value.vt(), VT_BSTR);
    EXPECT_EQ(value.bstrVal().ToUtf8(), "Ms Park");

    doc.Subjects().RemoveFolder(FolderId("Class 3A"));
    EXPECT_EQ(frame->GetOtherDetailsView().GetMode(), COtherDetailsView::Mode::None);
    EXPECT_EQ(Page().GetMode(), CDetailsDataItemsPage::Mode::None);
}

// The import command ends with what arrived, since the grid shows no
// subjects until a folder is chosen; a file that gives nothing says so.
TEST_F(DetailsMode, TextImportCommandTellsWhatArrived)
{
    const std::string empty = dir.file("empty.txt");
    testsupport::WriteFileBytes(empty, "");
    const std::string classList = VELMOR_TEST_DATA "/subjects/class30.txt";
    const auto importCommand = [&](const std::string& path) {
        ui::ModalHook hook([&](const ui::ModalQuestion& question) {
            if (std::holds_alternative<ui::FileDialogQuestion>(question))
                return std::optional<ui::ModalAnswer>(ui::ModalAnswer{IDOK, {path}});
            return std::optional<ui::ModalAnswer>();
        });
        AskAndImportTextFile(doc);
        Strings texts;
        for (const ui::MessageBoxQuestion& box : hook.MessageBoxes())
            texts.push_back(box.text);
        return texts;
    };
    EXPECT_EQ(importCommand(empty), Strings{"No subjects were imported: the file holds none."});
    EXPECT_EQ(importCommand(classList),
              Strings{"Import finished: 0 new subjects, 30 existing subjects found in the file."});

    doc.CloseJob();
    ASSERT_TRUE(doc.NewJob());
    EXPECT_EQ(importCommand(classList),
              Strings{"Import finished: 30 new subjects, 0 existing subjects found in the file."});
    EXPECT_EQ(doc.Subjects().GetAllSubjects().GetCount(), 30u);
    EXPECT_EQ(Page().GetMode(), CDetailsDataItemsPage::Mode::None) << "nothing is chosen yet";
}

// A yes/no value that was never set toggles as "no": the first click ticks
// it; a folder whose box was not touched still stores nothing.
TEST_F(DetailsMode, UnsetYesNoValueTogglesFromNo)
{
    DefaultDetailSetup setup = JobSetup();
    setup.folderFields.Add({"P", "Paid", dftYesNo, "", "", dskNone});
    doc.Subjects().ApplyDetailSetup(setup);
    ClickFolder("Class 3A");
    CGridCtrl& grid = frame->GetOtherDetailsView().GetGrid();
    ASSERT_EQ(grid.GetRowCount(false), 2);
    EXPECT_EQ(grid.GetItemKind(1, 2), GCK_CHECKBOX);
    EXPECT_TRUE(doc.Subjects().GetFolderValue(FolderId("Class 3A"), "P").IsEmpty());

    grid.SetFocusCell(1, 2);
    grid.EditCell(1, 2, GVK_LBUTTON);
    const auto paid = [&] {
        const Variant& v = doc.Subjects().GetFolderValue(FolderId("Class 3A"), "P");
        return v.vt() == VT_BOOL ? std::string(v.boolVal() ? "yes" : "no") : std::string();
    };
    EXPECT_EQ(paid(), "yes");
    grid.EditCell(1, 2, GVK_SPACE);
    EXPECT_EQ(paid(), "no");

    ClickFolder("Class 3B");
    EXPECT_TRUE(doc.Subjects().GetFolderValue(FolderId("Class 3B"), "P").IsEmpty());
    frame->GetOtherDetailsView().Refresh();
    EXPECT_TRUE(doc.Subjects().GetFolderValue(FolderId("Class 3B"), "P").IsEmpty());
}

// A graphic cell shows the graphic's file and edits through the graphic
// editor.
TEST_F(DetailsMode, GraphicCellsEditThroughTheGraphicEditor)
{
    EXPECT_EQ(GraphicCellText(""), "...");
    EXPECT_EQ(GraphicCellText("logo.png"), "logo.png");
    EXPECT_EQ(GraphicCellText("C:\\art\\logo.png"), "...\\logo.png");
    EXPECT_EQ(GraphicCellText("/srv/art/crest.jpg"), "...\\crest.jpg");

    DefaultDetailSetup setup = JobSetup();
    setup.subjectFields.Add({"G", "Badge", dftGraphic, "", "", dskNone});
    doc.Subjects().ApplyDetailSetup(setup);
    Click(frame->GetFoldersView().GetAllItem());
    const std::int32_t column = Page().FindFieldColumn("G");
    ASSERT_GT(column, 0);
    EXPECT_EQ(Grid().GetItemKind(1, column), GCK_OWNERDRAW);
    // The frame looks the file up in the job's graphics.
    doc.Images().SetGraphic(
        "crest",
        GraphicImage::FromBitmap(testsupport::BitmapOf(QImage(4, 4, QImage::Format_RGB32)).get()),
        "/art/crest.png");
    Page().SetGraphicEditor([](const std::string& name) -> std::optional<std::string> {
        return name.empty() ? std::optional<std::string>("crest") : std::nullopt;
    });
    const std::string subject = Page().GetRowSubject(1);
    Grid().EnsureVisible(1, column);
    Grid().SetFocusCell(1, column);
    Grid().EditCell(1, column, GVK_LBUTTON);
    const Variant& value = doc.Subjects().GetSubjectValue(subject, "G");
    ASSERT_EQ(value.vt(), VT_BSTR);
    EXPECT_EQ(value.bstrVal().ToUtf8(), "crest");
    EXPECT_EQ(Grid().GetItemText(1, column), "...\\crest.png");
}

// The pane sizes are kept, each splitter in its own section, for the next
// frame.
TEST_F(DetailsMode, SplitterSizesLastAcrossRuns)
{
    frame->layout()->activate();
    frame->GetOuterSplitter().SetColumnInfo(0, 321, 40);
    frame->GetInnerSplitter().SetRowInfo(0, 210, 30);
    frame->GetOuterSplitter().RecalcLayout();
    frame->GetInnerSplitter().RecalcLayout();
    frame->SaveLayout();
    CDetailsFrame next(&doc);
    next.resize(1000, 640);
    next.show();
    next.layout()->activate();
    int size = 0, minimum = 0;
    next.GetOuterSplitter().GetColumnInfo(0, size, minimum);
    EXPECT_EQ(size, 321);
    EXPECT_EQ(minimum, 40);
    next.GetInnerSplitter().GetRowInfo(0, size, minimum);
    EXPECT_EQ(size, 210);
    EXPECT_EQ(minimum, 30);
}

// The mode with the class list of 30 pupils, all subjects listed.
TEST_F(DetailsMode, LooksAsReviewed)
{
    frame->resize(900, 560);
    frame->layout()->activate();
    // Pane sizes as a first run gives them; other tests keep theirs.
    frame->GetOuterSplitter().SetColumnInfo(0, 300, 80);
    frame->GetInnerSplitter().SetRowInfo(0, 330, 80);
    frame->GetOuterSplitter().RecalcLayout();
    frame->GetInnerSplitter().RecalcLayout();
    Click(frame->GetFoldersView().GetAllItem());
    QApplication::processEvents();
    EXPECT_TRUE(testsupport::MatchesGolden(
        frame->grab().toImage(), VELMOR_TEST_DATA "/subjects/details_mode_30.png", 8, 400));
}

// A frame that is made and closed without ever being shown (the program
// started in another mode) keeps no pane sizes: the next frame lays its
// panes out as on a first run instead of restoring empty ones.
TEST_F(DetailsMode, AFrameNeverShownKeepsNoPaneSizes)
{
    WriteProfileString("Details Frame\\Split 1\\", nullptr, nullptr);
    WriteProfileString("Details Frame\\Split 2\\", nullptr, nullptr);
    {
        CDetailsFrame hidden(&doc);
        hidden.SaveLayout();
    }
    EXPECT_EQ(GetProfileInt("Details Frame\\Split 1\\", "Col0 Size", -1), UINT(-1));
    EXPECT_EQ(GetProfileInt("Details Frame\\Split 2\\", "Row0 Size", -1), UINT(-1));
    CDetailsFrame next(&doc);
    next.resize(900, 600);
    next.show();
    next.layout()->activate();
    int size = 0, minimum = 0;
    next.GetInnerSplitter().GetRowInfo(0, size, minimum);
    EXPECT_GT(size, 0);
}

namespace {

// A right click over the cell, as the user gives it.
void RightClick(CGridCtrl& grid, std::int32_t row, std::int32_t column)
{
    grid.EnsureVisible(row, column);
    Rect cell;
    ASSERT_TRUE(grid.GetCellBounds(row, column, &cell));
    const QPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid.viewport(), &event);
}

// A left click on the cell (a row heading with column 0), the keys held.
void LeftClick(CGridCtrl& grid, std::int32_t row, std::int32_t column,
               Qt::KeyboardModifiers keys = {})
{
    grid.EnsureVisible(row, column);
    Rect cell;
    ASSERT_TRUE(grid.GetCellBounds(row, column, &cell));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, keys,
                      QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
}

} // namespace

// The subjects grid's context menu holds the page's commands, those that
// no menu lists among them, and cut, copy and paste; the mode's keys for
// the clipboard reach the grid that has the focus.
TEST_F(DetailsMode, TheGridsContextMenusReachTheirCommands)
{
    if (!ListAllWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    testsupport::ContextMenuChoice choice;
    ui::ContextMenuChooserScope chooser(choice.Chooser());

    // A right click selects the row under it and takes the focus.
    choice.choose = ID_RETOUCH;
    RightClick(Grid(), 3, last);
    ASSERT_EQ(choice.shown, 1);
    EXPECT_TRUE(Grid().hasFocus());
    const std::string third = Page().GetRowSubject(3);
    EXPECT_EQ(Page().GetSelectedSubjects(), Strings{third});
    EXPECT_TRUE(doc.Subjects().GetSubjectRetouch(third));
    for (const UINT id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_SELECT_ALL, ID_DELETE, ID_DUPLICATE,
                          ID_RETOUCH, ID_DOUBLE_ENTRY, ID_POPULATE_FIELD, ID_CHANGE_FIELD_CASE})
        EXPECT_TRUE(choice.Enabled(id)) << id;
    // No image is linked to a subject: nothing offers to take them along.
    for (const UINT id : {ID_DELETE_ALSO_IMAGES, ID_DUPLICATE_ALSO_IMAGES})
        EXPECT_FALSE(choice.offered.contains(id)) << id;
    EXPECT_FALSE(choice.Enabled(ID_SET_HOME_FOLDER)); // listing all, no folder shown
    ASSERT_TRUE(choice.offered.contains(ID_EDIT_PASTE));

    choice.choose = ID_DOUBLE_ENTRY;
    RightClick(Grid(), 3, last);
    EXPECT_TRUE(Page().IsDoubleEntry());
    RightClick(Grid(), 3, last);
    EXPECT_FALSE(Page().IsDoubleEntry());

    choice.choose = ID_DUPLICATE;
    RightClick(Grid(), 3, last);
    EXPECT_EQ(doc.Subjects().GetAllSubjects().GetCount(), 31u);
    {
        ui::ModalHook yes{IDYES};
        choice.choose = ID_DELETE;
        RightClick(Grid(), 5, last);
        EXPECT_EQ(yes.MessageBoxes().size(), 1u);
    }
    EXPECT_EQ(doc.Subjects().GetAllSubjects().GetCount(), 30u);

    // Copy the row's texts, paste them over another row's first cells.
    const std::string name = Grid().GetItemText(2, last);
    choice.choose = ID_EDIT_COPY;
    RightClick(Grid(), 2, last);
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_NE(copied.find(name), std::string::npos) << copied;
    // Ctrl+V (the mode's key) with a single text at a focused cell.
    QApplication::clipboard()->setText("Zeller");
    const std::string fourth = Page().GetRowSubject(4);
    Grid().SetFocusCell(4, last);
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    EXPECT_EQ(Value(fourth, "Lastname"), "Zeller");
    // Cut empties the selected row's values and keeps them on the clipboard.
    choice.choose = ID_EDIT_CUT;
    RightClick(Grid(), Page().FindRow(fourth), last);
    EXPECT_EQ(Value(fourth, "Lastname"), "");
    EXPECT_NE(QApplication::clipboard()->text().toStdString().find("Zeller"), std::string::npos);

    // The other-details grid has cut, copy and paste of its own values.
    ClickFolder("Class 3A");
    DefaultDetailSetup setup = JobSetup();
    setup.folderFields.Add({"T", "Teacher", dftText, "", "", dskNone});
    doc.Subjects().ApplyDetailSetup(setup);
    ClickFolder("Class 3B");
    ClickFolder("Class 3A");
    CGridCtrl& other = frame->GetOtherDetailsView().GetGrid();
    QApplication::clipboard()->setText("Ms Park");
    choice.choose = ID_EDIT_PASTE;
    other.SetFocusCell(1, 2);
    RightClick(other, 1, 2);
    EXPECT_EQ(choice.offered.size(), 3u);
    const Variant& value = doc.Subjects().GetFolderValue(FolderId("Class 3A"), "T");
    ASSERT_EQ(value.vt(), VT_BSTR);
    EXPECT_EQ(value.bstrVal().ToUtf8(), "Ms Park");
    QApplication::clipboard()->clear();
    choice.choose = ID_EDIT_COPY;
    RightClick(other, 1, 2);
    EXPECT_EQ(QApplication::clipboard()->text(), "Teacher\tMs Park");
    QApplication::clipboard()->clear();
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_COPY)); // Ctrl+C where the focus is
    EXPECT_EQ(QApplication::clipboard()->text(), "Teacher\tMs Park");
    EXPECT_FALSE(Grid().hasFocus());

    // The mode's keys: Cut, Copy and Paste, in both spellings.
    const std::optional<ui::AcceleratorTable> keys = ui::LoadAccelerators(IDR_MODE_DETAILS);
    ASSERT_TRUE(keys.has_value());
    for (const ui::Accelerator& key :
         {ui::Accelerator{"Ctrl+X", ID_EDIT_CUT}, ui::Accelerator{"Shift+Del", ID_EDIT_CUT},
          ui::Accelerator{"Ctrl+C", ID_EDIT_COPY}, ui::Accelerator{"Ctrl+Ins", ID_EDIT_COPY},
          ui::Accelerator{"Ctrl+V", ID_EDIT_PASTE}, ui::Accelerator{"Shift+Ins", ID_EDIT_PASTE}})
        EXPECT_NE(std::ranges::find(*keys, key), keys->end()) << key.key;
}

// The menu key opens the subjects grid's menu on the chosen row, wherever
// the mouse is: Delete takes that row's person and no other.
TEST_F(DetailsMode, TheMenuKeyActsOnTheChosenRow)
{
    if (!ListAllWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    Rect cell;
    ASSERT_TRUE(Grid().GetCellBounds(2, last, &cell));
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {},
                      QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    const std::string second = Page().GetRowSubject(2);
    ASSERT_EQ(Page().GetSelectedSubjects(), Strings{second});

    testsupport::ContextMenuChoice choice;
    ui::ContextMenuChooserScope chooser(choice.Chooser());
    choice.choose = ID_DELETE;
    ui::ModalHook yes{IDYES};
    // Qt gives the middle of the grid for the menu key.
    const QPoint middle(Grid().width() / 2, Grid().height() / 2);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, middle, Grid().mapToGlobal(middle));
    QApplication::sendEvent(&Grid(), &key);
    ASSERT_EQ(choice.shown, 1);
    EXPECT_EQ(doc.Subjects().GetAllSubjects().GetCount(), 29u);
    EXPECT_EQ(Page().FindRow(second), -1);
}

// A paste at rows chosen by their headings, by the keys or the menu key's
// menu, fills the chosen person's fields from the first one on, never the
// read-only folder cell nor the first person in view.
TEST_F(DetailsMode, PastesAtChosenRowsFillThatPersonsFields)
{
    if (!ListAllWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    const std::int32_t first = Page().GetFirstFieldColumn();
    // The person's values of the first three field columns.
    const auto fields = [this, first](const std::string& subject) {
        Strings values;
        for (std::int32_t column = first; column < first + 3; ++column) {
            const Variant& value = doc.Subjects().GetSubjectValue(
                subject, DetailCellText(Grid().GetColumnData(column)));
            values.push_back(value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : "");
        }
        return values;
    };
    const std::string topmost = Page().GetRowSubject(1);
    const Strings topmostFields = fields(topmost);
    const std::string folder16 = Grid().GetItemText(16, 1);
    testsupport::ContextMenuChoice choice;
    ui::ContextMenuChooserScope chooser(choice.Chooser());
    choice.choose = ID_EDIT_PASTE;
    const auto menuKey = [this] {
        const QPoint middle(Grid().width() / 2, Grid().height() / 2);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, middle, Grid().mapToGlobal(middle));
        QApplication::sendEvent(&Grid(), &key);
    };

    // Ctrl+V at row 16 chosen by its heading.
    const std::string sixteenth = Page().GetRowSubject(16);
    LeftClick(Grid(), 16, 0);
    ASSERT_EQ(Page().GetSelectedSubjects(), Strings{sixteenth});
    QApplication::clipboard()->setText("Fox, Jr.\t\tG-77");
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    EXPECT_EQ(fields(sixteenth), (Strings{"Fox, Jr.", "", "G-77"}));
    EXPECT_EQ(Grid().GetItemText(16, 1), folder16);

    // The menu key's Paste at row 17 chosen by its heading.
    const std::string seventeenth = Page().GetRowSubject(17);
    LeftClick(Grid(), 17, 0);
    QApplication::clipboard()->setText("Gray\tAnn\t1101");
    menuKey();
    ASSERT_EQ(choice.shown, 1);
    EXPECT_EQ(fields(seventeenth), (Strings{"Gray", "Ann", "1101"}));

    // Row 9 chosen with Ctrl and taken out again: row 5 stays chosen
    // without a focus cell, and takes the paste by either road.
    const std::string fifth = Page().GetRowSubject(5);
    LeftClick(Grid(), 5, 0);
    LeftClick(Grid(), 9, 0, Qt::ControlModifier);
    LeftClick(Grid(), 9, 0, Qt::ControlModifier);
    ASSERT_EQ(Page().GetSelectedSubjects(), Strings{fifth});
    ASSERT_EQ(Grid().GetFocusCell(), (GridCellRef{-1, -1}));
    QApplication::clipboard()->setText("PASTED\tX");
    menuKey();
    ASSERT_EQ(choice.shown, 2);
    EXPECT_EQ(fields(fifth)[0], "PASTED");
    EXPECT_EQ(fields(fifth)[1], "X");
    QApplication::clipboard()->setText("Again");
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    EXPECT_EQ(fields(fifth)[0], "Again");
    EXPECT_EQ(fields(topmost), topmostFields);
    EXPECT_EQ(beeps, 0);
}

// A right click on a row's heading chooses that person for the menu, as a
// left click on the heading does: its Paste and Delete act on that row,
// never on the person chosen before. The other-details grid's Cut and
// Paste likewise act on the field whose heading was clicked.
TEST_F(DetailsMode, TheMenuOfARowsHeadingActsOnThatRow)
{
    if (!ListAllWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    testsupport::ContextMenuChoice choice;
    ui::ContextMenuChooserScope chooser(choice.Chooser());

    const std::string third = Page().GetRowSubject(3);
    const std::string thirdName = Value(third, "Lastname");
    const std::string sixteenth = Page().GetRowSubject(16);
    LeftClick(Grid(), 3, last);
    QApplication::clipboard()->setText("PASTED\tX");
    choice.choose = ID_EDIT_PASTE;
    RightClick(Grid(), 16, 0);
    ASSERT_EQ(choice.shown, 1);
    EXPECT_EQ(Page().GetSelectedSubjects(), Strings{sixteenth});
    EXPECT_EQ(Value(sixteenth, "Lastname"), "PASTED");
    EXPECT_EQ(Value(sixteenth, "Firstname"), "X");
    EXPECT_EQ(Value(third, "Lastname"), thirdName);

    LeftClick(Grid(), 3, last);
    {
        ui::ModalHook yes{IDYES};
        choice.choose = ID_DELETE;
        RightClick(Grid(), 16, 0);
        EXPECT_EQ(yes.MessageBoxes().size(), 1u);
    }
    EXPECT_EQ(doc.Subjects().GetAllSubjects().GetCount(), 29u);
    EXPECT_FALSE(doc.Subjects().SubjectExists(sixteenth));
    EXPECT_TRUE(doc.Subjects().SubjectExists(third));
    EXPECT_EQ(beeps, 0);

    // A folder's fields: Teacher in row 1, Room in row 2.
    ClickFolder("Class 3A");
    DefaultDetailSetup setup = JobSetup();
    setup.folderFields.Add({"T", "Teacher", dftText, "", "", dskNone});
    setup.folderFields.Add({"R", "Room", dftText, "", "", dskNone});
    doc.Subjects().ApplyDetailSetup(setup);
    ClickFolder("Class 3B");
    ClickFolder("Class 3A");
    CGridCtrl& other = frame->GetOtherDetailsView().GetGrid();
    const auto folderValue = [this](const char* field) {
        const Variant& value = doc.Subjects().GetFolderValue(FolderId("Class 3A"), field);
        return value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : std::string();
    };
    choice.choose = ID_EDIT_PASTE;
    LeftClick(other, 2, 2);
    QApplication::clipboard()->setText("Ms Park");
    RightClick(other, 1, 0);
    LeftClick(other, 1, 2);
    QApplication::clipboard()->setText("B12");
    RightClick(other, 2, 0);
    EXPECT_EQ(folderValue("T"), "Ms Park");
    EXPECT_EQ(folderValue("R"), "B12");
    choice.choose = ID_EDIT_CUT;
    LeftClick(other, 1, 2);
    RightClick(other, 2, 0);
    EXPECT_EQ(other.GetSelectedRows(), (std::set<std::int32_t>{2}));
    EXPECT_EQ(folderValue("T"), "Ms Park");
    EXPECT_EQ(folderValue("R"), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "Room\tB12");
}

// The menu of a cell inside the choice acts where the user pointed: its
// Paste starts at that cell, or at the row's first field for the Folder
// cell, while its Delete still takes every chosen person.
TEST_F(DetailsMode, TheMenuOfACellInsideTheChoicePastesThere)
{
    if (!ListAllWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    const std::int32_t id = Page().FindFieldColumn(FieldId("ID"));
    testsupport::ContextMenuChoice choice;
    ui::ContextMenuChooserScope chooser(choice.Chooser());
    choice.choose = ID_EDIT_PASTE;

    Strings chosen;
    for (std::int32_t row = 5; row <= 8; ++row)
        chosen.push_back(Page().GetRowSubject(row));
    const std::string eighthName = Value(chosen[3], "Lastname");
    LeftClick(Grid(), 5, 0);
    LeftClick(Grid(), 8, 0, Qt::ShiftModifier);
    ASSERT_EQ(Page().GetSelectedSubjects(), chosen);
    QApplication::clipboard()->setText("Gray\tAnn");
    RightClick(Grid(), 6, 1);
    EXPECT_EQ(Value(chosen[1], "Lastname"), "Gray");
    EXPECT_EQ(Value(chosen[1], "Firstname"), "Ann");
    EXPECT_EQ(Value(chosen[3], "Lastname"), eighthName);
    QApplication::clipboard()->setText("G-7");
    RightClick(Grid(), 7, id);
    EXPECT_EQ(Value(chosen[2], "ID"), "G-7");
    EXPECT_EQ(Value(chosen[3], "Lastname"), eighthName);
    EXPECT_EQ(Page().GetSelectedSubjects(), chosen);

    {
        ui::ModalHook yes{IDYES};
        choice.choose = ID_DELETE;
        RightClick(Grid(), 6, last);
    }
    for (const std::string& subject : chosen)
        EXPECT_FALSE(doc.Subjects().SubjectExists(subject));

    const std::string fourteenth = Page().GetRowSubject(14);
    const std::string name = Value(fourteenth, "Lastname");
    choice.choose = ID_EDIT_PASTE;
    LeftClick(Grid(), 14, last);
    QApplication::clipboard()->setText("NEWID");
    RightClick(Grid(), 14, id);
    EXPECT_EQ(Value(fourteenth, "ID"), "NEWID");
    EXPECT_EQ(Value(fourteenth, "Lastname"), name);
    EXPECT_EQ(choice.shown, 4);
    EXPECT_EQ(beeps, 0);
}

// A paste at a person's folder cell (the read-only first cell of the row,
// clicked or right-clicked) fills that person's fields from the first on.
// A spreadsheet line of the columns with a heading (Folder, the fields,
// Label) fills a row chosen by its heading, or the empty last row, from the
// folder cell on; at a clicked field it goes from that field.
TEST_F(DetailsMode, PastesAtTheFolderCellOrOfHeadedColumnsKeepTheirColumns)
{
    if (!ListAllWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    testsupport::ContextMenuChoice choice;
    ui::ContextMenuChooserScope chooser(choice.Chooser());
    choice.choose = ID_EDIT_PASTE;
    const auto fields = [this](const std::string& subject) {
        return Strings{Value(subject, "Lastname"), Value(subject, "Firstname"),
                       Value(subject, "ID")};
    };

    const std::string seventh = Page().GetRowSubject(7);
    const std::string folder7 = Grid().GetItemText(7, 1);
    LeftClick(Grid(), 7, 1);
    QApplication::clipboard()->setText("Fox, Jr.\t\tG-77");
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    EXPECT_EQ(fields(seventh), (Strings{"Fox, Jr.", "", "G-77"}));
    EXPECT_EQ(Grid().GetItemText(7, 1), folder7);
    const std::string eighth = Page().GetRowSubject(8);
    QApplication::clipboard()->setText("Gray\tAnn\t1188");
    RightClick(Grid(), 8, 1);
    ASSERT_EQ(choice.shown, 1);
    EXPECT_EQ(fields(eighth), (Strings{"Gray", "Ann", "1188"}));

    // Folder, every field, Label: one column fewer than the grid's last,
    // which has no heading.
    const std::int32_t headed = Grid().GetColumnCount() - 2;
    ASSERT_EQ(Grid().GetItemText(0, headed + 1), "");
    const auto copyLine = [headed](const std::string& id) {
        std::string line = "3B\tSheet6\tSix\t" + id;
        for (std::int32_t column = 5; column < headed; ++column)
            line += '\t';
        QApplication::clipboard()->setText(QString::fromStdString(line + "\tL6"));
    };
    // "3B" is no folder of the job: after each such paste one message says
    // so and where the person is.
    ui::ModalHook ok{IDOK};
    copyLine("1106");
    const std::string tenth = Page().GetRowSubject(10);
    LeftClick(Grid(), 10, 0);
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    EXPECT_EQ(fields(tenth), (Strings{"Sheet6", "Six", "1106"}));
    EXPECT_EQ(doc.Subjects().GetSubjectLabel(tenth), "L6");
    ASSERT_EQ(ok.MessageBoxes().size(), 1u);
    EXPECT_EQ(ok.MessageBoxes()[0].text,
              FormatString(IDS_PASTED_PERSON_NOT_FILED, {"\"" + Grid().GetItemText(10, 1) + "\""}));

    const Strings before = List(doc.Subjects().GetAllSubjects());
    LeftClick(Grid(), Grid().GetRowCount(true) - 1, 0);
    copyLine("1107");
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    ASSERT_EQ(ok.MessageBoxes().size(), 2u);
    EXPECT_EQ(ok.MessageBoxes()[1].text,
              FormatString(IDS_PASTED_PERSON_NOT_FILED, {LoadString(IDS_PASTED_IN_NO_FOLDER)}));
    Strings made;
    for (const std::string& subject : List(doc.Subjects().GetAllSubjects()))
        if (std::ranges::find(before, subject) == before.end())
            made.push_back(subject);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(fields(made[0]), (Strings{"Sheet6", "Six", "1107"}));

    const std::string twelfth = Page().GetRowSubject(12);
    LeftClick(Grid(), 12, last);
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    EXPECT_EQ(fields(twelfth), (Strings{"3B", "Sheet6", "Six"}));
    EXPECT_EQ(ok.MessageBoxes().size(), 2u); // no field fell on the Folder column
    EXPECT_EQ(beeps, 0);
}

// The Folder of a pasted line files no one: the paste stays as it is, and
// one message after it tells how many of the pasted people it names a folder
// they are not in, where they are, and how to file them.
TEST_F(DetailsMode, APastedFolderThatIsNotThePersonsIsToldOnceAfterThePaste)
{
    if (!ListAllWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    // A line of the columns with a heading: Folder, the fields, Label.
    const std::int32_t headed = Grid().GetColumnCount() - 2;
    const auto line = [headed](const std::string& folder, const std::string& id) {
        std::string text = folder + "\tKid\tOne\t" + id;
        for (std::int32_t column = 5; column < headed; ++column)
            text += '\t';
        return text + "\tL\n";
    };
    const auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
    ui::ModalHook ok{IDOK};

    // At a folder's empty last row: four new people, in Class 3B.
    ClickFolder("Class 3B");
    LeftClick(Grid(), Grid().GetRowCount(true) - 1, 0);
    QApplication::clipboard()->setText(QString::fromStdString(
        line("Class 3A", "K1") + line("Class 3B", "K2") + line("", "K3") + line("4C", "K4")));
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    for (const char* id : {"K1", "K2", "K3", "K4"}) {
        ASSERT_FALSE(SubjectById(id).empty()) << id;
        EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder(SubjectById(id)), FolderId("Class 3B"));
    }
    ASSERT_EQ(ok.MessageBoxes().size(), 1u);
    EXPECT_EQ(ok.MessageBoxes()[0].text,
              FormatString(IDS_PASTED_PEOPLE_NOT_FILED, {2, quoted("Class 3B")}));

    // Over people of both classes in All, rows chosen by their headings:
    // the last of Class 3A and the first of Class 3B.
    Click(frame->GetFoldersView().GetAllItem());
    std::int32_t first3B = 1;
    while (Grid().GetItemText(first3B, 1) != "Class 3B")
        ++first3B;
    ASSERT_EQ(Grid().GetItemText(first3B - 2, 1), "Class 3A");
    const Strings people{Page().GetRowSubject(first3B - 2), Page().GetRowSubject(first3B - 1),
                         Page().GetRowSubject(first3B)};
    LeftClick(Grid(), first3B - 2, 0);
    QApplication::clipboard()->setText(
        QString::fromStdString(line("Class 3A", "K5") + line("4C", "K6") + line("Class 3A", "K7")));
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    EXPECT_EQ(SubjectById("K6"), people[1]);
    EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder(people[2]), FolderId("Class 3B"));
    ASSERT_EQ(ok.MessageBoxes().size(), 2u);
    EXPECT_EQ(ok.MessageBoxes()[1].text,
              FormatString(IDS_PASTED_PEOPLE_NOT_FILED,
                           {2, quoted("Class 3A") + " (1), " + quoted("Class 3B") + " (1)"}));

    // Lines that name the folder each person is in say nothing.
    LeftClick(Grid(), first3B - 1, 0);
    QApplication::clipboard()->setText(
        QString::fromStdString(line("Class 3A", "K8") + line("Class 3B", "K9")));
    ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
    EXPECT_EQ(SubjectById("K9"), people[2]);
    EXPECT_EQ(ok.MessageBoxes().size(), 2u);
    EXPECT_EQ(beeps, 0);
}

// A spreadsheet line of the headed columns dragged from another program onto
// the empty last row goes as a paste there: on the row's heading or its
// Folder cell each value lands in its own field and the one message tells
// the Folder filed no one; on the Lastname cell it goes from Lastname. The
// corner takes no drop.
TEST_F(DetailsMode, ALineDroppedOnARowsHeadingOrFolderGoesAsAPasteThere)
{
    if (!ListAllWithFocus())
        GTEST_SKIP() << "the platform gives no focus";
    const std::int32_t headed = Grid().GetColumnCount() - 2;
    const auto line = [headed](const std::string& id) {
        std::string text = "4C\tKid" + id + "\tOne\t" + id;
        for (std::int32_t column = 5; column < headed; ++column)
            text += '\t';
        return text + "\tL" + id;
    };
    // Enter, move and drop over the cell, as a drag from another program.
    const auto drop = [this](const std::string& text, std::int32_t row, std::int32_t column) {
        QMimeData data;
        data.setText(QString::fromStdString(text));
        Rect cell;
        Grid().GetCellBounds(row, column, &cell);
        const QPoint at((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(Grid().viewport(), &enter);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(Grid().viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent dropped(at, actions, &data, Qt::LeftButton, {});
        QApplication::sendEvent(Grid().viewport(), &dropped);
        return dropped.isAccepted();
    };
    const auto fields = [this](const std::string& subject) {
        return Strings{Value(subject, "Lastname"), Value(subject, "Firstname"),
                       Value(subject, "ID"), doc.Subjects().GetSubjectLabel(subject)};
    };
    ui::ModalHook ok{IDOK};
    const std::string noFolder =
        FormatString(IDS_PASTED_PERSON_NOT_FILED, {LoadString(IDS_PASTED_IN_NO_FOLDER)});
    const struct
    {
        const char* where;
        std::int32_t column;
    } places[] = {{"the heading", 0}, {"the Folder cell", 1}};
    for (std::size_t i = 0; i < std::size(places); ++i) {
        SCOPED_TRACE(places[i].where);
        const std::string id = "K" + std::to_string(i + 1);
        ASSERT_TRUE(drop(line(id), Grid().GetRowCount(true) - 1, places[i].column));
        ASSERT_FALSE(SubjectById(id).empty());
        EXPECT_EQ(fields(SubjectById(id)), (Strings{"Kid" + id, "One", id, "L" + id}));
        ASSERT_EQ(ok.MessageBoxes().size(), i + 1);
        EXPECT_EQ(ok.MessageBoxes()[i].text, noFolder);
    }

    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    ASSERT_TRUE(drop(line("K3"), Grid().GetRowCount(true) - 1, last));
    ASSERT_FALSE(SubjectById("One").empty());
    EXPECT_EQ(fields(SubjectById("One")), (Strings{"4C", "KidK3", "One", ""}));
    EXPECT_EQ(ok.MessageBoxes().size(), 2u);
    const std::size_t people = doc.Subjects().GetAllSubjects().GetCount();
    EXPECT_FALSE(drop(line("K4"), 0, 0));
    EXPECT_EQ(doc.Subjects().GetAllSubjects().GetCount(), people);
    EXPECT_EQ(beeps, 0);
}

// Lines pasted past the last person each add one person, shown once, in the
// listings where that person belongs, with the empty last row below.
TEST_F(DetailsMode, LinesPastedPastTheLastPersonAddOnePersonEach)
{
    QApplication::setActiveWindow(frame.get());
    if (!QTest::qWaitForWindowActive(frame.get()))
        GTEST_SKIP() << "the platform gives no focus";
    const std::int32_t last = Page().FindFieldColumn(FieldId("Lastname"));
    // How many rows, the last empty one included, show the subject.
    const auto shown = [this](const std::string& subject) {
        int rows = 0;
        for (std::int32_t row = 1; row < Grid().GetRowCount(true); ++row)
            rows += Page().GetRowSubject(row) == subject;
        return rows;
    };
    const auto appendRowIsEmpty = [this, last] {
        const std::int32_t row = Grid().GetRowCount(true) - 1;
        return Page().GetRowSubject(row).empty() && Grid().GetItemText(row, last).empty();
    };
    const struct
    {
        std::string listing; // empty: All
        std::string other;
    } listings[] = {{"", "Class 3A"}, {"Class 3B", "Class 3A"}};
    for (const auto& listing : listings) {
        SCOPED_TRACE(listing.listing);
        if (listing.listing.empty())
            Click(frame->GetFoldersView().GetAllItem());
        else
            ClickFolder(listing.listing);
        const Strings before = List(doc.Subjects().GetAllSubjects());
        const std::int32_t lastRow = Grid().GetRowCount(false) - 1;
        LeftClick(Grid(), lastRow, last);
        QApplication::clipboard()->setText("A1\tB1\r\nA2\tB2\r\nA3\tB3\r\n");
        ASSERT_TRUE(ui::ExecuteCommand(*frame, ID_EDIT_PASTE));
        Strings made;
        for (const std::string& subject : List(doc.Subjects().GetAllSubjects()))
            if (std::ranges::find(before, subject) == before.end())
                made.push_back(subject);
        ASSERT_EQ(made.size(), 2u);
        for (const std::string& subject : made) {
            EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder(subject),
                      listing.listing.empty() ? std::string() : FolderId(listing.listing));
            EXPECT_EQ(shown(subject), 1);
            const std::int32_t row = Page().FindRow(subject);
            EXPECT_EQ(Grid().GetItemText(row, 0), std::to_string(row));
        }
        EXPECT_EQ(Value(made[0], "Lastname") + Value(made[1], "Lastname"), "A2A3");
        EXPECT_TRUE(appendRowIsEmpty());

        ClickFolder(listing.other);
        for (const std::string& subject : made)
            EXPECT_EQ(shown(subject), 0);
        EXPECT_TRUE(appendRowIsEmpty());
        Click(frame->GetFoldersView().GetAllItem());
        for (const std::string& subject : made)
            EXPECT_EQ(shown(subject), 1);
        EXPECT_TRUE(appendRowIsEmpty());
    }
}
