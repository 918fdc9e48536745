// Typesets the user manual from its Markdown text into a PDF: A4 pages with
// margins, each chapter (a first-level heading) on a page of its own, and the
// page number at the foot of each page. The text stays text, so that a reader
// can search and copy it. The build runs it to put the manual beside the
// executable, where Help > User manual looks for it.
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
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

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

// Every chapter but the first starts a new page.
void BreakBeforeChapters(QTextDocument& document)
{
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 1)
            continue;
        if (!first) {
            QTextBlockFormat format = block.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(format);
        }
        first = false;
    }
}

// Lays the document out on the writer's pages and paints them one by one.
void Paint(QTextDocument& document, QPdfWriter& writer)
{
    QPainter painter(&writer);
    document.documentLayout()->setPaintDevice(&writer);
    const qreal dotsPerPoint = kResolution / 72.0;
    const qreal width = writer.width();
    const qreal footer = kFooterPt * dotsPerPoint;
    const qreal bodyHeight = writer.height() - footer;
    document.setPageSize(QSizeF(width, bodyHeight));
    // The document's own margin would come on top of the page's.
    document.setDocumentMargin(0);

    QFont footerFont = document.defaultFont();
    footerFont.setPointSizeF(footerFont.pointSizeF() * 0.85);
    const int pages = document.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        const QRectF body(0, page * bodyHeight, width, bodyHeight);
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
    BreakBeforeChapters(document);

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
