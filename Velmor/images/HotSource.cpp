/*
 * Receives pictures from other programs of the same user over a Unix domain socket, and holds the
 * matching sender. Start claims the socket path and starts Run, which accepts connections and
 * gives each a thread in Serve. Serve reads a head and a DIB, has CheckHotDib examine it, passes
 * it to the deliver callback and answers one byte, 1 for taken or 0 for refused. Stop writes to a
 * pipe that the polls in all these threads watch, then waits for them. The callbacks therefore run
 * on connection threads, possibly several at once, and must not call Stop themselves.
 */
#include "Velmor/images/HotSource.h"

#include "Velmor/images/HotSourceStrings.h"
#include "platform/ui/FormatMessage.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <system_error>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace {

constexpr char kMagic[4] = {'V', 'H', 'S', '1'};
// Four bytes each for the magic, the picture number and the byte count.
constexpr std::size_t kHeadBytes = 12;
// Limits one recv, so the buffer grows with what arrives and not at once to the announced size.
constexpr std::size_t kChunk = 1 << 16;
// This is 131072, which the text in DescribeHotDibProblem spells out; change both together.
constexpr std::int32_t kMaxSide = 1 << 17;

std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::int32_t I32(const std::uint8_t* p)
{
    return std::int32_t(U32(p));
}

std::uint16_t U16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// The inverse of U32: 300 goes out as 2C 01 00 00 (hex).
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

} // namespace

// The order of the checks matters, because each one makes the values used by the next ones usable.
// Bytes after the picture are accepted; byteCount tells where it ends.
HotDibCheck CheckHotDib(std::span<const std::uint8_t> bytes)
{
    HotDibCheck check;
    auto fail = [&check](HotDibProblem problem) {
        check.problem = problem;
        return check;
    };
    if (bytes.size() < 40)
        return fail(HotDibProblem::TooShort);
    const std::uint32_t headerSize = U32(&bytes[0]);
    // Headers longer than 40 bytes pass, since the colour table is taken to start at headerSize.
    if (headerSize < 40 || headerSize > bytes.size())
        return fail(HotDibProblem::BadHeaderSize);
    const std::int32_t width = I32(&bytes[4]);
    const std::int32_t height = I32(&bytes[8]);
    // The height is read as signed, so a top-down picture, whose height is negative, is refused
    // here.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return fail(HotDibProblem::BadSize);
    const std::uint16_t planes = U16(&bytes[12]);
    const std::uint16_t bits = U16(&bytes[14]);
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return fail(HotDibProblem::BadBitCount);
    if (U32(&bytes[16]) != 0)
        return fail(HotDibProblem::Compressed);
    // Zero stands for a full table, 16 entries at 4 bits for example, and for no table at 24 bits.
    // A 24-bit picture may still bring up to 256 entries, which count towards the size.
    std::uint64_t colours = U32(&bytes[32]);
    if (colours == 0)
        colours = bits == 24 ? 0 : (std::uint64_t(1) << bits);
    if (colours > 256 || (bits < 24 && colours > (std::uint64_t(1) << bits)))
        return fail(HotDibProblem::BadColourCount);
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, so 12 bytes. At the largest
    // sides a row takes 393216 bytes and all rows 51539607552, which is why the sum is 64-bit.
    const std::uint64_t row = ((std::uint64_t(width) * bits + 31) / 32) * 4;
    check.byteCount = headerSize + 4 * colours + row * std::uint64_t(height);
    if (check.byteCount > bytes.size())
        return fail(HotDibProblem::TooShort);
    // More pixels than an engine image holds: the engine could never make it.
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxHotPicturePixels)
        return fail(HotDibProblem::BadSize);
    return check;
}

std::string DescribeHotDibProblem(HotDibProblem problem)
{
    switch (problem) {
    case HotDibProblem::None:
        return {};
    case HotDibProblem::TooShort:
        return "The picture has fewer bytes than its header describes";
    case HotDibProblem::BadHeaderSize:
        return "The picture's header has a wrong size";
    case HotDibProblem::BadSize:
        return "The picture's width or height is not supported (rows must run bottom-up, at most "
               "131072 pixels on a side and 268435456 in all)";
    case HotDibProblem::BadBitCount:
        return "The picture's bits per pixel are not 1, 4, 8 or 24";
    case HotDibProblem::Compressed:
        return "Compressed pictures are not supported";
    case HotDibProblem::BadColourCount:
        return "The picture's colour table is larger than its bits per pixel allow";
    }
    return {};
}

std::string HotSourceSocketPath()
{
    // Without the variable, the toolkit's runtime folder: one place that a
    // sender of the same user and temporary folder finds as well.
    const char* variable = std::getenv("XDG_RUNTIME_DIR");
    // A variable that is set but empty counts as missing.
    const std::string runtime =
        variable && *variable
            ? std::string(variable)
            : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    if (runtime.empty())
        return {};
    return runtime + "/velmor/hot-source";
}

// Names the folder for the message shown when no runtime folder was found. A user without a name
// in the password database appears by number, as in runtime-1000.
std::string HotSourceRuntimeFallback()
{
    const passwd* user = ::getpwuid(::geteuid());
    const std::string name = user && user->pw_name ? user->pw_name : std::to_string(::geteuid());
    return QDir::tempPath().toStdString() + "/runtime-" + name;
}

std::string DescribeHotSourceProblem(const std::string& path, int error)
{
    // Start returns ENAMETOOLONG for an empty path as well, so that case has to be told apart
    // before the error is looked at.
    if (path.empty())
        return FormatString(IDS_HOT_NO_RUNTIME_FOLDER, {HotSourceRuntimeFallback()});
    std::string why;
    // Start uses these four codes for its own findings; the rest keep the system's text.
    switch (error) {
    case EPERM:
        why = LoadString(IDS_HOT_FOLDER_NOT_OWN);
        break;
    case EADDRINUSE:
        why = LoadString(IDS_HOT_SOCKET_IN_USE);
        break;
    case ENAMETOOLONG:
        why = LoadString(IDS_HOT_PATH_TOO_LONG);
        break;
    case EEXIST:
        why = LoadString(IDS_HOT_NOT_A_SOCKET);
        break;
    default:
        why = std::strerror(error);
    }
    return FormatString(IDS_HOT_CANNOT_LISTEN, {path, why});
}

// --- the receiver

HotSourceReceiver::HotSourceReceiver(Deliver deliver, Refused refused, uid_t ownUid)
    : m_Deliver(std::move(deliver)), m_Refused(std::move(refused)), m_OwnUid(ownUid)
{
}

HotSourceReceiver::~HotSourceReceiver()
{
    Stop();
}

// Returns 0 or an errno value for DescribeHotSourceProblem. An earlier run is stopped first, so it
// can be called again with another path.
int HotSourceReceiver::Start(const std::string& path)
{
    Stop();
    sockaddr_un address{};
    // The array must also hold the closing zero byte, hence >= and not >.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    const std::string folder = path.substr(0, path.rfind('/'));
    // Makes only the last folder of the path; its parent must exist. One that is already there is
    // examined next.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat info
    {
    };
    // lstat does not follow a symbolic link, so a link fails the folder test below. For the mode,
    // 0750 & 077 leaves 050 and is refused, while 0700 leaves 0.
    if (::lstat(folder.c_str(), &info) != 0)
        return errno;
    // A folder someone else made, or others may enter, is not the user's.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return EPERM;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::lstat(path.c_str(), &info) == 0) {
        // Anything but a socket, such as a regular file, is left in place.
        if (!S_ISSOCK(info.st_mode))
            return EEXIST;
        // A socket another running program listens on stays its own; one
        // left by a program that ended is replaced. The probe does not wait:
        // a listener that takes no connection (stopped, or hung) has a full
        // queue, and still listens there.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // A socket whose program has ended normally gives ECONNREFUSED, which is not listed, so
        // its path is unlinked and bound again. The result is taken before close can change errno.
        const bool alive =
            probe >= 0 &&
            (::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
             errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS);
        if (probe >= 0)
            ::close(probe);
        if (alive)
            return EADDRINUSE;
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 || ::pipe2(m_Wake, O_CLOEXEC) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return err;
    }
    // Set before the thread starts, because Run polls m_Listen. Stop reads a value of 0 or more
    // there as "running".
    m_Path = path;
    m_Listen = fd;
    m_Thread = std::thread([this] { Run(); });
    return 0;
}

void HotSourceReceiver::Stop()
{
    if (m_Listen < 0)
        return;
    // Nothing reads this byte, so the pipe stays readable and wakes every poll that watches it, in
    // Run and in each connection.
    const char wake = 1;
    (void)!::write(m_Wake[1], &wake, 1);
    // Run joins its connections before it ends, so no callback runs after this. Only then are the
    // descriptors closed that those threads use.
    m_Thread.join();
    ::close(m_Listen);
    ::close(m_Wake[0]);
    ::close(m_Wake[1]);
    m_Listen = m_Wake[0] = m_Wake[1] = -1;
    ::unlink(m_Path.c_str());
}

namespace {

// Connections served at once; further senders wait in the listen queue.
constexpr std::size_t kMaxConnections = 16;

using Clock = std::chrono::steady_clock;

enum class ReadEnd
{
    Done,
    Closed, // the peer closed, or went quiet, or the receiver stops
    Late,   // the message took longer than its limit
};

// The bounds of one read: the quiet time, and the message's deadline once its
// first byte has come (started by the first read that gets one).
struct MessageClock
{
    const HotSourceLimits& limits;
    // Empty until a byte has come, so an idle connection between two pictures is bound by the
    // quiet time alone.
    std::optional<Clock::time_point> deadline;
};

// Reads exactly n bytes into out (appended), in chunks, bounded by n.
ReadEnd ReadExactly(int fd, int wake, std::size_t n, std::vector<std::uint8_t>& out,
                    MessageClock& clock)
{
    const std::size_t start = out.size();
    while (out.size() - start < n) {
        int timeout = clock.limits.quietMs;
        // Whether the wait ends at the deadline rather than after the quiet
        // time: a poll that then times out means the message is late, even
        // when it woke a fraction of a millisecond before the deadline.
        bool untilDeadline = false;
        if (clock.deadline) {
            // Rounded up, so 0.4 ms left gives a wait of 1 ms and not a poll that returns at once
            // before the deadline.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*clock.deadline - Clock::now())
                    .count();
            if (left <= 0)
                return ReadEnd::Late;
            // With a quiet time of 1000 ms and 300 left, the wait is 300 and a timeout means Late;
            // with 2000 left it is 1000 and means Closed.
            if (left <= timeout) {
                timeout = int(left);
                untilDeadline = true;
            }
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        // The wake pipe is looked at before the data, so a stop ends the read even when bytes are
        // waiting.
        if (ready < 0 || fds[1].revents)
            return ReadEnd::Closed;
        if (ready == 0)
            return untilDeadline ? ReadEnd::Late : ReadEnd::Closed;
        // Asks for no more than this read still needs, so the bytes of the next part stay in the
        // socket. For n = 100000 a full first chunk of 65536 leaves 34464.
        const std::size_t want = std::min(kChunk, n - (out.size() - start));
        const std::size_t at = out.size();
        out.resize(at + want);
        const ssize_t got = ::recv(fd, out.data() + at, want, 0);
        if (got <= 0) {
            // Takes back the room made for this chunk, so out holds only bytes that arrived, also
            // when the call is repeated after EINTR.
            out.resize(at);
            if (got < 0 && errno == EINTR)
                continue;
            return ReadEnd::Closed;
        }
        out.resize(at + std::size_t(got));
        // Serve passes the same clock for head and picture, so both share this one deadline.
        if (!clock.deadline)
            clock.deadline = Clock::now() + std::chrono::milliseconds(clock.limits.messageMs);
    }
    return ReadEnd::Done;
}

void Answer(int fd, bool taken)
{
    // MSG_NOSIGNAL turns a sender that has gone into a failed send; otherwise SIGPIPE would by
    // default end the program.
    const std::uint8_t byte = taken ? 1 : 0;
    (void)!::send(fd, &byte, 1, MSG_NOSIGNAL);
}

} // namespace

void HotSourceReceiver::Run()
{
    struct Connection
    {
        std::thread thread;
        // Set by the thread as its last step and owned by both sides, so reap joins only threads
        // that are about to end.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Connection> connections;
    const auto reap = [&connections] {
        for (auto it = connections.begin(); it != connections.end();) {
            if (*it->done) {
                // A std::thread destroyed while still joinable ends the program, so the join comes
                // before the erase.
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    };
    for (;;) {
        reap();
        // With every place taken, the listen queue waits while the loop looks
        // for a connection that ended.
        const bool room = connections.size() < kMaxConnections;
        // poll skips a negative descriptor, so with all places taken only the wake pipe is
        // watched, and the 50 ms limit brings the loop back to reap. With room it waits without
        // limit, and ended threads are collected at the next wake-up.
        pollfd fds[2] = {{m_Wake[0], POLLIN, 0}, {room ? m_Listen : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, room ? -1 : 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (ready <= 0 || !fds[1].revents)
            continue;
        const int connection = ::accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            connections.push_back({std::thread([this, connection, done] {
                                       Serve(connection);
                                       ::close(connection);
                                       *done = true;
                                   }),
                                   done});
        } catch (const std::system_error&) {
            // No thread for it: the sender sees its connection closed and
            // may try again.
            ::close(connection);
        }
    }
    // The connections see the wake-up too and end.
    for (Connection& c : connections)
        c.thread.join();
}

// Handles one connection, picture after picture. A picture that fails CheckHotDib was still read
// whole, so the next message starts at a known place and the loop goes on; the other refusals end
// the connection.
void HotSourceReceiver::Serve(int connection)
{
    auto refuse = [this, connection](const std::string& why) {
        // The reason goes to this program's callback; the sender gets only the byte 0.
        if (m_Refused)
            m_Refused(why);
        Answer(connection, false);
    };
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user id, so it does not depend on anything the sender writes.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.uid != m_OwnUid) {
        refuse("The sender is not this user's program");
        return;
    }
    const int limit = m_Limits.messageMs;
    // A limit of 30000 reads "30 s", one of 1500 reads "1500 ms".
    const std::string late =
        "The picture took longer than " +
        (limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms") +
        " to arrive";
    for (;;) {
        // A new clock for each message gives every picture its full time.
        MessageClock clock{m_Limits, std::nullopt};
        std::vector<std::uint8_t> head;
        ReadEnd end = ReadExactly(connection, m_Wake[0], kHeadBytes, head, clock);
        if (end == ReadEnd::Late) {
            refuse(late);
            return;
        }
        // No refusal here, since a sender that has finished also closes between messages.
        if (end != ReadEnd::Done)
            return;
        if (std::memcmp(head.data(), kMagic, 4) != 0) {
            refuse("The sender does not speak this program's protocol");
            return;
        }
        HotPicture picture;
        picture.number = I32(&head[4]);
        // The callback gets either a positive number or -1.
        if (picture.number <= 0)
            picture.number = -1;
        const std::uint32_t count = U32(&head[8]);
        // Tested before any of the picture is read, so a huge announced size takes no memory.
        if (count > kHotMaxPictureBytes) {
            refuse("The picture is larger than this program takes");
            return;
        }
        end = ReadExactly(connection, m_Wake[0], count, picture.dib, clock);
        if (end == ReadEnd::Late) {
            refuse(late);
            return;
        }
        // Closed also covers a quiet sender and a stopping receiver; no answer byte is sent in
        // these cases.
        if (end != ReadEnd::Done) {
            if (m_Refused)
                m_Refused("The sender sent fewer bytes than it announced");
            return;
        }
        const HotDibCheck check = CheckHotDib(picture.dib);
        if (!check.Ok()) {
            refuse(DescribeHotDibProblem(check.problem));
            continue;
        }
        // Cuts off bytes after the picture; CheckHotDib has made sure that byteCount is not above
        // the size, so this only shrinks.
        picture.dib.resize(std::size_t(check.byteCount));
        // The answer waits for the callback to return. Without a callback the picture counts as
        // not taken.
        Answer(connection, m_Deliver && m_Deliver(std::move(picture)));
    }
}

// --- the sender

std::vector<int>
SendHotPictures(const std::string& path,
                const std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>& pictures)
{
    // Gets one entry, 1 or 0, for each answered picture in order. It stays empty when no
    // connection is made, and is shorter than pictures when the exchange breaks off.
    std::vector<int> answers;
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return answers;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answers;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        for (const auto& [number, dib] : pictures) {
            std::vector<std::uint8_t> message(kMagic, kMagic + 4);
            PutU32(message, std::uint32_t(number));
            PutU32(message, std::uint32_t(dib.size()));
            message.insert(message.end(), dib.begin(), dib.end());
            std::size_t sent = 0;
            while (sent < message.size()) {
                const ssize_t n =
                    ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
                // Leaves sent short of the message, which ends the loop below once the answer has
                // been read.
                if (n <= 0)
                    break;
                sent += std::size_t(n);
            }
            // A receiver that refuses at once (another user's sender) answers
            // and closes before the picture is sent: its answer is still read.
            std::uint8_t answer = 0;
            // Waits for the answer before the next picture goes out; a connection closed without
            // one ends the loop.
            if (::recv(fd, &answer, 1, 0) != 1)
                break;
            answers.push_back(answer);
            if (sent != message.size())
                break;
        }
    }
    ::close(fd);
    return answers;
}

// Makes a DIB with every byte of its rows, padding included, set to fill. CheckHotDib accepts it
// for 1, 4, 8 or 24 bits and sizes within its limits.
std::vector<std::uint8_t> MakeHotDib(std::int32_t width, std::int32_t height, std::int32_t bits,
                                     std::uint8_t fill)
{
    std::vector<std::uint8_t> dib;
    PutU32(dib, 40);
    PutU32(dib, std::uint32_t(width));
    PutU32(dib, std::uint32_t(height));
    dib.push_back(1);
    dib.push_back(0);
    dib.push_back(std::uint8_t(bits));
    dib.push_back(0);
    // The zero colour count stands for a full table, which is what the loop below writes.
    for (int i = 0; i < 6; ++i)
        PutU32(dib, 0); // compression, image size, resolutions, colours
    const int colours = bits == 24 ? 0 : 1 << bits;
    for (int i = 0; i < colours; ++i) {
        // Spreads the greys evenly from 0 to 255: with 16 entries the step is 17, with 2 they are
        // black and white.
        const auto grey = std::uint8_t(colours > 1 ? i * 255 / (colours - 1) : 0);
        dib.insert(dib.end(), {grey, grey, grey, 0});
    }
    // Has to round as CheckHotDib does: 2 by 2 at 24 bits gives rows of 8 bytes and 40 + 16 = 56
    // in all.
    const std::size_t row = ((std::size_t(width) * std::size_t(bits) + 31) / 32) * 4;
    dib.resize(dib.size() + row * std::size_t(height), fill);
    return dib;
}
