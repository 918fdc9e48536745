/*
 * Lets callers draw into an off-screen image and copies it to the target in one go. Begin chooses
 * the image's painter or, if no image can be made, the target itself, so drawing code runs the
 * same either way. Only Flush brings the image to the target; Discard, which the destructor and
 * the next Begin also run, drops it. The target must still exist when Flush runs.
 */
#include "MemDC.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

namespace mzr {

namespace {

// What the target has drawn so far, as an image in device pixels, when the
// target's device can be read.
bool ReadTarget(QPainter& target, const QRect& deviceRect, QImage& out)
{
    // For a widget, the engine's device is the one that really receives the pixels, so it is asked
    // before device().
    QPaintEngine* engine = target.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : target.device();
    if (!device)
        return false;
    if (device->devType() == QInternal::Image) {
        out = static_cast<QImage*>(device)->copy(deviceRect);
    } else if (device->devType() == QInternal::Pixmap) {
        out = static_cast<QPixmap*>(device)->copy(deviceRect).toImage();
    } else {
        return false;
    }
    return !out.isNull();
}

} // namespace

template <class T>
TMemDC<T>::~TMemDC()
{
    Discard();
}

template <class T>
void TMemDC<T>::Begin(QPainter* target, const Rect& rect, bool copyBackground)
{
    Discard();
    m_Target = target;
    m_Rect = rect;
    m_Painter = CreateOffscreen(target, rect, copyBackground) ? m_OwnPainter.get() : target;
}

template <class T>
bool TMemDC<T>::CreateOffscreen(QPainter* target, const Rect& rect, bool copyBackground)
{
    if (!target || !target->isActive() || rect.IsRectEmpty())
        return false;
    const qreal ratio = target->device() ? target->device()->devicePixelRatioF() : 1.0;
    const QSize size(qRound(rect.Width() * ratio), qRound(rect.Height() * ratio));
    if (copyBackground) {
        const QRect deviceRect =
            target->deviceTransform()
                .mapRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()))
                .toAlignedRect();
        QImage background;
        // A size mismatch falls back to direct drawing. At ratio 1.5, left 1 and width 100 map to
        // 1.5..151.5, which aligns to 151 pixels against a size of 150.
        if (!ReadTarget(*target, deviceRect, background) || background.size() != size)
            return false;
        m_Image = background.convertToFormat(QImage::Format_RGB32);
    } else {
        m_Image = QImage(size, QImage::Format_RGB32);
        if (!m_Image.isNull())
            m_Image.fill(Qt::black);
    }
    if (m_Image.isNull())
        return false;
    m_Image.setDevicePixelRatio(ratio);
    m_OwnPainter = std::make_unique<QPainter>();
    if (!m_OwnPainter->begin(&m_Image)) {
        m_OwnPainter.reset();
        m_Image = QImage();
        return false;
    }
    m_OwnPainter->setFont(target->font());
    // Callers keep using the target's coordinates: with rect.left 40, x 40 lands in the image's
    // first column.
    m_OwnPainter->translate(-rect.left, -rect.top);
    return true;
}

template <class T>
bool TMemDC<T>::Flush()
{
    if (!m_OwnPainter)
        return true;
    if (!m_Target->isActive())
        return false;
    m_Target->save();
    m_Target->setCompositionMode(QPainter::CompositionMode_Source);
    m_Target->drawImage(QPointF(m_Rect.left, m_Rect.top), m_Image);
    m_Target->restore();
    return true;
}

template <class T>
void TMemDC<T>::Discard()
{
    // The painter must end before the image it draws on is replaced.
    if (m_OwnPainter)
        m_OwnPainter->end();
    m_OwnPainter.reset();
    m_Image = QImage();
    m_Painter = nullptr;
    m_Target = nullptr;
}

template class TMemDC<void>;

} // namespace mzr
