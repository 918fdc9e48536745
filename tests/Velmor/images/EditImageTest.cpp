/*
 * Runs CEditImage against small shell scripts that play the external editor and checks what a pass
 * gives back. The tests point the editor setting in CAppOptions at a script or an unusable path,
 * add pictures, and call Run with a WaitForMark tied to a mark file. Results are then asked for by
 * the index in which the pictures were added.
 */
#include "Velmor/images/EditImage.h"

#include "EditImageWait.h"
#include "EngineBitmaps.h"
#include "TestSupport.h"
#include "Velmor/shell/AppOptions.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testsupport::WaitForMark;

class EditImage : public ::testing::Test
{
protected:
    // The options object is shared by the whole process, so the path saved before the test body
    // ran is put back here, even when a failed ASSERT left the body early.
    ~EditImage() override { CAppOptions::Instance().m_EditImageEXE = m_SavedEditor; }

    // A shell script standing in for the editor.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = m_Dir.file(name);
        // The unnamed stream closes at the end of this statement, so the script is complete on
        // disk before it is made executable and started.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        QFile::setPermissions(QString::fromStdString(path),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    testsupport::TempDir m_Dir;
    std::string m_SavedEditor = CAppOptions::Instance().m_EditImageEXE;
};

TEST_F(EditImage, EditorThatChangesTheFileGivesTheNewPicture)
{
    QImage blue(16, 12, QImage::Format_RGB888);
    blue.fill(Qt::blue);
    const std::string edited = m_Dir.file("edited.png");
    ASSERT_TRUE(blue.save(QString::fromStdString(edited)));
    // Touched by the script's last command, so once it exists the argument list and the copied
    // picture are complete.
    const std::string mark = m_Dir.file("done");
    const std::string args = m_Dir.file("args.txt");
    // Every argument on its own line; the copy goes over the temporary file.
    CAppOptions::Instance().m_EditImageEXE =
        Script("editor.sh", "for a in \"$@\"; do echo \"$a\" >> '" + args + "'; done\n" + "cp '" +
                                edited + "' \"$2\"\ntouch '" + mark + "'\n");

    // A file name a shell would take apart.
    const std::string odd = m_Dir.file("a \"b\" $(touch pwned) ;c.png");
    QImage red(16, 12, QImage::Format_RGB888);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(odd), "PNG"));

    std::string temporary;
    {
        CEditImage edit;
        edit.AddFile(odd);
        ASSERT_TRUE(edit.AddBitmap(testsupport::BitmapOf(red).get()));
        // Index 1 is the bitmap, since the file was added first. The path is copied out because it
        // is checked again after edit is destroyed.
        temporary = edit.GetEntries()[1].path;
        EXPECT_EQ(QFileInfo(QString::fromStdString(temporary)).suffix(), "tif");
        EXPECT_EQ(QFileInfo(QFileInfo(QString::fromStdString(temporary)).path()).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());
        WaitForMark wait(mark);
        ASSERT_TRUE(edit.Run(wait));
        EXPECT_EQ(wait.waits, 1);
        EXPECT_FALSE(edit.GetChangedBitmap(0)); // left alone
        ComPtr<mzrImage::IBitmap> changed = edit.GetChangedBitmap(1);
        ASSERT_TRUE(changed);
        // The script copied PNG data over a name ending in .tif, so this passes only if the
        // picture is read back by content and not by suffix.
        EXPECT_EQ(changed->ToImage().pixelColor(3, 3), QColor(Qt::blue));
    }
    std::ifstream in(args);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, odd);
    EXPECT_EQ(second, temporary);
    EXPECT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/pwned"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temporary))); // deleted with the pass
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(odd)));        // the user's file stays
}

TEST_F(EditImage, EditorThatChangesNothingGivesNoPicture)
{
    const std::string mark = m_Dir.file("done");
    CAppOptions::Instance().m_EditImageEXE = Script("idle.sh", "touch '" + mark + "'\n");
    CEditImage edit;
    ASSERT_TRUE(edit.AddBitmap(testsupport::BlankBitmap(8, 8).get()));
    WaitForMark wait(mark);
    ASSERT_TRUE(edit.Run(wait));
    EXPECT_FALSE(edit.GetChangedBitmap(0));
    EXPECT_FALSE(edit.GetChangedBitmap(7));
}

TEST_F(EditImage, EditorThatCannotStartIsReportedAndNotWaitedFor)
{
    const std::string notExecutable = m_Dir.file("plain.txt");
    std::ofstream(notExecutable) << "text";
    // Two ways to fail at the start: a path with no file, and a file that lacks execute permission
    // because ofstream does not grant it.
    for (const std::string& editor : {m_Dir.file("missing-editor"), notExecutable}) {
        CAppOptions::Instance().m_EditImageEXE = editor;
        ui::ModalHook hook({IDOK});
        CEditImage edit;
        edit.AddBitmap(testsupport::BlankBitmap(8, 8).get());
        WaitForMark wait(m_Dir.file("never"));
        EXPECT_FALSE(edit.Run(wait));
        EXPECT_EQ(wait.waits, 0);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        const ui::MessageBoxQuestion box = hook.MessageBoxes()[0];
        // With start position 0, rfind can match only at the beginning, which makes this a prefix
        // test and leaves the error text after it open.
        EXPECT_EQ(box.text.rfind("Application: " + editor + "\nError: ", 0), 0u) << box.text;
        EXPECT_EQ(box.flags & MB_ICONERROR, MB_ICONERROR);
    }
    CAppOptions::Instance().m_EditImageEXE.clear();
    EXPECT_FALSE(IsImageEditorConfigured());
}

} // namespace
