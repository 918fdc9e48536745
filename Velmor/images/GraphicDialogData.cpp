/*
 * Keeps a working copy of a graphic while it is edited and turns it back into a GraphicImage at
 * the end. The constructor copies the bitmap or metafile, the editing methods change kind, mask
 * settings and file reference and raise the modified flag, and GetGraphic builds the result from
 * the state that is left. A bitmap's transparency lives in two places, in m_MaskColour or
 * m_MaskImage and on the bitmap itself, and the editing methods have to keep both in step. The
 * free functions place the preview and map a click in it back to a DIB pixel.
 */
#include "Velmor/images/GraphicDialogData.h"

#include "Placement.h"
#include "Velmor/images/LibrarySettings.h"

#include <cmath>

using mzrImage::IBitmap;
using mzrImage::IVectorGraphic;

namespace {

// Reads low byte first, one byte at a time, so at needs no alignment; the caller makes sure that
// at + 3 lies inside bytes.
std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

std::string FileNamePart(const std::string& path)
{
    // A colon cuts too, so C:\art\logo.bmp and C:logo.bmp both give logo.bmp.
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The client rectangle less a twentieth of its width and height on each side.
Rect PreviewArea(const Rect& client)
{
    // The division drops the remainder: a client of 210 by 100 gets margins of 10 and 5, and a
    // side under 20 gets none.
    const std::int32_t dx = client.Width() / 20;
    const std::int32_t dy = client.Height() / 20;
    return {client.left + dx, client.top + dy, client.right - dx, client.bottom - dy};
}

// Keeps zero sizes out of the divisions in GraphicPreviewRect.
bool CannotFit(const Rect& area, std::int32_t width, std::int32_t height)
{
    return width <= 0 || height <= 0 || area.Width() <= 0 || area.Height() <= 0;
}

} // namespace

Rect GraphicPreviewRect(const Rect& client, std::int32_t width, std::int32_t height)
{
    const Rect area = PreviewArea(client);
    if (CannotFit(area, width, height))
        return {area.left, area.top, area.left, area.top};
    // The smaller ratio lets both sides fit: 400 by 100 in an area of 200 by 200 gives min(0.5,
    // 2), so 200 by 50, placed 75 below the area's top. Small pictures are enlarged by the same
    // rule.
    const double scale =
        std::min(double(area.Width()) / double(width), double(area.Height()) / double(height));
    const auto w = std::int32_t(std::lround(width * scale));
    const auto h = std::int32_t(std::lround(height * scale));
    // Halving rounds down, so an odd pixel left over ends up right of or below the picture, unlike
    // in MaskPreviewRect.
    const std::int32_t left = area.left + (area.Width() - w) / 2;
    const std::int32_t top = area.top + (area.Height() - h) / 2;
    return {left, top, left + w, top + h};
}

Rect MaskPreviewRect(const Rect& client, std::int32_t width, std::int32_t height)
{
    const Rect area = PreviewArea(client);
    if (CannotFit(area, width, height))
        return {area.left, area.top, area.left, area.top};
    const PlacementRect fit =
        FitSizeInRect({area.left, area.top, area.Width(), area.Height()}, width, height);
    return {fit.x, fit.y, fit.x + fit.width, fit.y + fit.height};
}

std::optional<COLORREF> PickDibColour(std::span<const std::uint8_t> dib, const Rect& preview,
                                      Point point)
{
    // Right and bottom are exclusive, so an empty preview contains no point. The 40 bytes cover
    // the header fields read below.
    if (point.x < preview.left || point.x >= preview.right || point.y < preview.top ||
        point.y >= preview.bottom || dib.size() < 40)
        return std::nullopt;
    const std::uint32_t headerSize = U32At(dib, 0);
    const auto width = std::int32_t(U32At(dib, 4));
    const auto height = std::int32_t(U32At(dib, 8));
    const std::uint32_t bits = std::uint32_t(dib[14]) | std::uint32_t(dib[15]) << 8;
    // A count of zero stands for the full table at 1, 4 and 8 bits; entries take 4 bytes each.
    std::uint64_t colours = U32At(dib, 32);
    if (colours == 0)
        colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    const std::uint32_t counted = bits == 1 || bits == 4 || bits == 8 ? bits : 24;
    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, which makes 4 words or 16
    // bytes. A width that is not positive gives a useless value here, but the check below returns
    // before it is used.
    const std::uint64_t stride = (std::uint64_t(width) * counted + 31) / 32 * 4;
    // The offset serves as the pixel index without scaling, so the DIB has to have the preview's
    // size.
    const std::int32_t x = point.x - preview.left;
    const std::int32_t y = point.y - preview.top;
    if (width <= 0 || height <= 0 || x >= width || y >= height)
        return std::nullopt;
    // The bottom row is stored first: in a picture 10 high, y = 0 reads stored row 9. The 64-bit
    // sum lets large header values reach the size check without wrapping at 32 bits.
    const std::uint64_t at = std::uint64_t(headerSize) + colours * 4 +
                             std::uint64_t(height - 1 - y) * stride + std::uint64_t(x) * 3;
    if (at + 3 > dib.size())
        return std::nullopt;
    // The DIB stores blue first, while a COLORREF has red in its low byte: the bytes 10 20 30
    // (hex) become 0x00102030.
    const std::uint8_t blue = dib[at];
    const std::uint8_t green = dib[at + 1];
    const std::uint8_t red = dib[at + 2];
    return COLORREF(std::uint32_t(blue) << 16 | std::uint32_t(green) << 8 | red);
}

// Works on copies so that masks set for the preview do not reach the bitmap inside value. The mask
// image is shared, not copied.
GraphicDialogData::GraphicDialogData(const GraphicValue& value)
    : m_FullPath(value.file), m_Reference(value.reference)
{
    const GraphicImage& image = value.image;
    try {
        if (image.GetKind() == GraphicImage::KindBitmap && image.GetBitmap()) {
            auto copy = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
            copy->Copy(image.GetBitmap().get());
            m_Bitmap = copy;
            m_MaskColour = image.GetTransparentColour();
            m_MaskImage = image.GetMaskImage();
            m_Kind = GraphicImage::KindBitmap;
        } else if (image.GetKind() == GraphicImage::KindMetafile && image.GetMetafile()) {
            auto copy = mzrImage::CreateObject<IVectorGraphic>(mzrImage::CLSID_VectorGraphic);
            copy->Copy(image.GetMetafile().get());
            m_Metafile = copy;
            m_Kind = GraphicImage::KindMetafile;
        }
    } catch (const std::exception&) {
        m_Kind = GraphicImage::KindEmpty;
        m_Bitmap.reset();
        m_Metafile.reset();
    }
}

GraphicDialogData::Buttons GraphicDialogData::GetButtons() const
{
    const bool bitmap = m_Kind == GraphicImage::KindBitmap;
    Buttons buttons;
    buttons.empty = !IsEmpty();
    // A bitmap without a reference can be edited as it is; a graphic with one, whatever its kind,
    // also needs its full path.
    buttons.edit = (bitmap && m_Reference.empty()) || (!m_Reference.empty() && !m_FullPath.empty());
    buttons.maskFile = bitmap;
    buttons.noMask = bitmap && (m_MaskColour != -1 || m_MaskImage);
    buttons.ok = m_Modified;
    return buttons;
}

// Each load goes into a new object, and members change only after it succeeded. An exception from
// the bitmap load counts as "not a bitmap" and leads on to the metafile attempt.
bool GraphicDialogData::ChooseFile(const std::string& path, const LibrarySettings& settings)
{
    ComPtr<IBitmap> bitmap = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
    bool loaded = false;
    try {
        loaded = SUCCEEDED(bitmap->LoadFile(Bstr::FromUtf8(path), 24));
    } catch (const std::exception&) {
    }
    if (loaded) {
        std::int32_t colour = -1;
        ComPtr<IBitmap> mask;
        const auto transparency = bitmap.query<mzrImage::IBitmapFileTransparency>();
        const std::int32_t kind = transparency
                                      ? transparency->GetTransparencyKind()
                                      : std::int32_t(mzrImage::IBitmapFileTransparency::KindNone);
        if (kind == mzrImage::IBitmapFileTransparency::KindColor &&
            bitmap->GetTransparentColor() != mzrImage::CLR_INVALID)
            colour = std::int32_t(bitmap->GetTransparentColor());
        else if (kind == mzrImage::IBitmapFileTransparency::KindMask)
            mask = bitmap->GetMask();
        // With no usable transparency the bitmap is cleared too, so that it agrees with the
        // members set below.
        if (colour == -1 && !mask)
            bitmap->RemoveMask();
        m_Kind = GraphicImage::KindBitmap;
        m_Bitmap = bitmap;
        m_Metafile.reset();
        m_MaskColour = colour;
        m_MaskImage = mask;
        if (!settings.reference) {
            m_FullPath.clear();
            m_Reference.clear();
        } else {
            m_FullPath = path;
            // The full path is kept either way; only the reference is shortened, for example to
            // logo.bmp.
            m_Reference = settings.keepPath ? path : FileNamePart(path);
        }
        m_Modified = true;
        return true;
    }
    try {
        auto metafile = mzrImage::CreateObject<IVectorGraphic>(mzrImage::CLSID_VectorGraphic);
        // Only S_OK counts here, while the bitmap load above takes any success code.
        if (metafile->LoadFile(Bstr::FromUtf8(path)) != S_OK)
            return false;
        m_Kind = GraphicImage::KindMetafile;
        m_Metafile = metafile;
        m_Bitmap.reset();
        m_MaskColour = -1;
        m_MaskImage.reset();
        // A metafile is always kept in the job.
        m_FullPath.clear();
        m_Reference.clear();
        m_Modified = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void GraphicDialogData::PickColour(COLORREF colour)
{
    if (m_Kind != GraphicImage::KindBitmap)
        return;
    // Colour and mask image exclude each other, so picking one drops the other.
    m_MaskImage.reset();
    m_MaskColour = std::int32_t(colour);
    m_Bitmap->SetTransparentColor(colour);
    m_Modified = true;
}

// Drops a picked colour. For a bitmap, a null mask has the same effect as RemoveMask.
void GraphicDialogData::SetMaskImage(IBitmap* mask)
{
    if (m_Kind != GraphicImage::KindBitmap)
        return;
    m_MaskColour = -1;
    m_MaskImage = ComPtr<IBitmap>(mask);
    if (mask)
        m_Bitmap->SetMask(mask);
    else
        m_Bitmap->RemoveMask();
    m_Modified = true;
}

void GraphicDialogData::RemoveMask()
{
    m_MaskColour = -1;
    m_MaskImage.reset();
    if (m_Bitmap)
        m_Bitmap->RemoveMask();
    m_Modified = true;
}

void GraphicDialogData::ReplaceBitmap(IBitmap* bitmap)
{
    if (!bitmap)
        return;
    // With neither colour nor mask image stored, a mask already on the new bitmap stays, as
    // clearWithout is false. This runs before the assignment, so an engine failure leaves the old
    // bitmap in place.
    ApplyGraphicMask(bitmap, {m_MaskColour, m_MaskImage}, false);
    m_Bitmap = ComPtr<IBitmap>(bitmap);
    m_Kind = GraphicImage::KindBitmap;
    m_Modified = true;
}

void GraphicDialogData::MakeEmpty()
{
    // The kind alone decides emptiness; the bitmap or metafile stays held, but GetGraphic no
    // longer returns it.
    m_Kind = GraphicImage::KindEmpty;
    m_FullPath.clear();
    m_Modified = true;
}

void GraphicDialogData::Confirm()
{
    // The mask settings in the members stay, and GetGraphic hands them on.
    if (m_Kind == GraphicImage::KindBitmap && m_Bitmap)
        m_Bitmap->RemoveMask();
}

GraphicImage GraphicDialogData::GetGraphic() const
{
    if (m_Kind == GraphicImage::KindBitmap) {
        // The colour is tested first and would win over a mask image if both were set.
        if (m_MaskColour != -1)
            return GraphicImage::FromBitmapWithColour(m_Bitmap.get(), m_MaskColour);
        if (m_MaskImage)
            return GraphicImage::FromBitmapWithMaskImage(m_Bitmap.get(), m_MaskImage.get());
        return GraphicImage::FromBitmap(m_Bitmap.get());
    }
    if (m_Kind == GraphicImage::KindMetafile)
        return GraphicImage::FromMetafile(m_Metafile.get());
    return GraphicImage::Clear();
}

void BitmapMaskChoice::ApplyTo(IBitmap* bitmap) const
{
    switch (mode) {
    case Colour:
        bitmap->SetTransparentColor(colour);
        break;
    case MaskFromFile:
        // Without a mask this mode does the same as Removed.
        if (mask)
            bitmap->SetMask(mask.get());
        else
            bitmap->RemoveMask();
        break;
    case Removed:
        bitmap->RemoveMask();
        break;
    default:
        break;
    }
}
