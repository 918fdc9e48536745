// Files we write open in olefile and gsf byte-exact, files gsf writes open in ours.
#include "platform/storage/Storage.h"

#include "StorageTestSupport.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace stgtest;

namespace {

// The checker scripts sit beside this file; found from the source tree, since
// __FILE__ may be relative to wherever the compiler ran.
std::string ScriptDir()
{
    return std::string(VELMOR_SOURCE_DIR) + "/tests/platform/storage";
}

// The code stays -1 unless the program ran to a normal exit, so a check for 0 also fails on one
// that could not start, ran too long or crashed.
struct ProgramRun
{
    int code = -1;
    QByteArray out, err;
};

ProgramRun RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ProgramRun r;
    // False when the program did not start or is still running after 120000 ms, two minutes. The
    // result then keeps its -1 and empty output, and the QProcess destructor kills what still
    // runs.
    if (!p.waitForFinished(120000))
        return r;
    // After a crash exitCode() means nothing, so a crash is mapped to -1 too.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// What olecheck.py prints for a tree.
std::string Listing(const Tree& tree)
{
    std::vector<std::string> lines;
    for (const auto& [path, data] : tree) {
        // The view hashes the stream's bytes in place. A one-byte stream "tiny" gives the line
        // "tiny", tab, "1", tab and 32 lower-case hex digits.
        const QByteArray md5 = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())),
            QCryptographicHash::Md5);
        lines.push_back(path + "\t" + std::to_string(data.size()) + "\t" +
                        md5.toHex().toStdString());
    }
    // Sorted by the same byte order as in SortedLines, so the order in which the script walks the
    // file does not matter.
    std::sort(lines.begin(), lines.end());
    std::string s;
    for (auto& l : lines)
        s += l + "\n";
    return s;
}

// Brings a program's output into the form Listing returns: empty lines dropped, the rest sorted,
// each ending in one newline.
std::string SortedLines(const QByteArray& text)
{
    auto parts = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    std::vector<std::string> lines;
    for (auto& p : parts)
        lines.push_back(p.toStdString());
    std::sort(lines.begin(), lines.end());
    std::string s;
    for (auto& l : lines)
        s += l + "\n";
    return s;
}

} // namespace

// Checks a file against the tree with olefile (every stream) and gsf (list and cat).
void ExpectOutsideReadersAgree(const std::string& path, const Tree& tree)
{
    const ProgramRun ole =
        RunProgram("/usr/bin/python3", {QString::fromStdString(ScriptDir() + "/olecheck.py"),
                                        QString::fromStdString(path)});
    // EXPECT rather than ASSERT, so the gsf half still runs when olefile disagrees.
    EXPECT_EQ(ole.code, 0) << ole.err.toStdString();
    EXPECT_EQ(SortedLines(ole.out), Listing(tree));

    const ProgramRun list = RunProgram("gsf", {"list", QString::fromStdString(path)});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    std::map<std::string, std::uint64_t> listed;
    for (const QString& line : QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts)) {
        // Runs of spaces collapse before the split, so "f   4095 mini" gives listed["mini"] =
        // 4095. The path is taken as the last field, so a name holding a space would be cut to its
        // last word. Lines not starting with "f" are skipped.
        const auto f = line.simplified().split(' ');
        if (f.size() >= 3 && f[0] == "f")
            listed[f.last().toStdString()] = f[1].toULongLong();
    }
    std::map<std::string, std::uint64_t> expected;
    for (const auto& [p, data] : tree)
        expected[p] = data.size();
    // Comparing whole maps finds extra streams as well as missing ones and wrong sizes.
    EXPECT_EQ(listed, expected);
    int catted = 0;
    for (const auto& [p, data] : tree) {
        // Each cat starts a process, so only the first 40 streams are compared this way; the
        // digests above cover every stream.
        if (++catted > 40)
            break;
        const ProgramRun cat =
            RunProgram("gsf", {"cat", QString::fromStdString(path), QString::fromStdString(p)});
        EXPECT_EQ(cat.code, 0);
        EXPECT_TRUE(cat.out ==
                    QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())))
            << p;
    }
}

TEST(OutsideReaders, ReadOursWithNamesOfEveryLengthAndCase)
{
    testsupport::TempDir dir;
    Tree tree;
    // The long name has 31 characters, the most a compound file entry can hold. Lengths and cases
    // are mixed because directory entries are ordered by length first, then by upper-cased
    // characters.
    const char* names[] = {"b",       "B2",     "a",    "Zz",    "zZZ",
                           "@Header", "#Group", "élan", "Äpfel", "abcdefghijklmnopqrstuvwxyz01234",
                           "x1",      "X10",    "x9",   "Ω",     "ω2"};
    std::uint32_t seed = 1;
    for (const char* n : names) {
        // Sizes run from 37 bytes for the first name to 15 * 37 = 555 for the last, all below the
        // 4096-byte mini stream cutoff.
        tree[std::string("S/") + n] = Pattern(seed * 37 % 900, seed);
        ++seed;
    }
    // Sizes cross the cutoff within one storage: Item0 is empty, Item42 has 4074 bytes and Item43
    // has 4171.
    for (int i = 0; i < 70; ++i)
        tree["Many/Item" + std::to_string(i)] = Pattern(std::size_t(i * 97), 1000 + i);
    tree["Big"] = Pattern(100000, 7);
    for (ULONG sector : {512u, 4096u}) {
        SCOPED_TRACE(sector);
        const std::string path = dir.file("names" + std::to_string(sector) + ".cf");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfileWithSectorSize(
                      path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                      sector, root.put()),
                  S_OK);
        WriteTree(root.get(), tree);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        // The storage was opened exclusively, so it is released before other programs read the
        // file.
        root = nullptr;
        ExpectOutsideReadersAgree(path, tree);
        EXPECT_EQ(ReadTree(Open(path, STGM_READ | STGM_SHARE_DENY_WRITE).get()), tree);
    }
}

TEST(OutsideReaders, OursReadsWhatGsfWrites)
{
    testsupport::TempDir dir;
    QDir(QString::fromStdString(dir.path())).mkpath("in/sub");
    // 4095 and 4096 bytes sit on either side of the cutoff: the first belongs in the mini stream,
    // the second in regular sectors.
    Tree tree{{"tiny", Pattern(1, 1)},
              {"empty", {}},
              {"mini", Pattern(4095, 2)},
              {"cutoff", Pattern(4096, 3)},
              {"big", Pattern(300000, 4)}};
    QStringList args{"createole", QString::fromStdString(dir.file("gsf.cf"))};
    for (const auto& [name, data] : tree) {
        QFile f(QString::fromStdString(dir.file(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
        // Closing flushes the bytes to disk before gsf reads them; fileName() still answers
        // afterwards.
        f.close();
        args << f.fileName();
    }
    const ProgramRun r = RunProgram("gsf", args);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    auto root = Open(dir.file("gsf.cf"), STGM_READ | STGM_SHARE_DENY_WRITE);
    ASSERT_TRUE(root);
    EXPECT_EQ(ReadTree(root.get()), tree);

    // And ours can change it and still be read by both.
    root = nullptr;
    root = Open(dir.file("gsf.cf"));
    // One stream shrinks from 300000 to 250000 bytes and another is added in a new storage, so the
    // commit changes both existing data and the directory gsf wrote.
    tree["big"] = Pattern(250000, 9);
    tree["added/one"] = Pattern(20, 5);
    WriteTree(root.get(), tree);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root = nullptr;
    ExpectOutsideReadersAgree(dir.file("gsf.cf"), tree);
}
