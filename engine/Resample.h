#pragma once
// Resampling to an exact size with a separable filter, on every core: a
// triangle (bilinear, widened to average when shrinking) for the fast
// variant, Lanczos with three lobes for the high-quality one. A high-quality
// reduction of a side by 4 or more first averages whole blocks of
// floor(in / (2 * out)) pixels, leaving the filter a reduction of 2 to 4,
// centred where a single pass over the whole side centres it. Between the
// passes the samples keep a fraction of a level (six bits), so that the short
// filter after the blocks adds no rounding of its own: the result stays on
// average within a level of one Lanczos pass over the whole picture (about
// half a level on a detailed photo, far less on smooth shading).
#include "engine/BitmapData.h"

#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <functional>

namespace mzrImage {

enum class ResampleFilter
{
    Triangle,
    Lanczos3,
};

// src is RGB888 or Grayscale8; the result has its format and the given size.
// progress is told, on the calling thread, as bands of rows are done.
// `extent` is the picture's extent in src's pixels where its last column or
// row stands for part of one (BitmapData::extent: a reduced decode), each
// side in (side - 1, side]; the result then covers that extent, as a
// resampling of the whole decode would. Empty for src's own size.
QImage ResampleImage(const QImage& src, std::int32_t width, std::int32_t height,
                     ResampleFilter filter, const WorkProgress& progress = {}, QSizeF extent = {});

// As ResampleImage, on the calling thread, for a picture whose rows arrive
// top to bottom while it is resampled (as a decoder writes them): before it
// reads the rows [0, n) it calls waitRows(n), which returns once they hold
// their pixels, or false when they never will (the result is then null).
// Rows of the result are made as soon as the rows they stand on are there,
// and are the same as ResampleImage's.
QImage ResampleArrivingImage(const QImage& src, std::int32_t width, std::int32_t height,
                             ResampleFilter filter, const std::function<bool(int)>& waitRows,
                             QSizeF extent = {});

// Runs body(first, last) over [0, count) split across the cores.
void ParallelRows(int count, const std::function<void(int, int)>& body);

} // namespace mzrImage
