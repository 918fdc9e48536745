#pragma once
// The drawing of a page or a form XObject, recorded as content-stream text
// and handed to the writer Flate-compressed. Drawing places images only:
// state saves, transformations, clipping paths, soft masks and image
// XObjects; anything else arrives as ready-made operators (WriteRaw).
#include "PdfDeflater.h"
#include "PdfStreamSource.h"
#include "PdfValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Cosine and sine of a rotation in turns, exact at the quarter turns.
double TurnCos(double turns);
double TurnSin(double turns);

// zlib-compressed bytes at the level (-1: zlib's default). A failure of zlib
// throws CMyException (E_OUTOFMEMORY or E_FAIL): content never goes missing
// silently.
std::vector<std::uint8_t> CompressBytes(const void* bytes, std::size_t count, int level);

// Drawing operations take finite numbers only; any other throws CMyException
// (E_INVALIDARG) before anything is recorded, so that no operator is left
// half written.
class PdfContentStream : public PdfStreamSource
{
public:
    PdfContentStream(double width, double height) : m_Width(width), m_Height(height) {}

    void SaveState();
    void RestoreState();
    // Moves and scales (one "cm" when needed), then turns (a second one).
    void Transform(double tx, double ty, double sx, double sy, double turns);
    // The closed polygon becomes the clipping path (non-zero or even-odd rule).
    void Clip(const std::vector<std::pair<double, double>>& points, bool nonZero);
    // Sets the mask's soft mask in the square that DrawImage with the same
    // arguments paints; the matrix is back where it was afterwards.
    void SetSoftMask(std::uint32_t mask, double tx, double ty, double sx, double sy, double turns);
    // Paints the image into the unit square moved to (tx, ty), scaled by
    // (sx, sy) and turned.
    void DrawImage(std::uint32_t image, double tx, double ty, double sx, double sy, double turns);
    // Paints and strokes from here on cover by the opacity (0 to 1, kept in
    // thousandths) until the state is restored.
    void SetOpacity(double opacity);
    void WriteRaw(const void* bytes, std::size_t count);

    // Resource names, numbered from 1 in the order of first use.
    std::string ImageName(std::uint32_t image);
    std::string GStateName(std::uint32_t mask);
    // Opacity states by thousandths.
    std::string OpacityName(std::uint32_t thousandths);
    const std::map<std::uint32_t, std::string>& ImageNames() const { return m_ImageNames; }
    const std::map<std::uint32_t, std::string>& GStateNames() const { return m_GStateNames; }
    const std::map<std::uint32_t, std::string>& OpacityNames() const { return m_OpacityNames; }

    const std::string& Text() const { return m_Content.Text(); }
    double Width() const { return m_Width; }
    double Height() const { return m_Height; }

    // Compresses the text with the deflater unless that was done since the
    // text last grew. Length and Write compress with a deflater of their own
    // when it was not; a writer passes the one it keeps for all its streams.
    void Deflate(PdfDeflater& deflater);

    bool Compress() override { return m_Compress; }
    void Write(PdfOutput& out) override;
    std::int64_t Length() override;

private:
    void UpdateCompressed();

    bool m_Compress = true;
    PdfTextOutput m_Content;
    std::optional<std::size_t> m_CompressedLength; // text length at the last compression
    std::vector<std::uint8_t> m_Compressed;
    double m_Width;
    double m_Height;
    std::map<std::uint32_t, std::string> m_ImageNames;
    std::map<std::uint32_t, std::string> m_GStateNames;
    std::map<std::uint32_t, std::string> m_OpacityNames;
};

class PdfPageContent : public PdfContentStream
{
public:
    PdfPageContent(double width, double height) : PdfContentStream(width, height) {}
};

struct PdfBox
{
    double left = 0, right = 0, bottom = 0, top = 0;
};

class PdfFormXObject : public PdfContentStream
{
public:
    PdfFormXObject(double width, double height, const PdfBox& bbox)
        : PdfContentStream(width, height), m_BBox(bbox)
    {
    }

    virtual bool HasGroup() const { return false; }
    virtual PdfDictionary GroupDictionary() const { return PdfDictionary(); }

    const PdfBox& BBox() const { return m_BBox; }
    // a, b, c, d, e, f; the identity at construction.
    const std::vector<double>& Matrix() const { return m_Matrix; }
    void SetMatrix(double a, double b, double c, double d, double e, double f)
    {
        m_Matrix = {a, b, c, d, e, f};
    }

private:
    PdfBox m_BBox;
    std::vector<double> m_Matrix{1, 0, 0, 1, 0, 0};
};

class PdfGroupForm : public PdfFormXObject
{
public:
    using PdfFormXObject::PdfFormXObject;
    bool HasGroup() const override { return true; }
    PdfDictionary GroupDictionary() const override = 0;
};

class PdfTransparencyGroupForm : public PdfGroupForm
{
public:
    using PdfGroupForm::PdfGroupForm;
    PdfDictionary GroupDictionary() const override;
};
