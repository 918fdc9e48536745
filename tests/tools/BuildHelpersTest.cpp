// The build's CMake helpers (cmake/VelmorTargets.cmake): configuring again
// with nothing changed must leave the build up to date.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Runs cmake with arguments; its output when it fails.
std::string Cmake(const QStringList& arguments)
{
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start("cmake", arguments);
    if (!cmake.waitForFinished(120000) || cmake.exitStatus() != QProcess::NormalExit ||
        cmake.exitCode() != 0)
        return "cmake failed: " + cmake.readAll().toStdString();
    return {};
}

TEST(BuildHelpers, ConfiguringAgainLeavesAnEmptyLibrarysSourceAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("src"));
    QFile project(dir.path() + "/src/CMakeLists.txt");
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write("cmake_minimum_required(VERSION 3.25)\n"
                  "project(helpers LANGUAGES CXX)\n"
                  "include(\"" VELMOR_TEST_DATA "/../../cmake/VelmorTargets.cmake\")\n"
                  "velmor_library(nothing)\n");
    project.close();

    const QStringList configure = {"-S",   dir.path() + "/src", "-B", dir.path() + "/build", "-G",
                                   "Ninja"};
    ASSERT_EQ(Cmake(configure), "");
    const std::filesystem::path stub = (dir.path() + "/build/nothing_empty.cpp").toStdString();
    ASSERT_TRUE(std::filesystem::exists(stub));
    const auto written = std::filesystem::last_write_time(stub);
    ASSERT_EQ(Cmake(configure), "");
    EXPECT_EQ(std::filesystem::last_write_time(stub), written);
}

} // namespace
