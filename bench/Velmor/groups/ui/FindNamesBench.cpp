// The names mode's Find box in a season's job: n subjects in classes of 30
// (200,000 unless FIND_SUBJECTS says; "Surname<i>", "Firstname<i>"), made by
// the class-list import once and kept in the benchmarks' cache folder
// (bench/support/JobCache.h), opened from its file, in process under the
// offscreen platform, the frame 1280 x 800. The group shown is a class's,
// with three rows of ten of its names; p = (n - 1) / 100 is a number whose
// surname, its ten and its hundred followers are there ("Surname1999" at
// 200,000: 111 people), the first of them in the group's class.
// Each entry times one key typed into the Find box (a key event sent to the
// box) until the pick list is filled and painted, with the offered names
// already made:
// - BM_FindKey/one_letter: "s" into the empty box: everyone matches.
// - BM_FindKey/match_all_two: "u" after "s": two letters that still match
//   everyone.
// - BM_FindKey/match_111: "surname<p>" completed by its last digit.
// - BM_FindKey/match_1: "surname<n-1>" completed by its last digit.
// - BM_FindKey/match_0: "surname<p>" followed by "x".
// - BM_FindKey/backspace: Backspace from "surname<p>0" (11 people) to
//   "surname<p>" (111).
// - BM_FindKey/first_key: "s" into the empty box just after the Via choice
//   was made again, so that the offered names are made for this key too.
// - BM_FindKey/first_key_all: "s" into the empty box just after the job's
//   fields were said changed, so that the people's shown texts and their
//   order are made for this key as well (as for a key typed at once after
//   the open).
// The counters give the people listed and the process's peak memory so
// far; run one entry alone for a fresh process's peak.
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/ui/GroupNamesDataView.h"
#include "Velmor/groups/ui/GroupNamesFrame.h"
#include "bench/support/JobCache.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

int Subjects()
{
    const char* named = std::getenv("FIND_SUBJECTS");
    const int n = named ? std::atoi(named) : 0;
    return n > 0 ? n : 200000;
}

std::string Typed(int number)
{
    return "surname" + std::to_string(number);
}

// The job opened and its class group with rows added (in memory only); made
// once.
struct FindJob
{
    CTheDocument doc;
    std::string group;
    int subjects = Subjects();
    int p = (subjects - 1) / 100;
    bool ready = false;

    FindJob()
    {
        const std::string path = bench::CachedClassListJob(subjects);
        if (path.empty() || !doc.OpenJob(path, false))
            return;
        std::string subject;
        int i = 0;
        const CItemsList& list = doc.Subjects().GetSubjectsList();
        for (ListPosition pos = list.Begin(0); pos.valid; pos = list.Next(pos), ++i)
            if (i == p)
                subject = list.GetAt(pos).id;
        const std::string folder = doc.Subjects().GetSubjectHomeFolder(subject);
        if (folder.empty())
            return;
        const SharedStringVector pupils = doc.Subjects().GetFolderSubjects(folder);
        GroupNames names;
        for (int row = 0; row < 3; ++row) {
            names.AppendRow(GroupNameRow{"Row " + std::to_string(row + 1), 0, {}});
            for (std::size_t k = std::size_t(row) * 10;
                 k < std::size_t(row + 1) * 10 && k < pupils.GetCount(); ++k) {
                GroupNameEntry entry;
                entry.kind = GroupNameEntry::Subject;
                entry.subject = pupils.GetAt(k);
                names.AppendEntry(row, entry);
            }
        }
        group = doc.AddGroup(folder, GroupCopies(), GroupImages());
        doc.SetGroupNames(group, names);
        ready = true;
    }
};

// The names mode showing the group, its first row chosen.
std::unique_ptr<CGroupNamesFrame> MakeFrame(FindJob& job)
{
    auto frame = std::make_unique<CGroupNamesFrame>(&job.doc);
    frame->resize(1280, 800);
    frame->show();
    frame->SelectGroup(job.group, -1);
    frame->OnActivateMode();
    frame->GetDataView().FocusRow(0);
    QApplication::processEvents();
    return frame;
}

FindJob& TheJob()
{
    static FindJob job;
    return job;
}

void Press(QLineEdit& find, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&find, &press);
}

double PeakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

enum class Key
{
    OneLetter,
    MatchAllTwo,
    Match111,
    Match1,
    Match0,
    Backspace,
    FirstKey,
    FirstKeyAll,
};

void BM_FindKey(benchmark::State& state, Key key)
{
    FindJob& job = TheJob();
    if (!job.ready) {
        state.SkipWithError("the job could not be made, opened or shown");
        return;
    }
    auto frame = MakeFrame(job);
    CGroupNamesDataView& data = frame->GetDataView();
    QLineEdit& find = data.GetFind();
    std::string before;
    int pressed = 0;
    QString text;
    switch (key) {
    case Key::OneLetter:
    case Key::FirstKey:
    case Key::FirstKeyAll:
        pressed = Qt::Key_S;
        text = QStringLiteral("s");
        break;
    case Key::MatchAllTwo:
        before = "s";
        pressed = Qt::Key_U;
        text = QStringLiteral("u");
        break;
    case Key::Match111:
    case Key::Match1: {
        const std::string whole = Typed(key == Key::Match111 ? job.p : job.subjects - 1);
        before = whole.substr(0, whole.size() - 1);
        pressed = Qt::Key_0 + (whole.back() - '0');
        text = QString(QChar(whole.back()));
        break;
    }
    case Key::Match0:
        before = Typed(job.p);
        pressed = Qt::Key_X;
        text = QStringLiteral("x");
        break;
    case Key::Backspace:
        before = Typed(job.p) + "0";
        pressed = Qt::Key_Backspace;
        break;
    }
    // The offered names made before the timing.
    find.setText(QStringLiteral("s"));
    std::size_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        find.setText(QString::fromStdString(before));
        find.setCursorPosition(int(find.text().size()));
        if (key == Key::FirstKey)
            data.OnMenuListNotify(data.GetVia(), CGroupNamesDataView::IDC_VIA, MLN_SELCHANGE);
        if (key == Key::FirstKeyAll)
            data.OnEvent(nullptr, DetailItemsFieldsChangedEvent());
        state.ResumeTiming();
        Press(find, pressed, text);
        data.GetPickList().repaint();
        state.PauseTiming();
        listed = data.GetPickIds().size();
        state.ResumeTiming();
    }
    // The separator between the class's people and the others is no one.
    state.counters["listed"] = double(listed ? listed - 1 : 0);
    state.counters["subjects"] = job.subjects;
    state.counters["peak_MB"] = PeakMB();
    find.clear();
}
BENCHMARK_CAPTURE(BM_FindKey, one_letter, Key::OneLetter)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FindKey, match_all_two, Key::MatchAllTwo)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FindKey, match_111, Key::Match111)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_FindKey, match_1, Key::Match1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_FindKey, match_0, Key::Match0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_FindKey, backspace, Key::Backspace)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_FindKey, first_key, Key::FirstKey)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_FindKey, first_key_all, Key::FirstKeyAll)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);

} // namespace
