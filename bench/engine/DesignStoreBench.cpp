// Copies of a template page: the deep clone that every undo step and every
// filled page takes, against a copy through the image store's stored form
// (writing the entry's bytes and reading them back into new objects), both in
// process and both giving an independent page. Also each half of the stored
// form alone, for what opening and saving a template costs per page. The
// page: 60 objects with three attributes each, and 10 groups of 8 objects.
// Engine classes are registered by this executable's main (BitmapBench.cpp).
#include "engine/Composite.h"
#include "engine/ImageStore.h"

#include <benchmark/benchmark.h>

namespace {

using namespace mzrImage;

ComPtr<IImage> Page()
{
    auto page = CreateObject<ICompositeDocument>(CLSID_Composite);
    page.as<IImage>()->SetSize(FrameSize(UnitMillimetre, 203.2, 254));
    auto add = [](const ComPtr<ICompositeDocument>& to, int i) {
        auto object = CreateObject<IImage>(CLSID_Composite);
        object->SetAttribute(Bstr::FromUtf8("image"), Variant());
        object->SetAttribute(Bstr::FromUtf8("color1field"), Variant("Team:2"));
        object->SetAttribute(Bstr::FromUtf8("_Velmor_IcmTransform"), Variant(std::int32_t(-1)));
        const TMzrFrame frame(UnitMillimetre, 10 + i, 20 + i, 30, 40, 0.01 * i);
        to->AddItem(Variant(), Bstr::FromUtf8("Object"), &frame, nullptr, object.get());
    };
    for (int i = 0; i < 60; ++i)
        add(page, i);
    for (int g = 0; g < 10; ++g) {
        auto group = CreateObject<ICompositeDocument>(CLSID_Composite);
        for (int i = 0; i < 8; ++i)
            add(group, i);
        const TMzrFrame frame(UnitMillimetre, 100, 100, 50, 50);
        page->AddItem(Variant(), Bstr(), &frame, nullptr, group.as<IImage>().get());
    }
    return page.as<IImage>();
}

void BM_PageClone(benchmark::State& state)
{
    const ComPtr<IImage> page = Page();
    for (auto _ : state)
        benchmark::DoNotOptimize(page->Clone());
}

void BM_PageCopyThroughStoredForm(benchmark::State& state)
{
    const ComPtr<IImage> page = Page();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadStoreEntry(WriteStoreEntry(page.get())));
}

void BM_PageWrite(benchmark::State& state)
{
    const ComPtr<IImage> page = Page();
    std::size_t size = 0;
    for (auto _ : state)
        size = WriteStoreEntry(page.get()).size();
    state.counters["bytes"] = double(size);
}

void BM_PageRead(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = WriteStoreEntry(Page().get());
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadStoreEntry(bytes));
}

} // namespace

BENCHMARK(BM_PageClone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageCopyThroughStoredForm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageRead)->Unit(benchmark::kMicrosecond);
