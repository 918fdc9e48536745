// How long the windows stay frozen while the job's 24-megapixel picture
// (6000 x 4000) is turned a quarter, refreshed from its file and edited in the
// external editor: the longest time between two turns of the user interface
// during the operation (its start and its end count as turns), reported as
// "frozen_ms", beside the operation's whole time. The interface turns when
// the document's bitmap work lets it (the progress of the engine's
// operations). The editor is "touch", which changes the copy at once; the
// wait for the user is a turn at its start and at its end, as the real wait
// runs the event loop.
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/EditImage.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/UiServices.h"
#include "bench/support/CameraFiles.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using mzrImage::IBitmap;

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Records the turns of the interface and the longest time between two.
class TurnLog : public IUiServices
{
public:
    void PumpUserInterface() override { Turn(); }
    void Begin()
    {
        m_Start = m_Last = Clock::now();
        m_Longest = 0;
    }
    void Turn()
    {
        const Clock::time_point now = Clock::now();
        m_Longest = std::max(m_Longest, Milliseconds(m_Last, now));
        m_Last = now;
    }
    // The longest frozen time and the whole time, in milliseconds.
    std::pair<double, double> End()
    {
        Turn();
        return {m_Longest, Milliseconds(m_Start, m_Last)};
    }

private:
    static double Milliseconds(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double, std::milli>(to - from).count();
    }
    Clock::time_point m_Start, m_Last;
    double m_Longest = 0;
};

// The user says "done" once the editor has touched the copy.
class TouchedWait : public IEditImageWait
{
public:
    explicit TouchedWait(TurnLog& log) : m_Log(log) {}
    void WaitForContinue() override
    {
        m_Log.Turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_Log.Turn();
    }

private:
    TurnLog& m_Log;
};

// A job with the camera picture stored whole (its final and a 2 MiB draft)
// and the same picture linked from its JPEG file (a draft only).
struct PictureJob
{
    PictureJob()
    {
        const std::string path = dir.path().toStdString() + "/job.hvj";
        ComPtr<IStorage> root;
        StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put());
        doc.AttachJob(root, path, false);
        doc.ApplyProperties({0, 2048});
        const QImage picture = bench::CameraPicture(1);
        const std::string file = dir.path().toStdString() + "/IMG_1000.jpg";
        picture.save(QString::fromStdString(file), "JPEG", 92);
        auto bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        bitmap->AdoptImage(picture);
        stored = doc.Images().StoreNewImage(bitmap.get(), false, ImageImportProcessing()).id;
        doc.Images().InsertImage(-1, stored, file, false, ImageImportProcessing());
        linked = doc.Images().StoreNewImage(bitmap.get(), true, ImageImportProcessing()).id;
        doc.Images().InsertImage(-1, linked, file, true, ImageImportProcessing());
    }
    ~PictureJob() { doc.ClearJob(); }

    QTemporaryDir dir;
    CTheDocument doc;
    std::string stored;
    std::string linked;
};

template <class Operation>
void RunFrozen(benchmark::State& state, Operation operation)
{
    PictureJob job;
    TurnLog log;
    const UiServicesScope services(log);
    double frozen = 0;
    for (auto _ : state) {
        log.Begin();
        operation(job, log);
        const auto [longest, whole] = log.End();
        frozen = std::max(frozen, longest);
        state.SetIterationTime(whole / 1000);
    }
    state.counters["frozen_ms"] = frozen;
}

void BM_FrozenWhileTurning(benchmark::State& state)
{
    RunFrozen(state,
              [](PictureJob& job, TurnLog&) { job.doc.Images().RotateImageRight(job.stored); });
}
BENCHMARK(BM_FrozenWhileTurning)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_FrozenWhileRefreshing(benchmark::State& state)
{
    RunFrozen(state,
              [](PictureJob& job, TurnLog&) { job.doc.Images().RefreshImageFromFile(job.linked); });
}
BENCHMARK(BM_FrozenWhileRefreshing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The whole time includes the wait of 300 ms for the user.
void BM_FrozenWhileEditing(benchmark::State& state)
{
    const std::string editor = CAppOptions::Instance().m_EditImageEXE;
    CAppOptions::Instance().m_EditImageEXE = "/usr/bin/touch";
    RunFrozen(state, [](PictureJob& job, TurnLog& log) {
        TouchedWait wait(log);
        job.doc.Images().EditImages({job.stored}, wait);
    });
    CAppOptions::Instance().m_EditImageEXE = editor;
}
BENCHMARK(BM_FrozenWhileEditing)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
