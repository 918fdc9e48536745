// Opens arbitrary bytes as a job file through the document, which reads every
// stream of it (details, folders, subjects, links, images, groups, orders,
// notes, settings, picture libraries) in the program's order, then every
// picture of its libraries (backgrounds, masks and graphics, draft and final).
// A file that is refused is refused with the program's own error; a damaged
// library item reads as none; a job that opens must save and open again.
#include "FuzzModel.h"
#include "MyException.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"

#include <cstdlib>

namespace {

void ReadLibraryPictures(CTheDocument& doc)
{
    for (const bool final : {false, true}) {
        for (const auto& [id, entry] : doc.Images().GetBackgroundsList().GetEntries())
            final ? doc.Images().GetFinalBackgroundBitmap(id)
                  : doc.Images().GetBackgroundBitmap(id);
        for (const auto& [id, entry] : doc.Images().GetMasksList().GetEntries())
            doc.Images().GetMaskBitmap(id, final);
        for (const auto& [id, entry] : doc.Images().GetGraphicsList().GetEntries())
            doc.Images().GetGraphic(id, final);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzing::SetUpModel(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzing::WriteModelFile("job.hvj", data, size);
    {
        CTheDocument doc;
        try {
            if (!doc.OpenJob(path, false))
                return 0;
        } catch (const CMyException&) {
            return 0;
        }
        ReadLibraryPictures(doc);
        // What was read is written back whole.
        if (!doc.SaveJob() || !doc.CloseJob())
            std::abort();
    }
    CTheDocument again;
    if (!again.OpenJob(path, true))
        std::abort();
    again.CloseJob();
    return 0;
}
