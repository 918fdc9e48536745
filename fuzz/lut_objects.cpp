// Reads arbitrary bytes into the engine's look-up-table object, chosen by the
// first byte: as its stream data (Load), as a class id and data (what a stored
// job holds), or as a stored VARIANT taken as a table (LutTable::FromVariant
// and the object's PutTable). A refused input leaves the object or table as it
// was; an accepted one saves back to the same bytes or table.
#include "ArchiveVariant.h"
#include "RecordRoundTrip.h"
#include "engine/EngineClasses.h"
#include "engine/Lut.h"
#include "engine/PersistStream.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace mzrImage;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The result of an engine call: the engine's methods throw their failures.
template <class Body>
HRESULT Result(Body&& body)
{
    try {
        return body();
    } catch (const ComError& e) {
        return e.Error();
    }
}

// A caller that does not throw a failed result takes its description, so that
// it is not given to a later failure.
void ForgetErrorInfo()
{
    std::string source, description;
    TakeErrorInfo(source, description);
}

// The table and kind of a new object, to tell that a refused load kept them.
LutTable Changed()
{
    LutTable table;
    for (int c = 0; c < LutTable::Curves; ++c) {
        LutTable::CurveLevels levels;
        for (int i = 0; i < LutTable::Levels; ++i)
            levels[std::size_t(i)] = std::uint8_t(255 - i + c);
        table.SetCurve(c, levels);
    }
    return table;
}

ComPtr<ILut> NewLut()
{
    ComPtr<ILut> lut;
    Check(SUCCEEDED(ClassRegistry::Instance().CreateInstance(CLSID_Lut, ILut::iid,
                                                             reinterpret_cast<void**>(lut.put()))));
    Check(SUCCEEDED(lut->SetTableData(Changed())) && SUCCEEDED(lut->SetKind(ILut::KindExport)));
    return lut;
}

std::vector<std::uint8_t> Saved(ILut* lut)
{
    ComPtr<IPersistStream> persist;
    Check(SUCCEEDED(
        lut->QueryInterface(IPersistStream::iid, reinterpret_cast<void**>(persist.put()))));
    ComPtr<IStream> stream = CreateMemoryStream();
    Check(SUCCEEDED(persist->Save(stream.get(), true)));
    return MemoryStreamBytes(stream.get());
}

void LoadData(const std::uint8_t* data, std::size_t size)
{
    ComPtr<ILut> lut = NewLut();
    const std::vector<std::uint8_t> before = Saved(lut.get());
    ComPtr<IPersistStream> persist;
    Check(SUCCEEDED(
        lut->QueryInterface(IPersistStream::iid, reinterpret_cast<void**>(persist.put()))));
    ComPtr<IStream> stream = CreateMemoryStream(std::vector<std::uint8_t>(data, data + size));
    if (FAILED(persist->Load(stream.get()))) {
        ForgetErrorInfo();
        Check(Saved(lut.get()) == before);
        return;
    }
    std::uint64_t used = 0;
    Check(SUCCEEDED(stream->Seek(0, STREAM_SEEK_CUR, &used)));
    // The reader takes any minor version (the low byte of the version word)
    // and the table is written back with its own.
    std::vector<std::uint8_t> read(data, data + used);
    const std::vector<std::uint8_t> saved = Saved(lut.get());
    Check(!read.empty() && !saved.empty());
    read[0] = saved[0];
    Check(saved == read);
}

void LoadObject(const std::uint8_t* data, std::size_t size)
{
    ComPtr<IStream> stream = CreateMemoryStream(std::vector<std::uint8_t>(data, data + size));
    ComPtr<ILut> lut;
    if (FAILED(OleLoadFromStream(stream.get(), CLSID_Lut, ILut::iid,
                                 reinterpret_cast<void**>(lut.put())))) {
        ForgetErrorInfo();
        return;
    }
    Check(lut && (lut->GetKind() == ILut::KindImport || lut->GetKind() == ILut::KindExport));
    ComPtr<ILut> copy = lut->Clone();
    Check(Saved(copy.get()) == Saved(lut.get()));
}

void TableFromVariant(const std::uint8_t* data, std::size_t size)
{
    Variant value;
    try {
        mzr::TArchiveMemory ar(data, std::uint32_t(size));
        ReadVariant(ar, value);
    } catch (const mzr::TArchiveException&) {
        return;
    }
    LutTable table = Changed();
    ComPtr<ILut> lut = NewLut();
    const HRESULT hr = table.FromVariant(value);
    const HRESULT put = Result([&] { return lut->PutTable(value); });
    Check(put == hr || (value.IsEmpty() && SUCCEEDED(put)));
    if (FAILED(hr)) {
        Check(table == Changed());
        if (!value.IsEmpty())
            Check(lut->GetTableData() == Changed());
        return;
    }
    Check(lut->GetTableData() == table);
    LutTable again = Changed();
    Check(SUCCEEDED(again.FromVariant(table.ToVariant())) && again == table);
    Variant stored;
    Check(SUCCEEDED(lut->GetTable(&stored)));
    LutTable back;
    Check(table.IsIdentity() ? stored.vt() == VT_EMPTY
                             : SUCCEEDED(back.FromVariant(stored)) && back == table);
}

} // namespace

// Of the engine's classes, only the look-up table's is built into this target.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ClassRegistry::Instance().Register(LutClass());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int which = fuzzing::TakeChoice(data, size, 3);
    if (which < 0)
        return 0;
    switch (which) {
    case 0:
        LoadData(data, size);
        break;
    case 1:
        LoadObject(data, size);
        break;
    default:
        TableFromVariant(data, size);
        break;
    }
    return 0;
}
