// The layer check in tools/ fails a tree whose model reaches for a widget or
// whose includes go up the targets' order, and passes one that keeps both.
#include "RunProgram.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tooltest;

namespace {

const QString kScript = QString(VELMOR_SOURCE_DIR) + "/tools/check-layers";

// A small tree with the real folders and a stand-in for Qt's headers.
class CheckLayersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* f : {"qt/QtWidgets/QWidget", "qt/QtWidgets/QLabel",
                              "qt/QtPrintSupport/QPrinter", "qt/QtCore/QString"})
            Put(f, "");
        Put("platform/types.h", "#pragma once\n");
        Put("_common/include/General.h", "#include \"platform/types.h\"\n#include <QString>\n");
        Put("engine/Lut.h", "#include \"General.h\"\n");
        Put("Velmor/images/LUT.cpp", "#include \"engine/Lut.h\"\n#include \"General.h\"\n");
        Put("Velmor/shell/ui/MainFrame.cpp",
            "#include <QWidget>\n#include <QtWidgets/QLabel>\n#include \"Velmor/images/LUT.h\"\n");
        Put("Velmor/images/LUT.h", "#pragma once\n");
        Put("Velmor/main.cpp", "#include <QWidget>\n#include \"Velmor/shell/ui/MainFrame.h\"\n");
        Put("Velmor/shell/ui/MainFrame.h", "#pragma once\n");
        Put("Velmor/groups/ui/GroupFrame.h", "#include \"Velmor/shell/ui/MainFrame.h\"\n");
        Put("Velmor/ui/RegisterModes.cpp", "#include \"Velmor/groups/ui/GroupFrame.h\"\n");
    }

    void Put(const std::string& rel, const QByteArray& text)
    {
        const QString path = QString::fromStdString(m_Dir.file(rel));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(WriteFile(path.toStdString(), text)) << rel;
    }

    ProgramRun Check()
    {
        return RunProgram("/usr/bin/python3",
                          {kScript, QString::fromStdString(m_Dir.path()), "--qt-headers",
                           QString::fromStdString(m_Dir.file("qt"))});
    }

    testsupport::TempDir m_Dir;
};

TEST_F(CheckLayersTest, KeptTreePasses)
{
    const auto run = Check();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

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
    };
    for (const auto& c : cases) {
        Put(c.file, c.text);
        const auto run = Check();
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_TRUE(run.output.contains(QString(c.file) + ":1:")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.named)) << run.output.toStdString();
        ASSERT_TRUE(QFile::remove(QString::fromStdString(m_Dir.file(c.file))));
    }
}

} // namespace
