/*
 * Checks how a document stores, finds, caches, purges and hands out graphics. The fixture attaches
 * a document to a new storage file, jobs/school.hvj, in a temporary folder, and the tests reach
 * the graphics through Images(), or through the value lookups that templates use. A graphic has a
 * draft kept in the job and a final that may come from a referenced file, so several tests delete
 * or rewrite that file and compare what each of the two then gives. One test saves the job and
 * loads it into a second document.
 */
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"

#include "DocumentTestSupport.h"
#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/images/ResourceLibrary.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "engine/EngineObject.h"
#include "Velmor/print/PrintedJob.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <thread>

using mzrImage::IBitmap;

namespace {

// With a transacted root, changes reach the file only when the storage is committed. The exclusive
// share mode means that one holder must let go before the next can open the file.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A one-colour image in RGB888, so that a bitmap read back can be compared with it pixel for
// pixel.
QImage Plain(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Makes the parent folder by dropping the last part of the path: "jobs/art/x.png" gives
// "jobs/art". The content is PNG whatever the extension says, so logo.JPG and logo.png.TIF are PNG
// files too. A failed assertion leaves only this helper, and the calling test runs on.
void SavePng(const std::string& path, const QImage& image)
{
    QDir().mkpath(QString::fromStdString(path).section('/', 0, -2));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// Restores the program's graphics search folders.
class GraphicsFoldersScope
{
public:
    // The whole search path list is saved before the body replaces its folders, so the destructor
    // can put it back as it was.
    explicit GraphicsFoldersScope(std::vector<std::string> folders)
        : m_Saved(GetSearchPaths().graphics)
    {
        GetSearchPaths().graphics.m_Folders = SharedStringVector(std::move(folders));
    }
    ~GraphicsFoldersScope() { GetSearchPaths().graphics = m_Saved; }

private:
    SearchPathList m_Saved;
};

class DocumentGraphics : public ::testing::Test
{
protected:
    // Sets up the attached job and one graphic field for images (IG) and one for subjects (SG).
    // The jobs folder has to exist before the storage file is created in it. The name school
    // matters to the search test, which expects folders such as school#graphics.
    void SetUp() override
    {
        m_Path = m_Dir.file("jobs/school.hvj");
        QDir().mkpath(QString::fromStdString(m_Dir.file("jobs")));
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        DefaultDetailSetup setup;
        setup.imageFields.Add({"IG", "Crest", dftGraphic, "", "", dskNone});
        setup.subjectFields.Add({"SG", "Badge", dftGraphic, "", "", dskNone});
        m_Doc.Subjects().SetDetailSetup(setup);
    }
    // Writes m_Doc's job and loads it into doc. ClearJob has to come before StgOpenStorage, since
    // the file is opened for exclusive use. Afterwards m_Doc has no job, so callers go on with
    // doc.
    void SaveAndReopen(CTheDocument& doc)
    {
        m_Doc.WriteJobFile();
        m_Doc.ClearJob();
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(m_Path, nullptr, kWritable, nullptr, 0, root.put()), S_OK);
        doc.LoadJob(root, m_Path, false);
    }
    std::string Jobs(const std::string& rest) const { return m_Dir.file("jobs/" + rest); }

    // The order of these members matters: they are destroyed in reverse, so the document goes
    // before the options and the temporary folder it works in.
    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::string m_Path;
};

TEST_F(DocumentGraphics, FindGraphicFileSearchesFoldersThenTheJobsFolders)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> folders;
        std::vector<std::string> files; // below the test folder, made for the case
        const char* name;
        const char* found; // below the test folder; empty: nothing
    };
    // Where two files are given, both match and the case shows which wins: a search folder before
    // the job's own folder, school#graphics before school#images, JPG before PNG. A skipped search
    // folder does not end the search, which goes on to the job's folder. In "@+-art" the "@+"
    // becomes the job's title, giving school-art.
    const Case cases[] = {
        {"extensions tried in order", {}, {"jobs/logo.PNG"}, "logo", "jobs/logo.PNG"},
        {"jpg before png", {}, {"jobs/logo.PNG", "jobs/logo.JPG"}, "logo", "jobs/logo.JPG"},
        {"extension appended to one", {}, {"jobs/logo.png.TIF"}, "logo.png", "jobs/logo.png.TIF"},
        {"dot-relative folder",
         {".\\art"},
         {"jobs/art/x.png", "jobs/x.png"},
         "x.png",
         "jobs/art/x.png"},
        {"drive-relative folder skipped", {"C:art"}, {"jobs/x.png"}, "x.png", "jobs/x.png"},
        {"server without share skipped", {"\\\\server"}, {"jobs/x.png"}, "x.png", "jobs/x.png"},
        {"job title for @+",
         {"@+-art"},
         {"jobs/school-art/x.png", "jobs/x.png"},
         "x.png",
         "jobs/school-art/x.png"},
        {"graphics folder of the job",
         {},
         {"jobs/school#graphics/x.png", "jobs/school#images/x.png"},
         "x.png",
         "jobs/school#graphics/x.png"},
        {"images folder of the job",
         {},
         {"jobs/school#images/x.png"},
         "x.png",
         "jobs/school#images/x.png"},
        {"absolute name", {}, {"elsewhere/y.png"}, "", "elsewhere/y.png"},
        {"nothing", {}, {}, "none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphicsFoldersScope scope(c.folders);
        // Files of the case before must go first, or a leftover jobs/x.png could be found where
        // the case expects another file or nothing.
        QDir(QString::fromStdString(m_Dir.file("jobs"))).removeRecursively();
        QDir(QString::fromStdString(m_Dir.file("elsewhere"))).removeRecursively();
        for (const std::string& file : c.files)
            SavePng(m_Dir.file(file), Plain(4, 4, Qt::red));
        // An empty name stands for the full path of the case's first file, which can't be written
        // in the table because the temporary folder is known only at run time. Such a case must
        // therefore list at least one file.
        const std::string name = *c.name ? c.name : m_Dir.file(c.files.front());
        const std::string expected = *c.found ? m_Dir.file(c.found) : "";
        EXPECT_EQ(m_Doc.Images().FindGraphicFile(name), expected);
    }
}

TEST_F(DocumentGraphics, SetReplaceAndRemoveStoredGraphics)
{
    const QImage red = Plain(20, 10, Qt::red);
    m_Doc.Images().SetGraphic("G", GraphicImage::FromBitmap(testsupport::BitmapOf(red).get()), "");
    const GraphicValue first = m_Doc.Images().GetGraphic("G", false);
    ASSERT_EQ(first.image.GetKind(), GraphicImage::KindBitmap);
    EXPECT_EQ(first.image.GetBitmap()->ToImage(), red);
    EXPECT_TRUE(first.image.GetImageObject());

    const QImage blue = Plain(20, 10, Qt::blue);
    m_Doc.Images().SetGraphic("G", GraphicImage::FromBitmap(testsupport::BitmapOf(blue).get()), "");
    // Setting a graphic under a name already in use replaces it and adds no second entry.
    EXPECT_EQ(m_Doc.Images().GetGraphicsList().GetCount(), 1);
    EXPECT_EQ(m_Doc.Images().GetGraphic("G", false).image.GetBitmap()->ToImage(), blue);

    // A failed write keeps the stored graphic and reports the failure.
    {
        // While this object lives, saving a bitmap to a stream fails with E_OUTOFMEMORY. The block
        // ends it before the checks that follow.
        mzrImage::ForcedResult fail(IBitmap::iid, IBitmap::MethodSaveToStream, E_OUTOFMEMORY);
        EXPECT_THROW(
            m_Doc.Images().SetGraphic(
                "G", GraphicImage::FromBitmap(testsupport::BitmapOf(Plain(5, 5, Qt::green)).get()),
                "c:\\new.png"),
            ComError);
    }
    // The path given with the failed write was not taken over either, so entry and stream still
    // belong together.
    EXPECT_EQ(m_Doc.Images().GetGraphicPath("G"), "");
    EXPECT_EQ(m_Doc.Images().GetGraphic("G", true).image.GetBitmap()->ToImage(), blue);

    // Cleared so that the next check shows that removing an unknown name changes nothing and
    // leaves the job unmodified.
    m_Doc.SetModifiedFlag(false);
    m_Doc.Images().RemoveGraphic("unknown");
    EXPECT_FALSE(m_Doc.IsModified());
    m_Doc.Images().RemoveGraphic("G");
    EXPECT_TRUE(m_Doc.IsModified());
    EXPECT_FALSE(m_Doc.Images().GetGraphicsList().Contains("G"));
    EXPECT_TRUE(m_Doc.Images().GetGraphic("G", false).image.IsEmpty());
    // A graphic's stream is named with a dash before the graphic's name, and it has to go together
    // with the list entry.
    EXPECT_FALSE(StreamExists(m_Doc.Images().OpenGraphicsStorage().get(), "-G"));
}

TEST_F(DocumentGraphics, ReferencedFileGivesTheFinalAndTheJobKeepsTheDraft)
{
    const std::string file = Jobs("crest.png");
    const QImage crest = Plain(64, 64, QColor(10, 200, 30));
    SavePng(file, crest);
    ComPtr<IBitmap> bitmap = testsupport::BitmapOf(crest);
    m_Doc.Images().SetGraphic("C", GraphicImage::FromBitmap(bitmap.get()), file);
    EXPECT_EQ(m_Doc.Images().GetGraphicPath("C"), file);

    {
        // The bitmap part ends right after a final length of 0.
        ComPtr<IStorage> storage = m_Doc.Images().OpenGraphicsStorage();
        ComPtr<IStream> stream = m_Doc.OpenChildStream(storage.get(), "-C", false);
        mzr::TArchiveStream ar(stream.get());
        // Origin 2 seeks from the end, which gives the stream's length, and the last four bytes
        // are then read as the final's length. In a stream of 100 bytes that read starts at 96.
        // Zero means that the job holds no final of its own, because the referenced file supplies
        // it.
        const std::int32_t end = ar.Seek(0, 2);
        ar.Seek(end - 4, 0);
        EXPECT_EQ(ar.ReadValue<std::int32_t>(), 0);
    }

    const GraphicValue final = m_Doc.Images().GetGraphic("C", true);
    EXPECT_EQ(final.file, file);
    EXPECT_EQ(final.reference, file);
    EXPECT_EQ(final.image.GetBitmap()->ToImage(), crest);

    QFile::remove(QString::fromStdString(file));
    AfterPrint(m_Doc);
    EXPECT_EQ(m_Doc.Images().GetGraphic("C", false).image.GetBitmap()->ToImage(),
              crest); // the draft
    // The two names differ in meaning: reference is the file the graphic was set with and stays
    // filled, while file is the one actually read and is empty here. A caller can thus tell which
    // file is missing.
    const GraphicValue gone = m_Doc.Images().GetGraphic("C", true);
    EXPECT_TRUE(gone.image.IsEmpty());
    EXPECT_EQ(gone.reference, file);
    EXPECT_EQ(gone.file, "");
}

TEST_F(DocumentGraphics, GraphicFileIsReadAgainWhenItChanges)
{
    const std::string file = Jobs("seal.png");
    SavePng(file, Plain(8, 8, Qt::red));
    // No graphic is stored under "seal", so the name is looked up as a file and found as
    // jobs/seal.png.
    const GraphicValue first = m_Doc.Images().GetGraphic("seal", false);
    ASSERT_EQ(first.image.GetKind(), GraphicImage::KindBitmap);
    EXPECT_EQ(first.file, file);
    // The same bitmap object comes back while the file is unchanged, so it was not read a second
    // time.
    EXPECT_EQ(m_Doc.Images().GetGraphic("seal", false).image.GetBitmap().get(),
              first.image.GetBitmap().get());

    SavePng(file, Plain(8, 8, Qt::blue));
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The time is set five seconds ahead because both saves may fall within the same tick of the
    // file clock, and the rewritten file would then look unchanged.
    ASSERT_TRUE(
        f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFile::FileModificationTime));
    f.close();
    const GraphicValue second = m_Doc.Images().GetGraphic("seal", true);
    // Comparing addresses is sound because first still holds the old bitmap, so a new one can't be
    // given the same address.
    EXPECT_NE(second.image.GetBitmap().get(), first.image.GetBitmap().get());
    EXPECT_EQ(second.image.GetBitmap()->ToImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(m_Doc.Images().GetGraphic("no such file", false).image.IsEmpty());
}

TEST_F(DocumentGraphics, PurgeDropsGraphicsNoDetailValueNamesAnyMore)
{
    const auto add = [&](const std::string& name) {
        m_Doc.Images().SetGraphic(
            name, GraphicImage::FromBitmap(testsupport::BitmapOf(Plain(4, 4, Qt::red)).get()), "");
    };
    for (const char* name : {"A", "B", "C"})
        add(name);
    // Image I1 names A, image I2 and subject S1 both name B, and nothing names C.
    ImageRecord image;
    image.id = "I1";
    image.number = 1;
    image.values.SetValue("IG", Variant::FromString("A"));
    CTheDocumentTestAccess(m_Doc).Images().Add(image);
    image.id = "I2";
    image.number = 2;
    image.values.SetValue("IG", Variant::FromString("B"));
    CTheDocumentTestAccess(m_Doc).Images().Add(image);
    SubjectRecord subject;
    subject.id = "S1";
    subject.values.SetValue("SG", Variant::FromString("B"));
    CTheDocumentTestAccess(m_Doc).Subjects().AddSubject(subject);

    CTheDocument doc;
    SaveAndReopen(doc);
    // Names are gathered from image and subject fields alike; B, named by both, appears once.
    EXPECT_EQ(doc.Images().CollectGraphicFieldNames(), (std::set<std::string>{"A", "B"}));
    // Both images stop naming their graphics; the subject still names B.
    CTheDocumentTestAccess(doc).Images().Remove("I1");
    CTheDocumentTestAccess(doc).Images().Remove("I2");
    // Writing the job is what purges. A was among the collected names and no record names it now,
    // so both its list entry and its stream go.
    doc.WriteJobFile();
    EXPECT_FALSE(doc.Images().GetGraphicsList().Contains("A"));
    EXPECT_TRUE(doc.Images().GetGraphicsList().Contains("B"));
    EXPECT_TRUE(doc.Images().GetGraphicsList().Contains("C")); // never named by an image
    EXPECT_FALSE(StreamExists(doc.Images().OpenGraphicsStorage().get(), "-A"));
}

TEST_F(DocumentGraphics, TemplatesGetTheGraphicsDrawingObject)
{
    m_Doc.Images().SetGraphic(
        "G", GraphicImage::FromBitmap(testsupport::BitmapOf(Plain(4, 4, Qt::red)).get()), "");
    DetailFieldTable fields;
    fields.Add({"IG", "Crest", dftGraphic, "", "", dskNone});
    DetailValues values;
    values.SetValue("IG", Variant::FromString("G"));
    Variant out;
    // The field is asked for by its name, Crest, and its value G leads to the stored graphic. The
    // answer is a COM object that can be queried for IImage, not the text "G".
    ASSERT_TRUE(m_Doc.ResolveDetailValue(DetailsData{fields, values}, "Crest", false, out,
                                         kLookupGraphic, kLookupFinal));
    ASSERT_EQ(out.vt(), VT_UNKNOWN);
    EXPECT_TRUE(ComPtr<IUnknown>(out.punkVal()).query<mzrImage::IImage>());
}

// A graphic meant for a template that gives nothing leaves its holder empty
// and is told with the file it needed; a name that may mean something else
// (a bare word) is not told, nor is a graphic that is found.
TEST_F(DocumentGraphics, AGraphicThatGivesNothingIsToldWithItsFile)
{
    const std::string file = Jobs("crest.png");
    SavePng(file, Plain(16, 16, Qt::green));
    SavePng(Jobs("seal.png"), Plain(8, 8, Qt::red));
    // C keeps its draft in the job but loses its file just below, while seal.png stays on disk for
    // the case that finds one.
    m_Doc.Images().SetGraphic(
        "C", GraphicImage::FromBitmap(testsupport::BitmapOf(Plain(16, 16, Qt::green)).get()), file);
    QFile::remove(QString::fromStdString(file));
    AfterPrint(m_Doc);

    // Collects the events about unreadable library items as text, in the order library, id,
    // reason, and passes over other events.
    struct Told : EventSink
    {
        std::int32_t OnEvent(EventSource*, const Event& event) override
        {
            if (const auto* e = dynamic_cast<const LibraryItemUnreadableEvent*>(&event))
                lines.push_back(e->m_Library + " " + e->m_Id + " " + e->m_Reason);
            return 0;
        }
        std::vector<std::string> lines;
    } told;
    m_Doc.Advise(&told);
    DetailFieldTable fields;
    fields.Add({"IG", "Crest", dftGraphic, "", "", dskNone});
    fields.Add({"IT", "Motto", dftText, "", "", dskNone});
    // Each case sets either field or key, and the other is null. A bare word counts as a graphic
    // when it is the value of a graphic field, so "badge" is told; as a key it may mean something
    // else, so "Logo" is not. For the stored graphic C the report gives the path of its file, not
    // its name.
    const struct
    {
        const char* what;
        const char* field; // the value of Crest (Motto for "Motto:"), else a key
        const char* key;
        int option;
        bool found;
        std::string told;
    } cases[] = {
        {"stored, its file gone: the draft", "C", nullptr, kLookupDraft, true, ""},
        {"stored, its file gone: the final", "C", nullptr, kLookupFinal, false,
         "Graphic files " + file + " missing"},
        {"a field's file not found", "badge.png", nullptr, kLookupDraft, false,
         "Graphic files badge.png missing"},
        {"a field's word not found", "badge", nullptr, kLookupFinal, false,
         "Graphic files badge missing"},
        {"a field's file found", "seal.png", nullptr, kLookupFinal, true, ""},
        {"a text field's value", "Motto:Semper", nullptr, kLookupFinal, false, ""},
        {"a stored name as a key", nullptr, "C", kLookupFinal, false,
         "Graphic files " + file + " missing"},
        {"a file name as a key", nullptr, "logo.png", kLookupDraft, false,
         "Graphic files logo.png missing"},
        {"a bare word as a key", nullptr, "Logo", kLookupDraft, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sink serves all the cases, so lines told in an earlier one must not count in this
        // one.
        told.lines.clear();
        Variant out;
        bool answered = false;
        if (c.field) {
            const std::string value = c.field;
            // The prefix chooses the text field and is cut off: "Motto:Semper" stores "Semper"
            // under IT. A value without it goes to the graphic field IG.
            const bool motto = value.starts_with("Motto:");
            DetailValues values;
            values.SetValue(motto ? "IT" : "IG",
                            Variant::FromString(motto ? value.substr(6) : value));
            answered =
                m_Doc.ResolveDetailValue(DetailsData{fields, values}, motto ? "Motto" : "Crest",
                                         false, out, kLookupGraphic, c.option);
        } else {
            answered = m_Doc.LookupValue(nullptr, c.key, false, out, kLookupGraphic, c.option);
        }
        EXPECT_EQ(answered, c.found);
        // The whole list is compared, so a report told twice fails just as a missing one does.
        EXPECT_EQ(told.lines,
                  c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    }
    // The sink is a local of this test and the document belongs to the fixture, which outlives it,
    // so the sink must be taken off here. The loop uses only EXPECT checks, so a failed case can't
    // skip this line.
    m_Doc.Unadvise(&told);
}

} // namespace
