/*
 * Checks that pages of design objects written through IImageStore into a compound file come back
 * equal, and that bad input is answered with a ComError. RichPage builds the sample tree;
 * StoreFile holds a temporary file with a store attached to its "@Images" storage, and its Reopen
 * commits the file and opens it read-only. Bytes and Plant go around the store to an entry's raw
 * stream, so a test can compare, edit or damage it. The byte offsets used below follow one layout:
 * 8 header bytes, then a record of class id (16 bytes), record length (4), shared length (4),
 * shared part and own part.
 */
#include "engine/ImageStore.h"

#include "DesignTestSupport.h"
#include "TestSupport.h"
#include "engine/DesignKinds.h"
#include "engine/DesignStore.h"
#include "engine/FrameVariant.h"
#include "engine/Lut.h"
#include "engine/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace mzrImage;
using namespace designtest;

namespace {

// STGM_CREATE replaces an element of the same name, which lets Plant write "Default" again and
// again in one file.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Storages and streams inside a compound file must be opened with exclusive sharing, for reading
// too.
constexpr DWORD kOpenRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

Variant Name(const char* name)
{
    return Variant(name);
}

// A page with every kind the engine stores so far: nested composites with
// keys, null and empty names, placements with the engine's own bytes,
// attributes of each stored type, fit modes and sizes in several units.
ComPtr<IImage> RichPage()
{
    auto page = NewComposite();
    auto pageImage = ImageOf(page);
    pageImage->SetSize(FrameSize(UnitMillimetre, 152.4, 101.6));
    pageImage->SetAttribute(Bstr::FromUtf8("_Velmor_IcmTransform"), Variant(std::int32_t(-1)));
    pageImage->SetAttribute(Bstr::FromUtf8("ratio"), Variant(0.85));
    pageImage->SetAttribute(Bstr::FromUtf8("flag"), Variant(true));
    pageImage->SetAttribute(Bstr::FromUtf8("frame"),
                            FrameToVariant(TMzrFrame(UnitInch, 1, 2, 3, 4, 0.5)));
    // C3 A4 is one letter in UTF-8, so both the name and the value have to survive text conversion
    // beyond ASCII.
    pageImage->SetAttribute(Bstr::FromUtf8("n\xc3\xa4me"), Variant("V\xc3\xa4lue"));

    auto hole = NewLeaf();
    // An attribute that is present but holds an empty variant, which is not the same as a missing
    // attribute.
    hole->SetAttribute(Bstr::FromUtf8("image"), Variant());
    hole->SetFitMode(IImage::FitFill);
    const TMzrFrame holeFrame(UnitMillimetre, 40, 50, 60, 80, 0.03);
    PlacementRecord placement(holeFrame, 1);
    // Marks at two distant places in the placement's extra bytes; the comparison of whole entries
    // fails if the store drops or moves them.
    placement.rest[0] = 0xAB;
    placement.rest[391] = 0xCD;
    page->AddItem(Variant::FromUI4(7), Bstr::FromUtf8("Hole"), &holeFrame, &placement, hole.get());

    auto group = NewComposite();
    ImageOf(group)->SetSize(FrameSize(UnitInch, 2, 1, 0.25));
    // An empty name here, while the child of inner below is added without one.
    AddChild(group, NewLeaf(), TMzrFrame(UnitRelative, 0.5, 0.5, 1, 1), "");
    auto inner = NewComposite();
    ImageOf(inner)->SetAttribute(Bstr::FromUtf8("color1field"), Variant("Team:2"));
    AddChild(inner, NewLeaf(), TMzrFrame(UnitTwip, 100, 200, 300, 400, 0.75));
    AddChild(group, ImageOf(inner), TMzrFrame(UnitRelative, 0.25, 0.25, 0.5, 0.5, 0.125));
    AddChild(page, ImageOf(group), TMzrFrame(UnitMillimetre, 110, 50, 60, 30));
    // Indexes count from 0, so with hole and group in place this names the second item. The store
    // has to keep the order of items as well as the items.
    page->ToBottom(Index(1));

    auto text = CreateObject<ITextBox>(CLSID_TextObject);
    // Name takes positions 0 to 3, the \r position 4 and Class 5 to 9. So the format at 0, 4
    // covers the first line and the label at 5, 5 the second.
    text->SetText(Bstr(u"Name\rClass"), -1);
    CharFormat bold;
    bold.mask = CharFormat::MaskBold | CharFormat::MaskFace;
    bold.effects = CharFormat::EffectBold;
    bold.SetFace(u"Georgia");
    text->SetCharFormat(0, 4, bold);
    text->SetLabel(5, 5, Bstr(u"class"));
    text->PutAutoFit(1);
    AddChild(page, text.as<IImage>(), TMzrFrame(UnitMillimetre, 70, 90, 100, 10));
    auto curved = CreateObject<ICurvedText>(CLSID_CurvedText);
    curved.as<ITextMerge>()->Insert(Bstr(u"Smith"), -1);
    curved.as<ITextLabels>()->PutLabel(0, 5, Bstr(u"name"));
    curved->PutKerning(1.1);
    AddChild(page, curved.as<IImage>(), TMzrFrame(UnitMillimetre, 70, 20, 100, 10));

    auto render = CreateObject<IBitmapRender>(CLSID_BitmapRender);
    auto bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    bitmap->CreateBlank(3, 2);
    render->SetBitmap(bitmap.get());
    render.as<IBitmapCrop>()->PutScale(1.25);
    auto holder = CreateObject<IHolder>(CLSID_LabeledHolder);
    // The holder contains the render, which in turn contains the bitmap, so this one child tests
    // objects stored inside objects that are not composites.
    holder->SetContent(render.as<IImage>().get());
    holder.as<ILabeledHolder>()->PutLabel(Variant("Portrait"));
    AddChild(page, holder.as<IImage>(), TMzrFrame(UnitMillimetre, 20, 20, 30, 40));
    auto fill = CreateObject<IFill>(CLSID_Fill);
    fill->PutColors(0x112233, 0x445566);
    AddChild(page, fill.as<IImage>(), TMzrFrame(UnitRelative, 0.5, 0.5, 1, 1));
    auto barcode = CreateObject<IBarcode>(CLSID_Barcode);
    barcode->PutText(Bstr(u"@ID"));
    barcode.as<IEffects>()->AddEffect(CreateObject<IDropShadow>(CLSID_DropShadow).get());
    barcode.as<IEffects>()->AddEffect(CreateObject<IBevel>(CLSID_Bevel).get());
    AddChild(page, barcode.as<IImage>(), TMzrFrame(UnitMillimetre, 130, 90, 40, 10));
    return pageImage;
}

// Members are destroyed in reverse order: the store and the storages let go of the file before
// dir, declared first, goes away. path is built from dir and must stay below it.
struct StoreFile
{
    testsupport::TempDir dir;
    std::string path = dir.file("template.vtp");
    ComPtr<IStorage> root;
    ComPtr<IStorage> images;
    ComPtr<IImageStore> store;

    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    StoreFile()
    {
        EXPECT_EQ(StgCreateDocfile(path, kCreate, 0, root.put()), S_OK);
        EXPECT_EQ(root->CreateStorage("@Images", kCreate, 0, 0, images.put()), S_OK);
        store = CreateObject<IImageStore>(CLSID_ImageStore);
        EXPECT_EQ(store->Attach(images.get()), S_OK);
    }
    // Commits and closes the file, then opens it read-only.
    void Reopen()
    {
        // The store and the inner storage are released before the root, since the file is opened
        // again with exclusive sharing and nothing may still hold it.
        store = nullptr;
        images = nullptr;
        EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        root = nullptr;
        // ASSERT leaves only Reopen, not the test that called it.
        ASSERT_EQ(StgOpenStorage(path, nullptr, kOpenRead, nullptr, 0, root.put()), S_OK);
        ASSERT_EQ(root->OpenStorage("@Images", nullptr, kOpenRead, nullptr, 0, images.put()), S_OK);
        store = CreateObject<IImageStore>(CLSID_ImageStore);
        EXPECT_EQ(store->Attach(images.get()), S_OK);
    }
    std::vector<std::uint8_t> Bytes(const char* name) const
    {
        ComPtr<IStream> stream;
        EXPECT_EQ(images->OpenStream(name, nullptr, kOpenRead, 0, stream.put()), S_OK);
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[4096];
        // Reads up to 4096 bytes at a time until a read fails or gives nothing. The test of stream
        // keeps a failed open from being dereferenced; the result is then empty.
        for (ULONG got = 0; stream && SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        return bytes;
    }
    void Plant(const char* name, const std::vector<std::uint8_t>& bytes) const
    {
        ComPtr<IStream> stream;
        ASSERT_EQ(images->CreateStream(name, kCreate, 0, 0, stream.put()), S_OK);
        ULONG written = 0;
        ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
    }
};

// The bytes the store writes for the object, taken from a new file each time. The entry is called
// "X" here, and tests compare it with entries of other names, so the bytes must not depend on the
// name.
std::vector<std::uint8_t> EntryOf(const ComPtr<IImage>& object)
{
    StoreFile file;
    EXPECT_EQ(file.store->Put(Name("X"), object.get()), S_OK);
    return file.Bytes("X");
}

// The call must throw a ComError that has the given code and names IImageStore and the engine as
// its origin. An exception of another type is not caught here and fails the test.
template <class Call>
void ExpectStoreError(HRESULT hr, Call&& call)
{
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), hr) << e.what();
        EXPECT_EQ(e.Interface(), IImageStore::iid);
        EXPECT_EQ(e.Source(), EngineErrorSource);
    }
}

// The offset of the record of the first object of the class inside bytes.
std::size_t RecordOf(const std::vector<std::uint8_t>& bytes, const CLSID& clsid, std::size_t from)
{
    // Compares at every byte offset, as records are not aligned. The result is where the class id
    // starts, which is also the start of its record; npos means none was found.
    const auto id = clsid.ToBytes();
    for (std::size_t i = from; i + 16 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, id.data(), 16) == 0)
            return i;
    return std::string::npos;
}

} // namespace

TEST(ImageStoreTest, NestedCompositesRoundTripEqual)
{
    StoreFile file;
    const auto page = RichPage();
    ASSERT_EQ(file.store->Put(Name("Default"), page.get()), S_OK);
    ASSERT_EQ(file.store->Put(Name("Horizontal"), ImageOf(NewComposite()).get()), S_OK);
    const auto written = file.Bytes("Default");
    file.Reopen();

    EXPECT_EQ(file.store->Contains(Name("Default")), S_OK);
    // A missing entry is an answer for Contains, S_FALSE, while Get and Remove throw for it.
    EXPECT_EQ(file.store->Contains(Name("Vertical")), S_FALSE);
    const auto back = file.store->Get(Name("Default"));
    EXPECT_TRUE(SameTree(back, page));
    // Equal content but another object: the page is rebuilt from the stored bytes, not handed back
    // from memory.
    EXPECT_FALSE(SameObject(back, page));
    const auto readOnly = file.store.as<IImageStoreReadOnly>()->GetReadOnly(Name("Default"), 1, 0);
    EXPECT_TRUE(SameTree(readOnly, page));
    EXPECT_FALSE(SameObject(readOnly, back));
    EXPECT_TRUE(SameTree(file.store->Get(Name("Horizontal")), ImageOf(NewComposite())));
    // Equal objects give equal bytes.
    EXPECT_EQ(EntryOf(back), written);
    EXPECT_EQ(EntryOf(page->Clone()), written);
}

TEST(ImageStoreTest, PutReplacesRemoveAndErrors)
{
    StoreFile file;
    auto first = RichPage();
    auto second = ImageOf(NewComposite());
    ASSERT_EQ(file.store->Put(Name("Default"), first.get()), S_OK);
    ASSERT_EQ(file.store->Put(Name("Default"), second.get()), S_OK);
    EXPECT_TRUE(SameTree(file.store->Get(Name("Default")), second));

    // Nothing is written for an object that cannot be kept; the entry stays.
    ComPtr<IImage> tooDeep = ImageOf(NewComposite());
    // Wraps the first composite MaxDesignNesting + 1 times; a limit of 3 would give 4 wraps and 5
    // composites inside each other.
    for (int i = 0; i < MaxDesignNesting + 1; ++i) {
        auto outer = NewComposite();
        AddChild(outer, tooDeep, TMzrFrame());
        tooDeep = ImageOf(outer);
    }
    ExpectStoreError(E_INVALIDARG, [&] { file.store->Put(Name("Default"), tooDeep.get()); });
    ExpectStoreError(E_POINTER, [&] { file.store->Put(Name("Default"), nullptr); });
    // Both refused puts must leave the earlier entry readable, so an object has to be checked
    // before the old entry is given up.
    EXPECT_TRUE(SameTree(file.store->Get(Name("Default")), second));

    ExpectStoreError(DISP_E_TYPEMISMATCH, [&] { file.store->Contains(Variant(std::int32_t(1))); });
    ExpectStoreError(E_INVALIDARG, [&] { file.store->Get(Name("")); });
    ExpectStoreError(STG_E_FILENOTFOUND, [&] { file.store->Get(Name("Rotated")); });
    ExpectStoreError(STG_E_FILENOTFOUND, [&] { file.store->Remove(Name("Rotated")); });

    EXPECT_EQ(file.store->Remove(Name("Default")), S_OK);
    EXPECT_EQ(file.store->Contains(Name("Default")), S_FALSE);

    // The store lists nothing of its own in the storage.
    ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(file.images->EnumElements(0, nullptr, 0, elements.put()), S_OK);
    STATSTG stat;
    // "Default" was the only entry and is removed, so even the failed puts may leave no stream
    // behind. S_FALSE means fewer elements than asked for; the count pointer may be null because
    // just one is asked for.
    EXPECT_EQ(elements->Next(1, &stat, nullptr), S_FALSE);

    auto unattached = CreateObject<IImageStore>(CLSID_ImageStore);
    // A store needs Attach before any other call.
    ExpectStoreError(E_UNEXPECTED, [&] { unattached->Contains(Name("Default")); });
}

TEST(ImageStoreTest, AFailedPutInAReadOnlyFileLeavesTheEntry)
{
    StoreFile file;
    const auto page = RichPage();
    ASSERT_EQ(file.store->Put(Name("Default"), page.get()), S_OK);
    file.Reopen();
    // Only the type of the error is checked here, not its code. The Get below then shows that the
    // old entry is still whole.
    EXPECT_THROW(file.store->Put(Name("Default"), ImageOf(NewComposite()).get()), ComError);
    EXPECT_THROW(file.store->Remove(Name("Default")), ComError);
    EXPECT_TRUE(SameTree(file.store->Get(Name("Default")), page));
}

TEST(ImageStoreTest, PreviewTravelsWithThePage)
{
    StoreFile file;
    auto preview = CreateObject<IBitmap>(CLSID_Bitmap);
    // Unequal sides, so that swapped width and height would show.
    ASSERT_EQ(preview->CreateBlank(32, 16), S_OK);
    const auto page = RichPage();
    ASSERT_EQ(file.store->PutWithPreview(Name("Page0"), page.get(), preview.get()), S_OK);
    ASSERT_EQ(file.store->Put(Name("Page1"), page.get()), S_OK);
    file.Reopen();
    EXPECT_TRUE(SameTree(file.store->Get(Name("Page0")), page));
    auto back = file.store->GetPreview(Name("Page0"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetWidth(), 32);
    EXPECT_EQ(back->GetHeight(), 16);
    // An entry stored without a preview gives a null pointer, not an error.
    EXPECT_FALSE(file.store->GetPreview(Name("Page1")));
}

TEST(ImageStoreTest, UnknownKindsAreKeptAsTheyWere)
{
    // A page holding an object of a class this build does not make from
    // stored data (one unknown, one known but of another sort), with bytes
    // of its own after the shared part.
    auto page = NewComposite();
    AddChild(page, NewLeaf(), TMzrFrame(UnitMillimetre, 1, 2, 3, 4), "future");
    AddChild(page, NewLeaf(), TMzrFrame(UnitMillimetre, 5, 6, 7, 8), "lut");
    std::vector<std::uint8_t> bytes = EntryOf(ImageOf(page));
    // The search starts at 32, past the page's own id at offset 8, and so finds the first child.
    // The next search starts 16 bytes later to step over the id just found.
    const std::size_t first = RecordOf(bytes, CLSID_Composite, 32);
    const std::size_t second = RecordOf(bytes, CLSID_Composite, first + 16);
    ASSERT_NE(second, std::string::npos);
    const auto unknown = Guid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0").ToBytes();
    // An id is replaced by another of the same 16 bytes, so no length or offset changes. Both ids
    // are patched before the insertion below, which moves the second record by 4 bytes.
    std::memcpy(bytes.data() + first, unknown.data(), 16);
    const auto lut = CLSID_Lut.ToBytes();
    std::memcpy(bytes.data() + second, lut.data(), 16);
    // Give the unknown object four bytes of its own: its record grows, and
    // so do the page's record and its kind part around it.
    // (The unknown's own part is empty for an empty composite: 8 bytes of
    // key and count; replace them by 12 other bytes.)
    auto grow = [&](std::size_t at, std::uint32_t by) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        v += by;
        std::memcpy(bytes.data() + at, &v, 4);
    };
    std::uint32_t sharedLength;
    // Within a record the id is at 0, the record length at 16, the shared length at 20 and the
    // shared part at 24, so the own part starts at 24 plus the shared length.
    std::memcpy(&sharedLength, bytes.data() + first + 20, 4);
    const std::size_t ownPart = first + 24 + sharedLength;
    const std::uint8_t extra[] = {1, 2, 3, 4};
    bytes.insert(bytes.begin() + std::ptrdiff_t(ownPart), std::begin(extra), std::end(extra));
    // Record lengths count the bytes after themselves, so the child's and the enclosing page's
    // both grow by 4. The shared length stays, as the new bytes lie behind the shared part.
    grow(first + 16, 4);
    grow(8 + 16, 4); // the page's record length

    StoreFile file;
    file.Plant("Default", bytes);
    const auto back = file.store->Get(Name("Default"));
    auto doc = back.as<ICompositeDocument>();
    ASSERT_EQ(doc->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto object = doc->GetItemObject(Index(i));
        // The object cannot be used as a composite, yet its size is still read from the shared
        // part.
        EXPECT_FALSE(object.query<ICompositeDocument>());
        EXPECT_EQ(object->GetSize(), FrameSize(UnitRelative, 1, 1));
    }
    // Written back unchanged, also from a clone and after a move.
    ASSERT_EQ(file.store->Put(Name("Copy"), back->Clone().get()), S_OK);
    EXPECT_EQ(file.Bytes("Copy"), bytes);
    // With two items, the two moves together leave the order as it was, which the equal bytes
    // below depend on.
    doc->ToTop(Index(0));
    doc->ToTop(Index(0));
    ASSERT_EQ(file.store->Put(Name("Copy"), back.get()), S_OK);
    EXPECT_EQ(file.Bytes("Copy"), bytes);
}

TEST(ImageStoreTest, DamagedEntriesFailWithTheEnginesError)
{
    const std::vector<std::uint8_t> good = EntryOf(RichPage());
    StoreFile file;

    // Every shorter entry, and every entry with one more byte.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        file.Plant("Default", {good.begin(), good.begin() + std::ptrdiff_t(n)});
        ExpectStoreError(STG_E_INVALIDHEADER, [&] { file.store->Get(Name("Default")); });
    }
    auto longer = good;
    longer.push_back(0);
    file.Plant("Default", longer);
    ExpectStoreError(STG_E_INVALIDHEADER, [&] { file.store->Get(Name("Default")); });

    struct Case
    {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // Offsets are for the outermost record, which starts at 8: its length is at 24, the shared
    // length at 28 and the shared part at 32. The width is a little-endian double at 40 to 47, so
    // 0x80 in byte 47 sets its sign. The fit mode is at 64, 32 bytes into the shared part.
    const Case cases[] = {
        {"magic", 0, {'X'}},
        {"newer form", 5, {0x02}},
        {"unknown flag", 6, {0x02}},
        {"huge record length", 24, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"shared part longer than the record", 28, {0xFF, 0xFF, 0, 0}},
        {"unknown unit", 32, {9}},
        {"negative width", 47, {0x80}},
        {"fit mode 0", 64, {0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new copy for each case, so that a refusal comes from this one change.
        auto bad = good;
        std::copy(k.bytes.begin(), k.bytes.end(), bad.begin() + std::ptrdiff_t(k.offset));
        file.Plant("Default", bad);
        ExpectStoreError(STG_E_INVALIDHEADER, [&] { file.store->Get(Name("Default")); });
    }

    // Random damage never crashes: it reads or fails with the engine's error.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        auto bad = good;
        for (int k = 0; k < 3; ++k)
            bad[random() % bad.size()] = std::uint8_t(random());
        try {
            // Goes straight to the reader without a file. Success is accepted too, because a
            // changed byte may just give another valid value.
            ReadStoreEntry(bad);
        } catch (const ComError& e) {
            EXPECT_EQ(e.Error(), STG_E_INVALIDHEADER);
        }
    }
}

TEST(ImageStoreTest, DeepNestingIsRefusedWithoutRecursingFar)
{
    // Records nested far deeper than any page: each one's length covers the
    // rest, so only the nesting limit stops the reader.
    const int depth = 1000;
    const auto id = CLSID_Composite.ToBytes();
    std::vector<std::uint8_t> bytes = {'M', 'Z', 'D', 'S', 0x00, 0x01, 0, 0};
    const std::size_t shared = 40;
    // One level is 16 + 4 + 4 + 40 + 8 + 4 + 1 + 48 + 448 = 573 bytes, up to the point where the
    // next record starts as its item's object.
    const std::size_t each = 16 + 4 + 4 + shared + 8 + 4 + 1 + 48 + 448;
    for (int level = 0; level < depth; ++level) {
        // What follows the id and the length field, 20 bytes, down to the end of the data: 572980
        // for the outermost level and 553 for the innermost.
        const std::uint32_t rest = std::uint32_t((depth - level) * each - 20);
        bytes.insert(bytes.end(), id.begin(), id.end());
        for (std::uint32_t v : {rest, std::uint32_t(shared)})
            for (int i = 0; i < 4; ++i)
                bytes.push_back(std::uint8_t(v >> (8 * i)));
        // Indexes count from the shared part, so 40 is the first byte of the own part. Bytes left
        // at zero are valid as they are, but the fit mode must be set, since 0 is refused.
        std::vector<std::uint8_t> part(shared + 8 + 4 + 1 + 48 + 448, 0);
        part[32] = 1; // fit mode
        part[40] = 2; // next key
        part[44] = 1; // one item
        part[48] = 1; // its key
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    try {
        ReadStoreEntry(bytes);
        ADD_FAILURE() << "read";
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), STG_E_INVALIDHEADER);
        // Other damage gives the same code, and the innermost record promises an item that does
        // not follow. Only the text shows that the nesting limit stopped the reader.
        EXPECT_NE(std::string(e.what()).find("nested"), std::string::npos) << e.what();
    }
}
