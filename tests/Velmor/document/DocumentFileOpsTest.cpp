#include "PathFunctions.h"
#include "EventDispatch.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "FolderSyncFails.h"
#include "Velmor/shell/KeptJobsRecord.h"
#include "DocumentTestSupport.h"
#include "ClassListImport.h"
#include "OleLayout.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "EngineBitmaps.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/groups/Group.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/BusyScope.h"
#include "Velmor/shell/RecentFileList.h"
#include "Velmor/shell/UiServices.h"
#include "platform/storage/SafeSave.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

namespace {

// Records the file events by name.
class Recorder : public EventSink
{
public:
    explicit Recorder(CTheDocument* doc) { doc->Advise(this); }
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        const auto skip = [](const Event&) {};
        // Not happenings: the freeze, the title and the question for waiting
        // pictures.
        if (Dispatch<FileFreezeEvent, FileUnfreezeEvent, TitleChangeEvent, PicturesWaitingEvent>(
                event, skip, skip, skip, skip))
            return 0;
        std::string name = typeid(event).name();
        while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front())))
            name.erase(0, 1);
        names.push_back(name);
        return 0;
    }
    std::vector<std::string> names;
};

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files))
        names.push_back(name.toStdString());
    return names;
}

// Another program reading the job file, sharing it with any other open.
ComPtr<IStorage> ReaderOf(const std::string& path)
{
    ComPtr<IStorage> reader;
    if (FAILED(StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0,
                              reader.put())))
        return {};
    return reader;
}

// Whether a job file carries an end's mark of a kept job, read as another
// program reads it (also while the job is open).
bool HasKeptMark(const std::string& path)
{
    const ComPtr<IStorage> reader = ReaderOf(path);
    EXPECT_TRUE(reader) << path;
    ComPtr<IStream> mark;
    return reader && SUCCEEDED(reader->OpenStream(keptjobs::kMarkStream, nullptr,
                                                  STGM_READ | STGM_SHARE_EXCLUSIVE, 0, mark.put()));
}

// Whether a closed job file is marked as kept by this program whole (true)
// or partly (false); none without its mark.
std::optional<bool> KeptWhole(const std::string& path)
{
    keptjobs::Mark mark;
    if (keptjobs::ReadMark(path, &mark) != keptjobs::Marked::Ours)
        return std::nullopt;
    return mark.whole;
}

// The file a path names, to tell a file rewritten in place from one replaced.
ino_t InodeOf(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The bytes this process has read so far, from any file (rchar).
std::uint64_t BytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// Answers every file dialog with the next path and message boxes with buttons.
class Answers : public ui::ModalHook
{
public:
    Answers(std::vector<std::string> paths, std::vector<int> buttons = {})
        : ModalHook([this](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
              if (std::holds_alternative<ui::FileDialogQuestion>(q)) {
                  if (m_Path >= m_Paths.size())
                      return ui::ModalAnswer{IDCANCEL, {}};
                  return ui::ModalAnswer{IDOK, {m_Paths[m_Path++]}};
              }
              if (m_Button < m_ButtonList.size())
                  return ui::ModalAnswer{m_ButtonList[m_Button++], {}};
              return std::nullopt;
          }),
          m_Paths(std::move(paths)), m_ButtonList(std::move(buttons))
    {
    }

private:
    std::vector<std::string> m_Paths;
    std::size_t m_Path = 0;
    std::vector<int> m_ButtonList;
    std::size_t m_Button = 0;
};

// Keeps the latest title the document announced.
class TitleSink : public EventSink
{
public:
    explicit TitleSink(std::string& title) : m_Title(title) {}
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        Dispatch<TitleChangeEvent>(event,
                                   [this](const TitleChangeEvent& e) { m_Title = e.m_Title; });
        return 0;
    }

private:
    std::string& m_Title;
};

class DocumentFileOps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Doc.Advise(&m_TitleSink);
        m_Cwd = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(m_Cwd); }
    std::string Path(const std::string& name) const { return m_Dir.file(name); }

    // An image of the job; a linked one keeps only its preview, and its
    // file stands beside the jobs.
    void AddImage(CTheDocument& doc, const std::string& file, bool linked = false) const
    {
        QImage picture(640, 480, QImage::Format_RGB888);
        picture.fill(QColor::fromHsv(int(file.size()) * 40 % 360, 180, 200));
        auto bitmap = testsupport::BitmapOf(picture);
        ImageRecord record;
        record.id = doc.Images().StoreNewImage(bitmap.get(), linked, ImageImportProcessing()).id;
        record.number = doc.Images().GetImagesList().GetCount() + 1;
        record.file = linked ? Path(file) : file;
        if (linked) {
            record.flags |= ImageRecord::FlagFileLinked;
            picture.save(QString::fromStdString(Path(file)));
        }
        CTheDocumentTestAccess(doc).Images().Add(record);
        doc.SetModifiedFlag();
    }

    // A saved job with one note, made through New and Save as.
    void MakeJob(const std::string& path, const std::string& notes = "saved")
    {
        CTheDocument doc;
        ASSERT_TRUE(doc.NewJob());
        doc.SetNotes(notes);
        Answers answers({path});
        ASSERT_TRUE(doc.SaveJobAs());
        ASSERT_TRUE(doc.CloseJob());
    }

    // A job that holds every part a job file has: a linked picture, a subject
    // in a folder, links, a group, numbered images, a template folder, a colour
    // space and notes.
    void MakeJobOfEveryPart(const std::string& job)
    {
        CTheDocument doc;
        ASSERT_TRUE(doc.NewJob());
        AddImage(doc, "linked.png", true);
        CTheDocumentTestAccess parts(doc);
        const std::string image = doc.Images().GetImagesList().GetAt(0).id;
        SubjectRecord subject;
        subject.id = "S1";
        subject.label = "Adams, Ann";
        parts.Subjects().AddSubject(subject);
        FolderRecord folder;
        folder.id = "F1";
        folder.name = "Class 1";
        parts.Folders().AddFolder(folder);
        parts.FolderTree().Link("F1", "");
        parts.SubjectsFolderLinks().Link("S1", "F1");
        parts.SubjectsHomeLinks().Link("S1", "F1");
        parts.ImagesFolderLinks().Link(image, "F1");
        parts.FolderImageLinks().Link("F1", image);
        Group group;
        group.design = "Class photo";
        parts.Groups().SetGroup("G1", group);
        parts.FolderGroupLinks().Link("G1", "F1");
        parts.IndexedImages() = true;
        doc.SetTemplateFolder("Groups/2026");
        ASSERT_TRUE(doc.SetJobColorSpace(5));
        doc.SetNotes("again!");
        Answers answers({job});
        ASSERT_TRUE(doc.SaveJobAs());
        ASSERT_TRUE(doc.CloseJob());
    }

    // New and New from, the latter copying src.hvj.
    struct NewCommand
    {
        const char* name;
        std::function<void(CTheDocument&)> command;
        std::vector<std::string> source; // the file dialog's answers before the target's
        const char* notes;               // of the new job
    };
    std::vector<NewCommand> NewCommands() const
    {
        return {
            {"New", [](CTheDocument& doc) { doc.OnFileNew(); }, {}, ""},
            {"NewFrom", [](CTheDocument& doc) { doc.OnFileNewFrom(); }, {Path("src.hvj")}, "src"},
        };
    }

    // Runs c on m_Doc, its file dialog answered with c's source, the refused
    // files and target (a cancel when empty). Gives the message boxes shown,
    // and whether the dialog asked once for each answer (and the cancel).
    std::pair<std::vector<ui::MessageBoxQuestion>, bool>
    RunNewCommand(const NewCommand& c, const std::vector<std::string>& refused,
                  const std::string& target)
    {
        std::vector<std::string> paths = c.source;
        paths.insert(paths.end(), refused.begin(), refused.end());
        if (!target.empty())
            paths.push_back(target);
        Answers answers(paths);
        c.command(m_Doc);
        return {answers.MessageBoxes(),
                answers.FileDialogs().size() == paths.size() + (target.empty() ? 1 : 0)};
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::string m_Title;
    TitleSink m_TitleSink{m_Title};
    QString m_Cwd;
};

TEST_F(DocumentFileOps, NewJobLivesInATemporaryFileThatSaveAsMovesAndCloseDeletes)
{
    Recorder events(&m_Doc);
    ASSERT_TRUE(m_Doc.NewJob());
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_EQ(m_Doc.GetJobPath(), "");
    const std::string temp = m_Doc.GetTempPath();
    EXPECT_EQ(GetFolderPart(temp) + "/", Path(""));
    EXPECT_EQ(temp.substr(temp.rfind('/') + 1, 3), "~hk");
    EXPECT_EQ(m_Doc.GetOpenCounter(), 1u);
    EXPECT_EQ(events.names, std::vector<std::string>{"FileNewEvent"});

    m_Doc.SetNotes("hello");
    {
        // Save of an untitled job is Save as; the dialog starts in "FilesPath".
        Answers answers({Path("sub/none.hvj"), Path("job.hvj")});
        EXPECT_THROW(m_Doc.SaveJob(), CMyException); // a folder that does not exist
        EXPECT_TRUE(QFile::exists(QString::fromStdString(temp)));
        EXPECT_EQ(m_Doc.GetTempPath(), temp);
        ASSERT_TRUE(m_Doc.SaveJob());
        ASSERT_EQ(answers.FileDialogs().size(), 2u);
        EXPECT_EQ(answers.FileDialogs()[0].title, "New file");
        EXPECT_EQ(answers.FileDialogs()[0].filter,
                  "Harrowick Vey Job Files  (*.hvj)|*.hvj|All Files (*.*)|*.*||");
        EXPECT_TRUE(answers.FileDialogs()[0].save);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(temp)));
    EXPECT_EQ(m_Doc.GetJobPath(), Path("job.hvj"));
    EXPECT_EQ(m_Doc.GetTempPath(), "");
    EXPECT_FALSE(m_Doc.IsModified());
    EXPECT_EQ(CAppOptions::Instance().m_FilesPath, Path(""));

    ASSERT_TRUE(m_Doc.CloseJob());
    EXPECT_EQ(events.names.back(), "FileCloseEvent");
    ASSERT_TRUE(m_Doc.OpenJob(Path("job.hvj"), false));
    EXPECT_EQ(m_Doc.GetNotes(), "hello");
    EXPECT_EQ(m_Doc.GetOpenCounter(), 2u);
    ASSERT_TRUE(m_Doc.CloseJob());

    // Closing an untitled job deletes its file.
    ASSERT_TRUE(m_Doc.NewJob());
    const std::string second = m_Doc.GetTempPath();
    ASSERT_TRUE(m_Doc.CloseJob());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(second)));
    EXPECT_EQ(Files(m_Dir.path()), std::vector<std::string>{"job.hvj"});
}

TEST_F(DocumentFileOps, NewJobWithoutAFolderForItsTemporaryFileFailsAndKeepsTheOldJob)
{
    MakeJob(Path("a.hvj"));
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    CAppOptions::Instance().m_FilesPath = Path("missing/");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(Path("missing too")));
    try {
        m_Doc.NewJob();
        ADD_FAILURE() << "made a job without a temporary file";
    } catch (const CMyException& e) {
        EXPECT_TRUE(FAILED(e.GetCode()));
    }
    if (hadTmp)
        qputenv("TMPDIR", tmp);
    else
        qunsetenv("TMPDIR");
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_EQ(m_Doc.GetJobPath(), Path("a.hvj"));
}

// A failed operation on the job's file says its cause in words and the file
// or folder it failed at, never a code's site.
TEST_F(DocumentFileOps, FailuresSayTheCauseInWordsAndTheFile)
{
    const auto failure = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const CMyException& e) {
            return e.what();
        }
        return "no failure";
    };
    MakeJob(Path("a.hvj"));
    {
        ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
        const ComPtr<IStorage> reader = ReaderOf(Path("a.hvj"));
        ASSERT_TRUE(reader);
        EXPECT_EQ(failure([&] { m_Doc.CloseAndCompactJob(); }),
                  "Cannot open file. Error: The file is in use.\nFile: " + Path("a.hvj"));
    }
    EXPECT_EQ(failure([&] { m_Doc.NewJobFromFile(Path("missing.hvj")); }),
              "Cannot open file. Error: The file is not there.\nFile: " + Path("missing.hvj"));

    CAppOptions::Instance().m_FilesPath = Path("missing/");
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(Path("missing too")));
    const std::string noFolder =
        "Cannot create file. Error: The folder is not there.\nFolder: " + Path("missing too");
    EXPECT_EQ(failure([&] { m_Doc.NewJob(); }), noFolder);
    EXPECT_EQ(failure([&] { m_Doc.NewJobFromFile(Path("a.hvj")); }), noFolder);
    if (hadTmp)
        qputenv("TMPDIR", tmp);
    else
        qunsetenv("TMPDIR");
}

// A file the user may write, in a folder the user may not (as an ordinary
// user): Close & Compact, which writes a whole file beside it and renames it
// in, says what could not be done and why, naming the file; New and New from
// refuse such a folder in their dialog, which asks again while the open job
// stays open, for a file there and for a free name alike.
TEST_F(DocumentFileOps, AFileReplacedInAFolderThatMayNotBeWrittenBlamesTheFolder)
{
    std::filesystem::create_directories(Path("locked"));
    MakeJob(Path("locked/a.hvj"));
    MakeJob(Path("src.hvj"));
    testsupport::WriteFileBytes(Path("locked/b.hvj"), "old");
    for (const char* file : {"locked/a.hvj", "locked/b.hvj", "src.hvj"})
        ::chmod(Path(file).c_str(), 0666);
    ::chmod(Path("locked").c_str(), 0555);
    ::chmod(m_Dir.path().c_str(), 0777);
    const std::string before = testsupport::ReadFileBytes(Path("locked/a.hvj"));
    const int failed = testsupport::RunAsOrdinaryUser([this, &before]() -> int {
        const auto failure = [](const std::function<void()>& call) -> std::string {
            try {
                call();
            } catch (const CMyException& e) {
                return e.what();
            }
            return "no failure";
        };
        CTheDocument doc;
        if (!doc.OpenJob(Path("locked/a.hvj"), false) || doc.IsReadOnly())
            return 1;
        if (const std::string said = failure([&] { doc.CloseAndCompactJob(); });
            said != "The job is closed, but its file could not be compacted and stays as it "
                    "was. Error: The folder of the file may not be written.\nFile: " +
                        Path("locked/a.hvj")) {
            std::fprintf(stderr, "%s\n", said.c_str());
            return 2;
        }
        if (doc.IsOpen() || testsupport::ReadFileBytes(Path("locked/a.hvj")) != before)
            return 3;
        CAppOptions::Instance().m_FileOnNew = true;
        const std::string refused = ": The folder of the file may not be written. Choose "
                                    "another name.";
        // Each command is offered a name in the folder, then cancelled.
        const std::function<bool()> commands[] = {
            [&] { return doc.NewJobFromFile(Path("src.hvj")); },
            [&] { return doc.NewJob(); },
        };
        int check = 4;
        for (const std::string& name : {Path("locked/b.hvj"), Path("locked/free.hvj")}) {
            for (const auto& command : commands) {
                if (!doc.OpenJob(Path("locked/a.hvj"), false))
                    return 10;
                Answers answers({name});
                const std::string said = failure([&] {
                    if (command())
                        throw std::runtime_error("done");
                });
                const auto boxes = answers.MessageBoxes();
                if (said != "no failure" || boxes.size() != 1 ||
                    boxes[0].text != "The new job cannot be made in " + name + refused ||
                    answers.FileDialogs().size() != 2 || !doc.IsOpen() ||
                    doc.GetJobPath() != Path("locked/a.hvj")) {
                    std::fprintf(stderr, "%s; %zu boxes%s\n", said.c_str(), boxes.size(),
                                 boxes.empty() ? "" : (": " + boxes[0].text).c_str());
                    return check;
                }
                ++check;
                doc.CloseJob();
            }
        }
        CAppOptions::Instance().m_FileOnNew = false;
        return testsupport::ReadFileBytes(Path("locked/b.hvj")) == "old" &&
                       !std::filesystem::exists(Path("locked/free.hvj"))
                   ? 0
                   : 9;
    });
    ::chmod(Path("locked").c_str(), 0755);
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "no ordinary user can be become here";
    EXPECT_EQ(failed, 0);
}

// Save as into a folder below a plain file, and into a folder the user may
// not write (as an ordinary user): the cause in words and the chosen file,
// for a job with a file and for an untitled one.
TEST_F(DocumentFileOps, ASaveAsThatCannotWriteTheChosenFileSaysWhyAndNamesIt)
{
    testsupport::WriteFileBytes(Path("afile"), "x");
    std::filesystem::create_directories(Path("locked"));
    // A file the user may write, in a folder that refuses the file written
    // beside it: the folder is to blame.
    testsupport::WriteFileBytes(Path("locked/there.hvj"), "old");
    ::chmod(Path("locked/there.hvj").c_str(), 0666);
    ::chmod(Path("locked").c_str(), 0555);
    ::chmod(m_Dir.path().c_str(), 0777);
    MakeJob(Path("a.hvj"));
    ::chmod(Path("a.hvj").c_str(), 0666);
    const int failed = testsupport::RunAsOrdinaryUser([this]() -> int {
        CAppOptions::Instance().m_FilesPath = m_Dir.path();
        struct Case
        {
            std::string chosen;
            std::string cause;
        };
        const Case cases[] = {
            {Path("afile/job.hvj"), "A part of the path is a file, not a folder."},
            {Path("locked/job.hvj"), "The folder of the file may not be written."},
            {Path("locked/there.hvj"), "The folder of the file may not be written."},
        };
        int code = 10;
        for (const bool untitled : {false, true}) {
            for (const Case& c : cases) {
                ++code;
                CTheDocument doc;
                if (untitled ? !doc.NewJob() : !doc.OpenJob(Path("a.hvj"), false))
                    return 1;
                doc.SetNotes("changed");
                Answers answers({c.chosen});
                try {
                    doc.SaveJobAs();
                    return code;
                } catch (const CMyException& e) {
                    const std::string expected =
                        "Cannot save file. Error: " + c.cause + "\nFile: " + c.chosen;
                    if (e.what() != expected) {
                        std::fprintf(stderr, "%s\n", e.what());
                        return code + 10;
                    }
                }
                const bool there = c.chosen == Path("locked/there.hvj");
                if (!doc.IsOpen() || (there ? testsupport::ReadFileBytes(c.chosen) != "old"
                                            : QFileInfo::exists(QString::fromStdString(c.chosen))))
                    return code + 20;
                doc.SetModifiedFlag(false);
                doc.CloseJob();
            }
        }
        return 0;
    });
    ::chmod(Path("locked").c_str(), 0755);
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "no ordinary user can be become here";
    EXPECT_EQ(failed, 0);
}

TEST_F(DocumentFileOps, SaveAsOfAJobWithItsOwnFileCopiesAndKeepsTheOld)
{
    MakeJob(Path("a.hvj"), "first");
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    m_Doc.SetNotes("second");
    Recorder events(&m_Doc);
    Answers answers({Path("b.hvj")});
    ASSERT_TRUE(m_Doc.SaveJobAs());
    EXPECT_EQ(events.names, (std::vector<std::string>{"FileSavingAsEvent", "FileSavingAsEvent"}));
    EXPECT_EQ(m_Doc.GetJobPath(), Path("b.hvj"));
    ASSERT_TRUE(m_Doc.CloseJob());
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
    EXPECT_EQ(m_Doc.GetNotes(), "first");
    ASSERT_TRUE(m_Doc.OpenJob(Path("b.hvj"), true));
    EXPECT_EQ(m_Doc.GetNotes(), "second");
}

TEST_F(DocumentFileOps, OpenTellsALockedJobFromOneTheUserMayNotWrite)
{
    MakeJob(Path("a.hvj"));
    CTheDocument other;
    ASSERT_TRUE(other.OpenJob(Path("a.hvj"), false));
    try {
        m_Doc.OpenJob(Path("a.hvj"), false);
        FAIL() << "opened a job another holds";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), E_CANNOT_OPEN_FILE);
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file as it is in use.\nFile: " + Path("a.hvj"));
    }
    EXPECT_FALSE(m_Doc.IsOpen());
    ASSERT_TRUE(other.CloseJob());

    // A missing file: string 569 with the system's text.
    try {
        m_Doc.OpenJob(Path("none.hvj"), false);
        FAIL();
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), E_CANNOT_OPEN_FILE);
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file. Error: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("\nFile: " + Path("none.hvj")), std::string::npos)
            << e.what();
    }
}

// Another program that holds a job read-only lets it be read but not opened
// for writing: every road that closes the open job to open that one refuses
// it first, in the open's words, and the open job stays. New from only reads
// its source, and takes it.
TEST_F(DocumentFileOps, AJobAnotherProgramHoldsReadOnlyIsRefusedBeforeTheOpenJobCloses)
{
    MakeJob(Path("a.hvj"), "mine");
    MakeJob(Path("b.hvj"), "theirs");
    CTheDocument other;
    ASSERT_TRUE(other.OpenJob(Path("b.hvj"), true));
    const std::string inUse = "Cannot open file as it is in use.\nFile: " + Path("b.hvj");
    const struct
    {
        const char* name;
        std::function<void()> open;
    } roads[] = {
        {"File > Open", [&] { m_Doc.OnFileOpen(); }},
        {"recent files", [&] { EXPECT_FALSE(m_Doc.OpenDocumentFile(Path("b.hvj"))); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
        m_Doc.SetNotes("changed");
        // No to the save prompt where one is asked before the file is chosen.
        Answers answers({Path("b.hvj")}, {IDNO});
        road.open();
        ASSERT_TRUE(m_Doc.IsOpen());
        EXPECT_EQ(m_Doc.GetJobPath(), Path("a.hvj"));
        EXPECT_EQ(m_Doc.GetNotes(), "changed");
        ASSERT_FALSE(answers.MessageBoxes().empty());
        EXPECT_EQ(answers.MessageBoxes().back().text, inUse);
        m_Doc.SetModifiedFlag(false);
        ASSERT_TRUE(m_Doc.CloseJob());
    }
    Answers answers({Path("b.hvj")});
    m_Doc.OnFileNewFrom();
    ASSERT_TRUE(m_Doc.IsOpen());
    EXPECT_EQ(m_Doc.GetNotes(), "theirs");
    EXPECT_TRUE(answers.MessageBoxes().empty());
}

TEST_F(DocumentFileOps, AJobTheUserMayNotWriteOpensReadOnly)
{
    MakeJob(Path("a.hvj"), "old");
    ASSERT_EQ(::chmod(Path("a.hvj").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(m_Dir.path().c_str(), 0755), 0);
    // Each failed check gives its own exit code.
    auto check = [this]() -> int {
        Answers answers({Path("a.hvj")});
        m_Doc.OnFileOpen();
        if (!m_Doc.IsOpen() || !m_Doc.IsReadOnly())
            return 1;
        if (answers.MessageBoxes().size() != 1 ||
            answers.MessageBoxes()[0].text != LoadString(IDS_READ_ONLY_NOTICE))
            return 2;
        if (m_Title != "Clasmont - " + Path("a.hvj"))
            return 3;
        if (CRecentFileList::Instance().GetFiles().front() != Path("a.hvj"))
            return 4;
        // Close and compact is refused: the file is not replaced.
        const ino_t inode = InodeOf(Path("a.hvj"));
        if (m_Doc.CloseAndCompactJob() || !m_Doc.IsOpen() || InodeOf(Path("a.hvj")) != inode)
            return 6;
        // Save without changes does nothing. With changes it is Save as, which
        // refuses the job's own file by name and asks again: a cancel there
        // keeps the job open with its changes, and the file as it was.
        if (!m_Doc.SaveJob() || answers.FileDialogs().size() != 1)
            return 5;
        m_Doc.SetNotes("changed");
        const std::string bytes = testsupport::ReadFileBytes(Path("a.hvj"));
        {
            Answers saveAs({Path("a.hvj")});
            if (m_Doc.SaveJob() || saveAs.FileDialogs().size() != 2 ||
                saveAs.MessageBoxes().size() != 1 ||
                saveAs.MessageBoxes()[0].text !=
                    FormatString(IDS_SAVE_AS_READ_ONLY_TARGET, {Path("a.hvj")}))
                return 7;
        }
        if (!m_Doc.IsOpen() || !m_Doc.IsReadOnly() || !m_Doc.IsModified() ||
            m_Doc.GetNotes() != "changed" || testsupport::ReadFileBytes(Path("a.hvj")) != bytes)
            return 8;
        return 0;
    };
    const int failed = testsupport::RunAsOrdinaryUser(check);
    if (failed == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(failed, 0);
}

// Whatever would save a read-only job with changes offers Save as instead:
// Save, the Yes of the save question before Close, Open, New and an open by
// name, and the save on close with "FileOnNew". A cancel there stops the
// command: the job stays open with its changes, its file as it was. A name
// there takes the changes, and the job's own file still stays as it was.
TEST_F(DocumentFileOps, AReadOnlyJobWithChangesIsSavedThroughSaveAs)
{
    struct Case
    {
        const char* name;
        bool fileOnNew;
        // The files the command asks for before it closes the job.
        std::vector<std::string> before;
        std::function<void(CTheDocument&)> command;
        // The files it asks for once the changes are saved.
        std::vector<std::string> after = {};
    };
    const std::string other = Path("other.hvj");
    const std::vector<Case> cases{
        {"Save", false, {}, [](CTheDocument& doc) { doc.OnFileSave(); }},
        {"Close", false, {}, [](CTheDocument& doc) { doc.OnFileClose(); }},
        {"Open", false, {}, [](CTheDocument& doc) { doc.OnFileOpen(); }},
        {"New", false, {}, [](CTheDocument& doc) { doc.OnFileNew(); }},
        {"NewFrom", false, {}, [](CTheDocument& doc) { doc.OnFileNewFrom(); }},
        {"OpenByName", false, {}, [&](CTheDocument& doc) { doc.OpenDocumentFile(other); }},
        {"CloseWithFileOnNew", true, {}, [](CTheDocument& doc) { doc.OnFileClose(); }},
        {"OpenWithFileOnNew", true, {other}, [](CTheDocument& doc) { doc.OnFileOpen(); }},
        // The new job's file is asked for once the changes are in theirs: it
        // never replaces what was just saved without the question.
        {"NewWithFileOnNew",
         true,
         {},
         [](CTheDocument& doc) { doc.OnFileNew(); },
         {Path("new.hvj")}},
        {"NewFromWithFileOnNew", true, {other}, [](CTheDocument& doc) { doc.OnFileNewFrom(); }},
    };
    MakeJob(Path("a.hvj"), "old");
    MakeJob(other, "other");
    const std::string bytes = testsupport::ReadFileBytes(Path("a.hvj"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppOptions::Instance().m_FileOnNew = c.fileOnNew;
        ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
        m_Doc.SetNotes("changed");
        {
            Answers cancel(c.before, {IDYES});
            c.command(m_Doc);
            ASSERT_FALSE(cancel.FileDialogs().empty());
            EXPECT_EQ(cancel.FileDialogs().back().title, "New file");
            EXPECT_TRUE(cancel.FileDialogs().back().save);
            EXPECT_EQ(cancel.FileDialogs().size(), c.before.size() + 1);
        }
        EXPECT_TRUE(m_Doc.IsOpen());
        EXPECT_TRUE(m_Doc.IsReadOnly());
        EXPECT_TRUE(m_Doc.IsModified());
        EXPECT_EQ(m_Doc.GetJobPath(), Path("a.hvj"));
        EXPECT_EQ(m_Doc.GetNotes(), "changed");
        EXPECT_EQ(Files(m_Dir.path()), (std::vector<std::string>{"a.hvj", "other.hvj"}));

        std::vector<std::string> paths = c.before;
        paths.push_back(Path("b.hvj"));
        paths.insert(paths.end(), c.after.begin(), c.after.end());
        {
            Answers saveAs(paths, {IDYES});
            c.command(m_Doc);
        }
        ASSERT_TRUE(m_Doc.CloseJob());
        ASSERT_TRUE(m_Doc.OpenJob(Path("b.hvj"), true));
        EXPECT_EQ(m_Doc.GetNotes(), "changed");
        EXPECT_TRUE(testsupport::ReadFileBytes(Path("a.hvj")) == bytes);
        ASSERT_TRUE(m_Doc.CloseJob());
        for (const char* made : {"b.hvj", "new.hvj"})
            QFile::remove(QString::fromStdString(Path(made)));
    }
    // Without changes Save has nothing to do, and Close asks nothing.
    CAppOptions::Instance().m_FileOnNew = false;
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
    Answers none({});
    m_Doc.OnFileSave();
    m_Doc.OnFileClose();
    EXPECT_TRUE(none.Questions().empty());
    EXPECT_FALSE(m_Doc.IsOpen());
}

// Save as does not replace a job file whose mode gives its owner no write
// permission, nor one the user may not write: the message names the file, the
// file stays as it was, and the dialog asks again. An untitled job would move
// its file over the other; a job with a file of its own would copy itself there.
TEST_F(DocumentFileOps, SaveAsRefusesAFileTheUserMayNotWriteAndAsksAgain)
{
    MakeJob(Path("a.hvj"), "a");
    MakeJob(Path("c.hvj"), "c");
    ASSERT_EQ(::chmod(Path("a.hvj").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(Path("c.hvj").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(m_Dir.path().c_str(), 0777), 0);
    const std::string aBytes = testsupport::ReadFileBytes(Path("a.hvj"));
    const std::string cBytes = testsupport::ReadFileBytes(Path("c.hvj"));
    const ino_t aInode = InodeOf(Path("a.hvj"));
    const auto refused = [this](const std::string& name) {
        return FormatString(IDS_SAVE_AS_READ_ONLY_TARGET, {Path(name)});
    };
    // The superuser may write any file, but not one whose mode says no.
    ASSERT_TRUE(m_Doc.NewJob());
    {
        Answers answers({Path("a.hvj")});
        EXPECT_FALSE(m_Doc.SaveJobAs());
        ASSERT_EQ(answers.MessageBoxes().size(), 1u);
        EXPECT_EQ(answers.MessageBoxes()[0].text, refused("a.hvj"));
        EXPECT_EQ(answers.FileDialogs().size(), 2u);
    }
    EXPECT_FALSE(m_Doc.GetTempPath().empty());
    ASSERT_TRUE(m_Doc.CloseJob());

    // c.hvj is another user's file (the superuser's) that this user may not write.
    auto check = [&]() -> int {
        try {
            for (const bool untitled : {true, false}) {
                if (untitled) {
                    if (!m_Doc.NewJob())
                        return 1;
                } else {
                    MakeJob(Path("own.hvj"), "own");
                    if (!m_Doc.OpenJob(Path("own.hvj"), false) || m_Doc.IsReadOnly())
                        return 1;
                }
                m_Doc.SetNotes("new");
                const std::string target = untitled ? "b.hvj" : "d.hvj";
                Answers answers({Path("a.hvj"), Path("c.hvj"), Path(target)});
                if (!m_Doc.SaveJobAs())
                    return 2;
                const auto boxes = answers.MessageBoxes();
                if (answers.FileDialogs().size() != 3 || boxes.size() != 2 ||
                    boxes[0].text != refused("a.hvj") || boxes[1].text != refused("c.hvj"))
                    return 3;
                if (m_Doc.GetJobPath() != Path(target) || m_Doc.IsReadOnly() ||
                    !m_Doc.GetTempPath().empty() || !m_Doc.CloseJob())
                    return 4;
                if (!m_Doc.OpenJob(Path(target), true) || m_Doc.GetNotes() != "new" ||
                    !m_Doc.CloseJob())
                    return 5;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 6;
        }
        return 0;
    };
    const int failed = testsupport::RunAsOrdinaryUser(check);
    ASSERT_NE(failed, testsupport::kNoOrdinaryUser) << "cannot become an ordinary user here";
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("a.hvj")) == aBytes);
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("c.hvj")) == cBytes);
    EXPECT_EQ(InodeOf(Path("a.hvj")), aInode);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(Path("a.hvj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Files(m_Dir.path()),
              (std::vector<std::string>{"a.hvj", "b.hvj", "c.hvj", "d.hvj", "own.hvj"}));
}

// New with "FileOnNew" and New from refuse, as Save as does, a file whose
// mode gives its owner no write permission and one the user may not write,
// and they refuse the read-only job's own file as the open job's: the message
// names it, the dialog asks again, and the file stays as it was. The open job
// is still open while the dialog asks, and a cancel there keeps it.
TEST_F(DocumentFileOps, NewRefusesAFileTheUserMayNotWriteAndAsksAgain)
{
    MakeJob(Path("a.hvj"), "a");
    MakeJob(Path("c.hvj"), "c");
    MakeJob(Path("ro.hvj"), "ro");
    MakeJob(Path("src.hvj"), "src");
    ASSERT_EQ(::chmod(Path("a.hvj").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(m_Dir.path().c_str(), 0777), 0);
    std::map<std::string, std::string> bytes;
    for (const char* name : {"a.hvj", "c.hvj", "ro.hvj"})
        bytes[name] = testsupport::ReadFileBytes(Path(name));
    const std::vector<NewCommand> cases = NewCommands();
    // Run by the superuser, then by an ordinary user, for whom c.hvj (the
    // superuser's) is a file they may not write as well.
    const auto check = [&](bool ordinary) -> int {
        CAppOptions::Instance().m_FileOnNew = true;
        std::vector<std::string> refused{Path("a.hvj"), Path("ro.hvj")};
        if (ordinary)
            refused.push_back(Path("c.hvj"));
        for (const NewCommand& c : cases) {
            const std::string target =
                Path(std::string(ordinary ? "user-" : "root-") + c.name + ".hvj");
            for (const bool cancel : {true, false}) {
                if (!m_Doc.OpenJob(Path("ro.hvj"), true) || !m_Doc.IsReadOnly())
                    return 1;
                const auto [boxes, asked] = RunNewCommand(c, refused, cancel ? "" : target);
                if (boxes.size() != refused.size() || !asked)
                    return 2;
                for (std::size_t i = 0; i < refused.size(); ++i)
                    if (boxes[i].text != FormatString(refused[i] == Path("ro.hvj")
                                                          ? IDS_NEW_JOB_IN_OPEN_JOBS_FILE
                                                          : IDS_SAVE_AS_READ_ONLY_TARGET,
                                                      {refused[i]}))
                        return 3;
                if (cancel) {
                    if (!m_Doc.IsOpen() || m_Doc.GetJobPath() != Path("ro.hvj"))
                        return 4;
                } else if (m_Doc.GetJobPath() != target || m_Doc.IsReadOnly() ||
                           m_Doc.GetNotes() != c.notes) {
                    return 5;
                }
                if (!m_Doc.CloseJob())
                    return 6;
            }
        }
        return 0;
    };
    EXPECT_EQ(check(false), 0);
    const int failed = testsupport::RunAsOrdinaryUser([&] {
        try {
            return check(true);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 7;
        }
    });
    ASSERT_NE(failed, testsupport::kNoOrdinaryUser) << "cannot become an ordinary user here";
    EXPECT_EQ(failed, 0);
    for (const auto& [name, old] : bytes)
        EXPECT_TRUE(testsupport::ReadFileBytes(Path(name)) == old) << name;
    EXPECT_EQ(
        Files(m_Dir.path()),
        (std::vector<std::string>{"a.hvj", "c.hvj", "ro.hvj", "root-New.hvj", "root-NewFrom.hvj",
                                  "src.hvj", "user-New.hvj", "user-NewFrom.hvj"}));
}

// New with "FileOnNew" and New from refuse the open job's own file, also
// when the job may write it and by another name of the same file: the new job
// would be written over the job. The dialog asks again; a cancel leaves the
// job open with its changes and its file as it was, and another name makes the
// new job there, the job's changes saved into its file as it closes.
TEST_F(DocumentFileOps, NewRefusesTheOpenJobsOwnFileAndLeavesTheJobAsItWas)
{
    MakeJob(Path("a.hvj"), "a");
    MakeJob(Path("src.hvj"), "src");
    ASSERT_EQ(::symlink(Path("a.hvj").c_str(), Path("link.hvj").c_str()), 0);
    CAppOptions::Instance().m_FileOnNew = true;
    const std::vector<NewCommand> cases = NewCommands();
    const std::vector<std::string> refused{Path("a.hvj"), Path("link.hvj")};
    for (const NewCommand& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Path(std::string(c.name) + ".hvj");
        for (const bool cancel : {true, false}) {
            const std::string before = testsupport::ReadFileBytes(Path("a.hvj"));
            ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
            ASSERT_FALSE(m_Doc.IsReadOnly());
            m_Doc.SetNotes(c.name);
            const auto [boxes, asked] = RunNewCommand(c, refused, cancel ? "" : target);
            EXPECT_TRUE(asked);
            ASSERT_EQ(boxes.size(), refused.size());
            for (std::size_t i = 0; i < refused.size(); ++i)
                EXPECT_EQ(boxes[i].text, FormatString(IDS_NEW_JOB_IN_OPEN_JOBS_FILE, {refused[i]}));
            if (cancel) {
                EXPECT_TRUE(m_Doc.IsOpen());
                EXPECT_EQ(m_Doc.GetJobPath(), Path("a.hvj"));
                EXPECT_TRUE(m_Doc.IsModified());
                EXPECT_EQ(m_Doc.GetNotes(), c.name);
                EXPECT_TRUE(testsupport::ReadFileBytes(Path("a.hvj")) == before);
                m_Doc.SetModifiedFlag(false);
            } else {
                EXPECT_EQ(m_Doc.GetJobPath(), target);
                EXPECT_EQ(m_Doc.GetNotes(), c.notes);
            }
            ASSERT_TRUE(m_Doc.CloseJob());
        }
        ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
        EXPECT_EQ(m_Doc.GetNotes(), c.name);
        ASSERT_TRUE(m_Doc.CloseJob());
    }
    EXPECT_EQ(Files(m_Dir.path()),
              (std::vector<std::string>{"a.hvj", "link.hvj", "New.hvj", "NewFrom.hvj", "src.hvj"}));
}

// A save as inside a command that then goes no further (Open's question
// answered Yes, then Cancel in its dialog) takes the title and the recent
// files to the job's new file, for a new job as for a read-only one.
TEST_F(DocumentFileOps, ASaveAsInACommandThatStopsMovesTheTitleAndTheRecentFiles)
{
    MakeJob(Path("a.hvj"), "a");
    for (const bool untitled : {true, false}) {
        SCOPED_TRACE(untitled);
        if (untitled)
            ASSERT_TRUE(m_Doc.NewJob());
        else
            ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
        m_Doc.SetNotes("changed");
        const std::string before = m_Doc.GetTitleText();
        const std::string target = Path(untitled ? "b.hvj" : "c.hvj");
        {
            Answers answers({target}, {IDYES});
            m_Doc.OnFileOpen();
            EXPECT_EQ(answers.FileDialogs().size(), 2u);
        }
        EXPECT_EQ(m_Doc.GetJobPath(), target);
        EXPECT_FALSE(m_Doc.IsModified());
        EXPECT_NE(m_Title, before);
        EXPECT_EQ(m_Title, m_Doc.GetTitleText());
        ASSERT_FALSE(CRecentFileList::Instance().GetFiles().empty());
        EXPECT_EQ(CRecentFileList::Instance().GetFiles().front(), target);
        ASSERT_TRUE(m_Doc.CloseJob());
    }
}

// At an end that asks no one, a new job and a read-only job with changes are
// kept in new files of the folder named by when; a name that is taken is
// never written over. The new job's temporary file becomes the kept file; the
// read-only job's own file stays as it was. Jobs without changes are left to
// the end as they are, and one with a file it can be saved in is saved there.
TEST_F(DocumentFileOps, AtAnEndANewOrReadOnlyJobWithChangesIsKept)
{
    MakeJob(Path("ro.hvj"), "ro");
    MakeJob(Path("rw.hvj"), "rw");
    const std::string roBytes = testsupport::ReadFileBytes(Path("ro.hvj"));
    const std::string folder = Path("data/Kept jobs");
    const auto stampIn = [](int seconds) {
        return QDateTime::currentDateTime()
            .addSecs(seconds)
            .toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"))
            .toStdString();
    };
    struct Case
    {
        const char* name;
        const char* file; // none for a new job
        bool readOnly, changed;
        const char* title; // of the kept file; none when nothing is kept
    };
    const Case cases[] = {
        {"New", nullptr, false, true, "untitled"},
        {"ReadOnly", "ro.hvj", true, true, "ro"},
        {"NewUnchanged", nullptr, false, false, nullptr},
        {"ReadOnlyUnchanged", "ro.hvj", true, false, nullptr},
        {"Writable", "rw.hvj", false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file)
            ASSERT_TRUE(m_Doc.NewJob());
        else
            ASSERT_TRUE(m_Doc.OpenJob(Path(c.file), c.readOnly));
        if (c.changed)
            m_Doc.SetNotes("changed");
        const std::string temp = m_Doc.GetTempPath();
        bool whole = false;
        const std::string kept = m_Doc.KeepJobAtEnd(folder, &whole);
        EXPECT_TRUE(whole);
        if (!c.title) {
            EXPECT_EQ(kept, "");
            EXPECT_TRUE(m_Doc.IsOpen());
            EXPECT_FALSE(m_Doc.IsModified());
            ASSERT_TRUE(m_Doc.CloseJob());
            if (c.changed) {
                ASSERT_TRUE(m_Doc.OpenJob(Path(c.file), true));
                EXPECT_EQ(m_Doc.GetNotes(), "changed");
                ASSERT_TRUE(m_Doc.CloseJob());
            }
            continue;
        }
        EXPECT_FALSE(m_Doc.IsOpen());
        EXPECT_EQ(GetFolderPart(kept), folder);
        EXPECT_THAT(GetFileNamePart(kept),
                    testing::MatchesRegex(std::string(c.title) +
                                          " kept [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                          "[0-9]{2}-[0-9]{2}-[0-9]{2}\\.hvj"));
        if (!temp.empty())
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temp)));
        EXPECT_EQ(KeptWhole(kept), true);
        ASSERT_TRUE(m_Doc.OpenJob(kept, false));
        EXPECT_FALSE(m_Doc.IsReadOnly());
        EXPECT_EQ(m_Doc.GetNotes(), "changed");
        ASSERT_TRUE(m_Doc.CloseJob());
        QFile::remove(QString::fromStdString(kept));
    }
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("ro.hvj")) == roBytes);
    EXPECT_EQ(Files(m_Dir.path()), (std::vector<std::string>{"ro.hvj", "rw.hvj"}));

    // The names of this second and the next two are taken: the kept file
    // takes the next free one of its second.
    std::vector<std::string> taken;
    for (int s = 0; s < 3; ++s) {
        taken.push_back(folder + "/untitled kept " + stampIn(s) + ".hvj");
        testsupport::WriteFileBytes(taken.back(), "other");
    }
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetNotes("changed");
    const std::string kept = m_Doc.KeepJobAtEnd(folder);
    EXPECT_THAT(GetFileNamePart(kept), testing::EndsWith(" (2).hvj"));
    for (const std::string& path : taken)
        EXPECT_EQ(testsupport::ReadFileBytes(path), "other");
    ASSERT_TRUE(m_Doc.OpenJob(kept, true));
    EXPECT_EQ(m_Doc.GetNotes(), "changed");
    ASSERT_TRUE(m_Doc.CloseJob());

    // Where no folder can be made the new job stays whole in its temporary
    // file and a read-only job's copy is written in the folder of job files;
    // either takes a kept job's name there, by which a start finds it, told
    // from the temporary files of live jobs.
    testsupport::WriteFileBytes(Path("file"), "");
    const std::string files = Path("files");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(files)));
    CAppOptions::Instance().m_FilesPath = files + "/";
    for (const char* title : {"untitled", "ro"}) {
        SCOPED_TRACE(title);
        if (title == std::string("ro"))
            ASSERT_TRUE(m_Doc.OpenJob(Path("ro.hvj"), true));
        else
            ASSERT_TRUE(m_Doc.NewJob());
        m_Doc.SetNotes("changed");
        const std::string temp = m_Doc.GetTempPath();
        const std::string kept = m_Doc.KeepJobAtEnd(Path("file/Kept jobs"));
        EXPECT_FALSE(m_Doc.IsOpen());
        EXPECT_EQ(GetFolderPart(kept), files);
        EXPECT_TRUE(keptjobs::IsKeptName(GetFileNamePart(kept))) << kept;
        EXPECT_TRUE(GetFileNamePart(kept).starts_with(std::string(title) + " kept ")) << kept;
        EXPECT_EQ(Files(files), std::vector<std::string>{GetFileNamePart(kept)});
        ASSERT_TRUE(m_Doc.OpenJob(kept, true));
        EXPECT_EQ(m_Doc.GetNotes(), "changed");
        ASSERT_TRUE(m_Doc.CloseJob());
        QFile::remove(QString::fromStdString(kept));
    }
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("ro.hvj")) == roBytes);
}

// Only an end marks a job file as kept: every other write or copy of a job
// takes the mark out, so that a job the user saves, also under a kept job's
// name, is never taken for one an end kept. A marked file opens as any job.
TEST_F(DocumentFileOps, OnlyAnEndMarksAJobAsKept)
{
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetNotes("kept");
    const std::string kept = m_Doc.KeepJobAtEnd(Path("Kept jobs"));
    ASSERT_EQ(KeptWhole(kept), true);
    const auto copyOfKept = [&](const char* name) {
        const std::string path = Path(name);
        QFile::remove(QString::fromStdString(path));
        EXPECT_TRUE(QFile::copy(QString::fromStdString(kept), QString::fromStdString(path)));
        EXPECT_TRUE(HasKeptMark(path));
        return path;
    };
    struct Road
    {
        const char* name;
        // Writes the job some way; the file written.
        std::function<std::string()> write;
        // A new job's temporary file goes with its close; the job holds
        // other files for itself while it is open.
        bool whileOpen = false;
    };
    const Road roads[] = {
        {"Save",
         [&] {
             const std::string path = copyOfKept("mine kept 2026-01-02 03-04-05.hvj");
             EXPECT_TRUE(m_Doc.OpenJob(path, false));
             EXPECT_EQ(m_Doc.GetNotes(), "kept");
             m_Doc.SetNotes("saved");
             EXPECT_TRUE(m_Doc.SaveJob());
             return path;
         }},
        {"SaveAs",
         [&] {
             EXPECT_TRUE(m_Doc.OpenJob(copyOfKept("from.hvj"), false));
             const Answers answers({Path("as.hvj")});
             EXPECT_TRUE(m_Doc.SaveJobAs());
             return Path("as.hvj");
         }},
        {"CloseAndCompact",
         [&] {
             const std::string path = copyOfKept("compact.hvj");
             EXPECT_TRUE(m_Doc.OpenJob(path, false));
             EXPECT_TRUE(m_Doc.CloseAndCompactJob());
             return path;
         }},
        {"NewFrom",
         [&] {
             EXPECT_TRUE(m_Doc.NewJobFromFile(kept));
             EXPECT_EQ(m_Doc.GetNotes(), "kept");
             return m_Doc.GetTempPath();
         },
         true},
        {"NewFromThenSaveAs",
         [&] {
             EXPECT_TRUE(m_Doc.NewJobFromFile(kept));
             m_Doc.SetNotes("new");
             const Answers answers({Path("new kept 2026-01-02 03-04-05.hvj")});
             EXPECT_TRUE(m_Doc.SaveJobAs());
             return Path("new kept 2026-01-02 03-04-05.hvj");
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const std::string written = road.write();
        ASSERT_FALSE(written.empty());
        if (road.whileOpen)
            EXPECT_FALSE(HasKeptMark(written));
        ASSERT_TRUE(m_Doc.CloseJob());
        if (!road.whileOpen) {
            ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(written)));
            EXPECT_FALSE(HasKeptMark(written));
        }
    }
    EXPECT_EQ(KeptWhole(kept), true);
}

// At an end with the disk full, every job with changes is kept whole in a new
// file of the kept jobs' folder: a named job whose save in its own file fails
// (its own file stays as the failed save left it, its job as it was), and a
// new job, made by New or by New from, whose temporary file on the full disk
// cannot take the write (the temporary file goes). Each kept file opens with
// the job's subject, notes and image. The kept file is given whatever closing
// the job does.
TEST_F(DocumentFileOps, AtAnEndAJobWhoseSaveFailsIsKept)
{
    const std::string disk = Path("disk");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk)));
    const std::string folder = Path("data/Kept jobs");
    const std::string job = disk + "/job.hvj";
    const std::string notes(300000, 'n'); // far more than the full disk takes
    MakeJob(Path("src.hvj"), "src");
    const int failed = testsupport::RunOnSmallFileSystem(disk, 1 << 20, [&]() -> int {
        CAppOptions::Instance().m_FilesPath = disk + "/";
        MakeJob(job, "saved");
        CTheDocument made, copied;
        if (!made.NewJob() || !copied.NewJobFromFile(Path("src.hvj")) ||
            GetFolderPart(made.GetTempPath()) != disk ||
            GetFolderPart(copied.GetTempPath()) != disk)
            return 1;
        if (!m_Doc.OpenJob(job, false) || m_Doc.IsReadOnly())
            return 2;
        for (CTheDocument* doc : {&m_Doc, &made, &copied})
            FillJobToKeep(*doc, notes);
        // Closing the job fails after the keep.
        struct CloseFails : EventSink
        {
            std::int32_t OnEvent(EventSource*, const Event& event) override
            {
                if (dynamic_cast<const FileClosingEvent*>(&event))
                    throw std::runtime_error("closing");
                return 0;
            }
        } closeFails;
        m_Doc.Advise(&closeFails);
        testsupport::FillFileSystem(disk);
        int check = 3;
        for (CTheDocument* doc : {&m_Doc, &made, &copied}) {
            const std::string temp = doc->GetTempPath();
            bool whole = false;
            const std::string kept = doc->KeepJobAtEnd(folder, &whole);
            if (GetFolderPart(kept) != folder ||
                !GetFileNamePart(kept).starts_with(temp.empty() ? "job kept " : "untitled kept ") ||
                !whole || (!temp.empty() && QFileInfo::exists(QString::fromStdString(temp))) ||
                doc->IsOpen())
                return check;
            ++check;
        }
        m_Doc.Unadvise(&closeFails);
        if (!m_Doc.OpenJob(job, true) || m_Doc.GetNotes() != "saved" || !m_Doc.CloseJob())
            return 10;
        return 0;
    });
    if (failed == testsupport::kNoSmallFileSystem)
        GTEST_SKIP() << "no file system can be mounted here";
    ASSERT_EQ(failed, 0);
    const std::vector<std::string> kept = Files(folder);
    ASSERT_EQ(kept.size(), 3u);
    for (const std::string& name : kept) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_Doc.OpenJob(folder + "/" + name, true));
        EXPECT_EQ(KeptJobDiffers(m_Doc, notes), "");
        ASSERT_TRUE(m_Doc.CloseJob());
    }
}

// Another program deletes the job's file or puts another file in its place
// while the job is open. Save never writes into the deleted file: a deleted
// file is written anew at its name, without a word; where another file
// stands now, or the name cannot be written, the user is told and asked for
// a name, and the other file stays as it is. An end keeps such a job as one
// whose save failed, and writes nothing at its name.
TEST_F(DocumentFileOps, SaveOfAJobWhoseFileWasDeletedOrReplaced)
{
    MakeJob(Path("other.hvj"), "other");
    const std::string other = testsupport::ReadFileBytes(Path("other.hvj"));
    const std::string keptFolder = Path("data/Kept jobs");
    // The job's notes as a file holds them; "" when it cannot be opened.
    const auto notesIn = [](const std::string& path) {
        CTheDocument doc;
        try {
            if (!doc.OpenJob(path, true))
                return std::string();
        } catch (const CMyException&) {
            return std::string();
        }
        const std::string notes = doc.GetNotes();
        doc.CloseJob();
        return notes;
    };
    struct Case
    {
        const char* name;
        const char* job;                                  // opened, then taken away
        std::function<void(const std::string&)> takeAway; // given the job's path
        bool atEnd;
        std::vector<std::string> answers; // of the file dialog
        UINT message;                     // 0 for none
        const char* savedIn;              // where the changes go; none when cancelled or kept
    };
    const auto deleteFile = [](const std::string& path) { ::unlink(path.c_str()); };
    const auto replaceFile = [&](const std::string& path) {
        testsupport::WriteFileBytes(path + ".new", other);
        ::rename((path + ".new").c_str(), path.c_str());
    };
    const auto deleteFolder = [](const std::string& path) {
        QDir(QString::fromStdString(GetFolderPart(path))).removeRecursively();
    };
    const Case cases[] = {
        {"Deleted", "a.hvj", deleteFile, false, {}, 0, "a.hvj"},
        {"Replaced", "a.hvj", replaceFile, false, {Path("b.hvj")}, IDS_JOB_FILE_REPLACED, "b.hvj"},
        {"ReplacedThenCancelled", "a.hvj", replaceFile, false, {}, IDS_JOB_FILE_REPLACED, nullptr},
        {"FolderDeleted",
         "sub/a.hvj",
         deleteFolder,
         false,
         {Path("b.hvj")},
         IDS_JOB_FILE_GONE,
         "b.hvj"},
        {"DeletedAtAnEnd", "a.hvj", deleteFile, true, {}, 0, nullptr},
        {"ReplacedAtAnEnd", "a.hvj", replaceFile, true, {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string job = Path(c.job);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(GetFolderPart(job))));
        MakeJob(job, "saved");
        ASSERT_TRUE(m_Doc.OpenJob(job, false));
        m_Doc.SetNotes("changed");
        c.takeAway(job);
        const std::string before = testsupport::ReadFileBytes(job);
        Answers answers(c.answers);
        if (c.atEnd) {
            const std::string kept = m_Doc.KeepJobAtEnd(keptFolder);
            EXPECT_EQ(GetFolderPart(kept), keptFolder);
            EXPECT_EQ(notesIn(kept), "changed");
            EXPECT_FALSE(m_Doc.IsOpen());
        } else {
            EXPECT_EQ(m_Doc.SaveJob(), c.savedIn != nullptr);
        }
        const auto boxes = answers.MessageBoxes();
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            // The text up to the reason the system gives, if any.
            const std::string text = FormatString(LoadString(c.message), {job, "\x01"});
            EXPECT_EQ(boxes[0].text.substr(0, text.find('\x01')),
                      text.substr(0, text.find('\x01')));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(answers.FileDialogs().size(),
                  c.message ? c.answers.size() + (c.savedIn ? 0 : 1) : 0u);
        // The file that took the job's name stays as it is; a deleted one is
        // written anew only by a save.
        if (c.savedIn == nullptr || std::string(c.savedIn) != c.job)
            EXPECT_EQ(testsupport::ReadFileBytes(job), before);
        if (c.savedIn) {
            EXPECT_EQ(m_Doc.GetJobPath(), Path(c.savedIn));
            // The job goes on in the file it was saved in.
            m_Doc.SetNotes("again");
            EXPECT_TRUE(m_Doc.SaveJob());
            EXPECT_EQ(answers.MessageBoxes().size(), boxes.size());
        }
        if (m_Doc.IsOpen()) {
            m_Doc.SetModifiedFlag(false);
            ASSERT_TRUE(m_Doc.CloseJob());
        }
        if (c.savedIn)
            EXPECT_EQ(notesIn(Path(c.savedIn)), "again");
        for (const char* name : {"a.hvj", "b.hvj"})
            QFile::remove(QString::fromStdString(Path(name)));
    }
}

// Another program copies another job over the open job's file in place (a
// `cp`: the name and the inode stay). No road writes into it or cuts it back:
// the other file stays as it is, byte for byte. A save is told and asks for a
// name; the job goes there with what it holds in memory, and the pictures
// that were only in the file are named and left out; an end keeps it so, as
// a job whose save failed; Close and compact closes without compacting the
// other file; an import writes nothing into it.
TEST_F(DocumentFileOps, AJobFileWrittenOverInPlaceIsNeverWrittenInto)
{
    MakeJob(Path("other.hvj"), "other");
    const std::string other = testsupport::ReadFileBytes(Path("other.hvj"));
    const std::string keptFolder = Path("data/Kept jobs");
    // The notes and the count of images a file holds, each with a picture
    // that reads; "" when it cannot be opened.
    const auto contents = [](const std::string& path) {
        CTheDocument doc;
        try {
            if (!doc.OpenJob(path, true))
                return std::string();
        } catch (const CMyException&) {
            return std::string();
        }
        const ImagesList& images = doc.Images().GetImagesList();
        int read = 0;
        for (std::int32_t i = 0; i < images.GetCount(); ++i) {
            try {
                read +=
                    doc.Images().ReadImageBitmap(images.GetAt(std::uint32_t(i)).id, false) ? 1 : 0;
            } catch (const std::exception&) {
            }
        }
        const std::string held = doc.GetNotes() + "/" + std::to_string(read);
        doc.CloseJob();
        return held;
    };
    struct Case
    {
        const char* name;
        std::function<bool(CTheDocument&)> road; // false when it did not go through
        std::vector<std::string> answers;        // of the file dialog
        std::vector<int> buttons;                // of the questions
        UINT message;                            // the first message shown, 0 for none
        const char* savedIn;                     // where the job went; none when nowhere
    };
    const std::string b = Path("b.hvj");
    const Case cases[] = {
        {"Save",
         [](CTheDocument& d) { return d.SaveJob(); },
         {b},
         {},
         IDS_JOB_FILE_OVERWRITTEN,
         "b.hvj"},
        {"SaveCancelled",
         [](CTheDocument& d) { return d.SaveJob(); },
         {},
         {},
         IDS_JOB_FILE_OVERWRITTEN,
         nullptr},
        {"SaveAs",
         [](CTheDocument& d) { return d.SaveJobAs(); },
         {b},
         {},
         IDS_JOB_FILE_OVERWRITTEN,
         "b.hvj"},
        {"SaveAsToTheSameName",
         [](CTheDocument& d) { return d.SaveJobAs(); },
         {Path("a.hvj"), b},
         {},
         IDS_JOB_FILE_OVERWRITTEN,
         "b.hvj"},
        {"CloseAnsweredYes",
         [](CTheDocument& d) { return d.SaveModifiedPrompt() && d.CloseJob(); },
         {b},
         {IDYES, IDOK},
         IDS_SAVE_MODIFIED,
         "b.hvj"},
        {"CloseAnsweredNo",
         [](CTheDocument& d) {
             d.SaveModifiedPrompt();
             d.SetModifiedFlag(false);
             return d.CloseJob();
         },
         {},
         {IDNO},
         IDS_SAVE_MODIFIED,
         nullptr},
        {"CloseAndCompactAnsweredNo",
         [](CTheDocument& d) {
             d.OnFileCloseCompact();
             return !d.IsOpen();
         },
         {},
         {IDNO, IDOK},
         IDS_SAVE_MODIFIED,
         nullptr},
        {"ImportThenSave",
         [&](CTheDocument& d) {
             // Whether the import fails or its writes wait for the save.
             try {
                 AddImage(d, "late.jpg");
             } catch (const std::exception&) {
             }
             return d.SaveJob();
         },
         {b},
         {},
         IDS_JOB_FILE_OVERWRITTEN,
         "b.hvj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string job = Path("a.hvj");
        {
            CTheDocument doc;
            ASSERT_TRUE(doc.NewJob());
            AddImage(doc, "saved.jpg");
            AddImage(doc, "linked.png", true);
            doc.SetNotes("saved");
            Answers answers({job});
            ASSERT_TRUE(doc.SaveJobAs());
            ASSERT_TRUE(doc.CloseJob());
        }
        ASSERT_TRUE(m_Doc.OpenJob(job, false));
        AddImage(m_Doc, "taken.jpg");
        m_Doc.SetNotes("changed");
        testsupport::WriteFileBytes(job, other);
        const ino_t inode = InodeOf(job);
        Answers answers(c.answers, c.buttons);
        const bool through = c.road(m_Doc);
        EXPECT_EQ(through, c.savedIn != nullptr || std::string(c.name).starts_with("Close"));
        const auto boxes = answers.MessageBoxes();
        EXPECT_EQ(boxes.empty(), c.message == 0);
        if (c.message && !boxes.empty()) {
            const std::string text = FormatString(LoadString(c.message), {job, "\x01"});
            EXPECT_EQ(boxes[0].text.substr(0, text.find('\x01')),
                      text.substr(0, text.find('\x01')));
        }
        // Every message that tells of the other file names the pictures lost.
        for (const auto& box : boxes)
            if (box.text.find("written over") != std::string::npos)
                EXPECT_THAT(box.text, testing::AllOf(testing::HasSubstr(
                                                         "These pictures were only in the "
                                                         "job's file: they are lost and left "
                                                         "out of the job: saved.jpg, taken.jpg"),
                                                     testing::Not(testing::HasSubstr("linked"))));
        if (std::string(c.name) == "CloseAndCompactAnsweredNo") {
            EXPECT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes.back().text, FormatString(IDS_JOB_FILE_NOT_COMPACTED, {job}));
        }
        // The job goes on in the file it was saved in.
        const bool goesOn = c.savedIn && m_Doc.IsOpen();
        if (goesOn) {
            EXPECT_EQ(m_Doc.GetJobPath(), Path(c.savedIn));
            m_Doc.SetNotes("again");
            EXPECT_TRUE(m_Doc.SaveJob());
        }
        if (m_Doc.IsOpen()) {
            m_Doc.SetModifiedFlag(false);
            ASSERT_TRUE(m_Doc.CloseJob());
        }
        if (c.savedIn)
            EXPECT_EQ(contents(Path(c.savedIn)), goesOn ? "again/1" : "changed/1");
        EXPECT_TRUE(testsupport::ReadFileBytes(job) == other) << "the other file as it was";
        EXPECT_EQ(InodeOf(job), inode);
        for (const char* name : {"a.hvj", "b.hvj"})
            QFile::remove(QString::fromStdString(Path(name)));
    }

    // An end keeps the job as one whose save failed, with what it holds in
    // memory, and tells that it is not whole.
    MakeJob(Path("a.hvj"), "saved");
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    AddImage(m_Doc, "taken.jpg");
    m_Doc.SetNotes("changed");
    testsupport::WriteFileBytes(Path("a.hvj"), other);
    bool whole = true;
    const std::string kept = m_Doc.KeepJobAtEnd(keptFolder, &whole);
    EXPECT_EQ(GetFolderPart(kept), keptFolder);
    EXPECT_FALSE(whole);
    EXPECT_FALSE(m_Doc.IsOpen());
    EXPECT_EQ(KeptWhole(kept), false);
    EXPECT_EQ(contents(kept), "changed/0");
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("a.hvj")) == other);

    // Close and compact leaves another file moved to the job's name as it
    // is, too: neither compacted nor given a new inode.
    MakeJob(Path("a.hvj"), "saved");
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    m_Doc.SetNotes("changed");
    testsupport::WriteFileBytes(Path("moved.hvj"), other);
    ASSERT_EQ(::rename(Path("moved.hvj").c_str(), Path("a.hvj").c_str()), 0);
    const ino_t moved = InodeOf(Path("a.hvj"));
    Answers answers({}, {IDNO, IDOK});
    m_Doc.OnFileCloseCompact();
    EXPECT_FALSE(m_Doc.IsOpen());
    ASSERT_EQ(answers.MessageBoxes().size(), 2u);
    EXPECT_EQ(answers.MessageBoxes()[1].text,
              FormatString(IDS_JOB_FILE_NOT_COMPACTED, {Path("a.hvj")}));
    EXPECT_EQ(InodeOf(Path("a.hvj")), moved);
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("a.hvj")) == other);
}

// The colour space of a job lives in its file. With another file copied over
// it in place, a save and an end write the job from memory into a new file:
// the space read at the open goes with it, an embedded profile whole (also
// one an older job keeps at the root), and one that could not be read into
// memory at the open is named as lost.
TEST_F(DocumentFileOps, TheColourSpaceGoesWithAJobWrittenFromMemory)
{
    MakeJob(Path("other.hvj"), "other");
    const std::string other = testsupport::ReadFileBytes(Path("other.hvj"));
    std::string profile(70000, '\0');
    for (std::size_t i = 0; i < profile.size(); ++i)
        profile[i] = char('a' + i * 7 % 26);
    const auto code = [](std::int32_t value) {
        return std::string(reinterpret_cast<const char*>(&value), 4);
    };
    // Collects a profile's bytes.
    struct Sink : CTheDocument::ColorProfileStreamOut
    {
        bool Write(const std::uint8_t* buffer, std::uint32_t count) override
        {
            bytes.append(reinterpret_cast<const char*>(buffer), count);
            return true;
        }
        std::string bytes;
    };
    const struct
    {
        const char* name;
        std::string stored; // "@ICM" as the job's file holds it
        bool atRoot;
        bool unreadable; // the temporary folder is gone at the open
        std::int32_t space;
        std::string written; // the profile the new file holds
    } cases[] = {
        {"a named space", code(5), false, false, 5, ""},
        {"an embedded profile", code(-2) + profile, false, false, -2, profile},
        {"a profile at the root", code(-2) + profile, true, false, -2, profile},
        {"a profile not read at the open", code(-2) + profile, false, true, 0, ""},
    };
    for (const auto& c : cases) {
        for (const bool atEnd : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (atEnd ? ", an end" : ", a save"));
            const std::string job = Path("a.hvj");
            MakeJob(job);
            {
                ComPtr<IStorage> root, images;
                ASSERT_EQ(StgOpenStorage(job, nullptr,
                                         STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                         nullptr, 0, root.put()),
                          S_OK);
                ASSERT_EQ(root->OpenStorage("@Images-Group", nullptr,
                                            STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                            images.put()),
                          S_OK);
                // The new job's default space gives way to the older place.
                if (c.atRoot)
                    images->DestroyElement("@ICM");
                IStorage* in = c.atRoot ? root.get() : images.get();
                ComPtr<IStream> stream;
                ASSERT_EQ(in->CreateStream("@ICM",
                                           STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           0, stream.put()),
                          S_OK);
                ULONG put = 0;
                ASSERT_EQ(stream->Write(c.stored.data(), ULONG(c.stored.size()), &put), S_OK);
                stream = nullptr;
                images = nullptr;
                ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
            }
            const QByteArray tmp = qgetenv("TMPDIR");
            if (c.unreadable)
                qputenv("TMPDIR", QByteArray::fromStdString(Path("gone")));
            const bool opened = m_Doc.OpenJob(job, false);
            qputenv("TMPDIR", tmp);
            ASSERT_TRUE(opened);
            m_Doc.SetNotes("changed");
            testsupport::WriteFileBytes(job, other);
            std::string saved;
            if (atEnd) {
                bool whole = true;
                saved = m_Doc.KeepJobAtEnd(Path("Kept jobs"), &whole);
                EXPECT_EQ(whole, !c.unreadable);
            } else {
                Answers answers({Path("b.hvj")});
                ASSERT_TRUE(m_Doc.SaveJob());
                saved = Path("b.hvj");
                ASSERT_FALSE(answers.MessageBoxes().empty());
                EXPECT_EQ(answers.MessageBoxes()[0].text.find(
                              LoadString(IDS_JOB_FILE_PROFILE_LOST)) != std::string::npos,
                          c.unreadable)
                    << answers.MessageBoxes()[0].text;
                ASSERT_TRUE(m_Doc.CloseJob());
            }
            CTheDocument doc;
            ASSERT_TRUE(doc.OpenJob(saved, true));
            EXPECT_EQ(doc.GetNotes(), "changed");
            EXPECT_EQ(doc.GetJobColorSpace(), c.space);
            Sink sink;
            EXPECT_EQ(doc.ReadJobColorProfile(sink), !c.written.empty());
            EXPECT_TRUE(sink.bytes == c.written) << sink.bytes.size() << " bytes";
            ASSERT_TRUE(doc.CloseJob());
            for (const std::string& file : {job, saved})
                QFile::remove(QString::fromStdString(file));
        }
    }
}

// The orders and the elements of other programs stand in the job's file
// alone. The job keeps them in memory from the open, so that a save and an end
// that write the job from memory into a new file write them again byte for
// byte; one that memory could not take is named as lost.
TEST_F(DocumentFileOps, OrdersAndOthersElementsGoWithAJobWrittenFromMemory)
{
    MakeJob(Path("other.hvj"), "other");
    const std::string other = testsupport::ReadFileBytes(Path("other.hvj"));
    const std::map<std::string, Bytes> put{
        {"@Orders/@Table", OrdersTable()}, {"@Orders/@Other", {1, 2}},
        {"@Orders/Below/@List", {3}},      {"Theirs", {4, 5, 6}},
        {"Their Storage/Item", {7}},
    };
    for (const bool tooLarge : {false, true}) {
        for (const bool atEnd : {false, true}) {
            SCOPED_TRACE(std::string(tooLarge ? "an element too large, " : "") +
                         (atEnd ? "an end" : "a save"));
            const std::string job = Path("a.hvj");
            MakeJob(job);
            for (const auto& [path, bytes] : put)
                PutStream(job, path, bytes);
            // Larger than memory keeps for such elements, whatever the file's size.
            if (tooLarge)
                PutStream(job, "Huge", Bytes(std::size_t(65) << 20, 9));
            ASSERT_TRUE(m_Doc.OpenJob(job, false));
            EXPECT_EQ(m_Doc.GetOrderedCopies("S1"), 5);
            m_Doc.SetNotes("changed");
            // A picture only the job's file held is named as one (an end
            // keeping it would not be whole).
            if (!atEnd)
                AddImage(m_Doc, "taken.jpg");
            testsupport::WriteFileBytes(job, other);
            const std::string lost = FormatString(IDS_JOB_FILE_ELEMENTS_LOST, {1, "Huge"});
            std::string saved;
            if (atEnd) {
                bool whole = true;
                saved = m_Doc.KeepJobAtEnd(Path("Kept jobs"), &whole);
                EXPECT_EQ(whole, !tooLarge);
            } else {
                Answers answers({Path("b.hvj")});
                ASSERT_TRUE(m_Doc.SaveJob());
                saved = Path("b.hvj");
                ASSERT_FALSE(answers.MessageBoxes().empty());
                const std::string told = answers.MessageBoxes()[0].text;
                EXPECT_EQ(told.find(lost) != std::string::npos, tooLarge) << told;
                EXPECT_NE(told.find("\nThis picture was only in the job's file: it is lost and "
                                    "left out of the job: taken.jpg"),
                          std::string::npos)
                    << told;
                ASSERT_TRUE(m_Doc.CloseJob());
            }
            const std::map<std::string, Bytes> written = AllStreams(saved);
            for (const auto& [path, bytes] : put)
                EXPECT_TRUE(written.count(path) && written.at(path) == bytes) << path;
            EXPECT_FALSE(written.count("Huge"));
            CTheDocument doc;
            ASSERT_TRUE(doc.OpenJob(saved, true));
            EXPECT_EQ(doc.GetNotes(), "changed");
            EXPECT_EQ(doc.GetOrderedCopies("S1"), 5);
            ASSERT_TRUE(doc.CloseJob());
            for (const std::string& file : {job, saved})
                QFile::remove(QString::fromStdString(file));
        }
    }
}

// A job whose file another has been written over is written from memory into
// a new file, by a save and by an end. That file holds every part the job
// holds as a save into the job's own file writes it, the notes that were read
// and not edited too; only the usage record and the end's mark differ. The
// pictures here can all be made again (a linked image whose file is found).
// The job is opened by each road: by itself, and by File > Open and the recent
// files in place of another job (read before that one closes, then taken).
TEST_F(DocumentFileOps, AJobWrittenFromMemoryHoldsWhatASaveIntoItsOwnFileHolds)
{
    MakeJob(Path("other.hvj"), "other");
    const std::string other = testsupport::ReadFileBytes(Path("other.hvj"));
    const std::string job = Path("a.hvj"), own = Path("own.hvj");
    MakeJobOfEveryPart(job);
    PutStream(job, "@Orders/@Table", OrdersTable());
    PutStream(job, "Theirs", {4, 5, 6});
    const std::string saved = testsupport::ReadFileBytes(job);
    const auto streams = [](const std::string& path) {
        std::map<std::string, Bytes> all = AllStreams(path);
        for (const char* byNature : {"@Usage", keptjobs::kMarkStream})
            all.erase(byNature);
        return all;
    };
    const struct
    {
        const char* name;
        std::function<void()> open;
    } roads[] = {
        {"by itself", [&] { ASSERT_TRUE(m_Doc.OpenJob(job, false)); }},
        {"File > Open",
         [&] {
             ASSERT_TRUE(m_Doc.OpenJob(Path("other.hvj"), false));
             Answers answers({job});
             m_Doc.OnFileOpen();
             EXPECT_TRUE(answers.MessageBoxes().empty());
         }},
        {"recent files",
         [&] {
             ASSERT_TRUE(m_Doc.OpenJob(Path("other.hvj"), false));
             EXPECT_TRUE(m_Doc.OpenDocumentFile(job));
         }},
    };
    for (const auto& road : roads) {
        for (const bool atEnd : {false, true}) {
            SCOPED_TRACE(std::string(road.name) + (atEnd ? ", an end" : ", a save"));
            // The same job, its notes not edited, saved into its own file.
            testsupport::WriteFileBytes(own, saved);
            {
                CTheDocument doc;
                ASSERT_TRUE(doc.OpenJob(own, false));
                doc.SetModifiedFlag();
                ASSERT_TRUE(doc.SaveJob());
                ASSERT_TRUE(doc.CloseJob());
            }
            testsupport::WriteFileBytes(job, saved);
            road.open();
            ASSERT_TRUE(m_Doc.IsOpen());
            ASSERT_EQ(m_Doc.GetJobPath(), job);
            m_Doc.SetModifiedFlag();
            testsupport::WriteFileBytes(job, other);
            std::string written;
            if (atEnd) {
                bool whole = false;
                written = m_Doc.KeepJobAtEnd(Path("Kept jobs"), &whole);
                EXPECT_TRUE(whole);
                EXPECT_EQ(KeptWhole(written), true);
            } else {
                Answers answers({Path("b.hvj")});
                ASSERT_TRUE(m_Doc.SaveJob());
                written = Path("b.hvj");
                ASSERT_TRUE(m_Doc.CloseJob());
            }
            const std::map<std::string, Bytes> expected = streams(own), got = streams(written);
            for (const auto& [path, bytes] : expected)
                EXPECT_TRUE(got.count(path) && got.at(path) == bytes) << path;
            for (const auto& [path, bytes] : got)
                EXPECT_TRUE(expected.count(path)) << path;
            EXPECT_TRUE(expected.count("@Notes"));
            for (const std::string& file : {own, written})
                QFile::remove(QString::fromStdString(file));
        }
    }
}

// Every road that opens a job in place of the open one reads the new job's
// file once: what it read to refuse a file that cannot be opened, before the
// open job closes, is the job it opens. Here most of the file is the job's
// notes: the process reads about the file's size (New from: twice, its copy
// reads the source again), not once more to check it first.
TEST_F(DocumentFileOps, OpeningAJobInPlaceOfTheOpenOneReadsItsFileOnce)
{
    const std::string notes(std::size_t(4) << 20, 'n');
    MakeJob(Path("a.hvj"), "mine");
    MakeJob(Path("big.hvj"), notes);
    const double size = double(QFileInfo(QString::fromStdString(Path("big.hvj"))).size());
    const struct
    {
        const char* name;
        std::function<void()> open;
        double reads; // of the file's size
    } roads[] = {
        {"File > Open", [&] { m_Doc.OnFileOpen(); }, 1},
        {"recent files", [&] { EXPECT_TRUE(m_Doc.OpenDocumentFile(Path("big.hvj"))); }, 1},
        {"New from", [&] { m_Doc.OnFileNewFrom(); }, 2},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
        Answers answers({Path("big.hvj")});
        const std::uint64_t before = BytesReadByProcess();
        road.open();
        const double read = double(BytesReadByProcess() - before);
        ASSERT_TRUE(m_Doc.IsOpen());
        EXPECT_TRUE(m_Doc.GetNotes() == notes);
        EXPECT_LT(read, (road.reads + 0.5) * size) << read << " bytes read of " << size;
        ASSERT_TRUE(m_Doc.CloseJob());
    }
}

// Two programs start from one saved job: another program opens a copy of it
// and saves its notes, this one saves notes of the same length into its own
// file; then the copy is written over this job's file in place (a `cp`).
// Both saves wrote alike but for what each save marks as its own: the next
// save here is told that the file is another's and asks for a name, and the
// other file stays as it is.
TEST_F(DocumentFileOps, ACopyOfTheSameJobSavedByAnotherProgramIsNeverSavedInto)
{
    const std::string a = Path("a.hvj"), b = Path("b.hvj"), c = Path("c.hvj");
    MakeJob(a, "saved");
    testsupport::WriteFileBytes(b, testsupport::ReadFileBytes(a));
    CTheDocument theirs;
    ASSERT_TRUE(theirs.OpenJob(b, false));
    theirs.SetNotes("theirs");
    ASSERT_TRUE(theirs.SaveJob());
    ASSERT_TRUE(m_Doc.OpenJob(a, false));
    m_Doc.SetNotes("mine!!");
    ASSERT_TRUE(m_Doc.SaveJob());
    testsupport::WriteFileBytes(a, testsupport::ReadFileBytes(b));
    const std::string other = testsupport::ReadFileBytes(a);

    m_Doc.SetNotes("again!");
    Answers answers({c});
    EXPECT_TRUE(m_Doc.SaveJob());
    ASSERT_EQ(answers.MessageBoxes().size(), 1u);
    EXPECT_EQ(answers.MessageBoxes()[0].text, FormatString(IDS_JOB_FILE_OVERWRITTEN, {a, ""}));
    EXPECT_EQ(m_Doc.GetJobPath(), c);
    EXPECT_TRUE(testsupport::ReadFileBytes(a) == other) << "the other file as it was";
    ASSERT_TRUE(m_Doc.CloseJob());
    ASSERT_TRUE(theirs.CloseJob());
    for (const auto& [path, notes] : {std::pair{a, "theirs"}, std::pair{c, "again!"}}) {
        ASSERT_TRUE(m_Doc.OpenJob(path, true));
        EXPECT_EQ(m_Doc.GetNotes(), notes) << path;
    }
}

// Another program moves its job to the job's name, or deletes the job's
// file, while the job is saved: that save went into a file no name reaches.
// The job is saved again as it would be had that been done before the save:
// the user is told of the other file and names one for the job, or the
// deleted file is written anew. The job's later saves reach its file.
TEST_F(DocumentFileOps, AJobFileMovedAwayOrDeletedDuringASaveIsSavedAgain)
{
    struct SavingSink : EventSink
    {
        std::function<void()> run;
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            Dispatch<FileSavingEvent>(event, [this](const FileSavingEvent&) {
                if (run)
                    std::exchange(run, nullptr)();
            });
            return 0;
        }
    };
    const std::string a = Path("a.hvj"), c = Path("c.hvj");
    MakeJob(Path("other.hvj"), "other");
    const std::string other = testsupport::ReadFileBytes(Path("other.hvj"));
    struct Case
    {
        const char* name;
        std::function<void()> meanwhile;
        std::vector<UINT> messages;
        std::string savedIn;
    };
    const Case cases[] = {
        {"Moved",
         [&] {
             testsupport::WriteFileBytes(Path("moved.hvj"), other);
             ::rename(Path("moved.hvj").c_str(), a.c_str());
         },
         {IDS_JOB_FILE_REPLACED},
         c},
        {"Deleted", [&] { ::unlink(a.c_str()); }, {}, a},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MakeJob(a, "saved");
        ASSERT_TRUE(m_Doc.OpenJob(a, false));
        m_Doc.SetNotes("changed");
        SavingSink saving;
        saving.run = k.meanwhile;
        m_Doc.Advise(&saving);
        Answers answers({c});
        EXPECT_TRUE(m_Doc.SaveJob());
        std::vector<UINT> shown;
        for (const auto& box : answers.MessageBoxes())
            shown.push_back(
                box.text == FormatString(IDS_JOB_FILE_REPLACED, {a}) ? IDS_JOB_FILE_REPLACED : 0);
        EXPECT_EQ(shown, k.messages);
        EXPECT_EQ(m_Doc.GetJobPath(), k.savedIn);
        m_Doc.SetNotes("again");
        EXPECT_TRUE(m_Doc.SaveJob());
        ASSERT_TRUE(m_Doc.CloseJob());
        ASSERT_TRUE(m_Doc.OpenJob(k.savedIn, true));
        EXPECT_EQ(m_Doc.GetNotes(), "again");
        ASSERT_TRUE(m_Doc.CloseJob());
        if (k.savedIn != a)
            EXPECT_TRUE(testsupport::ReadFileBytes(a) == other) << "the other file as it was";
        for (const std::string& path : {a, c})
            QFile::remove(QString::fromStdString(path));
    }
}

// Another program copies its job over the job's file in place while Close
// and compact runs: at the close, before the compacted copy is made, or once
// it is made. The file is neither compacted nor replaced: the user is told,
// and the other file stays as it is, with its inode.
TEST_F(DocumentFileOps, CloseAndCompactLeavesAFileCopiedOverTheJobMeanwhile)
{
    // Calls run at the close of the job.
    struct CloseSink : EventSink
    {
        std::function<void()> run;
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            Dispatch<FileCloseEvent>(event, [this](const FileCloseEvent&) { run(); });
            return 0;
        }
    };
    // Calls run at the compaction's progress reports.
    struct PumpBox : IBusyBox
    {
        explicit PumpBox(std::function<void()> run) : m_Run(std::move(run)) {}
        void SetEntry(std::int32_t, const BusyEntry*) override {}
        bool IsVisible() const override { return false; }
        bool IsCancelled() const override { return false; }
        void Pump() override { m_Run(); }
        std::function<void()> m_Run;
    };
    struct Services : IUiServices
    {
        void SetBusy(bool) override {}
        std::unique_ptr<IBusyBox> CreateBusyBox() override
        {
            return std::make_unique<PumpBox>(run);
        }
        std::function<void()> run;
    };
    MakeJob(Path("other.hvj"), "other");
    const std::string other = testsupport::ReadFileBytes(Path("other.hvj"));
    const std::string job = Path("a.hvj");
    // The copy runs at the close (0) or at that progress report of the compaction.
    for (const int at : {0, 1, 2}) {
        SCOPED_TRACE(at);
        MakeJob(job, "saved");
        const ino_t inode = InodeOf(job);
        ASSERT_TRUE(m_Doc.OpenJob(job, false));
        int reports = 0;
        const auto copy = [&] { testsupport::WriteFileBytes(job, other); };
        CloseSink closing;
        closing.run = [&] {
            if (at == 0)
                copy();
        };
        m_Doc.Advise(&closing);
        Services services;
        services.run = [&] {
            const auto stack = CBusyScope::GetStack();
            if (!stack.empty() && stack.back().text == LoadString(IDS_BUSY_COMPACTING) &&
                ++reports == at)
                copy();
        };
        const UiServicesScope installed(services);
        Answers answers({});
        m_Doc.OnFileCloseCompact();
        EXPECT_FALSE(m_Doc.IsOpen());
        ASSERT_EQ(answers.MessageBoxes().size(), 1u);
        EXPECT_EQ(answers.MessageBoxes()[0].text, FormatString(IDS_JOB_FILE_NOT_COMPACTED, {job}));
        EXPECT_TRUE(testsupport::ReadFileBytes(job) == other) << "the other file as it was";
        EXPECT_EQ(InodeOf(job), inode);
        EXPECT_EQ(Files(m_Dir.path()), (std::vector<std::string>{"a.hvj", "other.hvj"}));
    }

    // Or after the last look at the job's file, just before the compacted file
    // takes its name: copied in place or moved there, on a file system with
    // the exchange of names and on one without.
    const struct
    {
        const char* name;
        const char* meanwhile; // "copy", "move" or nothing
        int exchange;          // the exchange's failure
    } late[] = {{"copied", "copy", 0},
                {"moved", "move", 0},
                {"copied, no exchange", "copy", EINVAL},
                {"nothing, no exchange", "", ENOSYS}};
    for (const auto& c : late) {
        SCOPED_TRACE(c.name);
        MakeJob(job, "saved");
        ASSERT_TRUE(m_Doc.OpenJob(job, false));
        const std::string before = testsupport::ReadFileBytes(job);
        ino_t inode = InodeOf(job);
        storage::SetBeforeExchangeHookForTests([&](const std::string& target) {
            if (std::string_view(c.meanwhile) == "copy")
                testsupport::WriteFileBytes(target, other);
            if (std::string_view(c.meanwhile) == "move") {
                testsupport::WriteFileBytes(Path("side.hvj"), other);
                std::rename(Path("side.hvj").c_str(), target.c_str());
                inode = InodeOf(target);
            }
            return c.exchange;
        });
        Answers answers({});
        m_Doc.OnFileCloseCompact();
        storage::SetBeforeExchangeHookForTests(nullptr);
        EXPECT_FALSE(m_Doc.IsOpen());
        EXPECT_EQ(Files(m_Dir.path()), (std::vector<std::string>{"a.hvj", "other.hvj"}));
        if (*c.meanwhile == '\0') {
            EXPECT_TRUE(answers.MessageBoxes().empty());
            EXPECT_NE(InodeOf(job), inode) << "compacted";
            ASSERT_TRUE(m_Doc.OpenJob(job, true));
            EXPECT_EQ(m_Doc.GetNotes(), "saved");
            ASSERT_TRUE(m_Doc.CloseJob());
            continue;
        }
        ASSERT_EQ(answers.MessageBoxes().size(), 1u);
        EXPECT_EQ(answers.MessageBoxes()[0].text, FormatString(IDS_JOB_FILE_NOT_COMPACTED, {job}));
        EXPECT_TRUE(testsupport::ReadFileBytes(job) == other) << "the other file as it was";
        EXPECT_EQ(InodeOf(job), inode);
    }
}

// A job whose title is near the longest name of a file keeps its changes at
// an end under a name cut at a character's first byte, with room for the
// time and " (1000)", and still ending in ".hvj".
TEST_F(DocumentFileOps, AJobWithALongTitleIsKeptUnderANameOfLegalLength)
{
    const std::string folder = Path("Kept jobs");
    std::string euros = "a";
    for (int i = 0; i < 76; ++i)
        euros += "\u20ac";
    for (const std::string& title : {std::string(231, 'a'), euros}) {
        SCOPED_TRACE(title.size());
        MakeJob(Path("short.hvj"), "long");
        ASSERT_EQ(::rename(Path("short.hvj").c_str(), Path(title + ".hvj").c_str()), 0);
        ASSERT_TRUE(m_Doc.OpenJob(Path(title + ".hvj"), true));
        m_Doc.SetNotes("changed");
        const std::string kept = m_Doc.KeepJobAtEnd(folder);
        EXPECT_EQ(GetFolderPart(kept), folder);
        const std::string name = GetFileNamePart(kept);
        EXPECT_THAT(name, testing::MatchesRegex(".* kept [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                                "[0-9]{2}-[0-9]{2}-[0-9]{2}\\.hvj"));
        const std::string cut = name.substr(0, name.rfind(" kept "));
        EXPECT_TRUE(title.starts_with(cut));
        EXPECT_GT(cut.size(), 200u);
        EXPECT_EQ(QString::fromUtf8(cut).toStdString(), cut);
        EXPECT_LE(name.size() + std::strlen(" (1000)"), 255u);
        ASSERT_TRUE(m_Doc.OpenJob(kept, true));
        EXPECT_EQ(m_Doc.GetNotes(), "changed");
        ASSERT_TRUE(m_Doc.CloseJob());
    }
    EXPECT_EQ(Files(folder).size(), 2u);
}

// An untitled job whose file can neither be moved to the chosen name nor be
// opened again has its only copy in that temporary file: the file stays, the
// job is closed, and the message says where the file is. The failure is made
// by the file's owner taking every permission from it while the job is open.
TEST_F(DocumentFileOps, SaveAsThatCanNeitherMoveNorReopenTheJobKeepsItsTemporaryFile)
{
    ASSERT_EQ(::chmod(m_Dir.path().c_str(), 0777), 0);
    auto check = [this]() -> int {
        try {
            if (!m_Doc.NewJob())
                return 1;
            m_Doc.SetNotes("only here");
            const std::string temp = m_Doc.GetTempPath();
            if (::chmod(temp.c_str(), 0) != 0)
                return 2;
            Answers answers({Path("b.hvj")});
            try {
                m_Doc.SaveJobAs();
                return 3;
            } catch (const CMyException& e) {
                const std::string text = e.what();
                const std::string kept = FormatString(IDS_JOB_KEPT_IN_TEMP_FILE, {temp});
                if (e.GetCode() != E_CANNOT_SAVE_FILE || text.rfind("Cannot save file. ", 0) != 0 ||
                    text.size() < kept.size() ||
                    text.compare(text.size() - kept.size(), kept.size(), kept) != 0) {
                    std::fprintf(stderr, "%s\n", text.c_str());
                    return 4;
                }
            }
            if (m_Doc.IsOpen() || !m_Doc.GetTempPath().empty() || !m_Doc.CloseJob())
                return 5;
            if (!QFileInfo::exists(QString::fromStdString(temp)) ||
                QFileInfo::exists(QString::fromStdString(Path("b.hvj"))))
                return 6;
            if (::chmod(temp.c_str(), 0600) != 0 || !m_Doc.OpenJob(temp, false) ||
                m_Doc.GetNotes() != "only here" || !m_Doc.CloseJob())
                return 7;
            if (!QFileInfo::exists(QString::fromStdString(temp)))
                return 8;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 9;
        }
        return 0;
    };
    const int failed = testsupport::RunAsOrdinaryUser(check);
    ASSERT_NE(failed, testsupport::kNoOrdinaryUser) << "cannot become an ordinary user here";
    EXPECT_EQ(failed, 0);
}

TEST_F(DocumentFileOps, OpenOfTheOpenJobDoesNothingAndFailuresAreReported)
{
    MakeJob(Path("a.hvj"));
    Answers answers({Path("a.hvj"), Path("a.hvj"), Path("junk.hvj")});
    m_Doc.OnFileOpen();
    ASSERT_TRUE(m_Doc.IsOpen());
    m_Title.clear();
    Recorder events(&m_Doc);
    m_Doc.OnFileOpen();
    EXPECT_TRUE(events.names.empty());
    EXPECT_EQ(m_Title, ""); // a command that stops early leaves the title
    // A file that is no job: the message, and the open job stays, as the
    // title says.
    QFile junk(QString::fromStdString(Path("junk.hvj")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a job");
    junk.close();
    m_Doc.OnFileOpen();
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_EQ(m_Doc.GetJobPath(), Path("a.hvj"));
    ASSERT_FALSE(answers.MessageBoxes().empty());
    EXPECT_NE(answers.MessageBoxes().back().text.find("Cannot open file"), std::string::npos);
    EXPECT_EQ(m_Title, "Clasmont - " + Path("a.hvj"));
}

// A file that is no job, whatever it holds, is refused as one in the frame of
// the open's message, and stays as it was.
TEST_F(DocumentFileOps, AFileThatIsNoJobIsReportedAsSuch)
{
    std::string random(4096, '\0');
    std::mt19937 rng(5);
    for (char& c : random)
        c = static_cast<char>(rng());
    std::string badHeader("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    badHeader.resize(1536, '\0');
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"text", "Name;First name;Folder\r\nSmith;Anna;7A\r\n"},
                 {"random bytes", random},
                 {"compound file with a broken header", badHeader}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(QString::fromStdString(Path("file.hvj")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes.data(), static_cast<qint64>(c.bytes.size()));
        file.close();
        try {
            m_Doc.OpenJob(Path("file.hvj"), false);
            ADD_FAILURE() << "opened";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_CANNOT_OPEN_FILE);
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file. Error: The file is not a job file or is damaged.\nFile: " +
                          Path("file.hvj"));
        }
        EXPECT_FALSE(m_Doc.IsOpen());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().toStdString() == c.bytes);
        file.close();
    }
}

TEST_F(DocumentFileOps, OpenByNameReportsASaveThatFailsInItsPromptAndKeepsTheJob)
{
    MakeJob(Path("other.hvj"));
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetNotes("unsaved");
    // Yes to the prompt, then Save as into a folder that does not exist.
    Answers answers({Path("missing/job.hvj")}, {IDYES, IDOK});
    bool opened = true;
    EXPECT_NO_THROW(opened = m_Doc.OpenDocumentFile(Path("other.hvj")));
    EXPECT_FALSE(opened);
    EXPECT_EQ(answers.MessageBoxes().size(), 2u); // the prompt, then the failure
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_TRUE(m_Doc.IsModified());
    EXPECT_EQ(m_Doc.GetNotes(), "unsaved");
}

// Pictures that wait to go into the job (a sink answers the question for
// them) are not left behind unasked: every command that closes the job asks
// after the question about its changes (a Save as there may take them in),
// and Save asks first; No stops it before anything else is asked or written.
TEST_F(DocumentFileOps, CommandsAskBeforeLeavingWaitingPictures)
{
    class Waiting : public EventSink
    {
    public:
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            Dispatch<PicturesWaitingEvent>(event, [](const PicturesWaitingEvent& asked) {
                asked.m_Count += 2;
                asked.m_Why = "the disk is full";
            });
            return 0;
        }
    } waiting;
    MakeJob(Path("a.hvj"), "old");
    MakeJob(Path("b.hvj"));
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    m_Doc.SetNotes("new");
    m_Doc.Advise(&waiting);
    const std::string leave = "2 pictures from the hot source wait to go into the job, which "
                              "cannot store them: the disk is full\nThey are lost if the job is "
                              "closed now. Close it without them?";
    const std::string save = "2 pictures from the hot source wait to go into the job, which "
                             "cannot store them: the disk is full\nThey are not in the file "
                             "saved now, and go on waiting. Save without them?";
    const struct
    {
        const char* name;
        std::function<void()> run;
        const std::string& question;
    } commands[] = {
        {"New", [&] { m_Doc.OnFileNew(); }, leave},
        {"New from", [&] { m_Doc.OnFileNewFrom(); }, leave},
        {"Open", [&] { m_Doc.OnFileOpen(); }, leave},
        {"Close", [&] { m_Doc.OnFileClose(); }, leave},
        {"Close and compact", [&] { m_Doc.OnFileCloseCompact(); }, leave},
        {"Open by name", [&] { m_Doc.OpenDocumentFile(Path("b.hvj")); }, leave},
        {"Save", [&] { m_Doc.OnFileSave(); }, save},
    };
    for (const auto& c : commands) {
        // No to the changes' question (Save has none), then No to the pictures'.
        const bool saving = &c.question == &save;
        Answers answers({Path("b.hvj")},
                        saving ? std::vector<int>{IDNO} : std::vector<int>{IDNO, IDNO});
        c.run();
        ASSERT_EQ(answers.MessageBoxes().size(), saving ? 1u : 2u) << c.name;
        EXPECT_EQ(answers.MessageBoxes().back().text, c.question) << c.name;
        EXPECT_TRUE(answers.FileDialogs().empty()) << c.name;
        EXPECT_EQ(m_Doc.GetJobPath(), Path("a.hvj")) << c.name;
        EXPECT_TRUE(m_Doc.IsModified()) << c.name;
    }
    // Yes goes on: Close, its changes not saved, closes.
    {
        Answers answers({}, {IDNO, IDYES});
        m_Doc.OnFileClose();
        EXPECT_EQ(answers.MessageBoxes().size(), 2u);
        EXPECT_FALSE(m_Doc.IsOpen());
    }
    m_Doc.Unadvise(&waiting);
}

TEST_F(DocumentFileOps, SavePromptAnswers)
{
    struct Case
    {
        int button;
        bool result;
        bool saved;
    };
    for (const Case c :
         {Case{IDYES, true, true}, Case{IDNO, true, false}, Case{IDCANCEL, false, false}}) {
        MakeJob(Path("a.hvj"), "old");
        ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
        m_Doc.SetNotes("new");
        {
            Answers answers({}, {c.button});
            EXPECT_EQ(m_Doc.SaveModifiedPrompt(), c.result);
            ASSERT_EQ(answers.MessageBoxes().size(), 1u);
            EXPECT_EQ(answers.MessageBoxes()[0].text, "Job file has not been saved. Save it now?");
        }
        ASSERT_TRUE(m_Doc.CloseJob());
        ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
        EXPECT_EQ(m_Doc.GetNotes(), c.saved ? "new" : "old") << c.button;
        ASSERT_TRUE(m_Doc.CloseJob());
    }
    // With "FileOnNew" nothing is asked, and closing saves.
    CAppOptions::Instance().m_FileOnNew = true;
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    m_Doc.SetNotes("kept");
    Answers answers({});
    EXPECT_TRUE(m_Doc.SaveModifiedPrompt());
    EXPECT_TRUE(m_Doc.CloseJob());
    EXPECT_TRUE(answers.Questions().empty());
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
    EXPECT_EQ(m_Doc.GetNotes(), "kept");
}

TEST_F(DocumentFileOps, FileOnNewNamesTheJobFirstAndWritesItAtOnce)
{
    CAppOptions::Instance().m_FileOnNew = true;
    {
        Answers cancel({});
        EXPECT_FALSE(m_Doc.NewJob());
        EXPECT_FALSE(m_Doc.IsOpen());
    }
    Answers answers({Path("named.hvj")});
    m_Doc.OnFileNew();
    EXPECT_EQ(m_Doc.GetJobPath(), Path("named.hvj"));
    EXPECT_EQ(m_Doc.GetTempPath(), "");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("named.hvj"))));
    EXPECT_EQ(m_Title, "Clasmont - " + Path("named.hvj"));
    EXPECT_EQ(Files(m_Dir.path()), std::vector<std::string>{"named.hvj"});
}

TEST_F(DocumentFileOps, NewFromCopiesTheJobAsAnUntitledOne)
{
    MakeJob(Path("model.hvj"), "model notes");
    Answers answers({Path("model.hvj")});
    m_Doc.OnFileNewFrom();
    ASSERT_TRUE(m_Doc.IsOpen());
    EXPECT_EQ(m_Doc.GetJobPath(), "");
    EXPECT_EQ(m_Doc.GetNotes(), "model notes");
    EXPECT_EQ(m_Title, "Clasmont - <untitled>");
    const std::string copy = m_Doc.GetTempPath();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(copy)));
    ASSERT_TRUE(m_Doc.CloseJob());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(copy)));
    EXPECT_EQ(Files(m_Dir.path()), std::vector<std::string>{"model.hvj"});
}

TEST_F(DocumentFileOps, CloseAndCompactRewritesTheFileAndLeavesNothingBehind)
{
    MakeJob(Path("a.hvj"), std::string(20000, 'x'));
    // Shrink the notes a few times so that the transacted file keeps free space.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
        m_Doc.SetNotes(std::string(static_cast<std::size_t>(20000 * (3 - i)), 'y'));
        ASSERT_TRUE(m_Doc.SaveJob());
        ASSERT_TRUE(m_Doc.CloseJob());
    }
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    m_Doc.SetNotes("short");
    ASSERT_TRUE(m_Doc.SaveJob());
    ASSERT_EQ(::chmod(Path("a.hvj").c_str(), 0640), 0);
    const auto before = QFileInfo(QString::fromStdString(Path("a.hvj"))).size();
    ASSERT_TRUE(m_Doc.CloseAndCompactJob());
    EXPECT_FALSE(m_Doc.IsOpen());
    EXPECT_LE(QFileInfo(QString::fromStdString(Path("a.hvj"))).size(), before);
    EXPECT_EQ(Files(m_Dir.path()), std::vector<std::string>{"a.hvj"});
    struct stat st
    {
    };
    ASSERT_EQ(::stat(Path("a.hvj").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the compacted file keeps the job's permissions";
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    EXPECT_EQ(m_Doc.GetNotes(), "short");

    // A job another holds cannot be compacted: the file stays as it was.
    CTheDocument other;
    ASSERT_TRUE(m_Doc.CloseJob());
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    ComPtr<IStorage> reader = ReaderOf(Path("a.hvj"));
    ASSERT_TRUE(reader);
    EXPECT_THROW(m_Doc.CloseAndCompactJob(), CMyException);
    EXPECT_EQ(Files(m_Dir.path()), std::vector<std::string>{"a.hvj"});
    reader.reset();

    // An untitled job closes without compacting anything.
    ASSERT_TRUE(m_Doc.NewJob());
    EXPECT_TRUE(m_Doc.CloseAndCompactJob());
}

// A job open read-only is not compacted, not even after a prompt to save it:
// the file stays the same file with the same bytes, and the job stays open.
TEST_F(DocumentFileOps, CloseAndCompactRefusesAReadOnlyJob)
{
    MakeJob(Path("a.hvj"), "kept");
    const std::string bytes = testsupport::ReadFileBytes(Path("a.hvj"));
    const ino_t inode = InodeOf(Path("a.hvj"));
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
    m_Doc.SetNotes("changed");
    Answers answers({}, {IDYES});
    m_Doc.OnFileCloseCompact();
    EXPECT_TRUE(m_Doc.IsOpen());
    ASSERT_EQ(answers.MessageBoxes().size(), 1u);
    EXPECT_EQ(answers.MessageBoxes()[0].text, LoadString(IDS_READ_ONLY_NO_COMPACT));
    EXPECT_EQ(InodeOf(Path("a.hvj")), inode);
    EXPECT_TRUE(testsupport::ReadFileBytes(Path("a.hvj")) == bytes) << "the bytes it had";
    EXPECT_EQ(Files(m_Dir.path()), std::vector<std::string>{"a.hvj"});
}

// An untitled job's temporary file is private, but the job file it becomes
// gets the permissions the umask allows; Close and compact and Save as over a
// job keep the job's permissions and group, so a job shared in a group's
// folder stays the group's.
TEST_F(DocumentFileOps, JobFilesKeepTheirModeAndGroupAndNewOnesFollowTheUmask)
{
    testsupport::UmaskScope mask(002);
    const auto modeAndGroup = [](const std::string& path) {
        struct stat st
        {
        };
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return std::make_pair(st.st_mode & 07777, st.st_gid);
    };
    const gid_t other = ::geteuid() == 0 ? ::getegid() + 4321 : ::getegid();
    MakeJob(Path("a.hvj"), "a");
    EXPECT_EQ(modeAndGroup(Path("a.hvj")), std::make_pair(mode_t(0664), ::getegid()));

    ASSERT_EQ(::chown(Path("a.hvj").c_str(), uid_t(-1), other), 0);
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    ASSERT_TRUE(m_Doc.CloseAndCompactJob());
    EXPECT_EQ(modeAndGroup(Path("a.hvj")), std::make_pair(mode_t(0664), other));

    // New from, then Save as over the shared job.
    Answers answers({Path("a.hvj"), Path("a.hvj")});
    m_Doc.OnFileNewFrom();
    ASSERT_TRUE(m_Doc.IsOpen());
    ASSERT_TRUE(m_Doc.SaveJobAs());
    EXPECT_EQ(modeAndGroup(Path("a.hvj")), std::make_pair(mode_t(0664), other));
    ASSERT_TRUE(m_Doc.CloseJob());
}

TEST_F(DocumentFileOps, SaveShowsTheBusyScopeAndRecentListKeepsFour)
{
    // Counts the progress the save reports.
    struct CountingBox : IBusyBox
    {
        explicit CountingBox(int& pumps) : m_Pumps(pumps) {}
        void SetEntry(std::int32_t, const BusyEntry*) override {}
        bool IsVisible() const override { return false; }
        bool IsCancelled() const override { return false; }
        void Pump() override { ++m_Pumps; }
        int& m_Pumps;
    };
    // Notes the busy texts and makes the counting box.
    struct Services : IUiServices
    {
        void SetBusy(bool busy) override
        {
            if (busy)
                for (const auto& e : CBusyScope::GetStack())
                    texts.push_back(e.text);
        }
        std::unique_ptr<IBusyBox> CreateBusyBox() override
        {
            return std::make_unique<CountingBox>(pumps);
        }
        std::vector<std::string> texts;
        int pumps = 0;
    } services;
    {
        const UiServicesScope installed(services);
        MakeJob(Path("a.hvj"));
    }
    const std::vector<std::string>& texts = services.texts;
    const int pumps = services.pumps;
    EXPECT_EQ(texts, std::vector<std::string>{"Saving file ... please wait."});
    EXPECT_GT(pumps, 1);

    for (const char* name : {"1.hvj", "2.hvj", "3.hvj", "4.hvj", "5.hvj", "2.hvj"})
        CRecentFileList::Instance().Add(Path(name));
    EXPECT_EQ(
        CRecentFileList::Instance().GetFiles(),
        (std::vector<std::string>{Path("2.hvj"), Path("5.hvj"), Path("4.hvj"), Path("3.hvj")}));
    CRecentFileList loaded;
    loaded.Load();
    EXPECT_EQ(loaded.GetFiles(), CRecentFileList::Instance().GetFiles());
}

// A Save as onto another job that cannot be done leaves that job as it was
// and the saved one on its own file: the chosen job is in use, or the disk
// fills while the copy is written.
TEST_F(DocumentFileOps, SaveAsThatFailsLeavesTheChosenJobAsItWas)
{
    MakeJob(Path("a.hvj"), "kept");
    MakeJob(Path("b.hvj"), std::string(1 << 20, 'b'));
    {
        CTheDocument other;
        ASSERT_TRUE(other.OpenJob(Path("a.hvj"), false));
        ASSERT_TRUE(m_Doc.OpenJob(Path("b.hvj"), false));
        Answers answers({Path("a.hvj")});
        try {
            m_Doc.SaveJobAs();
            ADD_FAILURE() << "saved over a job in use";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_CANNOT_SAVE_FILE);
            EXPECT_EQ(std::string(e.what()),
                      "Cannot save file. Error: The file is in use.\nFile: " + Path("a.hvj"));
        }
        EXPECT_EQ(m_Doc.GetJobPath(), Path("b.hvj"));
        ASSERT_TRUE(m_Doc.CloseJob());
    }
    const int failed = testsupport::RunWithFileSizeLimit(256 * 1024, [this]() -> int {
        if (!m_Doc.OpenJob(Path("b.hvj"), false))
            return 1;
        Answers answers({Path("a.hvj")});
        try {
            m_Doc.SaveJobAs();
            return 2;
        } catch (const CMyException& e) {
            if (e.GetCode() != E_CANNOT_SAVE_FILE)
                return 3;
            if (e.what() != "Cannot save file. Error: There is no space left on the disk.\nFile: " +
                                Path("a.hvj")) {
                std::fprintf(stderr, "%s\n", e.what());
                return 5;
            }
        }
        return m_Doc.IsOpen() && m_Doc.GetJobPath() == Path("b.hvj") ? 0 : 4;
    });
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
    EXPECT_EQ(m_Doc.GetNotes(), "kept");
    EXPECT_EQ(Files(m_Dir.path()), (std::vector<std::string>{"a.hvj", "b.hvj"}));
}

// A Save as whose write of the job fails once the job's file is copied (a
// file size limit the copy passes and the job's new colour profile does not)
// leaves a job at the chosen name as it was, an empty file there as it was,
// makes no file at a free one, nor at one whose file another removed once
// Save as had seen it, and leaves the job on its own file with what it did not
// write still to be written. The job here is one an end kept: its mark goes
// into no file the job is saved in.
TEST_F(DocumentFileOps, ASaveAsThatFailsAfterTheCopyLeavesNoFileAndNoMark)
{
    MakeJob(Path("theirs.hvj"), "theirs");
    const std::string theirs = testsupport::ReadFileBytes(Path("theirs.hvj"));
    testsupport::WriteFileBytes(Path("large.icc"), std::string(1 << 20, 'p'));
    testsupport::WriteFileBytes(Path("empty.hvj"), "");
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetNotes("kept");
    const std::string kept = m_Doc.KeepJobAtEnd(Path("Kept jobs"));
    ASSERT_TRUE(HasKeptMark(kept));
    const std::string gone = Path("gone.hvj");
    struct Unhook
    {
        ~Unhook() { CTheDocument::SetSaveAsTargetSeenHookForTests(nullptr); }
    } unhook;
    CTheDocument::SetSaveAsTargetSeenHookForTests([&gone](const std::string& chosen) {
        if (chosen == gone)
            QFile::remove(QString::fromStdString(gone));
    });
    for (const char* name : {"theirs.hvj", "new.hvj", "empty.hvj", "gone.hvj"}) {
        SCOPED_TRACE(name);
        const std::string chosen = Path(name);
        if (chosen == gone)
            MakeJob(gone, "gone");
        ASSERT_TRUE(m_Doc.OpenJob(kept, false));
        m_Doc.SetNotes("edited");
        ASSERT_TRUE(m_Doc.SetJobColorProfileFile(Path("large.icc")));
        const int failed = testsupport::RunWithFileSizeLimit(256 * 1024, [&]() -> int {
            Answers answers({chosen});
            try {
                m_Doc.SaveJobAs();
                return 2;
            } catch (const CMyException& e) {
                if (e.what() !=
                    "Cannot save file. Error: There is no space left on the disk.\nFile: " +
                        chosen) {
                    std::fprintf(stderr, "%s\n", e.what());
                    return 3;
                }
            }
            return m_Doc.IsOpen() && m_Doc.GetJobPath() == kept && m_Doc.IsModified() &&
                           m_Doc.AreNotesChanged() &&
                           m_Doc.GetJobColorProfileState().state ==
                               CTheDocument::JobColorProfile::Changed
                       ? 0
                       : 4;
        });
        EXPECT_EQ(failed, 0);
        m_Doc.SetModifiedFlag(false);
        ASSERT_TRUE(m_Doc.CloseJob());
        EXPECT_EQ(Files(m_Dir.path()),
                  (std::vector<std::string>{"empty.hvj", "large.icc", "theirs.hvj"}));
        EXPECT_TRUE(testsupport::ReadFileBytes(Path("theirs.hvj")) == theirs);
        EXPECT_EQ(testsupport::ReadFileBytes(Path("empty.hvj")).size(), 0u);
    }
    CTheDocument::SetSaveAsTargetSeenHookForTests(nullptr);
    // Saved whole, the job's new file is the user's, without the mark; an
    // empty file at the chosen name is replaced by the job.
    for (const char* name : {"new.hvj", "empty.hvj"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_Doc.OpenJob(kept, false));
        m_Doc.SetNotes("saved");
        Answers answers({Path(name)});
        ASSERT_TRUE(m_Doc.SaveJobAs());
        ASSERT_TRUE(m_Doc.CloseJob());
        EXPECT_FALSE(HasKeptMark(Path(name)));
        ASSERT_TRUE(m_Doc.OpenJob(Path(name), true));
        EXPECT_EQ(m_Doc.GetNotes(), "saved");
        ASSERT_TRUE(m_Doc.CloseJob());
    }
    EXPECT_TRUE(HasKeptMark(kept));
}

// An untitled job saved onto a job on another file system: the job there is
// replaced by a whole copy, and the temporary file goes.
TEST_F(DocumentFileOps, SaveAsOfAnUntitledJobOntoAnotherFileSystem)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/velmor-XXXXXX"));
    struct stat here
    {
    }, there{};
    if (!other.isValid() || ::stat(m_Dir.path().c_str(), &here) != 0 ||
        ::stat(other.path().toLocal8Bit().constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system here";
    const std::string target = other.path().toStdString() + "/a.hvj";
    MakeJob(target, "old");
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetNotes("new");
    Answers answers({target});
    ASSERT_TRUE(m_Doc.SaveJobAs());
    EXPECT_EQ(m_Doc.GetJobPath(), target);
    EXPECT_EQ(m_Doc.GetTempPath(), "");
    EXPECT_TRUE(Files(m_Dir.path()).empty());
    ASSERT_TRUE(m_Doc.CloseJob());
    ASSERT_TRUE(m_Doc.OpenJob(target, true));
    EXPECT_EQ(m_Doc.GetNotes(), "new");
    EXPECT_EQ(Files(other.path().toStdString()), std::vector<std::string>{"a.hvj"});
}

// New with "FileOnNew" onto a file that is there, a job or an empty file,
// replaces it only with the new job's whole file: a disk that fills while that
// file is made leaves the file there as it was, and nothing beside it.
TEST_F(DocumentFileOps, NewOntoAFileThatIsThereReplacesItOnlyWithAWholeFile)
{
    MakeJob(Path("a.hvj"), "a");
    testsupport::WriteFileBytes(Path("empty.hvj"), "");
    CAppOptions::Instance().m_FileOnNew = true;
    for (const char* name : {"a.hvj", "empty.hvj"}) {
        SCOPED_TRACE(name);
        const std::string before = testsupport::ReadFileBytes(Path(name));
        const int failed = testsupport::RunWithFileSizeLimit(1024, [&]() -> int {
            Answers answers({Path(name)});
            try {
                m_Doc.NewJob();
                return 1;
            } catch (const CMyException& e) {
                return FAILED(e.GetCode()) ? 0 : 2;
            }
        });
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(testsupport::ReadFileBytes(Path(name)).size(), before.size());
        EXPECT_TRUE(testsupport::ReadFileBytes(Path(name)) == before);
        EXPECT_EQ(Files(m_Dir.path()), (std::vector<std::string>{"a.hvj", "empty.hvj"}));
    }
}

// New from onto an existing job (named first, "FileOnNew" on) replaces it only
// with a whole copy: the source itself chosen as the target, or a disk that
// fills during the copy, leave it as it was.
TEST_F(DocumentFileOps, NewFromOntoAnExistingJobReplacesItOnlyWithAWholeCopy)
{
    MakeJob(Path("a.hvj"), "a");
    MakeJob(Path("big.hvj"), std::string(1 << 20, 'b'));
    CAppOptions::Instance().m_FileOnNew = true;
    {
        Answers answers({Path("a.hvj"), Path("a.hvj")});
        m_Doc.OnFileNewFrom();
        ASSERT_TRUE(m_Doc.IsOpen());
        EXPECT_EQ(m_Doc.GetJobPath(), Path("a.hvj"));
        EXPECT_EQ(m_Doc.GetNotes(), "a");
        ASSERT_TRUE(m_Doc.CloseJob());
    }
    const int failed = testsupport::RunWithFileSizeLimit(256 * 1024, [this]() -> int {
        Answers answers({Path("a.hvj")});
        try {
            m_Doc.NewJobFromFile(Path("big.hvj"));
            return 1;
        } catch (const CMyException& e) {
            return FAILED(e.GetCode()) ? 0 : 2;
        }
    });
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), true));
    EXPECT_EQ(m_Doc.GetNotes(), "a");
    EXPECT_EQ(Files(m_Dir.path()), (std::vector<std::string>{"a.hvj", "big.hvj"}));
}

// New from onto an existing job replaces it only once the copy has opened: a
// source that turns out to be no job, or a job whose contents are damaged,
// leaves the job that was there as it was, and nothing beside it.
TEST_F(DocumentFileOps, NewFromADamagedJobLeavesTheExistingTargetUntouched)
{
    MakeJob(Path("a.hvj"), "a");
    MakeJob(Path("whole.hvj"), "whole");
    QFile whole(QString::fromStdString(Path("whole.hvj")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray wholeBytes = whole.readAll();
    whole.close();
    std::string brokenHeader;
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(Path("broken.hvj"),
                                   STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   root.put()),
                  S_OK);
        ComPtr<IStream> header;
        ASSERT_EQ(root->CreateStream("@Header", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                     0, 0, header.put()),
                  S_OK);
        ASSERT_EQ(header->Write("junk", 4, nullptr), S_OK);
    }
    QFile broken(QString::fromStdString(Path("broken.hvj")));
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    brokenHeader = broken.readAll().toStdString();
    broken.close();
    ASSERT_TRUE(broken.remove());
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no job file", "Name;First name\r\nSmith;Anna\r\n"},
        {"a job with a damaged header", brokenHeader},
        {"half a job", wholeBytes.left(wholeBytes.size() / 2).toStdString()},
    };
    CAppOptions::Instance().m_FileOnNew = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile source(QString::fromStdString(Path("source.hvj")));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
        source.write(c.bytes.data(), qint64(c.bytes.size()));
        source.close();
        Answers answers({Path("source.hvj"), Path("a.hvj")});
        m_Doc.OnFileNewFrom();
        EXPECT_FALSE(m_Doc.IsOpen());
        EXPECT_EQ(answers.MessageBoxes().size(), 1u);
        EXPECT_EQ(Files(m_Dir.path()),
                  (std::vector<std::string>{"a.hvj", "source.hvj", "whole.hvj"}));
        CTheDocument check;
        ASSERT_TRUE(check.OpenJob(Path("a.hvj"), true));
        EXPECT_EQ(check.GetNotes(), "a");
    }
}

using testsupport::KillDuringSave;

// A save killed at any moment leaves the job as before the save or as after
// it, whether the job is saved into its own file or another job saved over it.
TEST_F(DocumentFileOps, KillDuringSaveLeavesTheOldOrTheNewJob)
{
    const std::string after(300000, 'n');
    MakeJob(Path("a.hvj"), "before");
    MakeJob(Path("b.hvj"), after);
    const struct
    {
        const char* name;
        const char* open;
        bool saveAs;
    } cases[] = {{"save", "a.hvj", false}, {"save as onto it", "b.hvj", true}};
    for (const auto& c : cases) {
        for (int delayUs : {0, 300, 1000, 3000, 8000, 20000, 60000}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(delayUs) + " us");
            KillDuringSave(delayUs, [&](const std::function<void()>& saving) {
                CTheDocument doc;
                if (!doc.OpenJob(Path(c.open), false))
                    return;
                doc.SetNotes(after);
                Answers answers({Path("a.hvj")});
                saving();
                c.saveAs ? doc.SaveJobAs() : doc.SaveJob();
            });
            CTheDocument doc;
            ASSERT_TRUE(doc.OpenJob(Path("a.hvj"), true));
            const std::string notes = doc.GetNotes();
            EXPECT_TRUE(notes == "before" || notes == after);
            ASSERT_TRUE(doc.CloseJob());
            if (notes == after)
                MakeJob(Path("a.hvj"), "before");
        }
    }
}

// The same for a job with images: the list and every image's streams are
// those of before the save or those of after it, never a mix.
TEST_F(DocumentFileOps, KillDuringSaveOfAJobWithImagesLeavesTheOldOrTheNewImages)
{
    const auto addImages = [](CTheDocument& doc, int count, int seed) {
        for (int i = 0; i < count; ++i) {
            QImage picture(640, 480, QImage::Format_RGB888);
            picture.fill(QColor::fromHsv((seed + i * 23) % 360, 180, 200));
            auto bitmap = testsupport::BitmapOf(picture);
            ImageRecord record;
            record.id = doc.Images().StoreNewImage(bitmap.get(), false, ImageImportProcessing()).id;
            record.number = doc.Images().GetImagesList().GetCount() + 1;
            CTheDocumentTestAccess(doc).Images().Add(record);
        }
    };
    const auto makeJob = [&] {
        CTheDocument doc;
        ASSERT_TRUE(doc.NewJob());
        addImages(doc, 3, 0);
        doc.SetModifiedFlag();
        Answers answers({Path("a.hvj")});
        ASSERT_TRUE(doc.SaveJobAs());
        ASSERT_TRUE(doc.CloseJob());
    };
    makeJob();
    for (int delayUs : {0, 2000, 10000, 20000, 30000, 40000, 50000, 150000}) {
        SCOPED_TRACE(std::to_string(delayUs) + " us");
        KillDuringSave(delayUs, [&](const std::function<void()>& saving) {
            CTheDocument doc;
            if (!doc.OpenJob(Path("a.hvj"), false))
                return;
            addImages(doc, 12, 100);
            doc.Images().RotateImageRight(doc.Images().GetImagesList().GetAt(0).id);
            saving();
            doc.SaveJob();
        });
        CTheDocument doc;
        ASSERT_TRUE(doc.OpenJob(Path("a.hvj"), true));
        const std::int32_t count = doc.Images().GetImagesList().GetCount();
        ASSERT_TRUE(count == 3 || count == 15) << count;
        const bool after = count == 15;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string id = doc.Images().GetImagesList().GetAt(std::uint32_t(i)).id;
            const ComPtr<mzrImage::IBitmap> draft = doc.Images().ReadImageBitmap(id, false);
            EXPECT_EQ(draft->GetWidth(), i == 0 && after ? 480 : 640);
            EXPECT_EQ(doc.Images().ReadImageBitmap(id, true)->GetHeight(), 480);
        }
        EXPECT_EQ(doc.Images().GetImagesList().GetAt(0).GetImportProcessing().rotation,
                  after ? 3 : 0);
        ASSERT_TRUE(doc.CloseJob());
        if (after)
            makeJob();
    }
}

} // namespace

namespace {

using testsupport::FolderSyncFails;

// The notes of the job file at path, read as a job.
std::string NotesIn(const std::string& path)
{
    CTheDocument reader;
    reader.OpenJob(path, true);
    return reader.GetNotes();
}

} // namespace

// Every road that puts a job file in place by a rename or an exchange and then
// syncs its folder is done once the file is in place, also when the folder
// cannot be synced: the command succeeds, the job follows its file, and the
// file is noted to be told as a warning (not failed, and not given back).
TEST_F(DocumentFileOps, AJobFileInPlaceIsDoneWhenItsFolderCannotBeSynced)
{
    MakeJob(Path("a.hvj"), "a");
    MakeJob(Path("src.hvj"), "src");
    const struct
    {
        const char* road;
        std::function<bool()> run;
        std::string file;  // the file put in place; empty: the job's file
        const char* notes; // what the file holds
    } roads[] = {
        {"Save as over a file",
         [&] {
             MakeJob(Path("over.hvj"), "old");
             m_Doc.OpenJob(Path("a.hvj"), false);
             m_Doc.SetNotes("over");
             Answers answers({Path("over.hvj")});
             FolderSyncFails fails;
             return m_Doc.SaveJobAs() &&
                    FolderSyncFails::Noted() == std::vector<std::string>{Path("over.hvj")};
         },
         Path("over.hvj"), "over"},
        {"Save as into a free name",
         [&] {
             m_Doc.OpenJob(Path("a.hvj"), false);
             m_Doc.SetNotes("free");
             Answers answers({Path("free.hvj")});
             FolderSyncFails fails;
             return m_Doc.SaveJobAs() &&
                    FolderSyncFails::Noted() == std::vector<std::string>{Path("free.hvj")};
         },
         Path("free.hvj"), "free"},
        {"Save as of an untitled job",
         [&] {
             m_Doc.NewJob();
             m_Doc.SetNotes("untitled");
             Answers answers({Path("untitled.hvj")});
             FolderSyncFails fails;
             return m_Doc.SaveJobAs() &&
                    FolderSyncFails::Noted() == std::vector<std::string>{Path("untitled.hvj")};
         },
         Path("untitled.hvj"), "untitled"},
        {"the first Save of a new job over a file",
         [&] {
             MakeJob(Path("new.hvj"), "old");
             CAppOptions::Instance().m_FileOnNew = true;
             Answers answers({Path("new.hvj")});
             FolderSyncFails fails;
             const bool made = m_Doc.NewJob();
             CAppOptions::Instance().m_FileOnNew = false;
             return made && FolderSyncFails::Noted() == std::vector<std::string>{Path("new.hvj")};
         },
         Path("new.hvj"), ""},
        {"New from",
         [&] {
             FolderSyncFails fails;
             return m_Doc.NewJobFromFile(Path("src.hvj")) &&
                    FolderSyncFails::Noted() == std::vector<std::string>{m_Doc.GetTempPath()};
         },
         "", "src"},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        bool done = false;
        EXPECT_NO_THROW(done = road.run());
        EXPECT_TRUE(done);
        ASSERT_TRUE(m_Doc.IsOpen());
        EXPECT_FALSE(m_Doc.IsModified());
        const std::string file = road.file.empty() ? m_Doc.GetTempPath() : road.file;
        EXPECT_EQ(road.file.empty() ? m_Doc.GetTempPath() : m_Doc.GetJobPath(), file);
        // The job goes on in its file: a later save goes into it.
        m_Doc.SetNotes(std::string(road.notes) + " later");
        EXPECT_TRUE(road.file.empty() || m_Doc.SaveJob());
        m_Doc.SetModifiedFlag(false);
        ASSERT_TRUE(m_Doc.CloseJob());
        if (!road.file.empty())
            EXPECT_EQ(NotesIn(file), std::string(road.notes) + " later");
    }

    // Close & Compact: the compacted file stands in the job's place.
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    {
        FolderSyncFails fails;
        bool compacted = false;
        EXPECT_NO_THROW(compacted = m_Doc.CloseAndCompactJob());
        EXPECT_TRUE(compacted);
        EXPECT_EQ(FolderSyncFails::Noted(), std::vector<std::string>{Path("a.hvj")});
    }
    EXPECT_FALSE(m_Doc.IsOpen());
    EXPECT_EQ(NotesIn(Path("a.hvj")), "a");

    // The end's kept copy takes its kept name.
    ASSERT_TRUE(m_Doc.NewJob());
    m_Doc.SetNotes("kept");
    std::string kept;
    {
        FolderSyncFails fails;
        bool whole = false;
        kept = m_Doc.KeepJobAtEnd(Path("Kept jobs"), &whole);
        EXPECT_TRUE(whole);
        EXPECT_EQ(FolderSyncFails::Noted(), std::vector<std::string>{kept});
    }
    EXPECT_EQ(GetFolderPart(kept), Path("Kept jobs"));
    EXPECT_EQ(NotesIn(kept), "kept");
}

// A File command that put its file in place shows no failure for a folder it
// could not sync after: the file is noted, to be said as a warning.
TEST_F(DocumentFileOps, TheFileCommandsSayNoFailureForAFolderThatCannotBeSynced)
{
    MakeJob(Path("a.hvj"), "a");
    MakeJob(Path("over.hvj"), "old");
    ASSERT_TRUE(m_Doc.OpenJob(Path("a.hvj"), false));
    m_Doc.SetNotes("over");
    Answers answers({Path("over.hvj")});
    {
        FolderSyncFails fails;
        m_Doc.OnFileSaveAs();
        EXPECT_EQ(FolderSyncFails::Noted(), std::vector<std::string>{Path("over.hvj")});
    }
    EXPECT_TRUE(answers.MessageBoxes().empty());
    EXPECT_EQ(m_Doc.GetJobPath(), Path("over.hvj"));
    EXPECT_FALSE(m_Doc.IsModified());
    EXPECT_EQ(m_Title, "Clasmont - " + Path("over.hvj"));
    ASSERT_TRUE(m_Doc.CloseJob());
    EXPECT_EQ(NotesIn(Path("over.hvj")), "over");
}

// Every road that writes a job file whole (the first Save as of a new job,
// Save as of an opened job, Close & Compact, New from) leaves a file without
// free sectors, also from a job whose file has free space after its saves.
TEST_F(DocumentFileOps, AJobWrittenWholeHoldsNoFreeSector)
{
    testsupport::UseClassListImportSettings();
    const auto forget = qScopeGuard([] { GetDetailsImportSettings() = {}; });
    std::string csv;
    for (int i = 0; i < 2000; ++i)
        csv += "Last" + std::to_string(i) + ",First" + std::to_string(i) + "," +
               std::to_string(100000 + i) + ",Class " + std::to_string(i / 30) + "\n";
    const std::string list = Path("class.csv");
    testsupport::WriteFileBytes(list, csv);
    const auto whole = [](const std::string& path) {
        return testsupport::WholeLayoutProblems(path);
    };

    ASSERT_TRUE(m_Doc.NewJob());
    ASSERT_TRUE(ImportTextFile(m_Doc, list));
    AddImage(m_Doc, "a.jpg");
    {
        Answers answers({Path("first.hvj")});
        ASSERT_TRUE(m_Doc.SaveJobAs());
    }
    EXPECT_EQ(whole(Path("first.hvj")), "") << "the first write";
    // Saves that leave free space in the file.
    for (const std::size_t notes : {30000u, 10u, 20000u}) {
        m_Doc.SetNotes(std::string(notes, 'n'));
        ASSERT_TRUE(m_Doc.SaveJob());
    }
    ASSERT_GT(testsupport::ReadOleLayout(Path("first.hvj"))["free"], 0);
    ASSERT_TRUE(m_Doc.CloseJob());
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Path("first.hvj")),
                            QString::fromStdString(Path("src.hvj"))));

    ASSERT_TRUE(m_Doc.OpenJob(Path("first.hvj"), false));
    {
        Answers answers({Path("saved-as.hvj")});
        ASSERT_TRUE(m_Doc.SaveJobAs());
    }
    EXPECT_EQ(whole(Path("saved-as.hvj")), "") << "Save as of an opened job";
    ASSERT_TRUE(m_Doc.CloseJob());
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Path("src.hvj")),
                            QString::fromStdString(Path("over.hvj"))));
    ASSERT_TRUE(m_Doc.OpenJob(Path("src.hvj"), false));
    {
        Answers answers({Path("over.hvj")}, {IDYES});
        ASSERT_TRUE(m_Doc.SaveJobAs());
    }
    EXPECT_EQ(whole(Path("over.hvj")), "") << "Save as over another job";
    ASSERT_TRUE(m_Doc.CloseJob());

    const auto before = QFileInfo(QString::fromStdString(Path("first.hvj"))).size();
    ASSERT_TRUE(m_Doc.OpenJob(Path("first.hvj"), false));
    ASSERT_TRUE(m_Doc.CloseAndCompactJob());
    EXPECT_EQ(whole(Path("first.hvj")), "") << "Close & Compact";
    EXPECT_LT(QFileInfo(QString::fromStdString(Path("first.hvj"))).size(), before);

    {
        const bool fileOnNew = std::exchange(CAppOptions::Instance().m_FileOnNew, true);
        const auto restore = qScopeGuard([&] { CAppOptions::Instance().m_FileOnNew = fileOnNew; });
        Answers answers({Path("src.hvj"), Path("from.hvj")});
        m_Doc.OnFileNewFrom();
    }
    ASSERT_TRUE(m_Doc.IsOpen());
    ASSERT_TRUE(m_Doc.CloseJob());
    EXPECT_EQ(whole(Path("from.hvj")), "") << "New from";
    ASSERT_TRUE(m_Doc.OpenJob(Path("from.hvj"), false));
    EXPECT_EQ(m_Doc.Subjects().GetSubjectsList().GetCount(), 2000);
    ASSERT_TRUE(m_Doc.CloseJob());

    // An untitled job made by New from lives in a copy written before: its
    // Save as writes the chosen file whole all the same, and its temporary
    // file goes.
    {
        Answers answers({Path("src.hvj")});
        m_Doc.OnFileNewFrom();
    }
    ASSERT_TRUE(m_Doc.IsOpen());
    const std::string untitled = m_Doc.GetTempPath();
    ASSERT_FALSE(untitled.empty());
    m_Doc.SetNotes(std::string(5000, 'u'));
    {
        Answers answers({Path("untitled-saved.hvj")});
        ASSERT_TRUE(m_Doc.SaveJobAs());
    }
    EXPECT_EQ(whole(Path("untitled-saved.hvj")), "") << "Save as of an untitled job";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(untitled)));
    ASSERT_TRUE(m_Doc.CloseJob());
    ASSERT_TRUE(m_Doc.OpenJob(Path("untitled-saved.hvj"), false));
    EXPECT_EQ(m_Doc.Subjects().GetSubjectsList().GetCount(), 2000);
    EXPECT_EQ(m_Doc.GetNotes(), std::string(5000, 'u'));
    ASSERT_TRUE(m_Doc.CloseJob());
}
