#pragma once
// The images export, run by the dialog the program's hooks install, and the
// sources it hands the export's workers.
#include "Velmor/document/OutputImage.h"
#include "Velmor/images/ImagesExport.h"

class CTheDocument;

// ID_EXPORT_IMAGES: runs the images export of the program's hooks.
void ExportImages(CTheDocument& doc);

// The least size the output picture of the source is read at for the
// export's shape with the crop (ExportReadScale of the turned picture, two
// pixels over it); whole where the shape needs it.
OutputReadSize ExportReadSize(const OutputImageSource& output, const CropScale& crop,
                              const ImageExportShape& shape);

// A source made on the export's worker: the output picture, read no larger
// than the export bitmap needs (ExportReadScale) where that gives the same
// bitmap, cropped by the crop, with the mask.
ImageExportSource DeferredImageExportSource(OutputImageSource output, const CropScale& crop,
                                            mzrImage::BitmapData mask,
                                            const ImageExportShape& shape);
