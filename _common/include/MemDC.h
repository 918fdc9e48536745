#pragma once
// An off-screen drawing context: owner-drawn controls and previews draw a
// rectangle into an off-screen image and copy it to the target in one step,
// so that nothing flickers.
//
// Drawing uses the target's logical coordinates: drawing at the rectangle's
// corner lands at the image's corner. When the image cannot be made (an empty
// rectangle, no memory, a background that cannot be read) drawing goes
// straight to the target. Screens of every depth get the same true-colour
// image; Qt converts on the way out.
#include "platform/types.h"

#include <QImage>

#include <memory>

class QPainter;

namespace mzr {

template <class T>
class TMemDC
{
public:
    TMemDC() = default;
    // Forgets the off-screen image without copying it: call Flush first.
    ~TMemDC();
    TMemDC(const TMemDC&) = delete;
    TMemDC& operator=(const TMemDC&) = delete;

    // Starts drawing rect of target off-screen. With copyBackground the image
    // starts as the target's current content of the rectangle, else black.
    void Begin(QPainter* target, const Rect& rect, bool copyBackground);
    // Copies the rectangle to the target; true when that was done or nothing
    // was off-screen.
    bool Flush();
    // Drops the off-screen image; the context draws nowhere until the next Begin.
    void Discard();

    // Where to draw: the off-screen painter, or the target itself.
    QPainter* GetPainter() const { return m_Painter; }
    QPainter* operator->() const { return m_Painter; }
    bool IsOffscreen() const { return m_OwnPainter != nullptr; }

private:
    bool CreateOffscreen(QPainter* target, const Rect& rect, bool copyBackground);

    QPainter* m_Target = nullptr;
    QPainter* m_Painter = nullptr;
    QImage m_Image;
    std::unique_ptr<QPainter> m_OwnPainter;
    Rect m_Rect;
};

extern template class TMemDC<void>;
using CMemDC = TMemDC<void>;

} // namespace mzr
