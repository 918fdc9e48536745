// Reads arbitrary bytes as a printer's stored settings (the "DevMode" value of
// the print set-up). Whatever is accepted must write back to bytes that read
// as the same settings and write the same again.
#include "Velmor/print/PrinterSettings.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<PrinterSettings> settings = PrinterSettings::FromBytes(data, size);
    if (!settings)
        return 0;
    const std::vector<std::uint8_t> bytes = settings->ToBytes();
    const std::optional<PrinterSettings> again =
        PrinterSettings::FromBytes(bytes.data(), bytes.size());
    if (!again || !(*again == *settings) || again->ToBytes() != bytes) {
        std::fprintf(stderr, "settings do not read back (%zu bytes)\n", bytes.size());
        std::abort();
    }
    return 0;
}
