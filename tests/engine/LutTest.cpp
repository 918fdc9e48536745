/*
 * Exercises the COM object that wraps a LutTable: setting and reading its kind and curves,
 * cloning, and saving to a stream. Refusals by its own methods arrive as a thrown ComError, while
 * the OLE stream calls return an HRESULT. An identity table is read back as an empty Variant, and
 * writing an empty one restores the identity. A saved object is a class id followed by 1046 bytes
 * of its own, and a load that fails must leave a live object's curves and kind alone.
 */
#include "engine/Lut.h"

#include "engine/ImageCorrection.h"
#include "engine/PersistStream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace mzrImage;

namespace {

// An identity curve shifted by offset and clamped to a byte: Ramp(20) maps 250 to 255, Ramp(-10)
// maps 5 to 0, and Ramp(0) is the identity.
LutTable::CurveLevels Ramp(int offset)
{
    LutTable::CurveLevels c;
    for (int i = 0; i < 256; ++i)
        c[std::size_t(i)] = std::uint8_t(std::clamp(i + offset, 0, 255));
    return c;
}

// OleSaveToStream puts the class id ahead of the object's own data and leaves the object no longer
// dirty, so the bytes returned have 16 in front that IPersistStream::Load doesn't read.
std::vector<std::uint8_t> Saved(const ComPtr<ILut>& lut)
{
    ComPtr<IStream> stream = CreateMemoryStream();
    EXPECT_EQ(OleSaveToStream(lut.as<IPersistStream>().get(), stream.get()), S_OK);
    return MemoryStreamBytes(stream.get());
}

// Passes when call throws a ComError with this code and ILut as its interface. A call that returns
// normally is counted as a failure, since a wrongly accepted argument would otherwise go unseen.
template <class Call>
void ExpectLutError(HRESULT hr, Call&& call)
{
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), hr);
        EXPECT_EQ(e.Interface(), ILut::iid);
    }
}

} // namespace

TEST(LutTest, NewObjectIsTheIdentityOfKindOne)
{
    const ClassInfo* info = ClassRegistry::Instance().Find(CLSID_Lut);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ILut::iid, Guid("12B65E11-171C-11D3-BD0F-0080C8E4AFC3"));

    ComPtr<ILut> lut = CreateObject<ILut>(CLSID_Lut);
    EXPECT_TRUE(lut->IsIdentity());
    EXPECT_EQ(lut->GetKind(), 1);
    Variant table(std::int32_t(5));
    EXPECT_EQ(lut->GetTable(&table), S_OK);
    EXPECT_TRUE(table.IsEmpty());

    EXPECT_TRUE(lut.query<IPersistStream>());
    EXPECT_TRUE(lut.query<IPersist>());
    EXPECT_FALSE(lut.query<IImageCorrection>());
    EXPECT_EQ(lut.as<IPersistStream>()->IsDirty(), S_FALSE);
}

TEST(LutTest, KindAndTableAreSetAndRead)
{
    ComPtr<ILut> lut = CreateObject<ILut>(CLSID_Lut);
    EXPECT_EQ(lut->SetKind(2), S_OK);
    EXPECT_EQ(lut->GetKind(), 2);
    ExpectLutError(E_INVALIDARG, [&] { lut->SetKind(3); });
    ExpectLutError(E_INVALIDARG, [&] { lut->SetKind(0); });
    EXPECT_EQ(lut->GetKind(), 2);

    LutTable t;
    t.SetCurve(LutTable::Green, Ramp(20));
    EXPECT_EQ(lut->PutTable(t.ToVariant()), S_OK);
    EXPECT_EQ(lut->GetCurve(LutTable::Green), Ramp(20));
    Variant out;
    EXPECT_EQ(lut->GetTable(&out), S_OK);
    LutTable back;
    ASSERT_EQ(back.FromVariant(out), S_OK);
    EXPECT_EQ(back, t);

    ExpectLutError(DISP_E_TYPEMISMATCH, [&] { lut->PutTable(Variant(1.0)); });
    ExpectLutError(E_INVALIDARG, [&] { lut->GetCurve(4); });
    ExpectLutError(E_INVALIDARG, [&] { lut->SetCurve(-1, Ramp(0)); });
    EXPECT_EQ(lut->GetTableData(), t);

    ComPtr<ILut> clone = lut->Clone();
    EXPECT_FALSE(SameObject(clone, lut));
    EXPECT_EQ(clone->GetKind(), 2);
    // Reset puts back the identity curves but not the kind, and the clone made before it keeps its
    // own table.
    EXPECT_EQ(lut->Reset(), S_OK);
    EXPECT_TRUE(lut->IsIdentity());
    EXPECT_EQ(lut->GetKind(), 2);
    EXPECT_EQ(clone->GetTableData(), t);

    // Unlike LutTable::FromVariant, which refuses an empty value, PutTable takes it as the
    // identity.
    EXPECT_EQ(clone->PutTable(Variant()), S_OK);
    EXPECT_TRUE(clone->IsIdentity());
}

TEST(LutTest, ForcedSuccessCodesReachTheCaller)
{
    ComPtr<ILut> lut = CreateObject<ILut>(CLSID_Lut);
    const ForcedResult forced(ILut::iid, ILut::MethodSetKind, S_FALSE, 1);
    // The forced code replaces the returned S_OK, yet the kind is still set. A forced failure code
    // comes out as a thrown ComError instead.
    EXPECT_EQ(lut->SetKind(2), S_FALSE);
    EXPECT_EQ(lut->GetKind(), 2);
    const ForcedResult failing(ILut::iid, ILut::MethodGetTable, E_OUTOFMEMORY);
    Variant out;
    ExpectLutError(E_OUTOFMEMORY, [&] { lut->GetTable(&out); });
}

TEST(LutTest, SavedFormHasItsLayoutAndRoundTripsByteExact)
{
    ComPtr<ILut> lut = CreateObject<ILut>(CLSID_Lut);
    lut->SetKind(2);
    lut->SetCurve(LutTable::Master, Ramp(-10));
    lut->SetCurve(LutTable::Blue, Ramp(7));
    EXPECT_EQ(lut.as<IPersistStream>()->IsDirty(), S_OK);

    const std::vector<std::uint8_t> bytes = Saved(lut);
    EXPECT_EQ(lut.as<IPersistStream>()->IsDirty(), S_FALSE);
    // 16 bytes of outer class id, then 2 of version, 16 of class id again, 4 of kind and 4 * 256
    // of curves, which makes 1046.
    ASSERT_EQ(bytes.size(), 16u + 1046u);
    const auto clsid = CLSID_Lut.ToBytes();
    EXPECT_TRUE(std::equal(clsid.begin(), clsid.end(), bytes.begin()));
    EXPECT_EQ(bytes[16], 0x00); // version 0x0100, little-endian
    EXPECT_EQ(bytes[17], 0x01);
    EXPECT_TRUE(std::equal(clsid.begin(), clsid.end(), bytes.begin() + 18));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 34, bytes.begin() + 38),
              (std::vector<std::uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(bytes[38 + 0], 0);        // master at 0: 0 - 10, clamped
    EXPECT_EQ(bytes[38 + 20], 10);      // master at 20
    EXPECT_EQ(bytes[38 + 256 + 5], 5);  // red, identity
    EXPECT_EQ(bytes[38 + 768 + 5], 12); // blue at 5

    // Loading stops at the end of the object's data.
    std::vector<std::uint8_t> withTail = bytes;
    withTail.push_back(0xAB);
    ComPtr<IStream> stream = CreateMemoryStream(withTail);
    ComPtr<ILut> loaded = LoadObjectFromStream<ILut>(stream.get(), CLSID_Lut);
    std::uint64_t position = 0;
    stream->Seek(0, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(position, bytes.size());
    EXPECT_EQ(loaded->GetKind(), 2);
    EXPECT_EQ(loaded->GetTableData(), lut->GetTableData());
    EXPECT_EQ(loaded.as<IPersistStream>()->IsDirty(), S_FALSE);
    EXPECT_EQ(Saved(loaded), bytes);

    std::uint64_t sizeMax = 0;
    EXPECT_EQ(lut.as<IPersistStream>()->GetSizeMax(&sizeMax), S_OK);
    EXPECT_EQ(sizeMax, 1046u);
}

TEST(LutTest, DamagedOrForeignStreamsAreRefused)
{
    ComPtr<ILut> lut = CreateObject<ILut>(CLSID_Lut);
    lut->SetCurve(LutTable::Red, Ramp(3));
    const std::vector<std::uint8_t> good = Saved(lut);
    const GUID other = Guid("305D0C51-B6B2-11D0-B5D8-A0332E90214F");

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        HRESULT hr;
    };
    // Overwrites part of a good copy from at on. The copy doesn't grow, so with has to fit in what
    // is left.
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> with) {
        std::vector<std::uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    const auto otherBytes = other.ToBytes();
    const std::vector<std::uint8_t> otherClass(otherBytes.begin(), otherBytes.end());
    // Offsets follow the saved layout: outer class id at 0, version at 16, inner class id at 18,
    // kind at 34. Wrong contents give STG_E_INVALIDHEADER and data that ends early gives
    // STG_E_READFAULT.
    const Case cases[] = {
        {"another class named outside", patched(0, otherClass), STG_E_INVALIDHEADER},
        {"another class named inside", patched(18, otherClass), STG_E_INVALIDHEADER},
        {"version 2", patched(16, {0x00, 0x02}), STG_E_INVALIDHEADER},
        {"kind 3", patched(34, {3, 0, 0, 0}), STG_E_INVALIDHEADER},
        {"no bytes", {}, STG_E_READFAULT},
        {"class id cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 10),
         STG_E_READFAULT},
        {"version cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 17),
         STG_E_READFAULT},
        {"table cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1), STG_E_READFAULT},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> stream = CreateMemoryStream(c.bytes);
        ComPtr<ILut> loaded;
        EXPECT_EQ(OleLoadFromStream(stream.get(), CLSID_Lut, ILut::iid,
                                    reinterpret_cast<void**>(loaded.put())),
                  c.hr)
            << c.name;
        EXPECT_FALSE(loaded) << c.name;
        ClearErrorInfo();

        // Loaded into a live object, damaged data changes nothing.
        if (c.bytes.size() > 16 &&
            !std::equal(c.bytes.begin() + 16, c.bytes.end(), good.begin() + 16, good.end())) {
            // Load expects the data after the outer class id. The case that changes just that id
            // is passed over, as its inner data is still good, and so are streams too short to
            // have inner data.
            ComPtr<IStream> inner =
                CreateMemoryStream(std::vector<std::uint8_t>(c.bytes.begin() + 16, c.bytes.end()));
            EXPECT_TRUE(FAILED(lut.as<IPersistStream>()->Load(inner.get()))) << c.name;
            EXPECT_EQ(lut->GetCurve(LutTable::Red), Ramp(3)) << c.name;
            EXPECT_EQ(lut->GetKind(), 1) << c.name;
            ClearErrorInfo();
        }
    }

    // The data is good here, but the caller asks for another class. The error has to name the
    // class that was found in the stream.
    ComPtr<IStream> foreign = CreateMemoryStream(good);
    try {
        LoadObjectFromStream<ILut>(foreign.get(), other);
        FAIL();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), STG_E_INVALIDHEADER);
        EXPECT_EQ(e.Interface(), IPersistStream::iid);
        EXPECT_NE(e.Description().find(CLSID_Lut.ToString()), std::string::npos);
    }
}
