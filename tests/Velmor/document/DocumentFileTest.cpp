/*
 * Saves jobs through CTheDocument into a compound file in a temporary directory, then checks the
 * stored streams byte by byte or loads them into another document. NewJob attaches a document to a
 * new file and gives it a detail setup, and FillJob adds one object of each kind. Many tests then
 * damage or age a stream from outside with PutStream or RemoveElement before LoadJob reads it. The
 * file is opened share-exclusive, so a document must be cleared or leave its scope before the file
 * is read or patched; that is why the tests use inner blocks and ClearJob.
 */
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"

#include "ArchiveValues.h"
#include "DocumentTestSupport.h"
#include "ObjectID.h"
#include "TestSupport.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/groups/Group.h"
#include "Velmor/images/ImageRecord.h"
#include "platform/com/Currency.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Transacted mode keeps changes to the root pending until Commit. Exclusive sharing makes a second
// open of the file fail while one root is still held.
constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// STGM_CREATE replaces an existing file, so tests that loop over cases can reuse one path and
// start each pass from an empty job. The checks are EXPECT_EQ because gtest's ASSERT macros cannot
// be used in a function that returns a value.
ComPtr<IStorage> CreateJobFile(const std::string& path)
{
    ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
    return root;
}

ComPtr<IStorage> OpenJobFile(const std::string& path)
{
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path, nullptr, kWritable, nullptr, 0, root.put()), S_OK);
    return root;
}

// Takes an element out of a stored job. A failed ASSERT leaves only this helper, not the test that
// called it, so the test goes on with the element still there.
void RemoveElement(const std::string& file, const std::string& name)
{
    ComPtr<IStorage> root = OpenJobFile(file);
    ASSERT_EQ(root->DestroyElement(name), S_OK);
    // Without this commit the deletion would be dropped when the transacted root is released.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

class DocumentFile : public ::testing::Test
{
protected:
    // A new job in a new file, with the default setup of the test.
    void NewJob(CTheDocument& doc, const std::string& file)
    {
        // The last argument is the read-only flag; LoadJob takes it in the same place.
        doc.AttachJob(CreateJobFile(file), file, false);
        doc.NewJobIdentity();
        DefaultDetailSetup setup;
        // The empty first text is the field's ID. Tests therefore never name an ID themselves but
        // ask the document for it after the setup has been applied.
        setup.subjectFields.Add({"", "Lastname", dftText, "", "", dskLastName});
        setup.subjectFields.Add({"", "Firstname", dftText, "", "", dskFirstName});
        setup.subjectFields.Add({"", "Age", dftInteger, "", "", dskNone});
        setup.subjectFields.Add({"", "Height", dftReal, "", "", dskNone});
        setup.subjectFields.Add({"", "Born", dftDate, "", "", dskBirthdate});
        setup.subjectFields.Add({"", "Fee", dftCurrency, "", "", dskNone});
        setup.subjectFields.Add({"", "Paid", dftYesNo, "", "", dskNone});
        setup.subjectFields.Add({"", "Logo", dftGraphic, "x1", "x2", dskNone});
        setup.fileFields.Add({"", "School", dftText, "", "", dskNone});
        setup.folderFields.Add({"", "Teacher", dftText, "", "", dskNone});
        setup.subjectTags.tags[1].text = "@Lastname, @Firstname";
        // The 1 is useDefault. Setting it makes the image tags differ from a fresh set, and the
        // version 0x0200 expected of "@Details/@Attributes" depends on that.
        setup.imageTags.tags[2] = {1, "@no"};
        doc.Subjects().SetDetailSetup(setup);
    }

    // A job with a folder, a subject of every field type, links and notes.
    void FillJob(CTheDocument& doc)
    {
        // The access object hands out the document's own tables, so records and links are put in
        // directly.
        CTheDocumentTestAccess job(doc);
        const DetailFieldTable fields = doc.Subjects().GetSubjectFields();
        SubjectRecord subject;
        subject.id = "S1";
        subject.label = "Adams, Ann";
        // One value for each subject field, in the order in which NewJob adds the fields. The loop
        // below runs to the field count, so a field added there needs a value here at the same
        // position. CY counts ten-thousandths, which makes 125000 an amount of 12.5.
        const Variant values[] = {Variant("Adams"),
                                  Variant("Ann"),
                                  Variant(std::int32_t(12)),
                                  Variant(1.52),
                                  Variant::FromDate(41000.0),
                                  Variant::FromCy(CY{125000}),
                                  Variant(true),
                                  Variant("crest")};
        for (std::size_t i = 0; i < fields.GetCount(); ++i)
            subject.values.SetValue(fields.GetAt(i).id, values[i]);
        job.Subjects().AddSubject(subject);
        FolderRecord folder;
        folder.id = "F1";
        folder.name = "Class 1";
        folder.values.SetValue(doc.Subjects().GetFolderFields().GetAt(0).id, Variant("Ms Bell"));
        job.Folders().AddFolder(folder);
        // Link takes the owned object first and its owner second. An empty owner puts the folder
        // at the top level.
        job.FolderTree().Link("F1", "");
        // Membership of a folder and the home folder are kept in separate tables, so the subject
        // is linked in both.
        job.SubjectsFolderLinks().Link("S1", "F1");
        job.SubjectsHomeLinks().Link("S1", "F1");
        DetailValues fileValues;
        fileValues.SetValue(doc.Subjects().GetFileFields().GetAt(0).id, Variant("Hill School"));
        doc.Subjects().SetFileValues(fileValues);
        ImageRecord image;
        image.id = "I1";
        image.number = 1;
        image.file = "C:\\shots\\0001.jpg";
        image.text = "first";
        job.Images().Add(image);
        job.ImagesFolderLinks().Link("I1", "F1");
        Group group;
        group.design = "Class photo";
        job.Groups().SetGroup("G1", group);
        job.FolderGroupLinks().Link("G1", "F1");
        doc.SetNotes("Retake on Friday");
        doc.SetTemplateFolder("Groups\\2026");
    }

    // Opens m_File into doc, which must fail as an invalid or newer file;
    // the text of the failure.
    std::string FailedOpenText(CTheDocument& doc)
    {
        // Invalid and newer files share the code E_FILE_INVALID and differ only in their text, so
        // the text is returned for the caller to compare. If nothing is thrown, the failure is
        // recorded and the empty text makes the caller's comparison fail as well.
        try {
            doc.LoadJob(OpenJobFile(m_File), m_File, false);
            ADD_FAILURE() << "read did not fail";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_FILE_INVALID);
            return e.what();
        }
        return {};
    }

    // m_Dir must stay declared before m_File, whose initializer calls it. Both outlive the
    // documents of a test body, which are destroyed before the fixture.
    testsupport::TempDir m_Dir;
    std::string m_File = m_Dir.file("Spring.hvj");
};

} // namespace

// Round trip: save, load into a second document, compare the contents, save again and compare the
// raw streams. Comparing bytes also catches data that is read without error but written back
// differently.
TEST_F(DocumentFile, SavedJobReopensEqualAndSavesAgainByteIdentical)
{
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        FillJob(doc);
        doc.WriteJobFile();
    }
    // Added before the snapshot is taken, so that the comparison of stream counts further down
    // includes it.
    PutStream(m_File, "@Orders/@Table", OrdersTable());
    const auto first = AllStreams(m_File);

    CTheDocument doc;
    doc.LoadJob(OpenJobFile(m_File), m_File, false);
    EXPECT_TRUE(doc.IsOpen());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetNotes(), "Retake on Friday");
    EXPECT_EQ(doc.GetTemplateFolder(), "Groups\\2026");
    EXPECT_EQ(doc.GetOpenCounter(), 1u);
    EXPECT_EQ(doc.Subjects().GetSubjectLastName("S1"), "Adams");
    EXPECT_EQ(doc.Subjects().GetSubjectHomeFolder("S1"), "F1");
    // A person's id read is held once: by the record, the links naming the
    // person and the list of all people's ids.
    const IdText& id = doc.Subjects().GetSubjectsList().GetSubject("S1").id;
    EXPECT_TRUE(
        id.SharesBlockWith(doc.Subjects().GetSubjectsHomeLinks().OwnerOf().find("S1")->first));
    EXPECT_TRUE(id.SharesBlockWith(doc.Subjects().GetAllSubjectIds().front()));
    EXPECT_EQ(doc.Subjects().GetFolderName("F1"), "Class 1");
    EXPECT_EQ(doc.Subjects().GetSubjectFields().GetCount(), 8u);
    EXPECT_EQ(doc.Subjects().GetSubjectTagSet().tags[1].text, "@Lastname, @Firstname");
    EXPECT_EQ(doc.Subjects().GetImageTagSet().tags[2].useDefault, 1);
    // "@School" is a field of the job file and not of the folder, so expanding it for F1 has to
    // reach the values set with SetFileValues.
    EXPECT_EQ(CFolderInfoSource(&doc.Subjects(), "F1").Expand("@School"), "Hill School");
    // The 5 comes from the table put into "@Orders"; an ID without an order gives 0 and no error.
    EXPECT_EQ(doc.GetOrderedCopies("S1"), 5);
    EXPECT_EQ(doc.GetOrderedCopies("S2"), 0);
    ASSERT_EQ(doc.Images().GetImagesList().GetCount(), 1);
    EXPECT_EQ(doc.Images().GetImagesList().GetAt(0).file, "C:\\shots\\0001.jpg");
    EXPECT_EQ(doc.Subjects().GetImagesFolderLinks().GetOwner("I1"), "F1");
    ASSERT_TRUE(doc.GetGroupsList().HasGroup("G1"));
    EXPECT_EQ(doc.GetGroupsList().GetGroup("G1").design, "Class photo");
    EXPECT_EQ(doc.GetLatestUsage().m_AppTitle, "Clasmont");
    EXPECT_EQ(doc.GetLatestUsage().m_ProductVersion, UsageRecord::BuildVersion());

    doc.WriteJobFile();
    doc.ClearJob();
    const auto second = AllStreams(m_File);
    // Equal counts, together with every first path being found in the second set, mean that both
    // saves hold exactly the same streams.
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [path, bytes] : first) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(second.count(path));
        // Each save puts a new latest record with its own m_SavedAt into "@Usage", so those bytes
        // may differ.
        if (path != "@Usage") {
            EXPECT_EQ(second.at(path), bytes);
        }
    }
    // The orders are never written, and stay.
    EXPECT_EQ(second.at("@Orders/@Table"), OrdersTable());
}

// Optional parts are left out when there is nothing to store, while the elements listed here are
// written even for an empty job.
TEST_F(DocumentFile, NewJobWithUntouchedNotesHasNoNotesStream)
{
    CTheDocument doc;
    NewJob(doc, m_File);
    doc.WriteJobFile();
    doc.ClearJob();
    const auto streams = AllStreams(m_File);
    EXPECT_FALSE(streams.count("@Notes"));
    for (const char* name :
         {"@Header", "@Usage", "@Attributes", "@Details/@Attributes", "@Details/@File",
          "@Details/@Folders/@List", "@Details/@Subjects/@List"})
        EXPECT_TRUE(streams.count(name)) << name;
    // Link tables that never had a link leave no stream.
    EXPECT_FALSE(streams.count("@Details/@Folders/@Links"));
}

// Lists the file with a Python library that shares no code with the program, which shows that the
// container and the element names are readable elsewhere. The machine needs /usr/bin/python3 with
// olefile installed.
TEST_F(DocumentFile, OutsideReaderListsTheElements)
{
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        FillJob(doc);
        doc.WriteJobFile();
    }
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import olefile,sys\n"
                  "f=olefile.OleFileIO(sys.argv[1])\n"
                  "print('\\n'.join(sorted('/'.join(e) for e in f.listdir(streams=True, "
                  "storages=True))))",
                  QString::fromStdString(m_File)});
    // Also false when Python cannot be started, so the exit code is looked at only for a process
    // that ran to its end within 30 seconds.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The output ends with a line break, which adds an empty last entry to the list. The checks
    // only ask whether a name is contained, so it does no harm.
    const QStringList names = QString::fromUtf8(python.readAllStandardOutput()).split('\n');
    for (const char* name :
         {"@Header", "@Usage", "@Attributes", "@Notes", "@Details", "@Details/@Attributes",
          "@Details/@File", "@Details/@Folders", "@Details/@Folders/@List",
          "@Details/@Folders/@Links", "@Details/@Folders/@Links#Subjects",
          "@Details/@Folders/@Links#SubjectsHome", "@Details/@Subjects/@List"})
        EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(DocumentFile, RootStreamBytes)
{
    CTheDocument doc;
    NewJob(doc, m_File);
    doc.WriteJobFile();
    // These values are taken before ClearJob because the expected streams are built from them
    // afterwards.
    const GUID id = doc.GetJobId();
    const AspectRatios ratios = doc.GetAspectRatios();
    const std::uint32_t draft = doc.GetDraftImageBudget();
    doc.ClearJob();
    const auto streams = AllStreams(m_File);

    // The header starts with six bytes of magic, its closing zero included. The version word
    // follows at offset 6 and the job ID at offset 8. Tests that patch "@Header" rely on these
    // offsets, for example offset 7 for the major version.
    const Bytes header = Record([&](mzr::Archive& ar) {
        ar.Write("@hvj@\0", 6);
        WriteArchiveWord(ar, 0x0100);
        WriteArchiveGuid(ar, id);
        ar.WriteValue(std::uint16_t(0));
        WriteArchiveString(ar, "");
        ar.WriteValue(std::uint32_t(1));
    });
    EXPECT_EQ(streams.at("@Header"), header);
    // The expected header above was made with WriteArchiveGuid, so it would not show a wrong byte
    // order in that function. This compares the first four ID bytes directly, lowest byte of Data1
    // first.
    EXPECT_EQ(Bytes(header.begin() + 8, header.begin() + 12),
              Bytes({std::uint8_t(id.Data1), std::uint8_t(id.Data1 >> 8),
                     std::uint8_t(id.Data1 >> 16), std::uint8_t(id.Data1 >> 24)}));

    // With no template folder and no primary image flag the stream has its plain form, version
    // 0x0100.
    const Bytes attributes = Record([&](mzr::Archive& ar) {
        WriteArchiveWord(ar, 0x0100);
        ar.WriteValue(std::uint8_t(0));
        ar.WriteValue(std::uint32_t(0));
        ar.WriteValue(draft);
        WriteAspectRatios(ar, ratios);
    });
    EXPECT_EQ(streams.at("@Attributes"), attributes);

    // Version, then the first and the latest record, each with its version.
    const Bytes& usage = streams.at("@Usage");
    // Only the version words are compared, since the records hold the time and the user of the
    // save. Words are stored low byte first: bytes 0 and 1 give 0x0100, and byte 3 is the major
    // version of the first record.
    ASSERT_GE(usage.size(), 6u);
    EXPECT_EQ(usage[0], 0x00);
    EXPECT_EQ(usage[1], 0x01);
    EXPECT_EQ(usage[3], 0x01);

    // The setup of these tests changes an image tag, so the image tags are
    // written: version 0x0200.
    EXPECT_EQ(streams.at("@Details/@Attributes")[1], 0x02) << "image tags were set";
}

// The version word of "@Attributes" tells which layout follows and also carries a flag. A template
// folder needs the 0x0300 layout, and bit 0 says that the primary image comes first, so both
// together give 0x0301.
TEST_F(DocumentFile, AttributesVersionFollowsTheTexts)
{
    struct Case
    {
        const char* name;
        std::string templateFolder;
        bool primaryFirst;
        std::uint16_t version;
    };
    const Case cases[] = {
        {"plain", "", false, 0x0100},
        {"primary image first", "", true, 0x0101},
        {"template folder without workspace", "T", false, 0x0300},
        {"template folder and primary", "T", true, 0x0301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.primaryFirst) {
            // The flag comes from a stored file: write one with bit 0 set.
            CTheDocument maker;
            NewJob(maker, m_File);
            maker.WriteJobFile();
            maker.ClearJob();
            auto attributes = AllStreams(m_File).at("@Attributes");
            // Byte 0 is the low byte of the version word, so this turns 0x0100 into 0x0101.
            attributes[0] |= 1;
            PutStream(m_File, "@Attributes", attributes);
        }
        CTheDocument doc;
        // The flag reaches the document only by loading, so these cases open the patched file. The
        // others start again with a file that replaces the one of the previous case.
        if (c.primaryFirst)
            doc.LoadJob(OpenJobFile(m_File), m_File, false);
        else
            NewJob(doc, m_File);
        EXPECT_EQ(doc.IsPrimaryImageFirst(), c.primaryFirst);
        doc.SetTemplateFolder(c.templateFolder);
        doc.WriteJobFile();
        doc.ClearJob();
        const Bytes attributes = AllStreams(m_File).at("@Attributes");
        // The shift binds tighter than the or: bytes 0x01 and 0x03 give 0x01 | 0x0300, which is
        // 0x0301.
        EXPECT_EQ(attributes[0] | attributes[1] << 8, c.version);
        if (c.version >= 0x0300) {
            // Workspace code and second text empty, then the third text, the
            // folder and the spare text.
            EXPECT_EQ(attributes[2], 0);
            EXPECT_EQ(attributes[3], 0);
            EXPECT_EQ(attributes[4], 0);
            EXPECT_EQ(attributes[5], 1);
            EXPECT_EQ(attributes[6], 'T');
        }
    }
}

// Fixes the order in which the parts of a job are handled. The two lists differ in that "@Orders"
// is read but not written, and in that writing ends with the commit, before which nothing is kept
// in the transacted file.
TEST_F(DocumentFile, ReadAndWriteOrders)
{
    EXPECT_EQ(ReadOrder(),
              (std::vector<std::string>{"@Header", "@Usage", "@Attributes", "@Images-Group",
                                        "@Details", "@Notes", "@Graphics", "@Masks", "@Backgrounds",
                                        "@Orders", "#Group", "@ICM"}));
    EXPECT_EQ(WriteOrder(),
              (std::vector<std::string>{"@Header", "@Usage", "@Attributes", "@Images-Group",
                                        "@Details", "@Notes", "@Graphics", "@Masks", "@Backgrounds",
                                        "#Group", "@ICM", "Commit"}));
}

// A part that is absent from the file leaves the document as it was before the load, so values set
// beforehand must survive. The last part checks that saving such a job supplies usage records
// again.
TEST_F(DocumentFile, MissingOptionalElementsKeepDefaults)
{
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        FillJob(doc);
        doc.WriteJobFile();
    }
    for (const char* name : {"@Usage", "@Attributes", "@Notes"})
        RemoveElement(m_File, name);
    // The "@Orders" storage now exists without its "@Table". That must count as no orders and must
    // not fail the load.
    PutStream(m_File, "@Orders/@Other", {1, 2});

    CTheDocument doc;
    // Set before LoadJob on purpose, to show that loading does not reset them. The budget is the
    // first value times 1024: 7 gives 7168.
    doc.ApplyProperties({7, 9});
    doc.SetTemplateFolder("kept");
    doc.LoadJob(OpenJobFile(m_File), m_File, false);
    EXPECT_EQ(doc.GetTemplateFolder(), "kept");
    EXPECT_EQ(doc.GetFinalImageBudget(), 7u * 1024);
    EXPECT_EQ(doc.GetNotes(), "");
    EXPECT_TRUE(doc.GetFirstUsage().m_Unset);
    EXPECT_EQ(doc.GetOrderedCopies("S1"), 0);
    EXPECT_EQ(doc.Subjects().GetSubjectLastName("S1"), "Adams");

    // Without "@Usage" the first record becomes the latest one.
    doc.WriteJobFile();
    EXPECT_FALSE(doc.GetFirstUsage().m_Unset);
    EXPECT_EQ(doc.GetFirstUsage().m_SavedAt, doc.GetLatestUsage().m_SavedAt);
    EXPECT_EQ(doc.GetFirstUsage().m_UserName, doc.GetLatestUsage().m_UserName);
    doc.ClearJob();
    EXPECT_FALSE(AllStreams(m_File).count("@Notes"));
    // Saving leaves a stream it does not write itself in place.
    EXPECT_TRUE(AllStreams(m_File).count("@Orders/@Other"));
}

// Each case stores a full job, damages one stream and expects the load to fail with the right
// message and to leave nothing behind. The stream read decides how much of the job is already in
// memory: "@Orders" and "#Group" come after the details and images, so their cases show that those
// are cleared again.
TEST_F(DocumentFile, ReadFailuresGiveTheMessagesAndClearTheJob)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> damage;
        UINT message;
        // What is wrong, after the message, where the reader says.
        const char* detail = nullptr;
    };
    // Returns a function that overwrites one byte. Offset 1 is the high byte of a leading version
    // word, that is the major version; at() throws if the stream is too short for the offset.
    auto patch = [](const char* stream, std::size_t at, std::uint8_t value) {
        return [=](const std::string& file) {
            // A copy is needed, because the map returned by AllStreams is gone at the end of the
            // statement.
            auto bytes = AllStreams(file).at(stream);
            bytes.at(at) = value;
            PutStream(file, stream, bytes);
        };
    };
    auto cut = [](const char* stream, std::size_t keep) {
        return [=](const std::string& file) {
            auto bytes = AllStreams(file).at(stream);
            // The length to keep must be below the stored one, as resize would otherwise append
            // zeros and not shorten the stream.
            bytes.resize(keep);
            PutStream(file, stream, bytes);
        };
    };
    // A list stream holding one record twice.
    auto twice = [](const char* stream, std::function<void(mzr::Archive&)> record) {
        return [=](const std::string& file) {
            // Replaces the whole list, so the records of FillJob are gone and the repeated ID can
            // only clash with itself. The prefix is two version words and a count of four bytes,
            // eight bytes before the first record.
            PutStream(file, stream, Record([&](mzr::Archive& ar) {
                          WriteArchiveWord(ar, 0x0100);
                          WriteArchiveWord(ar, 0x0100);
                          ar.WriteValue(std::uint32_t(2));
                          record(ar);
                          record(ar);
                      }));
        };
    };
    auto subject = [](mzr::Archive& ar) {
        SubjectRecord record;
        record.id = "S7";
        WriteSubjectRecord(ar, record);
    };
    auto folder = [](mzr::Archive& ar) {
        FolderRecord record;
        record.id = "F7";
        WriteFolderRecord(ar, record);
    };
    // The cut lengths end inside a value. 20 bytes of header stop within the ID, which covers
    // bytes 8 to 23; 7 bytes of the folders list stop within the count at bytes 4 to 7; 1 byte of
    // notes is half a version word. For "@Attributes", FillJob's template folder gives the 0x0300
    // layout, so 5 bytes stop just before the folder's length. A newer major is one above the
    // highest that is still read, such as 0x03 for details, where 0x02 is current.
    const Case cases[] = {
        {"no header", [](const std::string& f) { RemoveElement(f, "@Header"); }, IDS_FILE_INVALID},
        {"wrong magic", patch("@Header", 1, 'X'), IDS_FILE_INVALID},
        {"header of a newer major", patch("@Header", 7, 0x03), IDS_FILE_NEWER},
        {"short header", cut("@Header", 20), IDS_FILE_INVALID},
        {"usage of a newer major", patch("@Usage", 1, 0x02), IDS_FILE_NEWER},
        {"attributes of a newer major", patch("@Attributes", 1, 0x04), IDS_FILE_NEWER},
        {"short attributes", cut("@Attributes", 5), IDS_FILE_INVALID},
        {"details of a newer major", patch("@Details/@Attributes", 1, 0x03), IDS_FILE_NEWER},
        {"short folders list", cut("@Details/@Folders/@List", 7), IDS_FILE_INVALID},
        {"link stream of a newer major", patch("@Details/@Folders/@Links", 1, 0x02),
         IDS_FILE_NEWER},
        {"notes of a newer major", patch("@Notes", 1, 0x02), IDS_FILE_NEWER},
        {"images list of a newer major", patch("@Images-Group/@List", 1, 0x02), IDS_FILE_NEWER},
        {"short images list", cut("@Images-Group/@List", 9), IDS_FILE_INVALID},
        {"groups of a newer major", patch("#Group/@List", 1, 0x02), IDS_FILE_NEWER},
        {"short notes", cut("@Notes", 1), IDS_FILE_INVALID},
        {"orders of a newer major",
         [](const std::string& f) {
             auto table = OrdersTable();
             table[1] = 2;
             PutStream(f, "@Orders/@Table", table);
         },
         IDS_FILE_NEWER},
        // Two records under one ID could not both be reached.
        {"subjects repeat an ID", twice("@Details/@Subjects/@List", subject), IDS_FILE_INVALID,
         "More than one subject has the ID S7."},
        {"folders repeat an ID", twice("@Details/@Folders/@List", folder), IDS_FILE_INVALID,
         "More than one folder has the ID F7."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CTheDocument maker;
            NewJob(maker, m_File);
            FillJob(maker);
            maker.WriteJobFile();
        }
        c.damage(m_File);
        CTheDocument doc;
        EXPECT_EQ(FailedOpenText(doc),
                  LoadString(c.message) + (c.detail ? std::string(" ") + c.detail : ""));
        // From here on the document must look as if it had never been given a file, whichever part
        // failed.
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_EQ(doc.GetRootStorage(), nullptr);
        EXPECT_EQ(doc.GetJobPath(), "");
        EXPECT_EQ(doc.GetNotes(), "");
        EXPECT_EQ(doc.Subjects().GetSubjectsList().GetCount(), 0);
        EXPECT_EQ(doc.Subjects().GetFoldersList().GetCount(), 0);
        EXPECT_EQ(doc.Subjects().GetSubjectFields().GetCount(), 0u);
        EXPECT_EQ(doc.GetOrderedCopies("S1"), 0);
        EXPECT_EQ(doc.Images().GetImagesList().GetCount(), 0);
        EXPECT_TRUE(doc.GetGroupsList().GetGroups().empty());
        EXPECT_FALSE(doc.IsModified());
    }
}

// What a job's values take from memory is bounded by the size of its file:
// arrays stored with their bounds only cost a few bytes each in the file, so
// a small file holding several large ones is refused as invalid before it
// takes their memory.
TEST_F(DocumentFile, ValuesNeedingMoreMemoryThanTheFileCanHoldAreRefused)
{
    // Element count of one array. With a Variant of 16 bytes, for example, an array takes 4 MiB
    // and all eight take 32 MiB.
    constexpr ULONG kElements = 1u << 18;
    constexpr int kArrays = 8;
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        DetailValues values;
        for (int i = 0; i < kArrays; ++i)
            values.SetValue("A" + std::to_string(i),
                            Variant::FromArray(SafeArray::Vector(VT_VARIANT, 0, kElements)));
        doc.Subjects().SetFileValues(values);
        doc.WriteJobFile();
    }
    const auto size = std::uint64_t(QFileInfo(QString::fromStdString(m_File)).size());
    // The limit is derived from the size of the file just written, so it is computed here and not
    // fixed as a number.
    const std::uint64_t limit = mzr::ReadBudget::ForInputOf(size).GetLimit();
    const std::uint64_t perArray = std::uint64_t(kElements) * sizeof(Variant);
    // These two checks keep the test meaningful. If one array alone passed the limit, the refusal
    // would not show that the memory of several values is added up; if all of them fitted, there
    // would be no refusal at all.
    ASSERT_LT(perArray, limit) << "each array alone fits";
    ASSERT_GT(perArray * kArrays, limit) << "all of them do not";

    CTheDocument doc;
    EXPECT_EQ(FailedOpenText(doc), LoadString(IDS_FILE_INVALID));
    EXPECT_FALSE(doc.IsOpen());
}

// The bound leaves room for every job the program writes, also one of many
// small records (the most memory per stored byte) and arrays of numbers.
TEST_F(DocumentFile, ABigJobStillOpens)
{
    constexpr int kSubjects = 20000;
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        FillJob(doc);
        const std::string lastname = doc.Subjects().GetSubjectFields().GetAt(0).id;
        CTheDocumentTestAccess job(doc);
        for (int i = 0; i < kSubjects; ++i) {
            SubjectRecord subject;
            // Plain numbers as IDs cannot clash with the S1 that FillJob has added.
            subject.id = std::to_string(i);
            // Odd subjects hold one short name and even ones no value at all, so both kinds of
            // very small record are covered.
            if (i % 2)
                subject.values.SetValue(lastname, Variant("x"));
            job.Subjects().AddSubject(subject);
            job.SubjectsFolderLinks().Link(subject.id, "F1");
        }
        // Starts from the present values because SetFileValues is given the complete set; the
        // school name of FillJob stays in it.
        DetailValues values = doc.Subjects().GetFileValues();
        // About a million doubles, 8 MiB of data in a single value.
        values.SetValue("N", Variant::FromArray(SafeArray::Vector(VT_R8, 0, 1u << 20)));
        values.SetValue("V", Variant::FromArray(SafeArray::Vector(VT_VARIANT, 0, 1000)));
        doc.Subjects().SetFileValues(values);
        doc.WriteJobFile();
    }
    CTheDocument doc;
    doc.LoadJob(OpenJobFile(m_File), m_File, false);
    // The added subjects and S1 of FillJob: 20001.
    EXPECT_EQ(doc.Subjects().GetSubjectsList().GetCount(), kSubjects + 1);
    EXPECT_EQ(doc.Subjects().GetFileValues().GetValue("N").parray()->ElementCount(), 1u << 20);
}

TEST_F(DocumentFile, LinksToMissingImagesAndFoldersAreDropped)
{
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        FillJob(doc);
        CTheDocumentTestAccess job(doc);
        job.ImagesFolderLinks().Link("I9", "F1"); // no such image
        // An image has one owner, so this moves I1 away from F1. After the load neither image may
        // have a folder left; I1 does not fall back to F1.
        job.ImagesFolderLinks().Link("I1", "F9"); // no such folder
        doc.WriteJobFile();
    }
    CTheDocument doc;
    doc.LoadJob(OpenJobFile(m_File), m_File, false);
    EXPECT_EQ(doc.Subjects().GetImagesFolderLinks().GetOwner("I9"), "");
    EXPECT_EQ(doc.Subjects().GetImagesFolderLinks().GetOwner("I1"), "");
    EXPECT_EQ(doc.Subjects().GetImagesFolderLinks().GetOwners().GetCount(), 0u);
}

// A groups list of version 0x0100 is converted on load so that no folder holds more than one
// group. F1 gets two groups here and F2 one, which covers both ways of the conversion: new folders
// for several groups, renaming for a single one.
TEST_F(DocumentFile, GroupsOfOldJobsGetFoldersOfTheirOwn)
{
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        FillJob(doc);
        CTheDocumentTestAccess job(doc);
        FolderRecord second;
        second.id = "F2";
        second.name = "Class 2";
        job.Folders().AddFolder(second);
        job.FolderTree().Link("F2", "");
        Group a, b, team;
        a.name = "Front";
        b.name = "Back";
        team.name = "Team";
        // Replaces the G1 of FillJob, whose link to F1 remains. With G2 linked below, F1 then owns
        // two groups.
        job.Groups().SetGroup("G1", a);
        job.Groups().SetGroup("G2", b);
        job.Groups().SetGroup("G3", team);
        job.FolderGroupLinks().Link("G2", "F1");
        job.FolderGroupLinks().Link("G3", "F2");
        doc.WriteJobFile();
    }
    auto list = AllStreams(m_File).at("#Group/@List");
    list[0] = 0x00; // as written before groups had folders: 0x0100
    PutStream(m_File, "#Group/@List", list);

    CTheDocument doc;
    doc.LoadJob(OpenJobFile(m_File), m_File, false);
    // F1 held two groups: each has a new folder beside F1, named after it.
    const std::string f1 = doc.Subjects().GetFolderGroupLinks().GetOwner("G1");
    const std::string f2 = doc.Subjects().GetFolderGroupLinks().GetOwner("G2");
    ASSERT_NE(f1, "F1");
    ASSERT_NE(f2, "F1");
    EXPECT_EQ(doc.Subjects().GetFolderName(f1), "Front");
    EXPECT_EQ(doc.Subjects().GetFolderName(f2), "Back");
    // An empty parent is what F1 has too, so the new folder stands beside F1 and not inside it.
    EXPECT_EQ(doc.Subjects().GetParentFolder(f1), "");
    EXPECT_EQ(doc.Subjects().GetFolderName("F1"), "Class 1");
    // F2 held one group: the folder takes its name.
    EXPECT_EQ(doc.Subjects().GetFolderGroupLinks().GetOwner("G3"), "F2");
    EXPECT_EQ(doc.Subjects().GetFolderName("F2"), "Team");
    // The names have moved to the folders, so the groups must not keep a second copy.
    for (const char* id : {"G1", "G2", "G3"})
        EXPECT_EQ(doc.GetGroupsList().GetGroup(id).name, "") << id;
}

// An old job whose folder-groups links name a group the list does not hold
// cannot be converted: the open fails as the groups list refuses the ID, and
// no folder is made or renamed on the way.
TEST_F(DocumentFile, OldGroupsLinkedToAMissingGroupFailTheOpen)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> linkedToF1;
    };
    // The first case would take the path that renames F1, the second the path that makes a folder
    // for each group. In the second, G1 exists and could be converted by itself, yet the open
    // still has to fail.
    const Case cases[] = {
        {"the folder's only group", {"G9"}},
        {"one of the folder's groups", {"G1", "G9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CTheDocument doc;
            NewJob(doc, m_File);
            FillJob(doc);
            CTheDocumentTestAccess job(doc);
            Group front;
            front.name = "Front";
            job.Groups().SetGroup("G1", front);
            // Removes the link from G1 to F1 made by FillJob, so that F1 owns just the groups
            // listed in the case.
            job.FolderGroupLinks().UnlinkOwner("F1");
            for (const char* group : c.linkedToF1)
                job.FolderGroupLinks().Link(group, "F1");
            doc.WriteJobFile();
        }
        auto list = AllStreams(m_File).at("#Group/@List");
        list[0] = 0x00;
        PutStream(m_File, "#Group/@List", list);

        CTheDocument doc;
        // FailedOpenText does not fit here: this failure carries E_INVALIDARG and not
        // E_FILE_INVALID.
        try {
            doc.LoadJob(OpenJobFile(m_File), m_File, false);
            ADD_FAILURE() << "open did not fail";
        } catch (const CMyException& e) {
            EXPECT_EQ(e.GetCode(), E_INVALIDARG);
        }
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_EQ(doc.Subjects().GetFoldersList().GetCount(), 0);
    }
}

// Headers of major version 2 have four more bytes between the version and the job ID. A reader
// that took them for part of the ID would get 0xDDCCBBAA as Data1, so comparing the ID is enough
// to show the skip.
TEST_F(DocumentFile, HeaderOfMajorTwoSkipsItsExtraValue)
{
    GUID id;
    {
        CTheDocument maker;
        NewJob(maker, m_File);
        maker.WriteJobFile();
        id = maker.GetJobId();
    }
    auto header = AllStreams(m_File).at("@Header");
    header[7] = 0x02;
    header.insert(header.begin() + 8, {0xAA, 0xBB, 0xCC, 0xDD});
    PutStream(m_File, "@Header", header);
    CTheDocument doc;
    doc.LoadJob(OpenJobFile(m_File), m_File, false);
    EXPECT_EQ(doc.GetJobId(), id);
}

// Opening elements that exist works in a read-only job, while asking to create one fails as not
// found. A null parent stands for the job's root in both calls.
TEST_F(DocumentFile, ChildElementsOfAReadOnlyJob)
{
    {
        CTheDocument maker;
        NewJob(maker, m_File);
        maker.WriteJobFile();
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(
        StgOpenStorage(m_File, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, root.put()),
        S_OK);
    CTheDocument doc;
    doc.LoadJob(root, m_File, true);
    EXPECT_TRUE(doc.IsReadOnly());
    EXPECT_TRUE(doc.OpenChildStream(nullptr, "@Header", false));
    try {
        // The true asks for the storage to be created if it is absent, which a read-only job must
        // refuse.
        doc.OpenChildStorage(nullptr, "@Absent", true);
        ADD_FAILURE() << "created in a read-only job";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), STG_E_FILENOTFOUND);
        // The error text has to keep this location mark.
        EXPECT_NE(std::string(e.what()).find("DocumentFile(2034)"), std::string::npos);
    }
    // This free function knows no document, so null is not the root here: there is nothing to
    // destroy, which is reported as S_FALSE and not as an error.
    EXPECT_EQ(DestroyStorageElement(nullptr, "@Notes"), S_FALSE);
}

TEST_F(DocumentFile, NotesUsageAndDetailVersions)
{
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        doc.SetNotes("ab");
        doc.WriteJobFile();
    }
    auto streams = AllStreams(m_File);
    EXPECT_EQ(streams.at("@Notes"), Record([](mzr::Archive& ar) {
                  WriteArchiveWord(ar, 0x0100);
                  WriteArchiveString(ar, "ab");
              }));

    // A longer "@Usage" from another writer: the next save overwrites its
    // start and leaves the rest, which the reader ignores.
    Bytes usage = streams.at("@Usage");
    const std::size_t written = usage.size();
    // The filler value 0xEE makes it visible afterwards whether the tail was left alone.
    usage.resize(written + 40, 0xEE);
    PutStream(m_File, "@Usage", usage);

    // Detail attributes of minor versions other than 0 are read.
    for (std::uint8_t minor : {0xFF, 0x00}) {
        SCOPED_TRACE(int(minor));
        // Read again in each pass, since the save at the end of the previous pass has rewritten
        // the stream.
        auto details = AllStreams(m_File).at("@Details/@Attributes");
        details[0] = minor;
        PutStream(m_File, "@Details/@Attributes", details);
        CTheDocument doc;
        doc.LoadJob(OpenJobFile(m_File), m_File, false);
        EXPECT_EQ(doc.Subjects().GetImageTagSet().tags[2].useDefault, 1);
        EXPECT_EQ(doc.GetNotes(), "ab");
        EXPECT_FALSE(doc.GetFirstUsage().m_Unset);
        doc.WriteJobFile();
    }
    streams = AllStreams(m_File);
    // Two saves have gone over the stream by now, and neither may have shortened or extended it.
    ASSERT_EQ(streams.at("@Usage").size(), written + 40);
    EXPECT_EQ(streams.at("@Usage").back(), 0xEE);
    // Image tags differ from a fresh set: version 0x0200.
    EXPECT_EQ(streams.at("@Details/@Attributes")[0], 0x00);
    EXPECT_EQ(streams.at("@Details/@Attributes")[1], 0x02);
}

TEST_F(DocumentFile, FieldsStoredWithoutIdGetANewOneAtEachLoad)
{
    // Written by another program: an image field without an identifier.
    Bytes attributes;
    {
        CTheDocument doc;
        NewJob(doc, m_File);
        doc.WriteJobFile();
        DetailFieldTable images;
        images.Add({"", "Pose", dftText, "", "", dskNone});
        // Follows the order of the version 0x0100 layout: tables for file, folder, subject and
        // image fields, then the tag sets of folders and subjects. Image tags have no place in it.
        // It is recorded while the document is still alive, because the tables are taken from it.
        attributes = Record([&](mzr::Archive& ar) {
            WriteArchiveWord(ar, 0x0100);
            WriteDetailFieldTable(ar, doc.Subjects().GetFileFields());
            WriteDetailFieldTable(ar, doc.Subjects().GetFolderFields());
            WriteDetailFieldTable(ar, doc.Subjects().GetSubjectFields());
            WriteDetailFieldTable(ar, images);
            WriteDetailTagSet(ar, doc.Subjects().GetFolderTagSet());
            WriteDetailTagSet(ar, doc.Subjects().GetSubjectTagSet());
        });
    }
    PutStream(m_File, "@Details/@Attributes", attributes);
    std::string ids[2];
    // Loads the same file twice without saving, so an ID made up during the first load cannot be
    // found by the second.
    for (std::string& id : ids) {
        CTheDocument doc;
        doc.LoadJob(OpenJobFile(m_File), m_File, false);
        ASSERT_EQ(doc.Subjects().GetImageFields().GetCount(), 1u);
        id = doc.Subjects().GetImageFields().GetAt(0).id;
        EXPECT_EQ(id.size(), 25u);
        // Giving out an ID during a load does not count as a change by the user.
        EXPECT_FALSE(doc.IsModified());
    }
    EXPECT_NE(ids[0], ids[1]);
}

// A table that was stored once has to be written again after it is emptied; leaving it out would
// keep the old links in the file, and they would return at the next load.
TEST_F(DocumentFile, EmptiedLinkTableIsRewrittenEmpty)
{
    CTheDocument doc;
    NewJob(doc, m_File);
    FillJob(doc);
    doc.WriteJobFile();
    CTheDocumentTestAccess(doc).SubjectsHomeLinks().RemoveAll();
    doc.WriteJobFile();
    doc.ClearJob();
    const auto streams = AllStreams(m_File);
    const Bytes empty = Record([](mzr::Archive& ar) {
        WriteArchiveWord(ar, 0x0100);
        WriteObjectLinksOneMany(ar, CObjectLinksOneMany{});
    });
    EXPECT_EQ(streams.at("@Details/@Folders/@Links#SubjectsHome"), empty);
    // This table never held a link, so it has no stream, unlike the emptied one.
    EXPECT_FALSE(streams.count("@Details/@Folders/@Links#Composites"));
}
