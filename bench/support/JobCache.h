#pragma once
// The benchmarks' kept jobs: a job that takes long to make (a class list of
// a season's size imported) is made once into the cache folder and opened
// from there by every later run.
#include "bench/support/ClassListJob.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// $VELMOR_BENCH_CACHE, else velmor-bench below $XDG_CACHE_HOME, else below
// ~/.cache; made when missing. Empty when it cannot be made.
inline std::string JobCacheFolder()
{
    std::filesystem::path folder;
    if (const char* named = std::getenv("VELMOR_BENCH_CACHE"); named && *named)
        folder = named;
    else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        folder = std::filesystem::path(xdg) / "velmor-bench";
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".cache" / "velmor-bench";
    else
        return {};
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder) ? folder.string() : std::string();
}

// The job of that many subjects in classes of 30 (WriteClassList's), made by
// the import into the cache folder when it is not there yet: written under a
// temporary name and renamed, so that a run stopped half-way leaves no job
// that a later run would take. Empty when it could not be made.
inline std::string CachedClassListJob(int subjects)
{
    const std::string folder = JobCacheFolder();
    if (folder.empty())
        return {};
    const std::string job = folder + "/class-list-" + std::to_string(subjects) + ".hvj";
    if (std::filesystem::is_regular_file(job))
        return job;
    QTemporaryDir work(QString::fromStdString(folder + "/making-XXXXXX"));
    if (!work.isValid())
        return {};
    const std::string made = work.path().toStdString();
    std::fprintf(stderr, "making the job of %d subjects in %s\n", subjects, folder.c_str());
    const std::string csv = WriteClassList(made + "/class.csv", subjects);
    SetUpClassListImport(made);
    if (!ImportClassListJob(csv, made + "/job.hvj"))
        return {};
    std::error_code error;
    std::filesystem::rename(made + "/job.hvj", job, error);
    return error ? std::string() : job;
}

} // namespace bench
