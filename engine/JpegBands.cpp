/*
 * Cuts a picture into bands of whole MCU rows, codes each band in parallel as a complete JPEG, and
 * joins the results into one file. The first band gives the headers, with the height in its frame
 * header replaced by the picture's; of the others only the entropy-coded data is used, each after
 * a restart marker. This works because a decoder resets its DC prediction at a restart marker,
 * just as each band's coder began from zero, and because the bands share the same tables. FindScan
 * finds the parts to join, and the first failed band in picture order decides the error raised.
 */
#include "engine/JpegBands.h"

#include "engine/EngineObject.h"
#include "platform/sync/ParallelRows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <turbojpeg.h>
// After <cstdio>: jpeglib.h needs FILE and size_t.
#include <jpeglib.h>

namespace mzrImage {

namespace {

// One band coded as a JPEG of its own, its rows [top, top + rows) of the
// picture. The quality, transform and tables are those tjCompress2 takes
// (TurboJPEG's setCompDefaults): the quality scaled tables, the fast DCT below
// quality 96, and the standard Huffman tables, the same in every band.
class BandCoder
{
public:
    BandCoder()
    {
        m_Info.err = jpeg_std_error(&m_Errors.mgr);
        // libjpeg's own error_exit ends the process; this one returns to Code. The empty
        // emit_message keeps warnings off stderr.
        m_Errors.mgr.error_exit = ErrorExit;
        m_Errors.mgr.emit_message = [](j_common_ptr, int) {};
        jpeg_create_compress(&m_Info);
    }
    ~BandCoder()
    {
        jpeg_destroy_compress(&m_Info);
        // jpeg_mem_dest allocates the buffer with malloc, hence free.
        std::free(m_Out);
    }
    // m_Info points to m_Errors inside this same object, and m_Out is owned, so a coder must stay
    // where it was made.
    BandCoder(const BandCoder&) = delete;
    BandCoder& operator=(const BandCoder&) = delete;

    // False on a failure of the codec (Message()).
    bool Code(const QImage& picture, int top, int rows, int subsampling, int quality,
              unsigned restartRows)
    {
        // ErrorExit comes back here with a nonzero value. A longjmp runs no destructors, so locals
        // of this function must not need any.
        if (setjmp(m_Errors.jump))
            return false;
        const bool grey = picture.format() == QImage::Format_Grayscale8;
        m_Info.image_width = JDIMENSION(picture.width());
        // The codec takes the band for a whole picture, so its next_scanline counts from 0 and top
        // is added to find the row.
        m_Info.image_height = JDIMENSION(rows);
        m_Info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_RGB;
        m_Info.input_components = grey ? 1 : 3;
        jpeg_set_defaults(&m_Info);
        // TRUE holds the table entries to 255, which keeps the file baseline, with the SOF0 marker
        // that FindScan looks for.
        jpeg_set_quality(&m_Info, quality, TRUE);
        m_Info.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
        jpeg_set_colorspace(&m_Info, grey ? JCS_GRAYSCALE : JCS_YCbCr);
        if (!grey) {
            // Luma factors of 2 against 1 for chroma make 4:2:0; all factors of 1 make 4:4:4.
            const int factor = subsampling == TJSAMP_420 ? 2 : 1;
            m_Info.comp_info[0].h_samp_factor = factor;
            m_Info.comp_info[0].v_samp_factor = factor;
            for (int c = 1; c < 3; ++c)
                m_Info.comp_info[c].h_samp_factor = m_Info.comp_info[c].v_samp_factor = 1;
        }
        // Writes the restart interval into the header. A band has at most this many MCU rows, so
        // no marker falls inside its data; EncodeJpegInBands adds those between bands.
        m_Info.restart_in_rows = int(restartRows);
        jpeg_mem_dest(&m_Info, &m_Out, &m_Size);
        jpeg_start_compress(&m_Info, TRUE);
        while (m_Info.next_scanline < m_Info.image_height) {
            JSAMPROW row =
                const_cast<JSAMPROW>(picture.constScanLine(top + int(m_Info.next_scanline)));
            jpeg_write_scanlines(&m_Info, &row, 1);
        }
        jpeg_finish_compress(&m_Info);
        return true;
    }
    // Data and Size describe a finished JPEG only after Code has returned true.
    const unsigned char* Data() const { return m_Out; }
    std::size_t Size() const { return m_Size; }
    const char* Message() const { return m_Errors.message; }

private:
    struct Errors
    {
        // Must stay the first member: ErrorExit casts the pointer to mgr back to Errors.
        jpeg_error_mgr mgr;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };
    static void ErrorExit(j_common_ptr info)
    {
        auto* errors = reinterpret_cast<Errors*>(info->err);
        info->err->format_message(info, errors->message);
        std::longjmp(errors->jump, 1);
    }

    Errors m_Errors{};
    jpeg_compress_struct m_Info{};
    unsigned char* m_Out = nullptr;
    unsigned long m_Size = 0;
};

// Where a coded band's entropy-coded data starts (after its scan header) and
// ends (before its end marker); false when the bytes are not as libjpeg
// writes them. *frame is the offset of the frame header (SOF0).
bool FindScan(const unsigned char* b, std::size_t size, std::size_t* frame, std::size_t* begin,
              std::size_t* end)
{
    if (size < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[size - 2] != 0xFF || b[size - 1] != 0xD9)
        return false;
    *frame = 0;
    std::size_t i = 2;
    while (i + 4 <= size && b[i] == 0xFF) {
        const unsigned marker = b[i + 1];
        const std::size_t length = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (marker == 0xC0)
            *frame = i;
        // A segment's length counts its own two bytes but not the marker's two, so a length of 17
        // moves on by 19.
        i += 2 + length;
        if (marker == 0xDA) {
            *begin = i;
            *end = size - 2;
            // Offset 0 holds the start marker, so a frame of 0 means none was found. The second
            // test catches a scan header that claims to run past the data.
            return *frame != 0 && i <= *end;
        }
    }
    return false;
}

} // namespace

std::vector<std::uint8_t> EncodeJpegInBands(const QImage& picture, int subsampling, int quality)
{
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    if (grey ? subsampling != TJSAMP_GRAY
             : (picture.format() != QImage::Format_RGB888 ||
                (subsampling != TJSAMP_444 && subsampling != TJSAMP_420)))
        return {};
    const int mcuHeight = subsampling == TJSAMP_420 ? 16 : 8;
    const int mcuWidth = mcuHeight;
    const long mcusAcross = (long(picture.width()) + mcuWidth - 1) / mcuWidth;
    // A restart interval counts MCUs in 16 bits.
    const long bandMcuRows = std::min<long>(JpegBandMcuRows, 65535 / mcusAcross);
    if (bandMcuRows < 1)
        return {};
    const int bandRows = int(bandMcuRows) * mcuHeight;
    // Rounded up: at 4:2:0 a band is 512 rows, so 1300 rows make three bands, the last of 276.
    // Only the last may end inside an MCU row, because bandRows is a multiple of the MCU height.
    const int bands = (picture.height() + bandRows - 1) / bandRows;
    if (bands < 2)
        return {};

    struct Band
    {
        BandCoder coder;
        bool coded = false;
        std::string failure;
    };
    // Made at its full size at once, since a Band cannot be moved.
    std::vector<Band> coded(static_cast<std::size_t>(bands));
    threading::ParallelItems(bands, [&](int i) {
        Band& band = coded[std::size_t(i)];
        const int top = i * bandRows;
        const int rows = std::min(bandRows, picture.height() - top);
        // Failures are kept with their band and raised from the joining loop below.
        try {
            band.coded =
                band.coder.Code(picture, top, rows, subsampling, quality, unsigned(bandMcuRows));
            if (!band.coded)
                band.failure = band.coder.Message();
        } catch (const std::exception& e) {
            band.failure = e.what();
        }
    });

    std::vector<std::uint8_t> out;
    for (int i = 0; i < bands; ++i) {
        const Band& band = coded[std::size_t(i)];
        std::size_t frame = 0, begin = 0, end = 0;
        if (!band.coded || !FindScan(band.coder.Data(), band.coder.Size(), &frame, &begin, &end))
            ThrowEngineError(E_FAIL, GUID_NULL,
                             "JPEG: " + (band.failure.empty() ? std::string("a band was not coded")
                                                              : band.failure));
        const unsigned char* b = band.coder.Data();
        if (i == 0) {
            out.reserve(band.coder.Size() * std::size_t(bands) + 64);
            // Everything up to the end marker, which is written once after the last band.
            out.assign(b, b + end);
            // The frame holds the whole picture's height.
            out[frame + 5] = std::uint8_t(picture.height() >> 8);
            out[frame + 6] = std::uint8_t(picture.height());
        } else {
            out.push_back(0xFF);
            // Restart markers count D0 to D7 and start over: band 1 follows D0, band 8 follows D7,
            // band 9 follows D0 again.
            out.push_back(std::uint8_t(0xD0 + ((i - 1) & 7)));
            out.insert(out.end(), b + begin, b + end);
        }
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

} // namespace mzrImage
