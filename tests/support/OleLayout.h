#pragma once
// Where a compound file's sectors go, as olefile counts them (ole_layout.py
// beside this file): a file written whole holds no free sector, and its size
// is its streams' sectors and its mini stream's with its tables, each rounded
// up to whole sectors only once.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace testsupport {

struct OleLayout
{
    std::map<std::string, long long> counts;
    std::string error; // olefile could not read the file

    long long operator[](const std::string& name) const
    {
        const auto it = counts.find(name);
        return it == counts.end() ? -1 : it->second;
    }
};

inline OleLayout ReadOleLayout(const std::string& path)
{
    OleLayout layout;
    QProcess python;
    // Debian's own interpreter, which has olefile.
    python.start("/usr/bin/python3", {QString(VELMOR_SOURCE_DIR) + "/tests/support/ole_layout.py",
                                      QString::fromStdString(path)});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        layout.error = "olefile: " + python.readAllStandardError().toStdString();
        return layout;
    }
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n')) {
        const QStringList parts = line.split(' ');
        if (parts.size() == 2)
            layout.counts[parts[0].toStdString()] = parts[1].toLongLong();
    }
    return layout;
}

// What keeps a file from being laid out whole; empty when it is.
inline std::string WholeLayoutProblems(const std::string& path)
{
    const OleLayout l = ReadOleLayout(path);
    if (!l.error.empty())
        return l.error;
    std::string problems;
    const auto expect = [&](bool ok, const std::string& what) {
        if (!ok)
            problems += what + "; ";
    };
    const auto n = [&](const char* name) { return std::to_string(l[name]); };
    expect(l["free"] == 0, n("free") + " free sectors");
    expect(l["minifree"] == 0, n("minifree") + " free mini sectors");
    expect(l["minimade"] == l["minisectors"],
           "a mini stream of " + n("minimade") + " mini sectors for " + n("minisectors"));
    expect(l["ministream"] == (l["minimade"] * 64 + 511) / 512,
           n("ministream") + " sectors of mini stream for " + n("minimade") + " mini sectors");
    expect(l["minifat"] == (l["minimade"] * 4 + 511) / 512,
           n("minifat") + " mini FAT sectors for " + n("minimade") + " mini sectors");
    expect(l["directory"] == (l["entries"] + 3) / 4,
           n("directory") + " directory sectors for " + n("entries") + " entries");
    expect(l["fat"] == l["fatneeded"], n("fat") + " FAT sectors where " + n("fatneeded") + " do");
    const long long parts =
        l["streams"] + l["ministream"] + l["directory"] + l["minifat"] + l["fat"] + l["difat"];
    expect(l["sectors"] == parts,
           n("sectors") + " sectors where streams and tables take " + std::to_string(parts));
    return problems;
}

} // namespace testsupport
