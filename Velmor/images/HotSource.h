#pragma once
// Pictures handed over by capture software while a shoot goes on, through a
// local stream socket of the user's own (the protocol is in ARCHITECTURE.md):
// the check of a packed device-independent bitmap before anything of it is
// copied, the receiving end and a sender.
//
// A message is a 12-byte head, little-endian: the magic "VHS1", the image
// number (int32; 0 or below: none) and the byte count of the picture
// (uint32), then that many bytes of a packed DIB. The receiver answers one
// byte: 1 taken, 0 refused. A connection may carry any number of messages.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The most pixels a picture from the hot source may have: as many as an engine
// image holds.
constexpr std::uint64_t kMaxHotPicturePixels = std::uint64_t(1) << 28;

// What the check of a packed DIB found.
enum class HotDibProblem
{
    None,
    TooShort,       // fewer bytes than the header, or than the header describes
    BadHeaderSize,  // biSize below 40 or past the bytes
    BadSize,        // width or height not above 0 (a top-down picture), or too large
    BadBitCount,    // not 1, 4, 8 or 24 bits, or planes not 1
    Compressed,     // any compression
    BadColourCount, // more colours than the bit count gives
};

struct HotDibCheck
{
    HotDibProblem problem = HotDibProblem::None;
    // The bytes the header describes: header, colour table and rows.
    std::uint64_t byteCount = 0;
    bool Ok() const { return problem == HotDibProblem::None; }
};

// Checks the header of a packed DIB against the bytes that arrived: the
// header's size, the width and height (bottom-up rows only), the bit count,
// no compression and the colour count, and that the colour table and the rows
// (each ceil(width x bits / 8) rounded up to 4 bytes) lie within the bytes.
HotDibCheck CheckHotDib(std::span<const std::uint8_t> bytes);

// The text of a refusal, in the system's words.
std::string DescribeHotDibProblem(HotDibProblem problem);

// Largest picture a message may carry.
constexpr std::uint32_t kHotMaxPictureBytes = 512u << 20;

// A picture that arrived, checked.
struct HotPicture
{
    std::int32_t number = -1; // -1: none announced
    std::vector<std::uint8_t> dib;
};

// The socket's path: "velmor/hot-source" in $XDG_RUNTIME_DIR; without that
// variable, in the folder the toolkit keeps the user's runtime files in
// (QStandardPaths::RuntimeLocation: "runtime-<user>" in the temporary folder,
// $TMPDIR else /tmp, made with mode 0700). Empty when there is none: the
// toolkit refuses that folder when it belongs to another user or has another
// mode. A sender that calls it with the same environment finds the same path.
std::string HotSourceSocketPath();

// The runtime folder the toolkit takes without $XDG_RUNTIME_DIR, for the
// message that says it cannot be used.
std::string HotSourceRuntimeFallback();

// Why no socket could be made at path, in the user's words: path empty (no
// runtime folder), or the errno value HotSourceReceiver::Start answered.
std::string DescribeHotSourceProblem(const std::string& path, int error);

// How long a sender may take: the quiet time between two bytes of a message
// (and before the next message of a connection), and the time from the first
// byte of a message's head to the last of its picture.
struct HotSourceLimits
{
    int quietMs = 5000;
    int messageMs = 10000;
};

// Listens on the socket and serves each connection on a thread of its own, so
// that a slow sender holds no other back. Each picture that passes the checks
// goes to `deliver`, whose answer (taken or not) goes back to the sender; a
// peer of another user is refused before anything is read, as is a message
// whose head or picture does not pass or that takes longer than the limits
// allow. `deliver` and `refused` are called on the connections' threads,
// several at once.
class HotSourceReceiver
{
public:
    using Deliver = std::function<bool(HotPicture&&)>;
    // The refusals, for the log and the tests: the reason in words.
    using Refused = std::function<void(const std::string&)>;

    // ownUid: the user whose peers are taken (getuid() but in tests).
    HotSourceReceiver(Deliver deliver, Refused refused = {}, uid_t ownUid = ::getuid());
    ~HotSourceReceiver();
    HotSourceReceiver(const HotSourceReceiver&) = delete;
    HotSourceReceiver& operator=(const HotSourceReceiver&) = delete;

    // Makes the socket's folder (mode 0700; an existing one must be the
    // user's own and not open to others) and listens on path, replacing a
    // socket nobody listens on (EADDRINUSE when another program does); 0 or
    // an errno value.
    int Start(const std::string& path);
    // Stops listening and ends every connection (a message half read is
    // dropped unanswered); the calls to deliver have returned when it does.
    void Stop();
    bool IsRunning() const { return m_Listen >= 0; }
    // The limits of the next Start (tests shorten them).
    void SetLimits(HotSourceLimits limits) { m_Limits = limits; }

private:
    void Run();
    void Serve(int connection);

    Deliver m_Deliver;
    Refused m_Refused;
    uid_t m_OwnUid;
    HotSourceLimits m_Limits;
    std::string m_Path;
    int m_Listen = -1;
    int m_Wake[2] = {-1, -1};
    std::thread m_Thread;
};

// Sends the pictures over one connection in turn, each with its number;
// gives the receiver's answers (0 or 1 each), or fewer when the connection
// failed.
std::vector<int>
SendHotPictures(const std::string& path,
                const std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>& pictures);

// A packed bottom-up DIB of the size and bits (colour table grey ramp), for
// senders and tests.
std::vector<std::uint8_t> MakeHotDib(std::int32_t width, std::int32_t height, std::int32_t bits,
                                     std::uint8_t fill = 0x80);
