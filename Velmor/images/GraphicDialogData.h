#pragma once
// What the graphic and mask dialogs hold and decide, without their windows:
// the fitted preview rectangle, the colour under a click in the preview's
// packed DIB, the graphic value being edited with its button rules and the
// file reference a chosen file gets, and the bitmap-mask choice applied on OK.
#include "Velmor/images/GraphicImage.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct LibrarySettings;

// The control's client rectangle shrunk on each side by a twentieth of its
// width and height, with a picture of the size fitted into it (aspect kept,
// sizes rounded) and centred. Empty for a picture without size.
Rect GraphicPreviewRect(const Rect& client, std::int32_t width, std::int32_t height);
// The same area for the Set Mask dialog's preview, the picture placed in it
// as FitSizeInRect places it (an odd pixel left over goes before it).
Rect MaskPreviewRect(const Rect& client, std::int32_t width, std::int32_t height);

// The colour (0x00BBGGRR) of the pixel under point in a packed DIB drawn in
// preview: rows bottom-up, padded to 4 bytes, three bytes a pixel. None
// outside the preview or the bits.
std::optional<COLORREF> PickDibColour(std::span<const std::uint8_t> dib, const Rect& preview,
                                      Point point);

// The value the graphic dialog edits.
class GraphicDialogData
{
public:
    // Copies the value's bitmap or metafile (a failed copy leaves it empty).
    explicit GraphicDialogData(const GraphicValue& value);

    struct Buttons
    {
        bool empty = false;    // "&Empty"
        bool edit = false;     // "E&dit"
        bool maskFile = false; // the click hint and "Mask &file ..."
        bool noMask = false;   // "&No mask"
        bool ok = false;
    };
    Buttons GetButtons() const;

    // A file chosen in the graphic file dialog: read as a bitmap (with the
    // transparency the file carries) or else as a metafile. False, nothing
    // changed, when it is neither.
    bool ChooseFile(const std::string& path, const LibrarySettings& settings);
    // A colour picked in the preview becomes transparent.
    void PickColour(COLORREF colour);
    void SetMaskImage(mzrImage::IBitmap* mask);
    void RemoveMask();
    // The edited picture replaces the bitmap; its mask settings stay and
    // are set on it for the preview.
    void ReplaceBitmap(mzrImage::IBitmap* bitmap);
    void MakeEmpty();
    // OK: the preview's mask comes off the bitmap itself.
    void Confirm();

    bool IsEmpty() const { return m_Kind == GraphicImage::KindEmpty; }
    std::int32_t GetKind() const { return m_Kind; }
    GraphicImage GetGraphic() const;
    const std::string& GetFileReference() const { return m_Reference; }
    const std::string& GetFullPath() const { return m_FullPath; }
    ComPtr<mzrImage::IBitmap> GetBitmap() const { return m_Bitmap; }
    ComPtr<mzrImage::IBitmap> GetMaskImage() const { return m_MaskImage; }
    ComPtr<mzrImage::IVectorGraphic> GetMetafile() const { return m_Metafile; }
    bool IsModified() const { return m_Modified; }

private:
    std::int32_t m_Kind = GraphicImage::KindEmpty;
    std::string m_FullPath;
    std::string m_Reference;
    bool m_Modified = false;
    ComPtr<mzrImage::IBitmap> m_Bitmap;
    std::int32_t m_MaskColour = -1;
    ComPtr<mzrImage::IBitmap> m_MaskImage;
    ComPtr<mzrImage::IVectorGraphic> m_Metafile;
};

// The choice of the bitmap-mask dialog, applied to the bitmap on OK.
struct BitmapMaskChoice
{
    enum Mode : std::int32_t
    {
        None = 0,
        Colour = 1,
        MaskFromFile = 2,
        Removed = 3,
    };
    std::int32_t mode = None;
    COLORREF colour = 0;
    ComPtr<mzrImage::IBitmap> mask;

    // Engine failures raise; mode None leaves the bitmap as it was.
    void ApplyTo(mzrImage::IBitmap* bitmap) const;
};
