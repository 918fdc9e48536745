/*
 * Checks LutEntry, a named holder of a table object, and CLutList, the list of such entries: their
 * stored bytes, sharing between copies, lookup, profile storage and behaviour on damaged data. The
 * fixture registers TestLut under the engine's class id, so whenever an entry needs a table the
 * registry makes a TestLut. Two global counters let the tests see which objects were made and
 * whether all were released. Stored forms are compared byte by byte, so a change of format shows
 * up here at once.
 */
#include "Velmor/images/LUT.h"

#include "Archive.h"
#include "engine/ImageCorrection.h"
#include "engine/Lut.h"
#include "engine/PersistStream.h"
#include "platform/com/Variant.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "tests/Velmor/subjects/SubjectsTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace subjectstest;
using mzrImage::CLSID_Lut;
using mzrImage::ILut;

namespace {

// This library sits below the engine, so its tests stand a small table object
// of their own in the engine's class: a kind and one level, persisted as the
// kind (i32) and the level (byte).
int g_LiveTables = 0;

// Only what entries use is implemented: kind, level, GetTable and the stream methods. The rest
// refuses, so a test that comes to depend on it gets an error and not a made-up result.
class TestLut : public ComObject<ILut, mzrImage::IPersistStream>
{
public:
    // Constructor and destructor keep the count of living objects, which TearDown expects to be
    // back at 0.
    TestLut() { ++g_LiveTables; }
    ~TestLut() override { --g_LiveTables; }

    std::int32_t m_Kind = 1;
    std::uint8_t m_Level = 0;

    bool IsIdentity() override { return m_Level == 0; }
    HRESULT Reset() override { return E_NOTIMPL; }
    // The curve is the return value itself, so there is no HRESULT to carry the refusal and it is
    // thrown instead.
    mzrImage::LutTable::CurveLevels GetCurve(std::int32_t) override { throw ComError(E_NOTIMPL); }
    HRESULT SetCurve(std::int32_t, const mzrImage::LutTable::CurveLevels&) override
    {
        return E_NOTIMPL;
    }
    mzrImage::LutTable GetTableData() override { throw ComError(E_NOTIMPL); }
    HRESULT SetTableData(const mzrImage::LutTable&) override { return E_NOTIMPL; }
    // There is no real clone to be had, which fits entries whose copies share one object.
    ComPtr<ILut> Clone() override { return nullptr; }
    std::int32_t GetKind() override { return m_Kind; }
    HRESULT SetKind(std::int32_t kind) override
    {
        m_Kind = kind;
        return S_OK;
    }
    HRESULT PutTable(const Variant&) override { return E_NOTIMPL; }
    // The level stands for the table.
    HRESULT GetTable(Variant* table) override
    {
        *table = Variant::FromUI1(m_Level);
        return S_OK;
    }

    HRESULT GetClassID(CLSID* clsid) override
    {
        *clsid = CLSID_Lut;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override
    {
        // All five bytes are read before any member is set, so a short stream leaves the object as
        // it was.
        std::uint8_t data[5];
        if (HRESULT hr = mzrImage::ReadExact(stream, data, 5); FAILED(hr))
            return hr;
        // The kind is copied in the machine's own byte order; Save does the same, so the two have
        // to change together.
        std::memcpy(&m_Kind, data, 4);
        m_Level = data[4];
        return S_OK;
    }
    HRESULT Save(IStream* stream, bool) override
    {
        std::uint8_t data[5];
        std::memcpy(data, &m_Kind, 4);
        data[4] = m_Level;
        return mzrImage::WriteExact(stream, data, 5);
    }
    // This has to match what Save writes: 4 bytes of kind and 1 of level.
    HRESULT GetSizeMax(std::uint64_t* size) override
    {
        *size = 5;
        return S_OK;
    }
};

// An engine image that takes tables: remembers the last one.
class TestImage : public ComObject<mzrImage::IImageCorrection>
{
public:
    HRESULT ApplyTable(const Variant& table) override
    {
        // The counter next to the table tells "never called" apart from "called with an empty
        // value".
        m_Table = table;
        ++m_Calls;
        return S_OK;
    }
    Variant m_Table;
    int m_Calls = 0;
};

// This class is registered as well, with a factory that counts. An entry that wrongly created a
// foreign object would therefore succeed and be caught by the count.
constexpr CLSID kForeignClass = Guid("0F0F0F0F-1111-2222-3333-444455556666");
int g_ForeignMade = 0;

// Sets up the class registry for each test and checks afterwards that no table object has leaked.
class LUTTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClassRegistry::Instance().Register({CLSID_Lut, "", "test table", {}, [] {
                                                // TestLut has two interface bases, so the cast names
                                                // the one through which it is handed out. TableOf
                                                // casts back from the same interface.
                                                return ComPtr<IUnknown>(
                                                    static_cast<ILut*>(new TestLut));
                                            }});
        ClassRegistry::Instance().Register({kForeignClass, "", "foreign", {}, [] {
                                                ++g_ForeignMade;
                                                return ComPtr<IUnknown>(
                                                    static_cast<ILut*>(new TestLut));
                                            }});
    }
    void TearDown() override
    {
        ClassRegistry::Instance().Unregister(CLSID_Lut);
        ClassRegistry::Instance().Unregister(kForeignClass);
        // The test body has returned by now and its local entries and lists are gone, so any table
        // still alive was leaked.
        EXPECT_EQ(g_LiveTables, 0);
    }
};

Bytes EntryBytes(const LutEntry& e)
{
    return Written([&](mzr::Archive& ar) { WriteLutEntry(ar, e); });
}

Bytes ListBytes(const CLutList& l)
{
    return Written([&](mzr::Archive& ar) { WriteLutList(ar, l); });
}

Bytes Guid16(const GUID& g)
{
    const auto b = g.ToBytes();
    return Bytes(b.begin(), b.end());
}

// A stored entry whose object bytes are given.
Bytes StoredEntry(const std::string& name, const Bytes& object)
{
    // Layout: version, name, text, the marker 0x2A, the object's size in four bytes, then the
    // object. For the name "A" and an empty text the marker is at offset 5 and the size at 6 to 9;
    // the damage tests below rely on these offsets.
    return Cat(
        {{0x00, 0x01}, Str(name), Str(""), {0x2A}, U32(std::uint32_t(object.size())), object});
}

// Creates the object if the entry has none yet, so calling this ends the entry's being empty. The
// cast holds only while the registry makes TestLut for CLSID_Lut.
TestLut* TableOf(LutEntry& e)
{
    return static_cast<TestLut*>(e.GetLutObject().get());
}

} // namespace

TEST_F(LUTTest, StoredFormsOfListsAndEntries)
{
    // An empty list is just the version and a four-byte count of 0.
    EXPECT_EQ(ListBytes(CLutList()), (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));

    LutEntry a;
    a.m_Name = "A";
    EXPECT_TRUE(a.IsEmpty());
    // An entry without an object is stored with size 0 and nothing after it.
    EXPECT_EQ(EntryBytes(a), (Bytes{0x00, 0x01, 0x01, 0x41, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x00}));

    LutEntry b;
    b.m_Name = "B";
    b.m_Text = "warm";
    // The mode is set before the first use of the object, which is then made with kind 2.
    b.SetMode(true);
    TableOf(b)->m_Level = 9;
    // An object is stored as its class id followed by its own data: 16 + 4 + 1 = 21 bytes, the
    // size expected below.
    const Bytes object = Cat({Guid16(CLSID_Lut), U32(2), {9}});
    EXPECT_EQ(EntryBytes(b), Cat({{0x00, 0x01}, Str("B"), Str("warm"), {0x2A}, U32(21), object}));

    CLutList list;
    list.Add(a);
    list.Add(b);
    CLutList back;
    EXPECT_EQ(ReadBack(ListBytes(list), [&](mzr::Archive& ar) { ReadLutList(ar, back); }), 0u);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_TRUE(back.GetAt(0).IsEmpty());
    LutEntry b2 = back.GetAt(1);
    EXPECT_EQ(b2.m_Text, "warm");
    EXPECT_FALSE(b2.GetMode()); // the mode is not stored; the object keeps its kind
    EXPECT_EQ(TableOf(b2)->m_Kind, 2);
    EXPECT_EQ(TableOf(b2)->m_Level, 9);
    // Writing the list that was read gives the same bytes again, for the empty entry as well as
    // the full one.
    EXPECT_EQ(ListBytes(back), ListBytes(list));
}

TEST_F(LUTTest, CopiesShareTheObjectAndTheKind)
{
    LutEntry a;
    EXPECT_EQ(TableOf(a)->m_Kind, 1); // made on first use with the mode's kind
    LutEntry copy = a;
    EXPECT_EQ(copy.GetLutObject().get(), a.GetLutObject().get());
    // Changing the mode of one copy changes the kind of the shared object, and so is seen through
    // the other entry. The mode flag belongs to each entry and stays, so flag and kind can differ.
    copy.SetMode(true);
    EXPECT_EQ(TableOf(a)->m_Kind, 2);
    EXPECT_FALSE(a.GetMode());

    CLutList list;
    list.Add(a);
    // An empty name is searched like any other and finds the unnamed entry.
    LutEntry found = list.FindByName("");
    EXPECT_EQ(found.GetLutObject().get(), a.GetLutObject().get());
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(LUTTest, FindByNameMatchesCase)
{
    CLutList list;
    LutEntry e;
    e.m_Name = "Warm";
    e.m_Text = "first";
    list.Add(e);
    // The list holds its own copy of the entry, so changing e afterwards does not touch the one
    // added.
    e.m_Text = "second";
    list.Add(e);
    // Two entries may have the same name; the first one added is found.
    EXPECT_EQ(list.FindByName("Warm").m_Text, "first");
    // A name that differs in case is not found, and the answer is an empty entry, not an error.
    const LutEntry none = list.FindByName("warm");
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.m_Name, "");
}

TEST_F(LUTTest, ApplyingHandsTheTableToImagesThatTakeTables)
{
    auto image = MakeCom<TestImage>();
    LutEntry empty;
    // An entry without an object must not call the image at all, not even with an empty table.
    empty.ApplyToEngineObject(image.get());
    EXPECT_EQ(image->m_Calls, 0);

    LutEntry e;
    TableOf(e)->m_Level = 7;
    e.ApplyToEngineObject(image.get());
    ASSERT_EQ(image->m_Calls, 1);
    EXPECT_EQ(image->m_Table.bVal(), 7);

    // An object without the table interface is left alone.
    e.ApplyToEngineObject(e.GetLutObject().get());
    Variant v;
    // Asking an empty entry for its table leaves the variant empty and makes no object.
    empty.GetTableVariant(v);
    EXPECT_TRUE(v.IsEmpty());
}

TEST_F(LUTTest, ObjectsOfAnotherClassAreKeptAsBytesAndNeverMade)
{
    const Bytes foreign = Cat({Guid16(kForeignClass), {1, 2, 3}});
    const Bytes stored = StoredEntry("F", foreign);
    LutEntry e;
    EXPECT_EQ(ReadBack(stored, [&](mzr::Archive& ar) { ReadLutEntry(ar, e); }), 0u);
    EXPECT_EQ(g_ForeignMade, 0);
    // To callers the entry is empty, as there is no usable table, yet writing it gives back the
    // foreign bytes unchanged, also from a copy.
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_EQ(EntryBytes(e), stored);
    EXPECT_EQ(EntryBytes(LutEntry(e)), stored);
}

TEST_F(LUTTest, DamagedEntriesRaiseTheArchiveException)
{
    // This is the smallest valid entry, ten bytes with size 0; most of the damaged cases are made
    // from it by changing or cutting bytes.
    const Bytes good = StoredEntry("A", {});
    const auto failure = [](const Bytes& b) {
        return Failure([&] {
            LutEntry e;
            ReadBack(b, [&](mzr::Archive& ar) { ReadLutEntry(ar, e); });
        });
    };
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::string failure;
    };
    Bytes badVersion = good;
    badVersion[1] = 0x02;
    Bytes badMarker = good;
    badMarker[5] = 0x2B;
    // Damage to the entry's own frame and damage inside the object give different archive errors.
    // The last case holds 20 object bytes where 21 are needed, so TestLut::Load fails on its short
    // read and that comes out as an archive error.
    const Case cases[] = {
        {"version", badVersion, "archive 7 LUT(228)"},
        {"marker", badMarker, "archive 7 LUT(236)"},
        {"short count", Bytes(good.begin(), good.end() - 1), "archive 3"},
        // A count far beyond the data: EndOfFile, without taking that much memory.
        {"huge count", Cat({Bytes(good.begin(), good.end() - 4), U32(0xFFFFFFF0u), {1, 2}}),
         "archive 3"},
        {"no class id", StoredEntry("A", {1, 2, 3}), "archive 0"},
        {"table data cut", StoredEntry("A", Cat({Guid16(CLSID_Lut), U32(1)})), "archive 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.bytes), c.failure) << c.name;
}

TEST_F(LUTTest, ListReaderDropsDamagedEntriesAndStopsAtTheEnd)
{
    Bytes damaged = StoredEntry("B", {});
    // Offset 5 is the marker of entry B, so the entry fails after its name and text have been
    // read.
    damaged[5] = 0;
    const Bytes stored =
        Cat({{0x00, 0x01}, U32(3), StoredEntry("A", {}), damaged, StoredEntry("C", {})});
    CLutList list;
    ReadBack(stored, [&](mzr::Archive& ar) { ReadLutList(ar, list); });
    // The third entry is read from where the damaged one stopped (its count
    // bytes, out of step) and fails on its own.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0).m_Name, "A");

    // A count of four billion over no data ends at once.
    CLutList big;
    // An empty failure text means that nothing was thrown: the list reader ends quietly where a
    // single entry would raise.
    EXPECT_EQ(Failure([&] {
                  ReadBack(Cat({{0x00, 0x01}, U32(0xFFFFFFFFu)}),
                           [&](mzr::Archive& ar) { ReadLutList(ar, big); });
              }),
              "");
    EXPECT_EQ(big.GetCount(), 0);
}

TEST_F(LUTTest, ProfileValue)
{
    CLutList list;
    LutEntry e;
    e.m_Name = "N";
    TableOf(e)->m_Level = 4;
    list.Add(e);
    // The list is stored as one binary value in the section "LUTs", under the name given here.
    ASSERT_TRUE(list.SaveToProfile("Print"));

    CLutList back;
    back.LoadFromProfile("Print");
    ASSERT_EQ(back.GetCount(), 1);
    LutEntry read = back.GetAt(0);
    EXPECT_EQ(TableOf(read)->m_Level, 4);

    // A value of another version leaves the list as it was.
    const Bytes v2 = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
    ASSERT_TRUE(WriteProfileBinary("LUTs", "ImportFromHot", v2.data(), UINT(v2.size())));
    back.LoadFromProfile("ImportFromHot");
    // The entry loaded from "Print" is still there, so a failed load does not clear the list
    // first. A missing value, tried next, behaves the same.
    EXPECT_EQ(back.GetCount(), 1);
    back.LoadFromProfile("Missing");
    EXPECT_EQ(back.GetCount(), 1);
}

TEST_F(LUTTest, AFailedProfileWriteIsReported)
{
    CLutList list;
    list.Add(LutEntry());
    // A folder in the settings file's place: the store cannot replace it.
    const std::string path = registry::SettingsStore::Instance().FilePath();
    const std::string aside = path + ".aside";
    // There may be no settings file yet; the result tells whether one has to be put back at the
    // end.
    const bool hadFile = std::rename(path.c_str(), aside.c_str()) == 0;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    const bool saved = list.SaveToProfile("Unwritable");
    // The folder has to go before the file is renamed back, since a file cannot be renamed over a
    // folder.
    QDir(QString::fromStdString(path)).removeRecursively();
    if (hadFile)
        std::rename(aside.c_str(), path.c_str());
    EXPECT_FALSE(saved);
}

TEST_F(LUTTest, ReleaseGlobalLutsEmptiesEveryLiveList)
{
    CLutList a;
    auto b = std::make_unique<CLutList>();
    LutEntry e;
    e.GetLutObject();
    a.Add(e);
    b->Add(e);
    // A copied list has to be emptied as well, not just those constructed empty.
    CLutList c = *b;
    // The local entry lets go of the object, so that only the lists hold it. Otherwise the count
    // could not reach 0 below.
    e = LutEntry();
    // Three lists hold an entry each, but all of them share one object.
    EXPECT_EQ(g_LiveTables, 1);
    ReleaseGlobalLuts();
    EXPECT_EQ(a.GetCount() + b->GetCount() + c.GetCount(), 0);
    EXPECT_EQ(g_LiveTables, 0);
    b.reset();
    ReleaseGlobalLuts(); // a destroyed list has left the set
}
