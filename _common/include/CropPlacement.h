#pragma once
// The one meaning of an image's crop offsets and scale, shared by every view
// of an image and by printing. The picture, scaled to cover its frame
// (FillRectWithSize), is moved by x times that covering width and y times its
// height (a positive x or y moves it right or down), then shown CropZoom(scale)
// times as large about its moved centre: a scale below 1 shows it larger.
#include "Placement.h"

#include <QRectF>

#include <cstdint>

// How many times as large as its covering size a crop's scale shows the
// picture: 2 - scale up to a scale of 1 (0.5 shows it 1.5 times as large),
// 1 / scale above 1 (2 shows it half as large), so that every scale shows a
// picture and larger scales show it smaller. 1 for a value that is no number.
double CropZoom(double scale);

// Where a screen draws a width x height picture cropped in frame: made to
// cover the frame, moved by trunc(x * w) and trunc(y * h) and widened on each
// side by trunc((zoom - 1) * w / 2) and trunc((zoom - 1) * h / 2), where w
// and h are the covering size. It may reach beyond the frame.
PlacementRect PlaceCroppedPicture(const PlacementRect& frame, std::int32_t width,
                                  std::int32_t height, double x, double y, double scale);

// The same crop seen from the picture: the part of a width x height picture
// (in its pixels) that fills a frame of the window's proportions, as
// PlaceCroppedPicture puts it. With a fixed aspect the frame has that aspect,
// its long side along the picture's long side; otherwise the picture's own.
// The window is that frame's covered part divided by the zoom and moved
// against x and y; it may reach beyond the picture.
QRectF CropWindow(std::int32_t width, std::int32_t height, double x, double y, double scale,
                  bool fixedAspect, std::uint32_t aspectWidth, std::uint32_t aspectHeight);
