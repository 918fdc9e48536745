/*
 * Starts the images export through the program's hooks and builds sources that make their picture
 * only when asked. A source carries its own output data, crop, mask and shape, and uses
 * ExportReadSize to avoid reading more pixels than the export needs.
 */
#include "Velmor/document/ExportImages.h"

#include "Velmor/document/AppHooks.h"
#include "engine/BitmapAccess.h"

#include <algorithm>
#include <cmath>

void ExportImages(CTheDocument& doc)
{
    AppHooks().RunImagesExport(doc);
}

OutputReadSize ExportReadSize(const OutputImageSource& output, const CropScale& crop,
                              const ImageExportShape& shape)
{
    // An odd number of quarter turns swaps width and height, so the share is worked out on the
    // turned size but applied to the sides as read. With a share of 0.25, 4000 x 3000 is read at
    // 1002 x 752.
    return [turned = output.processing.rotation % 2 != 0, crop, shape](Size picture) {
        const double share =
            ExportReadScale(turned ? Size{picture.cy, picture.cx} : picture, crop, shape);
        if (share >= 1)
            return Size{};
        // Two pixels over the share keep the crop's rounding from taking
        // the part below the target.
        auto least = [share](std::int32_t side) {
            // Never asks for more than the picture has.
            return std::min(side, std::int32_t(std::ceil(side * share)) + 2);
        };
        return Size{least(picture.cx), least(picture.cy)};
    };
}

ImageExportSource DeferredImageExportSource(OutputImageSource output, const CropScale& crop,
                                            mzrImage::BitmapData mask,
                                            const ImageExportShape& shape)
{
    ImageExportSource source;
    source.make = [output = std::move(output), crop, mask = std::move(mask),
                   shape](ImageExportSource& made) {
        const ComPtr<mzrImage::IBitmap> bitmap =
            MakeOutputImageBitmap(output, ExportReadSize(output, crop, shape));
        if (!bitmap)
            return false;
        made.image =
            CropToScale(mzrImage::BitmapDataOf(bitmap.get(), mzrImage::IBitmap::iid), crop);
        // Copied, not moved, so that make can be called again.
        made.mask = mask;
        return !made.image.IsEmpty();
    };
    return source;
}
