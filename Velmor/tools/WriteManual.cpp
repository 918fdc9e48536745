// Typesets the user manual from its Markdown text into a PDF: A4 pages with
// margins, each chapter (a first-level heading) starting a page, no line cut
// by a page's edge, and the page number at the foot of each page. The text stays text, so that a
// reader can search and copy it. The build runs it to put the manual beside the executable, where
// Help > User manual looks for it.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHashSeed>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextList>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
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

// A line of the laid-out text, in the document's coordinates.
struct TextLine
{
    qreal top, bottom;
    bool chapter; // the first line of a chapter's heading (but the first's)
    QTextBlock block;
    int index; // in its block
};

std::vector<TextLine> LinesOf(QTextDocument& document)
{
    std::vector<TextLine> lines;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        if (!block.isVisible() || !text)
            continue;
        // The block's box starts where its lines' coordinates do.
        const QRectF box = layout->blockBoundingRect(block);
        const bool chapter = block.blockFormat().headingLevel() == 1 && !first;
        if (block.blockFormat().headingLevel() == 1)
            first = false;
        if (text->lineCount() == 0) {
            lines.push_back({box.top(), box.bottom(), chapter, block, 0});
            continue;
        }
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            lines.push_back({box.top() + line.y(), box.top() + line.y() + line.height(),
                             chapter && i == 0, block, i});
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TextLine& a, const TextLine& b) { return a.top < b.top; });
    return lines;
}

// Makes the line the first of a paragraph of its own, which goes on where
// the line's paragraph stopped (a list item's rest keeps its indent, without
// a second bullet).
void SplitBefore(const TextLine& line)
{
    const QTextBlock block = line.block;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + block.layout()->lineAt(line.index).textStart());
    QTextList* list = block.textList();
    const int indent = block.blockFormat().indent() + (list ? list->format().indent() : 0);
    cursor.insertBlock();
    if (list) {
        list->remove(cursor.block());
        QTextBlockFormat format = cursor.blockFormat();
        format.setIndent(indent);
        cursor.setBlockFormat(format);
    }
}

// Cuts the text, laid out as one long page, into pages of at most height:
// a page ends before the first line that would not fit whole, and every
// chapter (a first-level heading) but the first starts a page. The layout
// draws a paragraph whole wherever any of it shows, so a paragraph that a
// page's end would cut is made two first: no line is drawn on two pages.
std::vector<PageSpan> CutIntoPages(QTextDocument& document, qreal height)
{
    for (;;) {
        std::vector<PageSpan> pages;
        PageSpan page;
        bool empty = true;
        bool split = false;
        for (const TextLine& line : LinesOf(document)) {
            const bool overflows = line.bottom > page.top + height;
            if (!empty && (line.chapter || overflows)) {
                if (line.index > 0) {
                    SplitBefore(line);
                    split = true;
                    break;
                }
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
        if (split)
            continue;
        if (!empty || pages.empty())
            pages.push_back(page);
        return pages;
    }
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
        // The layout draws each paragraph that touches the clip, and takes a
        // line's height rounded up: the paragraph above a page's first one
        // ends up to a dot below the page's top, and the one after its last
        // starts at its bottom. Both belong to other pages and are left out.
        const QRectF clip = body.adjusted(0, 2, 0, -2);
        painter.save();
        painter.translate(0, -body.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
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

// The PDF's creation date, which the writer takes from the clock, set to the
// time the build names in SOURCE_DATE_EPOCH (seconds since 1970, UTC), so
// that one source gives one file. The date is rewritten in place with as
// many characters, which keeps the offsets of the file's cross-reference
// table; without the variable, or with a date of another form, the file
// stays as written.
void SetCreationDate(QByteArray& pdf)
{
    bool valid = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&valid);
    if (!valid || epoch < 0)
        return;
    const QByteArray key = "/CreationDate (D:";
    const qsizetype at = pdf.indexOf(key);
    if (at < 0)
        return;
    const QByteArray date =
        QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC).toString("yyyyMMddhhmmss").toLatin1();
    const qsizetype digits = at + key.size();
    if (date.size() != 14 || pdf.size() < digits + 15 || pdf.at(digits + 14) != 'Z')
        return;
    for (qsizetype i = 0; i < 14; ++i) {
        if (pdf.at(digits + i) < '0' || pdf.at(digits + i) > '9')
            return;
    }
    pdf.replace(digits, 14, date);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <manual.md> <manual.pdf>\n", argv[0]);
        return 2;
    }
    // The fonts are written in the order of a hash table, which a fixed seed
    // keeps the same from run to run; the writer's date is in UTC ("...Z"),
    // the form SetCreationDate rewrites.
    QHashSeed::setDeterministicGlobalSeed();
    qputenv("TZ", "UTC");
    ::tzset();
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
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));
        writer.setTitle(QString::fromUtf8(kTitle));
        writer.setCreator(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
        Paint(document, writer);
    }
    SetCreationDate(pdf);
    if (output.write(pdf) != pdf.size() || !output.commit())
        return Fail(QStringLiteral("cannot write %1: %2").arg(target, output.errorString()));
    return 0;
}
