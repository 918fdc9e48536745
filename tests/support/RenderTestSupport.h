#pragma once
// Drawing a page with the renderer onto a white picture, for tests.
#include "engine/Renderer.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace designtest {

// The page drawn onto a white picture at a resolution.
inline QImage Render(mzrImage::IImage* page, double dpi,
                     mzrImage::IRenderIcmCallback* callback = nullptr,
                     std::vector<mzrImage::RenderFailure>* failures = nullptr,
                     HRESULT* result = nullptr)
{
    using namespace mzrImage;
    const FrameSize size = page->GetSize();
    const int w = int(std::lround(size.width * dpi)), h = int(std::lround(size.height * dpi));
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const TMzrFrame frame(size.unit, size.width / 2, size.height / 2, size.width, size.height);
    FrameMapping mapping;
    mapping.FitFrame(frame, Rect{0, 0, w, h});
    const FrameList visible(frame);
    const HRESULT hr =
        RenderToPainter(&painter, page, mapping, frame, &visible, 0, callback, failures);
    if (result)
        *result = hr;
    return image;
}

} // namespace designtest
