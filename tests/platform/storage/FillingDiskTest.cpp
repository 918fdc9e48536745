// Random changes to a compound file on a disk that fills, against a model of
// its streams and storages: no change that fails alters an element (a move or
// copy between storages among them), every read answers the model, a revert
// or an open again gives a state the storage committed or tried to, and the
// file holds a whole state after a close on the full disk or a commit once
// there is room again. On a disk that refuses a write whole and on one that
// writes what fits, as real file systems do.
#include "FillingDisk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace stgtest;

namespace {

class SeededChoices final : public Choices
{
public:
    explicit SeededChoices(std::uint32_t seed) : m_Rng(seed) {}
    std::uint32_t Below(std::uint32_t n) override { return std::uint32_t(m_Rng() % n); }

private:
    std::mt19937 m_Rng;
};

// VELMOR_FILLING_DISK_CASES runs more cases than CI does, with the counts printed.
int CaseCount(int ciCases)
{
    const char* v = std::getenv("VELMOR_FILLING_DISK_CASES");
    return v ? std::max(1, std::atoi(v)) : ciCases;
}

} // namespace

TEST(FillingDisk, RandomChangesAnswerTheModel)
{
    const int cases = CaseCount(300);
    for (const bool shortWrites : {false, true}) {
        const char* disk = shortWrites ? "short writes" : "whole writes";
        SCOPED_TRACE(disk);
        FillingDiskCounts counts;
        for (int c = 0; c < cases; ++c) {
            SeededChoices choose(std::uint32_t(20261217 + 2 * c + shortWrites));
            RunFillingDiskCase(choose, shortWrites, 40, counts,
                               std::string(disk) + ", case " + std::to_string(c));
        }
        std::printf("%s: %ld cases, %ld reopened, %ld closed on the full disk, %ld of %ld "
                    "operations failed, %ld elements made, destroyed or renamed, %ld of %ld moves "
                    "and copies failed, %ld reverts and %ld reopens midway (%ld after a failed "
                    "commit), %ld cases with syncs failing early, %ld stream checks, %ld "
                    "mismatches\n",
                    disk, counts.cases, counts.reopened, counts.closedFull, counts.failed,
                    counts.operations, counts.treeChanges, counts.failedMoves, counts.moves,
                    counts.reverts, counts.reopenedMidway, counts.afterFailedCommit,
                    counts.earlySyncFailures, counts.checks, counts.mismatches);
        EXPECT_EQ(counts.mismatches, 0) << counts.first;
        EXPECT_GT(counts.reopened, cases / 4);
        EXPECT_GT(counts.closedFull, cases / 4);
        // The roads the model is to cover are taken, failed moves among them.
        EXPECT_GT(counts.failedMoves, 0);
        EXPECT_GT(counts.afterFailedCommit, 0);
    }
}
