#include "Velmor/subjects/ItemIdTransfer.h"

#include "Archive.h"
#include "ObjectID.h"

#include <limits>

std::vector<std::uint8_t> WriteItemIdTransfer(const std::string& source,
                                              const std::vector<std::string>& ids)
{
    mzr::TArchiveMemory ar;
    WriteObjectID(ar, source);
    ar.WriteValue(std::uint32_t(ids.size()));
    for (const auto& id : ids)
        WriteObjectID(ar, id);
    return {ar.GetData(), ar.GetData() + ar.GetSize()};
}

void ReadItemIdTransfer(const void* data, std::size_t size,
                        const std::function<bool(const std::string& source)>& onSource,
                        const std::function<void(const std::string& id)>& onId)
{
    // A block beyond what an archive addresses cannot be one we wrote.
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw mzr::TArchiveException(mzr::TArchiveException::Generic);
    // An archive over no memory refuses every read: an empty block is one
    // that ends at once.
    static const std::uint8_t kNothing = 0;
    mzr::TArchiveMemory ar(size && data ? data : &kNothing, std::uint32_t(data ? size : 0));
    auto budget = mzr::ReadBudget::ForInputOf(size);
    ar.SetReadBudget(&budget);
    const std::string source = ReadObjectID(ar);
    if (onSource && !onSource(source))
        return;
    // The count is not trusted for memory: each identifier is read from the
    // block before it is handed on.
    const std::uint32_t count = ar.ReadValue<std::uint32_t>();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string id = ReadObjectID(ar);
        if (onId)
            onId(id);
    }
}

ItemIdTransfer ReadItemIdTransfer(const void* data, std::size_t size)
{
    ItemIdTransfer block;
    ReadItemIdTransfer(
        data, size,
        [&](const std::string& source) {
            block.source = source;
            return true;
        },
        [&](const std::string& id) { block.ids.push_back(id); });
    return block;
}
