#include "engine/JpegSplit.h"

#include "engine/UnclearedBytes.h"
#include "platform/sync/ParallelRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace mzrImage {

namespace {

// --- The file's markers --------------------------------------------------

// The natural (row-major) place of each coefficient in zigzag order, with
// room for a run that overshoots the block.
constexpr std::array<std::uint8_t, 80> kNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

constexpr int kLookBits = 10;
// The run of a fast entry that ends the block.
constexpr std::uint8_t kEndOfBlock = 64;

// A Huffman table: the codes of up to kLookBits bits by lookup, longer ones
// by the largest code of each length. `fast` gives, for a code and its value
// bits that fit in kLookBits together, the run and the value at once (for AC
// tables an end of block is a run of kEndOfBlock, sixteen zeros a run of 15
// and a value of 0).
struct Huffman
{
    struct Fast
    {
        // With a length: the value. Without: for a short code whose value
        // bits do not fit, the code's length | the value's size << 8; 0
        // for a longer code.
        std::int16_t value = 0;
        std::uint8_t run = 0;
        std::uint8_t length = 0; // of the code and its value bits
    };
    std::array<std::uint16_t, 1 << kLookBits> look{}; // length << 8 | symbol; 0: longer
    std::array<Fast, 1 << kLookBits> fast{};
    // For AC codes of up to kLookBits bits, what passing over the code and
    // its value takes: bits | advance << 8 (the run and the value's own
    // place; kEndOfBlock for an end of block); 0 for longer codes.
    std::array<std::uint16_t, 1 << kLookBits> skip{};
    std::array<std::int32_t, 18> maxCode{}; // -1: no code of the length
    std::array<std::int32_t, 17> offset{};
    std::array<std::uint8_t, 256> values{};
    bool defined = false;

    // The table of a DHT segment's counts and symbols; false when the codes
    // do not fit their lengths, or a DC table holds a category above 11.
    bool Build(const std::uint8_t* counts, const std::uint8_t* symbols, int total, bool ac)
    {
        look.fill(0);
        fast.fill({});
        skip.fill(0);
        std::copy(symbols, symbols + total, values.begin());
        int code = 0, k = 0;
        for (int length = 1; length <= 16; ++length) {
            offset[std::size_t(length)] = k - code;
            const int n = counts[length - 1];
            for (int i = 0; i < n; ++i, ++k, ++code) {
                // More codes than the length holds (the code of all ones is
                // never given, as libjpeg refuses tables that need it).
                if (code >= (1 << length) - 1)
                    return false;
                const std::uint8_t symbol = symbols[k];
                if (!ac && symbol > 11)
                    return false;
                if (length <= kLookBits) {
                    const int shift = kLookBits - length;
                    for (int fill = 0; fill < (1 << shift); ++fill) {
                        const int index = (code << shift) | fill;
                        look[std::size_t(index)] = std::uint16_t(length << 8 | symbol);
                        const int size = ac ? symbol & 15 : symbol;
                        const int run = ac ? symbol >> 4 : 0;
                        Fast& f = fast[std::size_t(index)];
                        if (ac && size <= 10)
                            skip[std::size_t(index)] = std::uint16_t(
                                (length + size) |
                                (size == 0 ? (run == 15 ? 16 : kEndOfBlock) : run + 1) << 8);
                        if (size == 0) {
                            f = {0,
                                 std::uint8_t(!ac         ? 0
                                              : run == 15 ? 15
                                                          : kEndOfBlock),
                                 std::uint8_t(length)};
                        } else if (length + size <= kLookBits) {
                            const int bits = (index >> (shift - size)) & ((1 << size) - 1);
                            const int value =
                                bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
                            f = {std::int16_t(value), std::uint8_t(run),
                                 std::uint8_t(length + size)};
                        } else if (size <= (ac ? 10 : 11)) {
                            f = {std::int16_t(length | size << 8), std::uint8_t(run), 0};
                        }
                    }
                }
            }
            maxCode[std::size_t(length)] = n ? code - 1 : -1;
            code <<= 1;
        }
        maxCode[17] = 0x7FFFFFFF;
        defined = true;
        return true;
    }
};

struct Component
{
    int id = 0, h = 1, v = 1, quant = 0, dc = 0, ac = 0;
    int n = 8;          // the side of its reduced IDCT's output
    int pixelWidth = 0; // decoded pixels of one MCU's row of it (h * n)
    int validWidth = 0; // of them, the columns inside the picture
    bool upsample = false;
};

struct Frame
{
    int width = 0, height = 0, count = 0, maxH = 1, maxV = 1, restart = 0;
    std::array<Component, 3> comp{};
    std::array<std::array<std::uint16_t, 64>, 4> quant{}; // natural order
    std::array<bool, 4> quantDefined{};
    std::array<Huffman, 4> dc{}, ac{};
    std::size_t data = 0; // the entropy-coded data's first byte
};

std::uint32_t Be16(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 8 | p[1];
}

// The markers up to the scan, for a file this decoder takes; false for any
// other, and for markers that do not hold together.
bool ReadFrame(std::span<const std::uint8_t> b, int eighths, Frame& f)
{
    if (eighths < 1 || eighths > 4 || b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    std::size_t i = 2;
    bool frame = false;
    int adobeTransform = -1;
    for (;;) {
        if (i + 4 > b.size() || b[i] != 0xFF)
            return false;
        while (i + 4 <= b.size() && b[i + 1] == 0xFF) // fill bytes
            ++i;
        if (i + 4 > b.size())
            return false;
        const std::uint8_t m = b[i + 1];
        const std::size_t length = Be16(&b[i + 2]);
        if (length < 2 || i + 2 + length > b.size())
            return false;
        const std::uint8_t* s = &b[i + 4];
        const std::size_t n = length - 2;
        switch (m) {
        case 0xC0:
        case 0xC1: {
            if (frame || n < 6 || s[0] != 8)
                return false;
            f.height = int(Be16(s + 1));
            f.width = int(Be16(s + 3));
            f.count = s[5];
            if (f.width < 1 || f.height < 1 || (f.count != 1 && f.count != 3) ||
                n != 6 + 3 * std::size_t(f.count))
                return false;
            for (int c = 0; c < f.count; ++c) {
                Component& comp = f.comp[std::size_t(c)];
                comp.id = s[6 + 3 * c];
                comp.h = s[7 + 3 * c] >> 4;
                comp.v = s[7 + 3 * c] & 15;
                comp.quant = s[8 + 3 * c];
                if (comp.h < 1 || comp.h > 2 || comp.v < 1 || comp.v > 2 || comp.quant > 3)
                    return false;
                for (int o = 0; o < c; ++o)
                    if (f.comp[std::size_t(o)].id == comp.id)
                        return false;
                f.maxH = std::max(f.maxH, comp.h);
                f.maxV = std::max(f.maxV, comp.v);
            }
            if (f.count == 1)
                f.comp[0].h = f.comp[0].v = f.maxH = f.maxV = 1;
            if (f.count == 3 && f.comp[0].id == 'R' && f.comp[1].id == 'G' && f.comp[2].id == 'B')
                return false;
            frame = true;
            break;
        }
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
        case 0xDC: // DNL
            return false;
        case 0xC4: {
            std::size_t o = 0;
            while (o < n) {
                if (o + 17 > n)
                    return false;
                const int kind = s[o] >> 4, id = s[o] & 15;
                if (kind > 1 || id > 3)
                    return false;
                int total = 0;
                for (int l = 0; l < 16; ++l)
                    total += s[o + 1 + std::size_t(l)];
                if (total > 256 || o + 17 + std::size_t(total) > n)
                    return false;
                Huffman& table = kind ? f.ac[std::size_t(id)] : f.dc[std::size_t(id)];
                if (!table.Build(s + o + 1, s + o + 17, total, kind == 1))
                    return false;
                o += 17 + std::size_t(total);
            }
            break;
        }
        case 0xDB: {
            std::size_t o = 0;
            while (o < n) {
                const int precision = s[o] >> 4, id = s[o] & 15;
                const std::size_t size = precision ? 128 : 64;
                if (precision > 1 || id > 3 || o + 1 + size > n)
                    return false;
                for (int k = 0; k < 64; ++k) {
                    const std::uint32_t q = precision ? Be16(s + o + 1 + 2 * std::size_t(k))
                                                      : s[o + 1 + std::size_t(k)];
                    // Steps above 255 (libjpeg writes them at the lowest
                    // qualities unless made to write baseline files) are
                    // left to libjpeg-turbo.
                    if (q == 0 || q > 255)
                        return false;
                    f.quant[std::size_t(id)][kNatural[std::size_t(k)]] = std::uint16_t(q);
                }
                f.quantDefined[std::size_t(id)] = true;
                o += 1 + size;
            }
            break;
        }
        case 0xDD:
            if (n < 2)
                return false;
            f.restart = int(Be16(s));
            break;
        case 0xE0:
            // A JFIF marker of a version libjpeg does not know: it warns.
            if (n >= 14 && std::memcmp(s, "JFIF", 5) == 0 && s[5] != 1 && s[5] != 2)
                return false;
            break;
        case 0xEE:
            // Adobe's marker: transform 0 means RGB components; one it does
            // not know makes libjpeg warn.
            if (n >= 12 && std::memcmp(s, "Adobe", 5) == 0)
                adobeTransform = s[11];
            break;
        case 0xDA: {
            if (!frame || (adobeTransform >= 0 && adobeTransform != 1 && f.count == 3) || n < 1 ||
                s[0] != f.count || n != 4 + 2 * std::size_t(f.count))
                return false;
            for (int c = 0; c < f.count; ++c) {
                // Components in the frame's order, each once.
                Component& comp = f.comp[std::size_t(c)];
                if (s[1 + 2 * c] != comp.id)
                    return false;
                comp.dc = s[2 + 2 * c] >> 4;
                comp.ac = s[2 + 2 * c] & 15;
                if (comp.dc > 3 || comp.ac > 3 || !f.dc[std::size_t(comp.dc)].defined ||
                    !f.ac[std::size_t(comp.ac)].defined || !f.quantDefined[std::size_t(comp.quant)])
                    return false;
            }
            const std::uint8_t* tail = s + 1 + 2 * f.count;
            if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0)
                return false;
            f.data = i + 2 + length;
            break;
        }
        default:
            if (m == 0xD8 || m == 0xD9 || (m >= 0xD0 && m <= 0xD7) || m == 0x01)
                return false;
            break;
        }
        if (f.data)
            break;
        i += 2 + length;
    }
    // An MCU holds at most ten blocks.
    int blocks = 0;
    for (int c = 0; c < f.count; ++c)
        blocks += f.comp[std::size_t(c)].h * f.comp[std::size_t(c)].v;
    if (blocks > 10)
        return false;
    // Each component's reduced IDCT, as libjpeg-turbo chooses it: chroma is
    // scaled up in the IDCT while that saves upsampling.
    for (int c = 0; c < f.count; ++c) {
        Component& comp = f.comp[std::size_t(c)];
        int size = eighths;
        while (size < 8 && (f.maxH * eighths) % (comp.h * size * 2) == 0 &&
               (f.maxV * eighths) % (comp.v * size * 2) == 0)
            size *= 2;
        comp.n = size;
        // Rows are never upsampled here; columns by two at most.
        if (comp.v * size != f.maxV * eighths)
            return false;
        // Luma is never widened: only chroma's columns are.
        if (comp.h * size == f.maxH * eighths)
            comp.upsample = false;
        else if (comp.h * size * 2 == f.maxH * eighths && c > 0)
            comp.upsample = true;
        else
            return false;
        comp.pixelWidth = comp.h * size;
        comp.validWidth =
            int((std::int64_t(f.width) * comp.h * size + f.maxH * 8 - 1) / (f.maxH * 8));
    }
    return true;
}

// --- The data, without its stuffing --------------------------------------

constexpr std::size_t kPadding = kJpegSplitRoom;

struct Data
{
    std::uint8_t* bytes = nullptr;     // followed by kPadding zeros
    std::size_t size = 0;              // bytes of data
    std::vector<std::size_t> restarts; // where each restart interval after the first starts
};

// What the scan's bytes gave: the restart markers in them (where they fall
// in the bytes without stuffing, and their numbers), the marker they ended
// at (0 when they ran to the file's end), how many were read, and, where
// `dropped` is kept, every marker byte taken out besides the stuffed zeros:
// where it stood in the bytes without stuffing and its second byte (0xFF
// for a fill byte, which is one 0xFF, else a restart marker's two bytes).
struct Unstuffed
{
    std::vector<std::pair<std::size_t, int>> restarts;
    int ended = 0;
    std::size_t read = 0;
    std::vector<std::pair<std::size_t, std::uint8_t>>* dropped = nullptr;
};

// Takes stuffed zeros and fill bytes out of in[0, count) into out, up to a
// marker other than a restart marker (where the file has restart
// intervals); gives the bytes written. One pass: eight bytes at a time are
// copied and looked at together, and only a word holding 0xFF is taken
// byte by byte. Reads nothing outside in[0, count); out never runs ahead of
// the bytes read and nothing is written over a byte not yet read, so out
// may be in.
std::size_t UnstuffBytes(const std::uint8_t* in, std::size_t count, bool restarts,
                         std::uint8_t* out, Unstuffed& u)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    std::uint8_t* const start = out;
    const std::uint8_t* p = in;
    const std::uint8_t* const end = in + count;
    // A marker byte taken out is noted before it is passed; where memory
    // runs out the bytes end there, unread (ended -2).
    const auto note = [&](std::uint8_t m) noexcept {
        try {
            if (m != 0xFF)
                u.restarts.emplace_back(std::size_t(out - start), m - 0xD0);
            if (u.dropped)
                u.dropped->emplace_back(std::size_t(out - start), m);
            return true;
        } catch (const std::bad_alloc&) {
            u.ended = -2;
            return false;
        }
    };
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // A byte of 0xFF is a zero byte of ~word.
            const std::uint64_t inverse = ~word;
            const std::uint64_t ff = (inverse - kOnes) & ~inverse & kHighs;
            if (!ff) {
                std::memcpy(out, &word, 8);
                p += 8;
                out += 8;
                continue;
            }
            static_assert(std::endian::native == std::endian::little);
            const int before = std::countr_zero(ff) / 8; // the first in memory
            // Only the bytes before the 0xFF: written in place, the word
            // would cover the bytes from it on before they are read.
            std::memcpy(out, &word, std::size_t(before));
            p += before;
            out += before;
        } else if (*p != 0xFF) {
            *out++ = *p++;
            continue;
        }
        // p is at 0xFF.
        if (p + 1 >= end) {
            u.ended = -1; // the file ends inside a marker
            break;
        }
        const std::uint8_t m = p[1];
        if (m == 0x00) {
            *out++ = 0xFF;
            p += 2;
        } else if (m == 0xFF) {
            if (!note(m))
                break;
            p += 1;
        } else if (m >= 0xD0 && m <= 0xD7 && restarts) {
            if (!note(m))
                break;
            p += 2;
        } else {
            u.ended = m;
            break;
        }
    }
    u.read = std::size_t(p - in);
    return std::size_t(out - start);
}

// Gives back the bytes UnstuffBytes read from scan[0, read) when it wrote
// scan[0, size) over them in place, with `dropped` as it kept them: each
// 0xFF gets its stuffed zero again and each dropped marker byte its place.
// From the end backwards, where the bytes given back never reach the bytes
// still to be read: every byte still to be read stands for at least one.
void Restuff(std::uint8_t* scan, std::size_t size, std::size_t read,
             const std::vector<std::pair<std::size_t, std::uint8_t>>& dropped)
{
    std::size_t to = read, from = size;
    // scan[lo, from) back into place, ending at `to`.
    const auto expand = [&](std::size_t lo) {
        while (from > lo) {
            const void* ff = ::memrchr(scan + lo, 0xFF, from - lo);
            const std::size_t run =
                from - (ff ? std::size_t(static_cast<const std::uint8_t*>(ff) - scan) + 1 : lo);
            to -= run;
            from -= run;
            std::memmove(scan + to, scan + from, run);
            if (ff) {
                --from;
                scan[--to] = 0x00;
                scan[--to] = 0xFF;
            }
        }
    };
    for (auto d = dropped.rbegin(); d != dropped.rend(); ++d) {
        expand(d->first);
        scan[--to] = d->second;
        if (d->second != 0xFF)
            scan[--to] = 0xFF;
    }
    expand(0);
}

// A scan taken out of its stuffing where it lies, in the caller's bytes
// (DecodeJpegSplitInPlace): when it goes, the bytes are given back as they
// were, the scan's and those after it that the padding's zeros covered.
class InPlace
{
public:
    // The scan's first byte and the JPEG's bytes from there, which at least
    // kPadding bytes of room follow.
    InPlace(std::uint8_t* scan, std::size_t total) : m_Scan(scan), m_Total(total) {}
    InPlace(const InPlace&) = delete;
    InPlace& operator=(const InPlace&) = delete;
    ~InPlace()
    {
        if (!m_Taken)
            return;
        std::memcpy(m_Scan + m_Read, m_Tail.data(), m_TailSize);
        Restuff(m_Scan, m_Size, m_Read, m_Dropped);
    }

    std::uint8_t* Scan() const { return m_Scan; }
    std::size_t Total() const { return m_Total; }
    std::vector<std::pair<std::size_t, std::uint8_t>>* Dropped() { return &m_Dropped; }
    // UnstuffBytes wrote `size` bytes over the `read` it read: the bytes
    // after those read that the padding is to cover are kept.
    void Taken(std::size_t size, std::size_t read)
    {
        m_Size = size;
        m_Read = read;
        m_TailSize = std::min(m_Total, size + kPadding) - std::min(read, size + kPadding);
        std::memcpy(m_Tail.data(), m_Scan + m_Read, m_TailSize);
        m_Taken = true;
    }

private:
    std::uint8_t* m_Scan;
    std::size_t m_Total;
    std::size_t m_Size = 0, m_Read = 0, m_TailSize = 0;
    bool m_Taken = false;
    std::vector<std::pair<std::size_t, std::uint8_t>> m_Dropped;
    std::array<std::uint8_t, kPadding> m_Tail;
};

// The scan's bytes with stuffed zeros and fill bytes taken out, up to the
// end of image; false when the data ends otherwise, or restart markers come
// out of order or where the file has no restart interval. The bytes go over
// the scan itself where `inPlace` is given; else into `own`, or into the
// calling thread's buffer kept for its next file where they fit in 64 MiB:
// never cleared, the kept buffer's pages made once.
bool Unstuff(std::span<const std::uint8_t> b, std::size_t from, bool restarts, Data& d,
             UnclearedBytes& own, InPlace* inPlace)
{
    const std::size_t total = b.size() - from, need = total + kPadding;
    Unstuffed u;
    if (inPlace) {
        d.bytes = inPlace->Scan();
        u.dropped = inPlace->Dropped();
    } else {
        thread_local UnclearedBytes kept;
        UnclearedBytes& into = need > (std::size_t(64) << 20) ? own : kept;
        if (into.size() < need) {
            into = UnclearedBytes(); // the old bytes are not kept: nothing is copied
            into.resize(need);
        }
        d.bytes = into.data();
    }
    d.size = UnstuffBytes(b.data() + from, total, restarts, d.bytes, u);
    if (inPlace)
        inPlace->Taken(d.size, u.read);
    for (const auto& [at, number] : u.restarts) {
        if (number != int(d.restarts.size() % 8))
            return false;
        d.restarts.push_back(at);
    }
    std::fill(d.bytes + d.size, d.bytes + d.size + kPadding, std::uint8_t(0));
    return u.ended == 0xD9;
}

// --- Reading bits --------------------------------------------------------

struct Bits
{
    const std::uint8_t* base = nullptr;
    const std::uint8_t* p = nullptr;
    const std::uint8_t* limit = nullptr; // the last place an 8-byte read may start
    std::uint64_t buffer = 0;            // the next bits, from the top
    int count = 0;

    void Start(const Data& d, std::size_t byte)
    {
        base = d.bytes;
        limit = base + d.size + kPadding - 8;
        p = base + std::min(byte, d.size);
        buffer = 0;
        count = 0;
        Refill();
    }
    // At least 56 bits in the buffer.
    void Refill()
    {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        buffer |= __builtin_bswap64(word) >> count;
        p += (63 - count) >> 3;
        count |= 56;
        if (p > limit) // past the data and its padding: only zeros follow
            p = limit;
    }
    std::uint64_t Position() const { return std::uint64_t(p - base) * 8 - std::uint64_t(count); }
    std::uint32_t Peek(int n) const { return std::uint32_t(buffer >> (64 - n)); }
    void Skip(int n)
    {
        buffer <<= n;
        count -= n;
    }
    // n bits (1 to 15) as a signed value of category n.
    std::int32_t Value(int n)
    {
        const std::int32_t bits = std::int32_t(Peek(n));
        Skip(n);
        return bits < (1 << (n - 1)) ? bits - (1 << n) + 1 : bits;
    }
    // The next symbol, or -1 for a code the table does not hold.
    int Decode(const Huffman& t)
    {
        const std::uint16_t e = t.look[Peek(kLookBits)];
        if (e) {
            Skip(e >> 8);
            return e & 0xFF;
        }
        const std::uint32_t bits = Peek(16);
        int length = kLookBits + 1;
        std::int32_t code = std::int32_t(bits >> (16 - length));
        while (code > t.maxCode[std::size_t(length)]) {
            if (++length > 16)
                return -1;
            code = std::int32_t(bits >> (16 - length));
        }
        Skip(length);
        return t.values[std::size_t(std::uint8_t(code + t.offset[std::size_t(length)]))];
    }
    // Drops the bits up to the next byte.
    void Align() { Skip(count & 7); }
};

// --- Reduced IDCTs --------------------------------------------------------

constexpr int kSampleBits = 6;
constexpr int kSampleSteps = 1 << kSampleBits;
constexpr int kSaturated = 32767;
// Levels (with the DC's 128) that libjpeg's range limit takes right with a
// whole sample range to spare: beyond them it wraps, and so may a value a
// level away from ours.
constexpr int kLowestLevel = -256, kHighestLevel = 511;

// Four floats in one register (GCC's and Clang's vector extension), so that
// the IDCT's sums run four at a time on any target.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// One component's IDCT to n x n pixels: libjpeg-turbo's reduced kind for
// 1, 2 and 4 (averages of the full IDCT's outputs) and 8 (the full IDCT),
// the N-point IDCT of the lowest N x N coefficients for 3 and 6. The DC
// term is left out: it adds a level to the whole block, given apart.
// Samples are in kSampleSteps of a level: fine enough that rounding them
// and then the sum with the DC seldom lands apart from rounding once, and
// wide enough for every AC part a picture has (+-511 levels).
struct Idct
{
    int n = 8;
    // Up to 4 x 4: each coefficient's whole n x n output (rows of n, then
    // zeros), by natural index.
    std::array<std::array<Float4, 4>, 64> whole{};
    // Larger: quant * column basis by natural index, and the row basis [y][v].
    std::array<std::array<Float4, 2>, 64> q{};
    std::array<std::array<float, 8>, 8> rows{};
    std::array<bool, 64> used{}; // coefficients that reach the output
    int last = 63;               // the last in zigzag order that does
    int dcStep = 0;              // sample steps per DC unit

    void Make(int size, const std::array<std::uint16_t, 64>& quant)
    {
        n = size;
        const bool lowest = size == 3 || size == 6;
        std::array<std::array<double, 8>, 8> basis{}; // [output][frequency]
        for (int k = 0; k < n; ++k)
            for (int u = 0; u < 8; ++u) {
                const double c = u == 0 ? std::numbers::sqrt2 / 4 : 0.5;
                double sum = 0;
                if (lowest) {
                    if (u < n)
                        sum = c * std::cos((2 * k + 1) * u * std::numbers::pi / (2 * n));
                } else {
                    const int group = 8 / n;
                    for (int x = k * group; x < (k + 1) * group; ++x)
                        sum += c * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
                    sum /= group;
                }
                basis[std::size_t(k)][std::size_t(u)] = sum;
            }
        for (int i = 0; i < 64; ++i) {
            const std::size_t v = std::size_t(i >> 3), u = std::size_t(i & 7);
            const double step = quant[std::size_t(i)] * double(kSampleSteps);
            used[std::size_t(i)] = !lowest || (int(u) < n && int(v) < n);
            for (int x = 0; x < n; ++x)
                q[std::size_t(i)][std::size_t(x / 4)][x % 4] =
                    float(step * basis[std::size_t(x)][u]);
            if (n <= 4)
                for (int j = 0; j < n * n; ++j)
                    whole[std::size_t(i)][std::size_t(j / 4)][j % 4] =
                        float(step * basis[std::size_t(j / n)][v] * basis[std::size_t(j % n)][u]);
        }
        for (int y = 0; y < 8; ++y)
            for (int v = 0; v < 8; ++v)
                rows[std::size_t(y)][std::size_t(v)] = float(basis[std::size_t(y)][std::size_t(v)]);
        last = 0;
        for (int k = 0; k < 64; ++k)
            if (used[kNatural[std::size_t(k)]])
                last = k;
        dcStep = kSampleSteps / 8 * quant[0];
    }
};

// A block's AC coefficients as decoded: natural places and values.
// (Not bytes: stores through byte pointers may alias anything, and would
// keep the reader out of registers.)
struct Coefficients
{
    std::array<std::uint16_t, 64> at;
    std::array<std::int16_t, 64> value;
    int count = 0;
};

// Four sums rounded to whole sample steps, within what a sample holds: an
// AC part of kSaturated steps or more either way may be more (the picture
// then tells that it cannot say, PutBlock).
Int4 Round(Float4 v)
{
    constexpr float kMost = kSaturated;
    const Float4 low = {-kMost, -kMost, -kMost, -kMost};
    const Float4 high = {kMost, kMost, kMost, kMost};
    v = v < low ? low : v;
    v = v > high ? high : v;
    // Truncating a positive value rounds down.
    const Float4 lift = {65536.5f, 65536.5f, 65536.5f, 65536.5f};
    return __builtin_convertvector(v + lift, Int4) - 65536;
}

// The AC part of a block into n x n samples.
template <int N>
void Transform(const Idct& t, const Coefficients& c, std::int16_t* out, int pitch)
{
    if constexpr (N <= 4) {
        constexpr int kVectors = (N * N + 3) / 4;
        Float4 sum[kVectors] = {};
        for (int i = 0; i < c.count; ++i) {
            const float value = c.value[std::size_t(i)];
            const auto& w = t.whole[c.at[std::size_t(i)]];
            // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 4
            for (int j = 0; j < kVectors; ++j)
                sum[j] += value * w[std::size_t(j)];
        }
        std::int32_t samples[kVectors * 4];
#pragma GCC unroll 4
        for (int j = 0; j < kVectors; ++j) {
            const Int4 r = Round(sum[j]);
            std::memcpy(samples + 4 * j, &r, sizeof r);
        }
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                out[y * pitch + x] = std::int16_t(samples[y * N + x]);
    } else {
        Float4 columns[8][2] = {};
        unsigned used = 0;
        for (int i = 0; i < c.count; ++i) {
            const int at = c.at[std::size_t(i)];
            if (!t.used[std::size_t(at)])
                continue;
            const int v = at >> 3;
            used |= 1u << v;
            const float value = c.value[std::size_t(i)];
            columns[v][0] += value * t.q[std::size_t(at)][0];
            columns[v][1] += value * t.q[std::size_t(at)][1];
        }
        for (int y = 0; y < N; ++y) {
            Float4 sum[2] = {};
            for (unsigned rest = used; rest; rest &= rest - 1) {
                const int v = __builtin_ctz(rest);
                const float w = t.rows[std::size_t(y)][std::size_t(v)];
                sum[0] += w * columns[v][0];
                sum[1] += w * columns[v][1];
            }
            std::int32_t samples[8];
            const Int4 a = Round(sum[0]), b = Round(sum[1]);
            std::memcpy(samples, &a, sizeof a);
            std::memcpy(samples + 4, &b, sizeof b);
            for (int x = 0; x < N; ++x)
                out[y * pitch + x] = std::int16_t(samples[x]);
        }
    }
}

// Calls f with the side of a block's samples (2, 3, 4, 6 or 8) as a
// constant, so that the work on a block is compiled for each size.
template <class F>
void BySide(int n, const F& f)
{
    switch (n) {
    case 2:
        return f(std::integral_constant<int, 2>{});
    case 3:
        return f(std::integral_constant<int, 3>{});
    case 4:
        return f(std::integral_constant<int, 4>{});
    case 6:
        return f(std::integral_constant<int, 6>{});
    default:
        return f(std::integral_constant<int, 8>{});
    }
}

void TransformAny(const Idct& t, const Coefficients& c, std::int16_t* out, int pitch)
{
    BySide(t.n, [&](auto side) { Transform<decltype(side)::value>(t, c, out, pitch); });
}

// --- Decoding MCUs -------------------------------------------------------

struct BlockPlan
{
    const Huffman* dc = nullptr;
    const Huffman* ac = nullptr;
    const Idct* idct = nullptr;
    int comp = 0;
    bool keepAc = true; // false when the IDCT gives one sample: AC adds nothing
    int tileOffset = 0; // where its samples start in the MCU's tile
    int tilePitch = 0;
    int planeX = 0, planeY = 0; // its place in the MCU's part of the component's plane
};

struct Plan
{
    Frame frame;
    int eighths = 1;
    int mcusX = 0, mcusY = 0;
    std::int64_t mcus = 0;
    int blocks = 0; // blocks of an MCU
    std::array<BlockPlan, 10> block{};
    std::array<Idct, 3> idct{};
    int tileSize = 0;  // int16 samples of an MCU's tile
    int mcuHeight = 0; // decoded rows of an MCU row
    std::array<int, 3> compOffset{};
    // Set by any painter that met a level libjpeg's range limit may not
    // take as we do, or an AC part too large to hold: the picture is not
    // given.
    mutable std::atomic<bool> beyondRange{false};
};

void MakePlan(Plan& plan)
{
    const Frame& f = plan.frame;
    const int mcuW = 8 * f.maxH, mcuH = 8 * f.maxV;
    plan.mcusX = (f.width + mcuW - 1) / mcuW;
    plan.mcusY = (f.height + mcuH - 1) / mcuH;
    plan.mcus = std::int64_t(plan.mcusX) * plan.mcusY;
    plan.mcuHeight = f.maxV * plan.eighths;
    int offset = 0, b = 0;
    for (int c = 0; c < f.count; ++c) {
        const Component& comp = f.comp[std::size_t(c)];
        plan.idct[std::size_t(c)].Make(comp.n, f.quant[std::size_t(comp.quant)]);
        plan.compOffset[std::size_t(c)] = offset;
        for (int by = 0; by < comp.v; ++by)
            for (int bx = 0; bx < comp.h; ++bx) {
                BlockPlan& p = plan.block[std::size_t(b++)];
                p.dc = &f.dc[std::size_t(comp.dc)];
                p.ac = &f.ac[std::size_t(comp.ac)];
                p.idct = &plan.idct[std::size_t(c)];
                p.comp = c;
                p.keepAc = comp.n > 1;
                p.tilePitch = comp.pixelWidth;
                p.tileOffset = offset + by * comp.n * comp.pixelWidth + bx * comp.n;
                p.planeX = bx * comp.n;
                p.planeY = by * comp.n;
            }
        offset += comp.pixelWidth * plan.mcuHeight;
    }
    plan.blocks = b;
    plan.tileSize = offset;
}

// What a run of MCUs decoded from one place holds: for each MCU where it
// began and the DC predictors before it, each block's DC (low 16 bits, as
// the predictor ran here) and the tile of AC samples.
struct Run
{
    std::vector<std::uint64_t> starts; // of the first `record` MCUs only
    std::vector<std::array<std::uint32_t, 3>> predictors;
    std::size_t record = 0;
    std::size_t decoded = 0;
    std::size_t held = 0; // MCUs in dcs and tiles (their vectors may be longer)
    std::vector<std::uint16_t> dcs;
    std::vector<std::int16_t> tiles;
    std::array<std::uint32_t, 3> predictor{};
    std::uint64_t stop = 0;           // where the last MCU decoded ends
    std::vector<std::size_t> resumed; // MCUs read again after the reading lost its place there
    // Where each of the last kEnds MCUs decoded ends, by index % kEnds.
    static constexpr std::size_t kEnds = 64;
    std::array<std::uint64_t, kEnds> ends{};
    // Placed in the picture:
    std::size_t first = 0;                 // the first MCU that is the picture's
    std::int64_t place = 0;                // the picture's MCU it is
    std::size_t count = 0;                 // MCUs from `first` that are the picture's
    std::array<std::uint32_t, 3> offset{}; // added to its DCs
};

// Reads a block's AC coefficients (keeping them when Keep); false on a bad
// code.
template <bool Keep>
bool DecodeAc(Bits& bits, const Huffman& ac, int last, Coefficients& c)
{
    Bits& r = bits;
    int count = 0;
    bool good = true;
    for (int k = 1; k < 64;) {
        if (r.count < 32)
            r.Refill();
        // Past the last coefficient kept, codes and values are only passed
        // over.
        if (!Keep || k > last) {
            if (const std::uint16_t e = ac.skip[r.Peek(kLookBits)]) {
                r.Skip(e & 0xFF);
                k += e >> 8;
                continue;
            }
        }
        const Huffman::Fast f = ac.fast[r.Peek(kLookBits)];
        std::int32_t value = f.value;
        if (f.length) {
            r.Skip(f.length);
            k += f.run;
        } else if (f.value) {
            r.Skip(f.value & 0xFF);
            k += f.run;
            value = r.Value(f.value >> 8);
        } else {
            const int rs = r.Decode(ac);
            const int size = rs & 15;
            // Eight-bit pictures have AC values of category 10 at most.
            if (rs < 0 || size > 10) {
                good = false;
                break;
            }
            if (size == 0) {
                if (rs >> 4 != 15)
                    break;
                k += 16;
                continue;
            }
            k += rs >> 4;
            value = r.Value(size);
        }
        // A run past the block's end puts its value on the last coefficient,
        // as libjpeg does (k is at most 78 here; an end of block or sixteen
        // zeros carry no value).
        if (Keep && value != 0 && (k <= last || last == 63)) {
            c.at[std::size_t(count)] = kNatural[std::size_t(k)];
            c.value[std::size_t(count)] = std::int16_t(value);
            ++count;
        }
        ++k;
    }
    c.count = count;
    return good;
}

// Decodes one MCU at the reader's place into the run; false on a bad code.
bool DecodeMcu(const Plan& plan, Bits& reader, Run& run)
{
    if (run.decoded < run.record) {
        run.starts.push_back(reader.Position());
        run.predictors.push_back(run.predictor);
    }
    ++run.decoded;
    // The reader in a local, kept in registers.
    Bits bits = reader;
    const std::size_t dcAt = run.held * std::size_t(plan.blocks);
    const std::size_t tileAt = run.held * std::size_t(plan.tileSize);
    // Grown by halves, not cleared MCU by MCU: every sample is written.
    if (run.dcs.size() < dcAt + std::size_t(plan.blocks)) {
        const std::size_t mcus = run.held + run.held / 2 + 64;
        run.dcs.resize(mcus * std::size_t(plan.blocks));
        run.tiles.resize(mcus * std::size_t(plan.tileSize));
    }
    ++run.held;
    std::int16_t* tile = run.tiles.data() + tileAt;
    Coefficients c;
    for (int b = 0; b < plan.blocks; ++b) {
        const BlockPlan& p = plan.block[std::size_t(b)];
        if (bits.count < 32)
            bits.Refill();
        const Huffman::Fast f = p.dc->fast[bits.Peek(kLookBits)];
        std::uint32_t& predictor = run.predictor[std::size_t(p.comp)];
        if (f.length) {
            bits.Skip(f.length);
            predictor += std::uint32_t(std::int32_t(f.value));
        } else if (f.value) {
            bits.Skip(f.value & 0xFF);
            predictor += std::uint32_t(bits.Value(f.value >> 8));
        } else {
            const int s = bits.Decode(*p.dc);
            if (s < 0) {
                reader = bits;
                return false;
            }
            if (s)
                predictor += std::uint32_t(bits.Value(s));
        }
        run.dcs[dcAt + std::size_t(b)] = std::uint16_t(predictor);
        if (!p.keepAc) {
            if (!DecodeAc<false>(bits, *p.ac, 0, c)) {
                reader = bits;
                return false;
            }
            continue;
        }
        if (!DecodeAc<true>(bits, *p.ac, p.idct->last, c)) {
            reader = bits;
            return false;
        }
        TransformAny(*p.idct, c, tile + p.tileOffset, p.tilePitch);
    }
    reader = bits;
    run.ends[(run.decoded - 1) % Run::kEnds] = bits.Position();
    return true;
}

void DropLast(const Plan& plan, Run& run)
{
    // The predictors run on: a run's DCs are only ever taken relative to
    // the predictors recorded where it is placed.
    --run.decoded;
    if (run.decoded < run.record) {
        run.starts.pop_back();
        run.predictors.pop_back();
    }
    --run.held;
}

// The MCUs of a guessed run whose places are kept for meeting the reading
// before it: readings fall into step within a few MCUs.
constexpr std::size_t kRecorded = 4096;

// The most MCUs that `bits` bits of data can hold: every block takes at
// least two bits (a DC code and an end of block), and a reading that loses
// its place goes on a bit further.
std::size_t McusIn(const Plan& plan, std::uint64_t bits)
{
    return std::size_t(bits / (2 * std::uint64_t(plan.blocks))) + 1;
}

// A run read from a guessed place: MCUs begin wherever the reading says,
// until one would begin at or past bit `end` (or the data's end). A bad
// code loses the place: the reading starts again a bit after the code, so
// that damage costs no more than reading on. `stop` is where
// the last MCU decoded ends, never a place the reading only resumed at.
void DecodeGuessed(const Plan& plan, const Data& d, std::size_t byte, std::uint64_t end,
                   std::size_t expected, Run& run)
{
    Bits bits;
    bits.Start(d, byte);
    end = std::min<std::uint64_t>(end, std::uint64_t(d.size) * 8);
    run.record = kRecorded;
    run.starts.reserve(std::min(kRecorded, expected));
    run.predictors.reserve(std::min(kRecorded, expected));
    run.dcs.resize(expected * std::size_t(plan.blocks));
    run.tiles.resize(expected * std::size_t(plan.tileSize));
    run.stop = bits.Position();
    while (bits.Position() < end) {
        if (DecodeMcu(plan, bits, run)) {
            run.stop = bits.Position();
            continue;
        }
        DropLast(plan, run);
        const std::uint64_t next = bits.Position() + 1;
        bits.Start(d, std::size_t(next / 8));
        bits.Skip(int(next % 8));
        run.resumed.push_back(run.decoded);
    }
}

// --- Colour ---------------------------------------------------------------

struct YccTables
{
    std::array<int, 256> crR{}, cbB{}, crG{}, cbG{};
    YccTables()
    {
        // JFIF's YCbCr to RGB in 16-bit fixed point, rounded as libjpeg does.
        constexpr int kHalf = 1 << 15;
        const auto fix = [](double x) { return int(x * 65536 + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crR[std::size_t(i)] = (fix(1.40200) * x + kHalf) >> 16;
            cbB[std::size_t(i)] = (fix(1.77200) * x + kHalf) >> 16;
            crG[std::size_t(i)] = -fix(0.71414) * x;
            cbG[std::size_t(i)] = -fix(0.34414) * x + kHalf;
        }
    }
};

std::uint8_t Clamp8(int v)
{
    return std::uint8_t(std::clamp(v, 0, 255));
}

// Doubles a row of `valid` samples across, as libjpeg's upsampling does:
// smoothly, except at 1/8 (where it smooths nothing) and for rows of two
// samples or fewer.
void Widen(const std::uint8_t* in, int valid, bool smooth, std::uint8_t* out)
{
    if (!smooth || valid <= 2) {
        for (int i = 0; i < valid; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
        return;
    }
    out[0] = in[0];
    out[1] = std::uint8_t((in[0] * 3 + in[1] + 2) >> 2);
    for (int i = 1; i < valid - 1; ++i) {
        const int v = in[i] * 3;
        out[2 * i] = std::uint8_t((v + in[i - 1] + 1) >> 2);
        out[2 * i + 1] = std::uint8_t((v + in[i + 1] + 2) >> 2);
    }
    const int last = valid - 1;
    out[2 * last] = std::uint8_t((in[last] * 3 + in[last - 1] + 1) >> 2);
    out[2 * last + 1] = in[last];
}

// Makes RGB rows an MCU row at a time: each MCU's levels (its blocks' DCs,
// offset as their run needs, plus the AC samples of its tile) into planes of
// the row, then the planes' rows into colour.
class Painter
{
public:
    Painter(const Plan& plan, std::uint8_t* rgb, std::ptrdiff_t pitch, int width, int height)
        : m_Plan(plan), m_Rgb(rgb), m_Pitch(pitch), m_Width(width), m_Height(height),
          m_RowWidth(plan.mcusX * plan.frame.maxH * plan.eighths),
          m_Buffer(std::size_t(m_RowWidth) * std::size_t(3 * plan.mcuHeight + 2))
    {
        for (int c = 0; c < 3; ++c)
            m_Plane[std::size_t(c)] = m_Buffer.data() + std::size_t(c) * std::size_t(m_RowWidth) *
                                                            std::size_t(plan.mcuHeight);
    }

    // MCU mx of the row being made.
    void Put(int mx, const std::uint16_t* dcs, const std::int16_t* tile,
             const std::array<std::uint32_t, 3>& offset)
    {
        const Frame& f = m_Plan.frame;
        for (int b = 0; b < m_Plan.blocks; ++b) {
            const BlockPlan& p = m_Plan.block[std::size_t(b)];
            const Component& comp = f.comp[std::size_t(p.comp)];
            const int n = comp.n;
            const int dc = std::int16_t(std::uint16_t(dcs[b] + offset[std::size_t(p.comp)]));
            const int level = dc * p.idct->dcStep + kSampleSteps / 2 + 128 * kSampleSteps;
            std::uint8_t* out = m_Plane[std::size_t(p.comp)] +
                                std::ptrdiff_t(p.planeY) * m_RowWidth + mx * comp.pixelWidth +
                                p.planeX;
            if (!p.keepAc) {
                const int v = level >> kSampleBits;
                *out = Clamp8(v);
                if (v < kLowestLevel || v > kHighestLevel)
                    m_Plan.beyondRange.store(true, std::memory_order_relaxed);
                continue;
            }
            const std::int16_t* t = tile + p.tileOffset;
            BySide(n, [&](auto side) {
                if (!PutBlock<decltype(side)::value>(level, t, p.tilePitch, out, m_RowWidth))
                    m_Plan.beyondRange.store(true, std::memory_order_relaxed);
            });
        }
    }

    // A block's samples plus its DC level, summed whole and limited to the
    // sample range once, as pixels of its plane; false when a sum lies
    // where libjpeg's range limit wraps, or an AC part was too large to
    // hold.
    template <int N>
    static bool PutBlock(int level, const std::int16_t* t, int tilePitch, std::uint8_t* out,
                         int rowWidth)
    {
        // A sample grows with its AC part (the shift rounds down), so the
        // block's lowest and highest samples are those of its lowest and
        // highest AC parts.
        int acLow = INT_MAX, acHigh = INT_MIN;
        for (int y = 0; y < N; ++y, out += rowWidth, t += tilePitch)
#pragma GCC unroll 8
            for (int x = 0; x < N; ++x) {
                const int ac = t[x];
                out[x] = Clamp8((level + ac) >> kSampleBits);
                acLow = std::min(acLow, ac);
                acHigh = std::max(acHigh, ac);
            }
        return ((level + acLow) >> kSampleBits) >= kLowestLevel &&
               ((level + acHigh) >> kSampleBits) <= kHighestLevel && acLow > -kSaturated &&
               acHigh < kSaturated;
    }

    // Colours MCU row my from what was put.
    void Finish(int my)
    {
        static const YccTables tables;
        const Frame& f = m_Plan.frame;
        std::uint8_t* wide =
            m_Buffer.data() + std::size_t(3 * m_Plan.mcuHeight) * std::size_t(m_RowWidth);
        for (int ty = 0; ty < m_Plan.mcuHeight; ++ty) {
            const int y = my * m_Plan.mcuHeight + ty;
            if (y >= m_Height)
                break;
            std::array<const std::uint8_t*, 3> sample{};
            for (int c = 0; c < f.count; ++c) {
                const Component& comp = f.comp[std::size_t(c)];
                const std::uint8_t* row = m_Plane[std::size_t(c)] + std::ptrdiff_t(ty) * m_RowWidth;
                sample[std::size_t(c)] = row;
                if (comp.upsample) {
                    std::uint8_t* w = wide + (c - 1) * m_RowWidth;
                    Widen(row, comp.validWidth, m_Plan.eighths > 1, w);
                    sample[std::size_t(c)] = w;
                }
            }
            std::uint8_t* out = m_Rgb + std::ptrdiff_t(y) * m_Pitch;
            if (f.count == 1) {
                for (int x = 0; x < m_Width; ++x, out += 3)
                    out[0] = out[1] = out[2] = sample[0][x];
                continue;
            }
            const std::uint8_t *ys = sample[0], *cb = sample[1], *cr = sample[2];
            for (int x = 0; x < m_Width; ++x, out += 3) {
                const int l = ys[x];
                out[0] = Clamp8(l + tables.crR[cr[x]]);
                out[1] = Clamp8(l + ((tables.cbG[cb[x]] + tables.crG[cr[x]]) >> 16));
                out[2] = Clamp8(l + tables.cbB[cb[x]]);
            }
        }
    }

private:
    const Plan& m_Plan;
    std::uint8_t* m_Rgb;
    std::ptrdiff_t m_Pitch;
    int m_Width, m_Height, m_RowWidth;
    std::vector<std::uint8_t> m_Buffer;
    std::array<std::uint8_t*, 3> m_Plane{};
};

// Colours the MCU rows [first, last) that are not done from the runs'
// MCUs.
void Colour(const Plan& plan, const std::vector<Run>& runs, const std::vector<char>& done,
            Painter& painter, int first, int last)
{
    std::size_t r = 0;
    for (int my = first; my < last; ++my) {
        if (done[std::size_t(my)])
            continue;
        std::int64_t m = std::int64_t(my) * plan.mcusX;
        for (int mx = 0; mx < plan.mcusX; ++mx, ++m) {
            while (r + 1 < runs.size() && runs[r + 1].place <= m)
                ++r;
            const Run& run = runs[r];
            const std::size_t index = run.first + std::size_t(m - run.place);
            painter.Put(mx, run.dcs.data() + index * std::size_t(plan.blocks),
                        run.tiles.data() + index * std::size_t(plan.tileSize), run.offset);
        }
        painter.Finish(my);
    }
}

// A run read from the start of an MCU row, which colours each row it
// completes as it goes and keeps only the MCUs of a row it has not.
struct Direct
{
    Direct(Painter p, std::vector<char>& rows, std::int64_t first)
        : painter(std::move(p)), done(rows), base(first)
    {
    }

    Painter painter;
    std::vector<char>& done;
    std::int64_t base; // the picture's MCU of the first MCU held

    // After each MCU decoded into run.
    void Decoded(const Plan& plan, Run& run)
    {
        if (run.held < std::size_t(plan.mcusX))
            return;
        const int my = int(base / plan.mcusX);
        for (int mx = 0; mx < plan.mcusX; ++mx)
            painter.Put(mx, run.dcs.data() + std::size_t(mx) * std::size_t(plan.blocks),
                        run.tiles.data() + std::size_t(mx) * std::size_t(plan.tileSize),
                        run.offset);
        painter.Finish(my);
        done[std::size_t(my)] = 1;
        base += plan.mcusX;
        run.held = 0;
    }
};

// --- Putting the runs together -------------------------------------------

// Whether the picture's last MCU, ending at bit `last`, leaves no byte of
// the data unread: bits after it up to the byte's end are padding, a whole
// byte more is data libjpeg warns about.
bool EndsTheData(const Data& d, std::uint64_t last)
{
    return last <= std::uint64_t(d.size) * 8 && (last + 7) / 8 == d.size;
}

// Where the MCU a run holds at `index` (in its dcs and tiles) ends, when it
// is one of the last it decoded; otherwise more than a few MCUs were read
// after it, and the answer is the data's end and a bit.
std::uint64_t EndOf(const Data& d, const Run& run, std::size_t index)
{
    const std::size_t decoded = index + run.decoded - run.held;
    if (decoded >= run.decoded || run.decoded - decoded > Run::kEnds)
        return std::uint64_t(d.size) * 8 + 1;
    return run.ends[decoded % Run::kEnds];
}

// Places the guessed runs after the exact first one: reading on from the
// end of each placed run until an MCU begins where the next run has one.
// A run it never meets is passed over, its MCUs read again. False when the
// picture's MCUs are not all read from the data, a bad code stands among
// them, or data is left after the last.
bool Join(const Plan& plan, const Data& d, std::vector<Run>& runs)
{
    const std::uint64_t end = std::uint64_t(d.size) * 8;
    std::size_t at = 0; // the run being read on
    std::int64_t placed = runs[0].place + std::int64_t(runs[0].count);
    // Where the picture's last MCU ends, once it is placed.
    std::uint64_t last = placed == plan.mcus ? runs[0].stop : end + 1;
    for (std::size_t next = 1; next <= runs.size() && placed < plan.mcus;) {
        Run& run = runs[at];
        if (next < runs.size()) {
            Run& guess = runs[next];
            const std::uint64_t bit = run.stop;
            const auto found = std::lower_bound(guess.starts.begin(), guess.starts.end(), bit);
            if (found == guess.starts.end()) {
                // Passed by: never the picture's.
                guess.count = 0;
                ++next;
                continue;
            }
            if (*found == bit) {
                const std::size_t j = std::size_t(found - guess.starts.begin());
                guess.first = j;
                guess.place = placed;
                guess.count =
                    std::min<std::size_t>(guess.decoded - j, std::size_t(plan.mcus - placed));
                // From here the true reading is this one: a bad code it met
                // among the picture's MCUs is the file's. (One met right
                // after its last MCU is met again by reading on from its
                // stop.)
                for (const std::size_t r : guess.resumed)
                    if (r > j && r < j + guess.count)
                        return false;
                for (int c = 0; c < plan.frame.count; ++c)
                    guess.offset[std::size_t(c)] = run.predictor[std::size_t(c)] +
                                                   run.offset[std::size_t(c)] -
                                                   guess.predictors[j][std::size_t(c)];
                placed += std::int64_t(guess.count);
                if (placed == plan.mcus)
                    last = EndOf(d, guess, j + guess.count - 1);
                at = next++;
                continue;
            }
        }
        // Read one more MCU of this run, from where its last one ended.
        Bits bits;
        bits.Start(d, std::size_t(run.stop / 8));
        bits.Skip(int(run.stop % 8));
        if (run.stop >= end || !DecodeMcu(plan, bits, run))
            return false;
        run.stop = bits.Position();
        ++run.count;
        ++placed;
        if (next == runs.size() && placed < plan.mcus) {
            // No run left to meet: read the rest here.
            while (placed < plan.mcus) {
                if (bits.Position() >= end || !DecodeMcu(plan, bits, run))
                    return false;
                ++run.count;
                ++placed;
            }
            run.stop = bits.Position();
        }
        if (placed == plan.mcus)
            last = run.stop;
    }
    return placed == plan.mcus && EndsTheData(d, last);
}

} // namespace

bool JpegSplitTakes(std::span<const std::uint8_t> jpeg, int eighths)
{
    Frame frame;
    return ReadFrame(jpeg, eighths, frame);
}

namespace {

// DecodeJpegSplit, or DecodeJpegSplitInPlace where `writable` is jpeg's
// bytes, with room after them.
bool Decode(std::span<const std::uint8_t> jpeg, std::uint8_t* writable, int eighths,
            std::uint8_t* rgb, std::ptrdiff_t pitch, int width, int height, int threads)
{
    try {
        Plan plan;
        plan.eighths = eighths;
        if (!ReadFrame(jpeg, eighths, plan.frame))
            return false;
        const Frame& f = plan.frame;
        if (width != int((std::int64_t(f.width) * eighths + 7) / 8) ||
            height != int((std::int64_t(f.height) * eighths + 7) / 8) || !rgb ||
            pitch < std::ptrdiff_t(width) * 3)
            return false;
        MakePlan(plan);
        Data d;
        UnclearedBytes own;
        std::optional<InPlace> inPlace;
        if (writable)
            inPlace.emplace(writable + f.data, jpeg.size() - f.data);
        if (!Unstuff(jpeg, f.data, f.restart > 0, d, own, inPlace ? &*inPlace : nullptr))
            return false;
        if (threads <= 0)
            threads = threading::ThreadCores();
        // Pieces of at least 64 KiB of data.
        const int pieces =
            int(std::clamp<std::int64_t>(std::int64_t(d.size >> 16), 1, std::max(1, threads)));
        std::vector<Run> runs;
        // MCU rows coloured while their runs were read.
        std::vector<char> done(std::size_t(plan.mcusY), 0);
        if (f.restart > 0) {
            // Cut at restart markers: each piece is whole intervals, and each
            // interval starts at its marker with the predictors at zero.
            const std::int64_t intervals = (plan.mcus + f.restart - 1) / f.restart;
            if (std::int64_t(d.restarts.size()) != intervals - 1)
                return false;
            const int n = int(std::min<std::int64_t>(pieces, intervals));
            runs.resize(std::size_t(n));
            std::vector<char> ok(std::size_t(n), 0);
            threading::ParallelItems(n, [&](int i) {
                const std::int64_t from = intervals * i / n, to = intervals * (i + 1) / n;
                Run& run = runs[std::size_t(i)];
                try {
                    std::optional<Direct> direct;
                    if (from * f.restart % plan.mcusX == 0)
                        direct.emplace(Painter(plan, rgb, pitch, width, height), done,
                                       from * f.restart);
                    bool good = true;
                    for (std::int64_t k = from; k < to && good; ++k) {
                        const std::size_t start = k == 0 ? 0 : d.restarts[std::size_t(k - 1)];
                        const std::size_t stop =
                            k + 1 < intervals ? d.restarts[std::size_t(k)] : d.size;
                        const std::int64_t count =
                            std::min<std::int64_t>(f.restart, plan.mcus - k * f.restart);
                        run.predictor = {};
                        Bits bits;
                        bits.Start(d, start);
                        // An interval's MCUs never run past its marker:
                        // no more are read than its bits can hold.
                        for (std::int64_t m = 0; m < count && good; ++m) {
                            good = DecodeMcu(plan, bits, run) &&
                                   bits.Position() <= std::uint64_t(stop) * 8;
                            if (good && direct)
                                direct->Decoded(plan, run);
                        }
                        // The interval's bits end in its last byte before the
                        // marker (or the data's end): more or fewer is damage.
                        const std::uint64_t end = bits.Position();
                        good = good && end <= std::uint64_t(stop) * 8 && (end + 7) / 8 == stop;
                    }
                    run.first = 0;
                    run.place = direct ? direct->base : from * f.restart;
                    run.count = run.held;
                    ok[std::size_t(i)] = good;
                } catch (const std::bad_alloc&) {
                }
            });
            if (std::find(ok.begin(), ok.end(), 0) != ok.end())
                return false;
        } else {
            runs.resize(std::size_t(pieces));
            std::vector<char> ok(std::size_t(pieces), 0);
            // Each guessed piece's stores for the MCUs it may hold: its share
            // of the picture, and never more than its bits can hold.
            const std::size_t share = std::size_t(plan.mcus / pieces + 1);
            threading::ParallelItems(pieces, [&](int i) {
                const std::size_t from = d.size * std::size_t(i) / std::size_t(pieces);
                const std::size_t to = d.size * std::size_t(i + 1) / std::size_t(pieces);
                try {
                    if (i == 0) {
                        Run& run = runs[0];
                        Direct direct(Painter(plan, rgb, pitch, width, height), done, 0);
                        Bits bits;
                        bits.Start(d, 0);
                        run.dcs.resize(std::size_t(plan.mcusX) * std::size_t(plan.blocks));
                        run.tiles.resize(std::size_t(plan.mcusX) * std::size_t(plan.tileSize));
                        const std::uint64_t end = std::uint64_t(to) * 8;
                        bool good = true;
                        while (good && bits.Position() < end &&
                               std::int64_t(run.decoded) < plan.mcus) {
                            good = DecodeMcu(plan, bits, run);
                            if (good)
                                direct.Decoded(plan, run);
                        }
                        run.stop = bits.Position();
                        run.first = 0;
                        run.place = direct.base;
                        run.count = run.held;
                        ok[0] = good;
                    } else {
                        DecodeGuessed(plan, d, from, std::uint64_t(to) * 8,
                                      std::min(share, McusIn(plan, std::uint64_t(to - from) * 8)),
                                      runs[std::size_t(i)]);
                        ok[std::size_t(i)] = 1;
                    }
                } catch (const std::bad_alloc&) {
                }
            });
            if (std::find(ok.begin(), ok.end(), 0) != ok.end() || !Join(plan, d, runs))
                return false;
        }
        // Runs in the picture's order; those never placed are dropped.
        std::erase_if(runs, [](const Run& r) { return r.count == 0; });
        // Every MCU once: in a row done, or in the runs one after another.
        std::int64_t next = 0;
        for (const Run& run : runs) {
            while (next < run.place && next % plan.mcusX == 0 &&
                   done[std::size_t(next / plan.mcusX)])
                next += plan.mcusX;
            if (next != run.place)
                return false;
            next += std::int64_t(run.count);
        }
        while (next < plan.mcus && next % plan.mcusX == 0 && done[std::size_t(next / plan.mcusX)])
            next += plan.mcusX;
        if (next != plan.mcus)
            return false;
        threading::ParallelRows(plan.mcusY, [&](int first, int last) {
            Painter painter(plan, rgb, pitch, width, height);
            Colour(plan, runs, done, painter, first, last);
        });
        return !plan.beyondRange.load();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool DecodeJpegSplit(std::span<const std::uint8_t> jpeg, int eighths, std::uint8_t* rgb,
                     std::ptrdiff_t pitch, int width, int height, int threads)
{
    return Decode(jpeg, nullptr, eighths, rgb, pitch, width, height, threads);
}

bool DecodeJpegSplitInPlace(std::span<std::uint8_t> file, std::size_t size, int eighths,
                            std::uint8_t* rgb, std::ptrdiff_t pitch, int width, int height,
                            int threads)
{
    if (size > file.size() || file.size() - size < kJpegSplitRoom)
        return false;
    return Decode(file.first(size), file.data(), eighths, rgb, pitch, width, height, threads);
}

} // namespace mzrImage
