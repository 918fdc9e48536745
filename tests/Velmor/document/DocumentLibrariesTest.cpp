/*
 * Exercises the picture libraries of a job (backgrounds, masks and graphics) through adding,
 * linking, saving, reopening, pruning, damage and clearing. The fixture keeps one document on a
 * file in a temporary directory; its tests call Create first, then add pictures made from seeds
 * and link them to images from AddImage. SaveAndReopen writes that job, closes it and loads the
 * same file into a second document, so what is compared has been through the file. ItemStreams
 * looks beneath the libraries at the stream names themselves. The tests at the end open prepared
 * job files instead of calling Create.
 */
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"

#include "ArchiveValues.h"
#include "DocumentTestSupport.h"
#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "engine/EngineObject.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using mzrImage::IBitmap;

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The same arguments give the same pixels again, so a test can rebuild a picture to compare it or
// add it twice. The seed sets the hue, seed 7 giving 371 % 360 = 11, and also the place and the
// red part of the bar.
QImage Picture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor::fromHsv((seed * 53) % 360, 180, 230));
    QPainter painter(&image);
    painter.fillRect(seed % width, 1, 4, height / 2, QColor(seed % 256, 30, 200));
    return image;
}

ComPtr<IBitmap> BitmapOf(const QImage& image)
{
    return testsupport::BitmapOf(image);
}

// A metafile of one rectangle: the placeable header, the standard header, a
// Rectangle record and the end record.
std::vector<std::uint8_t> SmallWmf()
{
    std::vector<std::uint8_t> b;
    auto u16 = [&](std::uint16_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(std::uint16_t(v));
        u16(std::uint16_t(v >> 16));
    };
    u32(0x9AC6CDD7);
    u16(0);
    u16(0);
    u16(0);
    u16(100);
    u16(50);
    u16(1440);
    u32(0);
    // The checksum is the XOR of the ten words written so far, here 0x52E7. It is computed, so a
    // changed header field needs no second edit.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum ^= std::uint16_t(b[i] | b[i + 1] << 8);
    u16(sum);
    u16(1);
    u16(9);
    u16(0x0300);
    // Sizes count 16-bit words: 9 for the header, 7 for the rectangle and 3 for the end record, 19
    // in all. A further record must be added to this sum, and one longer than 7 words also raises
    // the largest-record size below.
    u32(9 + 7 + 3);
    u16(0);
    u32(7);
    u16(0);
    u32(7);
    u16(0x041B);
    // The corners stand in reverse order: bottom 40, right 90, top 10, left 10.
    u16(40);
    u16(90);
    u16(10);
    u16(10);
    u32(3);
    u16(0);
    return b;
}

// The library items a document reported it could not read.
struct UnreadableLog : EventSink
{
    std::int32_t OnEvent(EventSource*, const Event& event) override
    {
        if (const auto* e = dynamic_cast<const LibraryItemUnreadableEvent*>(&event))
            lines.push_back(e->m_Library + " " + e->m_Id);
        return 0;
    }
    std::vector<std::string> lines;
};

class DocumentLibraries : public ::testing::Test
{
protected:
    void Create(const char* name = "job.hvj")
    {
        m_Path = m_Dir.file(name);
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        m_Doc.ApplyProperties({0, 4}); // a 4 KiB draft budget: drafts are reduced
        DefaultDetailSetup setup;
        setup.imageFields.Add({"IG", "Crest", dftGraphic, "", "", dskNone});
        setup.subjectFields.Add({"SG", "Badge", dftGraphic, "", "", dskNone});
        m_Doc.Subjects().SetDetailSetup(setup);
    }
    void Reopen(CTheDocument& doc)
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(m_Path, nullptr, kWritable, nullptr, 0, root.put()), S_OK);
        doc.LoadJob(root, m_Path, false);
    }
    // The file is opened with exclusive sharing, so m_Doc must let go of it before doc can load
    // it. Afterwards m_Doc holds no job, and the caller goes on with doc.
    void SaveAndReopen(CTheDocument& doc)
    {
        m_Doc.WriteJobFile();
        m_Doc.ClearJob();
        Reopen(doc);
    }
    // The number doubles as the seed of the picture, so images 1 and 2 differ. The picture is
    // stored first because the record needs the identifier that comes back, which is also what the
    // link tables take. An empty crest leaves the record without an "IG" value.
    std::string AddImage(int number, const std::string& crest = {})
    {
        const auto stored = m_Doc.Images().StoreNewImage(BitmapOf(Picture(40, 30, number)).get(),
                                                         false, ImageImportProcessing());
        ImageRecord record;
        record.id = stored.id;
        record.number = number;
        if (!crest.empty())
            record.values.SetValue("IG", Variant::FromString(crest));
        CTheDocumentTestAccess(m_Doc).Images().Add(record);
        return stored.id;
    }
    std::vector<std::string> ItemStreams(CTheDocument& doc, const char* storageName)
    {
        std::vector<std::string> names;
        ComPtr<IStorage> storage = doc.OpenChildStorage(nullptr, storageName, true);
        ComPtr<IEnumSTATSTG> elements;
        EXPECT_EQ(storage->EnumElements(0, nullptr, 0, elements.put()), S_OK);
        STATSTG element{};
        while (elements->Next(1, &element, nullptr) == S_OK)
            names.push_back(element.name);
        // Enumeration promises no order, so the names are sorted to compare with fixed lists; "-"
        // sorts before "@", which puts the items ahead of "@Links" and "@List".
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order of these members matters: m_Options is built from the path of m_Dir, and
    // destruction runs in reverse, so the document goes before the directory.
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::string m_Path;
};

TEST_F(DocumentLibraries, JobWithEveryKindSavesAndReopensEqual)
{
    Create();
    const std::string image = AddImage(1);
    const QImage background = Picture(120, 90, 7);
    const QImage mask = Picture(60, 40, 8)
                            .convertToFormat(QImage::Format_Grayscale8)
                            .convertToFormat(QImage::Format_RGB888);
    const std::string bg = m_Doc.Images().AddBackground(BitmapOf(background).get(), "sky.png");
    const std::string mk = m_Doc.Images().AddMask(BitmapOf(mask).get(), "oval.png");
    // SaveBackgrounds drops a background that no image of the job links to, as the pruning test
    // shows, so this link also keeps bg in the library.
    m_Doc.Images().GetBackgroundLinks().Link(image, bg);
    m_Doc.Images().GetMaskLinks().Link(image, mk);

    const QImage logo = Picture(50, 20, 9);
    // G1 to G4 stand for four forms of a graphic: a bitmap with a transparent colour, a bitmap
    // with a mask image, a metafile and a cleared value. The colour is a COLORREF, whose lowest
    // byte is red, so 0x0000FF is red and not blue.
    m_Doc.Images().SetGraphic(
        "G1", GraphicImage::FromBitmapWithColour(BitmapOf(logo).get(), 0x0000FF), "");
    const QImage maskImage = Picture(50, 20, 10);
    m_Doc.Images().SetGraphic(
        "G2",
        GraphicImage::FromBitmapWithMaskImage(BitmapOf(logo).get(), BitmapOf(maskImage).get()), "");
    auto metafile = mzrImage::CreateObject<mzrImage::IVectorGraphic>(mzrImage::CLSID_VectorGraphic);
    const std::vector<std::uint8_t> wmf = SmallWmf();
    ASSERT_EQ(metafile->LoadBytes(wmf), S_OK);
    m_Doc.Images().SetGraphic("G3", GraphicImage::FromMetafile(metafile.get()), "");
    m_Doc.Images().SetGraphic("G4", GraphicImage::Clear(), "");
    EXPECT_TRUE(m_Doc.IsModified());

    CTheDocument doc;
    SaveAndReopen(doc);
    EXPECT_EQ(doc.Images().GetBackgroundsList().GetEntries().at(bg).name, "sky.png");
    EXPECT_EQ(doc.Images().GetMasksList().GetEntries().at(mk).name, "oval.png");
    EXPECT_EQ(doc.Images().GetBackgroundLinks().GetOwner(image), bg);
    EXPECT_EQ(doc.Images().GetMaskLinks().GetOwner(image), mk);
    // The final picture comes back pixel for pixel, while the draft is a reduced copy: at three
    // bytes a pixel, 120 by 90 takes 32400 bytes against a budget of 4096.
    EXPECT_EQ(doc.Images().GetFinalBackgroundBitmap(bg)->ToImage(), background);
    EXPECT_EQ(doc.Images().GetMaskBitmap(mk, true)->ToImage(), mask);
    ComPtr<IBitmap> draft = doc.Images().GetBackgroundBitmap(bg);
    ASSERT_TRUE(draft);
    EXPECT_LT(draft->GetWidth(), background.width()); // within the draft budget
    EXPECT_EQ(MakeBitmapContentId(BitmapOf(background).get()), bg);

    const GraphicValue g1 = doc.Images().GetGraphic("G1", true);
    ASSERT_EQ(g1.image.GetKind(), GraphicImage::KindBitmap);
    EXPECT_EQ(g1.image.GetTransparentColour(), 0x0000FF);
    EXPECT_EQ(g1.image.GetBitmap()->GetTransparentColor(), COLORREF(0x0000FF));
    EXPECT_TRUE(g1.image.GetImageObject());
    const GraphicValue g2 = doc.Images().GetGraphic("G2", true);
    ASSERT_TRUE(g2.image.GetMaskImage());
    EXPECT_EQ(g2.image.GetMaskImage()->ToImage(), maskImage);
    EXPECT_TRUE(g2.image.GetBitmap()->HasMask());
    // The bitmap carries its mask at this point, so the mask is taken off before the pixels are
    // compared with the logo, which has none.
    g2.image.GetBitmap()->RemoveMask();
    EXPECT_EQ(g2.image.GetBitmap()->ToImage(), logo);
    const GraphicValue g3 = doc.Images().GetGraphic("G3", true);
    ASSERT_EQ(g3.image.GetKind(), GraphicImage::KindMetafile);
    std::vector<std::uint8_t> bytes;
    g3.image.GetMetafile()->GetBytes(&bytes);
    EXPECT_EQ(bytes, wmf);
    EXPECT_TRUE(g3.image.GetImageObject());
    // A cleared graphic reads as empty yet remains an entry, so the count is 4 and a "-G4" stream
    // exists.
    EXPECT_TRUE(doc.Images().GetGraphic("G4", true).image.IsEmpty());
    EXPECT_EQ(doc.Images().GetGraphicsList().GetCount(), 4);

    // The version words of the items: 00 02 with a mask image, else 00 01.
    auto firstWord = [&](const std::string& name) {
        ComPtr<IStorage> storage = doc.Images().OpenGraphicsStorage();
        mzr::TArchiveStream ar(doc.OpenChildStream(storage.get(), "-" + name, false).get());
        return ar.ReadArchiveWord();
    };
    EXPECT_EQ(firstWord("G1"), 0x0100);
    EXPECT_EQ(firstWord("G2"), 0x0200);
    EXPECT_EQ(ItemStreams(doc, "@Graphics"),
              (std::vector<std::string>{"-G1", "-G2", "-G3", "-G4", "@Links", "@List"}));
}

TEST_F(DocumentLibraries, SamePictureIsStoredOnceUnderItsFirstName)
{
    Create();
    const QImage picture = Picture(30, 30, 3);
    const std::string first = m_Doc.Images().AddBackground(BitmapOf(picture).get(), "a.png");
    // The flag is cleared so that the check below speaks for the second add alone, which returns
    // the first identifier, ignores the new name and changes nothing.
    m_Doc.SetModifiedFlag(false);
    EXPECT_EQ(m_Doc.Images().AddBackground(BitmapOf(picture).get(), "b.png"), first);
    EXPECT_FALSE(m_Doc.IsModified());
    EXPECT_EQ(m_Doc.Images().GetBackgroundsList().GetCount(), 1);
    EXPECT_EQ(m_Doc.Images().GetBackgroundsList().GetEntries().at(first).name, "a.png");
    EXPECT_EQ(ItemStreams(m_Doc, "@Backgrounds"), std::vector<std::string>{"-" + first});
}

TEST_F(DocumentLibraries, FailedAddIsReportedAndLeavesTheLibraryAsItWas)
{
    Create();
    m_Doc.SetModifiedFlag(false);
    {
        // Making the draft copy fails after the identifier was made.
        mzrImage::ForcedResult fail(IBitmap::iid, IBitmap::MethodCopy, E_OUTOFMEMORY);
        // The forced failure code surfaces as a ComError. After it there may be no list entry, no
        // modified flag and no item stream left behind.
        EXPECT_THROW(m_Doc.Images().AddMask(BitmapOf(Picture(20, 20, 1)).get(), "m.png"), ComError);
    }
    EXPECT_EQ(m_Doc.Images().GetMasksList().GetCount(), 0);
    EXPECT_FALSE(m_Doc.IsModified());
    EXPECT_TRUE(ItemStreams(m_Doc, "@Masks").empty());
    // The same picture goes in once the engine works again.
    EXPECT_FALSE(m_Doc.Images().AddMask(BitmapOf(Picture(20, 20, 1)).get(), "m.png").empty());
    EXPECT_EQ(m_Doc.Images().GetMasksList().GetCount(), 1);
}

TEST_F(DocumentLibraries, PruningKeepsOnlyItemsLinkedToExistingImages)
{
    Create();
    const std::string kept = AddImage(1);
    const std::string removed = AddImage(2);
    struct Case
    {
        const char* what;
        std::string linkedImage; // empty: never linked
        bool survives;
    };
    const Case cases[] = {
        {"linked to an image of the job", kept, true},
        {"linked to an image that was removed", removed, false},
        {"never linked", "", false},
    };
    std::vector<std::string> ids;
    // Seeds 20, 21 and 22 make three different pictures; equal ones would share one identifier,
    // and the cases would fold into one entry.
    int seed = 20;
    for (const Case& c : cases) {
        // One item per case, each linked from its own image identifier.
        const std::string id =
            m_Doc.Images().AddBackground(BitmapOf(Picture(10, 10, seed++)).get(), c.what);
        if (!c.linkedImage.empty())
            m_Doc.Images().GetBackgroundLinks().Link(c.linkedImage, id);
        ids.push_back(id);
    }
    // A list entry whose item stream is missing is not pruned.
    CTheDocumentTestAccess(m_Doc).Images().Remove(removed);
    const std::string orphanEntry =
        m_Doc.Images().AddBackground(BitmapOf(Picture(10, 10, 99)).get(), "x");
    // The stream is taken away behind the list's back. The entry is not linked either, yet it is
    // expected to outlive the pruning.
    m_Doc.Images().OpenBackgroundsStorage()->DestroyElement("-" + orphanEntry);

    m_Doc.SetModifiedFlag(false);
    // Pruning happens in this call, and dropping items counts as a change, so the flag cleared
    // just before must be set again. An entry and its stream have to go together, which the loop
    // checks case by case.
    m_Doc.Images().SaveBackgrounds();
    EXPECT_TRUE(m_Doc.IsModified());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(m_Doc.Images().GetBackgroundsList().Contains(ids[i]), cases[i].survives)
            << cases[i].what;
        const auto streams = ItemStreams(m_Doc, "@Backgrounds");
        EXPECT_EQ(std::count(streams.begin(), streams.end(), "-" + ids[i]),
                  cases[i].survives ? 1 : 0)
            << cases[i].what;
    }
    EXPECT_TRUE(m_Doc.Images().GetBackgroundsList().Contains(orphanEntry));
    // An image without a link has "" as its owner; the link of the removed image went along with
    // its background.
    EXPECT_EQ(m_Doc.Images().GetBackgroundLinks().GetOwner(removed), "");
    EXPECT_EQ(m_Doc.Images().GetBackgroundLinks().GetOwner(kept), ids[0]);
}

TEST_F(DocumentLibraries, DamagedItemReadsAsNoneReportedOnceAndStaysInTheFile)
{
    Create();
    const std::string image = AddImage(1);
    const std::string id =
        m_Doc.Images().AddBackground(BitmapOf(Picture(40, 40, 5)).get(), "b.png");
    m_Doc.Images().GetBackgroundLinks().Link(image, id);
    DamageLibraryItem(m_Doc, m_Doc.Images().OpenBackgroundsStorage().get(), id);
    UnreadableLog log;
    m_Doc.Advise(&log);
    EXPECT_FALSE(m_Doc.Images().GetBackgroundBitmap(id));
    EXPECT_FALSE(m_Doc.Images().GetBackgroundBitmap(id));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Backgrounds " + id});
    EXPECT_FALSE(m_Doc.Images().GetBackgroundBitmap("not listed"));

    CTheDocument doc;
    // The damaged item is still linked to an image of the job, so the save keeps its entry and its
    // stream although the picture cannot be read.
    SaveAndReopen(doc);
    EXPECT_TRUE(doc.Images().GetBackgroundsList().Contains(id));
    EXPECT_EQ(ItemStreams(doc, "@Backgrounds"),
              (std::vector<std::string>{"-" + id, "@Links", "@List"}));
}

TEST_F(DocumentLibraries, NewerListFailsTheOpenWithTheFileError)
{
    Create();
    m_Doc.Images().AddMask(BitmapOf(Picture(10, 10, 1)).get(), "m.png");
    m_Doc.WriteJobFile();
    {
        // A newly opened stream stands at its start, so the word written replaces the first one of
        // the list. An item stream may begin with 0x0200, as that of G2 does, but a list that does
        // is refused.
        ComPtr<IStream> list =
            m_Doc.OpenChildStream(m_Doc.Images().OpenMasksStorage().get(), "@List", false);
        mzr::TArchiveStream ar(list.get());
        WriteArchiveWord(ar, 0x0200);
    }
    // The root storage is transacted, so without this commit the changed word would be lost when
    // the job is cleared.
    ASSERT_EQ(m_Doc.GetRootStorage()->Commit(STGC_DEFAULT), S_OK);
    m_Doc.ClearJob();
    CTheDocument doc;
    try {
        Reopen(doc);
        FAIL() << "opened";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), E_FILE_INVALID);
    }
    EXPECT_FALSE(doc.IsOpen());
}

TEST_F(DocumentLibraries, ClearingEmptiesListsLinksAndCaches)
{
    Create();
    const std::string image = AddImage(1);
    const std::string id = m_Doc.Images().AddBackground(BitmapOf(Picture(10, 10, 1)).get(), "b");
    m_Doc.Images().GetBackgroundLinks().Link(image, id);
    // These two reads fill the draft and final caches; without them the zero counts at the end
    // would prove little.
    ASSERT_TRUE(m_Doc.Images().GetBackgroundBitmap(id));
    ASSERT_TRUE(m_Doc.Images().GetFinalBackgroundBitmap(id));
    m_Doc.Images().ClearBackgrounds();
    EXPECT_TRUE(m_Doc.Images().GetBackgroundsList().IsEmpty());
    EXPECT_TRUE(m_Doc.Images().GetBackgroundLinks().IsEmpty());
    EXPECT_EQ(m_Doc.Images().GetBackgroundCache(false).GetCount(), 0);
    EXPECT_EQ(m_Doc.Images().GetBackgroundCache(true).GetCount(), 0);
}

} // namespace

namespace {

// The fuzz seeds of jobs with libraries, made by fuzz/make_library_seeds.py.
class DocumentLibrarySeeds : public DocumentLibraries
{
protected:
    void Open(CTheDocument& doc, const char* seed)
    {
        m_Path = m_Dir.file(seed);
        ASSERT_TRUE(QFile::copy(QString(VELMOR_SOURCE_DIR "/fuzz/corpus/job_file/") + seed,
                                QString::fromStdString(m_Path)));
        // QFile::copy carries the permissions over, so a read-only seed would give a copy that
        // cannot be opened for writing. Working on a copy also keeps a test that saves from
        // altering the seed.
        QFile::setPermissions(QString::fromStdString(m_Path), QFile::ReadOwner | QFile::WriteOwner);
        Reopen(doc);
    }
};

TEST_F(DocumentLibrarySeeds, SoundLibrariesReadEveryPicture)
{
    CTheDocument doc;
    Open(doc, "libraries.hvj");
    UnreadableLog log;
    doc.Advise(&log);
    // B1 is 8 wide in its final form and 4 wide as a draft. The log must end with M2 alone, from
    // the read of its final form: neither the draft reads nor the empty G0 are reported.
    ComPtr<IBitmap> final = doc.Images().GetFinalBackgroundBitmap("B1");
    ASSERT_TRUE(final);
    EXPECT_EQ(final->GetWidth(), 8);
    EXPECT_EQ(doc.Images().GetBackgroundBitmap("B1")->GetWidth(), 4);
    EXPECT_TRUE(doc.Images().GetMaskBitmap("M1", true));
    EXPECT_FALSE(doc.Images().GetMaskBitmap("M2", true)); // only its draft is stored
    EXPECT_TRUE(doc.Images().GetMaskBitmap("M2", false));
    EXPECT_TRUE(doc.Images().GetGraphic("G0", true).image.IsEmpty());
    EXPECT_EQ(doc.Images().GetGraphic("G1", true).image.GetTransparentColour(), 0x0000FF);
    EXPECT_TRUE(doc.Images().GetGraphic("G2", false).image.HasMaskImage());
    EXPECT_TRUE(doc.Images().GetGraphic("G3", true).image.GetMetafile());
    EXPECT_EQ(log.lines, std::vector<std::string>{"Masks M2"});
}

TEST_F(DocumentLibrarySeeds, DamagedItemsReadAsNoneAndTheJobSavesAndOpens)
{
    CTheDocument doc;
    Open(doc, "libraries_damaged.hvj");
    for (const char* id : {"B1", "B2", "B3"}) {
        EXPECT_FALSE(doc.Images().GetFinalBackgroundBitmap(id)) << id;
    }
    EXPECT_FALSE(doc.Images().GetMaskBitmap("M1", false));
    // A damaged graphic comes back as an empty value, where a damaged background or mask gives a
    // null pointer, so the two need different checks.
    for (const char* name : {"G1", "G2", "G3"}) {
        EXPECT_TRUE(doc.Images().GetGraphic(name, true).image.IsEmpty()) << name;
    }
    // Saving with unreadable items must neither fail nor drop the graphics: their list still
    // counts three after the job is opened again.
    doc.WriteJobFile();
    doc.ClearJob();
    CTheDocument again;
    Reopen(again);
    EXPECT_EQ(again.Images().GetGraphicsList().GetCount(), 3);
}

} // namespace
