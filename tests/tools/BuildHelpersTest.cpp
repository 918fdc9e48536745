// The build's CMake helpers (cmake/VelmorTargets.cmake): configuring again
// with nothing changed must leave the build up to date, and the table of
// folders to targets gives every file of the tree its target.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Runs cmake with arguments; its output when it fails.
std::string Cmake(const QStringList& arguments)
{
    // Gives an empty string on success, so callers compare the result with "" and a failed
    // assertion prints cmake's own words.
    QProcess cmake;
    // Errors go to stderr; with the channels merged readAll() returns them along with the normal
    // output, in the order they were written.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start("cmake", arguments);
    // waitForFinished() gives false both when cmake cannot be started and when it runs longer than
    // two minutes. The exit status is looked at before the exit code, as the code means nothing
    // after a crash.
    if (!cmake.waitForFinished(120000) || cmake.exitStatus() != QProcess::NormalExit ||
        cmake.exitCode() != 0)
        return "cmake failed: " + cmake.readAll().toStdString();
    // Failures carry the prefix "cmake failed: ", so even one without any output differs from this
    // empty string.
    return {};
}

// Configures one project twice and compares the time stamp of the source file generated for a
// library that has no sources. A rewrite with the same bytes would still give a newer time, and
// the build would compile the file again.
TEST(BuildHelpers, ConfiguringAgainLeavesAnEmptyLibrarysSourceAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder has to be made first, since QFile::open() creates the file but not its parents.
    ASSERT_TRUE(QDir(dir.path()).mkpath("src"));
    QFile project(dir.path() + "/src/CMakeLists.txt");
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write("cmake_minimum_required(VERSION 3.25)\n"
                  "project(helpers LANGUAGES CXX)\n"
                  "include(\"" VELMOR_TEST_DATA "/../../cmake/VelmorTargets.cmake\")\n"
                  "velmor_library(nothing)\n");
    // Closing flushes the text to disk; cmake is another process and would otherwise read an
    // unfinished file.
    project.close();

    const QStringList configure = {"-S",   dir.path() + "/src", "-B", dir.path() + "/build", "-G",
                                   "Ninja"};
    ASSERT_EQ(Cmake(configure), "");
    const std::filesystem::path stub = (dir.path() + "/build/nothing_empty.cpp").toStdString();
    ASSERT_TRUE(std::filesystem::exists(stub));
    // Taken between the two runs: the first run must create the stub, the second must leave it
    // untouched.
    const auto written = std::filesystem::last_write_time(stub);
    ASSERT_EQ(Cmake(configure), "");
    EXPECT_EQ(std::filesystem::last_write_time(stub), written);
}

// A checkout below a folder named ui: the ui/ rule looks at paths below the
// source root only. A new subsystem and the keyer's windows find their
// targets with no edit.
TEST(BuildHelpers, TheLayerTableGivesEachFileItsTarget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Every absolute path in this tree contains /ui/, so a rule matching whole paths would send
    // all the files to the window target.
    const QString src = dir.path() + "/ui/src";
    // The QFile is local to the lambda, so each file is flushed and closed before cmake runs. The
    // lambda returns nothing because ASSERT_TRUE needs a void function.
    const auto put = [&](const QString& rel, const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(src + "/" + rel).path()));
        QFile file(src + "/" + rel);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The build's own table is copied in, so a changed rule there shows up in the expected list
    // below.
    QFile table(VELMOR_TEST_DATA "/../../cmake/layers.txt");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    put("cmake/layers.txt", table.readAll());
    // The files are empty because only their paths count: the project has no language and is never
    // built.
    for (const char* file :
         {"platform/com/Bstr.cpp", "platform/ui/MessageBox.h", "platform/ui/ui/QtMenus.cpp",
          "_common/src/General.cpp", "keyer/Key.hpp", "keyer/ui/KeyWnd.cpp", "engine/Frame.cc",
          "engine/ui/Viewer.cpp", "Velmor/colours/Colours.cpp", "Velmor/colours/ui/Wnd.cpp",
          "Velmor/controls/Grid.cpp", "Velmor/ui/RegisterModes.cpp", "Velmor/main.cpp",
          "Velmor/tools/Tool.cpp"})
        put(file, "");
    // The generated project appends one "target path" line for each file, with the path relative
    // to the source root. The doubled backslash leaves a \n for CMake to expand, while the single
    // ones end the lines of the project itself.
    put("CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\n"
                          "project(layers LANGUAGES NONE)\n"
                          "include(\"" VELMOR_TEST_DATA "/../../cmake/VelmorTargets.cmake\")\n"
                          "velmor_layers(\"${CMAKE_SOURCE_DIR}\" "
                          "\"${CMAKE_SOURCE_DIR}/cmake/layers.txt\")\n"
                          "foreach(t IN LISTS VELMOR_TARGET_ORDER)\n"
                          "  foreach(f IN LISTS VELMOR_SOURCES_${t})\n"
                          "    file(RELATIVE_PATH f \"${CMAKE_SOURCE_DIR}\" \"${f}\")\n"
                          "    file(APPEND \"${CMAKE_BINARY_DIR}/targets.txt\" \"${t} ${f}\\n\")\n"
                          "  endforeach()\n"
                          "endforeach()\n");
    ASSERT_EQ(Cmake({"-S", src, "-B", dir.path() + "/build", "-G", "Ninja"}), "");
    QFile listed(dir.path() + "/build/targets.txt");
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(listed.readAll()).split('\n', Qt::SkipEmptyParts);
    // Sorting makes the comparison independent of the order of targets and files. Capitals sort
    // before small letters, so Velmor/ comes before engine/ within velmor_ui.
    lines.sort();
    // Comparing the whole list also catches a file that is missing or listed twice: fourteen files
    // go in and fourteen lines come out.
    EXPECT_EQ(lines.join('\n').toStdString(), "common _common/src/General.cpp\n"
                                              "engine engine/Frame.cc\n"
                                              "keyer keyer/Key.hpp\n"
                                              "platform platform/com/Bstr.cpp\n"
                                              "platform platform/ui/MessageBox.h\n"
                                              "velmor Velmor/main.cpp\n"
                                              "velmor_core Velmor/colours/Colours.cpp\n"
                                              "velmor_starter_designs Velmor/tools/Tool.cpp\n"
                                              "velmor_ui Velmor/colours/ui/Wnd.cpp\n"
                                              "velmor_ui Velmor/controls/Grid.cpp\n"
                                              "velmor_ui Velmor/ui/RegisterModes.cpp\n"
                                              "velmor_ui engine/ui/Viewer.cpp\n"
                                              "velmor_ui keyer/ui/KeyWnd.cpp\n"
                                              "velmor_ui platform/ui/ui/QtMenus.cpp");
}

} // namespace
