// Reads arbitrary bytes as one of the stored records of the job's images,
// groups, rows of names, look-up-table lists and colour corrections, chosen by
// the first byte. Damaged input may only end in the archive exception or the
// program's own (an image's details naming a field twice); group and name
// records that were read must write and read back to the same bytes.
#include "General.h"
#include "Velmor/images/LUT.h"
#include "MyException.h"
#include "RecordRoundTrip.h"
#include "Velmor/groups/GroupsList.h"
#include "Velmor/images/ImagesList.h"
#include "engine/EngineClasses.h"

namespace {

bool Read(const std::uint8_t* data, std::size_t size,
          const std::function<void(mzr::Archive&)>& read)
{
    return fuzzing::Read<true>(data, size, read);
}

} // namespace

using fuzzing::RoundTrip;
using fuzzing::Written;

// The engine's classes are registered at the start, as the program registers
// them; of them, only the look-up table's is built into this target.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ClassRegistry::Instance().Register(mzrImage::LutClass());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int which = fuzzing::TakeChoice(data, size, 6);
    if (which < 0)
        return 0;
    switch (which) {
    case 0: {
        ImageRecord record;
        if (Read(data, size, [&](mzr::Archive& ar) { ReadImageRecord(ar, record, true); }))
            Written([&](mzr::Archive& ar) { WriteImageRecord(ar, record, true); });
        break;
    }
    case 1: {
        ImagesList list;
        Read(data, size, [&](mzr::Archive& ar) { ReadImagesList(ar, list, true); });
        Written([&](mzr::Archive& ar) { WriteImagesList(ar, list, true); });
        break;
    }
    case 2: {
        GroupsList list;
        if (Read(data, size, [&](mzr::Archive& ar) { list.Read(ar); }))
            RoundTrip<GroupsList>(
                list, [](mzr::Archive& ar, GroupsList& l) { l.Read(ar); },
                [](mzr::Archive& ar, const GroupsList& l) { l.Write(ar); });
        break;
    }
    case 3: {
        GroupNames names;
        if (Read(data, size, [&](mzr::Archive& ar) { ReadGroupNames(ar, names); }))
            RoundTrip<GroupNames>(
                names, [](mzr::Archive& ar, GroupNames& n) { ReadGroupNames(ar, n); },
                [](mzr::Archive& ar, const GroupNames& n) { WriteGroupNames(ar, n); });
        break;
    }
    case 4: {
        CLutList list;
        if (Read(data, size, [&](mzr::Archive& ar) { ReadLutList(ar, list); }))
            RoundTrip<CLutList>(
                list, [](mzr::Archive& ar, CLutList& l) { ReadLutList(ar, l); },
                [](mzr::Archive& ar, const CLutList& l) { WriteLutList(ar, l); });
        break;
    }
    default: {
        ColorCorrectionValues values;
        if (Read(data, size, [&](mzr::Archive& ar) { ReadColorCorrection(ar, values); })) {
            Variant tables;
            values.BuildLutVariant(tables);
        }
        break;
    }
    }
    return 0;
}
