/*
 * Checks how a job keeps its colour space, how it is changed and saved, and what a job without one
 * gets. The stream "@ICM" holds a four-byte code, followed by the profile's bytes when the code is
 * -2. A setting made on the document waits there until a save writes it to the stream. The fixture
 * can also write the stream directly, and tests that then read the space through the document call
 * ResetJobColorProfile first. The last two tests change the global colour settings and put them
 * back at the end.
 */
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"

#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/render/IcmDocument.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include "../../platform/storage/FillingDisk.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/ColorSpacePolicy.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Collects what a profile delivery hands over, block by block.
class Sink : public CTheDocument::ColorProfileStreamOut
{
public:
    bool Write(const std::uint8_t* buffer, std::uint32_t count) override
    {
        bytes.append(reinterpret_cast<const char*>(buffer), count);
        blocks.push_back(count);
        // False asks the delivery to stop. With stopAfter at 1 the first block is still taken, and
        // the answer to it is false.
        return blocks.size() < stopAfter;
    }
    std::string bytes;
    std::vector<std::uint32_t> blocks;
    std::size_t stopAfter = SIZE_MAX;
};

// Bytes that step by 31 and wrap at 256, so neighbours differ. Two seeds give different bytes at
// the same place, which shows a remainder of the old profile.
std::string Profile(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char(seed + char(i * 31));
    return bytes;
}

// Members are destroyed in reverse order, so the document lets go of its file before the temporary
// folder goes.
class DocumentIcm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(m_Path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
    }
    // Replaces the stored "@ICM" (in "@Images-Group", or at the root).
    void PutIcm(const std::string& bytes, bool atRoot = false)
    {
        // A null storage stands for the job's root.
        ComPtr<IStorage> images = atRoot ? nullptr : m_Doc.Images().OpenImagesStorage();
        ComPtr<IStream> stream = m_Doc.OpenChildStream(images.get(), "@ICM", true);
        // Without this a shorter text would leave the end of the old one behind it. Empty bytes
        // leave an empty stream, not a missing one.
        ASSERT_EQ(stream->SetSize(0), S_OK);
        ULONG written = 0;
        if (!bytes.empty()) {
            ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
        }
    }
    std::string StoredIcm(bool atRoot = false)
    {
        ComPtr<IStorage> images = atRoot ? nullptr : m_Doc.Images().OpenImagesStorage();
        ComPtr<IStream> stream = m_Doc.OpenChildStream(images.get(), "@ICM", false);
        STATSTG stat;
        stream->Stat(&stat, STATFLAG_NONAME);
        // Sized from the whole stream, so bytes left over after the expected ones make a
        // comparison fail.
        std::string bytes(stat.cbSize, '\0');
        ULONG got = 0;
        stream->Read(bytes.data(), ULONG(bytes.size()), &got);
        return bytes;
    }
    std::string ProfileFile(const std::string& name, const std::string& bytes)
    {
        testsupport::WriteFileBytes(m_Dir.file(name), bytes);
        return m_Dir.file(name);
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::string m_Path;
};

// The code as it lies in memory: on a little-endian machine 5 gives the bytes 05 00 00 00.
std::string Code(std::int32_t code)
{
    return std::string(reinterpret_cast<const char*>(&code), 4);
}

TEST_F(DocumentIcm, StoredStreamsReadAsTheirCode)
{
    const struct
    {
        const char* name;
        // No value leaves the stream as it is. That case has to come first, since the streams
        // written by the others stay in the job.
        std::optional<std::string> stored;
        std::int32_t code;
    } cases[] = {
        {"no stream", std::nullopt, 0},
        {"three bytes", std::string("\x05\0\0", 3), 0},
        {"a named space", Code(5), 5},
        {"a named space with bytes after it", Code(7) + "xyz", 7},
        {"an embedded profile without a byte of it", Code(-2), 0},
        {"an embedded profile", Code(-2) + "p", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            PutIcm(*c.stored);
        m_Doc.ResetJobColorProfile();
        // Fewer than four bytes, or -2 with nothing after it, read as 0, no space. Bytes after a
        // named code are ignored.
        EXPECT_EQ(m_Doc.GetJobColorSpace(), c.code);
        EXPECT_EQ(m_Doc.GetJobColorProfileState().state, CTheDocument::JobColorProfile::AsStored);
        Sink sink;
        // A named space has no bytes to hand over, so the delivery reports false for it.
        EXPECT_EQ(m_Doc.ReadJobColorProfile(sink), c.code == -2);
    }
}

TEST_F(DocumentIcm, NamedSpacesAreSetOnceAndWrittenOnSave)
{
    PutIcm(Code(3));
    m_Doc.ResetJobColorProfile();
    // Neither code can be set as a named space: 0 means none, and -2 needs a profile with it. A
    // refusal leaves the old code in place.
    EXPECT_FALSE(m_Doc.SetJobColorSpace(0));
    EXPECT_FALSE(m_Doc.SetJobColorSpace(-2));
    EXPECT_EQ(m_Doc.GetJobColorSpace(), 3);
    // Setting the current code succeeds, yet does not mark the job.
    EXPECT_TRUE(m_Doc.SetJobColorSpace(3));
    EXPECT_FALSE(m_Doc.IsModified()) << "the same code again changes nothing";
    EXPECT_TRUE(m_Doc.SetJobColorSpace(4));
    EXPECT_TRUE(m_Doc.IsModified());
    m_Doc.SaveJobColorProfile();
    EXPECT_EQ(StoredIcm(), Code(4));
    EXPECT_EQ(m_Doc.GetJobColorProfileState().state, CTheDocument::JobColorProfile::AsStored);
}

TEST_F(DocumentIcm, AnEmbeddedProfileTravelsInBlocksAndLeavesNoTail)
{
    const std::string big = Profile(600000, 'a');
    ASSERT_TRUE(m_Doc.SetJobColorProfileFile(ProfileFile("big.icc", big)));
    // Until the job is saved, the profile lives in a temporary copy, from which the first delivery
    // below is made.
    const std::string temp = m_Doc.GetJobColorProfileState().tempPath;
    ASSERT_FALSE(temp.empty());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy is the user's alone";
    Sink fromTemp;
    EXPECT_TRUE(m_Doc.ReadJobColorProfile(fromTemp));
    EXPECT_EQ(fromTemp.bytes, big);
    m_Doc.WriteJobFile();
    Sink fromStream;
    EXPECT_TRUE(m_Doc.ReadJobColorProfile(fromStream));
    EXPECT_EQ(fromStream.bytes, big);
    // The blocks hold 262144 bytes at most: 600000 is two of them and a last one of 75712. The
    // four-byte code is not part of the delivery.
    EXPECT_EQ(fromStream.blocks, (std::vector<std::uint32_t>{262144, 262144, 600000 - 524288}));
    Sink stopped;
    stopped.stopAfter = 1;
    // A delivery that the sink stops counts as failed, although the profile is there.
    EXPECT_FALSE(m_Doc.ReadJobColorProfile(stopped));

    // A shorter profile replaces it whole.
    const std::string small = Profile(1000, 'b');
    ASSERT_TRUE(m_Doc.SetJobColorProfileFile(ProfileFile("small.icc", small)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(temp))) << "the old copy is removed";
    m_Doc.WriteJobFile();
    // Exactly 1004 bytes: the code and the small profile, with nothing left of the 600000 before
    // it.
    EXPECT_EQ(StoredIcm(), Code(-2) + small);
    // The path is taken before ClearJob, which must remove the temporary copy along with the job.
    const std::string last = m_Doc.GetJobColorProfileState().tempPath;
    m_Doc.ClearJob();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(last)));

    CTheDocument reopened;
    ComPtr<IStorage> root;
    // Exclusive opening works here because ClearJob has released the storage of the first
    // document.
    ASSERT_EQ(
        StgOpenStorage(m_Path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.put()),
        S_OK);
    reopened.LoadJob(root, m_Path, true);
    Sink read;
    EXPECT_TRUE(reopened.ReadJobColorProfile(read));
    EXPECT_EQ(read.bytes, small);
}

TEST_F(DocumentIcm, ProfilesThatCannotBeUsedKeepTheOldSetting)
{
    ASSERT_TRUE(m_Doc.SetJobColorSpace(6));
    // Setting the space has just marked the job, and the check at the end needs a clear flag to
    // start from.
    m_Doc.SetModifiedFlag(false);
    // An empty file is an error that throws, whereas a path that gives no file returns false. Both
    // keep the space set before, which is still unsaved here.
    try {
        m_Doc.SetJobColorProfileFile(ProfileFile("empty.icc", ""));
        ADD_FAILURE() << "no exception";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), HRESULT(0x800707DB));
        EXPECT_NE(std::string(e.what()).find("DocumentIcm(291)"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(m_Doc.SetJobColorProfileFile(m_Dir.file("missing.icc")));
    EXPECT_FALSE(m_Doc.SetJobColorProfileFile("\\bad"));
    EXPECT_FALSE(m_Doc.SetJobColorProfileFile(m_Dir.path())) << "a folder is no profile";
    EXPECT_EQ(m_Doc.GetJobColorSpace(), 6);
    EXPECT_FALSE(m_Doc.IsModified());
}

// Older jobs keep "@ICM" at the root: it is read there and moved on save.
TEST_F(DocumentIcm, AProfileAtTheRootIsReadAndMovedIntoTheImagesStorage)
{
    PutIcm(Code(-2) + "abc", true);
    m_Doc.ResetJobColorProfile();
    Sink sink;
    EXPECT_TRUE(m_Doc.ReadJobColorProfile(sink));
    EXPECT_EQ(sink.bytes, "abc");
    m_Doc.WriteJobFile();
    // The copy at the root has to go, or the job would hold two profiles. The one in the images'
    // storage keeps its code as well as its bytes.
    EXPECT_FALSE(StreamExists(m_Doc.GetRootStorage(), "@ICM"));
    EXPECT_EQ(StoredIcm(), Code(-2) + "abc");
}

// The profile of an older job leaves the root only once its copy in the
// images' storage is whole: a save that the full disk stops part way keeps it
// at the root, and the next save with room moves it whole.
TEST_F(DocumentIcm, AProfileAtTheRootLeavesItOnlyOnceItsCopyIsWhole)
{
    for (const bool shortWrites : {false, true}) {
        SCOPED_TRACE(shortWrites ? "short writes" : "whole writes");
        auto disk = std::make_shared<stgtest::FailingDisk>(shortWrites);
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfileOnFileIo(disk, kWritable | STGM_CREATE, root.put()), S_OK);
        m_Doc.AttachJob(root, m_Path, false);
        const std::string profile = Code(-2) + Profile(300000, 'r');
        PutIcm(profile, true);
        // Made and committed while there is still room, so that the later failure falls on copying
        // the profile.
        m_Doc.Images().OpenImagesStorage();
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        disk->full = true;
        // Room for a start, but not for the 300004 bytes of the stream.
        disk->room = 8 * stgtest::FailingDisk::kPage;
        EXPECT_THROW(m_Doc.SaveJobColorProfile(), CMyException);
        // Nothing of the broken copy may stay, as a partial profile there could be taken for the
        // job's own.
        EXPECT_FALSE(StreamExists(m_Doc.Images().OpenImagesStorage().get(), "@ICM"));
        EXPECT_TRUE(StoredIcm(true) == profile);
        disk->full = false;
        // The same call is simply made again: a failed save must leave the document able to finish
        // the move without a new setting.
        m_Doc.SaveJobColorProfile();
        EXPECT_FALSE(StreamExists(root.get(), "@ICM"));
        EXPECT_TRUE(StoredIcm() == profile);
    }
}

} // namespace

namespace {

// A job without a colour space gets the settings' default; when it was
// opened the user hears of it, and a default that cannot be applied leaves
// the job without a space and says so.
TEST_F(DocumentIcm, AJobWithoutASpaceGetsTheDefault)
{
    // The settings are one object shared by the whole program, so they are copied here and put
    // back at the end.
    const ColorManagementSettings saved = ColorManagementSettings::Instance();
    const std::string defaultFile = ProfileFile("default.icc", Profile(300, 'd'));
    const std::string gone = m_Dir.file("gone.icc");
    const std::string set = "Default color space has been set in job file.";
    const std::string cannotReadDefault =
        "An error occurred reading the default color space information. Color managagement has "
        "been temporarily disabled. Please go to File - Color Management and set the color space.";
    // A new job gets the default even with colour management off; an opened one gets it only with
    // it on, and a space of its own wins over the default. Code -1 stands for a default that could
    // not be applied. A read-only job uses the default without being marked, and so does a new
    // one.
    const struct
    {
        const char* name;
        std::optional<std::string> stored;
        bool enabled, silent, readOnly;
        std::int32_t defaultCode;
        std::string defaultFile;
        std::int32_t code;
        std::string message;
        bool modified;
    } cases[] = {
        {"opened, colour management off", std::nullopt, false, false, false, 2, "", 0, "", false},
        {"opened, a space of its own", Code(5), true, false, false, 2, "", 5, "", false},
        {"opened without a space", std::nullopt, true, false, false, 2, "", 2, set, true},
        {"opened read-only", std::nullopt, true, false, true, 2, "", 2, set, false},
        {"opened, the default is a profile", std::nullopt, true, false, false, -2, defaultFile, -2,
         set, true},
        {"opened, the default profile is gone", std::nullopt, true, false, false, -2, gone, -1,
         cannotReadDefault, false},
        {"new, colour management off", std::nullopt, false, true, false, 3, "", 3, "", false},
        {"new, the default profile is gone", std::nullopt, false, true, false, -2, gone, -1,
         cannotReadDefault, false},
    };
    ComPtr<IStorage> root(m_Doc.GetRootStorage());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Doc.AttachJob(root, m_Path, false);
        // The job is first attached writable for this, then attached again as the case wants it.
        // No value becomes an empty stream, which reads as no space.
        PutIcm(c.stored.value_or(std::string()));
        m_Doc.AttachJob(root, m_Path, c.readOnly);
        // Has to follow the write above, or the document could still hold the space of the case
        // before.
        m_Doc.ResetJobColorProfile();
        m_Doc.SetModifiedFlag(false);
        ColorManagementSettings::Instance().m_Enabled = c.enabled;
        ColorManagementSettings::Instance().m_BitmapSpace = c.defaultCode;
        ColorManagementSettings::Instance().m_BitmapSpaceIccFile = c.defaultFile;
        ui::ModalHook hook;
        EXPECT_EQ(EnsureJobColorSpace(m_Doc, c.silent), c.code);
        EXPECT_EQ(m_Doc.GetJobColorSpace(), c.code);
        EXPECT_EQ(m_Doc.IsModified(), c.modified);
        const auto boxes = hook.MessageBoxes();
        // Stops the test on a wrong count, so that boxes[0] below exists.
        ASSERT_EQ(boxes.size(), c.message.empty() ? 0u : 1u);
        if (!c.message.empty()) {
            EXPECT_EQ(boxes[0].text, c.message);
            // The mask keeps the icon bits of the flags and drops the buttons: a warning for the
            // failed default, information for the one that was set.
            EXPECT_EQ(boxes[0].flags & 0xF0,
                      c.code == -1 ? UINT(MB_ICONWARNING) : UINT(MB_ICONINFORMATION));
        }
        // The -1 must not reach the stream. It would overwrite what the job holds with a failure
        // that belongs to this machine's settings.
        if (c.code == -1 && !c.readOnly) {
            // For the session only: a save keeps what the job holds.
            m_Doc.SaveJobColorProfile();
            EXPECT_EQ(StoredIcm(), c.stored.value_or(std::string()));
        }
    }
    m_Doc.AttachJob(root, m_Path, false);
    ColorManagementSettings::Instance() = saved;
}

// A job file without a colour space, opened with colour management on, has
// a space the colour transforms can use.
TEST_F(DocumentIcm, AnOpenedJobWithoutASpaceCanBeColourManaged)
{
    const ColorManagementSettings saved = ColorManagementSettings::Instance();
    // Saved and closed without a space, so the opening below finds a file that has none.
    m_Doc.SaveJob();
    ASSERT_TRUE(m_Doc.CloseJob());
    // Set before the job is opened, because the default is applied during the opening, which also
    // shows the message.
    ColorManagementSettings::Instance().m_Enabled = true;
    ColorManagementSettings::Instance().m_BitmapSpace = 1;
    ui::ModalHook hook;
    ASSERT_TRUE(m_Doc.OpenDocumentFile(m_Path));
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text, "Default color space has been set in job file.");
    IcmDocument job(m_Doc, -1);
    IcmColorSpace space = nullptr;
    // The default has to serve as a real space here, not just as a code: the cache must be able to
    // build a colour space from the job.
    EXPECT_EQ(IcmCache::Instance().GetDocumentSpace(job, 0, space), S_OK);
    EXPECT_NE(space, nullptr);
    ASSERT_TRUE(m_Doc.CloseJob());
    ColorManagementSettings::Instance() = saved;
}

} // namespace
