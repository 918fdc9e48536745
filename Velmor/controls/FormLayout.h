#pragma once
// Helpers of form views and dialogs: the form layout, which remembers where a
// view's child controls were placed, stretches them when the view is larger
// than its design and hides them (the view then shows a short message) when
// it is too small; and the data exchange of an unsigned number with an edit,
// where a chosen default can show as an empty field.
#include "platform/types.h"

#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <utility>
#include <vector>

class QLineEdit;
class QPainter;
class QWidget;

// "Enlarge to view contents."
inline constexpr UINT IDS_ENLARGE_TO_VIEW = 1280;

// Saving (save true): the value read from the edit's text as a decimal
// number (leading blanks skipped, reading stops at the first other
// character), the default when there is none. Loading: the value in
// decimal, or an empty text for the default with blankDefault.
void DdxUnsignedText(QLineEdit* edit, bool save, std::uint32_t& value, std::uint32_t defaultValue,
                     bool blankDefault);

class CFormLayout
{
public:
    // designSize: the size the form was designed at, in pixels (the form
    // description's size).
    CFormLayout(QWidget* view, QSize designSize);

    // Remembers every direct child's place once; false when done before.
    bool CaptureLayout();
    // Shows or hides the enabled children by the view's size and stretches
    // them by the excess over the design size.
    void ArrangeLayout();
    // What a resize does: the first only captures.
    void OnSize();
    bool IsCaptured() const { return m_bCaptured; }
    bool IsTooSmall() const { return m_bTooSmall; }
    // The design width and 3/4 of its height.
    QSize MinimumSize() const;
    // The message that shows when the children are hidden, centred.
    void DrawMessage(QPainter& painter) const;

private:
    QWidget* m_pView;
    QSize m_Design;
    bool m_bCaptured = false;
    bool m_bTooSmall = false;
    std::vector<std::pair<QPointer<QWidget>, QRect>> m_Children;
};
