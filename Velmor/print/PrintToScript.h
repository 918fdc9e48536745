#pragma once
// The print-job target: a whole print run written into one compound file,
// "@<job title>_NNNN.hpj" in the target's folder, for the print-production
// application to lay out and print. The file holds:
//   "@Header"   stream: the job's identity, its colour space (and profile),
//               the page count and one record per page (layout below);
//   "@Images"   storage: the image store's entries "Page<n>", each page's
//               composite document with a preview of about 512 KiB of pixels;
//   "@Bitmaps"  storage: handed to every page, empty.
//
// "@Header", little-endian, strings in the archive's length-prefixed form:
//   "@hkx@" (5 bytes), "<print>", u16 0x0300, a new GUID, u32 0, the user
//   name, the computer name, f64 creation time (OLE date, local), the
//   application's name, the job title, u16 0, the colour part (i32 code; for
//   -2 u32 n and n bytes of ICC profile), u32 page count, the page records.
// A page record: u16 0x0300 (flagged page) or 0x0200, u32 the flag, the page
// title, the "Page<n>" name, u32 copies, f64 width and f64 height in inches,
// the cut marks, u32 alignment, u32 0, an empty VARIANT (u16 0).
//
// The file is written under a ".part" name beside its final one and takes its
// name only when the run succeeds; a run that fails or is cancelled, or a
// Begin that fails after creating it, leaves nothing. The part file is held
// under a lock while it is written (storage::CreateHeldTemporary), and a run
// removes the part files of the same job title that no run holds: those of
// runs that were killed.
#include "Velmor/print/PrintTo.h"

#include "engine/ImageStore.h"
#include "platform/storage/Storage.h"

#include <cstdint>
#include <string>

namespace mzr {
class Archive;
}

class CPrintToScript : public CPrintTo
{
public:
    explicit CPrintToScript(CTheDocument* doc) : CPrintTo(doc) {}
    ~CPrintToScript() override;

    bool Begin() override;
    bool StartDoc(IPrintProgress* progress) override;
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
    bool Close(bool ok) override;

    // The final path of the current (or last) file.
    const std::string& GetPath() const { return m_Path; }
    // The path written to until the run succeeds.
    std::string GetPartPath() const { return m_Path.empty() ? m_Path : m_Path + ".part"; }

    // The file-title part of the job title with the characters that file
    // names cannot hold replaced by "_".
    static std::string SanitizeFileTitle(const std::string& jobTitle);
    // The preview's size for a page of width x height inches: about 512 KiB of
    // 24-bit pixels, at least 1 x 1.
    static std::pair<int, int> PreviewSize(double width, double height);

private:
    bool WriteHeader();
    void WriteColorPart(mzr::Archive& ar);
    void CopyProfileFileToArchive(mzr::Archive& ar, std::string path);
    // Releases the file's elements and the file; deletes the part file.
    void Release(bool remove);
    // Gives up the part file's lock: once it has its final name or is gone.
    void ReleasePartHold();

    std::string m_Path;
    ComPtr<IStorage> m_Root;
    ComPtr<IStream> m_Header;
    ComPtr<mzrImage::IImageStore> m_ImageStore;
    ComPtr<IStorage> m_Bitmaps;
    // The part file's descriptor that holds its lock; -1 when none.
    int m_PartHold = -1;
    int m_PagesWritten = 0;
    std::uint32_t m_PosPageCount = 0;
};
