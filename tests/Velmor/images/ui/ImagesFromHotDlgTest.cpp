// The hot source over a job: pictures handed over the socket and put on the
// clipboard are added in the order they came; none come in without a
// writable job, in an indexed job without a number, or while paused.
#include "Velmor/images/ui/ImagesFromHotDlg.h"

#include "HotPicturesWhileAsked.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "PathFunctions.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImagesFromHotSettings.h"
#include "Velmor/images/ImportFlags.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

class ImagesFromHotDlgTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_Saved = GetImagesFromHotSettings();
        GetImagesFromHotSettings() = {};
        m_Flags = GetImportFlags();
        const std::string path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, path, false);
    }
    void TearDown() override
    {
        GetImagesFromHotSettings() = m_Saved;
        GetImportFlags() = m_Flags;
    }

    std::unique_ptr<CImagesFromHotDlg> Dialog(bool clipboard, bool devices)
    {
        auto dialog = std::make_unique<CImagesFromHotDlg>(m_Doc);
        dialog->SetSocketPath(m_Dir.file("run/hot"));
        dialog->findChild<QCheckBox*>(QString::number(CImagesFromHotDlg::IDC_CLIPBOARD))
            ->setChecked(clipboard);
        dialog->findChild<QCheckBox*>(QString::number(CImagesFromHotDlg::IDC_DEVICES))
            ->setChecked(devices);
        dialog->OnSources();
        return dialog;
    }

    // A job saved in job ("the shoot") that then stored two pictures of noise
    // from the hot source; savedBytes: what its storage held once saved. The
    // dialog that took them, or none when a step failed.
    std::unique_ptr<CImagesFromHotDlg> SavedJobWithTwoPictures(const std::string& job,
                                                               std::uint64_t& savedBytes);

    // Lets the worker's results in until nothing is pending.
    void Settle(const CImagesFromHotDlg& dialog)
    {
        QElapsedTimer clock;
        clock.start();
        do
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        while (dialog.Pending() > 0 && clock.elapsed() < 20000);
        QApplication::processEvents();
    }

    std::vector<QSize> Sizes() const
    {
        std::vector<QSize> sizes;
        const SharedStringVector ids = m_Doc.Images().GetImageIds();
        for (const std::string& id : *ids) {
            const auto bitmap = const_cast<CTheDocument&>(m_Doc).Images().GetOutputImageBitmap(id);
            sizes.emplace_back(bitmap->GetWidth(), bitmap->GetHeight());
        }
        return sizes;
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    ImagesFromHotSettings m_Saved;
    ImportFlags m_Flags;
};

TEST_F(ImagesFromHotDlgTest, SocketPicturesAreAddedInTheirOrder)
{
    auto dialog = Dialog(false, true);
    ASSERT_TRUE(dialog->IsListening());
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> pictures;
    for (int i = 0; i < 5; ++i)
        pictures.emplace_back(0, MakeHotDib(20 + i, 10, 24));
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), pictures), std::vector<int>(5, 1));
    Settle(*dialog);
    EXPECT_EQ(Sizes(), (std::vector<QSize>{{20, 10}, {21, 10}, {22, 10}, {23, 10}, {24, 10}}));
    EXPECT_TRUE(GetImagesFromHotSettings().devices);

    // Switched off, the socket goes away.
    dialog->findChild<QCheckBox*>(QString::number(CImagesFromHotDlg::IDC_DEVICES))
        ->setChecked(false);
    dialog->OnSources();
    EXPECT_FALSE(dialog->IsListening());
}

// While paused, the sender is answered 0 and keeps its picture; a picture
// taken before the pause waits and goes in when importing goes on.
TEST_F(ImagesFromHotDlgTest, RefusedWhilePausedOrWithoutAWritableJob)
{
    auto dialog = Dialog(false, true);
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(6, 6, 8)}}),
              std::vector<int>{1});
    GetImportFlags().go = 0;
    m_Doc.FireDocumentEvent(ImageImportGoEvent(1));
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(8, 8, 8)}}),
              std::vector<int>{0});
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 0);
    EXPECT_EQ(dialog->Pending(), 1);

    GetImportFlags().go = 1;
    m_Doc.FireDocumentEvent(ImageImportGoEvent(0));
    Settle(*dialog);
    EXPECT_EQ(Sizes(), std::vector<QSize>{QSize(6, 6)});

    m_Doc.CloseJob();
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(8, 8, 8)}}),
              std::vector<int>{0});
}

// Pictures answered "taken" just before the program ends are in the job it
// saves on the way out (Exit saves a named job, then closes it), although
// none of them was made or added before the end began.
TEST_F(ImagesFromHotDlgTest, PicturesTakenBeforeTheJobClosesAreInIt)
{
    auto dialog = Dialog(false, true);
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> pictures;
    for (int i = 0; i < 40; ++i)
        pictures.emplace_back(0, MakeHotDib(10 + i, 8, i % 2 ? 24 : 8));
    // A second sender that goes on sending while the job closes: whatever it
    // is answered, a picture answered 1 is in the job.
    std::vector<int> late;
    std::thread sender([&] {
        for (int i = 0; i < 20; ++i) {
            const std::vector<int> answer =
                SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(100 + i, 4, 24)}});
            late.push_back(answer.empty() ? -1 : answer.front());
        }
    });
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), pictures), std::vector<int>(40, 1));
    {
        ui::ModalHook yes({IDYES});
        EXPECT_TRUE(m_Doc.SaveModifiedPrompt());
        EXPECT_TRUE(m_Doc.CloseJob());
    }
    sender.join();
    EXPECT_EQ(dialog->Pending(), 0);
    const int lateTaken = int(std::count(late.begin(), late.end(), 1));

    ASSERT_TRUE(m_Doc.OpenJob(m_Dir.file("job.hvj"), false));
    std::vector<QSize> sizes = Sizes();
    ASSERT_EQ(int(sizes.size()), 40 + lateTaken);
    std::vector<QSize> first;
    for (const QSize& size : sizes)
        if (size.width() < 100)
            first.push_back(size);
    ASSERT_EQ(first.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(first[std::size_t(i)], QSize(10 + i, 8));
}

// The job's file refuses writes (as a full disk does): the open job is
// its file opened for reading only, that the job takes for writable.
void AttachUnwritable(CTheDocument& doc, const std::string& path)
{
    doc.ClearJob();
    ComPtr<IStorage> readOnly;
    ASSERT_EQ(
        StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, readOnly.put()),
        S_OK);
    doc.AttachJob(readOnly, path, false);
}

std::string WaitNote(CImagesFromHotDlg& dialog)
{
    auto* note = dialog.findChild<QLabel*>(QString::number(CImagesFromHotDlg::IDC_WAIT_NOTE));
    return note && note->isVisibleTo(&dialog) ? note->text().toStdString() : std::string();
}

// A picture answered 1 that the job cannot store is never dropped: it waits,
// the window says so once (no box), it is tried again, new pictures are
// answered 0 meanwhile, Close asks before leaving it behind, and at an end it
// goes into the job's kept copy.
TEST_F(ImagesFromHotDlgTest, APictureTheJobCannotStoreWaitsAndGoesIntoTheKeptCopy)
{
    AttachUnwritable(m_Doc, m_Dir.file("job.hvj"));
    auto dialog = Dialog(false, true);
    dialog->SetRetryInterval(50);
    ui::ModalHook boxes({IDNO});
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(12, 6, 24)}}),
              std::vector<int>{1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Waiting() == 1; }, 20000));
    EXPECT_EQ(dialog->Pending(), 1);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 0);
    EXPECT_NE(WaitNote(*dialog).find("1 picture waits to go into the job, which cannot store it"),
              std::string::npos)
        << WaitNote(*dialog);
    // It names the job's file that refused it.
    EXPECT_NE(WaitNote(*dialog).find(m_Dir.file("job.hvj") + ": "), std::string::npos)
        << WaitNote(*dialog);
    EXPECT_TRUE(dialog->isVisible());
    // While it waits, new pictures are refused.
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(),
                              {{0, MakeHotDib(14, 6, 24)}, {0, MakeHotDib(16, 6, 24)}}),
              (std::vector<int>{0, 0}));
    // Tried again by the timer and by the button: still waiting, never a box.
    QTest::qWait(300);
    dialog->findChild<QPushButton*>(QString::number(CImagesFromHotDlg::IDC_TRY_AGAIN))->click();
    EXPECT_EQ(dialog->Waiting(), 1);
    EXPECT_TRUE(boxes.MessageBoxes().empty());

    // Close asks first; No keeps the job and the picture.
    m_Doc.OnFileClose();
    ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
    EXPECT_NE(boxes.MessageBoxes()[0].text.find("1 picture from the hot source waits"),
              std::string::npos);
    EXPECT_TRUE(m_Doc.IsOpen());
    EXPECT_EQ(dialog->Waiting(), 1);

    // An end keeps the job in a copy, and the picture goes in there.
    const std::string kept = m_Doc.KeepJobAtEnd(m_Dir.file("Kept jobs"));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(dialog->Pending(), 0);
    EXPECT_FALSE(m_Doc.IsOpen());
    ASSERT_TRUE(m_Doc.OpenJob(kept, false));
    EXPECT_EQ(Sizes(), std::vector<QSize>{QSize(12, 6)});
}

// At an end, waiting pictures go into the kept copy whether the job had
// other changes or none (a job whose only news are the waiting pictures is
// kept for them). The pictures taken before the first was refused wait too,
// and stderr's last word on them counts them all.
TEST_F(ImagesFromHotDlgTest, AtAnEndWaitingPicturesGoIntoTheKeptCopy)
{
    for (const bool changed : {false, true}) {
        const std::string job = m_Dir.file(changed ? "changed.hvj" : "unchanged.hvj");
        {
            ComPtr<IStorage> root;
            ASSERT_EQ(StgCreateDocfile(job, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        }
        AttachUnwritable(m_Doc, job);
        if (changed)
            m_Doc.SetNotes("the shoot");
        auto dialog = Dialog(false, true);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(),
                                  {{0, MakeHotDib(12, 6, 24)}, {0, MakeHotDib(13, 6, 8)}}),
                  (std::vector<int>{1, 1}))
            << changed;
        const bool settled =
            QTest::qWaitFor([&] { return dialog->Pending() == dialog->Waiting(); }, 20000);
        const int waiting = dialog->Waiting();
        const std::string kept = m_Doc.KeepJobAtEnd(m_Dir.file("Kept jobs"));
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(settled) << changed;
        ASSERT_EQ(waiting, 2) << changed;
        const std::size_t last = said.rfind("hot source: ");
        ASSERT_NE(last, std::string::npos) << said;
        EXPECT_EQ(said.substr(last, said.find(':', last + 12) - last),
                  "hot source: 2 pictures wait to go into the job")
            << said;
        ASSERT_FALSE(kept.empty()) << changed;
        EXPECT_EQ(dialog->Pending(), 0) << changed;
        ASSERT_TRUE(m_Doc.OpenJob(kept, false));
        EXPECT_EQ(Sizes(), (std::vector<QSize>{{12, 6}, {13, 6}})) << changed;
        EXPECT_EQ(m_Doc.GetNotes(), changed ? "the shoot" : "") << changed;
        m_Doc.ClearJob();
    }
}

// At an end whose kept copy cannot take the waiting pictures either (its disk
// is full too), the job is kept without them and not said to be kept whole.
TEST_F(ImagesFromHotDlgTest, PicturesTheKeptCopyCannotTakeMakeTheKeptJobPartly)
{
    const std::string job = m_Dir.file("full.hvj");
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(job, kWritable | STGM_CREATE, 0, root.put()), S_OK);
    }
    AttachUnwritable(m_Doc, job);
    m_Doc.SetNotes("the shoot");
    auto dialog = Dialog(false, true);
    // Noise, so that no way of storing it makes it small.
    std::vector<std::uint8_t> noisy = MakeHotDib(600, 400, 24);
    std::uint32_t seed = 12345;
    for (std::size_t i = 40; i < noisy.size(); ++i)
        noisy[i] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, noisy}}), std::vector<int>{1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Waiting() == 1; }, 20000));
    const std::string folder = m_Dir.file("Kept jobs");
    // The copy takes the job's own streams, not the picture.
    EXPECT_EQ(testsupport::RunWithFileSizeLimit(64 * 1024,
                                                [&] {
                                                    bool whole = true;
                                                    const std::string kept =
                                                        m_Doc.KeepJobAtEnd(folder, &whole);
                                                    if (kept.empty())
                                                        return 2;
                                                    return whole ? 3 : 0;
                                                }),
              0);
    m_Doc.ClearJob();
}

// A 24-bit picture of noise, so that no way of storing it makes it small.
std::vector<std::uint8_t> NoisyDib(std::int32_t width, std::int32_t height, std::uint32_t seed)
{
    std::vector<std::uint8_t> dib = MakeHotDib(width, height, 24);
    for (std::size_t i = 40; i < dib.size(); ++i)
        dib[i] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    return dib;
}

// Sends two pictures of noise to the dialog and waits until both wait for the
// job; false when they do not.
bool TwoPicturesWait(CImagesFromHotDlg& dialog)
{
    return SendHotPictures(dialog.GetSocketPath(),
                           {{0, NoisyDib(600, 400, 1)}, {0, NoisyDib(600, 400, 2)}}) ==
               std::vector<int>{1, 1} &&
           QTest::qWaitFor([&] { return dialog.Waiting() == 2; }, 20000);
}

// Fills the disk of a folder once the job is in a new file (Save as, the kept
// copy at an end), after the dialog advised before it put the pictures there.
struct FillWhenTheJobMoves : EventSink
{
    explicit FillWhenTheJobMoves(std::function<std::string()> folder) : m_Folder(std::move(folder))
    {
    }
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (dynamic_cast<const JobInNewFileEvent*>(&event))
            testsupport::FillFileSystem(m_Folder());
        return 0;
    }
    std::function<std::string()> m_Folder;
};

// What a child process wrote on stderr while `run` ran.
std::string StderrOf(const std::string& file, const std::function<void()>& run)
{
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return testsupport::ReadFileBytes(file);
}

// Save as takes an untitled job off the full disk of its temporary file: the
// job goes into the chosen file on another disk, with the pictures that wait
// for it, before Save as is done (nothing is added after it here: the job is
// closed unsaved), and its temporary file goes. So does the Save as that Exit
// offers: its steps as the main window takes them (the job frozen from the
// first question, Yes to the save question, then the waiting pictures'
// question, which is not asked, for none wait, then the close).
TEST_F(ImagesFromHotDlgTest, SaveAsTakesAnUntitledJobOffAFullDiskWithItsWaitingPictures)
{
    const std::string disk = m_Dir.file("disk");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk)));
    const std::string notes(200000, 'n');
    const struct
    {
        const char* road;
        std::function<bool(CTheDocument&)> save;
    } roads[] = {
        {"Save as", [](CTheDocument& doc) { return doc.SaveJobAs(); }},
        {"Exit",
         [](CTheDocument& doc) {
             CTheDocument::JobFreezeGuard hold(doc, true);
             return doc.AskBeforeClosing() && doc.CloseJob();
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        const std::string chosen = m_Dir.file(std::string(road.road) + ".hvj");
        const bool exits = road.road == std::string("Exit");
        // Qt's pool has no threads in the child: it starts them anew there.
        QThreadPool::globalInstance()->waitForDone();
        const int result = testsupport::RunOnSmallFileSystem(disk, 1 << 20, [&]() -> int {
            try {
                CAppOptions::Instance().m_FilesPath = disk + "/";
                if (!m_Doc.NewJob() || GetFolderPart(m_Doc.GetTempPath()) != disk)
                    return 1;
                const std::string temp = m_Doc.GetTempPath();
                m_Doc.SetNotes(notes);
                testsupport::FillFileSystem(disk);
                auto dialog = Dialog(false, true);
                if (SendHotPictures(dialog->GetSocketPath(), {{0, NoisyDib(200, 150, 3)}}) !=
                    std::vector<int>{1})
                    return 2;
                if (!QTest::qWaitFor([&] { return dialog->Waiting() == 1; }, 20000))
                    return 3;
                {
                    // Yes to every question, the chosen file to the file dialog.
                    ui::ModalHook saveAs(
                        [&](const ui::ModalQuestion& question) -> std::optional<ui::ModalAnswer> {
                            if (std::holds_alternative<ui::FileDialogQuestion>(question))
                                return ui::ModalAnswer{IDOK, {chosen}};
                            return ui::ModalAnswer{IDYES, {}};
                        });
                    bool saved = false;
                    const std::string said =
                        StderrOf(chosen + ".stderr", [&] { saved = road.save(m_Doc); });
                    if (!saved)
                        return 4;
                    // The temporary file's refusal is said in words.
                    if (said.find("There is no space left on the disk.") == std::string::npos)
                        return 10;
                }
                if (dialog->Waiting() != 0)
                    return 5;
                if (!exits && (m_Doc.GetJobPath() != chosen || !m_Doc.GetTempPath().empty() ||
                               m_Doc.IsModified() || !m_Doc.CloseJob()))
                    return 6;
                if (QFileInfo::exists(QString::fromStdString(temp)))
                    return 7;
                if (!m_Doc.OpenJob(chosen, true) || m_Doc.GetNotes() != notes ||
                    Sizes() != std::vector<QSize>{QSize(200, 150)})
                    return 8;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 9;
            }
            return 0;
        });
        if (result == testsupport::kNoSmallFileSystem)
            GTEST_SKIP() << "no small file system can be mounted here";
        EXPECT_EQ(result, 0);
    }
}

// Fills the disk of folder but for about `room` bytes, with a file there.
void LeaveRoomIn(const std::string& folder, std::uint64_t room)
{
    struct statvfs st
    {
    };
    if (::statvfs(folder.c_str(), &st) != 0)
        return;
    const std::uint64_t free = std::uint64_t(st.f_bavail) * st.f_frsize;
    const int fd = ::open((folder + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    for (std::uint64_t put = 0; fd >= 0 && put + room + block.size() <= free; put += block.size())
        if (::write(fd, block.data(), block.size()) <= 0)
            break;
    if (fd >= 0)
        ::close(fd);
}

// At an end, the job and its waiting pictures go where a disk reports room for
// them all, by what the job holds (not by the size of its file, which failed
// writes may have grown to fill its disk): the home folder's disk (the kept
// jobs) takes the job but not the pictures and the folder of job files is
// full, so the temporary folder takes them. Where no disk has room for them,
// the job is kept whole and the pictures that did not go in are said by their
// count; where none reports room even for the job, the disk with the most room
// is tried first. A disk that fills once they are in leaves the job whole
// without them, and says so, naming the kept file.
TEST_F(ImagesFromHotDlgTest, AtAnEndTheJobGoesWhereItsPicturesHaveRoom)
{
    const std::string home = m_Dir.file("home"), files = m_Dir.file("files"),
                      temp = m_Dir.file("temp");
    for (const std::string& folder : {home, files, temp})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    constexpr std::size_t MiB = 1 << 20;
    const struct
    {
        const char* name;
        std::size_t homeBytes, tempBytes, filesBytes;
        bool fillAfterPictures;
        // An untitled job whose temporary file grew to fill the folder of job
        // files; else a job whose file cannot store the pictures.
        bool grownTempFile;
        // The room the home's and the temporary folder's disks keep; 0: all.
        std::uint64_t roomLeft;
        const char* keptIn; // the folder of the kept job; none: either
    } cases[] = {
        {"the temporary folder has room", 1 * MiB, 8 * MiB, MiB, false, false, 0, "temp"},
        {"no disk has room for the pictures", 2 * MiB, 2 * MiB, MiB, false, false, 0, nullptr},
        {"the copy's disk fills once they are in", 8 * MiB, 8 * MiB, MiB, true, false, 0, nullptr},
        {"a temporary file grown to fill its disk", 2 * MiB, 4 * MiB, 6 * MiB, false, true, 0,
         "temp"},
        {"no disk reports room for the job", 2 * MiB, 2 * MiB, MiB, false, false, 150 * 1024,
         "temp"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string job = m_Dir.file("job" + std::to_string(++n) + ".hvj");
        {
            ComPtr<IStorage> root;
            ASSERT_EQ(StgCreateDocfile(job, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        }
        const std::string log = m_Dir.file("stderr" + std::to_string(n));
        QThreadPool::globalInstance()->waitForDone();
        const int result = testsupport::RunOnSmallFileSystems(
            {{home, c.homeBytes}, {files, c.filesBytes}, {temp, c.tempBytes}}, [&]() -> int {
                try {
                    testsupport::EnvScope tmp("TMPDIR", temp);
                    CAppOptions::Instance().m_FilesPath = files + "/";
                    if (c.grownTempFile) {
                        // An untitled job whose temporary file writes that
                        // failed on a full disk left that long; the job
                        // cannot store the pictures in it.
                        const std::string tempFile = files + "/~hkgrown.tmp";
                        {
                            ComPtr<IStorage> root;
                            if (StgCreateDocfile(tempFile, kWritable | STGM_CREATE, 0,
                                                 root.put()) != S_OK ||
                                root->Commit(STGC_DEFAULT) != S_OK)
                                return 10;
                        }
                        const int fd = ::open(tempFile.c_str(), O_WRONLY | O_APPEND);
                        const std::string block(65536, 'g');
                        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
                        }
                        if (fd >= 0)
                            ::close(fd);
                        testsupport::FillFileSystem(files);
                        m_Doc.ClearJob();
                        ComPtr<IStorage> readOnly;
                        if (StgOpenStorage(tempFile, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                           nullptr, 0, readOnly.put()) != S_OK)
                            return 11;
                        m_Doc.AttachJob(readOnly, "", false, tempFile);
                    } else {
                        testsupport::FillFileSystem(files);
                        AttachUnwritable(m_Doc, job);
                    }
                    if (c.roomLeft > 0) {
                        LeaveRoomIn(home, c.roomLeft);
                        LeaveRoomIn(temp, c.roomLeft + 50 * 1024);
                    }
                    m_Doc.SetNotes("the shoot");
                    auto dialog = Dialog(false, true);
                    if (!TwoPicturesWait(*dialog))
                        return 2;
                    // Fills the disk of the kept copy once the pictures are in it.
                    FillWhenTheJobMoves filler([&] { return GetFolderPart(m_Doc.GetTempPath()); });
                    if (c.fillAfterPictures)
                        m_Doc.Advise(&filler);
                    bool whole = false;
                    std::string kept;
                    const std::string said = StderrOf(
                        log, [&] { kept = m_Doc.KeepJobAtEnd(home + "/Kept jobs", &whole); });
                    m_Doc.Unadvise(&filler);
                    if (kept.empty() || !m_Doc.OpenJob(kept, true) ||
                        m_Doc.GetNotes() != "the shoot")
                        return 4;
                    const int in = int(Sizes().size());
                    std::fprintf(stderr, "kept %s, whole %d, %d pictures in; said:\n%s",
                                 kept.c_str(), int(whole), in, said.c_str());
                    if (c.keptIn && GetFolderPart(kept) != m_Dir.file(c.keptIn))
                        return 12;
                    if (!c.fillAfterPictures && c.tempBytes > c.homeBytes)
                        return GetFolderPart(kept) == temp && whole && in == 2 &&
                                       said.find("lost") == std::string::npos
                                   ? 0
                                   : 5;
                    // The count said is the count that is not in the kept job,
                    // and nothing says another.
                    const std::string lost =
                        2 - in == 1 ? "velmor: 1 picture from"
                                    : "velmor: " + std::to_string(2 - in) + " pictures from";
                    if (whole || in == 2 || said.find(lost) == std::string::npos ||
                        said.find("dropped") != std::string::npos)
                        return 6;
                    // A file its cause names is the one the user finds, by its
                    // kept name, not the copy's temporary one.
                    const std::size_t at = said.find(lost);
                    const std::string line = said.substr(at, said.find('\n', at) - at);
                    if (line.find("/~hk") != std::string::npos ||
                        (line.find('/') != std::string::npos &&
                         line.find("(" + kept + ": ") == std::string::npos))
                        return 9;
                    return c.fillAfterPictures && in != 0 ? 7 : 0;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    return 8;
                }
            });
        if (result == testsupport::kNoSmallFileSystem)
            GTEST_SKIP() << "no small file system can be mounted here";
        EXPECT_EQ(result, 0);
    }
}

// Sends count pictures of width x height that the job cannot store: they wait,
// and the job keeps the two images it holds.
bool MorePicturesWait(CTheDocument& doc, CImagesFromHotDlg& dialog, int count, int width,
                      int height)
{
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> more;
    for (int i = 0; i < count; ++i)
        more.emplace_back(0, NoisyDib(width, height, 3 + i));
    return SendHotPictures(dialog.GetSocketPath(), more) ==
               std::vector<int>(std::size_t(count), 1) &&
           QTest::qWaitFor([&] { return dialog.Waiting() == count; }, 20000) &&
           doc.Images().GetImageCount() == 2;
}

std::unique_ptr<CImagesFromHotDlg>
ImagesFromHotDlgTest::SavedJobWithTwoPictures(const std::string& job, std::uint64_t& savedBytes)
{
    m_Doc.ClearJob();
    {
        ComPtr<IStorage> root;
        if (StgCreateDocfile(job, kWritable | STGM_CREATE, 0, root.put()) != S_OK)
            return nullptr;
        m_Doc.AttachJob(root, job, false);
    }
    m_Doc.SetNotes("the shoot");
    if (!m_Doc.SaveJob())
        return nullptr;
    savedBytes = StoredBytes(m_Doc.GetRootStorage()).value_or(0);
    auto dialog = Dialog(false, true);
    if (SendHotPictures(dialog->GetSocketPath(),
                        {{0, NoisyDib(600, 800, 1)}, {0, NoisyDib(600, 800, 2)}}) !=
            std::vector<int>{1, 1} ||
        !QTest::qWaitFor([&] { return m_Doc.Images().GetImageCount() == 2; }, 20000))
        return nullptr;
    return dialog;
}

// The end's kept copy in folder; said is what it said on stderr (kept in log).
std::string KeptAtEnd(CTheDocument& doc, const std::string& log, const std::string& folder,
                      bool& whole, std::string& said)
{
    std::string kept;
    said = StderrOf(log, [&] { kept = doc.KeepJobAtEnd(folder, &whole); });
    std::fprintf(stderr, "kept %s; said:\n%s", kept.c_str(), said.c_str());
    return kept;
}

// At an end with little room (the home's disk short of the stored pictures,
// the temporary folder's filled once the job's temporary file holds them), an
// untitled job that stored two pictures and has one or three waiting is kept
// with the two it stored: no place takes a copy, and its own temporary file,
// which holds them, is what is kept. Only the waiting pictures are lost, and
// stderr counts those.
TEST_F(ImagesFromHotDlgTest, AtAnEndWithLittleRoomTheKeptJobHoldsThePicturesItStored)
{
    const std::string home = m_Dir.file("home"), temp = m_Dir.file("temp");
    for (const std::string& folder : {home, temp})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (const int waiting : {1, 3}) {
        SCOPED_TRACE(waiting);
        const std::string log = m_Dir.file("stderr" + std::to_string(waiting));
        QThreadPool::globalInstance()->waitForDone();
        const int result = testsupport::RunOnSmallFileSystems(
            {{home, 2048 * 1024}, {temp, 16 << 20}}, [&]() -> int {
                try {
                    testsupport::EnvScope tmp("TMPDIR", temp);
                    CAppOptions::Instance().m_FilesPath.clear();
                    m_Doc.ClearJob();
                    if (!m_Doc.NewJob() || GetFolderPart(m_Doc.GetTempPath()) != temp)
                        return 1;
                    m_Doc.SetNotes("the shoot");
                    auto dialog = Dialog(false, true);
                    if (SendHotPictures(dialog->GetSocketPath(),
                                        {{0, NoisyDib(600, 800, 1)}, {0, NoisyDib(600, 800, 2)}}) !=
                            std::vector<int>{1, 1} ||
                        !QTest::qWaitFor([&] { return m_Doc.Images().GetImageCount() == 2; },
                                         20000))
                        return 2;
                    // Room for the job's own writes, none for another picture.
                    LeaveRoomIn(temp, 256 * 1024);
                    if (!MorePicturesWait(m_Doc, *dialog, waiting, 600, 800))
                        return 3;
                    bool whole = true;
                    std::string said;
                    const std::string kept =
                        KeptAtEnd(m_Doc, log, home + "/Kept jobs", whole, said);
                    if (kept.empty() || whole)
                        return 4;
                    if (!m_Doc.OpenJob(kept, true) || m_Doc.GetNotes() != "the shoot" ||
                        Sizes() != std::vector<QSize>{QSize(600, 800), QSize(600, 800)})
                        return 5;
                    // The count said is that of the waiting pictures, and no
                    // stored one is said lost.
                    const std::string lost =
                        waiting == 1 ? "velmor: 1 picture from the hot source could not go"
                                     : "velmor: 3 pictures from the hot source could not go";
                    if (said.find(lost) == std::string::npos ||
                        said.find("stored could not be kept") != std::string::npos)
                        return 6;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    return 8;
                }
                return 0;
            });
        if (result == testsupport::kNoSmallFileSystem)
            GTEST_SKIP() << "no small file system can be mounted here";
        EXPECT_EQ(result, 0);
    }
}

// At an end with little room, a job with a file of its own that stored two
// pictures since its last save (its disk then full: the end's save fails, and
// one or three pictures wait) and that no place takes whole goes back to that
// save and is copied as that: the copy still holds what the job stored before
// any waiting picture, as many as its disk takes (here the first), with the
// changes in memory (the waiting ones, turned on their side, are told apart).
// Its own file stays as saved; stderr names the stored
// picture that did not go in and counts the waiting ones.
TEST_F(ImagesFromHotDlgTest, AtAnEndWithLittleRoomASavedJobKeepsThePicturesItStoredFirst)
{
    const std::string home = m_Dir.file("home"), jobs = m_Dir.file("jobs"),
                      temp = m_Dir.file("temp");
    for (const std::string& folder : {home, jobs, temp})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string job = jobs + "/job.hvj";
    for (const int waiting : {1, 3}) {
        SCOPED_TRACE(waiting);
        const std::string log = m_Dir.file("stderr" + std::to_string(waiting));
        QThreadPool::globalInstance()->waitForDone();
        const int result = testsupport::RunOnSmallFileSystems(
            {{home, 16 << 20}, {jobs, 16 << 20}, {temp, 512 * 1024}}, [&]() -> int {
                try {
                    testsupport::EnvScope tmp("TMPDIR", temp);
                    CAppOptions::Instance().m_FilesPath = jobs + "/";
                    std::uint64_t saved = 0;
                    auto dialog = SavedJobWithTwoPictures(job, saved);
                    if (!dialog)
                        return 2;
                    const std::vector<QSize> stored = Sizes();
                    // The home's disk takes the job with one of them, not two.
                    const std::uint64_t picture =
                        (StoredBytes(m_Doc.GetRootStorage()).value_or(0) - saved) / 2;
                    LeaveRoomIn(home, picture + picture / 2 + 256 * 1024);
                    m_Doc.SetNotes("the shoot, later");
                    testsupport::FillFileSystem(jobs);
                    testsupport::FillFileSystem(temp);
                    if (!MorePicturesWait(m_Doc, *dialog, waiting, 800, 600))
                        return 3;
                    bool whole = true;
                    std::string said;
                    const std::string kept =
                        KeptAtEnd(m_Doc, log, home + "/Kept jobs", whole, said);
                    if (kept.empty() || whole || GetFolderPart(kept) != home + "/Kept jobs")
                        return 4;
                    if (!m_Doc.OpenJob(kept, true) || m_Doc.GetNotes() != "the shoot, later" ||
                        Sizes() != std::vector<QSize>{stored.front()})
                        return 5;
                    const std::string lost =
                        waiting == 1 ? "velmor: 1 picture from the hot source could not go"
                                     : "velmor: 3 pictures from the hot source could not go";
                    if (said.find(lost) == std::string::npos ||
                        said.find("velmor: 1 picture the job had stored could not be kept, for "
                                  "no disk had room for it: #2 is lost") == std::string::npos)
                        return 6;
                    m_Doc.ClearJob();
                    if (!m_Doc.OpenJob(job, true) || m_Doc.GetNotes() != "the shoot" ||
                        m_Doc.Images().GetImageCount() != 0)
                        return 7;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    return 8;
                }
                return 0;
            });
        if (result == testsupport::kNoSmallFileSystem)
            GTEST_SKIP() << "no small file system can be mounted here";
        EXPECT_EQ(result, 0);
    }
}

// At an end where a job with a file of its own is saved there but no place
// takes a copy of it with the pictures that wait (its disk cannot store them,
// the others have room for neither), the job stays whole in its file and no
// copy is kept: stderr says that the waiting pictures are lost, and not that
// the job could not be written.
TEST_F(ImagesFromHotDlgTest, AtAnEndASavedJobWhosePicturesFindNoRoomIsSaidWhole)
{
    const std::string home = m_Dir.file("home"), jobs = m_Dir.file("jobs"),
                      temp = m_Dir.file("temp");
    for (const std::string& folder : {home, jobs, temp})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string job = jobs + "/job.hvj", log = m_Dir.file("stderr");
    QThreadPool::globalInstance()->waitForDone();
    const int result = testsupport::RunOnSmallFileSystems(
        {{home, 2 << 20}, {jobs, 16 << 20}, {temp, 2 << 20}}, [&]() -> int {
            try {
                testsupport::EnvScope tmp("TMPDIR", temp);
                CAppOptions::Instance().m_FilesPath = jobs + "/";
                std::uint64_t saved = 0;
                auto dialog = SavedJobWithTwoPictures(job, saved);
                if (!dialog)
                    return 2;
                // Room for the job's save, none for another picture.
                LeaveRoomIn(jobs, 256 * 1024);
                if (!MorePicturesWait(m_Doc, *dialog, 1, 600, 800))
                    return 3;
                bool whole = true;
                std::string said;
                const std::string kept = KeptAtEnd(m_Doc, log, home + "/Kept jobs", whole, said);
                if (!kept.empty() || whole)
                    return 4;
                if (said.find("velmor: the job was saved in " + job + " at the end") ==
                        std::string::npos ||
                    said.find("could not be written") != std::string::npos ||
                    said.find("velmor: 1 picture from the hot source could not go into a copy of "
                              "the job") == std::string::npos ||
                    said.find("lost; the job is whole in " + job) == std::string::npos)
                    return 5;
                m_Doc.ClearJob();
                if (!m_Doc.OpenJob(job, true) || m_Doc.GetNotes() != "the shoot" ||
                    Sizes() != std::vector<QSize>{QSize(600, 800), QSize(600, 800)})
                    return 6;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 8;
            }
            return 0;
        });
    if (result == testsupport::kNoSmallFileSystem)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(result, 0);
}

// A Save as that writes the job into the chosen file but cannot commit the
// pictures that waited for it there (the disk fills once they are in) says
// that the job is saved there and that the pictures wait in the job, which
// stays changed; the file holds the job.
TEST_F(ImagesFromHotDlgTest, ASaveAsWhosePicturesCannotGoInSaysTheJobIsSaved)
{
    const std::string disk = m_Dir.file("disk"), chosen = disk + "/saved.hvj",
                      job = m_Dir.file("unwritable.hvj");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(disk)));
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(job, kWritable | STGM_CREATE, 0, root.put()), S_OK);
    }
    QThreadPool::globalInstance()->waitForDone();
    const int result = testsupport::RunOnSmallFileSystem(disk, 8 << 20, [&]() -> int {
        try {
            AttachUnwritable(m_Doc, job);
            m_Doc.SetNotes("the shoot");
            auto dialog = Dialog(false, true);
            if (!TwoPicturesWait(*dialog))
                return 2;
            FillWhenTheJobMoves filler([&] { return disk; });
            m_Doc.Advise(&filler);
            ui::ModalHook saveAs([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
                if (std::holds_alternative<ui::FileDialogQuestion>(q))
                    return ui::ModalAnswer{IDOK, {chosen}};
                return ui::ModalAnswer{IDOK, {}};
            });
            std::string told;
            try {
                m_Doc.SaveJobAs();
            } catch (const CMyException& e) {
                told = e.what();
            }
            m_Doc.Unadvise(&filler);
            const std::string expected =
                FormatString(LoadString(IDS_JOB_SAVED_WITHOUT_PICTURES),
                             {chosen, 2, "There is no space left on the disk."});
            if (told != expected) {
                std::fprintf(stderr, "told: %s\n", told.c_str());
                return 4;
            }
            if (m_Doc.GetJobPath() != chosen || !m_Doc.IsModified() ||
                m_Doc.Images().GetImageCount() != 2)
                return 5;
            m_Doc.ClearJob();
            CTheDocument saved;
            if (!saved.OpenJob(chosen, true) || saved.GetNotes() != "the shoot")
                return 6;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 9;
        }
        return 0;
    });
    if (result == testsupport::kNoSmallFileSystem)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(result, 0);
}

// Waiting pictures go in once the job is in a file that takes them (Save as
// to another disk); Save asks before it writes a file without them; new
// pictures are taken again once none wait.
TEST_F(ImagesFromHotDlgTest, WaitingPicturesGoInOnceTheJobCanStoreThem)
{
    AttachUnwritable(m_Doc, m_Dir.file("job.hvj"));
    auto dialog = Dialog(false, true);
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(12, 6, 24)}}),
              std::vector<int>{1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Waiting() == 1; }, 20000));
    {
        ui::ModalHook no({IDNO});
        m_Doc.OnFileSave();
        ASSERT_EQ(no.MessageBoxes().size(), 1u);
        EXPECT_NE(no.MessageBoxes()[0].text.find("Save without it?"), std::string::npos);
    }
    EXPECT_EQ(dialog->Waiting(), 1);
    const std::string other = m_Dir.file("other.hvj");
    {
        ui::ModalHook saveAs([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {other}};
            return std::nullopt;
        });
        m_Doc.OnFileSaveAs();
    }
    ASSERT_EQ(m_Doc.GetJobPath(), other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Pending() == 0; }, 20000));
    EXPECT_EQ(Sizes(), std::vector<QSize>{QSize(12, 6)});
    EXPECT_EQ(WaitNote(*dialog), "");
    // The picture went in with Save as; taking goes on once the file
    // operation is over.
    QApplication::processEvents();
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(14, 6, 24)}}),
              std::vector<int>{1});
    Settle(*dialog);
    EXPECT_EQ(Sizes(), (std::vector<QSize>{{12, 6}, {14, 6}}));
}

// Closing the job without a question (as the program does at its very end)
// adds every taken picture to it before it closes.
TEST_F(ImagesFromHotDlgTest, AJobClosedWithoutAQuestionHasItsTakenPicturesFirst)
{
    auto dialog = Dialog(false, true);
    int added = 0;
    struct Counter : EventSink
    {
        int& count;
        explicit Counter(int& c) : count(c) {}
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            if (dynamic_cast<const ImageAddedEvent*>(&event))
                ++count;
            return 0;
        }
    } counter(added);
    m_Doc.Advise(&counter);
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> pictures;
    for (int i = 0; i < 12; ++i)
        pictures.emplace_back(0, MakeHotDib(10 + i, 8, 24));
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), pictures), std::vector<int>(12, 1));
    EXPECT_TRUE(m_Doc.CloseJob());
    EXPECT_EQ(added, 12);
    m_Doc.Unadvise(&counter);
}

// From the first question of a command that closes the job until it is closed,
// the sender is answered 0 and keeps its picture; a command cancelled goes on
// taking into the same job. What was taken before is in the job the question
// saved.
TEST_F(ImagesFromHotDlgTest, NothingIsTakenFromTheFirstQuestionOfAJobsCloseUntilItIsClosed)
{
    auto dialog = Dialog(false, true);
    const std::string job = m_Dir.file("job.hvj");
    const std::string other = m_Dir.file("other.hvj");
    ASSERT_TRUE(m_Doc.SaveJob());
    ASSERT_TRUE(QFile::copy(QString::fromStdString(job), QString::fromStdString(other)));
    const ui::ModalAnswer yes{IDYES, {}};
    const ui::ModalAnswer cancel{IDCANCEL, {}};
    const ui::ModalAnswer chooseOther{IDOK, {other}};
    const struct
    {
        const char* name;
        void (CTheDocument::*command)();
        std::vector<ui::ModalAnswer> answers;
        bool closes;
    } cases[] = {
        {"Open, another job chosen", &CTheDocument::OnFileOpen, {yes, chooseOther}, true},
        {"Open, cancelled at the file dialog", &CTheDocument::OnFileOpen, {yes, cancel}, false},
        {"New from, another job chosen", &CTheDocument::OnFileNewFrom, {yes, chooseOther}, true},
        {"New from, cancelled at the file dialog",
         &CTheDocument::OnFileNewFrom,
         {yes, cancel},
         false},
        {"New", &CTheDocument::OnFileNew, {yes}, true},
        {"Close", &CTheDocument::OnFileClose, {yes}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (m_Doc.IsOpen()) {
            m_Doc.SetModifiedFlag(false);
            ASSERT_TRUE(m_Doc.CloseJob());
        }
        ASSERT_TRUE(m_Doc.OpenJob(job, false));
        testsupport::HotPicturesWhileAsked::Spin();
        EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(9, 9, 8)}}),
                  std::vector<int>{1});
        Settle(*dialog);
        const int before = m_Doc.Images().GetImageCount();
        {
            testsupport::HotPicturesWhileAsked asked(dialog->GetSocketPath(), c.answers);
            (m_Doc.*c.command)();
            EXPECT_EQ(asked.during, std::vector<int>(c.answers.size(), 0));
        }
        testsupport::HotPicturesWhileAsked::Spin();
        if (c.closes) {
            EXPECT_FALSE(m_Doc.IsOpen() && m_Doc.IsJobFile(job));
            if (m_Doc.IsOpen()) {
                m_Doc.SetModifiedFlag(false);
                ASSERT_TRUE(m_Doc.CloseJob());
            }
            ASSERT_TRUE(m_Doc.OpenJob(job, false));
            EXPECT_EQ(m_Doc.Images().GetImageCount(), before);
        } else {
            ASSERT_TRUE(m_Doc.IsJobFile(job));
            EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(9, 9, 8)}}),
                      std::vector<int>{1});
            Settle(*dialog);
            EXPECT_EQ(m_Doc.Images().GetImageCount(), before + 1);
        }
    }
}

// A read-only job saved under a name of the user's is writable there, and
// taking goes on into it.
TEST_F(ImagesFromHotDlgTest, AReadOnlyJobSavedUnderAnotherNameTakesAgain)
{
    auto dialog = Dialog(false, true);
    const std::string job = m_Dir.file("job.hvj");
    const std::string copy = m_Dir.file("copy.hvj");
    ASSERT_TRUE(m_Doc.SaveJob());
    ASSERT_TRUE(m_Doc.CloseJob());
    ASSERT_TRUE(m_Doc.OpenJob(job, true));
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(6, 6, 8)}}),
              std::vector<int>{0});
    {
        ui::ModalHook saveAs([&](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
            return ui::ModalAnswer{IDOK, {copy}};
        });
        ASSERT_TRUE(m_Doc.SaveJobAs());
    }
    ASSERT_FALSE(m_Doc.IsReadOnly());
    testsupport::HotPicturesWhileAsked::Spin();
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(6, 6, 8)}}),
              std::vector<int>{1});
    Settle(*dialog);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 1);
}

// When the devices box is on and no socket can be made, the window says so
// and why, until the box is off or the socket listens.
TEST_F(ImagesFromHotDlgTest, TheWindowSaysWhyNoSocketListens)
{
    const auto note = [](CImagesFromHotDlg& dialog) {
        auto* label =
            dialog.findChild<QLabel*>(QString::number(CImagesFromHotDlg::IDC_SOCKET_NOTE));
        return label && !label->isHidden() ? label->text().toStdString() : std::string();
    };
    const auto devices = [](CImagesFromHotDlg& dialog, bool on) {
        dialog.findChild<QCheckBox*>(QString::number(CImagesFromHotDlg::IDC_DEVICES))
            ->setChecked(on);
        dialog.OnSources();
    };
    testsupport::EnvScope runtime("XDG_RUNTIME_DIR", "");
    testsupport::EnvScope temp("TMPDIR", m_Dir.path());
    const std::string folder =
        m_Dir.file(std::string("runtime-") + ::getpwuid(::geteuid())->pw_name);
    ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    CImagesFromHotDlg dialog(m_Doc);
    devices(dialog, true);
    EXPECT_FALSE(dialog.IsListening());
    EXPECT_EQ(note(dialog),
              "Tavelin bitmap devices cannot be heard: XDG_RUNTIME_DIR is not set, and the "
              "folder for your runtime files, " +
                  folder +
                  ", cannot be used. It must be a folder of yours that only you may open "
                  "(mode 0700).");
    devices(dialog, false);
    EXPECT_EQ(note(dialog), "");

    // Made right, the folder takes the socket, and a sender finds it.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    devices(dialog, true);
    ASSERT_TRUE(dialog.IsListening()) << note(dialog);
    EXPECT_EQ(note(dialog), "");
    EXPECT_EQ(dialog.GetSocketPath(), folder + "/velmor/hot-source");
    EXPECT_EQ(SendHotPictures(HotSourceSocketPath(), {{0, MakeHotDib(6, 6, 8)}}),
              std::vector<int>{1});
    Settle(dialog);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 1);

    // A second window of the same user finds the socket taken.
    CImagesFromHotDlg second(m_Doc);
    devices(second, true);
    EXPECT_FALSE(second.IsListening());
    EXPECT_EQ(note(second), "Tavelin bitmap devices cannot be heard on " + folder +
                                "/velmor/hot-source: another program listens there.");
}

// At start the window is hidden, and the devices box comes from the settings:
// a socket that cannot listen shows the window with its note, once the main
// window is shown and not before (the main window would open over it), as a
// tool window that the main window holds above itself.
TEST_F(ImagesFromHotDlgTest, AStartThatCannotListenShowsTheWindowAboveTheMainWindow)
{
    GetImagesFromHotSettings().devices = true;
    // The main window, which holds the mode's frame that holds the window.
    QWidget main;
    QWidget* frame = new QWidget(&main);
    const auto start = [&] {
        auto* dialog = new CImagesFromHotDlg(m_Doc, frame);
        dialog->SetSocketPath(m_Dir.file("run/hot"));
        dialog->hide();
        return dialog;
    };
    CImagesFromHotDlg* first = start();
    CImagesFromHotDlg* second = start();
    // The shows, in their order.
    struct Shows : QObject
    {
        std::vector<QObject*> order;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->isWindow())
                order.push_back(watched);
            return false;
        }
    } shows;
    main.installEventFilter(&shows);
    second->installEventFilter(&shows);
    // The starts wait for the loop; the main window is not shown yet.
    QApplication::processEvents();
    EXPECT_TRUE(first->IsListening());
    EXPECT_FALSE(second->IsListening());
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    main.show();
    QApplication::processEvents();
    EXPECT_FALSE(first->isVisible());
    ASSERT_TRUE(second->isVisible());
    EXPECT_EQ(shows.order, (std::vector<QObject*>{&main, second}));
    EXPECT_EQ(second->windowType(), Qt::Tool);
    ASSERT_TRUE(second->windowHandle() && main.windowHandle());
    EXPECT_EQ(second->windowHandle()->transientParent(), main.windowHandle());
    const auto* note =
        second->findChild<QLabel*>(QString::number(CImagesFromHotDlg::IDC_SOCKET_NOTE));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), "Tavelin bitmap devices cannot be heard on " +
                                              m_Dir.file("run/hot") +
                                              ": another program listens there.");
    // Said again while the main window is shown (the box clicked): shown at
    // once, and still above the main window.
    second->hide();
    second->OnSources();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->windowHandle()->transientParent(), main.windowHandle());
}

// A picture answered 1 that the engine then cannot make is never dropped in
// silence: one it has no memory for waits with its bytes (new pictures are
// refused meanwhile) and goes in once it can be made; one whose data it
// cannot read is said in the window with its number.
TEST_F(ImagesFromHotDlgTest, APictureTheEngineCannotMakeWaitsOrIsSaid)
{
    std::atomic<bool> noMemory{true};
    CImagesFromHotDlg::SetMakeFailureForTests([&](std::int32_t taken) -> HRESULT {
        if (taken == 1)
            return E_FAIL;
        return taken == 2 && noMemory ? E_OUTOFMEMORY : S_OK;
    });
    struct Reset
    {
        ~Reset() { CImagesFromHotDlg::SetMakeFailureForTests({}); }
    } reset;
    auto dialog = Dialog(false, true);
    dialog->SetRetryInterval(50);
    const auto note = [&] {
        auto* label =
            dialog->findChild<QLabel*>(QString::number(CImagesFromHotDlg::IDC_UNREAD_NOTE));
        return label && label->isVisibleTo(dialog.get()) ? label->text().toStdString()
                                                         : std::string();
    };
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{7, MakeHotDib(10, 6, 24)}}),
              std::vector<int>{1});
    Settle(*dialog);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 0);
    EXPECT_NE(note().find("Picture 1 taken from the hot source (image number 7) cannot be read"),
              std::string::npos)
        << note();
    EXPECT_TRUE(dialog->isVisible());

    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(11, 6, 24)}}),
              std::vector<int>{1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Waiting() == 1; }, 20000));
    EXPECT_NE(WaitNote(*dialog).find("not enough memory"), std::string::npos) << WaitNote(*dialog);
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(13, 6, 24)}}),
              std::vector<int>{0});
    noMemory = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Pending() == 0; }, 20000));
    EXPECT_EQ(Sizes(), std::vector<QSize>{QSize(11, 6)});
    EXPECT_EQ(WaitNote(*dialog), "");
}

// Each note of the window is shown whole in the window's size: a note shown
// with the window and one shown later.
TEST_F(ImagesFromHotDlgTest, TheWindowFitsItsNotes)
{
    const auto fits = [](CImagesFromHotDlg& dialog, int id) {
        QApplication::processEvents();
        auto* label = dialog.findChild<QLabel*>(QString::number(id));
        if (!label || !label->isVisible())
            return testing::AssertionFailure() << id << " is not shown";
        const QRect in(label->mapTo(&dialog, QPoint(0, 0)), label->size());
        if (label->height() < label->heightForWidth(label->width()) || !dialog.rect().contains(in))
            return testing::AssertionFailure()
                   << id << ": " << label->width() << " x " << label->height() << " needs "
                   << label->heightForWidth(label->width()) << ", in " << dialog.width() << " x "
                   << dialog.height();
        return testing::AssertionSuccess();
    };
    // A start whose socket cannot listen: the window shows itself with its
    // note once the main window is shown.
    {
        GetImagesFromHotSettings().devices = true;
        QWidget main;
        auto* dialog = new CImagesFromHotDlg(m_Doc, new QWidget(&main));
        dialog->SetSocketPath(m_Dir.file(std::string(120, 's')));
        dialog->hide();
        QApplication::processEvents();
        main.show();
        QApplication::processEvents();
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_TRUE(fits(*dialog, CImagesFromHotDlg::IDC_SOCKET_NOTE));
        GetImagesFromHotSettings().devices = false;
    }
    // A picture the job cannot store, while the window is shown.
    AttachUnwritable(m_Doc, m_Dir.file("job.hvj"));
    auto dialog = Dialog(false, true);
    dialog->show();
    QApplication::processEvents();
    EXPECT_EQ(SendHotPictures(dialog->GetSocketPath(), {{0, MakeHotDib(12, 6, 24)}}),
              std::vector<int>{1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Waiting() == 1; }, 20000));
    EXPECT_TRUE(fits(*dialog, CImagesFromHotDlg::IDC_WAIT_NOTE));
}

TEST_F(ImagesFromHotDlgTest, AClipboardPictureIsTakenOnlyWhileTheBoxIsOn)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto dialog = Dialog(false, false);
    QImage picture(30, 20, QImage::Format_RGB888);
    picture.fill(Qt::red);
    clipboard->setImage(picture);
    Settle(*dialog);
    EXPECT_EQ(m_Doc.Images().GetImageCount(), 0);

    dialog = Dialog(true, false);
    clipboard->setImage(picture);
    Settle(*dialog);
    EXPECT_EQ(Sizes(), std::vector<QSize>{QSize(30, 20)});
    const QMimeData* left = clipboard->mimeData(); // taken off the clipboard
    EXPECT_TRUE(!left || !left->hasImage());
}

// The clipboard's road: a picture taken off the clipboard that the job
// cannot store waits, and the next one stays on the clipboard meanwhile.
TEST_F(ImagesFromHotDlgTest, AClipboardPictureWaitsAndTheNextStaysOnTheClipboard)
{
    AttachUnwritable(m_Doc, m_Dir.file("job.hvj"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto dialog = Dialog(true, false);
    ui::ModalHook boxes({IDOK});
    QImage picture(30, 20, QImage::Format_RGB888);
    picture.fill(Qt::red);
    clipboard->setImage(picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->Waiting() == 1; }, 20000));
    picture.fill(Qt::blue);
    clipboard->setImage(picture);
    QApplication::processEvents();
    const QMimeData* left = clipboard->mimeData();
    ASSERT_TRUE(left && left->hasImage());
    EXPECT_EQ(dialog->Pending(), 1);
    EXPECT_TRUE(boxes.MessageBoxes().empty());
    clipboard->clear();
}

} // namespace
