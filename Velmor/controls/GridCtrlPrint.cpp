// Printing the grid: the whole table scaled to the page width, page by
// page, each page with a header (the application's and the window's titles),
// the heading rows, the rows that fit, and a footer (page number, date and
// time).
#include "Velmor/controls/GridCtrl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

// Measured for the character width; kept as it has always been measured.
const char kPrintSample[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ";

// Built from a size, not two corners, because a QRect made from corners counts the second corner
// as inside and would come out one unit larger each way.
QRect ToQRect(const Rect& rect)
{
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// The first row of every page: a row starts a new page when it would end
// beyond the row area of a page that already holds rows, so a row taller
// than the area gets a page of its own (and is printed clipped to it).
std::vector<std::int32_t> PageStarts(const CGridModel& grid, std::int32_t rowArea)
{
    // The first row opens page one whatever its height. With an area of 100 and heights 40, 50 and
    // 30, the first two use 90; 90 + 30 is beyond 100, so the third row starts page two and used
    // begins again at 30.
    std::vector<std::int32_t> starts;
    const std::int32_t first = grid.GetFixedRowCount();
    const std::int32_t end = grid.GetRowCount(true);
    long long used = 0;
    for (std::int32_t row = first; row < end; ++row) {
        const std::int32_t height = grid.GetRowHeight(row);
        if (starts.empty() || (used > 0 && used + height > rowArea)) {
            starts.push_back(row);
            used = 0;
        }
        used += height;
    }
    return starts;
}

// Puts the logical point (x, y) at the top left of the page and scales the logical page to the
// whole device. A negative y pushes the drawing down: with y = -33, logical 0 lies 33 units below
// the top edge.
void SetOrigin(QPainter* painter, const GridPrintGeometry& page, std::int32_t x, std::int32_t y)
{
    painter->setWindow(x, y, page.pageWidth, page.pageHeight);
    painter->setViewport(0, 0, page.deviceWidth, page.deviceHeight);
}

} // namespace

void CGridCtrl::OnBeginPrinting(QPainter* painter, GridPrintInfo* info)
{
    // With no rows below the fixed ones nothing is measured, and info keeps the page count it came
    // with.
    if (!painter || !info || GetFixedRowCount() >= GetRowCount(true))
        return;
    m_PrinterFont = QFont(QStringLiteral("Times New Roman"));
    // The size is in the logical units that column widths use, so the text shrinks or grows with
    // the table when SetOrigin maps the page to the device.
    m_PrinterFont.setPixelSize(9);
    m_PrinterFont.setWeight(QFont::Normal);
    m_bHasPrinterFont = true;
    const QFontMetrics metrics(m_PrinterFont);
    GridPrintGeometry& page = m_Print;
    page.charWidth = metrics.horizontalAdvance(QString::fromLatin1(kPrintSample)) / 52;
    page.charHeight = metrics.height();
    page.deviceWidth = painter->device()->width();
    page.deviceHeight = painter->device()->height();
    long long width = 0;
    for (std::int32_t column = 0; column < GetColumnCount(); ++column)
        width += GetColumnWidth(column);
    // Four character widths of margin on each side, matched by the -4 in OnPrint. Columns of 400
    // and a character width of 5 give 440.
    page.pageWidth = std::int32_t(std::min<long long>(width + 8LL * page.charWidth, INT32_MAX));
    // The height keeps the device's proportions: a logical width of 440 on a device of 2200 by
    // 3300 gives 660. The product is formed in 64 bits, and a device without width gives 0 instead
    // of a division by zero.
    page.pageHeight =
        page.deviceWidth > 0
            ? std::int32_t(std::min<long long>(
                  (long long)page.pageWidth * page.deviceHeight / page.deviceWidth, INT32_MAX))
            : 0;
    // Of the six character heights, three lie above the headings, two hold the footer and one
    // parts the rows from it. With a page of 660, a character height of 11 and headings of 20, the
    // rows get 574.
    page.rowArea = page.pageHeight - 6 * page.charHeight - GetFixedRowHeight();
    info->maxPage = std::max<std::int32_t>(1, std::int32_t(PageStarts(*this, page.rowArea).size()));
    info->currentPage = 1;
}

// Draws the one page info->currentPage names, with the geometry OnBeginPrinting left in m_Print.
// Before each band the origin moves down, so that every band draws from its own 0.
void CGridCtrl::OnPrint(QPainter* painter, GridPrintInfo* info)
{
    if (!painter || !info)
        return;
    const GridPrintGeometry& page = m_Print;
    painter->save();
    if (m_bHasPrinterFont)
        painter->setFont(m_PrinterFont);
    const std::int32_t left = -4 * page.charWidth;
    SetOrigin(painter, page, left, 0);

    // The rectangle leaves out both margins. The later bands change its bottom and nothing else,
    // so its left, top and right must stay as set here.
    info->drawRect = Rect{0, 0, page.pageWidth - 8 * page.charWidth, 2 * page.charHeight};
    PrintHeader(painter, info);
    std::int32_t top = 3 * page.charHeight;
    SetOrigin(painter, page, left, -top);

    info->drawRect.bottom = GetFixedRowHeight();
    PrintColumnHeadings(painter, info);
    top += GetFixedRowHeight();
    SetOrigin(painter, page, left, -top);

    const std::vector<std::int32_t> starts = PageStarts(*this, page.rowArea);
    const std::size_t index = std::size_t(info->currentPage - 1);
    // A page number outside the starts gets header and headings but neither rows nor footer.
    if (info->currentPage >= 1 && index < starts.size()) {
        const std::int32_t first = starts[index];
        const std::int32_t end = index + 1 < starts.size() ? starts[index + 1] : GetRowCount(true);
        // This inner save and restore takes the clip away again before the footer is drawn, which
        // lies outside the row area.
        painter->save();
        painter->setClipRect(QRect(0, 0, page.pageWidth, std::max(page.rowArea, 0)));
        PrintRows(painter, first, end, false);
        painter->restore();

        info->drawRect.bottom = 2 * page.charHeight;
        // Logical 0 now lies two character heights above the bottom edge of the page.
        SetOrigin(painter, page, left, 2 * page.charHeight - page.pageHeight);
        PrintFooter(painter, info);
    }
    painter->restore();
}

void CGridCtrl::OnEndPrinting(QPainter*, GridPrintInfo*)
{
    m_bHasPrinterFont = false;
}

// Stacks the rows from firstRow up to, not including, endRow downwards from logical 0. Headings
// and body share it, so their columns and lines meet exactly.
void CGridCtrl::PrintRows(QPainter* painter, std::int32_t firstRow, std::int32_t endRow,
                          bool headings)
{
    const bool vertLines = GetGridLines() == GVL_VERT || GetGridLines() == GVL_BOTH;
    const bool horzLines = GetGridLines() == GVL_HORZ || GetGridLines() == GVL_BOTH;
    painter->save();
    painter->setPen(QPen(QColor(Qt::black), 0));
    std::int32_t top = 0;
    for (std::int32_t row = firstRow; row < endRow; ++row) {
        // Right and bottom are the last units inside the cell, hence the - 1 here and the + 1 when
        // stepping on.
        const std::int32_t bottom = top + GetRowHeight(row) - 1;
        std::int32_t left = 0;
        for (std::int32_t column = 0; column < GetColumnCount(); ++column) {
            const std::int32_t right = left + GetColumnWidth(column) - 1;
            if (headings) {
                DrawFixedCell(painter, row, column, Rect{left, top, right, bottom}, false);
            } else {
                // Where no line will be drawn along an edge, the cell reaches one unit further and
                // covers the line's place.
                const Rect rect{left, top, right + (vertLines ? 0 : 1),
                                bottom + (horzLines ? 0 : 1)};
                DrawCell(painter, row, column, rect, false);
            }
            // Set anew for each cell, so that the lines do not depend on a pen the cell drawing
            // left behind. Width 0 is Qt's cosmetic pen, one device pixel wide at every scale.
            painter->setPen(QPen(QColor(Qt::black), 0));
            if (horzLines) {
                painter->drawLine(left, bottom, right, bottom);
                // Each cell draws its bottom and right lines, which serve its neighbours as well;
                // the first row and column add the outer top and left.
                if (row == firstRow)
                    painter->drawLine(left, top, right, top);
            }
            if (vertLines) {
                painter->drawLine(right, top, right, bottom);
                if (column == 0)
                    painter->drawLine(left, top, left, bottom);
            }
            left = right + 1;
        }
        top = bottom + 1;
    }
    painter->restore();
}

void CGridCtrl::PrintColumnHeadings(QPainter* painter, GridPrintInfo*)
{
    PrintRows(painter, 0, GetFixedRowCount(), true);
}

Rect CGridCtrl::PrintHeaderFooterText(QPainter* painter, const Rect& rect, const QString& text,
                                      int flags) const
{
    painter->drawText(ToQRect(rect), flags | Qt::TextSingleLine | Qt::AlignVCenter, text);
    return rect;
}

void CGridCtrl::PrintHeader(QPainter* painter, GridPrintInfo* info)
{
    painter->save();
    QFont bold = painter->font();
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    painter->setPen(QColor(Qt::black));
    PrintHeaderFooterText(painter, info->drawRect, QCoreApplication::applicationName(),
                          Qt::AlignRight);
    // Climbs from the parent to the nearest window that has a title and prints that one; without
    // any, the middle stays blank.
    for (const QWidget* window = parentWidget(); window; window = window->parentWidget())
        if (!window->windowTitle().isEmpty()) {
            PrintHeaderFooterText(painter, info->drawRect, window->windowTitle(), Qt::AlignHCenter);
            break;
        }
    painter->setPen(QPen(QColor(Qt::black), 0));
    const Rect& rect = info->drawRect;
    painter->drawLine(rect.left, rect.bottom, rect.right, rect.bottom);
    painter->restore();
}

void CGridCtrl::PrintFooter(QPainter* painter, GridPrintInfo* info)
{
    painter->save();
    painter->setPen(QPen(QColor(Qt::black), 0));
    // A copy, because the shift below must not reach info->drawRect.
    Rect rect = info->drawRect;
    painter->drawLine(rect.left, rect.top, rect.right, rect.top);
    QFont bold = painter->font();
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    // With a character height of 12 the text box moves from 0..24 to 6..30, which centres the text
    // 18 below the rule.
    const std::int32_t shift = m_Print.charHeight / 2;
    rect.top += shift;
    rect.bottom += shift;
    PrintHeaderFooterText(painter, rect,
                          QStringLiteral("Page %1 of %2").arg(info->currentPage).arg(info->maxPage),
                          Qt::AlignLeft | Qt::TextDontClip);
    PrintHeaderFooterText(
        painter, rect,
        QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat),
        Qt::AlignRight | Qt::TextDontClip);
    painter->restore();
}

// Runs the sequence the handlers rely on: OnBeginPrinting measures and counts the pages, OnPrint
// follows for each page, OnEndPrinting closes.
bool CGridCtrl::Print(QPrinter* printer)
{
    QPainter painter;
    if (!printer || !painter.begin(printer))
        return false;
    GridPrintInfo info;
    OnBeginPrinting(&painter, &info);
    const std::int32_t pages = info.maxPage;
    for (std::int32_t page = 1; page <= pages; ++page) {
        // Beginning the painter has already opened the first page, so a new one is asked for from
        // the second on; a refusal ends the printing early.
        if (page > 1 && !printer->newPage())
            break;
        info.currentPage = page;
        OnPrint(&painter, &info);
    }
    OnEndPrinting(&painter, &info);
    return painter.end();
}
