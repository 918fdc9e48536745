/*
 * Checks the PDF writer from the bottom up: how values and numbers become text, how content
 * streams gather operators and are deflated, and how CPdf lays out objects, images and the
 * cross-reference table. CPdf hands out object numbers as things are added, and its file gets its
 * name on Finish, or in the destructor when neither Finish nor Abort was called and no write has
 * failed; the tests read the file back after that. Many expected texts are complete objects, so a
 * changed line end, key order or numbering shows at once.
 */
#include "Velmor/print/Pdf.h"

#include "MyException.h"
#include "PdfTestSupport.h"
#include "TestSupport.h"
#include "FolderSyncFails.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace pdftest;
using testsupport::TempDir;

// The value as written with the indent into the file's or a content stream's
// number format.
std::string Written(const PdfValue& v, int indent = 1,
                    PdfOutput::NumberFormat format = PdfOutput::NumberFormat::OneDecimal)
{
    // Gathers the bytes in memory. The inherited constructor takes the number format, since a
    // value finds the format in the output it is written to and not in an argument of Write.
    struct Out : PdfOutput
    {
        using PdfOutput::PdfOutput;
        void Write(const void* d, std::size_t n) override
        {
            text.append(static_cast<const char*>(d), n);
        }
        std::int64_t Position() const override { return std::int64_t(text.size()); }
        std::string text;
    } out(format);
    v.Write(out, indent);
    return out.text;
}

// zlib's stream of no bytes at its default level.
const std::string kEmptyDeflated("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);

std::string Inflate(const std::string& packed, std::size_t size)
{
    std::string plain(size, '\0');
    // Goes in as the room in plain and comes back as the length written. A size too small for the
    // data makes uncompress fail instead of cutting it off.
    uLongf n = plain.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &n,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    plain.resize(n);
    return plain;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs call, which opens the FIFO; an open that waits for the FIFO's other
// end is released after a few seconds by opening both ends, and answers true.
bool BlocksOnFifo(const std::string& fifo, const std::function<void()>& call)
{
    std::atomic<bool> done = false, blocked = false;
    // Written by the watchdog and read here after the join, so it needs no lock; the two flags
    // cross threads while both run and are atomic.
    int ends[2] = {-1, -1};
    std::thread watchdog([&] {
        // 300 rounds of 10 ms give the call about three seconds, and a call that returns early
        // ends the wait within one round.
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done)
            return;
        blocked = true;
        // Kept open until the call is over: a writer finds a reader.
        ends[0] = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A non-blocking open for writing fails when the FIFO has no reader, so the read end has
        // to be opened first.
        ends[1] = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    });
    call();
    // Set before the join; otherwise the watchdog would wait out its time and report a call that
    // had long returned as blocked.
    done = true;
    watchdog.join();
    for (int fd : ends)
        if (fd >= 0)
            ::close(fd);
    return blocked;
}

// Runs body in a child process whose files may not grow beyond limit bytes,
// which a write sees as a full disk (EFBIG); answers what body reports ("" when
// all went as it expected) or how the child ended.
std::string WithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body)
{
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return "no pipe";
    // The child works on its own copy of the memory, so its report comes back through the pipe.
    // The pipe is read after the child has ended, so a report has to fit into the pipe's buffer.
    const int code = testsupport::RunWithFileSizeLimit(limit, [&] {
        ::close(pipefd[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = e.what();
        }
        (void)!::write(pipefd[1], report.data(), report.size());
        // The child ends with 0 even when body found something wrong: the report carries that, and
        // the exit code is kept for a child that died or ran without a limit.
        return 0;
    });
    ::close(pipefd[1]);
    std::string report;
    char buf[256];
    // The read ends when no write end is open any more, which is why this process closed its own
    // copy before the loop.
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
        report.append(buf, std::size_t(n));
    ::close(pipefd[0]);
    if (code != 0)
        report += " (the child ended abnormally or had no limit)";
    return report;
}

// --- values and dictionaries ------------------------------------------------

TEST(PdfValueTest, EachKindIsWrittenAsPdfSyntax)
{
    struct Case
    {
        const char* name;
        PdfValue value;
        std::string text;
    };
    PdfDictionary oneLine("Font");
    oneLine.Set("Size", PdfValue(12));
    // Special bytes of a name become a number sign and two hex digits: the blank 0x20 gives #20,
    // the slash #2F, and a letter of two UTF-8 bytes two such groups. The number sign itself has
    // to be written as #23, or the digits after it would be read as a code. Strings use a
    // backslash instead.
    const Case cases[] = {
        {"null writes nothing", PdfValue(), ""},
        {"bool", PdfValue(false), "false"},
        {"negative integer", PdfValue(-42), "-42"},
        {"real in the file", PdfValue(0.04), "0.04"},
        {"backslash doubled, slash kept", PdfValue::MakeString("a\\b/c"), "(a\\\\b/c)"},
        {"unbalanced parenthesis escaped", PdfValue::MakeString("x(1.jpg"), "(x\\(1.jpg)"},
        {"carriage return escaped, line feed kept", PdfValue::MakeString("a\rb\nc"), "(a\\rb\nc)"},
        {"name with a space, a slash and parentheses", PdfValue::MakeName("A B/C(D)"),
         "/A#20B#2FC#28D#29"},
        {"name with a number sign, a delimiter and bytes beyond ASCII",
         PdfValue::MakeName("F#1<\x7F\xC3\xA9"), "/F#231#3C#7F#C3#A9"},
        {"hex string", PdfValue::MakeHexString({0x0A, 0xFF}), "<0aff>"},
        {"array", PdfValue(std::vector<PdfValue>{PdfValue(1), PdfValue::MakeName("N")}),
         "[ 1 /N ]"},
        {"empty array", PdfValue(std::vector<PdfValue>{}), "[ ]"},
        {"dictionary inside an array on one line",
         PdfValue(std::vector<PdfValue>{PdfValue(oneLine)}), "[ << /Type /Font /Size 12 >> ]"},
        {"reference", PdfValue::MakeReference(7), "7 0 R"},
        {"empty dictionary at level 1", PdfValue(PdfDictionary()), "<<\r\n>>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.value), c.text) << c.name;
    // Level 0 keeps a dictionary on one line; the table above was written at level 1, where each
    // key gets its own line.
    EXPECT_EQ(Written(PdfValue(PdfDictionary()), 0), "<< >>");
    PdfDictionary keys;
    keys.Set("Img 1", PdfValue::MakeReference(3));
    // Keys are names too and go through the same escaping.
    EXPECT_EQ(Written(PdfValue(keys), 0), "<< /Img#201 3 0 R >>");
    // A zero byte has no escape in a name.
    ExpectThrowsCode([] { Written(PdfValue::MakeName(std::string("a\0b", 3))); }, E_INVALIDARG);
    EXPECT_EQ(Written(PdfValue(0.04), 0, PdfOutput::NumberFormat::Significant), "0.04");
}

TEST(PdfValueTest, DictionaryKeepsFirstPositionAndLastValueAndIndentsByLevel)
{
    PdfDictionary inner;
    inner.Set("A", PdfValue(1)).Set("Empty", PdfValue());
    PdfDictionary d("Page");
    d.Set("X", PdfValue(1)).Set("Inner", PdfValue(inner)).Set("X", PdfValue(2));
    // Type, X and Inner: setting X again replaces its value and adds no entry, so X also keeps its
    // place before Inner.
    EXPECT_EQ(d.Size(), 3u);
    EXPECT_EQ(Written(PdfValue(d)), "<<\r\n\t/Type /Page\r\n\t/X 2\r\n\t/Inner <<\r\n\t\t/A 1\r\n"
                                    "\t\t/Empty \r\n\t>>\r\n>>");
    PdfDictionary grown;
    // Asking for a missing key adds it with a null value, which is why the size is 1 afterwards.
    EXPECT_EQ(grown.At("Missing").GetKind(), PdfValue::Null);
    EXPECT_EQ(grown.Size(), 1u);
}

TEST(PdfValueTest, NumbersAreLocaleFreeAndNeverInExponentForm)
{
    using F = PdfOutput::NumberFormat;
    struct Case
    {
        double v;
        F format;
        const char* text;
    };
    // Significant rounds to six digits, so 1234567 becomes 1234570 and 123456.7 becomes 123457.
    // PDF numbers have no exponent form, so 1.5e-7 has to be spelled out as 0.00000015. Minus zero
    // loses its sign in both formats.
    const Case cases[] = {
        // The file's reals keep one decimal where that is exact, and else
        // the digits that read back as the same number.
        {612, F::OneDecimal, "612.0"},
        {1.5, F::OneDecimal, "1.5"},
        {-2, F::OneDecimal, "-2.0"},
        {0.25, F::OneDecimal, "0.25"},
        {0.04, F::OneDecimal, "0.04"},
        {1.0 / 3, F::OneDecimal, "0.3333333333333333"},
        {1e20, F::OneDecimal, "100000000000000000000.0"},
        {-0.0, F::OneDecimal, "0.0"},
        {612, F::Significant, "612"},
        {0.5, F::Significant, "0.5"},
        {1.0 / 3, F::Significant, "0.333333"},
        {-1.0 / 3, F::Significant, "-0.333333"},
        {0.04, F::Significant, "0.04"},
        {1e-5, F::Significant, "0.00001"},
        {1.5e-7, F::Significant, "0.00000015"},
        {1234567, F::Significant, "1234570"},
        {1e6, F::Significant, "1000000"},
        {123456.7, F::Significant, "123457"},
        {-0.0, F::Significant, "0"},
        {100, F::Significant, "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPdfReal(c.v, c.format), c.text) << c.v;
    // Neither value can be written as a PDF number, so formatting fails before any text exists.
    ExpectThrowsCode([] { FormatPdfReal(NAN, PdfOutput::NumberFormat::Significant); },
                     E_INVALIDARG);
    ExpectThrowsCode([] { FormatPdfReal(INFINITY, PdfOutput::NumberFormat::OneDecimal); },
                     E_INVALIDARG);
}

// --- content streams ----------------------------------------------------------

TEST(PdfContentStreamTest, OperatorsAreWrittenAsGiven)
{
    struct Case
    {
        const char* name;
        std::function<void(PdfContentStream&)> draw;
        std::string text;
    };
    // Turns count full circles, counter-clockwise: 0.25 has cosine 0 and sine 1, which gives 0 1
    // -1 0, and it must come out as whole numbers without rounding residue. Move and scale share
    // one cm and the turn follows in its own; a later cm works on the points first, so a picture
    // is turned before it is scaled and moved.
    const Case cases[] = {
        {"identity writes nothing", [](auto& c) { c.Transform(0, 0, 1, 1, 0); }, ""},
        {"quarter turn exactly", [](auto& c) { c.Transform(0, 0, 1, 1, 0.25); },
         "0 1 -1 0 0 0 cm\r\n"},
        {"move, scale and half turn", [](auto& c) { c.Transform(10, 20.5, 2, 3, 0.5); },
         "2 0 0 3 10 20.5 cm\r\n-1 0 0 -1 0 0 cm\r\n"},
        {"three quarters", [](auto& c) { c.Transform(0, 0, 1, 1, 0.75); }, "0 -1 1 0 0 0 cm\r\n"},
        {"eighth turn", [](auto& c) { c.Transform(0, 0, 1, 1, 0.125); },
         "0.707107 0.707107 -0.707107 0.707107 0 0 cm\r\n"},
        {"clip non-zero",
         [](auto& c) {
             c.Clip({{0, 0}, {10, 0}, {10, 5}}, true);
         },
         "0 0 m\r\n10 0 l\r\n10 5 l\r\nh\r\nW n\r\n"},
        {"clip even-odd",
         [](auto& c) {
             // A single point still makes a path and a clip, whose area is empty; without points
             // no operator is written and the clip stays as it was.
             c.Clip({{1, 2}}, false);
         },
         "1 2 m\r\nh\r\nW* n\r\n"},
        {"clip without points", [](auto& c) { c.Clip({}, false); }, ""},
        {"plain image only names it", [](auto& c) { c.DrawImage(9, 0, 0, 1, 1, 0); },
         "/Img1 Do\r\n"},
        {"placed image", [](auto& c) { c.DrawImage(9, 5, 6, 100, 50, 0.25); },
         "q\r\n100 0 0 50 5 6 cm\r\n0 1 -1 0 0 0 cm\r\n/Img1 Do\r\nQ\r\n"},
        {"soft mask without width", [](auto& c) { c.SetSoftMask(4, 1, 2, 0, 5, 0); }, ""},
        {"soft mask", [](auto& c) { c.SetSoftMask(4, 10, 20, 200, 100, 0.25); },
         "1 0 0 1 10 20 cm\r\n200 0 0 100 0 0 cm\r\n0 1 -1 0 0 0 cm\r\n/GS1 gs\r\n"
         "0 -1 1 0 0 0 cm\r\n0.005 0 0 0.01 0 0 cm\r\n1 0 0 1 -10 -20 cm\r\n"},
        {"mask wider than 10000 points in plain decimal",
         [](auto& c) { c.SetSoftMask(4, 0, 0, 20000, 1, 0); },
         "20000 0 0 1 0 0 cm\r\n/GS1 gs\r\n0.00005 0 0 1 0 0 cm\r\n"},
        {"state and raw bytes",
         [](auto& c) {
             c.SaveState();
             c.WriteRaw("0 g\r\n", 5);
             c.RestoreState();
         },
         "q\r\n0 g\r\nQ\r\n"},
    };
    // Each case gets a new stream, so its names start at Img1 and GS1. A soft mask undoes its own
    // steps in reverse after gs, since wrapping it in q and Q would drop the mask again. For 200 x
    // 100 the scales back are 0.005 and 0.01; a width of 0 has no such inverse, and nothing is
    // written for it.
    for (const Case& c : cases) {
        PdfContentStream content(100, 100);
        c.draw(content);
        EXPECT_EQ(content.Text(), c.text) << c.name;
    }
}

TEST(PdfContentStreamTest, ResourceNamesFollowFirstUse)
{
    PdfContentStream content(10, 10);
    EXPECT_EQ(content.ImageName(30), "Img1");
    // The object number plays no part in the name: 30 came first and stays Img1, although 10 and
    // 20 are smaller. Graphics states are counted apart from images.
    EXPECT_EQ(content.ImageName(10), "Img2");
    EXPECT_EQ(content.ImageName(20), "Img3");
    EXPECT_EQ(content.ImageName(30), "Img1");
    EXPECT_EQ(content.GStateName(10), "GS1");
    EXPECT_EQ(content.GStateName(10), "GS1");
}

TEST(PdfContentStreamTest, ContentIsDeflatedAndRecompressedWhenItGrows)
{
    PdfContentStream content(10, 10);
    EXPECT_TRUE(content.Compress());
    // No drawing is still a stream that inflates, to nothing.
    PdfTextOutput empty;
    content.Write(empty);
    EXPECT_EQ(empty.Text(), kEmptyDeflated);
    EXPECT_EQ(content.Length(), 8);
    content.DrawImage(1, 1, 2, 3, 4, 0);
    // Asking for the length here makes the stream pack what it has so far. The second image must
    // then lead to new packing and not to the kept result.
    const std::int64_t first = content.Length();
    content.DrawImage(2, 1, 2, 3, 4, 0.5);
    ASSERT_GT(content.Length(), first);

    PdfTextOutput out;
    content.Write(out);
    // The length stands in the stream's dictionary before the data, so it has to match the bytes
    // that Write puts out afterwards.
    ASSERT_EQ(std::int64_t(out.Text().size()), content.Length());
    EXPECT_EQ(Inflate(out.Text(), content.Text().size()), content.Text());
}

TEST(PdfContentStreamTest, RefusedNumbersLeaveNoPartOfTheirOperator)
{
    PdfContentStream content(10, 10);
    content.SaveState();
    // The bad number is the fourth argument, so an operator written number by number would already
    // have left three of them in the text.
    ExpectThrowsCode([&] { content.Transform(1, 2, 3, NAN, 0); }, E_INVALIDARG);
    ExpectThrowsCode([&] { content.Clip({{0, 0}, {INFINITY, 1}}, true); }, E_INVALIDARG);
    ExpectThrowsCode([&] { content.DrawImage(7, 1, 2, NAN, 1, 0); }, E_INVALIDARG);
    ExpectThrowsCode([&] { content.SetSoftMask(8, 1, 2, 3, 4, NAN); }, E_INVALIDARG);
    EXPECT_EQ(content.Text(), "q\r\n");
    // A refused call must not register its image or state either, or the page would list a
    // resource that no operator uses.
    EXPECT_TRUE(content.ImageNames().empty());
    EXPECT_TRUE(content.GStateNames().empty());
}

TEST(PdfContentStreamTest, ContentBeyondA32BitBufferSizeIsCompressedWhole)
{
    // 40 MB: the output size n * 110 / 100 + 12 no longer fits 32 bits.
    std::string text(40'000'000, 'q');
    // A digit at every 997th byte breaks the run of equal letters, so data that was cut or put
    // together at the wrong place would not compare equal.
    for (std::size_t i = 0; i < text.size(); i += 997)
        text[i] = char('0' + i % 10);
    // 40,000,000 * 110 is 4,400,000,000, above the 4,294,967,295 that an unsigned 32-bit number
    // holds, so the size has to be worked out in a wider type.
    const std::vector<std::uint8_t> packed = CompressBytes(text.data(), text.size(), -1);
    std::string plain(text.size(), '\0');
    uLongf size = plain.size();
    ASSERT_EQ(
        uncompress(reinterpret_cast<Bytef*>(plain.data()), &size, packed.data(), packed.size()),
        Z_OK);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 40 MB texts when they
    // differ.
    EXPECT_TRUE(plain == text);
}

TEST(PdfContentStreamTest, OneDeflaterServesStreamAfterStream)
{
    PdfDeflater deflater;
    // The sizes go up and down on purpose: a short text after 300000 bytes must not pick up
    // anything from the longer one.
    const std::string inputs[] = {"q\r\n/Img1 Do\r\nQ\r\n", "", std::string(300000, 'x'), "Q"};
    for (const std::string& text : inputs) {
        const std::vector<std::uint8_t> packed = deflater.Compress(text.data(), text.size());
        // Level -1 is zlib's default. The bytes must equal those of a single compression, so the
        // deflater has to start afresh for each stream.
        EXPECT_EQ(packed, CompressBytes(text.data(), text.size(), -1)) << text.size();
        EXPECT_EQ(Inflate(std::string(packed.begin(), packed.end()), text.size()), text);
    }
}

TEST(PdfContentStreamTest, CompressionFailureIsAnError)
{
    const char text[] = "q Q";
    // zlib takes levels 0 to 9 and -1, so it refuses 42.
    ExpectThrowsCode([&] { CompressBytes(text, 3, 42); }, E_FAIL);
}

// --- file structure --------------------------------------------------------------

std::string XrefEntry(std::size_t offset)
{
    char buf[32];
    // Ten digits, a blank, five digits, a blank, the letter and the line end make 20 bytes. A
    // cross-reference table needs entries of this fixed length, since readers find entry n by
    // multiplying.
    std::snprintf(buf, sizeof buf, "%010zu 00000 n\r\n", offset);
    return buf;
}

TEST(PdfFileTest, OnePageFileIsWrittenByteForByte)
{
    TempDir dir;
    const std::string path = dir.file("one.pdf");
    {
        CPdf pdf(path, 1.5);
        // Without a seed the identifier is random and no fixed text could be expected.
        pdf.SetIdSeed(1);
        PdfPageContent page(612, 792);
        pdf.AddPage(page);
        pdf.Finish();
    }
    const std::string objects[] = {
        "2 0 obj\r\n<<\r\n\t/Type /Page\r\n\t/Parent 1 0 R\r\n\t/MediaBox [ 0.0 0.0 612.0 792.0 ]"
        "\r\n\t/Resources <<\r\n\t\t/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\r\n\t>>\r\n"
        "\t/Contents 3 0 R\r\n>>\r\nendobj\r\n\r\n",
        "3 0 obj\r\n<<\r\n\t/Length 8\r\n\t/Filter /FlateDecode\r\n>>\r\nstream\r\n" +
            kEmptyDeflated + "\r\nendstream\r\nendobj\r\n\r\n",
        "1 0 obj\r\n<<\r\n\t/Type /Pages\r\n\t/Kids [ 2 0 R ]\r\n\t/Count 1\r\n>>\r\nendobj"
        "\r\n\r\n",
        "4 0 obj\r\n<<\r\n\t/Type /Catalog\r\n\t/Pages 1 0 R\r\n>>\r\nendobj\r\n\r\n",
    };
    std::string expected = "%PDF-1.5\r\n%\x7F\x80\x81\x82\r\n\r\n";
    std::size_t offsets[5] = {};
    // The page names its parent, so number 1 is reserved for the page tree before the page is
    // written. The tree itself can follow only when its kids are known, which is why 1 comes after
    // 2 and 3 in the file.
    const int numbers[] = {2, 3, 1, 4};
    for (int i = 0; i < 4; ++i) {
        offsets[numbers[i]] = expected.size();
        expected += objects[i];
    }
    expected += "\r\n";
    // Taken after the blank line, so that startxref leads to the first letter of xref.
    const std::size_t xref = expected.size();
    // Five entries for four objects: entry 0 is the head of the free list and has the generation
    // 65535.
    expected += "xref\r\n0 5\r\n0000000000 65535 f\r\n";
    for (int i = 1; i <= 4; ++i)
        expected += XrefEntry(offsets[i]);
    const std::string id = "<25eb8c48ff89cb854fc09081cc47edfc>";
    expected += "trailer\r\n<<\r\n\t/Size 5\r\n\t/Root 4 0 R\r\n\t/ID [ " + id + " " + id +
                " ]\r\n>>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF";
    EXPECT_EQ(testsupport::ReadFileBytes(path), expected);
    ExpectValidPdf(path);
}

TEST(PdfFileTest, ObjectsAndStreamsAreLaidOutAsGiven)
{
    TempDir dir;
    const std::string path = dir.file("objects.pdf");
    {
        CPdf pdf(path, 1.5);
        // Reserves the numbers 1 to 5, so that the objects below can refer to each other and be
        // written in any order.
        for (int i = 0; i < 5; ++i)
            pdf.AllocObject();
        PdfDictionary resources;
        resources.Set("ProcSet", PdfValue(PdfNames({"PDF", "Text", "ImageB", "ImageC", "ImageI"})));
        PdfDictionary page("Page");
        page.Set("Parent", PdfValue::MakeReference(3)).Set("Resources", PdfValue(resources));
        pdf.WriteObject(5, page);
        const char data[] = "abc";
        // The size is known beforehand, so the dictionary gets its length as a plain number.
        PdfMemorySource memory(data, 3);
        pdf.WriteStream(PdfDictionary(), memory, 1);
        struct Open : PdfStreamSource
        {
            void Write(PdfOutput& out) override { out << "xy"; }
        } open;
        PdfDictionary dict;
        // The 99 is not what ends up in the file: this source does not tell its size, so the entry
        // becomes a reference to object 6, which holds the 2 bytes counted while writing.
        dict.Set("Length", PdfValue(99)).Set("K", PdfValue(1));
        pdf.WriteStream(dict, open, 2);
        // Fills the remaining reserved numbers, so that each entry checked below has an object to
        // point at.
        pdf.WriteObject(4, PdfValue(0));
        pdf.WriteObject(3, PdfValue(0));
    }
    const std::string file = testsupport::ReadFileBytes(path);
    EXPECT_EQ(ObjectText(file, 5), "5 0 obj\r\n<<\r\n\t/Type /Page\r\n\t/Parent 3 0 R\r\n"
                                   "\t/Resources <<\r\n\t\t/ProcSet [ /PDF /Text /ImageB /ImageC"
                                   " /ImageI ]\r\n\t>>\r\n>>\r\nendobj");
    EXPECT_EQ(ObjectText(file, 1),
              "1 0 obj\r\n<<\r\n\t/Length 3\r\n>>\r\nstream\r\nabc\r\nendstream\r\nendobj");
    // An open length keeps the key's place and refers to an object after the stream.
    EXPECT_EQ(ObjectText(file, 2), "2 0 obj\r\n<<\r\n\t/Length 6 0 R\r\n\t/K 1\r\n>>\r\nstream"
                                   "\r\nxy\r\nendstream\r\nendobj");
    EXPECT_EQ(ObjectText(file, 6), "6 0 obj\r\n2\r\nendobj");
    EXPECT_LT(file.find("\n2 0 obj"), file.find("\n6 0 obj"));
    // Cross-reference offsets point at each number's first digit, startxref at "xref".
    const auto xref = file.find("xref\r\n");
    const auto startxref = file.rfind("startxref\r\n");
    EXPECT_EQ(std::stoul(file.substr(startxref + 11)), xref);
    // 1 to 5 were reserved above, 6 is the open length, and the page tree and the catalogue added
    // on closing are 7 and 8.
    for (std::uint32_t n = 1; n <= 8; ++n) {
        // "xref" with its line end takes 6 bytes and the line "0 9" takes 5; entry n then starts
        // 20 * n bytes on, and its first ten digits are the offset.
        const std::size_t offset = std::stoul(file.substr(xref + 6 + 5 + 20 * n, 10));
        EXPECT_EQ(file.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"),
                  0)
            << n;
    }
    ExpectValidPdf(path, false);
}

TEST(PdfFileTest, FinishingWithoutPagesWritesAValidFile)
{
    TempDir dir;
    const std::string path = dir.file("empty.pdf");
    {
        CPdf pdf(path, 1.5);
    } // the destructor finishes
    const std::string file = testsupport::ReadFileBytes(path);
    // The page tree and the catalogue are made on closing even though no page asked for them, and
    // get the numbers 1 and 2.
    EXPECT_NE(file.find("1 0 obj\r\n<<\r\n\t/Type /Pages\r\n\t/Kids [ ]\r\n\t/Count 0"),
              std::string::npos);
    EXPECT_NE(file.find("/Root 2 0 R"), std::string::npos);
    ExpectValidPdf(path, false);
}

TEST(PdfFileTest, IdentifierIsRandomUnlessSeeded)
{
    TempDir dir;
    auto id = [&](const std::string& name, std::optional<std::uint32_t> seed) {
        {
            CPdf pdf(dir.file(name), 1.5);
            if (seed)
                pdf.SetIdSeed(*seed);
        }
        ExpectValidPdf(dir.file(name), false);
        const std::string file = testsupport::ReadFileBytes(dir.file(name));
        const auto at = file.find("/ID [ <");
        // The text searched for is 7 characters long, and the identifier behind it is 16 bytes
        // written as 32 hex digits.
        return file.substr(at + 7, 32);
    };
    EXPECT_EQ(id("a.pdf", 7), id("b.pdf", 7));
    EXPECT_NE(id("c.pdf", 7), id("d.pdf", 8));
    EXPECT_NE(id("e.pdf", std::nullopt), id("f.pdf", std::nullopt));
}

TEST(PdfFileTest, OnlyAFinishedFileCarriesItsName)
{
    TempDir dir;
    const std::string path = dir.file("print.pdf");
    {
        CPdf pdf(path, 1.5);
        PdfPageContent page(10, 10);
        pdf.AddPage(page);
        EXPECT_FALSE(std::filesystem::exists(path));
        pdf.Finish();
        // Checked while pdf still exists, so it is Finish and not the destructor that leaves just
        // the named file in the folder.
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"print.pdf"});
    }
    {
        CPdf pdf(dir.file("gone.pdf"), 1.5);
        PdfPageContent page(10, 10);
        pdf.AddPage(page);
        pdf.Abort();
    }
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"print.pdf"});
    ExpectValidPdf(path);
}

// A finished file is written once it has its name, also when its folder
// cannot be synced after: the finish succeeds and the file is noted for the
// warning.
TEST(PdfFileTest, AFileInPlaceIsFinishedWhenItsFolderCannotBeSynced)
{
    TempDir dir;
    const std::string path = dir.file("print.pdf");
    // Made before pdf and therefore destroyed after it, so syncing the folder fails for as long as
    // the writer lives.
    testsupport::FolderSyncFails fails;
    CPdf pdf(path, 1.5);
    PdfPageContent page(10, 10);
    pdf.AddPage(page);
    EXPECT_NO_THROW(pdf.Finish());
    EXPECT_EQ(testsupport::FolderSyncFails::Noted(), std::vector<std::string>{path});
    ExpectValidPdf(path);
}

TEST(PdfFileTest, TargetsThatAreNoRegularFilesAreRefused)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        const char* name;
        std::string path;
        HRESULT code;
    };
    const Case cases[] = {
        {"missing folder", dir.file("no/such/folder.pdf"), HResultFromErrno(ENOENT)},
        {"folder", dir.path(), HResultFromErrno(EISDIR)},
        {"device", "/dev/null", HResultFromErrno(EINVAL)},
        {"FIFO", fifo, HResultFromErrno(EINVAL)},
    };
    // All cases run under the watchdog: opening a FIFO for writing waits until somebody reads from
    // it, so a writer that did not look at the kind of target first would hang here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(
            BlocksOnFifo(fifo, [&] { ExpectThrowsCode([&] { CPdf pdf(c.path, 1.5); }, c.code); }));
    }
    // The refused targets leave no temporary file behind, and the FIFO has not been replaced.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"fifo.pdf"});
}

// A full disk keeps the last run's file as it was, whenever it strikes;
// nothing of the new one stays behind.
TEST(PdfFileTest, AFullDiskLeavesTheTargetAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("print.pdf");
    const std::string old = "the last run's file";
    testsupport::WriteFileBytes(path, old);
    // Both blobs are larger than this limit of 65536 bytes and differ in when that is noticed: big
    // when the buffer is emptied in Finish, huge already in the call that adds it.
    constexpr rlim_t kLimit = 64 * 1024;
    const std::string big(100 * 1024, 'b');  // waits in the write buffer
    const std::string huge(300 * 1024, 'h'); // larger than the buffer: written at once
    const HRESULT full = HResultFromErrno(EFBIG);
    // An expectation that failed in the child would be lost with it, so the lambda collects texts,
    // and the parent expects them to be empty.
    const std::string report = WithFileSizeLimit(kLimit, [&] {
        std::string r;
        {
            // Finish fails; the writer stays failed, and Abort removes its file.
            CPdf pdf(path, 1.5);
            PdfPageContent page(10, 10);
            pdf.AddPage(page);
            pdf.AddIccColorSpace(big.data(), big.size());
            r += ThrowsCode([&] { pdf.Finish(); }, full);
            // A writer that has failed repeats its first error for later calls, unlike a finished
            // or aborted one, which answers E_UNEXPECTED.
            r += ThrowsCode([&] { pdf.AllocObject(); }, full);
            r += ThrowsCode([&] { pdf.Finish(); }, full);
            pdf.Abort();
        }
        {
            // A write fails while adding; the destructor does not finish the file.
            CPdf pdf(path, 1.5);
            r += ThrowsCode([&] { pdf.AddIccColorSpace(huge.data(), huge.size()); }, full);
        }
        return r;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(testsupport::ReadFileBytes(path), old);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"print.pdf"});
}

TEST(PdfFileTest, CallsAfterFinishOrAbortAreErrors)
{
    TempDir dir;
    const std::string jpeg = MakeJpeg(dir.file("a.jpg"), Halves(8, 8, Qt::red, Qt::blue));
    const std::vector<std::pair<const char*, std::function<void(CPdf&)>>> calls = {
        {"AllocObject", [](CPdf& pdf) { pdf.AllocObject(); }},
        {"WriteObject", [](CPdf& pdf) { pdf.WriteObject(1, PdfValue(1)); }},
        {"NewObject", [](CPdf& pdf) { pdf.NewObject(PdfValue(1)); }},
        {"WriteStream",
         [](CPdf& pdf) {
             PdfEmptySource empty;
             pdf.WriteStream(PdfDictionary(), empty, 1);
         }},
        {"AddPage",
         [](CPdf& pdf) {
             PdfPageContent page(10, 10);
             pdf.AddPage(page);
         }},
        {"AddImage", [&](CPdf& pdf) { pdf.AddImage(jpeg, false); }},
        {"AddIccColorSpace", [](CPdf& pdf) { pdf.AddIccColorSpace("icc", 3); }},
        {"AddForm",
         [](CPdf& pdf) {
             PdfFormXObject form(0, 0, PdfBox{0, 1, 0, 1});
             pdf.AddForm(form);
         }},
        {"GetSoftMaskGState", [](CPdf& pdf) { pdf.GetSoftMaskGState(1); }},
        {"Finish", [](CPdf& pdf) { pdf.Finish(); }},
        {"Abort", [](CPdf& pdf) { pdf.Abort(); }},
    };
    const std::string path = dir.file("closed.pdf");
    // The finished round comes first, so from then on closed.pdf exists, and in the aborted round
    // there is a file whose bytes the refused call could have changed.
    for (const bool finished : {true, false}) {
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(std::string(name) + (finished ? " after Finish" : " after Abort"));
            CPdf pdf(path, 1.5);
            pdf.AllocObject(); // so that the calls that write object 1 may
            finished ? pdf.Finish() : pdf.Abort();
            const std::string file = testsupport::ReadFileBytes(path);
            // The alias in the capture is needed because C++17 does not let a lambda capture a
            // structured binding by its own name.
            ExpectThrowsCode([&, &call = call] { call(pdf); }, E_UNEXPECTED);
            EXPECT_EQ(testsupport::ReadFileBytes(path), file);
        }
    }
}

TEST(PdfFileTest, RefusedValuesWriteNothing)
{
    TempDir dir;
    const std::string path = dir.file("refused.pdf");
    std::uint32_t loose = 0;
    {
        CPdf pdf(path, 1.5);
        PdfPageContent first(100, 100);
        first.WriteRaw("0 g\r\n", 5);
        pdf.AddPage(first);
        // The cases try this number again and again without success, so a failed write must not
        // mark it as used.
        loose = pdf.AllocObject();
        // Writes its bytes, then fails; more than the write buffer holds
        // reaches the file before the failure.
        struct HalfSource : PdfStreamSource
        {
            explicit HalfSource(std::size_t size) : bytes("half" + std::string(size, 'h')) {}
            void Write(PdfOutput& out) override
            {
                // Written before the exception, so the writer has already taken bytes when the
                // source fails and has to take them back.
                out << bytes;
                THROW_MY_EXCEPTION_AT(E_FAIL, "PdfTest", 1);
            }
            std::string bytes;
        };
        struct Case
        {
            const char* name;
            std::function<void()> call;
            HRESULT code;
        };
        // 14 bytes can be dropped from the write buffer, but with more than 300 KB a part is in
        // the file already and has to be removed there. The first two cases fail while a value is
        // being written, after its beginning may have gone out.
        const Case cases[] = {
            {"a real that is no number",
             [&] {
                 pdf.WriteObject(loose, PdfValue(PdfReals({1, NAN})));
             },
             E_INVALIDARG},
            {"a name with a zero byte",
             [&] { pdf.WriteObject(loose, PdfValue::MakeName(std::string("a\0b", 3))); },
             E_INVALIDARG},
            {"a page of infinite width",
             [&] {
                 PdfPageContent page(INFINITY, 10);
                 pdf.AddPage(page);
             },
             E_INVALIDARG},
            {"a form with a matrix that is no number",
             [&] {
                 PdfFormXObject form(0, 0, PdfBox{0, 1, 0, 1});
                 form.SetMatrix(1, 0, 0, NAN, 0, 0);
                 pdf.AddForm(form);
             },
             E_INVALIDARG},
            {"stream data that fails half-way",
             [&] {
                 HalfSource half(10);
                 pdf.WriteStream(PdfDictionary(), half, loose);
             },
             E_FAIL},
            {"stream data beyond the write buffer that fails half-way",
             [&] {
                 HalfSource half(300 * 1024);
                 pdf.WriteStream(PdfDictionary(), half, loose);
             },
             E_FAIL},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ExpectThrowsCode(c.call, c.code);
        }
        PdfPageContent last(100, 100);
        last.WriteRaw("1 g\r\n", 5);
        pdf.AddPage(last);
        pdf.Finish();
    }
    const std::string file = testsupport::ReadFileBytes(path);
    EXPECT_EQ(ObjectText(file, loose), "");
    // "[ 1.0" would be the start of the array whose second number was refused.
    EXPECT_EQ(file.find("[ 1.0"), std::string::npos);
    EXPECT_EQ(file.find("half"), std::string::npos);
    // The pages added before and after the failures are both there, and the file is valid although
    // the reserved number was never written.
    EXPECT_NE(file.find("/Count 2"), std::string::npos);
    ExpectValidPdf(path);
}

// --- images, colour spaces, forms and soft masks ---------------------------------------

TEST(PdfImageTest, JpegImagesAreEmbeddedUnchangedWithTheirDictionary)
{
    TempDir dir;
    const std::string rgb = MakeJpeg(dir.file("rgb.jpg"), Halves(40, 20, Qt::red, Qt::blue));
    QImage greyImage =
        Halves(16, 8, Qt::black, Qt::white).convertToFormat(QImage::Format_Grayscale8);
    const std::string grey = MakeJpeg(dir.file("grey.jpg"), greyImage);
    const std::string path = dir.file("images.pdf");
    const std::vector<char> profile = SrgbProfile();
    {
        CPdf pdf(path, 1.5);
        // Takes two numbers: 1 is the array that images refer to as their colour space, 2 the
        // profile's stream. Each embedded image takes two as well, the second one for its length.
        const std::uint32_t icc = pdf.AddIccColorSpace(profile.data(), profile.size()); // 1, 2
        const PdfImageInfo mask = pdf.AddImage(grey, false);                            // 3, 4
        EXPECT_EQ(mask.object, 3u);
        EXPECT_EQ(mask.width, 16);
        EXPECT_EQ(mask.height, 8);
        // The braces give the colour space object first and the soft mask second; in the grey
        // image's call below, 0 stands for no mask.
        const PdfImageInfo image = pdf.AddJpegImage(rgb, false, {icc, mask.object}); // 5, 6
        EXPECT_EQ(image.object, 5u);
        EXPECT_EQ(image.width, 40);
        const PdfImageInfo greyIcc = pdf.AddJpegImage(grey, false, {icc, 0}); // 7, 8
        PdfPageContent page(100, 100);
        page.DrawImage(image.object, 0, 0, 40, 20, 0);
        page.DrawImage(greyIcc.object, 50, 0, 16, 8, 0);
        pdf.AddPage(page);
    }
    const std::string file = testsupport::ReadFileBytes(path);
    EXPECT_EQ(ObjectText(file, 1), "1 0 obj\r\n[ /ICCBased 2 0 R ]\r\nendobj");
    EXPECT_EQ(ObjectText(file, 2), "2 0 obj\r\n<<\r\n\t/N 3\r\n\t/Alternate /DeviceRGB\r\n"
                                   "\t/Length " +
                                       std::to_string(profile.size()) + "\r\n>>\r\nstream\r\n" +
                                       std::string(profile.begin(), profile.end()) +
                                       "\r\nendstream\r\nendobj");
    const std::string rgbBytes = testsupport::ReadFileBytes(rgb);
    EXPECT_EQ(ObjectText(file, 5),
              "5 0 obj\r\n<<\r\n\t/Type /XObject\r\n\t/Subtype /Image\r\n\t/Width 40\r\n"
              "\t/Height 20\r\n\t/BitsPerComponent 8\r\n\t/Interpolate true\r\n"
              "\t/ColorSpace 1 0 R\r\n\t/SMask 3 0 R\r\n\t/Filter /DCTDecode\r\n"
              "\t/Length 6 0 R\r\n>>\r\nstream\r\n" +
                  rgbBytes + "\r\nendstream\r\nendobj");
    EXPECT_EQ(ObjectText(file, 6), "6 0 obj\r\n" + std::to_string(rgbBytes.size()) + "\r\nendobj");
    const std::string greyHead = "\t/ColorSpace /DeviceGray\r\n\t/S /Alpha\r\n\t/Decode [ 1 0 ]\r\n"
                                 "\t/Filter /DCTDecode\r\n";
    EXPECT_NE(ObjectText(file, 3).find(greyHead), std::string::npos);
    // A grey image never takes the RGB profile's colour space.
    EXPECT_NE(ObjectText(file, 7).find(greyHead), std::string::npos);
    // Eight numbers are in use before the page is added; the page tree takes 9 and the page 10.
    // The images are named in the order in which they were drawn.
    EXPECT_NE(
        ObjectText(file, 10).find("\t\t/XObject <<\r\n\t\t\t/Img1 5 0 R\r\n\t\t\t/Img2 7 0 R"),
        std::string::npos);
    ExpectValidPdf(path);
}

TEST(PdfImageTest, ReferencedImageCarriesOnlyItsFileSpecification)
{
    TempDir dir;
    // The unbalanced parenthesis in the name would end the PDF string at the wrong place, so it
    // has to be escaped in the file specification.
    const std::string jpeg = MakeJpeg(dir.file("a(1.jpg"), Halves(8, 8, Qt::red, Qt::blue));
    const std::string path = dir.file("ref.pdf");
    {
        CPdf pdf(path, 1.5);
        const PdfImageInfo image = pdf.AddImage(jpeg, true);
        // A referenced image has no data of its own: its length is a plain 0, and no second object
        // is needed for it.
        EXPECT_EQ(image.object, 1u);
        PdfPageContent page(8, 8);
        page.DrawImage(image.object, 0, 0, 8, 8, 0);
        pdf.AddPage(page);
    }
    const std::string file = testsupport::ReadFileBytes(path);
    EXPECT_EQ(ObjectText(file, 1),
              "1 0 obj\r\n<<\r\n\t/Type /XObject\r\n\t/Subtype /Image\r\n\t/Width 8\r\n"
              "\t/Height 8\r\n\t/BitsPerComponent 8\r\n\t/Interpolate true\r\n"
              "\t/ColorSpace /DeviceRGB\r\n\t/FFilter /DCTDecode\r\n\t/F <<\r\n"
              "\t\t/Type /Filespec\r\n\t\t/F (" +
                  dir.file("a\\(1.jpg") +
                  ")\r\n\t>>\r\n\t/Length 0\r\n>>\r\nstream\r\nendstream\r\nendobj");
    // Poppler reads no external streams (it takes "F" for the abbreviated
    // filter of inline images), so only qpdf checks this file.
    ExpectValidPdf(path, false);
}

TEST(PdfImageTest, NetworkPathsBecomeSlashedFileSpecifications)
{
    // The header is read from the local file; only the written name is checked.
    TempDir dir;
    const std::string jpeg = MakeJpeg(dir.file("x.jpg"), Halves(8, 8, Qt::red, Qt::blue));
    const std::string path = dir.file("net.pdf");
    const std::string windowsName = "\\\\server\\share\\x.jpg";
    const std::string link = dir.file(windowsName);
    ASSERT_EQ(::symlink(jpeg.c_str(), link.c_str()), 0);
    {
        CPdf pdf(path, 1.5);
        pdf.AddImage(link, true);
    }
    // The folder's path ends in a slash before the link's name, and the two leading backslashes
    // become one more, which makes the double slash.
    EXPECT_NE(testsupport::ReadFileBytes(path).find("/F (" + dir.path() + "//server/share/x.jpg)"),
              std::string::npos);
    ExpectValidPdf(path, false);
}

TEST(PdfImageTest, ImagesThatCannotBeEmbeddedAreErrors)
{
    TempDir dir;
    const std::string good = MakeJpeg(dir.file("good.jpg"), Halves(8, 8, Qt::red, Qt::blue));
    std::string bytes = testsupport::ReadFileBytes(good);
    // Frame header: FF C0, length, precision, height, width, components.
    const auto sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    auto patched = [&](std::size_t at, char value) {
        std::string b = bytes;
        b[sof + at] = value;
        return b;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        HRESULT code;
    };
    // Offsets count from the marker: 1 is its second byte, 4 the precision, 5 and 6 the height, 9
    // the component count. The height 8 is stored as 00 08, so both bytes are cleared, the second
    // by the replace. The cut leaves the marker and one byte of the length.
    const Case cases[] = {
        {"not a JPEG", "GIF89a....", E_FILE_INVALID},
        {"empty", "", E_FILE_INVALID},
        {"12-bit samples", patched(4, 12), E_FILE_INVALID},
        {"four components (CMYK)", patched(9, 4), E_FILE_INVALID},
        {"lossless frame", patched(1, char(0xC3)), E_FILE_INVALID},
        {"cut before the frame", bytes.substr(0, sof + 3), E_FILE_INVALID},
        {"zero height", patched(5, 0).replace(sof + 6, 1, 1, '\0'), E_FILE_INVALID},
    };
    const std::string path = dir.file("bad.pdf");
    // One writer takes all the failures in turn, so a bad image must not spoil it for the next
    // call.
    CPdf pdf(path, 1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFileBytes(dir.file("bad.jpg"), c.bytes);
        ExpectThrowsCode([&] { pdf.AddImage(dir.file("bad.jpg"), false); }, c.code);
    }
    ExpectThrowsCode([&] { pdf.AddImage(dir.file("missing.jpg"), false); },
                     E_CANNOT_FIND_IMAGE_FILE);
    ExpectThrowsCode([&] { pdf.AddImage(dir.path(), false); }, E_CANNOT_OPEN_IMAGE_FILE);
    const std::string fifo = dir.file("fifo.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, so its kind has to be found out without
    // waiting.
    EXPECT_FALSE(BlocksOnFifo(fifo, [&] {
        ExpectThrowsCode([&] { pdf.AddImage(fifo, false); }, E_CANNOT_OPEN_IMAGE_FILE);
    }));
    // Nothing was reserved or written for them.
    EXPECT_EQ(pdf.AddImage(good, false).object, 1u);
    pdf.Finish();
    ExpectValidPdf(path, false);
}

TEST(PdfImageTest, FormsAndSoftMasksAreMadeOncePerMask)
{
    TempDir dir;
    const std::string path = dir.file("forms.pdf");
    const std::string mask =
        MakeJpeg(dir.file("m.jpg"),
                 Halves(8, 8, Qt::black, Qt::white).convertToFormat(QImage::Format_Grayscale8));
    {
        CPdf pdf(path, 1.5);
        const std::uint32_t m = pdf.AddImage(mask, false).object; // 1, 2
        // The box gives both x limits and then both y limits, while /BBox wants the lower left and
        // then the upper right corner: {1, 2, 3, 4} becomes [ 1 3 2 4 ].
        PdfFormXObject plain(0, 0, PdfBox{1, 2, 3, 4});
        EXPECT_EQ(pdf.AddForm(plain), 3u);
        PdfFormXObject moved(0, 0, PdfBox{0, 1, 0, 1});
        moved.SetMatrix(0.25, 0, 0, 2, 5, 0.1);
        EXPECT_EQ(pdf.AddForm(moved), 4u);
        EXPECT_EQ(pdf.GetSoftMaskGState(m), 6u); // form 5, state 6
        // The second call must give the state made by the first; making the form and the state
        // again would give 8.
        EXPECT_EQ(pdf.GetSoftMaskGState(m), 6u);
        PdfPageContent page(8, 8);
        // The page is given the mask image and not a state. The state that belongs to it is looked
        // up when the page is added, which finds number 6.
        page.SetSoftMask(m, 0, 0, 8, 8, 0);
        page.DrawImage(m, 0, 0, 8, 8, 0);
        pdf.AddPage(page);
    }
    const std::string file = testsupport::ReadFileBytes(path);
    EXPECT_EQ(ObjectText(file, 3),
              "3 0 obj\r\n<<\r\n\t/Type /XObject\r\n\t/Subtype /Form\r\n\t/FormType 1\r\n"
              "\t/BBox [ 1.0 3.0 2.0 4.0 ]\r\n\t/Resources <<\r\n\t\t/ProcSet [ /PDF /Text"
              " /ImageB /ImageC /ImageI ]\r\n\t>>\r\n\t/Length 8\r\n\t/Filter /FlateDecode\r\n"
              ">>\r\nstream\r\n" +
                  kEmptyDeflated + "\r\nendstream\r\nendobj");
    EXPECT_NE(ObjectText(file, 4).find("\t/Matrix [ 0.25 0.0 0.0 2.0 5.0 0.1 ]\r\n"),
              std::string::npos);
    const std::string group = ObjectText(file, 5);
    // The form draws the mask image in the unit square, so that the transformation in force when
    // the state is set decides where the mask lies.
    EXPECT_NE(group.find("\t/BBox [ 0.0 0.0 1.0 1.0 ]\r\n\t/Group <<\r\n\t\t/Type /Group\r\n"
                         "\t\t/S /Transparency\r\n\t\t/CS /DeviceRGB\r\n\t>>\r\n"
                         "\t/Resources <<\r\n\t\t/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]"
                         "\r\n\t\t/XObject <<\r\n\t\t\t/Img1 1 0 R\r\n\t\t>>\r\n\t>>\r\n"),
              std::string::npos)
        << group;
    // The mask goes by brightness, and its backdrop is black, so whatever lies outside the mask's
    // picture is hidden.
    EXPECT_EQ(ObjectText(file, 6), "6 0 obj\r\n<<\r\n\t/Type /ExtGState\r\n\t/SMask <<\r\n"
                                   "\t\t/Type /Mask\r\n\t\t/S /Luminosity\r\n\t\t/G 5 0 R\r\n"
                                   "\t\t/BC [ 0.0 0.0 0.0 ]\r\n\t>>\r\n>>\r\nendobj");
    // The page's state dictionary reuses the cached one.
    EXPECT_NE(file.find("\t\t/ExtGState <<\r\n\t\t\t/GS1 6 0 R\r\n"), std::string::npos);
    EXPECT_EQ(file.find("/Type /ExtGState"), file.rfind("/Type /ExtGState"));
    ExpectValidPdf(path);
}

// --- rendering -------------------------------------------------------------------

// A page with a clipped, quarter-turned and soft-masked JPEG renders as the
// same picture computed here pixel by pixel.
TEST(PdfRenderTest, ClippedTurnedMaskedImageRendersAsExpected)
{
    TempDir dir;
    // Red above blue; the mask keeps the left half. Turned, the picture's
    // rows run across the page, so the clip, the mask and the colours each cut
    // it along another line.
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(QColor(30, 30, 220));
    QPainter(&picture).fillRect(0, 0, 64, 16, QColor(220, 30, 30));
    // A grey JPEG is read inverted when it serves as a mask, so the black left half is the one
    // that shows.
    const QImage maskPicture =
        Halves(64, 32, Qt::black, Qt::white).convertToFormat(QImage::Format_Grayscale8);
    const std::string image = MakeJpeg(dir.file("image.jpg"), picture);
    const std::string mask = MakeJpeg(dir.file("mask.jpg"), maskPicture);
    const std::string path = dir.file("render.pdf");
    // Turned and then scaled and moved, the picture covers x from 22 to 150 and y from 40 to 104.
    // The mask keeps y below 72, red gives way to blue at x = 86, and the clip ends at 110, so
    // red, blue and the clip edge all show.
    const double tx = 150, ty = 40, sx = 128, sy = 64, clipRight = 110;
    {
        CPdf pdf(path, 1.5);
        const std::uint32_t m = pdf.AddImage(mask, false).object;
        const std::uint32_t i = pdf.AddImage(image, false).object;
        PdfPageContent page(200, 200);
        page.SaveState();
        page.Clip({{0, 0}, {0, 200}, {clipRight, 200}, {clipRight, 0}}, false);
        // Takes the same placement as the image, so that the halves of the mask fall on the halves
        // of the picture.
        page.SetSoftMask(m, tx, ty, sx, sy, 0.25);
        page.DrawImage(i, tx, ty, sx, sy, 0.25);
        page.RestoreState();
        pdf.AddPage(page);
    }
    ExpectValidPdf(path);
    // At 72 per inch a point becomes a pixel, which gives the 200 x 200 picture expected below.
    const ProcessResult r =
        RunProgram("pdftoppm", {"-r", "72", "-png", "-singlefile", QString::fromStdString(path),
                                QString::fromStdString(dir.file("render"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage rendered = QImage(QString::fromStdString(dir.file("render.png")))
                                .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(rendered.size(), QSize(200, 200));

    // The unit square turns a quarter ((u, v) -> (-v, u)), is scaled and moved:
    // page point (x, y) shows image point u = (y - ty) / sy, v = -(x - tx) / sx,
    // whose pixel row counts from the top (1 - v).
    int compared = 0, wrong = 0;
    for (int row = 0; row < 200; ++row) {
        for (int col = 0; col < 200; ++col) {
            // Taken at the pixel's centre. Rows count from the top and PDF coordinates from the
            // bottom, so row 0 is y = 199.5.
            const double x = col + 0.5, y = 200 - (row + 0.5);
            // Column 60 in row 140 is the point (60.5, 59.5): u is 0.305 and v 0.699, so it shows
            // column 19 and row 9 of the picture, which is red.
            const double u = (y - ty) / sy, v = -(x - tx) / sx;
            const double px = u * 64, py = (1 - v) * 32;
            // Skip pixels next to an edge of the image, its halves, the mask or the clip.
            auto near = [](double a, double b) { return std::abs(a - b) < 3; };
            // Three picture columns are 3 points on the page, but three picture rows are 12,
            // because 32 rows are spread over 128 points. JPEG and resampling blur the colours
            // that far at an edge.
            if (near(px, 0) || near(px, 32) || near(px, 64) || near(py, 0) || near(py, 16) ||
                near(py, 32) || std::abs(x - clipRight) < 2)
                continue;
            QColor expected = Qt::white;
            // Picture columns from 32 on are hidden by the mask, and the white page shows there,
            // as it does beyond the clip and around the picture.
            if (x < clipRight && u > 0 && u < 1 && v > 0 && v < 1 && px < 32)
                expected = picture.pixelColor(int(px), int(py));
            const QColor got = rendered.pixelColor(col, row);
            ++compared;
            if (std::abs(got.red() - expected.red()) > 40 ||
                std::abs(got.green() - expected.green()) > 40 ||
                std::abs(got.blue() - expected.blue()) > 40)
                ++wrong;
        }
    }
    // The skipped lines leave 182 rows by 124 columns, 22568 pixels. The lower bound keeps the
    // test from passing because hardly anything was compared; with this count fewer than 112 may
    // be wrong.
    EXPECT_GT(compared, 15000);
    EXPECT_LT(wrong, compared / 200) << wrong << " of " << compared << " pixels differ";
}

} // namespace
