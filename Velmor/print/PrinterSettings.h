#pragma once
// The settings of one printer that printing changes sheet by sheet and that the
// print set-up keeps: paper, orientation, copies, resolution, duplex, colour,
// paper source and further job options of the queue. Our own record, stored as
// bytes with a version word (ToBytes/FromBytes); the printer device turns it
// into its page layout and job options.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PrinterSettings
{
    // Which fields are set; a field not set leaves the printer's own value.
    enum Field : std::uint32_t
    {
        Orientation = 0x00000001,
        PaperSize = 0x00000002,
        PaperLength = 0x00000004,
        PaperWidth = 0x00000008,
        Copies = 0x00000100,
        DefaultSource = 0x00000200,
        PrintQuality = 0x00000400,
        Color = 0x00000800,
        Duplex = 0x00001000,
        FormName = 0x00010000,
    };
    enum : std::int16_t
    {
        Portrait = 1,
        Landscape = 2,
    };
    // Paper codes: 0 none; below CustomPaperBase a standard size
    // (StandardPaperCode); from it on a size of the printer's own list.
    static constexpr std::int16_t CustomPaperBase = 256;

    bool Has(Field f) const { return (m_Fields & f) != 0; }
    void Set(Field f) { m_Fields |= f; }
    void Clear(Field f) { m_Fields &= ~std::uint32_t(f); }

    // The stored form: "VPRS", version, the whole length, then the fields.
    std::vector<std::uint8_t> ToBytes() const;
    // Nothing when the bytes are not a whole record of a known version (a
    // length that disagrees with the record's own, a string past the end).
    static std::optional<PrinterSettings> FromBytes(const std::uint8_t* data, std::size_t size);

    bool operator==(const PrinterSettings&) const = default;

    std::string m_DeviceName; // the queue the settings were made for
    std::uint32_t m_Fields = 0;
    std::int16_t m_Orientation = 0; // 1 portrait, 2 landscape
    std::int16_t m_PaperSize = 0;   // paper code
    std::int16_t m_PaperLength = 0; // tenths of a millimetre
    std::int16_t m_PaperWidth = 0;  // tenths of a millimetre
    std::int16_t m_Copies = 1;
    std::int16_t m_PrintQuality = 0; // dots per inch
    std::int16_t m_Color = 0;        // 1 monochrome, 2 colour
    std::int16_t m_Duplex = 0;       // 1 simplex, 2 long edge, 3 short edge
    std::string m_FormName;          // the paper's name in the queue's list
    std::string m_PaperSource;       // the input slot's name in the queue's list
    // Further job options of the queue, name and value, as its dialog set them.
    std::vector<std::pair<std::string, std::string>> m_Options;
};
