// The layer check in tools/ fails a tree whose model reaches for a widget or
// whose includes go up the targets' order, and passes one that keeps both;
// it reads the folders' targets from the table the build reads.
#include "RunProgram.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

const QString kScript = QString(VELMOR_SOURCE_DIR) + "/tools/check-layers";

// A small tree with the real folders and a stand-in for Qt's headers.
class CheckLayersTest : public ::testing::Test
{
protected:
    // Builds a tree that keeps the rules, so that a test can add one file and blame a failure on
    // it. A failed ASSERT here keeps the test's body from running.
    void SetUp() override
    {
        // Empty files are enough: it is the module folder that sets the widget headers apart from
        // QString, which the model may include.
        for (const char* f : {"qt/QtWidgets/QWidget", "qt/QtWidgets/QLabel",
                              "qt/QtPrintSupport/QPrinter", "qt/QtCore/QString"})
            Put(f, "");
        Put("platform/types.h", "#pragma once\n");
        Put("_common/include/General.h", "#include \"platform/types.h\"\n#include <QString>\n");
        Put("engine/Lut.h", "#include \"General.h\"\n");
        Put("Velmor/images/LUT.cpp", "#include \"engine/Lut.h\"\n#include \"General.h\"\n");
        // Window code may use widgets, here in both spellings, with and without the module folder.
        Put("Velmor/shell/ui/MainFrame.cpp",
            "#include <QWidget>\n#include <QtWidgets/QLabel>\n#include \"Velmor/images/LUT.h\"\n");
        Put("Velmor/images/LUT.h", "#pragma once\n");
        Put("Velmor/main.cpp", "#include <QWidget>\n#include \"Velmor/shell/ui/MainFrame.h\"\n");
        Put("Velmor/shell/ui/MainFrame.h", "#pragma once\n");
        // A window of one subsystem may include the shell's window; the opposite direction is one
        // of the broken cases below.
        Put("Velmor/groups/ui/GroupFrame.h", "#include \"Velmor/shell/ui/MainFrame.h\"\n");
        Put("Velmor/ui/RegisterModes.cpp", "#include \"Velmor/groups/ui/GroupFrame.h\"\n");
        // This header passes GroupFrame.h on, which lets a case below reach that window without
        // naming it.
        Put("Velmor/ui/RegisterModes.h", "#include \"Velmor/groups/ui/GroupFrame.h\"\n");
        QFile table(QString(VELMOR_SOURCE_DIR) + "/cmake/layers.txt");
        ASSERT_TRUE(table.open(QIODevice::ReadOnly));
        Put("cmake/layers.txt", table.readAll());
    }

    // Makes the parent folders as needed. Tests also use it to replace a file that SetUp() wrote,
    // such as the table.
    void Put(const std::string& rel, const QByteArray& text)
    {
        const QString path = QString::fromStdString(m_Dir.file(rel));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(WriteFile(path.toStdString(), text)) << rel;
    }

    ProgramRun Check(const QStringList& more = {})
    {
        return RunProgram("/usr/bin/python3",
                          QStringList{kScript, QString::fromStdString(m_Dir.path()), "--qt-headers",
                                      QString::fromStdString(m_Dir.file("qt"))} +
                              more);
    }

    // GoogleTest makes a new fixture object for each test, so no test sees the files of another.
    testsupport::TempDir m_Dir;
};

// The baseline for the failing cases: without it, a script that rejects every tree would pass
// them.
TEST_F(CheckLayersTest, KeptTreePasses)
{
    const auto run = Check();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// Adds one offending file at a time to the kept tree and expects the report to name that file, the
// line and the reason.
TEST_F(CheckLayersTest, EachBrokenRuleFails)
{
    const struct
    {
        const char* file;
        const char* text;
        const char* named; // in the report
    } cases[] = {
        {"Velmor/subjects/Model.cpp", "#include <QWidget>\n", "<QWidget> is a widget header"},
        {"Velmor/print/Print.cpp", "#include <QtPrintSupport/QPrinter>\n", "<QtPrintSupport/"},
        {"platform/registry/Store.cpp", "# include <QLabel>\n", "<QLabel>"},
        {"_common/src/LUT.cpp", "#include \"engine/Lut.h\"\n", "belongs to engine, above common"},
        {"engine/Frame.cpp", "#include \"Velmor/images/LUT.h\"\n", "belongs to velmor_core"},
        {"Velmor/images/Image.cpp", "#include \"Velmor/shell/ui/MainFrame.h\"\n",
         "belongs to velmor_ui"},
        {"Velmor/shell/ui/Modes.cpp", "#include \"Velmor/groups/ui/GroupFrame.h\"\n",
         "another subsystem's window"},
        // Ways around the plain quoted include.
        {"engine/Frame.cpp", "#include <Velmor/images/LUT.h>\n", "belongs to velmor_core"},
        {"Velmor/shell/ui/Modes.cpp", "#include \"Velmor/ui/RegisterModes.h\"\n",
         "another subsystem's window (\"Velmor/groups/ui/GroupFrame.h\")"},
        {"engine/Frame.hpp", "#include \"Velmor/images/LUT.h\"\n", "belongs to velmor_core"},
        {"engine/Frame.inl", "#include <QLabel>\n", "<QLabel>"},
        {"engine/Frame.cpp", "#define HEADER \"Velmor/images/LUT.h\"\n#include HEADER\n",
         "through a macro"},
        // A new subsystem's windows and the keyer's, by the table's ui/ rule.
        {"Velmor/colours/Model.cpp", "#include \"Velmor/colours/ui/Wnd.h\"\n",
         "belongs to velmor_ui"},
        {"keyer/Key.cpp", "#include \"keyer/ui/KeyWnd.h\"\n", "belongs to velmor_ui"},
    };
    // These window files stay for the whole loop, as the last two cases include the headers. They
    // break no rule themselves: a window may include its own subsystem's header.
    Put("Velmor/colours/ui/Wnd.h", "#pragma once\n");
    Put("keyer/ui/KeyWnd.h", "#pragma once\n");
    Put("Velmor/colours/ui/Wnd.cpp", "#include \"Velmor/colours/ui/Wnd.h\"\n");
    for (const auto& c : cases) {
        Put(c.file, c.text);
        const auto run = Check();
        // Python also exits with 1 on an uncaught error, so the code alone proves little and the
        // report's text is checked too.
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_TRUE(
            run.output.contains(QRegularExpression(QRegularExpression::escape(c.file) + ":[12]:")))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.named)) << run.output.toStdString();
        // Without the removal the next case would fail because of this file, even if its own rule
        // were not checked. Some cases also use the same file name again.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(m_Dir.file(c.file))));
    }
}

// Runs on the real sources and without --qt-headers, unlike Check(). It has a suite name of its
// own because GoogleTest does not let TEST and TEST_F share one.
TEST(CheckLayers, TheSourceTreePasses)
{
    const auto run = RunProgram("/usr/bin/python3", {kScript, VELMOR_SOURCE_DIR});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST_F(CheckLayersTest, AComputedIncludeTheTableAllowsPasses)
{
    // HEADER is defined nowhere, so this passes only through the entry in the table; the macro
    // case above fails without one.
    Put("engine/Frame.cpp", "#include HEADER\n");
    QFile table(QString::fromStdString(m_Dir.file("cmake/layers.txt")));
    // Appending keeps the real rules in force. The new entry needs a line of its own, so the
    // copied table has to end with a line break.
    ASSERT_TRUE(table.open(QIODevice::Append));
    table.write("computed-include engine/Frame.cpp\n");
    // Flushes the entry before the script, a separate process, reads the table.
    table.close();
    const auto run = Check();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

// The model's subsystems by rank: an include of a higher rank fails, every
// subsystem needs a rank, and the include cycles among them are printed, or
// fail with --cycles-fatal.
TEST_F(CheckLayersTest, RanksAndCyclesInsideTheModel)
{
    // A small table replaces the real one, so the ranks are known here. Velmor/groups has no rank
    // and may go without, as so far it holds only window files.
    const QByteArray table = "order platform common keyer engine velmor_core velmor_ui velmor\n"
                             "include . _common/include\n"
                             "folder platform platform velmor_ui\n"
                             "folder _common common velmor_ui\n"
                             "folder engine engine velmor_ui\n"
                             "folder Velmor velmor_core velmor_ui\n"
                             "folder Velmor/main.cpp velmor -\n"
                             "rank Velmor/images 0\n"
                             "rank Velmor/shell 1\n";
    Put("cmake/layers.txt", table);
    EXPECT_EQ(Check().exitCode, 0) << Check().output.toStdString();

    // Velmor/images (rank 0) now includes Velmor/shell (rank 1), which goes up and fails. The
    // include back from Options.h goes down and is allowed, but closes a cycle.
    Put("Velmor/images/Uses.cpp", "#include \"Velmor/shell/Options.h\"\n");
    Put("Velmor/shell/Options.h", "#include \"Velmor/images/LUT.h\"\n");
    auto run = Check();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("Velmor/images/Uses.cpp:1: \"Velmor/shell/Options.h\" "
                                    "belongs to Velmor/shell (rank 1), above Velmor/images"))
        << run.output.toStdString();

    // Ranks Velmor/shell a second time, and the later line must win. With both at rank 0 neither
    // include goes up, so only the cycle is left, and that is printed without failing.
    Put("cmake/layers.txt", table + "rank Velmor/shell 0\n");
    run = Check();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(
        "include cycle among the model's subsystems: Velmor/images, Velmor/shell"))
        << run.output.toStdString();
    // The same tree and table: the option alone turns the cycle into a failure, and the report
    // names the include that makes each edge.
    run = Check({"--cycles-fatal"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("Velmor/shell -> Velmor/images (first at "
                                    "Velmor/shell/Options.h:1)"))
        << run.output.toStdString();

    // A file holding just a line break makes Velmor/groups part of the model. Check() runs without
    // --cycles-fatal, so the failure comes from the missing rank and not from the cycle still in
    // the tree.
    Put("Velmor/groups/Group.cpp", "\n");
    run = Check();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("Velmor/groups: a subsystem of the model without a rank"))
        << run.output.toStdString();
}

// The window folders may include one another one way only: a cycle among
// them is printed, and fails with --cycles-fatal; the same includes one way
// pass.
TEST_F(CheckLayersTest, CyclesAmongTheWindowFolders)
{
    Put("Velmor/subjects/ui/SelectFieldDlg.h", "#pragma once\n");
    Put("Velmor/images/ui/GraphicDlg.h", "#pragma once\n");
    // One include from images/ui to subjects/ui is an edge in one direction, so it passes even
    // with --cycles-fatal.
    Put("Velmor/images/ui/ViewCommands.cpp", "#include \"Velmor/subjects/ui/SelectFieldDlg.h\"\n");
    auto run = Check({"--cycles-fatal"});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();

    // The second include closes the loop between subjects/ui and images/ui. The first leads to
    // shell/ui, which includes neither of them, so shell/ui must not appear in the cycle.
    Put("Velmor/subjects/ui/DetailsFrame.cpp",
        "#include \"Velmor/shell/ui/MainFrame.h\"\n#include \"Velmor/images/ui/GraphicDlg.h\"\n");
    run = Check();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(
        "include cycle among the window folders: Velmor/images/ui, Velmor/subjects/ui"))
        << run.output.toStdString();
    run = Check({"--cycles-fatal"});
    EXPECT_EQ(run.exitCode, 1);
    for (const char* edge :
         {"Velmor/images/ui -> Velmor/subjects/ui (first at Velmor/images/ui/ViewCommands.cpp:1)",
          "Velmor/subjects/ui -> Velmor/images/ui (first at "
          "Velmor/subjects/ui/DetailsFrame.cpp:2)"})
        EXPECT_TRUE(run.output.contains(edge)) << run.output.toStdString();
}

} // namespace
