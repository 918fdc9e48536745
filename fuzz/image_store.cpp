// Reads arbitrary bytes as an entry of the image store. Whatever the reader
// accepts must be written back to bytes that read again to the same bytes,
// and a clone of it must write the same bytes; damaged input may only end in
// the engine's error.
#include "engine/EngineClasses.h"
#include "engine/ImageStore.h"

#include <cstdint>
#include <span>
#include <vector>

using namespace mzrImage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The design kinds alone (and the bitmaps they hold): the store makes
    // nothing else.
    static const bool registered = [] {
        // The bitmaps and graphics that kinds keep are made through the
        // registry too.
        for (ClassInfo (*kind)() :
             {&CompositeClass, &TextObjectClass, &CurvedTextClass, &ImageHoleClass,
              &LabeledHolderClass, &BitmapRenderClass, &FillClass, &BarcodeClass,
              &GroupNamesRowsClass, &GroupNamesColumnsClass, &MetafileRenderClass, &BitmapClass,
              &VectorGraphicClass})
            ClassRegistry::Instance().Register(kind());
        return true;
    }();
    (void)registered;

    ComPtr<IImage> object;
    try {
        object = ReadStoreEntry(std::span<const std::uint8_t>(data, size));
    } catch (const ComError&) {
        return 0;
    }
    const std::vector<std::uint8_t> written = WriteStoreEntry(object.get());
    if (WriteStoreEntry(ReadStoreEntry(written).get()) != written)
        __builtin_trap();
    if (WriteStoreEntry(object->Clone().get()) != written)
        __builtin_trap();
    return 0;
}
