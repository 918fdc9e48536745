/*
 * Checks how bitmaps sent over a local socket are validated, where that socket lies and how the
 * receiver treats its senders. Each picture travels as a device-independent bitmap with a number
 * and is answered with 1 if it was taken or 0 if it was refused. The socket tests share a fixture
 * whose callbacks fill vectors under a mutex, since they can run while the test thread is sending.
 * Tests therefore stop the receiver before they read those vectors without the lock.
 */
#include "Velmor/images/HotSource.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes the lowest byte first, as the bitmap header stores its numbers, whatever the host's byte
// order. Going through an unsigned type keeps the shift well defined for negative values: -4
// becomes FC FF FF FF.
void PutI32(std::vector<std::uint8_t>& dib, std::size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        dib[at + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

TEST(HotDib, TheHeaderIsCheckedAgainstTheBytesThatCame)
{
    // 1 bit, 3 x 2, colours 0: header, two table entries, two rows of 4.
    HotDibCheck ok = CheckHotDib(MakeHotDib(3, 2, 1));
    ASSERT_TRUE(ok.Ok());
    EXPECT_EQ(ok.byteCount, 40u + 8 + 4 * 2);
    // At 24 bits there is no colour table, and a row of 3 x 3 = 9 bytes is padded to 12, which
    // gives 64 in all.
    EXPECT_EQ(CheckHotDib(MakeHotDib(3, 2, 24)).byteCount, 40u + 12 * 2);

    // Each case changes a fresh picture in one place, so the problem found comes from that change
    // alone. Offsets in the header: 0 its size, 4 width, 8 height, 12 planes, 14 bits per pixel,
    // 16 compression, 32 colours used.
    const auto with = [](auto change) {
        std::vector<std::uint8_t> dib = MakeHotDib(5, 4, 8);
        change(dib);
        return CheckHotDib(dib).problem;
    };
    using P = HotDibProblem;
    EXPECT_EQ(with([](auto& d) { d.pop_back(); }), P::TooShort); // claims more than sent
    EXPECT_EQ(with([](auto& d) { d.resize(20); }), P::TooShort);
    EXPECT_EQ(with([](auto& d) { PutI32(d, 8, -4); }), P::BadSize); // top-down
    EXPECT_EQ(with([](auto& d) { PutI32(d, 4, 0); }), P::BadSize);
    EXPECT_EQ(with([](auto& d) { PutI32(d, 16, 1); }), P::Compressed);
    EXPECT_EQ(with([](auto& d) { d[14] = 16; }), P::BadBitCount);
    EXPECT_EQ(with([](auto& d) { d[12] = 2; }), P::BadBitCount);
    // 8 bits can address 256 colours, so a table of 300 is refused.
    EXPECT_EQ(with([](auto& d) { PutI32(d, 32, 300); }), P::BadColourCount);
    EXPECT_EQ(with([](auto& d) { PutI32(d, 0, 12); }), P::BadHeaderSize);
    EXPECT_EQ(with([](auto& d) { PutI32(d, 0, 1 << 30); }), P::BadHeaderSize);
    // Every row there, but more pixels than an engine image holds: the engine
    // could not make it after the sender was answered.
    EXPECT_EQ(CheckHotDib(MakeHotDib(16385, 16385, 1)).problem, P::BadSize);
    EXPECT_TRUE(CheckHotDib(MakeHotDib(16384, 16384, 1)).Ok());
    // Rows that would pass 2^32 bytes are measured, not wrapped.
    EXPECT_EQ(with([](auto& d) {
                  // 2^17 x 2^17 pixels of one byte make 2^34 bytes, which is 0 in 32 bits and
                  // would then seem to fit. This size is over the pixel limit too, so TooShort
                  // also fixes that the length is judged first.
                  PutI32(d, 4, 1 << 17);
                  PutI32(d, 8, 1 << 17);
              }),
              P::TooShort);
}

// Without XDG_RUNTIME_DIR the socket goes into the toolkit's runtime folder
// in the temporary folder, where a sender with the same environment finds it;
// a runtime folder that is not the user's alone gives no path, and the text
// for the window names it.
TEST(HotSourcePath, WithoutTheRuntimeVariableTheTemporaryFolderHoldsIt)
{
    testsupport::TempDir dir;
    {
        testsupport::EnvScope runtime("XDG_RUNTIME_DIR", dir.file("run"));
        EXPECT_EQ(HotSourceSocketPath(), dir.file("run/velmor/hot-source"));
    }
    // An empty variable counts as unset, as the message checked below says in words.
    testsupport::EnvScope runtime("XDG_RUNTIME_DIR", "");
    testsupport::EnvScope temp("TMPDIR", dir.path());
    const std::string folder = dir.file(std::string("runtime-") + ::getpwuid(::geteuid())->pw_name);
    EXPECT_EQ(HotSourceRuntimeFallback(), folder);
    const std::string path = HotSourceSocketPath();
    ASSERT_EQ(path, folder + "/velmor/hot-source");
    struct stat info
    {
    };
    // The temporary folder was new, so asking for the path has also made this folder, with access
    // for its owner alone.
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    {
        HotSourceReceiver receiver([](HotPicture&&) { return true; });
        ASSERT_EQ(receiver.Start(path), 0);
        EXPECT_EQ(SendHotPictures(HotSourceSocketPath(), {{1, MakeHotDib(4, 4, 24)}}),
                  std::vector<int>{1});
    }
    // Letting others read and enter the folder is enough to rule it out, and the path comes back
    // empty.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(HotSourceSocketPath(), "");
    const std::string why = DescribeHotSourceProblem("", 0);
    EXPECT_NE(why.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << why;
    EXPECT_NE(why.find(folder + ", cannot be used"), std::string::npos) << why;
}

// EACCES shows the fallback to the system's own text. The 107 bytes are the 108 of a Linux socket
// address less the closing zero.
TEST(HotSourcePath, EachProblemOfTheSocketIsSaidInWords)
{
    const struct
    {
        int error;
        const char* text;
    } cases[] = {
        {EPERM, "its folder belongs to another user, is open to others, or is no folder"},
        {EADDRINUSE, "another program listens there"},
        {ENAMETOOLONG, "the path is longer than a socket's may be (107 bytes)"},
        {EEXIST, "a file that is no socket has that name"},
        {EACCES, std::strerror(EACCES)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeHotSourceProblem("/run/x/velmor/hot-source", c.error),
                  std::string("Tavelin bitmap devices cannot be heard on "
                              "/run/x/velmor/hot-source: ") +
                      c.text + ".");
}

// Gives each test its own folder and a receiver that records what it takes and refuses. The
// callbacks point to the fixture, so a receiver must end before it does; the tests ensure this by
// keeping it in a local variable.
class HotSourceSocket : public ::testing::Test
{
public:
    std::string Path() const { return m_Dir.file("hot/sock"); }

    // The uid is that of the user whose senders are accepted. A failed start is reported with
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<HotSourceReceiver> Receiver(uid_t uid = ::getuid(), HotSourceLimits limits = {})
    {
        auto receiver = std::make_unique<HotSourceReceiver>(
            [this](HotPicture&& picture) {
                std::lock_guard lock(m_Mutex);
                m_Numbers.push_back(picture.number);
                m_Sizes.push_back(picture.dib.size());
                return true;
            },
            [this](const std::string& why) {
                std::lock_guard lock(m_Mutex);
                m_Refusals.push_back(why);
            },
            uid);
        receiver->SetLimits(limits);
        EXPECT_EQ(receiver->Start(Path()), 0);
        return receiver;
    }

    testsupport::TempDir m_Dir;
    std::mutex m_Mutex;
    std::vector<std::int32_t> m_Numbers;
    std::vector<std::size_t> m_Sizes;
    std::vector<std::string> m_Refusals;
};

TEST_F(HotSourceSocket, TwentyPicturesArriveInOrderWithTheirNumbers)
{
    auto receiver = Receiver();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(m_Dir.file("hot").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> pictures;
    std::vector<std::int32_t> numbers;
    for (int i = 1; i <= 20; ++i) {
        pictures.emplace_back(100 + i, MakeHotDib(64 + i, 48, i % 2 ? 24 : 8));
        numbers.push_back(100 + i);
    }
    pictures[3].first = 0; // none announced
    // A 0 sent as the number means that there is none, and the handler gets -1 for it.
    numbers[3] = -1;
    EXPECT_EQ(SendHotPictures(Path(), pictures), std::vector<int>(20, 1));
    receiver->Stop();
    EXPECT_EQ(m_Numbers, numbers);
    // The first picture is 65 x 48 at 24 bits: 195 bytes a row, padded to 196, times 48, plus the
    // header's 40, is 9448.
    EXPECT_EQ(m_Sizes.front(), pictures.front().second.size());
    EXPECT_TRUE(m_Refusals.empty());
}

TEST_F(HotSourceSocket, BadPicturesAreRefusedAndTheConnectionGoesOn)
{
    auto receiver = Receiver();
    std::vector<std::uint8_t> shortOne = MakeHotDib(10, 10, 24);
    shortOne.resize(shortOne.size() - 30); // the header claims more than is sent
    std::vector<std::uint8_t> topDown = MakeHotDib(10, 10, 24);
    PutI32(topDown, 8, -10);
    std::vector<std::uint8_t> compressed = MakeHotDib(10, 10, 8);
    PutI32(compressed, 16, 1);
    // The refused pictures go first, so the 1 for the fourth shows that the receiver still found
    // the start of the next message after each refusal.
    EXPECT_EQ(
        SendHotPictures(Path(),
                        {{1, shortOne}, {2, topDown}, {3, compressed}, {4, MakeHotDib(10, 10, 4)}}),
        (std::vector<int>{0, 0, 0, 1}));
    receiver->Stop();
    EXPECT_EQ(m_Numbers, std::vector<std::int32_t>{4});
    EXPECT_EQ(m_Refusals.size(), 3u);
}

TEST_F(HotSourceSocket, APeerOfAnotherUserIsRefusedBeforeAnythingIsRead)
{
    // Expecting another uid makes this very process the stranger, without a second account.
    auto receiver = Receiver(::getuid() + 1);
    EXPECT_EQ(SendHotPictures(Path(), {{1, MakeHotDib(4, 4, 24)}}), std::vector<int>{0});
    receiver->Stop();
    EXPECT_TRUE(m_Numbers.empty());
    ASSERT_EQ(m_Refusals.size(), 1u);
    EXPECT_EQ(m_Refusals[0], "The sender is not this user's program");
}

TEST_F(HotSourceSocket, AnotherListenersSocketIsNotTakenButAStaleOneIs)
{
    auto first = Receiver();
    HotSourceReceiver second([](HotPicture&&) { return true; });
    EXPECT_EQ(second.Start(Path()), EADDRINUSE);
    // The failed start must have left the socket file alone, or this picture would not reach the
    // first receiver.
    EXPECT_EQ(SendHotPictures(Path(), {{1, MakeHotDib(4, 4, 24)}}), std::vector<int>{1});
    first->Stop();
    // A socket file whose listener is gone.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, Path().c_str());
    // Binding needs a free name, so this also relies on Stop having removed the first receiver's
    // socket file.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    // Closing a bound socket leaves its file behind, and the start replaces it because nobody
    // listens there. A receiver can be started again after a start that failed.
    EXPECT_EQ(second.Start(Path()), 0);
}

// A listener that takes no connection (a program stopped by Ctrl+Z, or hung)
// still listens there: a start says so at once, and does not wait for it.
TEST_F(HotSourceSocket, AListenerThatTakesNoConnectionHoldsNoStartBack)
{
    ASSERT_EQ(::mkdir(m_Dir.file("hot").c_str(), 0700), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, Path().c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Its queue of connections is full.
    std::vector<int> waiting;
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, since connecting to a full queue would otherwise hold up the test itself.
        // The descriptor is stored before the attempt, so the one that fails is closed with the
        // others.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        waiting.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            break;
    }
    // In a child, so that a start that waits can be ended.
    const pid_t child = testsupport::Fork();
    ASSERT_GE(child, 0);
    // The alarm ends a waiting child after 10 seconds, which the parent sees as a signal. _exit
    // skips the destructors and exit handlers that the child copied from the parent.
    if (child == 0) {
        ::alarm(10);
        HotSourceReceiver second([](HotPicture&&) { return true; });
        ::_exit(second.Start(Path()) == EADDRINUSE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the start waited" : "the start did not say it");
    for (const int fd : waiting)
        ::close(fd);
    ::close(listener);
}

// A sender that trickles its message a byte at a time, never quiet for long,
// holds no other sender back, and is answered 0 and cut off once its message
// has taken longer than allowed.
TEST_F(HotSourceSocket, ASlowSenderHoldsNoOtherBackAndIsCutOffInTime)
{
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    auto receiver = Receiver(::getuid(), {1000, 1500});
    const int slow = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, Path().c_str());
    ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Four letters come first, then the number 7 and the picture's length, each in four bytes with
    // the lowest first.
    std::vector<std::uint8_t> message{'V', 'H', 'S', '1', 7, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> dib = MakeHotDib(4, 4, 24);
    // One byte is enough: four rows of 12 bytes and the header's 40 make 88. The whole message has
    // 100 bytes and at 150 ms each would take about 15 seconds, ten times the limit of 1500 ms.
    message[8] = std::uint8_t(dib.size());
    message.insert(message.end(), dib.begin(), dib.end());
    std::atomic<bool> stop{false};
    const Clock::time_point started = Clock::now();
    std::thread trickle([&] {
        for (const std::uint8_t byte : message) {
            // Once the connection is cut, send fails and the thread ends; MSG_NOSIGNAL keeps
            // SIGPIPE from killing the test program.
            if (stop || ::send(slow, &byte, 1, MSG_NOSIGNAL) != 1)
                return;
            std::this_thread::sleep_for(150ms);
        }
    });
    std::this_thread::sleep_for(300ms);

    const Clock::time_point sent = Clock::now();
    EXPECT_EQ(SendHotPictures(Path(), {{8, MakeHotDib(4, 4, 8)}}), std::vector<int>{1});
    // 300 ms of sleep and less than 1000 ms here stay below the 1500 ms of the slow sender, so the
    // quick one was served while the other was still connected.
    EXPECT_LT(Clock::now() - sent, 1000ms);

    pollfd answer{slow, POLLIN, 0};
    ASSERT_EQ(::poll(&answer, 1, 4000), 1);
    std::uint8_t byte = 9;
    EXPECT_EQ(::recv(slow, &byte, 1, 0), 1);
    EXPECT_EQ(byte, 0);
    const auto took = Clock::now() - started;
    // The test's clock starts only after the connection is made, so slightly less than 1500 ms is
    // accepted.
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 3000ms);
    stop = true;
    trickle.join();
    ::close(slow);
    receiver->Stop();
    EXPECT_EQ(m_Numbers, std::vector<std::int32_t>{8});
    EXPECT_EQ(m_Refusals,
              std::vector<std::string>{"The picture took longer than 1500 ms to arrive"});
}

TEST_F(HotSourceSocket, AFolderOpenToOthersIsNotUsed)
{
    ASSERT_EQ(::mkdir(m_Dir.file("hot").c_str(), 0755), 0);
    HotSourceReceiver receiver([](HotPicture&&) { return true; });
    EXPECT_EQ(receiver.Start(Path()), EPERM);
    EXPECT_FALSE(receiver.IsRunning());
}

} // namespace
