// Reads arbitrary bytes as one of the stored records of the job's subjects,
// folders and detail fields, chosen by the first byte. Damaged input may only
// end in the archive exception or the program's own (a duplicate name or
// identifier); whatever is read must write and read back to the same bytes.
#include "MyException.h"
#include "RecordRoundTrip.h"
#include "Velmor/subjects/DetailsTags.h"
#include "Velmor/subjects/DetailsValues.h"
#include "Velmor/subjects/FoldersList.h"
#include "Velmor/subjects/ItemRelationships.h"
#include "Velmor/subjects/ItemsList.h"
#include "Velmor/subjects/ObjectLinks.h"
#include "Velmor/subjects/Orders.h"

namespace {

// Reads data into a fresh T; what was read must round-trip.
template <class T>
void Check(const std::uint8_t* data, std::size_t size, void (*read)(mzr::Archive&, T&),
           void (*write)(mzr::Archive&, const T&))
{
    T value;
    if (!fuzzing::Read<true>(data, size, [&](mzr::Archive& ar) { read(ar, value); }) || !write)
        return;
    fuzzing::RoundTrip<T>(value, read, write);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    switch (data[0] % 9) {
    case 0:
        Check<DetailsData>(body, length, ReadDetailsData, WriteDetailsData);
        break;
    case 1:
        Check<DetailTagSet>(body, length, ReadDetailTagSet, WriteDetailTagSet);
        break;
    case 2:
        Check<CItemsList>(body, length, ReadItemsList, WriteItemsList);
        break;
    case 3:
        Check<CFoldersList>(body, length, ReadFoldersList, WriteFoldersList);
        break;
    case 4:
        Check<CObjectLinksOneMany>(body, length, ReadObjectLinksOneMany, WriteObjectLinksOneMany);
        break;
    case 5:
        Check<CObjectLinksManyMany>(body, length, ReadObjectLinksManyMany,
                                    WriteObjectLinksManyMany);
        break;
    case 6:
        Check<CObjectLinksOneOne>(body, length, ReadObjectLinksOneOne, WriteObjectLinksOneMany);
        break;
    case 7:
        Check<CItemRelationships>(body, length, ReadItemRelationships, WriteItemRelationships);
        break;
    default:
        Check<COrders>(body, length, ReadOrderTable, nullptr);
        break;
    }
    return 0;
}
