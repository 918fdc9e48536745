// Reads arbitrary bytes as a sequence of stored values (strings, object
// identifier records, VARIANTs) chosen by the first byte. Whatever a reader
// accepts must be written back and read again to the same bytes; damaged
// input may only end in the archive exception.
#include "ArchiveValues.h"
#include "ArchiveVariant.h"
#include "ObjectID.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const mzr::TArchiveMemory& ar)
{
    return std::vector<std::uint8_t>(ar.GetData(), ar.GetData() + ar.GetSize());
}

void CheckVariantRoundTrip(const Variant& v)
{
    mzr::TArchiveMemory first;
    WriteVariant(first, v);
    const auto bytes = Bytes(first);
    mzr::TArchiveMemory in(bytes.data(), std::uint32_t(bytes.size()));
    Variant again;
    ReadVariant(in, again);
    mzr::TArchiveMemory second;
    WriteVariant(second, again);
    if (Bytes(second) != bytes || in.GetPosition() != bytes.size())
        std::abort();
}

void CheckStringRoundTrip(const std::string& text)
{
    mzr::TArchiveMemory out;
    WriteArchiveString(out, text);
    mzr::TArchiveMemory in(out.GetData(), out.GetSize());
    if (ReadArchiveString(in) != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0] % 3;
    mzr::TArchiveMemory ar(data + 1, std::uint32_t(size - 1));
    try {
        for (int i = 0; i < 64 && ar.GetPosition() < ar.GetSize(); ++i) {
            switch (mode) {
            case 0:
                CheckStringRoundTrip(ReadArchiveString(ar));
                break;
            case 1:
                CheckStringRoundTrip(ReadObjectID(ar));
                break;
            default: {
                Variant v;
                ReadVariant(ar, v);
                CheckVariantRoundTrip(v);
            }
            }
        }
    } catch (const mzr::TArchiveException&) {
    }
    return 0;
}
