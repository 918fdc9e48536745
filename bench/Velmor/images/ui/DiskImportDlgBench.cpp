// Images > From Disk as the user runs it: the dialog shown (offscreen), a
// folder of small pictures (240 x 160 px JPEGs, as the season's pictures)
// listed, Start, and the run to its end with the dialog drawing its list and
// progress. BM_ImportDialog/N times the run of N pictures into a new job,
// wall and the process's CPU (the readers' threads included).
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImportFileList.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/ui/ImagesFromDiskDlg.h"
#include "platform/storage/Storage.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

// A folder of n small pictures, made once in the process.
const std::string& PicturesFolder(int n)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    std::unique_ptr<QTemporaryDir>& dir = folders[n];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < n; ++i) {
            QImage image(240, 160, QImage::Format_RGB888);
            image.fill(QColor::fromHsv((i * 47) % 360, 120, 200));
            QPainter(&image).drawText(20, 40, QString::number(i));
            image.save(dir->filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1, 5, 10, QChar('0'))),
                       "JPEG", 85);
        }
    }
    static std::map<int, std::string> paths;
    return paths[n] = dir->path().toStdString();
}

// Ends the loop when the run ends.
class RunEnd : public EventSink
{
public:
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (dynamic_cast<const ImageImportStopEvent*>(&event))
            loop.quit();
        return 0;
    }
    QEventLoop loop;
};

void BM_ImportDialog(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string& folder = PicturesFolder(n);
    GetImportFlags() = {};
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir jobs;
        const std::string path = jobs.filePath(QStringLiteral("job.hvj")).toStdString();
        ComPtr<IStorage> root;
        if (StgCreateDocfile(path,
                             STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                             0, root.put()) != S_OK) {
            state.SkipWithError("no job");
            return;
        }
        CTheDocument doc;
        doc.AttachJob(root, path, false);
        RunEnd end;
        doc.Advise(&end);
        {
            CImagesFromDiskDlg dialog(doc);
            dialog.resize(900, 600);
            dialog.show();
            dialog.AddFiles(ScanImportFolder(folder));
            QApplication::processEvents();
            state.ResumeTiming();
            dialog.OnStart();
            end.loop.exec();
            state.PauseTiming();
            if (dialog.GetImportedImages().size() != std::size_t(n))
                state.SkipWithError("not every picture came in");
        }
        doc.Unadvise(&end);
        state.ResumeTiming();
    }
    state.counters["pictures"] = n;
}
BENCHMARK(BM_ImportDialog)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

} // namespace
