/*
 * Checks how a job's stored colour space travels from the document to the cache. PutIcm stores a
 * four-byte code, followed by profile bytes when the code is -2; iccDocReader reads those bytes
 * back, and IcmDocument offers code and bytes to IcmCache. The later tests follow the document's
 * life: making a source starts IcmManager's following, closing the job releases its spaces, and
 * destroying the document ends the following.
 */
#include "Velmor/render/IcmDocument.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/render/IcmCache.h"
#include "Velmor/render/IcmManager.h"

#include "IcmJobFixture.h"

#include <cstring>
#include <string>

namespace {

using icmtest::Code;
constexpr HRESULT kInvalidColorSpace = MakeHResult(0x80070903);

std::string ProfileBytes()
{
    return icmtest::ProfileBytes("Job sRGB");
}

using IcmDocumentTest = icmtest::JobFixture;

TEST_F(IcmDocumentTest, ReaderCollectsTheEmbeddedProfile)
{
    const std::string profile = ProfileBytes();
    PutIcm(Code(-2) + profile);
    iccDocReader reader(m_Doc, -1);
    icm::IccDescriptionReader visitor;
    EXPECT_GE(icm::ReadIccProfile(reader, visitor), 0);
    EXPECT_EQ(visitor.GetText(icm::IccDescriptionReader::Description), "Job sRGB");
    // The size leaves out the four bytes of the code stored in front of the profile.
    EXPECT_EQ(reader.Size(), profile.size());

    // A pointer into the bytes held, or a copy; nothing beyond them.
    void* held = nullptr;
    // Offset 36 is where an ICC header keeps its 'acsp' signature.
    ASSERT_EQ(reader.Read(36, held, 4), 0);
    EXPECT_EQ(std::memcmp(held, "acsp", 4), 0);
    char copy[4] = {};
    void* into = copy;
    ASSERT_EQ(reader.Read(36, into, 4), 0);
    EXPECT_EQ(std::memcmp(copy, "acsp", 4), 0);
    void* none = nullptr;
    // Four bytes from size - 3 end one byte past the profile, so the read is refused; reading
    // exactly the whole size is allowed.
    EXPECT_EQ(reader.Read(unsigned(profile.size()) - 3, none, 4), -2);
    EXPECT_EQ(reader.Read(0, none, unsigned(profile.size())), 0);
}

TEST_F(IcmDocumentTest, ReaderFailsWithoutAnEmbeddedProfile)
{
    PutIcm(Code(5));
    iccDocReader reader(m_Doc, -1);
    void* buffer = nullptr;
    // -1 means there is no profile at all, unlike the -2 for a range beyond its end.
    EXPECT_EQ(reader.Read(0, buffer, 128), -1);
    icm::IccDescriptionReader visitor;
    EXPECT_EQ(icm::ReadIccProfile(reader, visitor), -1);
}

TEST_F(IcmDocumentTest, CacheTakesTheJobsSpaceFromTheDocument)
{
    // space is the cache's answer and written the source's own answer when asked for bytes. A
    // named space therefore succeeds in the first and fails in the second, having no bytes to
    // give.
    const struct
    {
        const char* name;
        std::string stored;
        HRESULT space;
        bool made;
        HRESULT written;
    } cases[] = {
        {"a named space", Code(5), S_OK, true, E_UNEXPECTED},
        {"an embedded profile", Code(-2) + ProfileBytes(), S_OK, true, S_OK},
        {"no space", Code(-1), S_FALSE, false, E_UNEXPECTED},
        {"an unknown code", Code(0), kInvalidColorSpace, false, E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutIcm(c.stored);
        // The cache remembers the answer for key 0, so without this the next case would get the
        // previous one's space.
        m_Cache.ReleaseDocumentSpaces(0);
        IcmDocument source(m_Doc, -1, m_Cache);
        EXPECT_EQ(source.GetKey(), 0);
        EXPECT_EQ(source.GetSelector(), -1);
        IcmColorSpace space = nullptr;
        EXPECT_EQ(m_Cache.GetDocumentSpace(source, 1, space), c.space);
        EXPECT_EQ(space != nullptr, c.made);

        std::vector<std::uint8_t> bytes;
        struct Writer : ProfileWriter
        {
            std::vector<std::uint8_t>& bytes;
            explicit Writer(std::vector<std::uint8_t>& b) : bytes(b) {}
            HRESULT Write(const void* data, std::uint32_t size) override
            {
                const auto* p = static_cast<const std::uint8_t*>(data);
                // Appends, so the profile may arrive in one piece or several.
                bytes.insert(bytes.end(), p, p + size);
                return S_OK;
            }
        } writer(bytes);
        EXPECT_EQ(source.WriteProfile(writer), c.written);
        if (c.written == S_OK) {
            // Skips the four-byte code to compare the profile alone.
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.stored.substr(4));
        }
    }
}

TEST_F(IcmDocumentTest, WriterRefusalFailsTheProfile)
{
    PutIcm(Code(-2) + ProfileBytes());
    IcmDocument source(m_Doc, -2, m_Cache);
    struct Refusing : ProfileWriter
    {
        HRESULT Write(const void*, std::uint32_t) override { return E_OUTOFMEMORY; }
    } writer;
    // The writer's own error is not passed on: E_OUTOFMEMORY becomes E_FAIL.
    EXPECT_EQ(source.WriteProfile(writer), E_FAIL);
}

TEST_F(IcmDocumentTest, ClosingTheJobReleasesItsSpaces)
{
    PutIcm(Code(-2) + ProfileBytes());
    const std::size_t sinks = m_Doc.Sinks().size();
    {
        IcmDocument first(m_Doc, -1, m_Cache);
        IcmDocument second(m_Doc, -2, m_Cache);
        EXPECT_TRUE(IcmManager::IsAdvised());
        // Two sources on one document add a single sink between them.
        EXPECT_EQ(m_Doc.Sinks().size(), sinks + 1);
        IcmColorSpace space = nullptr;
        ASSERT_EQ(m_Cache.GetDocumentSpace(first, 0, space), S_OK);
        ASSERT_EQ(m_Cache.GetDocumentSpace(second, 0, space), S_OK);
    }
    // Selectors -1 and -2 are held apart, so the same stored bytes give two entries, and these
    // outlive the sources that filled them.
    ASSERT_EQ(m_Cache.EntryCount(), 2u);

    // While a transform is alive the release waits for it.
    m_Cache.BeginUse();
    ASSERT_TRUE(m_Doc.CloseJob());
    EXPECT_EQ(m_Cache.EntryCount(), 2u);
    // Ending the last use carries out the waiting release, and both selectors' entries go.
    m_Cache.EndUse();
    EXPECT_EQ(m_Cache.EntryCount(), 0u);
    EXPECT_TRUE(IcmManager::IsAdvised());
}

TEST(IcmDocumentFollow, DocumentLettingGoEndsTheFollowing)
{
    // Declared first and so destroyed last, because the documents' follower is attached to it.
    IcmCache cache;
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    {
        CTheDocument document;
        IcmDocument source(document, -1, cache);
        EXPECT_TRUE(IcmManager::IsAdvised());
    }
    // It is the document's end that counts: in the test above the following went on after the
    // sources were gone and the job was closed.
    EXPECT_FALSE(IcmManager::IsAdvised());
    // A new job is followed again.
    CTheDocument next;
    const std::size_t sinks = next.Sinks().size();
    IcmDocument source(next, -1, cache);
    EXPECT_TRUE(IcmManager::IsAdvised());
    EXPECT_EQ(next.Sinks().size(), sinks + 1);
}

} // namespace
