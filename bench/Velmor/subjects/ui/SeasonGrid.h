#pragma once
// The run of the subjects' window benchmarks: the season's grid measures the
// peak memory of this program run again as a fresh process.

namespace bench {

// This program run as the fresh process of the season's grid: opens the job
// named by its switch and shows its first screen of all people; the exit
// code, or -1 when the command line does not ask for it.
int RunSeasonGridChild(int argc, char** argv);

// The benchmarks named on the command line, as RunWindowBenchmarks runs
// them, with the season's pairs printed for bench/tools/perf-table.
int RunSubjectsBenchmarks(int argc, char** argv);

} // namespace bench
