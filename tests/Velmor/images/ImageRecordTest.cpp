/*
 * Checks the stored form of an image record byte by byte and reads it back. The expected bytes are
 * put together by hand: a version word, the common head, then the parts that depend on the record,
 * such as chroma key, rotation or import processing. For colour correction and details the head
 * calls the writers directly, so these tests fix their place in the record and not their own
 * bytes. Damaged input must end in an archive error.
 */
#include "Velmor/images/ImageRecord.h"

#include "engine/Lut.h"
#include "tests/Velmor/subjects/SubjectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace subjectstest;

namespace {

// Copies the bytes as they lie in memory, so the expected data is right on a host that stores the
// lowest byte first, as the file does.
template <class T>
Bytes Raw(T value)
{
    Bytes b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

Bytes RecordBytes(const ImageRecord& r, bool withText = true)
{
    return Written([&](mzr::Archive& ar) { WriteImageRecord(ar, r, withText); });
}

ImageRecord ReadRecord(const Bytes& b, bool withText = true)
{
    ImageRecord r;
    EXPECT_EQ(ReadBack(b, [&](mzr::Archive& ar) { ReadImageRecord(ar, r, withText); }), 0u);
    return r;
}

ImageRecord Sample()
{
    ImageRecord r;
    r.id = "5";
    r.number = 3;
    r.file = "C:\\shots\\0042.jpg";
    // The aspect fields are filled on purpose, so that reading back can show that they are
    // dropped.
    r.cropScale = {0.25, -0.5, 1.5, true, 4, 5};
    r.correction.intensity = 10;
    r.flags = ImageRecord::FlagTagged | ImageRecord::FlagAdded;
    r.text = "t";
    r.values.SetValue("F", Variant(std::int32_t(1)));
    return r;
}

// Items 1 to 16 of a record, after its version word.
Bytes Head(const ImageRecord& r, bool withText = true)
{
    return Cat({Id(r.id),
                U32(0),
                U32(std::uint32_t(r.number)),
                Str(r.file),
                {0x00, 0x01},
                Raw(r.cropScale.x),
                Raw(r.cropScale.y),
                Raw(r.cropScale.scale),
                Written([&](mzr::Archive& ar) { WriteColorCorrection(ar, r.correction); }),
                U32(r.flags),
                U32(0),
                withText ? Str(r.text) : Bytes{},
                Written([&](mzr::Archive& ar) { WriteDetailValues(ar, r.values); }),
                Written([&](mzr::Archive& ar) { WriteDetailsData(ar, r.details); })});
}

Bytes ClassicPart(const ChromaKey& k)
{
    return Cat({{0x00, 0x01, k.active},
                Raw(k.keyColor),
                Raw(k.hueOffset),
                Raw(k.firstRange),
                Raw(k.secondRange),
                Raw(k.firstReal),
                Raw(k.secondReal)});
}

} // namespace

TEST(ImageRecordTest, VersionFollowsRotationAndChromaKey)
{
    const ImageRecord plain = Sample();
    ImageRecord rotated = Sample();
    rotated.rotation = 5;
    ImageRecord engineKey = Sample();
    engineKey.chromaKey.kind = ChromaKey::EngineSettings;
    engineKey.chromaKey.active = 1;
    engineKey.chromaKey.settings = "keyer 1";
    ImageRecord withOps = engineKey;
    // Operations raise the key part's own version to 0x0300 and add two strings, the first one
    // empty here. A space goes before each number, so this operation becomes " 1 2 3 4 5".
    withOps.chromaKey.secondOperations = {{1, {2, 3, 4, 5}}};
    ImageRecord classic = Sample();
    classic.chromaKey.keyColor = 2;
    classic.chromaKey.hueOffset = -7;

    struct Case
    {
        const char* name;
        const ImageRecord& record;
        Bytes stored;
    };
    // The version word, low byte first, is 0x0100 for a plain record, 0x0200 with a key and 0x0300
    // with a rotation. The rotation comes after the key part, which is then written even for a
    // default key.
    const Case cases[] = {
        {"plain", plain, Cat({{0x00, 0x01}, Head(plain)})},
        {"rotated", rotated, Cat({{0x00, 0x03}, Head(rotated), ClassicPart(ChromaKey()), Raw(5)})},
        {"engine key", engineKey,
         Cat({{0x00, 0x02}, Head(engineKey), {0x00, 0x02, 0x01}, Str("keyer 1")})},
        {"operations", withOps,
         Cat({{0x00, 0x02},
              Head(withOps),
              {0x00, 0x03, 0x01},
              Str("keyer 1"),
              Str(""),
              Str(" 1 2 3 4 5")})},
        {"classic key", classic,
         Cat({{0x00, 0x02}, Head(classic), ClassicPart(classic.chromaKey)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordBytes(c.record), c.stored);
        const ImageRecord back = ReadRecord(c.stored);
        EXPECT_EQ(back.chromaKey, c.record.chromaKey);
        EXPECT_EQ(back.rotation, c.record.rotation);
        EXPECT_EQ(back.cropScale.scale, c.record.cropScale.scale);
        EXPECT_FALSE(back.cropScale.fixedAspect); // the aspect fields are not stored
        EXPECT_EQ(RecordBytes(back), c.stored);
    }
    // Without the text.
    EXPECT_EQ(RecordBytes(plain, false), Cat({{0x00, 0x01}, Head(plain, false)}));
    // The version word is the same with and without the text, so the reader must be told which
    // form it gets.
    EXPECT_EQ(ReadRecord(RecordBytes(plain, false), false).text, "");
}

TEST(ImageRecordTest, ClassicKeyWithOperationsComesBackAsEngineKind)
{
    ImageRecord r = Sample();
    r.chromaKey.keyColor = 1;
    r.chromaKey.firstOperations = {{0, {1, 2, 3, 4}}};
    // Operations need the form of the key part that holds a settings text in place of the classic
    // numbers, so the kind changes on the way.
    const ImageRecord back = ReadRecord(RecordBytes(r));
    EXPECT_EQ(back.chromaKey.kind, ChromaKey::EngineSettings);
    EXPECT_EQ(back.chromaKey.firstOperations, r.chromaKey.firstOperations);

    // Groups of five: a group starting with 7 ends the parse.
    const Bytes stored = Cat({{0x00, 0x02},
                              Head(Sample()),
                              {0x00, 0x03, 0x00},
                              Str(""),
                              Str("0 1 2 3 4 7 0 0 0 0 1 5 5 5 5"),
                              Str("1 2 3")});
    const ImageRecord parsed = ReadRecord(stored);
    // Only the first group is kept. The third, 1 5 5 5 5, has the same form but lies behind the
    // one that stops the parse.
    EXPECT_EQ(parsed.chromaKey.firstOperations, (ChromaKeyOperations{{0, {1, 2, 3, 4}}}));
    // Three numbers do not fill a group of five, so they give no operation.
    EXPECT_TRUE(parsed.chromaKey.secondOperations.empty());
}

TEST(ImageRecordTest, ChromaKeyDefaultAndEquality)
{
    ChromaKey k;
    EXPECT_TRUE(k.IsDefault());
    k.settings = "ignored by classic keys";
    EXPECT_TRUE(k.IsDefault());
    EXPECT_EQ(k, ChromaKey());
    ChromaKey e;
    e.kind = ChromaKey::EngineSettings;
    EXPECT_FALSE(e.IsDefault());
    ChromaKey f = e;
    f.keyColor = 2; // engine keys compare their settings text only
    EXPECT_EQ(e, f);
    f.settings = "x";
    EXPECT_NE(e, f);
    ChromaKey g;
    g.firstReal = 0.1f;
    EXPECT_FALSE(g.IsDefault());
    EXPECT_NE(g, ChromaKey());
}

TEST(ImageRecordTest, ImportProcessingBlocks)
{
    ImageRecord r = Sample();
    EXPECT_FALSE(r.GetImportProcessing().IsActive());
    EXPECT_EQ(r.GetImportProcessing().sharpen.m_Strength, 100);

    ImageImportProcessing p;
    p.rotation = 3;
    p.flipHorizontal = true;
    p.lut.m_Name = "L";
    // The object is the entry's own: the curve set through it becomes part of p without being put
    // back.
    auto lut = p.lut.GetLutObject();
    mzrImage::LutTable::CurveLevels curve{};
    curve[10] = 99;
    lut->SetCurve(mzrImage::LutTable::Red, curve);
    p.sharpen.m_On = true;
    r.SetImportProcessing(p);
    EXPECT_NE(r.flags & ImageRecord::FlagImportProcessing, 0u);

    const StoredImportProcessing& s = r.importProcessing;
    const Bytes stored = RecordBytes(r);
    // A flag announces this part, so the version word stays 0x0100. After the rotation comes one
    // byte for each flip, vertical first, and each block has its length in front.
    EXPECT_EQ(stored, Cat({{0x00, 0x01},
                           Head(r),
                           Raw(3),
                           {0x00, 0x01},
                           U32(std::uint32_t(s.lutBlock.size())),
                           s.lutBlock,
                           U32(std::uint32_t(s.sharpenBlock.size())),
                           s.sharpenBlock}));
    EXPECT_EQ(s.sharpenBlock, (Bytes{0x2A, 0x00, 0x01, 0x01, 0x03, 0x00, 0x64, 0x00}));

    const ImageImportProcessing back = ReadRecord(stored).GetImportProcessing();
    EXPECT_TRUE(back.IsActive());
    EXPECT_EQ(back.rotation, 3);
    EXPECT_FALSE(back.flipVertical);
    EXPECT_TRUE(back.flipHorizontal);
    EXPECT_EQ(back.lut.m_Name, "L");
    EXPECT_TRUE(back.sharpen.m_On);
    LutEntry backLut = back.lut;
    EXPECT_EQ(backLut.GetLutObject()->GetCurve(mzrImage::LutTable::Red), curve);
}

TEST(ImageRecordTest, KeysOfLinkedAndEmbeddedFiles)
{
    ImageRecord r;
    r.file = "C:\\shots\\0042.jpg";
    EXPECT_EQ(r.GetFileNameKey(), r.file);
    EXPECT_EQ(r.GetFileTitleKey(), r.file);
    // For a linked file the name key loses the folder, and the title key loses the extension too.
    r.flags |= ImageRecord::FlagFileLinked;
    EXPECT_EQ(r.GetFileNameKey(), "0042.jpg");
    EXPECT_EQ(r.GetFileTitleKey(), "0042");
}

TEST(ImageRecordTest, DamagedRecords)
{
    const Bytes plain = Cat({{0x00, 0x01}, Head(Sample())});
    const auto failure = [](const Bytes& b) {
        return Failure([&] {
            ImageRecord r;
            ReadBack(b, [&](mzr::Archive& ar) { ReadImageRecord(ar, r, true); });
        });
    };
    Bytes v150 = plain;
    // 0x0150 lies between two known versions and is read like 0x0100; an empty text means that
    // nothing failed.
    v150[0] = 0x50;
    EXPECT_EQ(failure(v150), "");
    Bytes v201 = plain;
    // This makes 0x0201, which is refused although the higher 0x0300 can be read.
    v201[0] = 0x01;
    v201[1] = 0x02;
    EXPECT_EQ(failure(v201), "archive 7 ImagesList(386)");
    Bytes crop = plain;
    // The version word, three values of 4 bytes and the path, 17 characters behind a length byte,
    // take 32 bytes. Index 33 is thus the second byte of the crop version.
    crop[2 + 4 + 4 + 4 + 18 + 1] = 0x02; // the crop version's high byte
    EXPECT_EQ(failure(crop), "archive 7 CropScale(149)");
    ImageRecord rotated = Sample();
    rotated.rotation = 1;
    Bytes key = RecordBytes(rotated);
    // The head does not hold the rotation, so this record's key part starts where the plain record
    // ends.
    key[plain.size() + 1] = 0x04;
    key[1] = 0x03;
    EXPECT_EQ(failure(key), "archive 7 ChromaKey(291)");
    EXPECT_EQ(failure(Bytes(plain.begin(), plain.end() - 1)), "archive 3");

    // A block length far beyond the data ends the read without taking that memory.
    ImageRecord processed = Sample();
    processed.flags |= ImageRecord::FlagImportProcessing;
    // The length claims almost 4 GB, but only three bytes follow it.
    const Bytes huge =
        Cat({{0x00, 0x01}, Head(processed), Raw(0), {0, 0}, U32(0xFFFFFFF0u), {1, 2, 3}});
    EXPECT_EQ(failure(huge), "archive 3");

    // A damaged processing block is reported when the processing is asked for.
    processed.importProcessing.lutBlock =
        Written([](mzr::Archive& ar) { WriteLutEntry(ar, LutEntry()); });
    processed.importProcessing.sharpenBlock = {0x2A, 0x00};
    EXPECT_EQ(Failure([&] { processed.GetImportProcessing(); }), "archive 3");
    // An empty block counts as damaged too; no default table takes its place.
    processed.importProcessing.lutBlock.clear();
    EXPECT_EQ(Failure([&] { processed.GetImportProcessing(); }), "archive 3");
}
