#pragma once
// The job's colour space as the profile cache and the profile readers see
// it: the embedded profile's bytes read from the job document, and the
// cache's source of the job's document spaces.
#include "Velmor/render/IcmCache.h"
#include "platform/icm/IccProfile.h"

#include <cstdint>
#include <vector>

class CTheDocument;

// Reads the profile embedded in the job. The whole profile is collected from
// the document on the first read and held until the reader goes.
class iccDocReader : public icm::IccReader
{
public:
    // Takes each chunk the document delivers onto the reader's bytes; a chunk
    // that does not fit in memory is refused and remembered.
    class Streamer;

    iccDocReader(CTheDocument& document, std::int32_t selector);

    // -1 when the document refuses the profile (or fails reading it), -2 for
    // a range beyond the bytes held.
    int Read(unsigned offset, void*& buffer, unsigned size) override;
    std::uint64_t Size() const override;

private:
    bool Collect();

    CTheDocument& m_Document;
    std::int32_t m_Selector;
    std::vector<std::uint8_t> m_Bytes;
    bool m_Collected = false;
};

// The job's document space for one selector (kJobImagesSelector what job
// images carry, kJobPreviewSelector the second form previews offer); both are answered from the
// job's one colour-space setting. Making one starts the cache following the job.
class IcmDocument : public IcmCache::ADocumentSpace
{
public:
    IcmDocument(CTheDocument& document, std::int32_t selector, IcmCache& cache);
    IcmDocument(CTheDocument& document, std::int32_t selector);

    // Streams the embedded profile: E_UNEXPECTED when the job has none,
    // E_FAIL when the document cannot deliver it (or the code cannot be read).
    HRESULT WriteProfile(ProfileWriter& writer) override;
    std::int32_t GetKey() override { return 0; }
    std::int32_t GetSelector() override { return m_Selector; }
    // The job's code, asked once; 0 when asking failed.
    std::int32_t GetColorSpaceCode() override;

private:
    bool QueryCode(std::int32_t& code);

    CTheDocument& m_Document;
    std::int32_t m_Selector;
    std::int32_t m_Code = 0;
    bool m_CodeAsked = false;
};

// The profile of the job's colour space as ICC bytes, for the files that
// carry the job's pixels: the named space's or the embedded profile; empty for
// a job without a space or with an embedded profile that cannot be read.
std::vector<std::uint8_t> JobColorProfileBytes(CTheDocument& document);
