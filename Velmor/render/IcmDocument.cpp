/*
 * Carries the job's colour profile from the job document to two kinds of consumer. iccDocReader
 * gathers the whole profile once and then answers random-access reads from its own bytes, while
 * IcmDocument passes the chunks straight on to the cache's writer without keeping them.
 * JobColorProfileBytes picks between the embedded profile and a named one by the job's
 * colour-space code. Both readers of the document turn its standard exceptions into failure
 * answers.
 */
#include "Velmor/render/IcmDocument.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/render/IcmManager.h"
#include "Velmor/shell/ColorManagementSettings.h"

#include <algorithm>
#include <exception>
#include <new>

class iccDocReader::Streamer : public CTheDocument::ColorProfileStreamOut
{
public:
    explicit Streamer(std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) {}

    // Memory failure is caught here so that no bad_alloc travels through the document's streaming
    // code; the flag lets Collect tell it even if the document reports success after a refused
    // chunk.
    bool Write(const std::uint8_t* buffer, std::uint32_t count) override
    {
        try {
            m_Bytes.insert(m_Bytes.end(), buffer, buffer + count);
        } catch (const std::bad_alloc&) {
            m_OutOfMemory = true;
            return false;
        }
        return true;
    }
    bool OutOfMemory() const { return m_OutOfMemory; }

private:
    std::vector<std::uint8_t>& m_Bytes;
    bool m_OutOfMemory = false;
};

iccDocReader::iccDocReader(CTheDocument& document, std::int32_t selector)
    : m_Document(document), m_Selector(selector)
{
}

bool iccDocReader::Collect()
{
    if (m_Collected)
        return true;
    // The chunks go into a local buffer, and only a whole profile is moved into the member. After
    // a failure nothing partial is kept, and the next Read asks the document again.
    std::vector<std::uint8_t> bytes;
    Streamer streamer(bytes);
    bool whole = false;
    try {
        whole = m_Document.ReadJobColorProfile(streamer);
    } catch (const std::exception&) {
        whole = false;
    }
    if (!whole || streamer.OutOfMemory())
        return false;
    m_Bytes = std::move(bytes);
    m_Collected = true;
    return true;
}

int iccDocReader::Read(unsigned offset, void*& buffer, unsigned size)
{
    if (!Collect())
        return -1;
    // The sum is taken in 64 bits so that a large offset cannot wrap. With 128 bytes held, offset
    // 100 and size 28 pass, while size 29 gives -2.
    if (std::uint64_t(offset) + size > m_Bytes.size())
        return -2;
    // A null buffer asks for a pointer into the held bytes instead of a copy. It stays good as
    // long as the reader lives, since the bytes are not refilled after the first success.
    if (!buffer)
        buffer = m_Bytes.data() + offset;
    else
        std::copy_n(m_Bytes.data() + offset, size, static_cast<std::uint8_t*>(buffer));
    return 0;
}

std::uint64_t iccDocReader::Size() const
{
    return m_Collected ? m_Bytes.size() : UINT64_MAX;
}

namespace {

// Hands the document's chunks to the cache's writer.
class DocStream : public CTheDocument::ColorProfileStreamOut
{
public:
    explicit DocStream(ProfileWriter& writer) : m_Writer(writer) {}
    bool Write(const std::uint8_t* buffer, std::uint32_t count) override
    {
        return !FAILED(m_Writer.Write(buffer, count));
    }

private:
    ProfileWriter& m_Writer;
};

} // namespace

IcmDocument::IcmDocument(CTheDocument& document, std::int32_t selector, IcmCache& cache)
    : m_Document(document), m_Selector(selector)
{
    IcmManager::AdviseDocument(document, cache);
}

IcmDocument::IcmDocument(CTheDocument& document, std::int32_t selector)
    : IcmDocument(document, selector, IcmCache::Instance())
{
}

bool IcmDocument::QueryCode(std::int32_t& code)
{
    // Only a successful answer is remembered, so a failed question is asked again on the next
    // call.
    if (!m_CodeAsked) {
        try {
            m_Code = m_Document.GetJobColorSpace();
        } catch (const std::exception&) {
            return false;
        }
        m_CodeAsked = true;
    }
    code = m_Code;
    return true;
}

std::int32_t IcmDocument::GetColorSpaceCode()
{
    std::int32_t code = 0;
    return QueryCode(code) ? code : 0;
}

HRESULT IcmDocument::WriteProfile(ProfileWriter& writer)
{
    std::int32_t code = 0;
    if (!QueryCode(code))
        return E_FAIL;
    if (code != kColorSpaceProfile)
        return E_UNEXPECTED;
    DocStream stream(writer);
    try {
        return m_Document.ReadJobColorProfile(stream) ? S_OK : E_FAIL;
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

std::vector<std::uint8_t> JobColorProfileBytes(CTheDocument& document)
{
    const std::int32_t code = document.GetJobColorSpace();
    if (code == kColorSpaceProfile) {
        iccDocReader reader(document, kJobImagesSelector);
        void* bytes = nullptr;
        // A read of no bytes is enough to make the reader collect the profile and lend its start;
        // Size gives the true length only after that.
        if (reader.Read(0, bytes, 0) != 0)
            return {};
        const auto* begin = static_cast<const std::uint8_t*>(bytes);
        return std::vector<std::uint8_t>(begin, begin + reader.Size());
    }
    if (const auto profile = icm::ColorProfile::Named(code))
        return profile->Bytes();
    return {};
}
