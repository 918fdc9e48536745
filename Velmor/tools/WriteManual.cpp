// Typesets the user manual from its Markdown text into a PDF: A4 pages with
// margins, each chapter (a first-level heading) starting a page, no line cut
// by a page's edge, and the page number at the foot of each page. The text stays text, so that a
// reader can search and copy it. The build runs it to put the manual beside the executable, where
// Help > User manual looks for it.
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kResolution = 300; // dots per inch of the layout
constexpr qreal kMarginMm = 20;  // on every side of the page
constexpr qreal kFooterPt = 24;  // the page number's strip below the text
constexpr const char* kTitle = "Clasmont user manual";

int Fail(const QString& message)
{
    std::fprintf(stderr, "velmor_manual: %s\n", qPrintable(message));
    return 1;
}

// The stretch of the laid-out text that one page shows: from top to bottom
// in the document's coordinates.
struct PageSpan
{
    qreal top = 0;
    qreal bottom = 0;
};

// Cuts the text, laid out as one long page, into pages of at most height:
// a page ends before the first line that would not fit whole, so that no
// line is cut at the foot of a page and shown again at the head of the next,
// and every chapter (a first-level heading) but the first starts a page.
std::vector<PageSpan> CutIntoPages(QTextDocument& document, qreal height)
{
    struct Line
    {
        qreal top, bottom;
        bool chapter; // the first line of a chapter's heading
    };
    std::vector<Line> lines;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        if (!block.isVisible() || !text)
            continue;
        // Where the block's own coordinates start in the document's.
        const QRectF box = layout->blockBoundingRect(block);
        const qreal origin = box.top() - text->boundingRect().top();
        const bool chapter = block.blockFormat().headingLevel() == 1 && !first;
        if (block.blockFormat().headingLevel() == 1)
            first = false;
        if (text->lineCount() == 0) {
            lines.push_back({box.top(), box.bottom(), chapter});
            continue;
        }
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            lines.push_back(
                {origin + line.y(), origin + line.y() + line.height(), chapter && i == 0});
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.top < b.top; });

    std::vector<PageSpan> pages;
    PageSpan page;
    bool empty = true;
    for (const Line& line : lines) {
        const bool overflows = line.bottom > page.top + height;
        if (!empty && (line.chapter || overflows)) {
            page.bottom = line.top;
            pages.push_back(page);
            page = PageSpan{line.top, line.top};
            empty = true;
        }
        // A line higher than a page (none in the manual) is cut at the
        // pages' height.
        page.bottom = std::min(line.bottom, page.top + height);
        empty = false;
    }
    if (!empty || pages.empty())
        pages.push_back(page);
    return pages;
}

// Lays the document out for the writer's pages and paints them one by one.
void Paint(QTextDocument& document, QPdfWriter& writer)
{
    QPainter painter(&writer);
    document.documentLayout()->setPaintDevice(&writer);
    const qreal dotsPerPoint = kResolution / 72.0;
    const qreal width = writer.width();
    const qreal footer = kFooterPt * dotsPerPoint;
    const qreal bodyHeight = writer.height() - footer;
    // One long page, cut into the writer's pages here: the layout's own
    // pages would let a line cross their edge.
    document.setPageSize(QSizeF(width, -1));
    // The document's own margin would come on top of the page's.
    document.setDocumentMargin(0);
    const std::vector<PageSpan> spans = CutIntoPages(document, bodyHeight);

    QFont footerFont = document.defaultFont();
    footerFont.setPointSizeF(footerFont.pointSizeF() * 0.85);
    const int pages = int(spans.size());
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        const QRectF body(0, spans[std::size_t(page)].top, width,
                          spans[std::size_t(page)].bottom - spans[std::size_t(page)].top);
        painter.save();
        painter.translate(0, -body.top());
        painter.setClipRect(body);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = body;
        document.documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(footerFont);
        painter.setPen(Qt::black);
        const QRectF foot(0, bodyHeight, width, footer);
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, QString::fromUtf8(kTitle));
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("%1 / %2").arg(page + 1).arg(pages));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <manual.md> <manual.pdf>\n", argv[0]);
        return 2;
    }
    // Fonts without a display: the build runs this where there is none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);

    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(source, input.errorString()));
    const QString markdown = QString::fromUtf8(input.readAll());
    if (markdown.trimmed().isEmpty())
        return Fail(QStringLiteral("%1 holds no text").arg(source));

    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(10);
    // Letter spacing, however small, keeps the shaper from joining "fi" and
    // "fl" into ligatures, which text extraction and search would not find.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);
    document.setDefaultFont(font);
    document.setMarkdown(markdown);

    // Written under a temporary name and renamed once whole: a failed run
    // leaves the last good manual, or none, never half of one.
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("cannot write %1: %2").arg(target, output.errorString()));
    {
        QPdfWriter writer(&output);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));
        writer.setTitle(QString::fromUtf8(kTitle));
        writer.setCreator(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
        Paint(document, writer);
    }
    if (!output.commit())
        return Fail(QStringLiteral("cannot write %1: %2").arg(target, output.errorString()));
    return 0;
}
