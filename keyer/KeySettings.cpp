/*
 * Turns a key's state into a line-based settings text and back, and keeps the list of applied
 * operations. The formatter writes its lines in a fixed order and the parser asks for them in that
 * same order through a small line reader, so a change to one side needs the matching change in the
 * other. The reader checks syntax and ranges as it goes, and a refusal leaves by exception before
 * any settings are returned.
 */
#include "keyer/KeySettings.h"

#include "keyer/Operation.h"
#include "platform/com/Unknown.h"

#include <algorithm>
#include <charconv>

namespace keyer {

namespace {

constexpr std::string_view Magic = "keyer";
constexpr std::int32_t Version = 1;

// Puts the blank in front of the number, so a key followed by calls to this gives "keyer 1" with
// no trailing blank, which the reader would refuse. The longest 64-bit value takes 20 characters,
// so the buffer cannot run short.
void AppendNumber(std::string& out, std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.push_back(' ');
    out.append(buffer, result.ptr);
}

template <std::size_t N>
void AppendLine(std::string& out, std::string_view key, const std::array<std::int32_t, N>& values)
{
    out.append(key);
    for (std::int32_t v : values)
        AppendNumber(out, v);
    out.push_back('\n');
}

// Reads the text line by line, each a key and whole numbers split by single
// blanks; every refusal names the line.
class Reader
{
public:
    // Holds views into the caller's text, not a copy, so the text must outlive the reader.
    explicit Reader(std::string_view text) : m_Rest(text) {}

    // The next line's numbers, after checking that its key is `key`.
    void Line(std::string_view key, std::size_t count)
    {
        NextLine();
        const std::size_t blank = m_Line.find(' ');
        const std::string_view found = m_Line.substr(0, blank);
        if (found != key)
            Fail("'" + std::string(key) + "' expected");
        m_Numbers.clear();
        std::string_view rest = blank == std::string_view::npos ? "" : m_Line.substr(blank);
        while (!rest.empty()) {
            // A lone blank at the end of the line fails here. A doubled blank passes this test but
            // fails below, because from_chars does not skip leading blanks.
            if (rest[0] != ' ' || rest.size() < 2)
                Fail("numbers are separated by one blank");
            rest.remove_prefix(1);
            std::int64_t value = 0;
            const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            if (result.ec != std::errc() ||
                (result.ptr != rest.data() + rest.size() && *result.ptr != ' '))
                Fail("not a whole number");
            rest.remove_prefix(std::size_t(result.ptr - rest.data()));
            // Checked before storing, so an overlong line is refused at its first surplus number.
            if (m_Numbers.size() == count)
                Fail("more than " + std::to_string(count) + " numbers");
            m_Numbers.push_back(value);
        }
        if (m_Numbers.size() != count)
            Fail(std::to_string(count) + " numbers expected");
    }
    // The rest of a line whose count comes first: "key n v1 ... vk".
    std::string_view NextKey()
    {
        // Peeks: the line stays pending, so the following Line call reads this same line again
        // instead of moving on.
        NextLine();
        m_Pending = true;
        return m_Line.substr(0, m_Line.find(' '));
    }
    std::int64_t Number(std::size_t i, std::int64_t low, std::int64_t high) const
    {
        // The index is not checked here; it must be below the count given to the last Line call.
        const std::int64_t v = m_Numbers[i];
        if (v < low || v > high)
            Fail("a number outside " + std::to_string(low) + " to " + std::to_string(high));
        return v;
    }
    const std::vector<std::int64_t>& Numbers() const { return m_Numbers; }
    std::string_view Raw() const { return m_Line; }
    // Takes the line NextKey looked at without reading it.
    void Skip() { m_Pending = false; }
    void End()
    {
        if (!m_Rest.empty())
            Fail("text after the last line");
    }
    [[noreturn]] void Fail(const std::string& what) const
    {
        ThrowKeyerError(KEYER_E_BADSETTINGS, "The keying settings cannot be read: line " +
                                                 std::to_string(m_Number) + ": " + what);
    }

private:
    void NextLine()
    {
        if (m_Pending) {
            m_Pending = false;
            return;
        }
        ++m_Number;
        if (m_Rest.empty())
            Fail("the text ends early");
        const std::size_t end = m_Rest.find('\n');
        m_Line = m_Rest.substr(0, end);
        // A final line gives the same empty rest with or without its newline, so both forms end
        // cleanly.
        m_Rest = end == std::string_view::npos ? "" : m_Rest.substr(end + 1);
        if (!m_Line.empty() && m_Line.back() == '\r')
            m_Line.remove_suffix(1);
    }

    std::string_view m_Rest;
    std::string_view m_Line;
    int m_Number = 0;
    bool m_Pending = false;
    std::vector<std::int64_t> m_Numbers;
};

template <std::size_t N>
void ReadArray(Reader& in, std::string_view key, std::array<std::int32_t, N>& out,
               std::int64_t high)
{
    in.Line(key, N);
    // The range check comes before the narrowing to 32 bits, so high must itself fit in 32 bits.
    for (std::size_t i = 0; i < N; ++i)
        out[i] = std::int32_t(in.Number(i, 0, high));
}

} // namespace

void ThrowKeyerError(HRESULT hr, std::string description)
{
    throw ComError(hr, GUID_NULL, KeyerErrorSource, std::move(description));
}

KeySettings::KeySettings()
{
    // Both shells start at radius 0, which the parser refuses once a background is set; the outer
    // radii must be raised above the inner ones before the state is written out.
    inner.fill(0);
    outer.fill(0);
    spill.fill(SpillGainDefault);
}

void KeySettings::Remember(std::int32_t operation)
{
    // The total keeps growing while the list drops its oldest entry: after 65 calls the count is
    // 65 and the list holds the 2nd to 65th codes.
    ++operationCount;
    operations.push_back(operation);
    if (operations.size() > RememberedOperations)
        operations.erase(operations.begin());
}

std::string FormatKeySettings(const KeySettings& s)
{
    std::string out(Magic);
    AppendNumber(out, Version);
    out += "\nalgorithm";
    AppendNumber(out, s.algorithm);
    out += "\nspill-replace";
    AppendNumber(out, s.spillMode);
    AppendNumber(out, s.spillColor);
    out += '\n';
    if (s.hasBackground) {
        AppendLine(out, "background", s.background);
        AppendLine(out, "inner", s.inner);
        AppendLine(out, "outer", s.outer);
        AppendLine(out, "spill", s.spill);
    } else {
        // Shells and spill gains are not written without a background, so they read back as the
        // constructor's defaults.
        out += "background none\n";
    }
    out += "operations";
    AppendNumber(out, s.operationCount);
    for (std::int32_t op : s.operations)
        AppendNumber(out, op);
    out += '\n';
    return out;
}

KeySettings ParseKeySettings(std::string_view text)
{
    KeySettings s;
    if (text.empty())
        return s;
    if (text.size() > MaxSettingsText)
        ThrowKeyerError(E_INVALIDARG, "The keying settings are longer than " +
                                          std::to_string(MaxSettingsText) + " characters");
    Reader in(text);
    if (in.NextKey() != Magic)
        in.Fail("not keying settings");
    in.Line(Magic, 1);
    if (in.Numbers()[0] != Version)
        in.Fail("version " + std::to_string(in.Numbers()[0]) + " is not known");
    in.Line("algorithm", 1);
    s.algorithm = std::int32_t(in.Number(0, AlgorithmShells, AlgorithmDifference));
    in.Line("spill-replace", 2);
    s.spillMode = std::int32_t(in.Number(0, SpillComplement, SpillDefocus));
    s.spillColor = std::int32_t(in.Number(1, -1, 0xFFFFFF));
    if (in.NextKey() == "background" && in.Raw() == "background none") {
        // This line has no numbers to read, so the peeked line is dropped by hand; otherwise the
        // next NextKey would return it again.
        in.Skip();
    } else {
        s.hasBackground = true;
        ReadArray(in, "background", s.background, 1000);
        ReadArray(in, "inner", s.inner, RadiusMax);
        ReadArray(in, "outer", s.outer, RadiusMax);
        ReadArray(in, "spill", s.spill, SpillGainMax);
        // Equal radii are refused too, since they leave no width for the matte to rise in: inner
        // 300 needs an outer of at least 301.
        for (int i = 0; i < ShellBins; ++i)
            if (s.outer[std::size_t(i)] <= s.inner[std::size_t(i)])
                in.Fail("an outer shell inside its inner shell");
    }
    in.NextKey();
    // This line's length varies, so its blanks give the count to expect: "operations 2 3 4" has
    // three, one for the total and two for codes. Line then verifies the spacing and the numbers
    // themselves.
    const std::size_t count = std::count(in.Raw().begin(), in.Raw().end(), ' ');
    if (count < 1 || count > RememberedOperations + 1)
        in.Fail("1 to " + std::to_string(RememberedOperations + 1) + " numbers expected");
    in.Line("operations", count);
    s.operationCount = in.Number(0, 0, std::int64_t(1) << 53);
    // Fewer codes than the total are accepted, as older ones may have been dropped; a total of 1
    // with two codes is refused.
    if (std::int64_t(count - 1) > s.operationCount)
        in.Fail("more operations listed than counted");
    for (std::size_t i = 1; i < count; ++i)
        s.operations.push_back(std::int32_t(in.Number(i, OpAutoCompute, OpGarbageArea)));
    in.End();
    return s;
}

} // namespace keyer
