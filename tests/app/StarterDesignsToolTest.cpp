// The tool that writes the starter designs at build time: at the build's time
// (SOURCE_DATE_EPOCH) two runs write the same files, byte for byte, so that
// the package of one commit is the same wherever and whenever it is made.
#include "TestSupport.h"
#include "tests/tools/RunProgram.h"
#include "Velmor/designer/DesignFile.h"
#include "Velmor/designer/StarterDesigns.h"
#include "platform/storage/Storage.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

using tooltest::ProgramRun;
using tooltest::RunProgram;

TEST(StarterDesignsTool, TwoRunsAtTheBuildsTimeWriteOneFileEach)
{
    constexpr std::int64_t kEpoch = 1766000000; // 2025-12-17 19:33:20 UTC
    // The time in a compound file: 100 ns units since 1601.
    constexpr FILETIME kTime = 116444736000000000ull + std::uint64_t(kEpoch) * 10000000ull;
    testsupport::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SOURCE_DATE_EPOCH", QString::number(kEpoch));
    const std::string first = dir.file("first"), second = dir.file("second");
    for (const std::string& folder : {first, second}) {
        const ProgramRun run = RunProgram(VELMOR_BINARY_DIR "/velmor_starter_designs",
                                          {QString::fromStdString(folder)}, env);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
    std::set<std::string> identities;
    for (const StarterDesign& design : StarterDesigns()) {
        SCOPED_TRACE(design.name);
        const std::string name = StarterDesignFileName(design);
        const std::string a = (std::filesystem::path(first) / name).string();
        const std::string b = (std::filesystem::path(second) / name).string();
        const std::string bytes = testsupport::ReadFileBytes(a);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == testsupport::ReadFileBytes(b)) << "two runs wrote different files";
        // Each design keeps an identity of its own.
        identities.insert(ReadTemplateHeader(a).identity.ToString());
        // The file's date is the build's, within the second.
        IStorage* root = nullptr;
        ASSERT_EQ(StgOpenStorage(a, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root),
                  S_OK);
        STATSTG stat{};
        const HRESULT hr = root->Stat(&stat, STATFLAG_NONAME);
        root->Release();
        ASSERT_EQ(hr, S_OK);
        EXPECT_GE(stat.mtime, kTime);
        EXPECT_LT(stat.mtime, kTime + 10000000ull);
    }
    EXPECT_EQ(identities.size(), StarterDesigns().size());
}

} // namespace
