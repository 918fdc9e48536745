// A studio's season: a job of many people and a job of many small pictures,
// each step in a fresh process (this program started again for it), so that
// the peak memory given is the step's own (VmHWM of its process) and the job
// is read as a user's start reads it (its file in the page cache). The jobs
// and the pictures are made once and kept (bench/support/SeasonSteps.h says
// where).
//
// - BM_SeasonPeople/N: a job of N people, a class list in classes of 30 (as
//   bench/support/ClassListJob.h makes it) imported into a new job and saved
//   by Save as. Three lines against that first write (Save as of the
//   imported job, timed in its own process; the import not timed): the open
//   to the title (the road of the recent files: the file read whole before
//   the open job would close, then taken), Ctrl+S after one person's name
//   changed (the open and the change not timed) and Close & Compact of the
//   opened job (the open not timed), the last two on a copy of the kept job.
//   SEASON_PEOPLE lists the counts (50000,200000 unless set).
// - BM_SeasonSave/N: Ctrl+S after one change of that job against Save as of
//   the imported job and Save as of the opened job (the open not timed),
//   three rounds, medians.
// - BM_SeasonPictures/P: P small JPEGs (240 x 160 px, quality 85, each
//   different, about 6 KB) imported from disk into a new job as Images >
//   From Disk does (finals stored) and saved by Save as; then the job opened
//   to the title. SEASON_PICTURES is P (20000 unless set). The Images mode's
//   screens of this job are bench/Velmor/images/ui/SeasonImagesBench.cpp.
//
// Each line gives the wall time; its work names the processor time (user and
// system) and the peak memory of the step's process, and the job file's size.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/DiskImport.h"
#include "Velmor/images/ImportFlags.h"
#include "bench/support/ClassListJob.h"
#include "bench/support/DiskImportJob.h"
#include "bench/support/SeasonSteps.h"
#include "engine/EngineClasses.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_Self;
constexpr char kStep[] = "--season-step";

bench::StepFigures Step(const std::vector<std::string>& args)
{
    return bench::RunStep(g_Self, kStep, args);
}

// Answers every question of a step: a file dialog with path, anything else No.
ui::ModalHandler AnswerWith(const std::string& path)
{
    return [path](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {path}};
        return ui::ModalAnswer{IDNO, {}};
    };
}

// --- the people's job

std::string PeopleJob(int people)
{
    return (bench::SeasonFolder() / ("people-" + std::to_string(people) + ".hvj")).string();
}

// The kept job at its path, made once by make() under a part name and then
// renamed, so that a run stopped half way leaves no job that looks made.
template <typename Make>
bool MakeJobOnce(const std::string& job, Make make)
{
    if (fs::exists(job))
        return true;
    const std::string part = job + ".part.hvj";
    if (!make(part))
        return false;
    fs::rename(part, job);
    return true;
}

bool EnsurePeopleJob(int people)
{
    fs::create_directories(bench::SeasonFolder());
    return MakeJobOnce(PeopleJob(people), [people](const std::string& part) {
        return Step({"first-write", std::to_string(people), part}).ok;
    });
}

void BM_SeasonPeople(benchmark::State& state)
{
    const int people = int(state.range(0));
    if (!EnsurePeopleJob(people)) {
        state.SkipWithError("the job could not be made");
        return;
    }
    const std::string job = PeopleJob(people);
    QTemporaryDir dir;
    const std::string copy = dir.path().toStdString() + "/job.hvj";
    for (auto _ : state) {
        const bench::StepFigures first =
            Step({"first-write", std::to_string(people), dir.path().toStdString() + "/new.hvj"});
        const bench::StepFigures open = Step({"open", job});
        fs::copy_file(job, copy, fs::copy_options::overwrite_existing);
        const bench::StepFigures save = Step({"save", copy});
        fs::copy_file(job, copy, fs::copy_options::overwrite_existing);
        const bench::StepFigures compact = Step({"compact", copy});
        if (!first.ok || !open.ok || !save.ok || !compact.ok) {
            state.SkipWithError("a step failed");
            break;
        }
        state.SetIterationTime(open.seconds);
        const std::string size = std::to_string(people / 1000) + ",000 people, the file " +
                                 bench::Megabytes(double(fs::file_size(job)));
        const std::string tool = "Save as of the imported job";
        bench::PrintStep("open to the title, " + size, open, tool, first.seconds, first.peakMB,
                         first.cpuSeconds);
        bench::PrintStep("Ctrl+S after one change, " + size, save, tool, first.seconds,
                         first.peakMB, first.cpuSeconds);
        bench::PrintStep("Close & Compact, " + size + ", after it " +
                             bench::Megabytes(double(fs::file_size(copy))),
                         compact, tool, first.seconds, first.peakMB, first.cpuSeconds);
    }
    state.counters["subjects"] = people;
}

void PeopleCounts(benchmark::internal::Benchmark* b)
{
    for (int people : bench::SeasonCounts("SEASON_PEOPLE", "50000,200000"))
        b->Arg(people);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SeasonPeople)->Apply(PeopleCounts);

// The median of a step's rounds, by wall time.
bench::StepFigures Median(std::vector<bench::StepFigures> rounds)
{
    std::sort(rounds.begin(), rounds.end(),
              [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return rounds[rounds.size() / 2];
}

// Ctrl+S after one change against the two Save as of the same job: of the
// imported job (as BM_SeasonPeople) and of the opened job (the open not
// timed), three rounds of the three steps in turn, each line the medians.
void BM_SeasonSave(benchmark::State& state)
{
    const int people = int(state.range(0));
    if (!EnsurePeopleJob(people)) {
        state.SkipWithError("the job could not be made");
        return;
    }
    const std::string job = PeopleJob(people);
    QTemporaryDir dir;
    const std::string copy = dir.path().toStdString() + "/job.hvj";
    const std::string other = dir.path().toStdString() + "/other.hvj";
    constexpr int kRounds = 3;
    for (auto _ : state) {
        std::vector<bench::StepFigures> first, saveAs, save;
        for (int round = 0; round < kRounds; ++round) {
            first.push_back(Step(
                {"first-write", std::to_string(people), dir.path().toStdString() + "/new.hvj"}));
            fs::remove(other);
            saveAs.push_back(Step({"save-as", job, other}));
            fs::copy_file(job, copy, fs::copy_options::overwrite_existing);
            save.push_back(Step({"save", copy}));
            if (!first.back().ok || !saveAs.back().ok || !save.back().ok) {
                state.SkipWithError("a step failed");
                return;
            }
        }
        const bench::StepFigures f = Median(first), a = Median(saveAs), s = Median(save);
        state.SetIterationTime(s.seconds);
        const std::string size = std::to_string(people / 1000) + ",000 people, the file " +
                                 bench::Megabytes(double(fs::file_size(job))) + ", " +
                                 std::to_string(kRounds) + " rounds, medians";
        bench::PrintStep("Ctrl+S after one change, " + size, s, "Save as of the imported job",
                         f.seconds, f.peakMB, f.cpuSeconds);
        bench::PrintStep("Ctrl+S after one change, " + size, s, "Save as of the opened job",
                         a.seconds, a.peakMB, a.cpuSeconds);
    }
    state.counters["subjects"] = people;
}
BENCHMARK(BM_SeasonSave)->Apply(PeopleCounts);

// --- the pictures' job

constexpr int kPictureWidth = 240, kPictureHeight = 160;

fs::path PicturesFolder(int pictures)
{
    return bench::SeasonFolder() / ("pictures-" + std::to_string(pictures));
}

std::vector<std::string> PictureFiles(int pictures)
{
    std::vector<std::string> files;
    for (int i = 0; i < pictures; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.jpg", i + 1);
        files.push_back((PicturesFolder(pictures) / name).string());
    }
    return files;
}

// A small photo-like picture, different for each n.
QImage SmallPicture(int n)
{
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB888);
    image.fill(QColor::fromHsv((n * 47) % 360, 120, 200));
    QPainter p(&image);
    for (int i = 0; i < 12; ++i) {
        p.setPen(QColor::fromHsv((n * 31 + i * 29) % 360, 200, 90 + i * 12));
        p.drawEllipse(QPoint((n * 13 + i * 37) % kPictureWidth, (n * 7 + i * 23) % kPictureHeight),
                      8 + i * 4, 6 + i * 3);
    }
    p.drawText(10, 20, QString::number(n));
    return image;
}

// The pictures' folder, made once (a marker file says it is whole).
bool EnsurePictureFiles(int pictures)
{
    const fs::path folder = PicturesFolder(pictures);
    if (fs::exists(folder / ".whole"))
        return true;
    fs::create_directories(folder);
    const std::vector<std::string> files = PictureFiles(pictures);
    for (int i = 0; i < pictures; ++i)
        if (!SmallPicture(i).save(QString::fromStdString(files[std::size_t(i)]), "JPEG", 85))
            return false;
    std::ofstream(folder / ".whole") << pictures << "\n";
    return true;
}

// A new job with the pictures imported from disk, saved as job.
bool ImportPictures(int pictures, const std::string& job)
{
    std::vector<DiskImportFile> files;
    for (const auto& p : PictureFiles(pictures))
        files.push_back({p, FileNameNumber(p)});
    bench::UseJobFolder(fs::path(job).parent_path().string());
    GetImportFlags() = {};
    CTheDocument doc;
    if (!doc.NewJob())
        return false;
    bench::JobImportOwner owner(doc);
    DiskImportOptions options;
    options.reference = false;
    options.draftBudget = doc.GetDraftImageBudget();
    options.prepare = [&doc](const DiskImportResult& r) {
        return std::any(
            doc.Images().PrepareImageBitmaps(r.image.get(), false, r.processing, r.draft.get()));
    };
    DiskImportRun run(owner);
    run.Start(files, options);
    while (!owner.ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const ui::ModalHook hook(AnswerWith(job));
    const bool saved = owner.count == pictures && doc.SaveJobAs();
    doc.CloseJob();
    return saved;
}

bool EnsurePicturesJob(int pictures)
{
    return MakeJobOnce(bench::SeasonPicturesJob(pictures), [pictures](const std::string& part) {
        return EnsurePictureFiles(pictures) && Step({"import", std::to_string(pictures), part}).ok;
    });
}

void BM_SeasonPictures(benchmark::State& state)
{
    const int pictures = int(state.range(0));
    if (!EnsurePicturesJob(pictures)) {
        state.SkipWithError("the pictures or their job could not be made");
        return;
    }
    const std::string job = bench::SeasonPicturesJob(pictures);
    QTemporaryDir dir;
    for (auto _ : state) {
        const bench::StepFigures import =
            Step({"import", std::to_string(pictures), dir.path().toStdString() + "/new.hvj"});
        const bench::StepFigures open = Step({"open", job});
        if (!import.ok || !open.ok) {
            state.SkipWithError("a step failed");
            break;
        }
        state.SetIterationTime(open.seconds);
        const std::string size =
            std::to_string(pictures) + " pictures of 240 x 160 px (" +
            bench::Megabytes(double(fs::file_size(PictureFiles(pictures)[0])) * pictures) +
            " of files), the job " + bench::Megabytes(double(fs::file_size(job)));
        bench::PrintStep("import from disk and Save as, " + size, import, "no goal", 0, 0);
        bench::PrintStep("open to the title, " + size, open, "the goal's time", 10.0, 0);
    }
    state.counters["pictures"] = pictures;
}

void PictureCounts(benchmark::internal::Benchmark* b)
{
    for (int pictures : bench::SeasonCounts("SEASON_PICTURES", "20000"))
        b->Arg(pictures);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SeasonPictures)->Apply(PictureCounts);

// --- the steps, each in a process of its own

int RunStepHere(const std::string& report, const std::vector<std::string>& args)
{
    const std::string& what = args[0];
    if (what == "first-write" && args.size() == 3) {
        const std::string job = args[2];
        QTemporaryDir dir;
        const std::string csv =
            bench::WriteClassList(dir.path().toStdString() + "/class.csv", std::stoi(args[1]));
        bench::SetUpClassListImport(dir.path().toStdString());
        CTheDocument doc;
        const ui::ModalHook hook(AnswerWith(job));
        return bench::MeasureStep(
            report, [&] { return doc.NewJob() && ImportTextFile(doc, csv); },
            [&] { return doc.SaveJobAs(); });
    }
    if (what == "import" && args.size() == 3)
        return bench::MeasureStep(report, nullptr,
                                  [&] { return ImportPictures(std::stoi(args[1]), args[2]); });
    if (what == "save-as" && args.size() == 3) {
        CTheDocument doc;
        const ui::ModalHook hook(AnswerWith(args[2]));
        return bench::MeasureStep(
            report, [&] { return doc.OpenDocumentFile(args[1]); }, [&] { return doc.SaveJobAs(); });
    }
    if (args.size() != 2)
        return 2;
    const std::string job = args[1];
    CTheDocument doc;
    const ui::ModalHook hook(AnswerWith(job));
    if (what == "open")
        return bench::MeasureStep(report, nullptr, [&] { return doc.OpenDocumentFile(job); });
    if (what == "save")
        return bench::MeasureStep(
            report,
            [&] {
                if (!doc.OpenDocumentFile(job))
                    return false;
                const CItemsList& list = doc.Subjects().GetSubjectsList();
                doc.Subjects().SetSubjectLabel(list.GetAt(list.Begin(0)).id, "Changed");
                return true;
            },
            [&] { return doc.SaveJob(); });
    if (what == "compact")
        return bench::MeasureStep(
            report, [&] { return doc.OpenDocumentFile(job); },
            [&] { return doc.CloseAndCompactJob(); });
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    setenv("VELMOR_SETTINGS", (settings.path() + "/settings.conf").toUtf8().constData(), 1);
    // The pictures are drawn with text: a GUI application, without a screen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    mzrImage::RegisterEngineClasses();
    if (argc >= 4 && std::string(argv[1]) == kStep)
        return RunStepHere(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    g_Self = fs::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
