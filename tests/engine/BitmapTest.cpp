/*
 * Checks the engine's bitmap object through its COM interfaces: its stream and DIB forms, turns
 * and resampling, colour changes, masks and progress events. Most tests make a bitmap from a
 * computed picture, run one operation and compare the pixels read back with values worked out
 * separately. Operations change the bitmap in place, so successive steps in a test build on each
 * other. Failures are expected as engine errors that carry the id of the interface called, and
 * several tests also check that a failed call leaves the earlier picture as it was.
 */
#include "engine/Bitmap.h"

#include "BitmapTestSupport.h"
#include "engine/ImageCorrection.h"
#include "engine/Lut.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace mzrImage;
using namespace bitmaptest;

namespace {

// Saves into a fresh memory stream and returns what was written, so that two bitmaps can be
// compared by their stored form and a test can damage the bytes before loading them.
std::vector<std::uint8_t> StreamBytes(const ComPtr<IBitmap>& bitmap)
{
    ComPtr<IStream> stream = CreateMemoryStream();
    bitmap->SaveToStream(stream.get(), 0);
    return MemoryStreamBytes(stream.get());
}

// Listens to a bitmap's progress and keeps the last report. The value returned from OnProgress
// decides whether the work goes on: 1 continues, and a test sets answer to 0 to stop it.
struct Sink : ComObject<IBitmapEvents>
{
    std::int16_t OnStart(std::int32_t) override
    {
        ++starts;
        return 1;
    }
    std::int16_t OnRegion(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int64_t) override
    {
        return 1;
    }
    std::int16_t OnProgress(std::int32_t, std::int32_t done, std::int32_t total, std::int32_t,
                            std::int32_t, std::int64_t c) override
    {
        lastDone = done;
        lastTotal = total;
        cookie = c;
        return answer;
    }
    int starts = 0;
    std::int32_t lastDone = -1, lastTotal = -1;
    std::int64_t cookie = 0;
    std::int16_t answer = 1;
};

} // namespace

TEST(BitmapTest, MadeThroughTheRegistryWithItsInterfaces)
{
    // The interface id is pinned to its literal value, since a caller that asks for the interface
    // by this id would no longer find it after a change.
    EXPECT_EQ(IBitmap::iid, Guid("A572BAD3-E936-11D0-B5D8-A0332E90214F"));
    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    EXPECT_EQ(bitmap->Initialize(nullptr), S_OK);
    EXPECT_EQ(bitmap->SetStorageOptions(1, 2), S_OK);
    EXPECT_EQ(bitmap->GetWidth(), 0);
    EXPECT_FALSE(bitmap->HasAuxiliaryData());
    EXPECT_TRUE(bitmap.query<IBitmapTransform>());
    EXPECT_TRUE(bitmap.query<IImageCorrection>());
    EXPECT_TRUE(bitmap.query<IBitmapResolution>());
    EXPECT_TRUE(bitmap.query<IBitmapSaturation>());
    EXPECT_TRUE(bitmap.query<IConnectionPointContainer>());
    // Interfaces queried from one bitmap must lead back to the same object, so that a change made
    // through one of them shows in the others.
    EXPECT_TRUE(SameObject(bitmap, bitmap.query<IBitmapTransform>()));
    // Operations on an empty bitmap fail with the bitmap's error.
    ExpectEngineError(IBitmap::iid, [&] { bitmap->Rotate(0.25f); });
}

TEST(BitmapTest, StreamFormIsExactDeterministicAndSelfDelimiting)
{
    QImage picture = Pattern(37, 23);
    ComPtr<IBitmap> a = MakeBitmap(picture);
    ComPtr<IBitmap> b = MakeBitmap(picture.copy());
    // The two bitmaps have separate pixel buffers with equal content, so equal bytes show that the
    // stream depends on the picture and not on addresses or leftover memory.
    EXPECT_EQ(StreamBytes(a), StreamBytes(b));

    ComPtr<IBitmap> masked = MakeBitmap(Pattern(5, 9));
    ComPtr<IBitmap> mask = MakeBitmap(Pattern(5, 9));
    masked->SetMask(mask.get());
    // The two resolutions differ so that a swap of horizontal and vertical would show after
    // loading.
    masked.query<IBitmapResolution>()->SetResolution(300, 150);
    ComPtr<IBitmap> keyed = MakeBitmap(Pattern(3, 3));
    keyed->SetTransparentColor(RGB(1, 2, 3));
    ComPtr<IBitmap> empty = CreateObject<IBitmap>(CLSID_Bitmap);

    // Several back to back, then a trailing marker that must stay unread.
    ComPtr<IStream> stream = CreateMemoryStream();
    for (const auto& bm : {a, masked, keyed, empty})
        bm->SaveToStream(stream.get(), 0);
    const std::uint32_t marker = 0xC0FFEE;
    stream->Write(&marker, 4, nullptr);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);

    std::vector<ComPtr<IBitmap>> back;
    // Each load must take exactly its own bytes. One byte too many or too few would misplace the
    // next bitmap's start, or, after the last one, the marker read below.
    for (int i = 0; i < 4; ++i) {
        back.push_back(CreateObject<IBitmap>(CLSID_Bitmap));
        back.back()->LoadFromStream(stream.get(), 0);
    }
    std::uint32_t rest = 0;
    stream->Read(&rest, 4, nullptr);
    EXPECT_EQ(rest, marker);

    EXPECT_EQ(Rgb(back[0]), picture);
    EXPECT_EQ(back[1]->ToImage(), masked->ToImage());
    double dx = 0, dy = 0;
    back[1].query<IBitmapResolution>()->GetResolution(&dx, &dy);
    EXPECT_EQ(dx, 300);
    EXPECT_EQ(dy, 150);
    EXPECT_EQ(back[2]->GetTransparentColor(), RGB(1, 2, 3));
    EXPECT_EQ(back[3]->GetWidth(), 0);
    // Saving the loaded bitmap again gives the same bytes, so nothing that the stream stores, mask
    // and resolution included, changes on the way through.
    EXPECT_EQ(StreamBytes(back[1]), StreamBytes(masked));
}

TEST(BitmapTest, TallPicturesComeBackExactWithAndWithoutProgress)
{
    // Rows are undone on every core, in bands between reports of progress
    // when a sink listens: each row and the mask come back as they were.
    QImage picture = Pattern(70, 600);
    ComPtr<IBitmap> saved = MakeBitmap(picture);
    // The mask is the mirrored pattern, not the picture's own, so that rows of the mask and rows
    // of the picture cannot be mixed up unnoticed.
    ComPtr<IBitmap> mask = MakeBitmap(Pattern(70, 600).mirrored(true, false));
    saved->SetMask(mask.get());
    const std::vector<std::uint8_t> bytes = StreamBytes(saved);
    for (const bool listened : {false, true}) {
        SCOPED_TRACE(listened ? "with a sink" : "without a sink");
        ComPtr<IBitmap> back = CreateObject<IBitmap>(CLSID_Bitmap);
        ComPtr<Sink> sink(new Sink);
        DWORD cookie = 0;
        ComPtr<IConnectionPoint> point;
        if (listened) {
            ASSERT_EQ(back.query<IConnectionPointContainer>()->FindConnectionPoint(
                          IBitmapEvents::iid, point.put()),
                      S_OK);
            ASSERT_EQ(point->Advise(static_cast<IBitmapEvents*>(sink.get()), &cookie), S_OK);
            // Asks for progress in 10 steps with 1 as the cookie passed to the sink. This is set
            // before the load, which is the operation that reports.
            back->SetProgress(10, 1);
        }
        ComPtr<IStream> stream = CreateMemoryStream();
        stream->Write(bytes.data(), std::uint32_t(bytes.size()), nullptr);
        stream->Seek(0, STREAM_SEEK_SET, nullptr);
        back->LoadFromStream(stream.get(), 0);
        EXPECT_EQ(Rgb(back), picture);
        EXPECT_EQ(back->ToImage(), saved->ToImage());
        if (listened) {
            // The last report must say that the work is complete, with as many steps done as there
            // are in total.
            EXPECT_EQ(sink->lastDone, sink->lastTotal);
            EXPECT_EQ(point->Unadvise(cookie), S_OK);
        }
    }
}

// Each case damages one thing in a good stream and loads it into a bitmap that already holds a 4 x
// 4 picture. The load must fail with the bitmap's error, and that picture must still be there
// afterwards.
TEST(BitmapTest, DamagedStreamsFailAndKeepThePicture)
{
    const std::vector<std::uint8_t> good = StreamBytes(MakeBitmap(Pattern(20, 10)));
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases{{"empty", {}},
                            {"truncated", {good.begin(), good.end() - 5}},
                            {"header only", {good.begin(), good.begin() + 8}}};
    auto lying = good;
    // The length is stored low byte first in bytes 4 to 7, so these values read as 0x7FFFFFFF, far
    // more than the stream holds.
    lying[4] = 0xFF, lying[5] = 0xFF, lying[6] = 0xFF, lying[7] = 0x7F; // length 2 GB
    cases.push_back({"lying length", lying});
    auto huge = good;
    // The width follows the 8 bytes of the header, low byte first: FF FF 00 00 is 65535, while the
    // pixel data still belongs to a picture 20 wide.
    huge[8] = 0xFF, huge[9] = 0xFF, huge[10] = 0, huge[11] = 0; // width 65535
    cases.push_back({"wrong width", huge});
    auto version = good;
    version[1] = 9;
    cases.push_back({"unknown version", version});
    auto pixels = good;
    // An exclusive or with a value other than zero changes the byte whatever it was, so the damage
    // is certain; the length stays right, and only the content can give it away.
    pixels[pixels.size() - 3] ^= 0x55;
    cases.push_back({"damaged pixels", pixels});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IBitmap> bitmap = MakeBitmap(Pattern(4, 4));
        ComPtr<IStream> stream = CreateMemoryStream(c.bytes);
        ExpectEngineError(IBitmap::iid, [&] { bitmap->LoadFromStream(stream.get(), 0); });
        EXPECT_EQ(Rgb(bitmap), Pattern(4, 4));
    }
}

// A stream over bytes that records the largest read asked of it and may
// decline to tell its size, as a stream of a pipe would.
struct ProbeStream : ComObject<IStream>
{
    ProbeStream(std::vector<std::uint8_t> bytes, bool tellsSize)
        : inner(CreateMemoryStream(std::move(bytes))), tellsSize(tellsSize)
    {
    }
    HRESULT Read(void* pv, ULONG cb, ULONG* read) override
    {
        // Records the size asked for, before the read and whatever it delivers: a reader that
        // trusts a false length shows itself by the request, even when few bytes come back.
        largestRead = std::max(largestRead, cb);
        return inner->Read(pv, cb, read);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* written) override
    {
        return inner->Write(pv, cb, written);
    }
    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* at) override
    {
        return inner->Seek(move, origin, at);
    }
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT Stat(STATSTG* st, DWORD flag) override
    {
        // Without Stat the loader cannot compare a claimed length with the stream's size
        // beforehand and has to find the end by reading.
        return tellsSize ? inner->Stat(st, flag) : E_NOTIMPL;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    ComPtr<IStream> inner;
    bool tellsSize;
    ULONG largestRead = 0;
};

// A stream that claims more bytes than it holds is refused before memory for
// the claim is taken: the reads asked of it stay within the bytes present.
TEST(BitmapTest, AClaimedLengthIsBoundedByTheBytesPresent)
{
    const std::vector<std::uint8_t> good = StreamBytes(MakeBitmap(Pattern(20, 10)));
    auto lying = good;
    lying[4] = 0xF0, lying[5] = 0xFF, lying[6] = 0xFF, lying[7] = 0xFF; // about 4 GB
    for (const bool tellsSize : {true, false}) {
        SCOPED_TRACE(tellsSize ? "stream tells its size" : "stream does not tell its size");
        ComPtr<ProbeStream> probe = MakeCom<ProbeStream>(lying, tellsSize);
        ComPtr<IBitmap> bitmap = MakeBitmap(Pattern(4, 4));
        ExpectEngineError(IBitmap::iid, [&] { bitmap->LoadFromStream(probe.get(), 0); });
        // The bound is twice the good stream's size but at least 65536 bytes, which leaves room
        // for reading in blocks. A single read of the claimed 0xFFFFFFF0 bytes would be far above
        // it.
        EXPECT_LE(probe->largestRead, std::max<ULONG>(2 * ULONG(good.size()), 1 << 16));

        // A whole stream still loads.
        ComPtr<ProbeStream> whole = MakeCom<ProbeStream>(good, tellsSize);
        // The bitmap that has just refused the lying stream is used again, so a failed load may
        // not leave it unable to take a good one.
        bitmap->LoadFromStream(whole.get(), 0);
        EXPECT_EQ(Rgb(bitmap), Pattern(20, 10));
    }
}

TEST(BitmapTest, QuarterTurnsAndFlipsAreExact)
{
    const QImage p = Pattern(7, 4);
    ComPtr<IBitmap> bitmap = MakeBitmap(p);
    // Angles are in turns. The 7 x 4 picture becomes 4 x 7, and the new pixel (x, y) comes from (6
    // - y, x): the new corner (0, 0) is the old (6, 0).
    bitmap->Rotate(0.25f); // counter-clockwise: the top-right corner goes top-left
    ASSERT_EQ(bitmap->GetWidth(), 4);
    ASSERT_EQ(bitmap->GetHeight(), 7);
    const QImage q = Rgb(bitmap);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(q.pixel(x, y), p.pixel(6 - y, x));
    // A quarter and three quarters make a whole turn, and a half turn is undone by a negative one.
    // Both must give back the exact picture, so these angles may not pass through interpolation.
    bitmap->Rotate(0.75f);
    EXPECT_EQ(Rgb(bitmap), p);
    bitmap->Rotate(0.5f);
    bitmap->Rotate(-0.5f);
    EXPECT_EQ(Rgb(bitmap), p);

    auto transform = bitmap.query<IBitmapTransform>();
    transform->FlipHorizontal();
    EXPECT_EQ(Rgb(bitmap), p.mirrored(true, false));
    transform->FlipHorizontal();
    transform->FlipVertical();
    EXPECT_EQ(Rgb(bitmap), p.mirrored(false, true));
}

TEST(BitmapTest, FreeRotationWidensTheCanvasAndKeepsTheCentre)
{
    QImage image(40, 20, QImage::Format_RGB888);
    image.fill(Qt::red);
    ComPtr<IBitmap> bitmap = MakeBitmap(image);
    bitmap->Rotate(1.0f / 12); // 30 degrees
    // 30 degrees in radians. The box around the turned 40 x 20 picture is 40 * 0.866 + 20 * 0.5,
    // about 44.6, wide and 40 * 0.5 + 20 * 0.866, about 37.3, high; a difference of one pixel
    // allows for rounding.
    const double a = std::numbers::pi / 6;
    EXPECT_NEAR(bitmap->GetWidth(), 40 * std::cos(a) + 20 * std::sin(a), 1.0);
    EXPECT_NEAR(bitmap->GetHeight(), 40 * std::sin(a) + 20 * std::cos(a), 1.0);
    const QImage out = Rgb(bitmap);
    EXPECT_EQ(out.pixel(out.width() / 2, out.height() / 2), qRgb(255, 0, 0));
    // The corners that the turned picture does not cover are filled with white.
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(BitmapTest, HighQualityResampleStaysNearTheSmoothReference)
{
    // A smooth picture: both sizes sample the same function at pixel centres.
    auto f = [](double u, double v, int c) {
        // Values stay between 28 and 228, so nothing is clipped at 0 or 255. The channel number c
        // shifts the waves, which makes the three channels differ and a swap of them visible.
        return 128 + 100 * std::sin(u * 2 * std::numbers::pi + c) * std::cos(v * 3 + c);
    };
    auto make = [&](int w, int h) {
        QImage image(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Sampling at pixel centres puts both sizes on the same area: without the 0.5 the
                // reference would be shifted by a part of a pixel that depends on the size, and
                // the differences would grow.
                const double u = (x + 0.5) / w, v = (y + 0.5) / h;
                image.setPixel(x, y,
                               qRgb(int(std::lround(f(u, v, 0))), int(std::lround(f(u, v, 1))),
                                    int(std::lround(f(u, v, 2)))));
            }
        return image;
    };
    struct Case
    {
        int w, h;
        double meanBound;
    };
    // The 200 x 150 picture is once made smaller and once twice as large, since the two directions
    // weigh the source pixels differently.
    for (const Case c : {Case{97, 61, 1.0}, Case{400, 300, 1.0}}) {
        ComPtr<IBitmap> bitmap = MakeBitmap(make(200, 150));
        bitmap->Resample(c.w, c.h, 24);
        ASSERT_EQ(bitmap->GetWidth(), c.w);
        ASSERT_EQ(bitmap->GetHeight(), c.h);
        const QImage got = Rgb(bitmap), want = make(c.w, c.h);
        double sum = 0;
        int worst = 0;
        // Edges see the picture's border: compare the inner part.
        for (int y = 3; y < c.h - 3; ++y)
            for (int x = 3; x < c.w - 3; ++x) {
                const QRgb g = got.pixel(x, y), r = want.pixel(x, y);
                for (int d : {qRed(g) - qRed(r), qGreen(g) - qGreen(r), qBlue(g) - qBlue(r)}) {
                    sum += std::abs(d);
                    worst = std::max(worst, std::abs(d));
                }
            }
        // Three pixels are left out on each side, so 97 x 61 gives 91 * 55 * 3 = 15015 channel
        // values for the mean. The limit on the worst one catches a local fault that the mean
        // would hide.
        EXPECT_LT(sum / ((c.w - 6) * (c.h - 6) * 3), c.meanBound);
        EXPECT_LE(worst, 4);
    }
    ComPtr<IBitmap> fast = MakeBitmap(make(200, 150));
    // For the fast Resize only the new size is checked, not how near the pixels come to the
    // reference.
    fast->Resize(33, 17, 24);
    EXPECT_EQ(fast->GetWidth(), 33);
    EXPECT_EQ(fast->GetHeight(), 17);
}

TEST(BitmapTest, SharpenRaisesTheContrastOfAStep)
{
    QImage step(20, 8, QImage::Format_RGB888);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x)
            step.setPixel(x, y, x < 10 ? qRgb(64, 64, 64) : qRgb(192, 192, 192));
    ComPtr<IBitmap> bitmap = MakeBitmap(step);
    // Columns 9 and 10 are the two sides of the step: they must reach 24 or less and 232 or more,
    // while columns 3 and 16 lie too far from it to change.
    bitmap.query<IBitmapTransform>()->Sharpen(3, 100);
    const QImage out = Rgb(bitmap);
    // The step of 128 grows by at least 80 levels; flat parts stay.
    EXPECT_LE(qRed(out.pixel(9, 4)), 64 - 40);
    EXPECT_GE(qRed(out.pixel(10, 4)), 192 + 40);
    EXPECT_EQ(qRed(out.pixel(3, 4)), 64);
    EXPECT_EQ(qRed(out.pixel(16, 4)), 192);
    ExpectEngineError(IBitmapTransform::iid,
                      [&] { bitmap.query<IBitmapTransform>()->Sharpen(4, 100); });
}

TEST(BitmapTest, ColourKeyFindsTheForegroundShape)
{
    // A green background of hue 120 with noise in brightness and a red disc.
    const int w = 120, h = 90;
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = (x - 60) * (x - 60) + (y - 45) * (y - 45) < 30 * 30;
            const int n = (x * 13 + y * 7) % 40;
            // With n from 0 to 39 the background's hue runs from 125 down to about 120 degrees and
            // the disc's from 4 to about 5, so the hues stay far apart while the brightness
            // varies.
            image.setPixel(x, y, inside ? qRgb(200 - n, 60, 50) : qRgb(30 + n / 4, 150 + n, 40));
        }
    ComPtr<IBitmap> bitmap = MakeBitmap(image);
    // The key hue is given as a fraction of the colour circle, 120 degrees being 120 / 360.
    bitmap->ColorKey({120.0f / 360, 25.0f / 360, 10.0f / 360, 0.2f, 0.2f});
    ASSERT_TRUE(bitmap->HasMask());
    const QImage keyed = bitmap->ToImage();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = (x - 60) * (x - 60) + (y - 45) * (y - 45) < 30 * 30;
            const int alpha = qAlpha(keyed.pixel(x, y));
            // Adds 1 for a pixel on the wrong side of half opacity: the disc must stay opaque and
            // the background must go. Of the 10800 pixels fewer than 108 may be wrong, which
            // leaves room for the disc's edge.
            wrong += inside ? alpha < 128 : alpha >= 128;
        }
    EXPECT_LT(wrong, w * h / 100);
}

TEST(BitmapTest, PackedDibRoundTripsWithRowPadding)
{
    for (int w : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(w);
        ComPtr<IBitmap> bitmap = MakeBitmap(Pattern(w, 3));
        std::vector<std::uint8_t> dib;
        bitmap->GetDib(&dib);
        // DIB rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16, width
        // 7 needs 21 and takes 24. The widths in the loop need one, two or three bytes of padding.
        const std::size_t stride = (std::size_t(w) * 3 + 3) / 4 * 4;
        ASSERT_EQ(dib.size(), 40 + stride * 3);
        // Bottom-up, blue first: the first row is the picture's last.
        const QRgb bottomLeft = Pattern(w, 3).pixel(0, 2);
        EXPECT_EQ(dib[40], qBlue(bottomLeft));
        EXPECT_EQ(dib[42], qRed(bottomLeft));

        ComPtr<IBitmap> back = CreateObject<IBitmap>(CLSID_Bitmap);
        back->LoadDib(dib);
        std::vector<std::uint8_t> again;
        back->GetDib(&again);
        // The comparison covers the padding too, so those bytes must be the same each time and not
        // whatever the memory held.
        EXPECT_EQ(again, dib);
        EXPECT_EQ(Rgb(back), Pattern(w, 3));
    }
    // An 8-bit DIB with a colour table, top-down.
    std::vector<std::uint8_t> dib(40 + 8 + 4 * 2, 0);
    dib[0] = 40, dib[4] = 3, dib[8] = 0xFE, dib[9] = dib[10] = dib[11] = 0xFF; // 3 x -2
    // One plane, 8 bits a pixel and 2 colours in the table. The table therefore takes 8 bytes
    // after the 40 of the header, and the rows start at 48, each 3 pixels padded to 4 bytes.
    dib[12] = 1, dib[14] = 8, dib[32] = 2;
    dib[40] = 255;                         // colour 0 blue
    dib[44 + 2] = 255;                     // colour 1 red
    dib[48] = 1, dib[52] = 0, dib[53] = 1; // rows: (1,0,0) and (0,1,0)
    ComPtr<IBitmap> indexed = CreateObject<IBitmap>(CLSID_Bitmap);
    indexed->LoadDib(dib);
    const QImage q = Rgb(indexed);
    EXPECT_EQ(q.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(q.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(q.pixel(1, 1), qRgb(255, 0, 0));
    // A DIB whose rows are missing is refused.
    dib.resize(50);
    // 50 bytes hold the header, the colour table and only 2 of the 8 bytes of rows.
    ExpectEngineError(IBitmap::iid, [&] { indexed->LoadDib(dib); });
}

// 32-bit DIBs with colour masks: each channel scales to 0..255 whatever the
// mask's width, including masks of all 32 bits.
TEST(BitmapTest, PackedDibMasksOfAnyWidthScaleToFullRange)
{
    struct Case
    {
        std::uint32_t masks[3];
        std::uint32_t pixel;
        QRgb expected;
    };
    // A channel is its value * 255 / mask, rounded down: 0x80000000 under a full mask is just over
    // 127.5 and gives 127. That product does not fit in 32 bits, so the scaling needs a wider
    // type. A channel whose mask is 0 comes out as 0.
    const Case cases[] = {
        {{0x00FF0000, 0x0000FF00, 0x000000FF}, 0x00123456, qRgb(0x12, 0x34, 0x56)},
        {{0xFFFFFFFF, 0, 0}, 0xFFFFFFFF, qRgb(255, 0, 0)},
        {{0xFFFFFFFF, 0, 0}, 0x80000000, qRgb(127, 0, 0)},
        {{0, 0x01FFFFFF, 0}, 0x01FFFFFF, qRgb(0, 255, 0)},
        {{0, 0, 0xFFFFFF00}, 0xFFFFFF00, qRgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        std::vector<std::uint8_t> dib(40 + 12 + 4, 0);
        // Writes a 32-bit value low byte first, the order of a DIB's fields, on a machine of
        // either byte order.
        auto put = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                dib[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        };
        put(0, 40);
        put(4, 1);
        put(8, 1);
        dib[12] = 1, dib[14] = 32, dib[16] = 3; // BI_BITFIELDS
        for (std::size_t i = 0; i < 3; ++i)
            put(40 + 4 * i, c.masks[i]);
        put(52, c.pixel);
        ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
        ASSERT_EQ(bitmap->LoadDib(dib), S_OK);
        EXPECT_EQ(Rgb(bitmap).pixel(0, 0), c.expected);
    }
}

TEST(BitmapTest, PixelsOfARectangleHaveAPinnedLayout)
{
    const QImage p = Pattern(6, 5);
    ComPtr<IBitmap> bitmap = MakeBitmap(p);
    Variant one;
    // Right and bottom are exclusive, so this rectangle is the single pixel (2, 3), and the result
    // is a plain VT_I4 instead of an array.
    bitmap->GetPixels({2, 3, 3, 4}, &one);
    ASSERT_EQ(one.vt(), VT_I4);
    const QRgb c = p.pixel(2, 3);
    EXPECT_EQ(std::uint32_t(one.lVal()), RGB(qRed(c), qGreen(c), qBlue(c)));

    Variant many;
    bitmap->GetPixels({1, 2, 4, 4}, &many); // 3 x 2
    ASSERT_EQ(many.vt(), VT_ARRAY | VT_I4);
    const SafeArray& array = *many.Array();
    ASSERT_EQ(array.GetDim(), 2u);
    EXPECT_EQ(array.Bounds()[0].cElements, 3u);
    EXPECT_EQ(array.Bounds()[1].cElements, 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::int32_t v;
            // Elements lie row by row with x running fastest, 4 bytes each: pixel (2, 1) of the
            // rectangle is element 5, at byte 20. Red is in the lowest byte.
            std::memcpy(&v, array.Data().data() + 4 * (x + y * 3), 4);
            const QRgb e = p.pixel(1 + x, 2 + y);
            EXPECT_EQ(v & 0xFF, qRed(e));
            EXPECT_EQ((v >> 8) & 0xFF, qGreen(e));
            EXPECT_EQ((v >> 16) & 0xFF, qBlue(e));
        }
    ExpectEngineError(IBitmap::iid, [&] { bitmap->GetPixels({10, 10, 12, 12}, &many); });
}

TEST(BitmapTest, TablesAndSaturationChangePixels)
{
    ComPtr<ILut> lut = CreateObject<ILut>(CLSID_Lut);
    LutTable::CurveLevels inverted;
    for (int i = 0; i < 256; ++i)
        inverted[std::size_t(i)] = std::uint8_t(255 - i);
    // Only the red curve is inverted, so the pixels below must show 255 minus the old red and an
    // unchanged green.
    lut->SetCurve(LutTable::Red, inverted);
    Variant table;
    lut->GetTable(&table);

    const QImage p = Pattern(8, 8);
    ComPtr<IBitmap> bitmap = MakeBitmap(p);
    bitmap.query<IImageCorrection>()->ApplyTable(table);
    const QImage out = Rgb(bitmap);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(qRed(out.pixel(x, y)), 255 - qRed(p.pixel(x, y)));
            ASSERT_EQ(qGreen(out.pixel(x, y)), qGreen(p.pixel(x, y)));
        }
    ExpectEngineError(IImageCorrection::iid,
                      [&] { bitmap.query<IImageCorrection>()->ApplyTable(Variant(1)); });

    // Saturation 0 takes the colour away, which makes the three channels equal; it works on the
    // pixels that the table has already changed.
    bitmap.query<IBitmapSaturation>()->ApplySaturation(0);
    const QImage grey = Rgb(bitmap);
    EXPECT_EQ(qRed(grey.pixel(3, 5)), qGreen(grey.pixel(3, 5)));
    EXPECT_EQ(qRed(grey.pixel(3, 5)), qBlue(grey.pixel(3, 5)));
}

TEST(BitmapTest, MasksAndTransparentColourShowInDrawing)
{
    QImage red(10, 10, QImage::Format_RGB888);
    red.fill(Qt::red);
    ComPtr<IBitmap> bitmap = MakeBitmap(red);
    QImage maskPicture(10, 10, QImage::Format_RGB888);
    maskPicture.fill(Qt::black);
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            maskPicture.setPixel(x, y, qRgb(255, 255, 255)); // white: transparent
    bitmap->SetMask(MakeBitmap(maskPicture).get());
    EXPECT_TRUE(bitmap->HasMask());
    EXPECT_TRUE(bitmap->HasAuxiliaryData());
    EXPECT_EQ(Rgb(bitmap->GetMask()), maskPicture);

    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::blue);
    {
        // The inner block ends the painter before the canvas is read. The 10 x 10 picture is drawn
        // at twice its size: canvas column 2 shows its opaque column 1, and column 17 its
        // transparent column 8, where the blue stays.
        QPainter painter(&canvas);
        bitmap->Draw(&painter, {0, 0, 20, 20});
    }
    EXPECT_EQ(canvas.pixel(2, 10), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(17, 10), qRgb(0, 0, 255));

    bitmap->SetTransparentColor(RGB(255, 0, 0)); // replaces the mask
    EXPECT_FALSE(bitmap->HasMask());
    EXPECT_EQ(qAlpha(bitmap->ToImage().pixel(2, 2)), 0);
    // RemoveMask also drops the transparent colour: the mask was already gone, and still no
    // auxiliary data may be left.
    bitmap->RemoveMask();
    EXPECT_FALSE(bitmap->HasAuxiliaryData());
}

TEST(BitmapTest, CopyCutOutAndBlank)
{
    const QImage p = Pattern(9, 7);
    ComPtr<IBitmap> source = MakeBitmap(p);
    ComPtr<IBitmap> copy = CreateObject<IBitmap>(CLSID_Bitmap);
    copy->Copy(source.get());
    EXPECT_EQ(Rgb(copy), p);
    copy.query<IBitmapTransform>()->FlipVertical();
    EXPECT_EQ(Rgb(source), p); // independent

    ComPtr<IBitmap> part = CreateObject<IBitmap>(CLSID_Bitmap);
    // The rectangle reaches down to 20 but the source is only 7 high, so it is cut off at the
    // picture's edge: 4 wide and 6 high.
    part.query<IBitmapTransform>()->CutOut(source.get(), {2, 1, 6, 20});
    EXPECT_EQ(Rgb(part), p.copy(2, 1, 4, 6));

    ComPtr<IBitmap> blank = CreateObject<IBitmap>(CLSID_Bitmap);
    blank->CreateBlank(5, 4);
    blank->Paint([](QPainter& painter) { painter.fillRect(0, 0, 2, 2, Qt::green); });
    const QImage b = Rgb(blank);
    EXPECT_EQ(b.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(b.pixel(4, 3), qRgb(255, 255, 255));
}

TEST(BitmapTest, ProgressReachesAdvisedSinksAndCanStop)
{
    ComPtr<IBitmap> bitmap = MakeBitmap(Pattern(50, 40));
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(bitmap.query<IConnectionPointContainer>()->FindConnectionPoint(IBitmapEvents::iid,
                                                                             point.put()),
              S_OK);
    ComPtr<Sink> sink(new Sink);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IBitmapEvents*>(sink.get()), &cookie), S_OK);
    // Reports are to come in 10 steps and carry 77, which the sink must get back unchanged as its
    // cookie.
    bitmap->SetProgress(10, 77);
    bitmap->Resample(25, 20, 24);
    EXPECT_EQ(sink->starts, 1);
    EXPECT_EQ(sink->lastDone, 10);
    EXPECT_EQ(sink->lastTotal, 10);
    EXPECT_EQ(sink->cookie, 77);

    // From here the sink answers 0, which must end the work with E_ABORT. The width checked
    // afterwards is still 25 from the first Resample, so a stopped operation leaves the picture as
    // it was.
    sink->answer = 0;
    try {
        bitmap->Resample(10, 10, 24);
        ADD_FAILURE() << "not stopped";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), E_ABORT);
    }
    EXPECT_EQ(bitmap->GetWidth(), 25);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    // A cookie is good for one Unadvise; the second finds no connection.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}
