/*
 * Shows a text object in a widget and turns keys, clicks and drags into caret moves and edits on
 * it. The text, caret and selection live in m_Editing, while m_Paragraphs is a cache of one
 * QTextLayout per paragraph, in text order, and m_LayoutValid says whether it still fits the text
 * and the widget size. Edits go through m_Editing, clear the flag and end in Changed, which
 * schedules a repaint and tells the owner. EnsureLayout rebuilds the cache when it is next needed,
 * by painting, hit testing or line movement. LineOf reads the cache as it stands, so its callers
 * run EnsureLayout first.
 */
#include "engine/ui/TextImageCtl.h"

#include "ErrorReporters.h"
#include "engine/Fonts.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace mzrImage {

namespace {

constexpr int kMargin = 4;
constexpr double kScreenPixelsPerInch = 96.0;
constexpr double kMinimumPixels = 4.0;
constexpr double kMaximumPixels = 400.0;

// Whether the character at i is part of a word (a letter or a digit).
bool IsWordCharacter(const std::u16string& text, std::int32_t i)
{
    // Positions outside the text count as no word character, so callers may scan past either end
    // without a bounds check of their own.
    return i >= 0 && i < std::int32_t(text.size()) &&
           QChar(text[std::size_t(i)]).isLetterOrNumber();
}

QColor ColorOf(COLORREF color)
{
    // A COLORREF holds red in its lowest byte, then green, then blue: 0x0000FF is pure red and
    // 0xFF0000 pure blue.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The runs of one format in the text: from the layout interface when the
// object has it, else character by character.
std::vector<TextRange> RunsOf(const TextEditing& editing, std::int32_t length)
{
    std::vector<TextRange> runs;
    if (ITextLayout* layout = editing.Layout()) {
        // The character fallback below is used only when there is no layout interface or no
        // enumerator. An enumerator that gives no runs yields an empty list.
        if (const ComPtr<IEnumTextRanges> e = layout->EnumRuns(0, -1, -1)) {
            TextRange range;
            while (e->Next(1, &range, nullptr) == S_OK)
                runs.push_back(range);
            return runs;
        }
    }
    for (std::int32_t i = 0; i < length; ++i)
        runs.push_back({i, 1});
    return runs;
}

Qt::Alignment AlignmentOf(std::uint32_t alignment)
{
    // Any value other than centre or right is shown left-aligned.
    switch (alignment) {
    case ParaFormat::AlignCentre:
        return Qt::AlignHCenter;
    case ParaFormat::AlignRight:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

CMzrTextImageCtl::CMzrTextImageCtl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    // paintEvent fills the whole widget itself, so Qt need not paint a background first.
    setAutoFillBackground(false);
}

CMzrTextImageCtl::~CMzrTextImageCtl() = default;

QSize CMzrTextImageCtl::sizeHint() const
{
    return {480, 140};
}

void CMzrTextImageCtl::SetTextObject(IUnknown* text)
{
    // The reference held here keeps the object alive for GetTextObject. The selection handler is
    // not called for a new object.
    m_Object = ComPtr<IUnknown>(text);
    m_Editing.SetText(text);
    Relayout();
}

void CMzrTextImageCtl::SetLongProperty(std::int32_t value)
{
    m_Generation = value;
    m_LayoutValid = false;
    // The paragraphs are dropped at once rather than at the next layout. With -1 no repaint is
    // asked for either, so the text is laid out again only when something else needs it.
    m_Paragraphs.clear();
    if (value != -1)
        update();
}

void CMzrTextImageCtl::Relayout()
{
    m_LayoutValid = false;
    update();
}

void CMzrTextImageCtl::SetSelection(std::int32_t anchor, std::int32_t caret)
{
    m_Editing.Select(anchor, caret);
    Changed(true);
}

void CMzrTextImageCtl::Changed(bool notify)
{
    // update() only queues a paint, so the handler runs before the new state is drawn. Whatever it
    // changes through the control still makes it into that paint.
    update();
    if (notify && m_OnSelection)
        m_OnSelection(m_Editing.Caret(), m_Editing.Anchor(), m_Editing.Caret());
}

void CMzrTextImageCtl::TypeText(std::u16string_view text)
{
    if (!m_Editing.Text())
        return;
    // Characters are gathered first and inserted in one Replace, so a long paste causes one edit
    // and one selection notice, though the key press handler runs once per character.
    std::u16string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // A line break of any style ("\r\n", "\n", "\r") is one Enter.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        // Together with the skip above, "a\r\nb" and "a\nb" both become a, '\r', b. '\r' is the
        // mark LayOut splits paragraphs on.
        if (c == u'\n')
            c = u'\r';
        if (m_OnKeyPress)
            m_OnKeyPress(c);
        // Tested after the handler, which may have changed c. A 0 is below 0x20 and so is dropped,
        // like other control characters except '\r' and tab.
        if (c == u'\r' || c == u'\t' || c >= 0x20)
            kept += c;
    }
    if (kept.empty())
        return;
    m_Editing.Replace(kept);
    m_LayoutValid = false;
    Changed(true);
}

double CMzrTextImageCtl::UnitPixels(const QRectF& area)
{
    ITextLayout* layout = m_Editing.Layout();
    ITextBox* box = m_Editing.Box();
    const bool wrap = box && box->GetWordWrap() != 0;
    double pixels = 16.0;
    // With auto-fit on, the reference length and the scale are ignored.
    if (layout && layout->GetAutoFit()) {
        // The largest size at which the text fits the control.
        double low = kMinimumPixels, high = std::max(area.height(), kMinimumPixels);
        // Bisection: low is the size taken so far and high the upper bound. For an area 132 pixels
        // high the first trial is 68, and twelve halvings narrow the range of 128 to about 0.03
        // pixels. If no trial fits, low stays at kMinimumPixels. Each trial overwrites
        // m_Paragraphs.
        for (int i = 0; i < 12; ++i) {
            const double mid = (low + high) / 2;
            if (LayOut(mid, area, wrap) <= area.height())
                low = mid;
            else
                high = mid;
        }
        pixels = low;
    } else if (layout) {
        // The result is pixels for font height 1.0. A length of 0.5 inch gives 48 pixels, and a
        // relative length of 0.25 in an area 132 high gives 33, before the scale is applied.
        const ReferenceLength reference = layout->GetReferenceLength();
        switch (reference.unit) {
        case UnitInch:
            pixels = reference.length * kScreenPixelsPerInch;
            break;
        case UnitMillimetre:
            pixels = reference.length / MillimetresPerInch * kScreenPixelsPerInch;
            break;
        case UnitTwip:
            pixels = reference.length / TwipsPerInch * kScreenPixelsPerInch;
            break;
        case UnitRelative:
            pixels = reference.length * area.height();
            break;
        default:
            pixels = reference.length;
            break;
        }
        pixels *= layout->GetScale();
    }
    // Must come before the clamp: comparisons with NaN are false, so std::clamp would let it
    // through. An infinite size also becomes 16, not the maximum.
    if (!std::isfinite(pixels))
        pixels = 16.0;
    return std::clamp(pixels, kMinimumPixels, kMaximumPixels);
}

double CMzrTextImageCtl::LayOut(double unitPixels, const QRectF& area, bool wrap)
{
    // Rebuilds the cache from nothing at the given size and returns the height used, which
    // UnitPixels compares with the area. With no text object the cache stays empty and the height
    // is 0.
    m_Paragraphs.clear();
    IText* text = m_Editing.Text();
    if (!text)
        return 0;
    const std::u16string characters = m_Editing.Characters();
    const std::int32_t length = std::int32_t(characters.size());
    std::vector<QTextLayout::FormatRange> formats;
    for (const TextRange& run : RunsOf(m_Editing, length)) {
        CharFormat format;
        // A run whose format can't be read is left out, and its characters are drawn in the font
        // of the paragraph's layout.
        if (FAILED(text->GetCharFormat(run.start, run.count, &format)))
            continue;
        QTextCharFormat qt;
        // Format heights are multiples of unitPixels: 0.5 at 48 pixels gives a 24 pixel font. The
        // floor of 1 keeps tiny or zero heights from asking for an empty font.
        qt.setFont(RenderFont(format, std::max(format.height * unitPixels, 1.0)));
        qt.setForeground(ColorOf(format.color));
        formats.push_back({run.start, run.count, qt});
    }
    double y = 0;
    std::int32_t start = 0;
    // For "ab\rcd\r" this makes paragraphs at 0 and 3, each with two characters shown. The mark is
    // not part of the shown text but keeps its position, which is why the next paragraph starts at
    // end + 1. Empty text makes no paragraph.
    while (start < length) {
        std::int32_t end = start;
        while (end < length && characters[std::size_t(end)] != u'\r')
            ++end;
        Paragraph paragraph;
        paragraph.start = start;
        const QString shown = QString::fromUtf16(characters.data() + start, end - start);
        paragraph.layout = std::make_unique<QTextLayout>(shown);
        QList<QTextLayout::FormatRange> own;
        QFont first;
        bool haveFirst = false;
        for (const auto& f : formats) {
            // The paragraph mark's format sizes an empty paragraph.
            if (!haveFirst && f.start + f.length > start && f.start <= end) {
                first = f.format.font();
                haveFirst = true;
            }
            // Clips the run to this paragraph and shifts it to paragraph positions. In "ab\rcd\r"
            // a run from 1 to 5 gives {1, 1} in the first paragraph and {0, 2} in the second, and
            // the mark at 2 falls out.
            const int a = std::max(f.start, start), b = std::min(f.start + f.length, end);
            if (a < b)
                own.push_back({a - start, b - a, f.format});
        }
        if (haveFirst)
            paragraph.layout->setFont(first);
        paragraph.layout->setFormats(own);
        ParaFormat para;
        text->GetParaFormat(start, 1, &para);
        QTextOption option(AlignmentOf(para.alignment));
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        paragraph.layout->setTextOption(option);
        paragraph.layout->beginLayout();
        for (;;) {
            // Qt gives one line even for empty text, so a blank paragraph still takes up height.
            QTextLine line = paragraph.layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(area.width());
            // y runs on across paragraphs, so all line positions share one origin, and
            // EnsureLayout can move the whole text by giving each layout the same offset.
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        paragraph.layout->endLayout();
        if (!wrap) {
            // A line too wide for the control makes the text too large.
            for (int i = 0; i < paragraph.layout->lineCount(); ++i)
                if (paragraph.layout->lineAt(i).naturalTextWidth() > area.width())
                    y += area.height() + 1;
        }
        m_Paragraphs.push_back(std::move(paragraph));
        start = end + 1;
    }
    return y;
}

void CMzrTextImageCtl::EnsureLayout()
{
    if (m_LayoutValid)
        return;
    const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    ITextBox* box = m_Editing.Box();
    const bool wrap = box && box->GetWordWrap() != 0;
    // The text is laid out again after UnitPixels because an auto-fit search leaves the paragraphs
    // of its last trial, which may be a size that was rejected.
    LayOut(UnitPixels(area), area, wrap);
    // Lines are placed from the top of the area; the vertical alignment
    // moves them as a whole.
    double height = 0;
    for (const Paragraph& p : m_Paragraphs)
        for (int i = 0; i < p.layout->lineCount(); ++i)
            height = std::max(height, p.layout->lineAt(i).rect().bottom());
    double top = area.top();
    if (box) {
        const std::int32_t vertical = box->GetVerticalAlignment();
        if (vertical == ITextBox::AlignMiddle)
            top += (area.height() - height) / 2;
        else if (vertical == ITextBox::AlignBottom)
            top += area.height() - height;
    }
    for (Paragraph& p : m_Paragraphs)
        p.layout->setPosition(QPointF(area.left(), top));
    // Set last, so that a failure on the way leaves the layout invalid and the next call tries
    // again.
    m_LayoutValid = true;
}

void CMzrTextImageCtl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
    // drawn smaller to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_Editing.Text())
        return;
    try {
        EnsureLayout();
    } catch (const std::exception&) {
        return; // nothing to show of an object that fails
    }
    const std::int32_t s = m_Editing.SelectionStart(), e = m_Editing.SelectionEnd();
    for (const Paragraph& p : m_Paragraphs) {
        QList<QTextLayout::FormatRange> selections;
        const int length = p.layout->text().size();
        // Clips the selection to the shown characters of this paragraph. With 1 to 5 selected in
        // "ab\rcd\r", the first paragraph highlights 1 to 2 and the second 0 to 2. Paragraph marks
        // get no highlight.
        const int a = std::max(s - p.start, 0), b = std::min(e - p.start, length);
        if (a < b) {
            QTextCharFormat selected;
            selected.setBackground(palette().color(QPalette::Highlight));
            selected.setForeground(palette().color(QPalette::HighlightedText));
            selections.push_back({a, b - a, selected});
        }
        // The offset is zero because EnsureLayout has already given each layout its position.
        p.layout->draw(&painter, QPointF(), selections);
        const std::int32_t caret = m_Editing.Caret();
        // The caret may stand at the paragraph's end, on its mark. The next paragraph starts one
        // position later, so just one paragraph draws it.
        if (hasFocus() && caret >= p.start && caret <= p.start + length)
            p.layout->drawCursor(&painter, QPointF(), caret - p.start, 1);
    }
}

void CMzrTextImageCtl::resizeEvent(QResizeEvent* event)
{
    // Width decides wrapping and alignment, and height decides auto-fit, relative sizes and
    // vertical placement, so a new size makes the cache stale.
    m_LayoutValid = false;
    QWidget::resizeEvent(event);
}

std::pair<const CMzrTextImageCtl::Paragraph*, QTextLine>
CMzrTextImageCtl::LineOf(std::int32_t position) const
{
    for (const Paragraph& p : m_Paragraphs) {
        const int length = p.layout->text().size();
        // The position of the paragraph mark counts as part of the paragraph, which lets the caret
        // stand after its last character.
        if (position < p.start || position > p.start + length)
            continue;
        const int at = position - p.start;
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            QTextLine line = p.layout->lineAt(i);
            // A position where a line wraps belongs to the line that starts there. Only the
            // paragraph's last line also takes the position after its end. The returned pointer is
            // into m_Paragraphs and is good only until the next layout.
            if (at < line.textStart() + line.textLength() || i + 1 == p.layout->lineCount())
                return {&p, line};
        }
    }
    return {nullptr, QTextLine()};
}

std::int32_t CMzrTextImageCtl::WordStep(std::int32_t position, int direction) const
{
    const std::u16string text = m_Editing.Characters();
    const auto inWord = [&](std::int32_t i) { return IsWordCharacter(text, i); };
    // The caret's last place is before the final position of the text, so steps to the right stop
    // there.
    const std::int32_t last = m_Editing.Length() - 1;
    std::int32_t at = position;
    if (direction > 0) {
        // Past the rest of this word, then past what separates it from the next.
        while (at < last && inWord(at))
            ++at;
        while (at < last && !inWord(at))
            ++at;
    } else {
        // The reverse order, separators first: from 4 in "one two\r" it goes back over the space
        // to 3 and then over "one" to 0.
        while (at > 0 && !inWord(at - 1))
            --at;
        while (at > 0 && inWord(at - 1))
            --at;
    }
    return at;
}

std::int32_t CMzrTextImageCtl::LineStep(std::int32_t position, int lines)
{
    EnsureLayout();
    const auto [paragraph, line] = LineOf(position);
    if (!paragraph || !line.isValid())
        return position;
    // The horizontal place is taken from the current caret on each step, not remembered, so
    // passing through a short line can shift the column.
    const double x = line.cursorToX(position - paragraph->start);
    // The lines of all paragraphs in order, to step across paragraphs.
    std::vector<std::pair<const Paragraph*, QTextLine>> all;
    int current = 0;
    for (const Paragraph& p : m_Paragraphs)
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            if (&p == paragraph && i == line.lineNumber())
                current = int(all.size());
            all.emplace_back(&p, p.layout->lineAt(i));
        }
    const int target = current + lines;
    // Moving above the first line goes to the start of the text, and moving below the last line
    // goes to its last caret position.
    if (target < 0)
        return 0;
    if (target >= int(all.size()))
        return m_Editing.Length() - 1;
    const auto& [p, l] = all[std::size_t(target)];
    return p->start + l.xToCursor(x);
}

std::int32_t CMzrTextImageCtl::PositionAt(QPointF point)
{
    EnsureLayout();
    std::int32_t best = 0;
    for (const Paragraph& p : m_Paragraphs) {
        const QPointF origin = p.layout->position();
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            const QTextLine line = p.layout->lineAt(i);
            const QRectF r = line.rect().translated(origin);
            // Set before the test, so a point below all the text gets the last line's nearest
            // position. A point above the text gets the first line's, and a text with no lines
            // gives 0.
            best = p.start + line.xToCursor(point.x() - origin.x());
            if (point.y() < r.bottom())
                return best;
        }
    }
    return best;
}

void CMzrTextImageCtl::keyPressEvent(QKeyEvent* event)
{
    // An object that fails is reported; no error leaves the event.
    RunReportingErrorsAndGoOn([&] { OnKeyPress(event); });
}

void CMzrTextImageCtl::OnKeyPress(QKeyEvent* event)
{
    if (!m_Editing.Text()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const std::int32_t caret = m_Editing.Caret();
    const std::int32_t last = m_Editing.Length() - 1;
    // Every caret key ends here: Shift is passed on to MoveCaret, and the owner is told even when
    // the caret stays where it was.
    auto move = [&](std::int32_t to) {
        m_Editing.MoveCaret(to, shift);
        Changed(true);
    };
    if (event->matches(QKeySequence::SelectAll)) {
        m_Editing.SelectAll();
        Changed(true);
        return;
    }
    // The standard shortcuts are matched before the switch on plain keys, because some share a key
    // with it: on some platforms Shift+Delete is Cut and must not reach Key_Delete.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        if (m_Editing.HasSelection()) {
            const std::u16string selected = m_Editing.SelectedText();
            QApplication::clipboard()->setText(
                QString::fromUtf16(selected.data(), qsizetype(selected.size())));
            if (event->matches(QKeySequence::Cut)) {
                m_Editing.DeleteBackward();
                m_LayoutValid = false;
                Changed(true);
            }
        }
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        const std::u16string text = QApplication::clipboard()->text().toStdU16String();
        // Pasted text takes the same path as typing, so its line breaks become '\r' and the key
        // press handler sees each character.
        TypeText(text);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        if (event->modifiers() & Qt::ControlModifier)
            move(WordStep(caret, -1));
        else
            move(!shift && m_Editing.HasSelection() ? m_Editing.SelectionStart()
                                                    : std::max(caret - 1, 0));
        return;
    case Qt::Key_Right:
        if (event->modifiers() & Qt::ControlModifier)
            move(WordStep(caret, 1));
        else
            move(!shift && m_Editing.HasSelection() ? m_Editing.SelectionEnd()
                                                    : std::min(caret + 1, last));
        return;
    case Qt::Key_Up:
        move(LineStep(caret, -1));
        return;
    case Qt::Key_Down:
        move(LineStep(caret, 1));
        return;
    case Qt::Key_Home:
        move(event->modifiers() & Qt::ControlModifier ? 0 : [&] {
            EnsureLayout();
            const auto [p, line] = LineOf(caret);
            return p ? p->start + line.textStart() : 0;
        }());
        return;
    case Qt::Key_End:
        move(event->modifiers() & Qt::ControlModifier ? last : [&] {
            EnsureLayout();
            const auto [p, line] = LineOf(caret);
            if (!p)
                return last;
            const int end = line.textStart() + line.textLength();
            // A wrapped line ends before its trailing space.
            const bool wrapped = end < p->layout->text().size();
            // In "Hello world" wrapped after the space, the first line ends at 6, but LineOf gives
            // 6 to the second line. Going to 5 keeps the caret on the line where End was pressed.
            return p->start + end - (wrapped ? 1 : 0);
        }());
        return;
    case Qt::Key_Backspace:
        m_Editing.DeleteBackward();
        m_LayoutValid = false;
        Changed(true);
        return;
    case Qt::Key_Delete:
        m_Editing.DeleteForward();
        m_LayoutValid = false;
        Changed(true);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        TypeText(u"\r");
        return;
    case Qt::Key_Tab:
    case Qt::Key_Escape:
        // These keys are left to QWidget and type nothing, though TypeText does accept a tab, for
        // example in pasted text.
        QWidget::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Key combinations may carry control characters as their text. Those aren't printable, so the
    // event goes to the base class.
    if (!typed.isEmpty() && typed.at(0).isPrint()) {
        TypeText(typed.toStdU16String());
        return;
    }
    QWidget::keyPressEvent(event);
}

void CMzrTextImageCtl::mousePressEvent(QMouseEvent* event)
{
    // An object that fails is reported; no error leaves the event.
    RunReportingErrorsAndGoOn([&] { OnMousePress(event); });
}

void CMzrTextImageCtl::OnMousePress(QMouseEvent* event)
{
    // Any button gives the control the focus, but only the left one moves the caret.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !m_Editing.Text())
        return;
    const std::int32_t at = PositionAt(event->position());
    m_Editing.MoveCaret(at, event->modifiers() & Qt::ShiftModifier);
    Changed(true);
}

void CMzrTextImageCtl::mouseMoveEvent(QMouseEvent* event)
{
    // An object that fails is reported; no error leaves the event.
    RunReportingErrorsAndGoOn([&] { OnMouseMove(event); });
}

void CMzrTextImageCtl::OnMouseMove(QMouseEvent* event)
{
    // A move event names no single button that caused it, so the held buttons are tested instead.
    if (!(event->buttons() & Qt::LeftButton) || !m_Editing.Text())
        return;
    const std::int32_t at = PositionAt(event->position());
    // Many moves stay within one character. Skipping them spares the owner repeated notices for an
    // unchanged selection.
    if (at != m_Editing.Caret()) {
        m_Editing.MoveCaret(at, true);
        Changed(true);
    }
}

void CMzrTextImageCtl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // An object that fails is reported; no error leaves the event.
    RunReportingErrorsAndGoOn([&] { OnMouseDoubleClick(event); });
}

void CMzrTextImageCtl::OnMouseDoubleClick(QMouseEvent* event)
{
    if (!m_Editing.Text())
        return;
    // The word under the pointer.
    const std::u16string text = m_Editing.Characters();
    const std::int32_t at = PositionAt(event->position());
    std::int32_t a = at, b = at;
    // Grows from the clicked position both ways: in "one two" a click at 5 selects 4 to 7, and one
    // at 3, just after "one", selects 0 to 3. Between two separators the selection is empty and
    // only places the caret.
    while (IsWordCharacter(text, a - 1))
        --a;
    while (IsWordCharacter(text, b))
        ++b;
    m_Editing.Select(a, b);
    Changed(true);
}

void CMzrTextImageCtl::focusInEvent(QFocusEvent* event)
{
    // The caret is drawn only while the control has the focus, so gaining it needs a repaint.
    update();
    QWidget::focusInEvent(event);
}

void CMzrTextImageCtl::focusOutEvent(QFocusEvent* event)
{
    // Repaints to take the caret away. The selection stays highlighted without the focus.
    update();
    QWidget::focusOutEvent(event);
}

} // namespace mzrImage
