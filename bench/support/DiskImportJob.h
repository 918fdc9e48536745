#pragma once
// An import from disk into a job in process, as Images > From Disk runs it:
// the owner of the run puts each prepared image into the job and notes the
// end.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/DiskImport.h"

#include <any>
#include <cstdint>

namespace bench {

class JobImportOwner : public DiskImportRun::Owner
{
public:
    explicit JobImportOwner(CTheDocument& doc) : m_Doc(doc) {}
    Taken OnResult(std::int32_t, DiskImportResult& r) override
    {
        m_Doc.Images().ImportPreparedImage(
            r.number, std::any_cast<const JobImages::PreparedImageBitmaps&>(r.prepared),
            ImportedImageName(r.path, r.reference, r.keepPath), r.reference, r.processing);
        return Taken::Added;
    }
    void OnEnded(bool, std::int32_t n) override
    {
        count = n;
        ended = true;
    }
    bool ended = false;
    std::int32_t count = 0;

private:
    CTheDocument& m_Doc;
};

} // namespace bench
