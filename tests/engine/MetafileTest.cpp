/*
 * Builds small WMF and EMF files record by record in memory, loads them into a vector graphic and
 * looks at single pixels of the drawn result. Two builders keep the sizes and counts in the
 * headers right, so a damaged file can be made by spoiling one known field. Files are drawn on a
 * white square of 100 pixels, where EMF device units match pixels and a WMF box of 1000 units
 * shrinks by ten. A damaged file has to raise an error and leave the earlier contents, while bytes
 * of another kind are answered with S_NOT_VECTOR_FILE.
 */
#include "engine/Metafile.h"

#include "BitmapTestSupport.h"
#include "engine/ByteIO.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

using namespace mzrImage;
using namespace bitmaptest;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A packed 24-bit bottom-up DIB of one colour.
Bytes SolidDib(int w, int h, QRgb color)
{
    Bytes dib;
    ByteWriter out(dib);
    out.U32(40);
    out.U32(std::uint32_t(w));
    out.U32(std::uint32_t(h));
    out.U16(1);
    out.U16(24);
    out.Zeros(24);
    // Each row is padded to a multiple of 4 bytes: 2 pixels take 6 bytes and fill 8, 50 take 150
    // and fill 152.
    const int row = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out.U8(qBlue(color));
            out.U8(qGreen(color));
            out.U8(qRed(color));
        }
        out.Zeros(std::size_t(row - w * 3));
    }
    return dib;
}

// Writes WMF records: 16-bit words of parameters after the size and function.
class WmfBuilder
{
public:
    // Appends one record and returns the builder so that calls can be chained. Negative words keep
    // their low 16 bits, so -200 is stored as 0xFF38, and an odd tail gets one zero byte because
    // records consist of whole words.
    WmfBuilder& Record(std::uint16_t function, std::initializer_list<int> words,
                       const Bytes& tail = {})
    {
        Bytes params;
        ByteWriter out(params);
        for (int w : words)
            out.U16(std::uint32_t(w));
        params.insert(params.end(), tail.begin(), tail.end());
        if (params.size() % 2)
            params.push_back(0);
        ByteWriter rec(m_Records);
        // The size is in words and includes itself and the function: two parameters give 3 + 2 =
        // 5.
        rec.U32(std::uint32_t(3 + params.size() / 2));
        rec.U16(function);
        rec.Bytes(params.data(), params.size());
        // Counts records rather than created objects, so the header's object count is never below
        // the number in use. RedQuarterWmf writes 11 records for 3 objects.
        ++m_Objects;
        return *this;
    }
    // The file: a placeable header for a box (logical units, `inch` a
    // inch) unless inch is 0, the header, the records and the end record.
    Bytes Build(QRect box = QRect(0, 0, 1000, 1000), int inch = 1000) const
    {
        Bytes file;
        ByteWriter out(file);
        if (inch) {
            out.U32(0x9AC6CDD7u);
            out.U16(0);
            out.U16(std::uint32_t(box.left()));
            out.U16(std::uint32_t(box.top()));
            // QRect's right and bottom lie one less than left + width and top + height, so 1 is
            // added to store the outer edge: 999 becomes 1000.
            out.U16(std::uint32_t(box.right() + 1));
            out.U16(std::uint32_t(box.bottom() + 1));
            out.U16(std::uint32_t(inch));
            out.U32(0);
            out.U16(0);
        }
        out.U16(1);
        out.U16(9);
        out.U16(0x0300);
        out.U32(std::uint32_t((18 + m_Records.size() + 6) / 2));
        out.U16(std::uint32_t(m_Objects));
        out.U32(0);
        out.U16(0);
        out.Bytes(m_Records.data(), m_Records.size());
        out.U32(3);
        out.U16(0);
        return file;
    }

private:
    Bytes m_Records;
    int m_Objects = 0;
};

// Writes EMF records of 32-bit values; the header puts 4 device pixels in a
// millimetre and a frame of 25 mm, so 100 device units span the picture.
class EmfBuilder
{
public:
    // Appends one record, with its size in bytes, and pads the tail to a multiple of 4. Eight
    // bytes of type and size come before the values, so a tail after 17 values starts at 8 + 17 *
    // 4 = 76, the offset such a record has to name. The 64-bit list takes both 0x80000008 and -1,
    // and the cast keeps their low 32 bits.
    EmfBuilder& Record(std::uint32_t type, std::initializer_list<std::int64_t> values,
                       const Bytes& tail = {})
    {
        ByteWriter out(m_Records);
        out.U32(type);
        out.U32(std::uint32_t(8 + values.size() * 4 + ((tail.size() + 3) & ~std::size_t(3))));
        for (std::int64_t v : values)
            out.U32(std::uint32_t(v));
        out.Bytes(tail.data(), tail.size());
        out.Zeros(((tail.size() + 3) & ~std::size_t(3)) - tail.size());
        ++m_Count;
        return *this;
    }
    Bytes Build() const
    {
        Bytes file;
        ByteWriter out(file);
        out.U32(1);
        out.U32(88);
        // Bounds of 0 to 99 in device units, then the frame in hundredths of a millimetre, where
        // 2500 is 25 mm.
        for (int v : {0, 0, 99, 99, 0, 0, 2500, 2500})
            out.U32(std::uint32_t(v));
        out.U32(0x464D4520u);
        out.U32(0x10000);
        out.U32(std::uint32_t(88 + m_Records.size() + 20));
        out.U32(std::uint32_t(m_Count + 2));
        out.U16(16);
        out.U16(0);
        out.Zeros(12);
        for (int v : {100, 100, 25, 25})
            out.U32(std::uint32_t(v));
        out.Bytes(m_Records.data(), m_Records.size());
        for (int v : {14, 20, 0, 0, 20})
            out.U32(std::uint32_t(v));
        return file;
    }

private:
    Bytes m_Records;
    int m_Count = 0;
};

// Metafile colours keep red in the low byte, the reverse of QRgb, so a brush of this colour is
// read back by At as 0xFF0000.
constexpr std::uint32_t Red = 0x0000FF;

// A red brush selected and the pen removed (EMF).
EmfBuilder RedFill()
{
    EmfBuilder emf;
    // The brush is stored under index 1 and the second record selects that index. Without the
    // pen's removal, outlines would be drawn around the fill.
    emf.Record(39, {1, 0, Red, 0}).Record(37, {1}).Record(37, {0x80000008});
    return emf;
}

ComPtr<IVectorGraphic> Load(const Bytes& bytes)
{
    auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    EXPECT_EQ(graphic->LoadBytes(bytes), S_OK);
    return graphic;
}

// Drawing starts on white, so 0xFFFFFF in a result means untouched. The painter is ended before
// the image is returned, because it must not outlive the pixels it paints on.
QImage Draw(const ComPtr<IVectorGraphic>& graphic, int size = 100)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    graphic->Draw(&painter, Rect{0, 0, size, size});
    painter.end();
    return image;
}

QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// Counts pixels with a grey value under 128, both edges of the area included. Pure red counts as
// dark as well, since qGray gives 255 * 11 / 32 = 87 for it. The area must lie within the image.
int DarkPixels(const QImage& image, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// A WMF drawing a red rectangle over the top-left quarter (box 0..1000) and
// a black line across at y = 800.
WmfBuilder RedQuarterWmf()
{
    WmfBuilder wmf;
    // Coordinates are stored y before x, so the move to (0, 800) is written as 800, 0. A new
    // object takes the lowest free index, which is why the select records depend on the order of
    // creation.
    wmf.Record(0x020B, {0, 0})            // window origin
        .Record(0x020C, {1000, 1000})     // window extent
        .Record(0x02FC, {0, Red, 0, 0})   // solid red brush -> 0
        .Record(0x012D, {0})              // select it
        .Record(0x02FA, {5, 0, 0, 0, 0})  // null pen -> 1
        .Record(0x012D, {1})              // select it
        .Record(0x041B, {500, 500, 0, 0}) // rectangle bottom, right, top, left
        .Record(0x02FA, {0, 0, 0, 0, 0})  // black pen -> 2
        .Record(0x012D, {2})              // select it
        .Record(0x0214, {800, 0})         // move to (0, 800)
        .Record(0x0213, {800, 1000});     // line to (1000, 800)
    return wmf;
}

TEST(Metafile, WmfWithAndWithoutPlaceableHeaderIsDrawnIntoTheTarget)
{
    for (bool placeable : {true, false}) {
        SCOPED_TRACE(placeable);
        const auto graphic =
            Load(RedQuarterWmf().Build(QRect(0, 0, 1000, 1000), placeable ? 1000 : 0));
        EXPECT_EQ(graphic->GetFormat(), IVectorGraphic::FormatWmf);
        // The placeable box at 1000 a inch is 96 pixels; without it, the window.
        EXPECT_EQ(graphic->GetWidth(), placeable ? 96 : 1000);
        EXPECT_EQ(graphic->GetHeight(), placeable ? 96 : 1000);
        const QImage image = Draw(graphic);
        EXPECT_EQ(At(image, 25, 25), 0xFF0000u);
        EXPECT_EQ(At(image, 75, 25), 0xFFFFFFu);
        EXPECT_EQ(At(image, 25, 75), 0xFFFFFFu);
        // y = 800 lands on 80 of 100, and rows 79 and 80 are both searched so that rounding either
        // way passes. The strip starts right of the rectangle.
        EXPECT_GT(DarkPixels(image, QRect(55, 79, 10, 2)), 0);
    }
}

TEST(Metafile, WmfTextIsDrawnInTheTextColourAtItsAlignment)
{
    WmfBuilder wmf;
    Bytes font(32, 0); // face name
    const char face[] = "Sans Serif";
    std::copy(face, face + sizeof face - 1, font.begin());
    wmf.Record(0x020B, {0, 0})
        .Record(0x020C, {1000, 1000})
        .Record(0x02FB, {-200, 0, 0, 0, 700, 0, 0, 0, 0}, font) // font -> 0
        .Record(0x012D, {0})
        .Record(0x0209, {0x00FF, 0}) // text colour red
        .Record(0x0102, {1})         // transparent background
        .Record(0x012E, {0})         // top left
        .Record(0x0521, {4, 'M' | ('M' << 8), 'M' | ('M' << 8), 100, 100});
    const QImage image = Draw(Load(wmf.Build()));
    int red = 0;
    for (int y = 10; y < 35; ++y)
        for (int x = 10; x < 60; ++x)
            red += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100;
    EXPECT_GT(red, 20);
    EXPECT_EQ(DarkPixels(image, QRect(0, 50, 100, 50)), 0); // nothing below the line
}

// EMF text "MM" at (10, 30) under a world transform: drawn upright when the
// transform is plain, drawn without fault under shears that stretch its
// glyphs over thousands of pixels (the painter's glyph cache failed on them),
// left out (and the play going on to the next record) when a shear would
// stretch them over millions.
TEST(Metafile, EmfTextUnderAWorldTransformBeyondAnyPageIsLeftOut)
{
    const Bytes mm = {'M', 0, 'M', 0};
    // The transform's values are float bits: 0x3F800000 is 1.0, so a shear of 0 leaves the
    // identity. The shear adds a multiple of y to x, which moves and stretches the glyphs
    // sideways. The text's characters follow the record's 17 values, at offset 76.
    auto picture = [&](std::uint32_t shear) {
        EmfBuilder emf;
        emf.Record(35, {0x3F800000, 0, shear, 0x3F800000, 0, 0}) // world transform
            .Record(22, {1})                                     // transparent background
            .Record(84, {0, 0, 0, 0, 1, 0, 0, 10, 30, 2, 76, 0, 0, 0, 0, 0, 0}, mm)
            .Record(36, {0, 0, 0, 0, 0, 0, 1}) // identity again
            .Record(39, {1, 0, 0, 0})          // black brush, then a square after the text
            .Record(37, {1})
            .Record(43, {80, 80, 99, 99});
        return Draw(Load(emf.Build()));
    };
    const QImage plain = picture(0);
    EXPECT_GT(DarkPixels(plain, QRect(5, 5, 40, 30)), 20);
    for (std::uint32_t shear : {0x42C80000u, 0x43C80000u, 0x44FA0000u, 0x461C4000u}) {
        SCOPED_TRACE(shear);
        (void)picture(shear);
    }
    const QImage sheared = picture(0x4D464400); // about 2e8
    EXPECT_EQ(DarkPixels(sheared, QRect(0, 0, 100, 60)), 0);
    // The square was recorded after the text, so more than 90 dark pixels out of 100 show that the
    // play went on.
    EXPECT_GT(DarkPixels(sheared, QRect(85, 85, 10, 10)), 90);
}

// Each case draws one picture and looks at up to two points: inside must have the case's colour
// and outside must still be white. EMF device units equal pixels here. In the window case 10 units
// cover 100 pixels, so the square from 0 to 5 ends at 50, and 40 is in while 60 is out.
TEST(Metafile, EmfShapesClipTransformAndBitmap)
{
    struct Case
    {
        const char* name;
        EmfBuilder emf;
        QPoint inside;
        QPoint outside;
        QRgb color;
    };
    // Two rows of 8 bytes, which is the 16 in the StretchDIBits record. Its header is at 8 + 18 *
    // 4 = 80 and its pixels 40 bytes on, at 120. The 50 by 50 bitmap of the next case has 152 * 50
    // = 7600 bytes, with its header at 76 and its pixels at 116.
    const Bytes blue = SolidDib(2, 2, qRgb(0, 0, 255));
    // Sixteen-bit points are packed with x in the low half and y in the high half, so 0 | (100 <<
    // 16) is (0, 100). The poly-polygon lists 2 polygons and 6 points, then 3 points for each;
    // (70, 70) is in the second triangle and (50, 50) lies between the two. The RestoreDC case
    // narrows the clip to 10 by 10 after saving the state, so a clip that stayed would leave (75,
    // 75) white.
    std::vector<Case> cases = {
        {"rectangle", RedFill().Record(43, {10, 10, 50, 50}), {30, 30}, {70, 30}, 0xFF0000},
        {"ellipse", RedFill().Record(42, {0, 0, 100, 100}), {50, 50}, {3, 3}, 0xFF0000},
        {"polygon16",
         RedFill().Record(86, {0, 0, 0, 0, 3, 0 | (0 << 16), 100 | (0 << 16), 0 | (100 << 16)}),
         {20, 20},
         {80, 80},
         0xFF0000},
        {"poly-polygon",
         RedFill().Record(8, {0, 0, 0, 0, 2, 6, 3, 3, 0, 0, 40, 0, 0, 40, 60, 60, 99, 60, 60, 99}),
         {70, 70},
         {50, 50},
         0xFF0000},
        {"intersect clip",
         RedFill().Record(30, {0, 0, 50, 100}).Record(43, {0, 0, 100, 100}),
         {25, 50},
         {75, 50},
         0xFF0000},
        {"exclude clip",
         RedFill().Record(29, {0, 0, 50, 100}).Record(43, {0, 0, 100, 100}),
         {75, 50},
         {25, 50},
         0xFF0000},
        {"clip undone by RestoreDC",
         RedFill()
             .Record(33, {})
             .Record(30, {0, 0, 10, 10})
             .Record(34, {-1})
             .Record(43, {0, 0, 100, 100}),
         {75, 75},
         {-1, -1},
         0xFF0000},
        {"world transform",
         RedFill()
             .Record(35, {0x3F800000, 0, 0, 0x3F800000, 0x42480000, 0}) // translate x by 50
             .Record(43, {0, 0, 40, 40}),
         {70, 20},
         {20, 20},
         0xFF0000},
        {"anisotropic window",
         RedFill()
             .Record(17, {8})
             .Record(9, {10, 10})    // window extent
             .Record(11, {100, 100}) // viewport extent
             .Record(43, {0, 0, 5, 5}),
         {40, 40},
         {60, 60},
         0xFF0000},
        {"path filled",
         RedFill()
             .Record(59, {})
             .Record(27, {0, 0})
             .Record(54, {100, 0})
             .Record(54, {0, 100})
             .Record(61, {})
             .Record(60, {})
             .Record(62, {0, 0, 0, 0}),
         {20, 20},
         {80, 80},
         0xFF0000},
        {"StretchDIBits",
         EmfBuilder().Record(
             81, {0, 0, 0, 0, 0, 50, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0xCC0020, 50, 50}, blue),
         {25, 75},
         {75, 25},
         0x0000FF},
        {"SetDIBitsToDevice",
         EmfBuilder().Record(80, {0, 0, 0, 0, 0, 50, 0, 0, 50, 50, 76, 40, 116, 7600, 0, 0, 50},
                             SolidDib(50, 50, qRgb(0, 0, 255))),
         {25, 75},
         {75, 25},
         0x0000FF},
        {"ArcTo drawn on from the current position in a path",
         RedFill()
             .Record(59, {})
             .Record(27, {50, 0})
             .Record(55, {0, 0, 100, 100, 50, 0, 0, 50}) // from the top to the left
             .Record(54, {50, 50})
             .Record(61, {})
             .Record(60, {})
             .Record(62, {0, 0, 0, 0}),
         {30, 30},
         {70, 70},
         0xFF0000},
        {"BitBlt filling with the brush",
         RedFill().Record(
             76, {0, 0, 0, 0, 0, 0, 50, 50, 0x00F00021, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         {25, 25},
         {75, 75},
         0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto graphic = Load(c.emf.Build());
        EXPECT_EQ(graphic->GetFormat(), IVectorGraphic::FormatEmf);
        EXPECT_EQ(graphic->GetWidth(), 94); // 25 mm at 96 a inch
        const QImage image = Draw(graphic);
        EXPECT_EQ(At(image, c.inside.x(), c.inside.y()), c.color);
        // A negative x stands for no outside point, used where the whole picture is filled.
        if (c.outside.x() >= 0) {
            EXPECT_EQ(At(image, c.outside.x(), c.outside.y()), 0xFFFFFFu);
        }
    }

    // A hatched brush shows its lines over the opaque background.
    const QImage hatched = Draw(Load(EmfBuilder()
                                         .Record(39, {1, 2, Red, 4}) // cross hatch
                                         .Record(37, {1})
                                         .Record(37, {0x80000008})
                                         .Record(25, {0x00FF00}) // green background
                                         .Record(43, {0, 0, 100, 100})
                                         .Build()));
    int red = 0, green = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x) {
            red += At(hatched, x, y) == 0xFF0000u;
            green += At(hatched, x, y) == 0x00FF00u;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 200);
}

TEST(Metafile, WmfBitmapRecordsDrawTheirDib)
{
    const Bytes blue = SolidDib(2, 2, qRgb(0, 0, 255));
    WmfBuilder stretchDib;
    // The raster operation goes low word first, then sizes and places with y before x. The last
    // four words put a 50 by 50 picture at x = 0, y = 50, so (25, 75) is blue and (75, 25) stays
    // white.
    stretchDib.Record(0x020C, {100, 100})
        .Record(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 50, 50, 50, 0}, blue);
    WmfBuilder stretchBlt;
    stretchBlt.Record(0x020C, {100, 100})
        .Record(0x0B41, {0x0020, 0x00CC, 2, 2, 0, 0, 50, 50, 50, 0}, blue);
    WmfBuilder bitBlt;
    // This record has no source size to stretch from, so the bitmap is made as large as its
    // target.
    bitBlt.Record(0x020C, {100, 100})
        .Record(0x0940, {0x0020, 0x00CC, 0, 0, 50, 50, 50, 0}, SolidDib(50, 50, qRgb(0, 0, 255)));
    for (const auto& wmf : {stretchDib, stretchBlt, bitBlt}) {
        const QImage image = Draw(Load(wmf.Build(QRect(0, 0, 100, 100), 0)));
        EXPECT_EQ(At(image, 25, 75), 0x0000FFu);
        EXPECT_EQ(At(image, 75, 25), 0xFFFFFFu);
    }
}

TEST(Metafile, DamagedFilesAreRefusedAndTheGraphicKept)
{
    const Bytes good = RedQuarterWmf().Build();
    auto cut = [](Bytes b, std::size_t n) {
        b.resize(n);
        return b;
    };
    Bytes pastEnd = good;
    // The first record follows 22 bytes of placeable header and 18 of WMF header, and opens with
    // its size.
    SetU32(pastEnd.data() + 22 + 18, 0x10000); // first record's size
    Bytes zeroSize = good;
    SetU32(zeroSize.data() + 22 + 18, 0);
    Bytes emfZero = RedFill().Build();
    SetU32(emfZero.data() + 88 + 4, 0);
    Bytes emfPastEnd = RedFill().Build();
    // Added to the offset 88 this passes the largest signed 32-bit value, so a sum in that type
    // could not be used to find the record's end.
    SetU32(emfPastEnd.data() + 88 + 4, 0x7FFFFFF0);
    // Cuts stop within the placeable header, within the WMF header, and between the first record's
    // size and function. The counts and offsets exceed what their records hold; 0x40000000 points
    // of 8 bytes would even wrap to 0 in 32 bits, so such a product could not show the excess.
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"placeable header cut", cut(good, 12)},
        {"WMF header cut", cut(good, 30)},
        {"WMF record cut", cut(good, 22 + 18 + 4)},
        {"WMF record past the end", pastEnd},
        {"WMF record of size 0", zeroSize},
        {"WMF polygon count beyond the record",
         WmfBuilder().Record(0x0324, {30000, 0, 0, 10, 10}).Build()},
        {"WMF poly-polygon counts beyond the record",
         WmfBuilder().Record(0x0538, {0xFFFF, 3}).Build()},
        {"WMF text longer than the record", WmfBuilder().Record(0x0521, {5000, 0, 0}).Build()},
        {"EMF header cut", cut(RedFill().Build(), 60)},
        {"EMF record of size 0", emfZero},
        {"EMF record past the end", emfPastEnd},
        {"EMF polygon count beyond the record",
         EmfBuilder().Record(3, {0, 0, 0, 0, 0x40000000, 1, 1}).Build()},
        {"EMF poly-polygon counts beyond the points",
         EmfBuilder().Record(8, {0, 0, 0, 0, 1, 1, 0x7FFFFFFF, 0, 0}).Build()},
        {"EMF text offset past the record",
         EmfBuilder()
             .Record(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 10, 0x7FFFFF00, 0, 0, 0, 0, 0, 0})
             .Build()},
        {"EMF bitmap past the record",
         EmfBuilder()
             .Record(81, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 1000, 1 << 30, 0, 0, 2, 2})
             .Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto graphic = Load(good);
        try {
            graphic->LoadBytes(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), E_FAIL);
            EXPECT_EQ(e.Interface(), IVectorGraphic::iid);
            EXPECT_NE(e.Description().find("The vector file is damaged"), std::string::npos)
                << e.Description();
        }
        Bytes kept;
        graphic->GetBytes(&kept);
        EXPECT_EQ(kept, good);
    }
}

TEST(Metafile, FilesThatAreNotMetafilesAnswerNotAVectorFile)
{
    QTemporaryDir dir;
    const std::string png = dir.filePath("p.png").toStdString();
    Pattern(4, 4).save(QString::fromStdString(png));
    const std::string wmf = dir.filePath("p.wmf").toStdString();
    {
        const Bytes bytes = RedQuarterWmf().Build();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is loaded.
        std::ofstream(wmf, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    EXPECT_EQ(graphic->LoadFile(Bstr::FromUtf8(png)), S_NOT_VECTOR_FILE);
    EXPECT_EQ(graphic->GetFormat(), IVectorGraphic::FormatNone);
    EXPECT_EQ(graphic->LoadBytes(Bytes{'h', 'e', 'l', 'l', 'o'}), S_NOT_VECTOR_FILE);
    EXPECT_EQ(graphic->LoadBytes({}), S_NOT_VECTOR_FILE);
    ExpectEngineError(IVectorGraphic::iid, [&] {
        QImage image(4, 4, QImage::Format_RGB32);
        QPainter painter(&image);
        graphic->Draw(&painter, Rect{0, 0, 4, 4});
    });
    ExpectEngineError(IVectorGraphic::iid, [&] {
        graphic->LoadFile(Bstr::FromUtf8(dir.filePath("none.wmf").toStdString()));
    });
    EXPECT_EQ(graphic->LoadFile(Bstr::FromUtf8(wmf)), S_OK);
    EXPECT_EQ(graphic->GetWidth(), 96);
    // Bytes that are not a metafile leave the loaded one.
    EXPECT_EQ(graphic->LoadFile(Bstr::FromUtf8(png)), S_NOT_VECTOR_FILE);
    EXPECT_EQ(graphic->GetFormat(), IVectorGraphic::FormatWmf);
}

TEST(Metafile, StreamFormKeepsTheBytesDelimitsItselfAndRefusesDamage)
{
    const Bytes wmf = RedQuarterWmf().Build();
    const Bytes emf = RedFill().Record(43, {10, 10, 50, 50}).Build();
    ComPtr<IStream> stream = CreateMemoryStream();
    Load(wmf)->SaveToStream(stream.get(), 0);
    // An empty graphic takes its own place in the stream, so the three loads below keep in step
    // with the three saves.
    CreateObject<IVectorGraphic>(CLSID_VectorGraphic)->SaveToStream(stream.get(), 0); // empty
    Load(emf)->SaveToStream(stream.get(), 0);
    const std::uint32_t tail = 0xA5A5A5A5;
    stream->Write(&tail, 4, nullptr);
    const Bytes saved = MemoryStreamBytes(stream.get());

    ComPtr<IStream> in = CreateMemoryStream(saved);
    std::vector<Bytes> read;
    for (int i = 0; i < 3; ++i) {
        auto graphic = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
        EXPECT_EQ(graphic->LoadFromStream(in.get(), 0), S_OK);
        Bytes bytes;
        graphic->GetBytes(&bytes);
        read.push_back(bytes);
    }
    EXPECT_EQ(read, (std::vector<Bytes>{wmf, {}, emf}));
    std::uint32_t after = 0;
    in->Read(&after, 4, nullptr);
    EXPECT_EQ(after, tail);

    // Damaged forms: cut, unknown version, a length past the end, a format
    // that does not match the bytes, damaged metafile bytes.
    Bytes first(saved.begin(), saved.begin() + std::ptrdiff_t(8 + wmf.size()));
    auto with = [&](std::size_t at, std::uint8_t v) {
        Bytes b = first;
        b[at] = v;
        return b;
    };
    for (const Bytes& bad : {Bytes(first.begin(), first.end() - 1), with(1, 9), with(7, 0x7F),
                             with(2, 2), with(8 + 22 + 18, 0)}) {
        auto graphic = Load(emf);
        ExpectEngineError(IVectorGraphic::iid,
                          [&] { graphic->LoadFromStream(CreateMemoryStream(bad).get(), 0); });
        Bytes kept;
        graphic->GetBytes(&kept);
        EXPECT_EQ(kept, emf);
    }
}

TEST(Metafile, CopyIsIndependent)
{
    const Bytes wmf = RedQuarterWmf().Build();
    auto source = Load(wmf);
    auto copy = CreateObject<IVectorGraphic>(CLSID_VectorGraphic);
    EXPECT_EQ(copy->Copy(source.get()), S_OK);
    // Loading an EMF into the source would show in the copy if the two shared their data.
    source->LoadBytes(RedFill().Build());
    Bytes bytes;
    copy->GetBytes(&bytes);
    EXPECT_EQ(bytes, wmf);
    EXPECT_EQ(copy->GetWidth(), 96);
    EXPECT_EQ(At(Draw(copy), 25, 25), 0xFF0000u);
}

} // namespace
