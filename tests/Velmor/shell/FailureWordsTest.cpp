// The words of a failure at a file or folder that every writer shows: the
// cause a user can act on, and the file or folder it concerns.
#include "Velmor/shell/FailureWords.h"

#include "Archive.h"
#include "MyException.h"
#include "PathFunctions.h"
#include "TestSupport.h"
#include "platform/types.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace {

TEST(FailureWords, AFileFailureNamesItsCauseAndItsFile)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.file("file"), "x");
    std::filesystem::create_directories(dir.file("folder"));
    constexpr FileUse W = FileUse::Write;
    constexpr FileUse R = FileUse::Read;
    struct Case
    {
        long code;
        std::string path;
        bool folder;
        FileUse use;
        std::string message;
    };
    const Case cases[] = {
        {ENOSPC, dir.file("a.jpg"), false, W,
         "Error: There is no space left on the disk.\nFile: " + dir.file("a.jpg")},
        {HResultFromErrno(EFBIG), dir.file("a.jpg"), false, W,
         "Error: There is no space left on the disk.\nFile: " + dir.file("a.jpg")},
        {STG_E_MEDIUMFULL, dir.file("a.hpj"), false, W,
         "Error: There is no space left on the disk.\nFile: " + dir.file("a.hpj")},
        {EACCES, dir.file("a.txt"), false, W,
         "Error: The file may not be written.\nFile: " + dir.file("a.txt")},
        // A refused read is said as a read, of the file or of its folder.
        {EACCES, dir.file("file"), false, R,
         "Error: The file may not be read.\nFile: " + dir.file("file")},
        {STG_E_ACCESSDENIED, dir.file("file"), false, R,
         "Error: The file may not be read.\nFile: " + dir.file("file")},
        {EACCES, dir.path(), true, R, "Error: The folder may not be read.\nFolder: " + dir.path()},
        {HResultFromErrno(EROFS), dir.path(), true, W,
         "Error: The folder may not be written.\nFolder: " + dir.path()},
        {ENOTDIR, dir.file("file/a.txt"), false, W,
         "Error: A part of the path is a file, not a folder.\nFile: " + dir.file("file/a.txt")},
        {ENOTDIR, dir.file("file/a.txt"), false, R,
         "Error: A part of the path is a file, not a folder.\nFile: " + dir.file("file/a.txt")},
        {ENOTDIR, dir.file("file"), true, W,
         "Error: This is a file, not a folder.\nFolder: " + dir.file("file")},
        {EISDIR, dir.file("folder"), false, W,
         "Error: A folder has the file's name.\nFile: " + dir.file("folder")},
        // A missing file to read, a missing folder to write into.
        {ENOENT, dir.file("gone.txt"), false, R,
         "Error: The file is not there.\nFile: " + dir.file("gone.txt")},
        {ENOENT, dir.file("gone/a.txt"), false, R,
         "Error: The folder of the file is not there.\nFile: " + dir.file("gone/a.txt")},
        {ENOENT, dir.file("gone/a.txt"), false, W,
         "Error: The folder of the file is not there.\nFile: " + dir.file("gone/a.txt")},
        {E_FAIL, "", false, W, "Error: Unspecified error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(FileFailureMessage("Error", c.code, c.path, c.folder, c.use), c.message);
    }
}

// A failed write of a storage or archive is said in words where its code has
// them, else in its own text.
TEST(FailureWords, AWriteFailureOfTheStorageIsSaidInWords)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("job.hvj");
    const auto text = [&file](auto&& raise) {
        try {
            raise();
        } catch (...) {
            return WriteFailureText(std::current_exception(), file);
        }
        return std::string("no failure");
    };
    EXPECT_EQ(text([] { mzr::ThrowArchiveStreamError(STG_E_MEDIUMFULL); }),
              "There is no space left on the disk.");
    EXPECT_EQ(text([] { THROW_MY_EXCEPTION_AT(STG_E_MEDIUMFULL, "DocumentFile", 1945); }),
              "There is no space left on the disk.");
    EXPECT_EQ(text([] { throw std::runtime_error("the engine's own words"); }),
              "the engine's own words");
}

// A failure of the storage or an archive is said in words on every road that
// shows it: with the file where one is known, else in the system's words of
// its code; never as the storage's own code and text. Any other failure keeps
// its own text.
TEST(FailureWords, AStorageFailureIsSaidInWordsWithItsFileOrWithout)
{
    testsupport::TempDir dir;
    const std::string file = dir.file("job.hvj");
    testsupport::WriteFileBytes(file, "x");
    const auto failure = [](auto&& raise) {
        try {
            raise();
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    const std::string diskFull = "There is no space left on the disk.";
    const std::string system = SystemMessageText(STG_E_MEDIUMFULL).value_or("?");
    const struct
    {
        const char* name;
        std::exception_ptr error;
        std::string path;
        FileUse use;
        std::string text; // FailureText's
        std::string box;  // ReportFailure's
    } cases[] = {
        {"a stream's write with its file",
         failure([] { mzr::ThrowArchiveStreamError(STG_E_MEDIUMFULL); }), file, FileUse::Write,
         diskFull, diskFull + "\nFile: " + file},
        {"a stream's write without a file",
         failure([] { mzr::ThrowArchiveStreamError(STG_E_MEDIUMFULL); }), "", FileUse::Write,
         system.substr(0, system.find_last_not_of('\n') + 1),
         system.substr(0, system.find_last_not_of('\n') + 1)},
        {"a site's failure with its file",
         failure([] { THROW_MY_EXCEPTION_AT(STG_E_FILENOTFOUND, "DocumentFile", 1945); }),
         dir.file("gone.hvj"), FileUse::Read, "The file is not there.",
         "The file is not there.\nFile: " + dir.file("gone.hvj")},
        // Within a file that stands, a missing element is not a missing file.
        {"an element missing within the file",
         failure([] { THROW_MY_EXCEPTION_AT(STG_E_FILENOTFOUND, "DesignFile", 709); }), file,
         FileUse::Read, "The file could not be found. DesignFile(709)",
         "The file could not be found. DesignFile(709)"},
        {"a site's failure without words",
         failure([] { THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "Design", 44); }), file, FileUse::Read,
         "E_FILE_INVALID Design(44)", "E_FILE_INVALID Design(44)"},
        {"a failure of its own text",
         failure([] { throw std::runtime_error("the engine's own words"); }), file, FileUse::Read,
         "the engine's own words", "the engine's own words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureText(c.error, c.path, c.use), c.text);
        ui::ModalHook boxes;
        ReportFailure(c.error, c.path, c.use);
        ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
        EXPECT_EQ(boxes.MessageBoxes()[0].text, c.box);
    }
}

// "Unable to create directory" keeps its words and says why on a second
// line: a file in the path, a file of the folder's name, a folder the user
// may not make folders in (tried as an ordinary user), which also refuses a
// new file and the replacing of a file the user may write.
TEST(FailureWords, AFolderThatCannotBeMadeSaysWhy)
{
    testsupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    testsupport::WriteFileBytes(dir.file("file"), "x");
    for (const auto& [folder, cause] : {
             std::pair{dir.file("file/sub/out"), "A part of the path is a file, not a folder."},
             std::pair{dir.file("file"), "This is a file, not a folder."},
         }) {
        errno = 0;
        EXPECT_FALSE(CreateFolderTree(folder));
        EXPECT_EQ(CannotCreateFolderMessage(folder, errno),
                  "Unable to create directory " + folder + "\n" + cause);
    }
    std::filesystem::create_directories(dir.file("locked"));
    testsupport::WriteFileBytes(dir.file("locked/open.txt"), "");
    ::chmod(dir.file("locked/open.txt").c_str(), 0666);
    ::chmod(dir.file("locked").c_str(), 0755);
    const std::string folder = dir.file("locked/sub/out");
    const std::string file = dir.file("locked/names.txt");
    const int failed = testsupport::RunAsOrdinaryUser([&] {
        errno = 0;
        if (CreateFolderTree(folder))
            return 1;
        if (CannotCreateFolderMessage(folder, errno) != "Unable to create directory " + folder +
                                                            "\nFolders may not be made in " +
                                                            dir.file("locked") + ".")
            return 2;
        // A new file in that folder: the folder refuses it.
        if (FileFailureMessage("Error", EACCES, file, false, FileUse::Write) !=
            "Error: The folder of the file may not be written.\nFile: " + file)
            return 3;
        // A file the user may write in that folder: written in place the
        // file is blamed, replaced by a file written beside it the folder.
        const std::string writable = dir.file("locked/open.txt");
        if (FileFailureMessage("Error", EACCES, writable, false, FileUse::Write) !=
                "Error: The file may not be written.\nFile: " + writable ||
            FileFailureMessage("Error", EACCES, writable, false, FileUse::Replace) !=
                "Error: The folder of the file may not be written.\nFile: " + writable)
            return 5;
        // A file the user may not read is not said as one it may not write.
        return FileFailureMessage("Error", EACCES, dir.file("file"), false, FileUse::Read) ==
                       "Error: The file may not be read.\nFile: " + dir.file("file")
                   ? 0
                   : 4;
    });
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "no ordinary user can be become here";
    EXPECT_EQ(failed, 0);
}

} // namespace
