#include "Velmor/shell/ui/MainFrame.h"

#include "EventDispatch.h"
#include "Velmor/document/DocumentEvents.h"
#include "HotPicturesWhileAsked.h"
#include "JobOptionsScope.h"
#include "LineEditKeys.h"
#include "TestSupport.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/GroupNamesDataView.h"
#include "Velmor/groups/ui/GroupNamesFrame.h"
#include "Velmor/images/ImagesFromHotSettings.h"
#include "Velmor/images/ImagesResources.h"
#include "Velmor/images/ui/ImagesFromHotDlg.h"
#include "Velmor/print/PrintResources.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/RecentFileList.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/WindowState.h"
#include "Velmor/shell/ui/ChildFrame.h"
#include "Velmor/shell/ui/ModeRegistry.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/SubjectsResources.h"
#include "Velmor/subjects/ui/DetailsFoldersView.h"
#include "Velmor/subjects/ui/DetailsFrame.h"
#include "Velmor/ui/RegisterModes.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/ui/QtMenus.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QCheckBox>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <set>

#include <sys/resource.h>

namespace {

// A pane with a handler for one command that records who ran it.
class Probe : public ui::CCmdTarget
{
public:
    Probe(UINT id, std::string name, std::vector<std::string>& log)
    {
        OnCommand(id, [this, &log, name = std::move(name)] { log.push_back(name); });
    }
};

// Counts the idle events and wants more for the first few.
class IdleSink : public EventSink
{
public:
    explicit IdleSink(int wantMore) : m_WantMore(wantMore) {}
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        Dispatch<IdleTimeEvent>(event, [this](const IdleTimeEvent& idle) {
            ++m_Count;
            if (m_Count <= m_WantMore)
                idle.m_More = 1;
        });
        return 0;
    }
    int m_Count = 0;

private:
    int m_WantMore;
};

std::vector<std::string> Titles(const ui::Menu& menu)
{
    std::vector<std::string> titles;
    for (const ui::MenuItem& item : menu)
        titles.push_back(item.text);
    return titles;
}

std::vector<std::string> QtTitles(const QMainWindow& window)
{
    std::vector<std::string> titles;
    for (QAction* action : window.menuBar()->actions())
        titles.push_back(action->text().toStdString());
    return titles;
}

// The ids of the command items of items and their pop-ups that have no text.
std::vector<UINT> BlankCommands(const std::vector<ui::MenuItem>& items)
{
    std::vector<UINT> blank;
    for (const ui::MenuItem& item : items) {
        const std::vector<UINT> inner = BlankCommands(item.popup);
        blank.insert(blank.end(), inner.begin(), inner.end());
        if (item.id != 0 && item.text.empty())
            blank.push_back(item.id);
    }
    return blank;
}

bool IsChecked(ui::CCmdTarget& root, UINT id)
{
    ui::CCmdUI state(id);
    ui::UpdateCommandUI(root, state);
    return state.IsChecked();
}

bool IsEnabled(ui::CCmdTarget& root, UINT id)
{
    ui::CCmdUI state(id);
    ui::UpdateCommandUI(root, state);
    return state.IsEnabled();
}

// Answers Yes to the save prompt and names a folder that does not exist for
// the untitled job, so that its save fails; counts the message boxes.
ui::ModalHandler SaveIntoAMissingFolder(const std::string& folder, int& boxes)
{
    return [folder, &boxes](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {folder + "/missing/job.hvj"}};
        return ui::ModalAnswer{boxes++ == 0 ? IDYES : IDOK, {}};
    };
}

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetWindowState(); }

    // A created, shown and active main frame.
    std::unique_ptr<CMainFrame_Group> MakeFrame(const std::string& program = {})
    {
        auto frame = std::make_unique<CMainFrame_Group>(&m_Doc, program);
        EXPECT_TRUE(frame->CreateMainWindow());
        frame->show();
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        return frame;
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CVelmorEXE m_App;
    CTheDocument m_Doc;
};

TEST_F(MainFrameTest, FunctionKeysAndModeCommandsSwitchModes)
{
    auto frame = MakeFrame();
    ASSERT_EQ(frame->GetMode(), 2);
    struct Case
    {
        Qt::Key key;
        UINT command;
        int mode;
    };
    const Case cases[] = {
        {Qt::Key_F4, ID_MODE_DETAILS, 1},  {Qt::Key_F5, ID_MODE_IMAGES, 2},
        {Qt::Key_F6, ID_MODE_NAMES, 3},    {Qt::Key_F7, ID_MODE_FORM_PAGES, 4},
        {Qt::Key_F8, ID_MODE_DESIGNER, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // From another mode, by key.
        frame->SetMode(c.mode == 1 ? 2 : 1);
        QTest::keyClick(frame.get(), c.key);
        EXPECT_EQ(frame->GetMode(), c.mode);
        for (int m = 1; m <= CMainFrame_Group::kModeCount; ++m) {
            EXPECT_EQ(frame->GetModeFrame(m)->isVisible(), m == c.mode) << m;
            EXPECT_EQ(frame->GetModeFrame(m)->IsActive(), m == c.mode) << m;
        }
        EXPECT_EQ(frame->GetActiveFrame(), frame->GetModeFrame(c.mode));
        EXPECT_EQ(frame->GetModeFrame(c.mode)->GetChildId(), ModeFrameId(c.command));
        // The same key again changes nothing; the menu keeps its check mark.
        QTest::keyClick(frame.get(), c.key);
        EXPECT_EQ(frame->GetMode(), c.mode);
        for (const Case& other : cases)
            EXPECT_EQ(IsChecked(*frame, other.command), other.mode == c.mode);
        // From another mode, by command.
        frame->SetMode(c.mode == 1 ? 2 : 1);
        EXPECT_TRUE(ui::ExecuteCommand(*frame, c.command));
        EXPECT_EQ(frame->GetMode(), c.mode);
    }
    // No mode but the five.
    frame->SetMode(0);
    frame->SetMode(6);
    EXPECT_EQ(frame->GetMode(), 5);
}

TEST_F(MainFrameTest, EachModeHasItsMenusThenModeAndHelp)
{
    auto frame = MakeFrame();
    struct Case
    {
        int mode;
        UINT menuId;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {1, IDR_MODE_DETAILS, {"&File", "&Edit", "F&older", "&Details", "&Mode", "&Help"}},
        {2,
         IDR_MODE_IMAGES,
         {"&File", "&Edit", "&View", "&Tools", "Ad&just", "&Images", "Chroma &key", "&Mode",
          "&Help"}},
        {3, IDR_MODE_NAMES, {"&File", "&Edit", "&View", "&Names", "&Mode", "&Help"}},
        {4, IDR_MODE_FORM_PAGES, {"&File", "&Edit", "&Mode", "&Help"}},
        {5, IDR_MODE_DESIGNER, {"&File", "&Edit", "&Insert", "&Object", "&View", "&Mode", "&Help"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        frame->SetMode(c.mode);
        EXPECT_EQ(frame->GetModeFrame(c.mode)->GetModeMenuId(), static_cast<int>(c.menuId));
        EXPECT_EQ(Titles(frame->GetMenuData()), c.titles);
        EXPECT_EQ(QtTitles(*frame), c.titles);
        EXPECT_EQ(frame->GetAccelerators(), ui::LoadAccelerators(c.menuId).value());

        // The File menu: no "Send to &lab ...", though modes 2 to 4 have it
        // in their resources, and no two separators in a row.
        const ui::MenuItem& file = frame->GetMenuData().front();
        const bool resourceHasLab =
            ui::HasMenuItem(ui::LoadMenu(c.menuId).value(), ID_SEND_TO_LAB_FIRST);
        EXPECT_EQ(resourceHasLab, c.mode >= 2 && c.mode <= 4);
        for (UINT id = ID_SEND_TO_LAB_FIRST; id <= ID_SEND_TO_LAB_LAST; ++id)
            EXPECT_FALSE(ui::HasMenuItem(file.popup, id));
        for (std::size_t i = 0; i + 1 < file.popup.size(); ++i)
            EXPECT_FALSE(file.popup[i].IsSeparator() && file.popup[i + 1].IsSeparator()) << i;
        EXPECT_TRUE(ui::HasMenuItem(file.popup, ID_COLOR_MANAGEMENT));
        EXPECT_TRUE(ui::HasMenuItem(file.popup, ID_APP_EXIT));

        // The modes' menus are made before the commands are registered; what
        // is shown still names every command, the print commands too.
        EXPECT_EQ(BlankCommands(frame->GetMenuData()), std::vector<UINT>{});
        EXPECT_EQ(ui::HasMenuItem(file.popup, ID_FILE_PRINT), c.mode <= 4);
        for (QAction* action : frame->menuBar()->actions().front()->menu()->actions())
            if (ui::CommandIdOf(action) != 0)
                EXPECT_FALSE(action->text().isEmpty()) << ui::CommandIdOf(action);

        // Every mode's keys switch modes.
        for (const char* key : {"F4", "F5", "F6", "F7", "F8"}) {
            const auto& table = frame->GetAccelerators();
            EXPECT_TRUE(std::any_of(table.begin(), table.end(), [key](const ui::Accelerator& a) {
                return a.key == key;
            })) << key;
        }
    }
}

// The key texts of the items below items (the part after the tab).
void CollectKeyTexts(const std::vector<ui::MenuItem>& items, std::vector<std::string>& keys)
{
    for (const ui::MenuItem& item : items) {
        if (const std::size_t tab = item.text.find('\t'); tab != std::string::npos)
            keys.push_back(item.text.substr(tab + 1));
        CollectKeyTexts(item.popup, keys);
    }
}

// Whether text names a key as menus show it: modifiers, each followed by
// "+", then one key, by Qt's names or the system's ("PgDn", "Num+").
bool IsKeyText(std::string text)
{
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* modifier : {"Ctrl+", "Alt+", "Shift+"})
            if (text.starts_with(modifier)) {
                text.erase(0, std::strlen(modifier));
                stripped = true;
            }
    }
    if (text == "PgDn")
        text = "PgDown";
    else if (text.size() == 4 && text.starts_with("Num"))
        text.erase(0, 3);
    const QKeySequence key =
        QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
    return key.count() == 1 && key[0].key() != Qt::Key_unknown &&
           key[0].keyboardModifiers() == Qt::NoModifier;
}

TEST_F(MainFrameTest, ModeFramesComeFromTheRegisteredFactories)
{
    // The program's factories come back whatever the test leaves.
    struct Restore
    {
        ~Restore() { RegisterModes(); }
    } restore;
    CTheDocument* madeFor = nullptr;
    CChildFrame* made = nullptr;
    RegisterModeFactory(ID_MODE_NAMES, [&](CTheDocument* document) {
        madeFor = document;
        return made = new CChildFrame();
    });
    RegisterModeFactory(ID_MODE_FORM_PAGES, {});

    auto frame = MakeFrame();
    EXPECT_EQ(frame->GetModeFrame(3), made);
    EXPECT_EQ(madeFor, &m_Doc);
    // A mode without a factory has a plain frame: the common menus only.
    ASSERT_NE(frame->GetModeFrame(4), nullptr);
    frame->SetMode(4);
    EXPECT_EQ(frame->GetActiveFrame(), frame->GetModeFrame(4));
    EXPECT_EQ(Titles(frame->GetMenuData()), (std::vector<std::string>{"&Mode", "&Help"}));
}

TEST_F(MainFrameTest, EveryKeyShownInAMenuIsAKey)
{
    auto frame = MakeFrame();
    for (int mode = 1; mode <= CMainFrame_Group::kModeCount; ++mode) {
        SCOPED_TRACE(mode);
        frame->SetMode(mode);
        std::vector<std::string> keys;
        CollectKeyTexts(frame->GetMenuData(), keys);
        EXPECT_FALSE(keys.empty());
        for (const std::string& key : keys)
            EXPECT_TRUE(IsKeyText(key)) << key;
    }
}

// In every mode an open editor takes the keys it acts on before the mode's
// keys: none of the mode's keys that a line edit acts on on the running
// platform runs while a line edit inside the mode's window has the focus (a
// grid's cell editor, the Names mode's Find box, the designer's fields, a
// folder's name being edited), nor while a cell editor is open any of the
// keys that end it or that it acts on itself.
TEST_F(MainFrameTest, NoModeKeyTakesAKeyThatAnOpenEditorNeeds)
{
    auto frame = MakeFrame();
    // Large enough for the Names mode to show its panel.
    frame->resize(1600, 1200);
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.Subjects().NewFolder({}, "Class 1", {});
    // The keys a cell editor acts on itself, as the modes' tables write them.
    const std::set<std::string> cellEditorKeys{"Esc",  "Return", "Enter",  "Tab",
                                               "Up",   "Down",   "PgUp",   "PgDown",
                                               "Home", "End",    "Ctrl+Y", "Shift+Tab"};
    std::map<std::string, bool> lineEditKeys; // by key: whether a line edit acts on it
    std::set<std::string> pressed;
    for (int mode = 1; mode <= CMainFrame_Group::kModeCount; ++mode) {
        SCOPED_TRACE(mode);
        frame->SetMode(mode);
        QApplication::processEvents();
        CChildFrame* modeFrame = frame->GetModeFrame(mode);
        // A cell editor of a grid in the mode's window.
        auto* grid = new CGridCtrl(frame->GetActiveFrame());
        grid->SetEditable(true);
        grid->SetColumnCount(2);
        grid->SetRowCount(3);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        grid->setGeometry(0, 0, 300, 100);
        grid->show();
        struct Editor
        {
            std::string name;
            std::function<QWidget*()> open; // the focused editor
            std::function<void()> close;
            bool cell;
        };
        std::vector<Editor> editors{{"a cell editor",
                                     [grid] {
                                         grid->setFocus();
                                         grid->SetFocusCell(1, 1);
                                         grid->EditCell(1, 1, GVK_LBUTTON);
                                         return grid->GetEditor();
                                     },
                                     [grid] { grid->EndEditing(); }, true}};
        // Every line edit and number field of the mode's window, enabled as
        // a chosen group or design enables it.
        for (QWidget* edit : modeFrame->findChildren<QWidget*>()) {
            if ((!qobject_cast<QLineEdit*>(edit) && !qobject_cast<QAbstractSpinBox*>(edit)) ||
                qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
                !edit->isVisibleTo(modeFrame))
                continue;
            edit->setEnabled(true);
            if (!edit->isEnabled())
                continue;
            editors.push_back(
                {edit->metaObject()->className() + (" " + edit->objectName()).toStdString(),
                 [edit] {
                     edit->setEnabled(true);
                     edit->setFocus();
                     return edit;
                 },
                 [] {}, false});
        }
        // The name of a folder being edited.
        if (auto* details = dynamic_cast<CDetailsFrame*>(modeFrame)) {
            QTreeWidget& tree = details->GetFoldersView().GetTree();
            QTreeWidgetItem* folder =
                details->GetFoldersView().FindItem(m_Doc.Subjects().GetAllFolders().GetAt(0));
            ASSERT_NE(folder, nullptr);
            editors.push_back({"a folder's name",
                               [&tree, folder] {
                                   tree.setFocus();
                                   tree.setCurrentItem(folder);
                                   tree.editItem(folder, 0);
                                   return QApplication::focusWidget();
                               },
                               [&tree] {
                                   if (QWidget* editor = QApplication::focusWidget();
                                       editor && editor != &tree)
                                       tree.closePersistentEditor(tree.currentItem());
                                   tree.setFocus();
                               },
                               false});
        }
        if (mode == 3 || mode == 5)
            EXPECT_GT(editors.size(), 1u) << "no line edit found in the mode's window";

        QObject connections;
        std::vector<std::string> ran;
        for (QAction* action : frame->actions())
            QObject::connect(action, &QAction::triggered, &connections, [&ran, action] {
                ran.push_back(action->shortcut().toString().toStdString());
            });
        const ui::AcceleratorTable keys = frame->GetAccelerators();
        for (const Editor& editor : editors) {
            SCOPED_TRACE(editor.name);
            for (const ui::Accelerator& accelerator : keys) {
                const QKeyCombination key =
                    QKeySequence(QString::fromStdString(accelerator.key))[0];
                const auto known = lineEditKeys.find(accelerator.key);
                const bool lineEditKey =
                    known != lineEditKeys.end()
                        ? known->second
                        : (lineEditKeys[accelerator.key] = testsupport::LineEditActsOn(key));
                if (!lineEditKey && !(editor.cell && cellEditorKeys.contains(accelerator.key)))
                    continue;
                SCOPED_TRACE(accelerator.key);
                pressed.insert(accelerator.key);
                QWidget* open = editor.open();
                ASSERT_NE(open, nullptr);
                ASSERT_EQ(QApplication::focusWidget(), open);
                QTest::keyClick(open, key.key(), key.keyboardModifiers());
                editor.close();
                ASSERT_EQ(frame->GetMode(), mode);
            }
            EXPECT_EQ(ran, std::vector<std::string>{});
            ran.clear();
        }
        delete grid;
    }
    // The keys the modes share with an editor on every platform.
    for (const char* key : {"Esc", "Alt+Backspace", "Ctrl+Z", "Del", "Ctrl+A", "Ctrl+V",
                            "Shift+Ins", "Shift+Del", "Ctrl+Ins"})
        EXPECT_TRUE(pressed.contains(key)) << key;
    // Where the platform deletes the next character with Ctrl+D, a cell
    // editor and the Find box do so, and neither Duplicate nor Delete
    // position runs.
    if (!QKeySequence::keyBindings(QKeySequence::Delete).contains(QKeySequence("Ctrl+D")))
        return;
    EXPECT_TRUE(pressed.contains("Ctrl+D"));
    frame->SetMode(3);
    QApplication::processEvents();
    auto* names = dynamic_cast<CGroupNamesFrame*>(frame->GetModeFrame(3));
    ASSERT_NE(names, nullptr);
    QLineEdit& find = names->GetDataView().GetFind();
    find.setFocus();
    find.setText(QStringLiteral("abc"));
    find.setCursorPosition(1);
    QTest::keyClick(&find, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(find.text(), QStringLiteral("ac"));
}

// A field of a window whose key filter takes keys by their code (the
// correction bar's letters move the focus between its fields, the Find
// box's arrows move in the list below it) takes every key its line edit
// binds with Ctrl, Alt or Meta as a plain line edit does: the focus stays
// in the field, and no command of the mode runs (under X11 Ctrl+U clears
// the line, where the bar's Ctrl+U would move to Saturation).
TEST_F(MainFrameTest, FieldsOfWindowsThatFilterKeysTakeTheirLineEditKeys)
{
    auto frame = MakeFrame();
    frame->resize(1600, 1200);
    ASSERT_TRUE(m_Doc.NewJob());
    QObject connections;
    std::vector<std::string> ran;
    for (QAction* action : frame->actions())
        QObject::connect(action, &QAction::triggered, &connections, [&ran, action] {
            ran.push_back(action->shortcut().toString().toStdString());
        });
    frame->SetMode(2);
    QApplication::processEvents();
    std::vector<CSliderButton*> bar;
    for (QLineEdit* edit : frame->GetModeFrame(2)->findChildren<QLineEdit*>())
        if (auto* field = dynamic_cast<CSliderButton*>(edit))
            bar.push_back(field);
    EXPECT_EQ(bar.size(), 9u);
    for (CSliderButton* field : bar) {
        SCOPED_TRACE("the correction bar's field " + field->objectName().toStdString());
        field->setEnabled(true);
        testsupport::ExpectFieldTakesModifiedLineEditKeys(*field, QStringLiteral("12 34"));
    }
    frame->SetMode(3);
    QApplication::processEvents();
    auto* names = dynamic_cast<CGroupNamesFrame*>(frame->GetModeFrame(3));
    ASSERT_NE(names, nullptr);
    {
        SCOPED_TRACE("the Find box");
        QLineEdit& find = names->GetDataView().GetFind();
        find.setEnabled(true);
        testsupport::ExpectFieldTakesModifiedLineEditKeys(find, QStringLiteral("ab cd"));
    }
    EXPECT_EQ(ran, std::vector<std::string>{});
}

namespace {

// Runs the test (a name for --gtest_filter) of this program again under the
// X11 platform, on a virtual X server of its own, in a process of its own,
// since the platform is chosen as the application starts; skipped without
// an X server.
void RunUnderX11(const char* test)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no Xvfb to run the X11 platform on";
    QProcess server;
    // The server writes its display's number to its output once it is ready.
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QByteArray display;
    QElapsedTimer waited;
    waited.start();
    while (!display.contains('\n') && server.state() != QProcess::NotRunning &&
           waited.elapsed() < 30000) {
        server.waitForReadyRead(200);
        display += server.readAllStandardOutput();
    }
    if (!display.contains('\n')) {
        server.kill();
        server.waitForFinished();
        GTEST_SKIP() << "no X server started: " << server.readAllStandardError().toStdString();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"),
                       QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
    // Qt's own key bindings for X11, not a desktop's; settings and data of
    // the child's own; the one test, whole, whatever this run shards.
    for (const char* name :
         {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "VELMOR_SETTINGS", "XDG_DATA_HOME",
          "VELMOR_TEST_SKIP_CODE", "GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_OUTPUT",
          "GTEST_FILTER"})
        environment.remove(QString::fromLatin1(name));
    // The D-Bus library the X11 platform loads keeps a buffer to the end:
    // not the program's leak.
    QTemporaryFile suppressions;
    ASSERT_TRUE(suppressions.open());
    suppressions.write("leak:libdbus-1.so\n");
    suppressions.flush();
    QString leaks = environment.value(QStringLiteral("LSAN_OPTIONS"));
    if (!leaks.isEmpty())
        leaks += QLatin1Char(':');
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       leaks + QStringLiteral("suppressions=") + suppressions.fileName());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
    const bool finished = child.waitForFinished(300000);
    if (!finished)
        child.kill();
    child.waitForFinished();
    const std::string output = child.readAll().toStdString();
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    ASSERT_TRUE(finished) << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

} // namespace

// The keys a line edit takes differ between platforms, and the offscreen one
// binds the fewest: the tests above run again under X11 (where, for one,
// Ctrl+D deletes the next character and Ctrl+U the line).
TEST(MainFrameUnderX11, NoModeKeyTakesAKeyThatAnOpenEditorNeeds)
{
    RunUnderX11("MainFrameTest.NoModeKeyTakesAKeyThatAnOpenEditorNeeds");
}

TEST(MainFrameUnderX11, FieldsOfWindowsThatFilterKeysTakeTheirLineEditKeys)
{
    RunUnderX11("MainFrameTest.FieldsOfWindowsThatFilterKeysTakeTheirLineEditKeys");
}

TEST(MainFrameMenus, TrimMenuDropsTheLabItemsAndTheSeparatorsTheyLeave)
{
    using ui::Item;
    using ui::Separator;
    const ui::MenuItem a = Item(1, "A");
    const ui::MenuItem b = Item(2, "B");
    const ui::MenuItem color = Item(ID_COLOR_MANAGEMENT, "Color management ...");
    const ui::MenuItem lab1 = Item(ID_SEND_TO_LAB_FIRST, "Send to &lab ...");
    const ui::MenuItem lab3 = Item(ID_SEND_TO_LAB_LAST, "Send to &lab ...");
    struct Case
    {
        const char* name;
        std::vector<ui::MenuItem> file;
        bool colorManagement;
        std::vector<ui::MenuItem> expected;
    };
    const Case cases[] = {
        {"lab items between separators",
         {a, Separator(), lab1, Separator(), lab3, Separator(), color, Separator(), b},
         true,
         {a, Separator(), color, Separator(), b}},
        // Without a lab item nothing is collapsed.
        {"double separator kept",
         {a, Separator(), Separator(), b},
         true,
         {a, Separator(), Separator(), b}},
        {"no colour management", {a, color, Separator(), b}, false, {a, Separator(), b}},
        {"trailing separators", {a, Separator(), lab1, Separator()}, true, {a, Separator()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Menu menu{ui::Popup("&File", c.file), ui::Popup("&Edit", {lab1})};
        CMainFrame_base::TrimMenu(menu, c.colorManagement);
        EXPECT_EQ(menu[0].popup, c.expected);
        // Only the first pop-up is trimmed.
        EXPECT_EQ(menu[1].popup, std::vector<ui::MenuItem>{lab1});
    }
    ui::Menu menu;
    CMainFrame_base::AppendMenuPopup(menu, 999999);
    EXPECT_TRUE(menu.empty());
    CMainFrame_base::AppendMenuPopup(menu, IDR_HELP_MENU);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].text, "&Help");
}

TEST_F(MainFrameTest, CommandsGoToTheFrameTheActiveModeTheOthersInOrderThenTheDocument)
{
    auto frame = MakeFrame();
    frame->SetMode(3);
    constexpr UINT kCommand = 40000;
    std::vector<std::string> log;
    std::map<std::string, std::pair<int, std::unique_ptr<Probe>>> probes;
    auto addProbe = [&](int mode) {
        const std::string name = "mode " + std::to_string(mode);
        auto probe = std::make_unique<Probe>(kCommand, name, log);
        frame->GetModeFrame(mode)->AddCommandTarget(probe.get());
        probes[name] = {mode, std::move(probe)};
    };
    // Nobody handles it: greyed, and running it does nothing.
    EXPECT_FALSE(IsEnabled(*frame, kCommand));
    EXPECT_FALSE(ui::ExecuteCommand(*frame, kCommand));

    // The first handler in the order wins; remove it and the next one does.
    for (int mode : {5, 1, 4, 3})
        addProbe(mode);
    const std::vector<std::string> expected{"mode 3", "mode 1", "mode 4", "mode 5"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(ui::ExecuteCommand(*frame, kCommand));
        auto& [mode, probe] = probes.at(log.back());
        frame->GetModeFrame(mode)->RemoveCommandTarget(probe.get());
    }
    EXPECT_FALSE(ui::ExecuteCommand(*frame, kCommand));
    EXPECT_EQ(log, expected);

    // The frame's own commands come before any mode frame's.
    log.clear();
    Probe modeProbe(ID_MODE_DETAILS, "mode frame", log);
    frame->GetModeFrame(3)->AddCommandTarget(&modeProbe);
    EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_MODE_DETAILS));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(frame->GetMode(), 1);
    frame->GetModeFrame(3)->RemoveCommandTarget(&modeProbe);

    // A mode frame's handler comes before the document's.
    ASSERT_TRUE(m_Doc.NewJob());
    Probe saveProbe(ID_FILE_CLOSE, "close in mode 2", log);
    frame->GetModeFrame(2)->AddCommandTarget(&saveProbe);
    EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_FILE_CLOSE));
    EXPECT_EQ(log, std::vector<std::string>{"close in mode 2"});
    EXPECT_TRUE(m_Doc.IsOpen());
    frame->GetModeFrame(2)->RemoveCommandTarget(&saveProbe);
    EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_FILE_CLOSE));
    EXPECT_FALSE(m_Doc.IsOpen());
}

TEST_F(MainFrameTest, DocumentCommandsFollowTheirUpdateRules)
{
    auto frame = MakeFrame();
    // Commands whose handler is not built yet are greyed, job or not.
    const std::vector<UINT> notBuilt{};
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        if (open) {
            ASSERT_TRUE(m_Doc.NewJob());
        }
        EXPECT_TRUE(IsEnabled(*frame, ID_FILE_NEW));
        EXPECT_TRUE(IsEnabled(*frame, ID_FILE_OPEN));
        for (UINT id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_FILE_CLOSE_COMPACT,
                        ID_ASPECT_RATIOS, ID_IMPORT_TEXT_FILE, ID_EXPORT_GROUP_NAMES, ID_FILE_PRINT,
                        ID_NOTES, ID_FILE_PROPERTIES})
            EXPECT_EQ(IsEnabled(*frame, id), open) << id;
        for (UINT id : {ID_FILE_PRINT_SETUP, ID_OPTIONS, ID_WORKSPACES})
            EXPECT_TRUE(IsEnabled(*frame, id)) << id;
        for (UINT id : notBuilt)
            EXPECT_FALSE(IsEnabled(*frame, id)) << id;
    }
    // A greyed command's key does nothing; an enabled one reaches the
    // document (New without a job makes one).
    ASSERT_TRUE(m_Doc.CloseJob());
    EXPECT_FALSE(ui::ExecuteCommand(*frame, ID_FILE_SAVE));
    QTest::keyClick(frame.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_EQ(frame->windowTitle().toStdString(), m_Doc.GetTitleText());
}

// Color management and the aspect-ratio guides open their dialogs through the
// program's hooks: the sheet with the frame's job, the guides on the job's.
TEST_F(MainFrameTest, ColourAndAspectRatioCommandsOpenTheirDialogs)
{
    struct Dialogs : IAppHooks
    {
        bool EditAspectRatios(AspectRatios& ratios) override
        {
            edited = &ratios;
            return false;
        }
        bool ShowColorManagement(CTheDocument* doc) override
        {
            shownFor.push_back(doc);
            return true;
        }
        AspectRatios* edited = nullptr;
        std::vector<CTheDocument*> shownFor;
    } dialogs;
    const AppHooksScope hooks(dialogs);
    auto frame = MakeFrame();
    EXPECT_TRUE(IsEnabled(*frame, ID_COLOR_MANAGEMENT));
    EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_COLOR_MANAGEMENT));
    ASSERT_TRUE(m_Doc.NewJob());
    EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_ASPECT_RATIOS));
    EXPECT_NE(dialogs.edited, nullptr);
    EXPECT_EQ(dialogs.shownFor, std::vector<CTheDocument*>{&m_Doc});
}

TEST_F(MainFrameTest, MenusAskTheChainForTheirStateWhenTheyOpen)
{
    CRecentFileList::Instance().Add(m_Dir.file("b&c.hvj"));
    auto frame = MakeFrame();
    frame->SetMode(4);
    QMenu* file = frame->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    std::map<UINT, QAction*> byId;
    for (QAction* action : file->actions())
        byId[ui::CommandIdOf(action)] = action;
    EXPECT_TRUE(byId.at(ID_FILE_NEW)->isEnabled());
    EXPECT_FALSE(byId.at(ID_FILE_SAVE)->isEnabled());
    // The recent files stand where the placeholder was, newest first.
    ASSERT_TRUE(byId.count(ID_FILE_MRU_FILE1));
    EXPECT_EQ(byId.at(ID_FILE_MRU_FILE1)->text().toStdString(), "&1 " + m_Dir.file("b&&c.hvj"));
    EXPECT_TRUE(byId.at(ID_FILE_MRU_FILE1)->isEnabled());

    QMenu* mode = frame->menuBar()->actions().at(2)->menu();
    ASSERT_NE(mode, nullptr);
    emit mode->aboutToShow();
    for (QAction* action : mode->actions())
        EXPECT_EQ(action->isChecked(), ui::CommandIdOf(action) == ID_MODE_FORM_PAGES);
    // Choosing an item runs its command; its menu may go with the mode.
    mode->actions().front()->trigger();
    EXPECT_EQ(frame->GetMode(), 1);
}

void ExpectGreyed(const CMainFrame_Group& frame, bool greyed)
{
    for (QAction* action : frame.menuBar()->actions())
        EXPECT_EQ(action->isEnabled(), !greyed) << action->text().toStdString();
    for (int mode = 1; mode <= CMainFrame_Group::kModeCount; ++mode)
        EXPECT_EQ(frame.GetModeFrame(mode)->isEnabled(), !greyed) << mode;
}

TEST_F(MainFrameTest, BusyGreysMenusKeysAndModeFramesAndRefusesTheClose)
{
    auto frame = MakeFrame();
    for (int round = 0; round < 2; ++round) {
        frame->SetBusy(true);
        frame->SetBusy(true);
        ExpectGreyed(*frame, true);
        QTest::keyClick(frame.get(), Qt::Key_F4);
        EXPECT_EQ(frame->GetMode(), 2);
        // A mode switched while busy comes up greyed too.
        frame->SetMode(3);
        ExpectGreyed(*frame, true);
        EXPECT_FALSE(frame->close());
        EXPECT_TRUE(frame->isVisible());

        frame->SetBusy(false);
        ExpectGreyed(*frame, false);
        QTest::keyClick(frame.get(), Qt::Key_F4);
        EXPECT_EQ(frame->GetMode(), 1);
        frame->SetMode(2);
    }
    // Exit is greyed while the document is busy.
    EXPECT_TRUE(IsEnabled(*frame, ID_APP_EXIT));
    m_Doc.SetBusy(true);
    EXPECT_FALSE(IsEnabled(*frame, ID_APP_EXIT));
    EXPECT_FALSE(frame->close());
    m_Doc.SetBusy(false);
}

TEST_F(MainFrameTest, PlacementAndModeSurviveTheNextStart)
{
    {
        auto frame = MakeFrame();
        frame->setGeometry(140, 120, 900, 700);
        frame->SetMode(3);
        ASSERT_TRUE(frame->close());
    }
    const WindowPlacement placement = GetMainPlacement();
    EXPECT_EQ(placement.length, WindowPlacement::kSize);
    EXPECT_EQ(placement.showCmd, WindowPlacement::kShowNormal);
    EXPECT_EQ(placement.rcNormalPosition, (Rect{140, 120, 1040, 820}));
    EXPECT_EQ(GetLastMode(), 3);
    // Through the stored bytes, as the next run reads them.
    SetMainPlacement(WindowPlacement::FromBytes(placement.ToBytes()));

    CMainFrame_Group again(&m_Doc);
    ASSERT_TRUE(again.CreateMainWindow());
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.geometry(), QRect(140, 120, 900, 700));
    EXPECT_EQ(again.GetMode(), 3);

    // A place on no screen keeps its size and moves onto the screen.
    WindowPlacement away = placement;
    away.rcNormalPosition = {-9000, -9000, -8100, -8300};
    SetMainPlacement(away);
    CMainFrame_Group moved(&m_Doc);
    ASSERT_TRUE(moved.CreateMainWindow());
    EXPECT_EQ(moved.geometry().size(), QSize(900, 700));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(moved.geometry()));
}

TEST_F(MainFrameTest, ADamagedPlacementIsNone)
{
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const Rect damaged[] = {
        {kMin, 0, kMax, 600}, // a width beyond any integer
        {0, kMin, 800, kMax}, // the same height
        {100, 100, 100, 700}, // empty
    };
    for (const Rect& rect : damaged) {
        SCOPED_TRACE(testing::Message()
                     << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
        WindowPlacement placement;
        placement.length = WindowPlacement::kSize;
        placement.showCmd = WindowPlacement::kShowNormal;
        placement.rcNormalPosition = rect;
        SetMainPlacement(placement);
        CMainFrame_Group frame(&m_Doc);
        ASSERT_TRUE(frame.CreateMainWindow());
        EXPECT_TRUE(QGuiApplication::primaryScreen()->virtualGeometry().contains(
            frame.geometry().topLeft()));
    }
}

TEST_F(MainFrameTest, AStoredModeThatIsNoModeStartsTheImagesMode)
{
    for (std::int32_t stored : {kNoLastMode, 0, 6, -7, std::int32_t{ID_MODE_IMAGES}}) {
        SCOPED_TRACE(stored);
        SetLastMode(stored);
        CMainFrame_Group frame(&m_Doc);
        ASSERT_TRUE(frame.CreateMainWindow());
        EXPECT_EQ(frame.GetMode(), 2);
        EXPECT_EQ(frame.GetActiveFrame(), frame.GetModeFrame(2));
        EXPECT_FALSE(frame.GetMenuData().empty());
    }
}

TEST(MainFrameHelp, PathsComeFromTheProgramsPath)
{
    struct Case
    {
        const char* program;
        const char* help;
        const char* manual;
    };
    const Case cases[] = {
        {R"(C:\Apps\Studio.exe)", R"(C:\Apps\StudioQuickStart.hlp)", R"(C:\Apps\ManualStudio.pdf)"},
        {"/opt/clasmont/bin/clasmont", "/opt/clasmont/bin/clasmontQuickStart.hlp",
         "/opt/clasmont/bin/Manualclasmont.pdf"},
        // A dot in a folder's name is no extension.
        {"/usr/lib/velmor-1.0/velmor", "/usr/lib/velmor-1.0/velmorQuickStart.hlp",
         "/usr/lib/velmor-1.0/Manualvelmor.pdf"},
        {"studio.bin", "studioQuickStart.hlp", "Manualstudio.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const HelpPaths paths = MakeHelpPaths(c.program);
        EXPECT_EQ(paths.helpFile, c.help);
        EXPECT_EQ(paths.manualFile, c.manual);
    }
}

TEST_F(MainFrameTest, HelpItemsFollowTheFilesBesideTheProgram)
{
    const std::string program = m_Dir.file("studio");
    std::vector<std::string> opened;
    {
        // Neither file: no "&Quick start ...", and the manual's message names
        // where the file belongs.
        auto frame = MakeFrame(program);
        frame->SetFileOpener([&](const std::string& path) {
            opened.push_back(path);
            return true;
        });
        EXPECT_FALSE(frame->HelpFileExists());
        const ui::MenuItem& help = frame->GetMenuData().back();
        EXPECT_EQ(help.text, "&Help");
        EXPECT_FALSE(ui::HasMenuItem(help.popup, ID_HELP_QUICK_START));
        ui::ModalHook hook({IDOK});
        EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_HELP_MANUAL));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "Cannot find the user manual file. Please download it from our web site and "
                  "copy it to:\n\n" +
                      m_Dir.file("Manualstudio.pdf"));
        EXPECT_EQ(hook.MessageBoxes()[0].flags & MB_ICONWARNING, MB_ICONWARNING);
        EXPECT_TRUE(opened.empty());
    }
    for (const char* name : {"studioQuickStart.hlp", "Manualstudio.pdf"}) {
        QFile file(QString::fromStdString(m_Dir.file(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto frame = MakeFrame(program);
    frame->SetFileOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    EXPECT_TRUE(frame->HelpFileExists());
    EXPECT_TRUE(ui::HasMenuItem(frame->GetMenuData().back().popup, ID_HELP_QUICK_START));
    ui::ModalHook hook;
    EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_HELP_QUICK_START));
    EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_HELP_MANUAL));
    EXPECT_TRUE(hook.MessageBoxes().empty());
    EXPECT_EQ(opened, (std::vector<std::string>{frame->GetHelpFile(), frame->GetManualFile()}));

    // About shows the splash and returns once it is gone.
    bool wasUp = false;
    QTimer::singleShot(20, [&] {
        wasUp = IsSplashUp();
        CloseSplash();
    });
    EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_APP_ABOUT));
    EXPECT_TRUE(wasUp);
    EXPECT_FALSE(IsSplashUp());
}

// Where no program can be started to show a help file, the user is told
// where the file is rather than left without a word.
TEST_F(MainFrameTest, AHelpFileNothingCanShowIsNamed)
{
    const std::string program = m_Dir.file("studio");
    for (const char* name : {"studioQuickStart.hlp", "Manualstudio.pdf"}) {
        QFile file(QString::fromStdString(m_Dir.file(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto frame = MakeFrame(program);
    frame->SetFileOpener([](const std::string&) { return false; });
    for (const UINT id : {ID_HELP_QUICK_START, ID_HELP_MANUAL}) {
        SCOPED_TRACE(id);
        ui::ModalHook hook({IDOK});
        EXPECT_TRUE(ui::ExecuteCommand(*frame, id));
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        const std::string& file =
            id == ID_HELP_MANUAL ? frame->GetManualFile() : frame->GetHelpFile();
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "No program to show this file could be started. Open it with a program of "
                  "your choice:\n\n" +
                      file);
        EXPECT_EQ(hook.MessageBoxes()[0].flags & MB_ICONWARNING, MB_ICONWARNING);
    }
}

// The manual is opened by the opener program, which runs beside the program:
// the command returns at once. When the opener cannot be started or ends
// with a failure (xdg-open: 3 no tool found, 4 the action failed), the user
// is told where the file is; when it ends well, nothing is said.
TEST_F(MainFrameTest, TheManualsOpenerRunsBesideAndItsFailureNamesTheFile)
{
    const std::string program = m_Dir.file("studio");
    QFile manual(QString::fromStdString(m_Dir.file("Manualstudio.pdf")));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    const std::string log = m_Dir.file("opened.txt");
    const auto opener = [&](int exitCode) {
        const std::string path = m_Dir.file("opener" + std::to_string(exitCode));
        testsupport::WriteFileBytes(path, "#!/bin/sh\nsleep 2\necho \"$1\" >> '" + log +
                                              "'\nexit " + std::to_string(exitCode) + "\n");
        ::chmod(path.c_str(), 0755);
        return QString::fromStdString(path);
    };
    auto frame = MakeFrame(program);
    const std::string told =
        "No program to show this file could be started. Open it with a program of your "
        "choice:\n\n" +
        frame->GetManualFile();
    const struct
    {
        QString program;
        bool fails;
    } cases[] = {
        {opener(0), false},
        {opener(3), true},
        {opener(4), true},
        {QString::fromStdString(m_Dir.file("no-such-opener")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        std::remove(log.c_str());
        frame->SetOpenerProgram(c.program);
        ui::ModalHook hook({IDOK});
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(ui::ExecuteCommand(*frame, ID_HELP_MANUAL));
        // The opener runs 2 s: a command that waited for it takes that long.
        EXPECT_LT(clock.elapsed(), 1500) << "the command waited for the opener";
        const QPointer<QProcess> process = frame->GetLastOpener();
        EXPECT_TRUE(process) << "no opener was made";
        const bool started = !c.program.endsWith("no-such-opener");
        if (started) {
            EXPECT_TRUE(hook.MessageBoxes().empty());
            // The shell makes the log before it writes the line into it.
            QTRY_COMPARE_WITH_TIMEOUT(testsupport::ReadFileBytes(log),
                                      frame->GetManualFile() + "\n", 10000);
        }
        if (c.fails) {
            QTRY_COMPARE_WITH_TIMEOUT(hook.MessageBoxes().size(), 1u, 10000);
            EXPECT_EQ(hook.MessageBoxes()[0].text, told);
            EXPECT_EQ(hook.MessageBoxes()[0].flags & MB_ICONWARNING, MB_ICONWARNING);
        } else {
            QTest::qWait(500);
            EXPECT_TRUE(hook.MessageBoxes().empty());
        }
        // The process has no parent, so that the program's end does not end
        // it: it deletes itself when it has ended.
        EXPECT_FALSE(process && process->parent());
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.isNull(); }, 5000))
            << "an ended opener is kept";
    }
}

TEST_F(MainFrameTest, TheIdleTimerTicksUntilNoSinkWantsMore)
{
    auto frame = MakeFrame();
    IdleSink sink(2);
    m_App.Advise(&sink);
    EXPECT_FALSE(frame->IsIdleTimerRunning());
    frame->RestartIdleTimer();
    EXPECT_TRUE(frame->IsIdleTimerRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!frame->IsIdleTimerRunning(), 2000);
    // Two ticks wanted more; the third did not and stopped the timer.
    EXPECT_EQ(sink.m_Count, 3);
    m_App.Unadvise(&sink);
}

TEST_F(MainFrameTest, TheCloseAsksToSaveAndKeepsTheJobOnCancel)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetModifiedFlag();
    {
        ui::ModalHook hook({IDCANCEL});
        EXPECT_FALSE(frame->close());
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Job file has not been saved. Save it now?");
    }
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_EQ(GetLastMode(), kNoLastMode);
    {
        ui::ModalHook hook({IDNO});
        frame->SetMode(5);
        EXPECT_TRUE(frame->close());
    }
    EXPECT_FALSE(m_Doc.IsOpen());
    EXPECT_EQ(GetLastMode(), 5);
}

TEST_F(MainFrameTest, ASaveThatFailsAtTheCloseKeepsTheJobAndTheProgram)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetModifiedFlag();
    int boxes = 0;
    ui::ModalHook hook(SaveIntoAMissingFolder(m_Dir.path(), boxes));
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(boxes, 2); // the prompt, then the failure's message
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_TRUE(m_Doc.IsModified());
}

TEST_F(MainFrameTest, AJobThatClosingCannotSaveKeepsTheProgram)
{
    // Jobs named at New are saved when they close, without a question.
    CAppOptions::Instance().m_FileOnNew = true;
    auto frame = MakeFrame();
    const std::string path = m_Dir.path() + "/named.hvj";
    {
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {path}};
            return std::nullopt;
        });
        ASSERT_TRUE(m_Doc.NewJob());
    }
    // The notes need room that the file may not grow into.
    m_Doc.SetNotes(std::string(256 * 1024, 'n'));
    const auto size = QFileInfo(QString::fromStdString(path)).size();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = rlim_t(size);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool closed = true;
    {
        ui::ModalHook hook({IDOK});
        closed = frame->close();
        EXPECT_EQ(hook.MessageBoxes().size(), 1u); // the failure is reported
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_FALSE(closed);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_TRUE(m_Doc.IsModified());
    EXPECT_EQ(GetLastMode(), kNoLastMode);
}

// The end of the program asks about the job, then about each design; until
// the job is closed, the hot source takes no picture, and Cancel at the last
// question goes on taking into the job.
TEST_F(MainFrameTest, NoPictureComesInFromTheExitsFirstQuestionUntilTheJobIsClosed)
{
    // Stands in for the designer, whose question comes after the job's.
    struct DesignQuestion : EventSink
    {
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            Dispatch<ExitingEvent>(event, [](const ExitingEvent& exiting) {
                if (AfxMessageBox("design?", MB_YESNOCANCEL) == IDCANCEL)
                    exiting.m_Veto = 1;
            });
            return 0;
        }
    } design;
    const ImagesFromHotSettings saved = GetImagesFromHotSettings();
    auto frame = MakeFrame();
    m_App.Advise(&design);
    const std::string job = m_Dir.file("job.hvj");
    ASSERT_TRUE(m_Doc.NewJob());
    {
        ui::ModalHook hook([&](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
            return ui::ModalAnswer{IDOK, {job}};
        });
        ASSERT_TRUE(m_Doc.SaveJobAs());
    }
    CImagesFromHotDlg hot(m_Doc);
    hot.SetSocketPath(m_Dir.file("run/hot"));
    hot.findChild<QCheckBox*>(QString::number(CImagesFromHotDlg::IDC_DEVICES))->setChecked(true);
    hot.OnSources();
    const auto takeOne = [&] {
        EXPECT_EQ(SendHotPictures(hot.GetSocketPath(), {{0, MakeHotDib(9, 9, 8)}}),
                  std::vector<int>{1});
        QTRY_COMPARE_WITH_TIMEOUT(hot.Pending(), 0, 20000);
    };
    takeOne();
    const ui::ModalAnswer yes{IDYES, {}};
    {
        testsupport::HotPicturesWhileAsked asked(hot.GetSocketPath(), {yes, {IDCANCEL, {}}});
        EXPECT_FALSE(frame->close());
        EXPECT_EQ(asked.during, (std::vector<int>{0, 0}));
    }
    testsupport::HotPicturesWhileAsked::Spin();
    takeOne();
    {
        testsupport::HotPicturesWhileAsked asked(hot.GetSocketPath(), {yes, {IDNO, {}}});
        EXPECT_TRUE(frame->close());
        EXPECT_EQ(asked.during, (std::vector<int>{0, 0}));
    }
    m_App.Unadvise(&design);
    EXPECT_FALSE(m_Doc.IsOpen());
    ASSERT_TRUE(m_Doc.OpenJob(job, false));
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 2);
    GetImagesFromHotSettings() = saved;
}

// Exit asks before it leaves behind pictures that wait to go into the job;
// No keeps the program and the job. The changes' question comes first: a
// Save as that takes the pictures into its new file leaves none to ask about.
TEST_F(MainFrameTest, ExitAsksBeforeLeavingWaitingPictures)
{
    // Three pictures wait until the job is in a file of its own.
    struct Waiting : EventSink
    {
        bool inFile = false;
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            Dispatch<PicturesWaitingEvent, JobInNewFileEvent>(
                event,
                [this](const PicturesWaitingEvent& asked) {
                    asked.m_Count += inFile ? 0 : 3;
                    asked.m_Why = "the disk is full";
                },
                [this](const JobInNewFileEvent& moved) {
                    moved.m_Added += inFile ? 0 : 3;
                    inFile = true;
                });
            return 0;
        }
    } waiting;
    auto frame = MakeFrame();
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.Advise(&waiting);
    {
        ui::ModalHook hook({IDNO});
        EXPECT_FALSE(frame->close());
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_NE(hook.MessageBoxes()[0].text.find("3 pictures from the hot source wait"),
                  std::string::npos);
    }
    EXPECT_TRUE(m_Doc.IsOpen());

    m_Doc.SetModifiedFlag();
    const std::string chosen = m_Dir.file("saved at exit.hvj");
    std::vector<std::string> asked;
    {
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {chosen}};
            asked.push_back(std::get<ui::MessageBoxQuestion>(q).text);
            return ui::ModalAnswer{IDYES, {}};
        });
        EXPECT_TRUE(frame->close());
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].find("pictures from the hot source"), std::string::npos) << asked[0];
    EXPECT_TRUE(waiting.inFile);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(chosen)));
    m_Doc.Unadvise(&waiting);
}

TEST_F(MainFrameTest, AFailureThatEscapesAChosenCommandIsReported)
{
    // Opening a recent file first saves the modified untitled job; that save
    // fails (a folder that does not exist) and nothing catches it on the way.
    const std::string other = m_Dir.file("other.hvj");
    ASSERT_TRUE(m_Doc.NewJob());
    {
        ui::ModalHook hook([&](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
            return ui::ModalAnswer{IDOK, {other}};
        });
        ASSERT_TRUE(m_Doc.SaveJobAs());
    }
    CRecentFileList::Instance().Add(other);
    auto frame = MakeFrame();
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetModifiedFlag();
    QMenu* file = frame->menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QAction* recent = nullptr;
    for (QAction* action : file->actions())
        if (ui::CommandIdOf(action) == ID_FILE_MRU_FILE1)
            recent = action;
    ASSERT_NE(recent, nullptr);

    int boxes = 0;
    ui::ModalHook hook(SaveIntoAMissingFolder(m_Dir.path(), boxes));
    EXPECT_NO_THROW(recent->trigger());
    EXPECT_EQ(boxes, 2); // the prompt, then the failure's message
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_TRUE(m_Doc.IsModified());
}

} // namespace
