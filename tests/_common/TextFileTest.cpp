#include "TextFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& path, int max = -1)
{
    TextFile file;
    EXPECT_TRUE(file.Open(path));
    std::vector<std::string> lines;
    std::string line;
    while (ReadTextLine(file, line, max))
        lines.push_back(line);
    EXPECT_FALSE(file.Failed());
    return lines;
}

} // namespace

TEST(TextFile, LinesInEachFormOnDisk)
{
    using namespace std::string_literals;
    using Lines = std::vector<std::string>;
    struct Case
    {
        const char* name;
        std::string bytes;
        int max;
        Lines lines;
    } cases[] = {
        {"line ends", "a\r\nb\rc\nd", -1, Lines{"a", "b", "c", "d"}},
        {"empty lines", "\n\r\n\n", -1, Lines{"", "", ""}},
        {"empty file", "", -1, Lines{}},
        {"last line with end", "x\n", -1, Lines{"x"}},
        {"utf-8 with mark",
         "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
         "e\n",
         -1,
         Lines{"Gr\xC3\xBC\xC3\x9F"
               "e"}},
        {"utf-8 without mark",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         -1,
         Lines{"Gr\xC3\xBC\xC3\x9F"
               "e"}},
        {"windows-1252",
         "Gr\xFC\xDF"
         "e\r\n\x80",
         -1,
         Lines{"Gr\xC3\xBC\xC3\x9F"
               "e",
               "\xE2\x82\xAC"}},
        // A mark before bytes that are no UTF-8 does not let them through.
        {"mark before windows-1252",
         "\xEF\xBB\xBFGr\xFC\xDF"
         "e",
         -1,
         Lines{"Gr\xC3\xBC\xC3\x9F"
               "e"}},
        // UTF-16 by its mark, as spreadsheets save "Unicode text"; a character
        // beyond the first plane comes from its two units, a lone surrogate
        // reads as U+FFFD and an odd last byte is dropped.
        {"utf-16 little-endian", "\xFF\xFEG\0r\0\xFC\0\r\0\n\0\x3D\xD8\x00\xDE\t\0\xAC\x20"s, -1,
         Lines{"Gr\xC3\xBC", "\xF0\x9F\x98\x80\t\xE2\x82\xAC"}},
        {"utf-16 big-endian", "\xFE\xFF\0G\0r\0\xFC\0\n"s, -1, Lines{"Gr\xC3\xBC"}},
        {"utf-16 lone surrogate, odd end",
         "\xFF\xFE\x3D\xD8"
         "A\0B"s,
         -1,
         Lines{"\xEF\xBF\xBD"
               "A"}},
        {"limit", "abcdef\r\ngh", 3, Lines{"abc", "gh"}},
        {"limit counts characters", "\xC3\xBC\xC3\xBC\xC3\xBC\n", 2, Lines{"\xC3\xBC\xC3\xBC"}},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("t.txt");
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(ReadLines(path, c.max), c.lines) << c.name;
    }
}

TEST(TextFile, CharactersAndErrors)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("c.txt");
    std::ofstream(path, std::ios::binary) << "a\rb\r\n";
    TextFile file;
    EXPECT_FALSE(file.Open(dir.file("missing")));
    ASSERT_TRUE(file.Open(path));
    EXPECT_FALSE(file.IsWindows1252());
    for (int expected : {int('a'), int('\n'), int('b'), int('\n'), -1})
        EXPECT_EQ(ReadTextChar(file), expected);

    // A file that is UTF-8 only up to a late byte is still Windows-1252 as a whole.
    std::ofstream(path, std::ios::binary) << std::string(100000, 'a') << "\xE9";
    ASSERT_TRUE(file.Open(path));
    EXPECT_TRUE(file.IsWindows1252());
}
