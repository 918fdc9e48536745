// Reads arbitrary bytes as a template file, as the design library opens one:
// the header, attributes, cut marks and pages, then the pieces of the cut
// marks. Damaged input may only end in the program's errors (reported or
// thrown), never in a crash.
#include "Archive.h"
#include "MyException.h"
#include "Velmor/designer/DesignTemplate.h"
#include "engine/EngineClasses.h"
#include "platform/storage/MemoryFileIo.h"
#include "platform/ui/ModalQuestion.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        mzrImage::RegisterEngineClasses();
        return true;
    }();
    (void)registered;
    // Reported errors are answered at once.
    ui::ModalHook answer([](const ui::ModalQuestion&) { return ui::ModalAnswer{1, {}}; });
    const std::vector<std::uint8_t> bytes(data, data + size);
    TemplateStorageOpenerScope opener([&](const std::string&, DWORD mode, bool, IStorage** out) {
        return StgOpenStorageOnFileIo(std::make_shared<MemoryFileIo>(bytes), mode, out);
    });
    std::unique_ptr<CDesignTemplate> design;
    try {
        design.reset(OpenDesignFile("fuzz.hgt", false));
        if (design->HasTwins()) {
            design->GetCompositeVersion1(false);
            design->GetCompositeVersion2(false);
        } else {
            design->GetMainComposite(false);
        }
    } catch (const CMyException&) {
    } catch (const ComError&) {
    } catch (const mzr::TArchiveException&) {
    }
    if (design)
        design->GetCutMarks().GetPieces(mzrImage::UnitInch, 10.0f, 8.0f);
    return 0;
}
