/*
 * Runs page designs through create, save, open and damage, and compares what comes back: header
 * fields, cut marks, page trees and the stream list of the compound file. The fixture gives a test
 * its own folder and reloads the process-wide design sizes, so one test's leavings do not reach
 * the next. Failure tests swap the file layer, force a COM result, limit a forked process or
 * damage one stream, and then look at several things together: the texts of the boxes, the bytes
 * of the file and whether the design still counts as modified. A modal hook has to be alive while
 * a call that may show a box runs, since it both answers and records the question.
 */
#include "DesignTestSupport.h"
#include "InLocale.h"
#include "TestSupport.h"
#include "FolderSyncFails.h"
#include "Velmor/designer/DesignFile.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/shell/AppOptions.h"
#include "engine/ImageStore.h"
#include "platform/registry/Profile.h"
#include "platform/storage/MemoryFileIo.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace designtest;

namespace {

// The gap at 3 is meant: CreateDesign gives null for it, as FactoryAndKindAnswers checks. The list
// holds the same ten kinds as the rows of that test.
const DesignKind kKinds[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10};

// A design starts with a reference count of 0, so a test owns it outright and deletes it instead
// of releasing a count.
struct DesignDeleter
{
    void operator()(CDesignTemplate* d) const { delete d; }
};
using DesignPtr = std::unique_ptr<CDesignTemplate, DesignDeleter>;

// A page with nested objects: a leaf, and a group holding a leaf.
void FillPage(const CompositePtr& page, int seed)
{
    // One call adds two direct children to the page, the leaf and the group; the group's own leaf
    // does not count. Later checks rest on this: a page filled once has 2 children, after 40 more
    // calls 82, after 200 more 402.
    ComPtr<IImage> leaf = NewLeaf();
    // The seed marks the leaf, so pages filled with different seeds are not alike.
    leaf->SetAttribute(Bstr::FromUtf8("seed"), Variant::FromI4(seed));
    AddChild(page, leaf, TMzrFrame(UnitRelative, 0.25, 0.5, 0.5, 1.0), "leaf");
    auto group = NewComposite();
    AddChild(group, NewLeaf(), TMzrFrame(UnitRelative, 0.5, 0.5, 1.0, 1.0));
    AddChild(page, ImageOf(group), TMzrFrame(UnitRelative, 0.75, 0.5, 0.5, 1.0, 0.25));
}

// The elements of a compound file as olefile lists them, "a/b" per line.
std::string OleListing(const std::string& path)
{
    // olefile reads the file, not the storage code the program itself uses, so the listing is an
    // independent look at the layout. Storages are listed beside streams, sorted and parted by
    // spaces on one line, such as "@Attributes @Header @Images @Images/Default". If the command
    // fails without printing, the result is empty and a comparison with a listing fails.
    const std::string command =
        "/usr/bin/python3 -c \"import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
        "print(' '.join(sorted('/'.join(e) for e in f.listdir(streams=True, "
        "storages=True))))\" '" +
        path + "'";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    // print ends its line with a newline, which the expected listings do not have.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The text of the error boxes shown while it lives.
class ErrorBoxes
{
public:
    std::vector<std::string> Texts() const
    {
        // Copies what has been recorded up to now, so a test can ask again after a further
        // failure: the write-protection test finds one text after Save and two after Save as.
        std::vector<std::string> texts;
        for (const auto& box : m_Hook.MessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

private:
    // Answers a question with result 1 and no file names, so a box raised in the middle of a save
    // returns at once instead of waiting for a user.
    ui::ModalHook m_Hook{[](const ui::ModalQuestion&) { return ui::ModalAnswer{1, {}}; }};
};

// googletest builds a new fixture object for each test, so the folder and SetUp's reload are fresh
// each time.
class DesignTemplateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Forgetting comes before loading: the load then starts from the profile, or from the
        // defaults where nothing is stored, and not from sizes an earlier test has set.
        ClearDesignSizes();
        LoadDesignSizes();
    }
    std::string Path(const std::string& name) const { return m_Dir.file(name); }

    // A saved design of the kind with a filled page.
    DesignPtr MakeSaved(DesignKind kind, const std::string& path, int seed = 1)
    {
        // The design returned is still tied to the path and unmodified, at revision 1, so the next
        // successful Save makes it 2. A file already at the path is replaced, which the loops
        // below use to get an undamaged one back. Callers that need just the file drop the result.
        DesignPtr d(CreateNewDesign(kind));
        // ASSERT returns without a value, which a function with a result does not allow, so the
        // checks here are EXPECT.
        EXPECT_TRUE(d);
        FillPage(d->GetComposite(true), seed);
        d->m_Description = "desc";
        d->m_SizeCode = "8x10";
        EXPECT_TRUE(d->SaveAsPath(path));
        return d;
    }

    testsupport::TempDir m_Dir;
};

} // namespace

TEST_F(DesignTemplateTest, FactoryAndKindAnswers)
{
    struct Row
    {
        DesignKind kind;
        int abstract;
        bool cutMarks, holes, twins;
        // The name of the first of the two versions. Kind 5 alone answers "Rotated" here, and the
        // same name turns up as the storage under "@Images" in the round-trip test.
        const char16_t* version1;
    };
    const Row rows[] = {
        {0, 0, true, true, false, u"Horizontal"},  {1, 1, false, true, true, u"Horizontal"},
        {2, 0, false, true, true, u"Horizontal"},  {4, 0, true, true, true, u"Horizontal"},
        {5, 0, true, true, true, u"Rotated"},      {6, 1, false, true, false, u"Horizontal"},
        {7, 1, false, true, false, u"Horizontal"}, {8, 0, true, true, false, u"Horizontal"},
        {9, 0, true, false, false, u"Horizontal"}, {10, 0, true, false, false, u"Horizontal"},
    };
    for (const Row& r : rows) {
        // Names the kind in a failure message, since the same lines run for ten kinds.
        SCOPED_TRACE(r.kind);
        DesignPtr d(CreateDesign(r.kind));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->GetKind(), r.kind);
        EXPECT_EQ(d->UsesAbstractUnits(), r.abstract);
        EXPECT_EQ(d->HasCutMarks(), r.cutMarks);
        EXPECT_EQ(d->CanHaveHoles(), r.holes);
        EXPECT_EQ(d->CanHaveTwins(), r.twins);
        EXPECT_EQ(d->GetVersion1Name(), r.version1);
        // Nobody holds the new design yet, which is what lets DesignDeleter delete it.
        EXPECT_EQ(d->GetRefCount(), 0);
        EXPECT_FALSE(d->IsOpen());
        EXPECT_FALSE(d->HasTwins());
        EXPECT_TRUE(d->IsWritable());
        EXPECT_TRUE(d->CanResizePage() && d->CanEditObjects());
    }
    // 3 is the hole in the range, -1 and 11 lie just outside its ends. The factory answers null
    // for them and does not throw.
    for (DesignKind k : {3, -1, 11})
        EXPECT_EQ(CreateDesign(k), nullptr) << k;
}

TEST_F(DesignTemplateTest, DesignSizes)
{
    auto& options = CAppOptions::Instance();
    // The options are one object for the whole process, so the user's choice of units is kept here
    // and put back on the last line.
    const bool metric = options.m_UseMetricUnits;
    const struct
    {
        // The entry as stored: a unit number, the width and the height. 3 comes back as inches and
        // 4 as millimetres; 0 and 1 are not accepted as units here. Null stands for no entry.
        const char* stored;
        bool metric;
        // Without a usable entry the size is 10 x 8 inches, given as 254 x 203.2 mm when metric
        // units are on. A stored size is converted to the chosen units: "4 200 150" is
        // millimetres, so with metric off it reads as 200 / 25.4 = 7.874 by 150 / 25.4 = 5.906
        // inches.
        DesignSize expected;
    } cases[] = {
        {nullptr, false, {UnitInch, 10.0, 8.0}},
        {nullptr, true, {UnitMillimetre, 254.0, 203.2}},
        {"4 200 150", false, {UnitInch, 7.874015748031496, 5.905511811023622}},
        {"1 5 7", false, {UnitInch, 10.0, 8.0}},
        {"0 5 7", false, {UnitInch, 10.0, 8.0}},
        {"3 5", false, {UnitInch, 10.0, 8.0}},
        {" 3 5.5 7.25", false, {UnitInch, 5.5, 7.25}},
        // A page needs an area: a side that is no positive number is taken
        // as an unreadable value is.
        {"3 0 8", false, {UnitInch, 10.0, 8.0}},
        {"4 200 -1", false, {UnitInch, 10.0, 8.0}},
        {"3 inf 8", false, {UnitInch, 10.0, 8.0}},
        {"3 nan 8", false, {UnitInch, 10.0, 8.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // The number in the key is the kind's, so "Size4" belongs to DesignGroup.
        WriteProfileString("Design", "Size4", c.stored);
        options.m_UseMetricUnits = c.metric;
        // The entry and the unit option are both set before this, because they take effect when
        // the sizes are loaded.
        ClearDesignSizes();
        LoadDesignSizes();
        const DesignSize got = GetDesignSize(DesignGroup);
        EXPECT_EQ(got.unit, c.expected.unit);
        // Converting by 25.4 may leave a difference in the last digits, so the sizes are compared
        // as near-equal doubles.
        EXPECT_DOUBLE_EQ(got.width, c.expected.width);
        EXPECT_DOUBLE_EQ(got.height, c.expected.height);
    }
    options.m_UseMetricUnits = false;
    ClearDesignSizes();
    LoadDesignSizes();
    EXPECT_EQ(GetDesignSize(DesignCompositePage), DesignSize(UnitInch, 1.0, 1.0));
    {
        // The stored numbers do not follow the user's locale.
        InLocale german("de_DE");
        // A German locale would write 200.5 as "200,5" and stop reading "200.5" at the point. The
        // entry and the value read back cover both directions.
        SetDesignSize(DesignGroup, DesignSize(UnitMillimetre, 200.5, 150));
        SaveDesignSizes();
        EXPECT_EQ(GetProfileString("Design", "Size4"), "4 200.5 150");
        // The size of kind 5 is written too, although the test set just that of kind 4.
        EXPECT_EQ(GetProfileString("Design", "Size5"), "2 1 1");
        ClearDesignSizes();
        LoadDesignSizes();
        EXPECT_EQ(GetDesignSize(DesignGroup), DesignSize(UnitInch, 200.5 / 25.4, 150 / 25.4));
    }
    // Null for key and value drops the whole section, as in the Windows profile call. Otherwise
    // the entry "Size4" would still be there when SetUp of a later test loads the sizes.
    WriteProfileString("Design", nullptr, nullptr);
    options.m_UseMetricUnits = metric;
}

TEST_F(DesignTemplateTest, CutMarksAndUsersFollowTheDesign)
{
    DesignPtr d(CreateNewDesign(DesignGroup));
    // A listener that counts changes of the current version and lets other events pass uncounted,
    // so extra notifications do not disturb the checks.
    struct Counter : CDesignUser
    {
        using CDesignUser::CDesignUser;
        std::int32_t OnEvent(EventSource*, const Event& e) override
        {
            // The cast gives null for an event of another type, so the comparison adds 1 for a
            // DesignTwinChanged and 0 otherwise.
            twins += dynamic_cast<const DesignTwinChanged*>(&e) != nullptr;
            return 0;
        }
        int twins = 0;
    } user(nullptr);
    CutMarks same = d->GetCutMarks();
    // Setting marks equal to the present ones is not a change, so the design stays unmodified.
    d->SetCutMarks(same);
    EXPECT_FALSE(d->IsModified());
    same.EditMarks().push_back({3.0});
    d->SetCutMarks(same);
    EXPECT_TRUE(d->IsModified());
    EXPECT_TRUE(d->GetCutMarks().IsChanged());
    // The listener is not attached yet, so whatever this announces does not reach the counter.
    d->MakeVersions();
    EXPECT_EQ(user.twins, 0);
    user.SetDesign(d.get());
    d->SelectVersion2();
    // The first call switches from version 1 to 2 and is announced; the second finds version 2
    // current and stays silent, so the count is 1 and not 2.
    d->SelectVersion2();
    EXPECT_EQ(user.twins, 1);
    // After detaching, the switch back to version 1 does happen but is no longer heard.
    user.SetDesign(nullptr);
    d->SelectVersion1();
    EXPECT_EQ(user.twins, 1);
    // The qualified name turns off virtual dispatch, so this reaches the base class's own
    // GetComposite, which throws, and not the override the other tests use.
    EXPECT_THROW(static_cast<CDesign&>(*d).CDesign::GetComposite(true), CMyException);
}

TEST_F(DesignTemplateTest, EveryKindRoundTripsThroughItsFile)
{
    for (DesignKind kind : kKinds) {
        SCOPED_TRACE(kind);
        const std::string path = Path("k" + std::to_string(kind) + ".hgt");
        // The kind doubles as the seed, so the pages of the ten files differ.
        DesignPtr saved = MakeSaved(kind, path, kind);
        CutMarks marks = saved->GetCutMarks();
        // The marks are edited on a copy and handed back, since SetCutMarks is what the design
        // compares and takes note of. One mark is enough to make the design write a "@CutMarks"
        // stream.
        marks.EditMarks().push_back({2.0, true, true});
        saved->SetCutMarks(marks);
        if (saved->CanHaveTwins())
            saved->MakeVersions();
        ASSERT_TRUE(saved->Save());
        EXPECT_FALSE(saved->IsModified());
        // MakeSaved wrote revision 1 and the Save above revision 2. The file must carry the same
        // number and identity when it is read back.
        EXPECT_EQ(saved->GetRevision(), 2);

        DesignPtr read(OpenDesignFile(path, true));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetKind(), kind);
        EXPECT_EQ(read->m_Description, "desc");
        EXPECT_EQ(read->m_SizeCode, "8x10");
        EXPECT_EQ(read->GetIdentity(), saved->GetIdentity());
        EXPECT_EQ(read->GetRevision(), 2);
        EXPECT_TRUE(read->GetCutMarks() == saved->GetCutMarks());
        EXPECT_EQ(read->HasTwins(), saved->HasTwins());
        // 0 means that the design has no versions. One with versions opens on version 1.
        EXPECT_EQ(read->GetCurrentVersion(), saved->HasTwins() ? 1 : 0);
        if (saved->HasTwins()) {
            EXPECT_TRUE(SameTree(ImageOf(read->GetCompositeVersion1(true)),
                                 ImageOf(saved->GetCompositeVersion1(true))));
            EXPECT_TRUE(SameTree(ImageOf(read->GetCompositeVersion2(true)),
                                 ImageOf(saved->GetCompositeVersion2(true))));
            // The two page names depend on the kind, and OleListing sorts them. For the composite
            // page version 2, "NonRotated", sorts before version 1, "Rotated"; for the others
            // "Horizontal" comes before "Vertical". Taking min and max gives the right order in
            // both cases.
            const std::string v1 = kind == DesignCompositePage ? "Rotated" : "Horizontal";
            const std::string v2 = kind == DesignCompositePage ? "NonRotated" : "Vertical";
            EXPECT_EQ(OleListing(path), "@Attributes @CutMarks @Header @Images @Images/" +
                                            std::min(v1, v2) + " @Images/" + std::max(v1, v2));
        } else {
            EXPECT_TRUE(SameTree(ImageOf(read->GetMainComposite(true)),
                                 ImageOf(saved->GetMainComposite(true))));
            // A design without versions keeps its one page under the name "Default".
            EXPECT_EQ(OleListing(path), "@Attributes @CutMarks @Header @Images @Images/Default");
        }
    }
}

TEST_F(DesignTemplateTest, HeaderVersionsFollowTheCodes)
{
    DesignPtr d(CreateNewDesign(DesignGroup));
    const struct
    {
        const char* price;
        const char* size;
        // The minor version follows from the codes in use: 0x00 with none, 0x10 with a price code
        // alone, 0x20 as soon as there is a size code, with or without a price.
        std::uint8_t minor;
    } cases[] = {{"", "", 0x00}, {"p", "", 0x10}, {"", "s", 0x20}, {"p", "s", 0x20}};
    for (const auto& c : cases) {
        d->m_PriceCode = c.price;
        d->m_SizeCode = c.size;
        const std::string path = Path(std::string("h") + c.price + c.size + ".hgt");
        ASSERT_TRUE(d->SaveAsPath(path));
        const DesignHeader h = ReadTemplateHeader(path);
        EXPECT_EQ(h.priceCode, c.price);
        EXPECT_EQ(h.sizeCode, c.size);
        const std::string bytes = testsupport::ReadFileBytes(path);
        // The header stream starts with five characters, then the minor and the major version. The
        // whole file is searched because the stream's place in a compound file is not fixed.
        // Adding the version as a char keeps a zero byte, which a C string would end at.
        EXPECT_NE(bytes.find(std::string("@hkt@") + char(c.minor) + '\x01'), std::string::npos);
    }
}

TEST_F(DesignTemplateTest, CompositesAreCachedOnlyInTheDesignsOwnMode)
{
    const std::string path = Path("c.hgt");
    MakeSaved(DesignGroup, path);
    DesignPtr d(OpenDesignFile(path, true));
    // Opened with true, the design hands out the same object again when asked with true.
    EXPECT_EQ(d->GetMainComposite(true).get(), d->GetMainComposite(true).get());
    // Both temporaries live until the comparison is done, so the second page cannot end up at the
    // address of a freed first one and look the same by chance.
    EXPECT_NE(d->GetMainComposite(false).get(), d->GetMainComposite(false).get());
    // Whatever use a load makes of the file is given back when it returns; the design does not
    // keep the storage in use between calls.
    EXPECT_EQ(d->GetStorageUseCount(), 0);
    // A failing load lets go of the file.
    {
        // While this object lives, fetching a read-only image fails with out of memory. Asking
        // with false is what takes that way, since a page in the design's own mode would come from
        // the cache.
        mzrImage::ForcedResult fail(IImageStoreReadOnly::iid,
                                    IImageStoreReadOnly::MethodGetReadOnly, E_OUTOFMEMORY);
        EXPECT_THROW(d->GetMainComposite(false), ComError);
    }
    EXPECT_EQ(d->GetStorageUseCount(), 0);
    EXPECT_FALSE(d->GetStorage());
}

TEST_F(DesignTemplateTest, OrientationVersions)
{
    // The shape of the page decides which version it becomes: wider than high makes it version 1,
    // otherwise version 2. The square 8 x 8 page is not wider than high, so it goes with portrait.
    const struct
    {
        const char* name;
        double w, h;
        int current;         // after MakeVersions
        bool version1IsPage; // the existing page became version 1
    } cases[] = {
        {"landscape", 10, 8, 1, true},
        {"portrait", 8, 10, 2, false},
        {"square", 8, 8, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesignPtr d(CreateNewDesign(DesignGroup));
        // The page is held from before the versions are made, so that it can be compared with what
        // MakeVersions took over.
        ComPtr<IImage> page = ImageOf(d->GetComposite(true));
        page->SetSize(FrameSize(UnitInch, c.w, c.h));
        FillPage(d->GetComposite(true), 3);
        d->MakeVersions();
        EXPECT_TRUE(d->HasTwins());
        EXPECT_TRUE(d->IsModified());
        EXPECT_EQ(d->GetCurrentVersion(), c.current);
        const ComPtr<IImage> copy = ImageOf(c.version1IsPage ? d->GetCompositeVersion1(true)
                                                             : d->GetCompositeVersion2(true));
        const auto made =
            c.version1IsPage ? d->GetCompositeVersion2(true) : d->GetCompositeVersion1(true);
        EXPECT_TRUE(SameTree(copy, page));
        EXPECT_EQ(made->GetCount(), 0);
        // The other version starts empty and with the sides exchanged: a 10 x 8 page gets an 8 x
        // 10 partner.
        EXPECT_EQ(ImageOf(made)->GetSize(), FrameSize(UnitInch, c.h, c.w));
        // GetComposite follows the current version, and gives the very object the version's own
        // getter gives, not a copy.
        EXPECT_EQ(ImageOf(d->GetComposite(true)).get(),
                  c.current == 1 ? ImageOf(d->GetCompositeVersion1(true)).get()
                                 : ImageOf(d->GetCompositeVersion2(true)).get());
    }

    // Keeping a version: saved as "Default", the version entries go.
    const std::string path = Path("v.hgt");
    DesignPtr d = MakeSaved(DesignCompositePage, path);
    d->MakeVersions();
    ASSERT_TRUE(d->Save());
    // No cut marks were set here, so there is no "@CutMarks" stream, unlike in the round-trip
    // test.
    EXPECT_EQ(OleListing(path), "@Attributes @Header @Images @Images/NonRotated @Images/Rotated");
    DesignPtr r(OpenDesignFile(path, true));
    r->KeepVersion1();
    EXPECT_FALSE(r->HasTwins());
    // With a single page left the design counts as one without versions, hence 0 and not 1.
    EXPECT_EQ(r->GetCurrentVersion(), 0);
    ASSERT_TRUE(r->Save());
    EXPECT_EQ(OleListing(path), "@Attributes @Header @Images @Images/Default");
    DesignPtr k(OpenDesignFile(path, true));
    // The design that wrote both versions is still in memory and serves as the reference for the
    // page that was kept.
    EXPECT_TRUE(SameTree(ImageOf(k->GetComposite(true)), ImageOf(d->GetCompositeVersion1(true))));
}

// A file layer that refuses to grow past a limit, as a full disk does.
class FullDisk final : public FileIo
{
public:
    // The bytes are shared and the limit is copied. Several openings after one another therefore
    // work on the same contents, while a changed limit acts on files opened from then on.
    FullDisk(std::shared_ptr<MemoryFileIo> file, std::uint64_t limit) : m_File(file), m_Limit(limit)
    {
    }
    HRESULT ReadAt(std::uint64_t o, void* b, std::size_t n, std::size_t* got) override
    {
        return m_File->ReadAt(o, b, n, got);
    }
    HRESULT WriteAt(std::uint64_t o, const void* b, std::size_t n) override
    {
        // A write that would end past the limit is refused whole, with nothing written. Ending
        // exactly on it is allowed: with a limit of 100, ten bytes at offset 90 go in and eleven
        // do not.
        if (o + n > m_Limit)
            return STG_E_MEDIUMFULL;
        return m_File->WriteAt(o, b, n);
    }
    HRESULT Sync() override { return S_OK; }
    HRESULT Truncate(std::uint64_t s) override { return m_File->Truncate(s); }
    HRESULT Size(std::uint64_t* s) override { return m_File->Size(s); }

private:
    std::shared_ptr<MemoryFileIo> m_File;
    std::uint64_t m_Limit;
};

TEST_F(DesignTemplateTest, SaveOnAFullDiskFailsAndKeepsTheOldFile)
{
    const std::string path = Path("full.hgt");
    MakeSaved(DesignGroup, path, 1);
    const std::string before = testsupport::ReadFileBytes(path);
    // From here on the path just names the design. The opener below sends reads and writes to this
    // copy, and the file on disk stays as it is.
    auto memory =
        std::make_shared<MemoryFileIo>(std::vector<std::uint8_t>(before.begin(), before.end()));
    // With the limit at the present size, bytes can be rewritten in place but the file cannot
    // grow.
    std::uint64_t limit = before.size();
    // Replaces the way template files are opened while it lives. The lambda refers to the limit
    // and does not copy it, so an opening takes the value of that moment.
    TemplateStorageOpenerScope opener(
        [&](const std::string&, DWORD mode, bool create, IStorage** out) {
            auto io = std::make_shared<FullDisk>(memory, limit);
            return create ? StgCreateDocfileOnFileIo(io, mode, out)
                          : StgOpenStorageOnFileIo(io, mode, out);
        });
    DesignPtr d(OpenDesignFile(path, true));
    auto page = d->GetComposite(true);
    // 80 more children on the page, far more than fit into the old size.
    for (int i = 0; i < 40; ++i)
        FillPage(page, i);
    d->SetModified();
    ErrorBoxes boxes;
    EXPECT_FALSE(d->Save());
    EXPECT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(d->IsModified());
    // A failed save must not use up a revision number, or the design and its file would disagree
    // about it.
    EXPECT_EQ(d->GetRevision(), 1);
    EXPECT_EQ(d->GetStorageUseCount(), 0);
    // Lifts the limit for the openings that follow, for reading the old file as well as for the
    // second Save.
    limit = ~std::uint64_t(0);
    DesignPtr old(OpenDesignFile(path, true));
    EXPECT_EQ(old->GetComposite(true)->GetCount(), 2);
    EXPECT_EQ(old->GetRevision(), 1);
    // With room, the same design saves.
    EXPECT_TRUE(d->Save());
    DesignPtr now(OpenDesignFile(path, true));
    // 2 children from MakeSaved and 2 from each of the 40 calls above.
    EXPECT_EQ(now->GetComposite(true)->GetCount(), 82);
}

TEST_F(DesignTemplateTest, SaveIntoAWriteProtectedFileOrFolderFails)
{
    // Permission bits do not hold back the superuser, so the steps run as an ordinary user. The
    // lambda reports by number: 0 for success, and a number of its own for each check that failed.
    const int result = testsupport::RunAsOrdinaryUser([&] {
        testsupport::TempDir dir;
        const std::string path = dir.file("ro.hgt");
        {
            // The design is closed at the end of this block, before the file is made read-only, so
            // the next one opens it with the new permissions.
            DesignPtr d(CreateNewDesign(DesignGroup));
            FillPage(d->GetComposite(true), 1);
            if (!d->SaveAsPath(path))
                return 1;
        }
        const std::string before = testsupport::ReadFileBytes(path);
        ::chmod(path.c_str(), 0444);
        // Opening for writing still succeeds on a protected file; the design just notes that it is
        // read-only, and the refusal comes at Save.
        DesignPtr d(OpenDesignFile(path, true));
        if (!d->IsReadOnly())
            return 2;
        FillPage(d->GetComposite(true), 2);
        d->SetModified();
        ErrorBoxes boxes;
        if (d->Save() || !d->IsModified() || boxes.Texts().size() != 1)
            return 3;
        if (testsupport::ReadFileBytes(path) != before)
            return 4;
        if (boxes.Texts()[0].find("\nFile: " + path) == std::string::npos) {
            std::fprintf(stderr, "%s\n", boxes.Texts()[0].c_str());
            return 7;
        }
        // Save as into a folder that may not be written: the folder is to
        // blame, with the file.
        ::chmod(dir.path().c_str(), 0555);
        const bool saved = d->SaveAsPath(dir.file("new.hgt"));
        ::chmod(dir.path().c_str(), 0755);
        // After the refusal the design still belongs to its old file and still has its changes.
        if (saved || !d->IsModified() || d->GetFileName() != path)
            return 5;
        if (boxes.Texts().size() != 2 ||
            boxes.Texts()[1] != "Cannot save file. Error: The folder of the file may not be "
                                "written.\nFile: " +
                                    dir.file("new.hgt")) {
            std::fprintf(stderr, "%s\n", boxes.Texts().back().c_str());
            return 8;
        }
        // Into a writable place it goes, and the design is no longer read-only.
        if (!d->SaveAsPath(dir.file("new.hgt")) || d->IsReadOnly() || d->IsModified())
            return 6;
        return 0;
    });
    // Without an ordinary user to run as, nothing was tested, so the test is skipped and not
    // passed.
    if (result == testsupport::kNoOrdinaryUser)
        GTEST_SKIP() << "no ordinary user";
    EXPECT_EQ(result, 0);
}

TEST_F(DesignTemplateTest, FailedSaveAsLeavesTheTargetAndTheDesignAsTheyWere)
{
    const std::string old = Path("old.hgt"), target = Path("target.hgt"), fresh = Path("fresh.hgt");
    DesignPtr d = MakeSaved(DesignGroup, old, 1);
    MakeSaved(DesignGroup, target, 2);
    const std::string targetBytes = testsupport::ReadFileBytes(target);
    d->MakeVersions();
    // Gives version 2 content of its own, so the design holds changes on both pages when the save
    // fails.
    FillPage(d->GetCompositeVersion2(true), 4);
    // The image store fails to put the pages into the new file.
    ErrorBoxes boxes;
    {
        // Putting an image fails as on a full disk until the end of the block. The calls go to an
        // existing file and to a free name, because the two leave different things to restore.
        mzrImage::ForcedResult full(IImageStore::iid, IImageStore::MethodPut, STG_E_MEDIUMFULL);
        EXPECT_FALSE(d->SaveAsPath(target));
        EXPECT_FALSE(d->SaveAsPath(fresh));
    }
    // Each box says why and names the file.
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{
                  "Cannot save file. Error: There is no space left on the disk.\nFile: " + target,
                  "Cannot save file. Error: There is no space left on the disk.\nFile: " + fresh}));
    EXPECT_EQ(d->GetFileName(), old);
    EXPECT_TRUE(d->IsModified());
    // The existing file keeps its bytes, and the free name below gets no file, not even an empty
    // one.
    EXPECT_EQ(testsupport::ReadFileBytes(target), targetBytes);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(fresh)));
    // The forced result is gone, so the same call now succeeds, which shows that the failures left
    // the design fit to be saved.
    EXPECT_TRUE(d->SaveAsPath(target));
    EXPECT_EQ(d->GetFileName(), target);
    DesignPtr r(OpenDesignFile(target, true));
    EXPECT_TRUE(r->HasTwins());
}

// Save as over a file and into a free name is done once the new file has its
// name, also when the folder cannot be synced after: the design follows the
// file, and the file is noted for the warning, not said as a failure.
TEST_F(DesignTemplateTest, SaveAsIsDoneWhenTheFolderCannotBeSynced)
{
    const std::string old = Path("old.hgt"), target = Path("target.hgt"), fresh = Path("fresh.hgt");
    DesignPtr d = MakeSaved(DesignGroup, old, 1);
    MakeSaved(DesignGroup, target, 2);
    ErrorBoxes boxes;
    // The first path has a file already and the second is free, so both ways of giving the new
    // file its name are run.
    for (const std::string& path : {target, fresh}) {
        SCOPED_TRACE(path);
        FillPage(d->GetComposite(true), int(path.size()));
        d->SetModified();
        // Lives to the end of the pass, so the later Save into the new file also runs with the
        // folder sync failing.
        testsupport::FolderSyncFails fails;
        EXPECT_TRUE(d->SaveAsPath(path));
        // The path is noted once, for this pass alone.
        EXPECT_EQ(testsupport::FolderSyncFails::Noted(), std::vector<std::string>{path});
        EXPECT_EQ(d->GetFileName(), path);
        EXPECT_FALSE(d->IsModified());
        // The design goes on in its file: a later save goes into it.
        FillPage(d->GetComposite(true), 7);
        d->SetModified();
        EXPECT_TRUE(d->Save());
        DesignPtr r(OpenDesignFile(path, true));
        EXPECT_EQ(r->GetComposite(true)->GetCount(), d->GetComposite(true)->GetCount());
    }
    EXPECT_TRUE(boxes.Texts().empty());
}

// Save as gives the chosen name a file only once it holds the whole design: a
// write cut short by a full disk, or by a kill there (the signal of the file
// size limit), leaves a free name free and an empty file there empty, and a
// failed one leaves no file of its own in the folder. With room, both take
// the design.
TEST_F(DesignTemplateTest, SaveAsCutShortLeavesAFreeNameFreeAndAnEmptyFileEmpty)
{
    // Ten calls put 20 children on the page. The probe and the tries below use the same filling,
    // so the probe's size tells how large the file would become.
    const auto fill = [](CDesignTemplate& d) {
        for (int i = 0; i < 10; ++i)
            FillPage(d.GetComposite(true), i);
    };
    const std::string probe = Path("probe.hgt");
    {
        DesignPtr d(CreateNewDesign(DesignGroup));
        fill(*d);
        ASSERT_TRUE(d->SaveAsPath(probe));
    }
    // Half of a whole file cuts the write in the middle. The check below makes sure the limit is
    // not so small that the save would stop at its first bytes.
    const rlim_t half = rlim_t(testsupport::ReadFileBytes(probe).size() / 2);
    ASSERT_GT(half, 1024u);
    struct Row
    {
        bool empty, killed;
    };
    for (const Row row : {Row{false, false}, Row{false, true}, Row{true, false}, Row{true, true}}) {
        SCOPED_TRACE(std::string(row.empty ? "empty file" : "free name") +
                     (row.killed ? ", killed" : ", failed"));
        // A folder for each row, so the listing further down shows what this one try has left.
        testsupport::TempDir dir;
        const std::string target = dir.file("chosen.hgt");
        const QString qtarget = QString::fromStdString(target);
        if (row.empty)
            testsupport::WriteFileBytes(target, "");
        // The size limit and the handling of the signal belong to the process, so they are set in
        // a child and the tests after this one are not touched.
        const pid_t child = testsupport::Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writing past the size limit raises SIGXFSZ. Its default action ends the process in
            // the middle of the write; when it is ignored the write returns an error, and the save
            // has to handle it as a full disk.
            std::signal(SIGXFSZ, row.killed ? SIG_DFL : SIG_IGN);
            // Starts out as zero for the core limit set next, so the killed child leaves no core
            // file, and is then filled with the present file size limit.
            struct rlimit limit
            {
            };
            ::setrlimit(RLIMIT_CORE, &limit);
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Lowers the soft limit alone and keeps the hard one as read, which needs no special
            // rights.
            limit.rlim_cur = half;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(2);
            ErrorBoxes boxes;
            DesignPtr d(CreateNewDesign(DesignGroup));
            fill(*d);
            // The child reports by exit code: 0 when the save failed, the design got no file name
            // and one box was shown, 1 otherwise, 2 when the limit could not be set. It leaves by
            // _exit, so no destructor runs on what belongs to the parent and no test results are
            // printed twice.
            const bool saved = d->SaveAsPath(target);
            ::_exit(!saved && !d->HasFileName() && boxes.Texts().size() == 1 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (row.killed)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The name has a file exactly when there was one before the try.
        EXPECT_EQ(QFileInfo::exists(qtarget), row.empty);
        if (row.empty)
            EXPECT_EQ(QFileInfo(qtarget).size(), 0);
        // Hidden and system entries are included, so a temporary file with a leading dot would be
        // found too.
        const auto files = [&] {
            return QDir(QString::fromStdString(dir.path()))
                .entryList(QDir::Files | QDir::Hidden | QDir::System);
        };
        // A killed process cannot clean up after itself, so leftovers are ruled out for the failed
        // rows and not for the killed ones.
        if (!row.killed)
            EXPECT_EQ(files(), row.empty ? QStringList{"chosen.hgt"} : QStringList{});
        // With room, the same Save as writes the design there.
        DesignPtr d(CreateNewDesign(DesignGroup));
        fill(*d);
        d->m_Description = "whole";
        ASSERT_TRUE(d->SaveAsPath(target));
        EXPECT_EQ(d->GetFileName(), target);
        DesignPtr read(OpenDesignFile(target, true));
        EXPECT_EQ(read->m_Description, "whole");
        EXPECT_TRUE(SameTree(ImageOf(read->GetComposite(true)), ImageOf(d->GetComposite(true))));
        if (!row.killed)
            EXPECT_EQ(files(), QStringList{"chosen.hgt"});
        // The new file is the design's own: Save writes into it.
        FillPage(d->GetComposite(true), 20);
        d->SetModified();
        EXPECT_TRUE(d->Save());
    }
}

TEST_F(DesignTemplateTest, AKillDuringSaveLeavesTheOldOrTheNewFile)
{
    const std::string path = Path("kill.hgt");
    MakeSaved(DesignGroup, path, 1);
    // The delays, in microseconds, spread the kill from the start of the save to well into it or
    // past its end. Which stage is hit is up to the machine, so the check below accepts either
    // outcome.
    for (int delayUs : {0, 200, 1000, 5000, 20000}) {
        SCOPED_TRACE(delayUs);
        // Opening and filling are done before saving() is called, so that the delay counts from
        // the Save and not from the preparation.
        testsupport::KillDuringSave(delayUs, [&](const std::function<void()>& saving) {
            DesignPtr d(OpenDesignFile(path, true));
            auto page = d->GetComposite(true);
            for (int i = 0; i < 200; ++i)
                FillPage(page, i);
            saving();
            d->Save();
        });
        DesignPtr d(OpenDesignFile(path, true));
        const int count = d->GetComposite(true)->GetCount();
        // 2 children are the old file, 2 + 200 * 2 = 402 the new one. A number in between, or a
        // failure to open, would mean a half-written file.
        EXPECT_TRUE(count == 2 || count == 402) << count;
        // The save got through before the kill, so the small file is put back and the next delay
        // starts from 2 children again.
        if (count != 2)
            MakeSaved(DesignGroup, path, 1);
    }
    // What the killed saves left beside the file goes with the next save.
    MakeSaved(DesignGroup, path, 1);
    EXPECT_EQ(QDir(QString::fromStdString(m_Dir.path())).entryList(QDir::Files),
              QStringList{"kill.hgt"});
}

namespace {

// Gives up to 4096 bytes of a top-level stream, enough for the small streams read here, and an
// empty string when there is none. The storage is released on return, which SetStream needs, since
// both open the file for exclusive use.
std::string StreamBytes(const std::string& path, const char* name)
{
    ComPtr<IStorage> storage;
    EXPECT_EQ(
        StgOpenStorage(path, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, nullptr, 0, storage.put()),
        S_OK);
    ComPtr<IStream> stream;
    if (FAILED(
            storage->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, stream.put())))
        return {};
    std::string bytes(4096, '\0');
    ULONG got = 0;
    stream->Read(bytes.data(), ULONG(bytes.size()), &got);
    // Cuts the buffer to what was read, so the length is the stream's own.
    bytes.resize(got);
    return bytes;
}

// Replaces a stream of a file (removes it for nullopt).
void SetStream(const std::string& path, const char* name, std::optional<std::string> bytes)
{
    ComPtr<IStorage> storage;
    ASSERT_EQ(StgOpenStorage(path, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0,
                             storage.put()),
              S_OK);
    // The result is left unchecked, since the element may not be there. It need not be a stream:
    // the storage "@Images" is removed this way with what it holds.
    storage->DestroyElement(name);
    // An empty string is not the same as nullopt: it leaves a stream of length zero, which the
    // shortest header case relies on.
    if (bytes) {
        ComPtr<IStream> stream;
        ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                        0, 0, stream.put()),
                  S_OK);
        ULONG written = 0;
        stream->Write(bytes->data(), ULONG(bytes->size()), &written);
    }
    ASSERT_EQ(storage->Commit(0), S_OK);
}

// What opening the file gives: "" when it opened, else the error's text.
std::string OpenError(const std::string& path)
{
    try {
        DesignPtr d(OpenDesignFile(path, true));
        // "null" sets a design that was not delivered apart from one that opened, which gives the
        // empty string.
        return d ? "" : "null";
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace

TEST_F(DesignTemplateTest, AFileThatCannotBeReadIsNamedInTheMessage)
{
    const std::string path = Path("Broken.hgt");
    const std::string prefix = "Cannot open file. Error: " + path + ": ";
    const std::string text = "not a template, whatever its name says";
    testsupport::WriteFileBytes(path, text);
    EXPECT_EQ(OpenError(path), prefix + "The file is not a template file or is damaged.");
    // A template whose header is damaged: named, with the site for support.
    MakeSaved(DesignGroup, path);
    std::string header = StreamBytes(path, "@Header");
    // Changes one letter of the leading five and keeps the length, so the compound file itself
    // stays valid and the header check is what refuses it.
    header.replace(0, 5, "@hkx@");
    SetStream(path, "@Header", header);
    const std::string damaged = OpenError(path);
    // rfind with position 0 looks at the start of the text alone, so this is a test for a prefix.
    EXPECT_EQ(damaged.rfind(prefix + "The file is not a template file or is damaged.", 0), 0u)
        << damaged;
    EXPECT_NE(damaged.find("DesignFile(636)"), std::string::npos) << damaged;
    // Opened for a kind through the designer's dialog: the same words.
    DesignPtr group(CreateDesign(DesignGroup));
    ErrorBoxes boxes;
    // Chooses the broken file in the file dialog and gives no answer of its own to other
    // questions. The box is looked for on this hook, the one made last, and not on the one above.
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {path}};
        return std::nullopt;
    });
    // Through the dialog the failure comes as a box and the result false, not as an exception.
    EXPECT_FALSE(group->OpenWithDialog(true));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text.rfind(prefix, 0), 0u) << hook.MessageBoxes()[0].text;
}

TEST_F(DesignTemplateTest, DamagedHeadersAreRefused)
{
    const std::string path = Path("h.hgt");
    MakeSaved(DesignGroup, path);
    const std::string header = StreamBytes(path, "@Header");
    // Overwrites bytes of a good header without changing its length, so a case differs from the
    // good one in the named field alone.
    auto with = [&](std::size_t at, std::string part) {
        std::string h = header;
        h.replace(at, part.size(), part);
        return h;
    };
    // The offsets used below: 0 to 4 the leading characters, 5 the minor and 6 the major version,
    // 7 the kind, 11 the word on versions, where 0 says none, 1 says there are some and 2 says not
    // to open.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"wrong magic", with(0, "@hkx@"), "DesignFile(636)"},
        {"version 2", with(6, "\x02"), "DesignFile(640)"},
        {"do not open", with(11, "\x02"), "DesignFile(317)"},
        {"says versions", with(11, "\x01"), "DesignFile(380)"},
        {"kind 3", with(7, "\x03"), "E_FILE_INVALID"},
        {"kind 11", with(7, "\x0b"), "E_FILE_INVALID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetStream(path, "@Header", c.bytes);
        EXPECT_NE(OpenError(path).find(c.error), std::string::npos) << OpenError(path);
        // The read-only opening answers null for the same files, where OpenDesignFile throws.
        EXPECT_EQ(OpenDesignReadOnly(path), nullptr);
    }
    // Every shorter header is refused, with no box and no crash.
    for (std::size_t n = 0; n < header.size(); ++n) {
        SCOPED_TRACE(n);
        SetStream(path, "@Header", header.substr(0, n));
        EXPECT_NE(OpenError(path), "");
        try {
            ReadTemplateHeader(path);
            // Reached when no exception came, which is the failure here.
            ADD_FAILURE();
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_FILE_INVALID);
            EXPECT_NE(std::string(e.what()).find("Design(44)"), std::string::npos);
        }
    }
    // An old header without the codes, followed by two zero bytes.
    SetStream(path, "@Header", with(5, std::string("\x00\x01", 2)));
    // The minor version went from 0x20 to 0x00, so the reader stops after the description. The
    // size code "8x10" is still in the stream but is not taken. The length is passed along with
    // the literal above because it starts with a zero byte.
    const DesignHeader old = ReadTemplateHeader(path);
    EXPECT_EQ(old.description, "desc");
    EXPECT_EQ(old.sizeCode, "");
    EXPECT_EQ(old.priceCode, "");
    // The header says "no versions" but the images hold versions.
    DesignPtr d = MakeSaved(DesignGroup, path);
    d->MakeVersions();
    ASSERT_TRUE(d->Save());
    // The opposite of the case "says versions": there the header promised versions that the images
    // lacked. Both directions are refused, each with its own place in the message.
    SetStream(path, "@Header", with(11, std::string("\x00", 1)));
    EXPECT_NE(OpenError(path).find("DesignFile(374)"), std::string::npos);
}

TEST_F(DesignTemplateTest, DamagedPartsAreReportedAndTheRestOpens)
{
    const std::string path = Path("p.hgt");
    DesignPtr saved = MakeSaved(DesignGroup, path);
    CutMarks marks = saved->GetCutMarks();
    // A design without marks writes no "@CutMarks" stream, so one is added to have a good stream
    // to keep and to cut.
    marks.EditMarks().push_back({1.0});
    saved->SetCutMarks(marks);
    ASSERT_TRUE(saved->Save());
    const std::string cutMarks = StreamBytes(path, "@CutMarks");
    const struct
    {
        const char* name;
        const char* stream;
        std::optional<std::string> bytes;
        const char* box; // nullptr: no box
        // Damaged attributes cost the cut marks as well, although their stream is whole. Missing
        // marks show no box, because a design without marks looks just like that.
        bool marksRead;
    } cases[] = {
        {"attributes of version 2", "@Attributes", std::string("\x00\x02", 2), "DesignFile(713)",
         false},
        {"attributes missing", "@Attributes", std::nullopt, "DesignFile(709)", false},
        {"attributes short", "@Attributes", std::string("\x00", 1), ": The data is cut short.",
         false},
        {"cut marks missing", "@CutMarks", std::nullopt, nullptr, false},
        {"cut marks short", "@CutMarks", cutMarks.substr(0, cutMarks.size() - 1),
         ": The data is cut short.", false},
        {"cut marks of version 2", "@CutMarks", "\x00\x02" + cutMarks.substr(2), "CutMarks(80)",
         false},
        {"whole", "@CutMarks", cutMarks, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSaved(DesignGroup, path);
        // The good marks go in before the damage. The other way round they would cover up the
        // cases that change this same stream.
        SetStream(path, "@CutMarks", cutMarks);
        SetStream(path, c.stream, c.bytes);
        ErrorBoxes boxes;
        DesignPtr d(OpenDesignFile(path, true));
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->IsOpen());
        const auto texts = boxes.Texts();
        if (c.box) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_NE(texts[0].find(c.box), std::string::npos) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_EQ(d->GetCutMarks().IsEmpty(), !c.marksRead);
    }
}

// Another program's file in the design's place between two of its uses:
// written over in place (as a copy onto it does), put there under the name,
// or the file removed.
TEST_F(DesignTemplateTest, AFileThatIsAnothersNowIsNeitherWrittenIntoNorReadFrom)
{
    const std::string path = Path("mine.hgt"), copy = Path("copy.hgt");
    const std::string notOwn = "The file " + path + " no longer holds this design";
    {
        DesignPtr o(CreateNewDesign(DesignGroup));
        FillPage(o->GetComposite(true), 2);
        o->m_Description = "another design";
        ASSERT_TRUE(o->SaveAsPath(Path("other.hgt")));
    }
    // A whole and valid template, so what is refused below is the other design in it and not a
    // damaged file.
    const std::string other = testsupport::ReadFileBytes(Path("other.hgt"));
    const struct
    {
        const char* name;
        std::function<void()> replace;
    } ways[] = {
        {"written over in place", [&] { testsupport::WriteFileBytes(path, other); }},
        {"replaced",
         [&] {
             // The rename puts a new file under the name, while writing over it above keeps the
             // old file with new contents. The design has to notice both.
             testsupport::WriteFileBytes(path + ".new", other);
             ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(QString::fromStdString(path))); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DesignPtr mine = MakeSaved(DesignGroup, path, 1);
        mine->MakeVersions();
        ASSERT_TRUE(mine->Save());
        // A second design on the same file. The first stays in memory as the reference for version
        // 2, which this one is not asked for until it has been saved elsewhere.
        DesignPtr d(OpenDesignFile(path, true));
        FillPage(d->GetCompositeVersion1(true), 7);
        d->SetModified();
        way.replace();
        const std::string there = testsupport::ReadFileBytes(path);
        {
            // Answers No to the offer of another name, so Save has to end in failure and leave the
            // file alone.
            ui::ModalHook hook{IDNO};
            EXPECT_FALSE(d->Save());
            ASSERT_EQ(hook.MessageBoxes().size(), 1u);
            const std::string text = hook.MessageBoxes()[0].text;
            EXPECT_NE(text.find(notOwn), std::string::npos) << text;
            EXPECT_NE(text.find("Save the design under another name?"), std::string::npos);
        }
        EXPECT_EQ(testsupport::ReadFileBytes(path), there);
        EXPECT_TRUE(d->IsModified());
        // Save as writes what the design holds: also the page never shown
        // here is its own, not the other file's.
        {
            ui::ModalHook hook;
            ASSERT_TRUE(d->SaveAsPath(copy));
            EXPECT_TRUE(hook.MessageBoxes().empty());
        }
        DesignPtr saved(OpenDesignFile(copy, true));
        EXPECT_EQ(saved->m_Description, "desc");
        EXPECT_TRUE(SameTree(ImageOf(saved->GetCompositeVersion1(true)),
                             ImageOf(d->GetCompositeVersion1(true))));
        // Version 2 was not touched since the open, and the file has changed or gone since, so the
        // page must come from what was read at the open.
        EXPECT_TRUE(SameTree(ImageOf(saved->GetCompositeVersion2(true)),
                             ImageOf(mine->GetCompositeVersion2(true))));
        // The new file is the design's own: Save writes into it.
        FillPage(d->GetCompositeVersion2(true), 8);
        d->SetModified();
        EXPECT_TRUE(d->Save());
        // The temporary design lives to the end of the whole expression, so its page can still be
        // compared.
        EXPECT_TRUE(
            SameTree(ImageOf(DesignPtr(OpenDesignFile(copy, true))->GetCompositeVersion2(true)),
                     ImageOf(d->GetCompositeVersion2(true))));
        // Frees the name, so that the next way starts with a Save as into a free name too.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(copy)));
    }
    // Chosen by its own name in Save as, the other file is replaced whole.
    DesignPtr d = MakeSaved(DesignGroup, path, 1);
    testsupport::WriteFileBytes(path, other);
    EXPECT_TRUE(d->SaveAsPath(path));
    EXPECT_EQ(DesignPtr(OpenDesignFile(path, true))->m_Description, "desc");
    // A design only read, as the design library's, reads no page of another
    // file into itself.
    DesignPtr read(OpenDesignFile(path, false));
    testsupport::WriteFileBytes(path, other);
    try {
        read->GetComposite(false);
        ADD_FAILURE();
    } catch (const CMyException& e) {
        EXPECT_NE(std::string(e.what()).find(notOwn), std::string::npos) << e.what();
    }
    // Its Save as leaves out the page it never read, and names it.
    ui::ModalHook hook;
    // The save succeeds without the page, and the one box is a notice about it, not a failure.
    EXPECT_TRUE(read->SaveAsPath(copy));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text, "The design was saved as " + copy +
                                               " without this page, which was only in the "
                                               "file " +
                                               path + " and could not be read from it: the page");
}

// A design whose open could not read all of its file keeps off that file:
// what it holds in place of the parts not read (the attributes of a newer
// program, the cut marks) would be written over them.
TEST_F(DesignTemplateTest, ADesignReadInPartIsNotWrittenOverItsFile)
{
    const std::string path = Path("part.hgt"), elsewhere = Path("elsewhere.hgt");
    const struct
    {
        const char* name;
        // The stream to damage. Damaged attributes leave three parts unread, damaged cut marks
        // just themselves.
        const char* stream;
        int cut; // bytes cut off the stream's end, or -1 for a major version 2
        const char* unread;
        const char* cause;
    } cases[] = {
        {"attributes of a newer version", "@Attributes", -1,
         "the attributes, the pages and the cut marks", nullptr},
        {"cut marks cut short", "@CutMarks", 1, "the cut marks", ": The data is cut short."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesignPtr saved = MakeSaved(DesignGroup, path, 1);
        CutMarks marks = saved->GetCutMarks();
        marks.EditMarks().push_back({1.0});
        saved->SetCutMarks(marks);
        ASSERT_TRUE(saved->Save());
        std::string bytes = StreamBytes(path, c.stream);
        // Byte 0 is the minor and byte 1 the major version, so this marks the stream as one of a
        // newer program.
        if (c.cut < 0)
            bytes[1] = '\x02';
        else
            bytes.resize(bytes.size() - c.cut);
        SetStream(path, c.stream, bytes);
        const std::string before = testsupport::ReadFileBytes(path);
        // Declared outside the block, because the design is used after the hook that caught the
        // box of the open is gone.
        DesignPtr d;
        {
            ErrorBoxes boxes;
            d.reset(OpenDesignFile(path, true));
            ASSERT_EQ(boxes.Texts().size(), 1u);
            // The design opens: the box names the file and the cause, not
            // a file that could not be opened.
            EXPECT_EQ(
                boxes.Texts()[0].rfind("The design file " + path + " could not be read whole: ", 0),
                0u)
                << boxes.Texts()[0];
            EXPECT_NE(boxes.Texts()[0].find("Not read: " + std::string(c.unread) +
                                            ". The design opens with the rest"),
                      std::string::npos)
                << boxes.Texts()[0];
            // The cause is said in words, not as the archive's own text.
            if (c.cause)
                EXPECT_NE(boxes.Texts()[0].find(c.cause), std::string::npos) << boxes.Texts()[0];
            EXPECT_EQ(boxes.Texts()[0].find("Archive Exception"), std::string::npos)
                << boxes.Texts()[0];
        }
        // The same words as in the box, and the refusal below uses them again, so the user meets
        // one description of what is missing.
        EXPECT_EQ(d->GetUnreadParts(), c.unread);
        // Cut marks set in place of the ones not read.
        CutMarks mine = d->GetCutMarks();
        mine.EditMarks().push_back({2.0});
        // Makes the design modified, with marks that would replace the unread ones if Save went
        // into the old file.
        d->SetCutMarks(mine);
        const std::string refusal = "The file " + path +
                                    " could not be read whole when the design was opened (" +
                                    c.unread + " could not be read)";
        {
            ui::ModalHook hook{IDNO};
            EXPECT_FALSE(d->Save());
            ASSERT_EQ(hook.MessageBoxes().size(), 1u);
            // The refusal has to open the text; the offer of another name follows it.
            EXPECT_EQ(hook.MessageBoxes()[0].text.rfind(refusal, 0), 0u)
                << hook.MessageBoxes()[0].text;
            // Chosen by its name in Save as, the file is refused too.
            EXPECT_FALSE(d->SaveAsPath(path));
            ASSERT_EQ(hook.MessageBoxes().size(), 2u);
            EXPECT_NE(hook.MessageBoxes()[1].text.find("Choose another name"), std::string::npos);
        }
        EXPECT_EQ(testsupport::ReadFileBytes(path), before);
        EXPECT_TRUE(d->IsModified());
        // Save's question leads to Save as, into another file.
        {
            // Says yes to the offer and then picks the other file in the dialog, so one call of
            // Save runs the whole way to the new file.
            ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
                if (std::holds_alternative<ui::FileDialogQuestion>(q))
                    return ui::ModalAnswer{IDOK, {elsewhere}};
                return ui::ModalAnswer{IDYES, {}};
            });
            EXPECT_TRUE(d->Save());
            EXPECT_EQ(hook.FileDialogs().size(), 1u);
        }
        EXPECT_EQ(testsupport::ReadFileBytes(path), before);
        EXPECT_EQ(d->GetFileName(), elsewhere);
        DesignPtr r(OpenDesignFile(elsewhere, true));
        EXPECT_TRUE(r->GetCutMarks() == mine);
        // In the attributes case the page counted as unread and the test has not asked for it, yet
        // the new file holds it, so Save as fetched it from the old file.
        EXPECT_TRUE(SameTree(ImageOf(r->GetComposite(true)), ImageOf(saved->GetComposite(true))));
        // Frees the name for the next case.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(elsewhere)));
    }
}

TEST_F(DesignTemplateTest, ADamagedPageGivesAnErrorWhenLoaded)
{
    const std::string path = Path("img.hgt");
    MakeSaved(DesignGroup, path);
    // Damages the stored page and not the header, so the file still opens as a design.
    designtest::CutPageShort(path);
    DesignPtr d;
    {
        // A design opened for writing reads its pages at the open, and says
        // there which it could not read.
        ErrorBoxes boxes;
        d.reset(OpenDesignFile(path, true));
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_NE(boxes.Texts()[0].find("Not read: the page."), std::string::npos)
            << boxes.Texts()[0];
    }
    EXPECT_EQ(d->GetUnreadParts(), "the page");
    try {
        // Asking for the unread page tries again and passes on the storage's own error, where the
        // open made do with a box.
        d->GetComposite(true);
        ADD_FAILURE();
    } catch (const ComError& e) {
        EXPECT_EQ(e.Error(), STG_E_INVALIDHEADER);
    }
    EXPECT_EQ(d->GetStorageUseCount(), 0);
    // Without "@Images" the file opens with a box, and its page cannot be had.
    SetStream(path, "@Images", std::nullopt);
    ErrorBoxes boxes;
    DesignPtr without(OpenDesignFile(path, true));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("DesignImages(51)"), std::string::npos) << boxes.Texts()[0];
    try {
        without->GetComposite(true);
        ADD_FAILURE();
    } catch (const CMyException& e) {
        // A missing store is the program's own error, with its place in the text, and not a
        // ComError as for the damaged page.
        EXPECT_NE(std::string(e.what()).find("DesignImages(921)"), std::string::npos) << e.what();
    }
}

TEST_F(DesignTemplateTest, FileDialogsOfferTheKindsFilesAndRememberTheFolder)
{
    const std::string path = Path("dlg.hgt");
    MakeSaved(DesignCompositePage, path);
    std::vector<ui::FileDialogQuestion> asked;
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (auto* f = std::get_if<ui::FileDialogQuestion>(&q)) {
            // Keeps a copy, since the question is gone once the dialog call returns.
            asked.push_back(*f);
            return ui::ModalAnswer{1, {path}};
        }
        return ui::ModalAnswer{1, {}};
    });
    DesignPtr any(OpenDesignWithDialog(true));
    ASSERT_TRUE(any);
    // The dialog for no certain kind takes the kind from the file.
    EXPECT_EQ(any->GetKind(), DesignCompositePage);
    // A design of a fixed kind reads whatever template is chosen.
    DesignPtr group(OpenDesignOfKindWithDialog(DesignGroup, false));
    ASSERT_TRUE(group);
    // The file holds a composite page, but the design was made as a group and stays one; it takes
    // the contents and not the kind. The false above makes it read-only for the program.
    EXPECT_EQ(group->GetKind(), DesignGroup);
    EXPECT_FALSE(group->IsWritable());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Open file");
    EXPECT_EQ(asked[0].filter, "All Files (*.*)|*.*||");
    // A filter is a row of name and pattern pairs parted by bars and closed by two. A dialog for a
    // known kind puts the template pattern first and still offers other files.
    EXPECT_EQ(asked[1].filter, "Template files (*.hgt)|*.hgt|All Files (*.*)|*.*||");
    EXPECT_EQ(asked[1].defaultExtension, "hgt");
    // The folder comes from the file chosen in the first dialog, not from anything this test has
    // set.
    EXPECT_EQ(asked[1].initialFolder, m_Dir.path());
}
