/*
 * Turns the text, curved text, group names and effects of an object into shapes and pictures
 * placed around a device frame. Plain and curved text go through ReadText, which gathers
 * characters, format runs and alignments, and LayOut, which breaks lines at one fixed design size;
 * the glyph outlines are then scaled to device pixels and grouped by colour in ColourPaths. Group
 * names are measured with font metrics instead and shrunk until the block fits the frame. Effects
 * work on the alpha of an already rendered image: distance maps and blurs derived from it become
 * tinted pictures listed as under or over the object. EffectReach reports how far outside the
 * object those pictures may extend.
 */
#include "engine/TextRender.h"

#include "engine/BitmapData.h"
#include "engine/Effects.h"
#include "engine/Fonts.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace mzrImage {

// Takes the colour apart with red in the lowest byte: 0x00336699 gives red 0x99, green 0x66 and
// blue 0x33. Without a transform, or with an identity one, the three bytes pass through unchanged.
QColor ConvertedColor(COLORREF color, icm::ColorTransform* transform)
{
    std::uint8_t in[3] = {std::uint8_t(color & 0xFF), std::uint8_t((color >> 8) & 0xFF),
                          std::uint8_t((color >> 16) & 0xFF)};
    // Starting as a copy of the input makes the untransformed case need no branch of its own.
    std::uint8_t out[3] = {in[0], in[1], in[2]};
    if (transform && !transform->IsIdentity())
        transform->Apply(in, 3, out, 3, 1, 1, 1);
    return QColor(out[0], out[1], out[2]);
}

namespace {

// Texts are laid out with font size 1.0 at this many pixels, then scaled to
// the device: the layout (and so where lines break) does not depend on the
// rounding of small pixel sizes.
constexpr double DesignPixels = 256.0;
// Sizes (in pixels at the design size) a run's font may take.
constexpr double MaxRunPixels = 1e5;
// The longest an effect's lengths may be, in device pixels.
constexpr double MaxEffectPixels = 20000;

// Lengths in inches, millimetres or twips go through inches: a length of 0.5 inch at 96 pixels per
// inch gives 48. A non-finite length gives 0, which the callers' tests for a positive size then
// turn into drawing nothing.
double DevicePixels(double length, std::int32_t unit, double pixelsPerInch)
{
    if (!std::isfinite(length))
        return 0;
    // Device lengths are already pixels, so the resolution must not touch them.
    if (unit == UnitDevice)
        return length;
    // A resolution of zero, below zero or NaN fails the comparison and is replaced by the
    // fallback.
    const double ppi = pixelsPerInch > 0 ? pixelsPerInch : FallbackPixelsPerInch;
    if (unit == UnitInch || unit == UnitMillimetre || unit == UnitTwip)
        return ConvertLength(length, unit, UnitInch) * ppi;
    // Units other than those above have no fixed size here, so they count as no length at all.
    return 0;
}

// An effect's length in device pixels, within what an effect may reach.
double EffectPixels(double length, std::int32_t unit, double pixelsPerInch)
{
    // Negative lengths become 0, so growing and blurring never get a negative distance.
    return std::clamp(DevicePixels(length, unit, pixelsPerInch), 0.0, MaxEffectPixels);
}

// Guards sizes and scales read from an object: zero, negative, infinite and NaN values are all
// replaced by the default.
double PositiveOr(double value, double otherwise)
{
    return std::isfinite(value) && value > 0 ? value : otherwise;
}

// A stretch of characters with one format, as positions in the whole text and not in a paragraph;
// users of it clip it to the paragraph or line they are working on.
struct FormatRun
{
    std::int32_t start = 0;
    std::int32_t count = 0;
    CharFormat format;
};

// A text as the layout needs it: characters, format runs, per paragraph
// the alignment, and the settings of its object.
struct TextSource
{
    // Paragraphs end with a carriage return, and that mark is counted in the run positions.
    std::u16string text;
    std::vector<FormatRun> runs;
    std::vector<std::uint32_t> alignments; // per paragraph
    bool wrap = false;
    bool autoFit = false;
    // The wrap, fit and vertical settings keep these defaults for curved text, which has none of
    // them.
    std::int32_t vertical = ITextBox::AlignTop;
    double scale = 1.0;
    // The length that font size 1.0 stands for when the text is not fitted to its frame; the
    // character formats hold their heights relative to it.
    ReferenceLength reference;
    // Factor on the distance from one glyph to the next; 1.0 keeps the font's own advances. Only
    // curved text reads it.
    double kerning = 1.0;
};

// Queries the object for one interface after another and keeps defaults for whatever it lacks. An
// object without ITextMerge yields an empty text, for which TextShapes and CurvedTextShapes draw
// nothing.
TextSource ReadText(IUnknown* object)
{
    TextSource source;
    auto merge = ComPtr<IUnknown>(object).query<ITextMerge>();
    if (!merge)
        return source;
    const std::int32_t length = merge->Length();
    Bstr text;
    CheckHr(merge->Range(0, -1, &text), ITextMerge::iid);
    source.text = text.Text();
    // Makes the string exactly as long as the reported length, since run positions are counted
    // against that length.
    source.text.resize(std::size_t(std::max(0, length)));
    if (ComPtr<IEnumTextRanges> runs = merge->Runs(0, -1, -1)) {
        TextRange range;
        while (runs->Next(1, &range, nullptr) == S_OK) {
            FormatRun run{range.start, range.count, {}};
            // A run of zero characters is still asked for with a count of at least one, so that
            // its format can be read.
            CheckHr(merge->RangeFormat(range.start, std::max(1, range.count), &run.format),
                    ITextMerge::iid);
            source.runs.push_back(run);
        }
    }
    auto paragraphs = ComPtr<IUnknown>(object).query<ITextParagraphs>();
    // Splits the text just as LayOut does, so that the n-th alignment belongs to the n-th
    // paragraph there. The text "ab\rc\r" gives paragraphs beginning at 0 and 3, and none after
    // the last mark.
    for (std::size_t begin = 0; begin < source.text.size();) {
        std::size_t end = source.text.find(u'\r', begin);
        end = end == std::u16string::npos ? source.text.size() : end + 1;
        ParaFormat format;
        // Without ITextParagraphs each paragraph keeps the alignment of a default ParaFormat.
        if (paragraphs)
            CheckHr(paragraphs->ParagraphFormat(std::int32_t(begin), 1, &format),
                    ITextParagraphs::iid);
        source.alignments.push_back(format.alignment);
        begin = end;
    }
    // A text box is tried first; the settings of curved text are read only when the object is not
    // a box.
    if (auto box = ComPtr<IUnknown>(object).query<ITextBox>()) {
        source.wrap = box->GetWordWrap() != 0;
        source.autoFit = box->GetAutoFit() != 0;
        source.vertical = box->GetVerticalAlignment();
        source.scale = box->GetScale();
        source.reference = box->GetReferenceLength();
    } else if (auto curved = ComPtr<IUnknown>(object).query<ICurvedText>()) {
        source.scale = curved->GetScale();
        source.reference = curved->GetReferenceLength();
        source.kerning = curved->GetKerning();
        // Curved text has one alignment for the whole object, which replaces those of its
        // paragraphs.
        std::fill(source.alignments.begin(), source.alignments.end(),
                  std::uint32_t(curved->GetAlignment()));
    }
    source.scale = PositiveOr(source.scale, 1.0);
    // Zero is a valid kerning and puts all glyphs at the start of the line, so PositiveOr, which
    // rejects zero, would not do here.
    source.kerning = std::isfinite(source.kerning) && source.kerning >= 0 ? source.kerning : 1.0;
    return source;
}

// The format's height is a factor on the design size: 0.5 gives a font of 128 pixels. A height
// that is not positive counts as 1.0, and the result stays between 1 and MaxRunPixels.
QFont DesignFont(const CharFormat& format)
{
    const double pixels =
        std::clamp(PositiveOr(format.height, 1.0) * DesignPixels, 1.0, MaxRunPixels);
    return RenderFont(format, pixels);
}

QTextCharFormat TextFormat(const CharFormat& format)
{
    QTextCharFormat out;
    // Sets all the font properties, so that nothing of the layout's default font shows through in
    // a run.
    out.setFont(DesignFont(format), QTextCharFormat::FontPropertiesAll);
    return out;
}

// One paragraph laid out at the design size.
struct Paragraph
{
    // Held by pointer because a QTextLayout can't be copied or moved, while paragraphs move into
    // the block's vector. Lines taken from it are valid only as long as the layout lives.
    std::unique_ptr<QTextLayout> layout;
    std::int32_t begin = 0; // in the text
    std::uint32_t alignment = ParaFormat::AlignLeft;
};

struct TextBlock
{
    std::vector<Paragraph> paragraphs;
    double width = 0;  // the widest line
    double height = 0; // of all lines
};

// The format of the run that covers a position. A position outside all runs gets the last run's
// format, and a text without runs the default one. The result refers into `source` or to the
// static default, so it must not outlive `source`.
const CharFormat& FormatAt(const TextSource& source, std::int32_t at)
{
    static const CharFormat plain;
    for (const FormatRun& run : source.runs)
        if (at >= run.start && at < run.start + run.count)
            return run.format;
    return source.runs.empty() ? plain : source.runs.back().format;
}

// Lays the paragraphs out at the design size, lines broken at lineWidth
// (design pixels) when wrapping.
TextBlock LayOut(const TextSource& source, double lineWidth, bool wrap)
{
    TextBlock block;
    std::int32_t begin = 0;
    std::size_t index = 0;
    const auto n = std::int32_t(source.text.size());
    while (begin < n) {
        // Finds the paragraph mark, or the end of the text when the last paragraph has none.
        std::int32_t end = begin;
        while (end < n && source.text[std::size_t(end)] != u'\r')
            ++end;
        Paragraph paragraph;
        paragraph.begin = begin;
        paragraph.alignment =
            index < source.alignments.size() ? source.alignments[index] : ParaFormat::AlignLeft;
        // The mark itself is left out, and the replacements below are one character for one, so
        // index i in the layout is still character begin + i of the text.
        QString line = QString::fromStdU16String(
            source.text.substr(std::size_t(begin), std::size_t(end - begin)));
        // Vertical tabs and other breaks inside a paragraph are drawn as spaces.
        for (QChar& c : line)
            if (c == QChar(u'\n') || c == QChar(u'\v') || c == QChar(u'\t'))
                c = QChar(u' ');
        // The layout's own font is that of the paragraph mark, which gives an empty paragraph a
        // line height. The min keeps the position inside a text that doesn't end with a mark.
        paragraph.layout =
            std::make_unique<QTextLayout>(line, DesignFont(FormatAt(source, std::min(end, n - 1))));
        QList<QTextLayout::FormatRange> formats;
        // Clips each run to this paragraph and makes it relative to it. With a paragraph from 10
        // to 20, a run of 8 characters starting at 6 covers 10 to 14 and becomes start 0, length
        // 4.
        for (const FormatRun& run : source.runs) {
            const std::int32_t from = std::max(run.start, begin);
            const std::int32_t to = std::min(run.start + run.count, end);
            if (from < to)
                formats.append({from - begin, to - from, TextFormat(run.format)});
        }
        paragraph.layout->setFormats(formats);
        QTextOption option;
        // Breaking anywhere is the last resort for a word wider than the line, which would
        // otherwise stick out of the frame.
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        // Unrounded font metrics keep the line breaks the same at each output size.
        option.setUseDesignMetrics(true);
        paragraph.layout->setTextOption(option);
        paragraph.layout->beginLayout();
        for (QTextLine l = paragraph.layout->createLine(); l.isValid();
             l = paragraph.layout->createLine()) {
            // Without wrapping the line is made so wide that it practically never breaks. With
            // wrapping, at least one pixel is left to lay out in.
            l.setLineWidth(wrap ? std::max(1.0, lineWidth) : 1e9);
            // Heights add up across paragraphs, so a line's position counts from the top of the
            // whole block and drawing needs just one vertical offset for all of them.
            l.setPosition(QPointF(0, block.height));
            block.height += l.height();
            block.width = std::max(block.width, l.naturalTextWidth());
        }
        paragraph.layout->endLayout();
        block.paragraphs.push_back(std::move(paragraph));
        // Steps over the mark. After a closing mark this reaches the end of the text, so the mark
        // adds no empty paragraph of its own.
        begin = end + 1;
        ++index;
    }
    return block;
}

// Scales the frame up to the design size instead of scaling the text down. At 64 pixels the factor
// is 4, so a frame 100 wide is compared as 400 design pixels.
bool BlockFits(const TextSource& source, double width, double height, double pixels)
{
    const double toDesign = DesignPixels / pixels;
    const TextBlock block = LayOut(source, width * toDesign, source.wrap);
    // The small tolerance keeps rounding in the scaling from rejecting a text that fits exactly.
    return block.width <= width * toDesign + 1e-6 && block.height <= height * toDesign + 1e-6;
}

// Fitted sizes are whole multiples of this many pixels.
constexpr double FitStep = 0.25;

// Say sizes up to 10.1 pixels fit, which is 40 steps. Doubling finds that 32 steps fit and 64 do
// not; halving then tries 48, 40, 44, 42 and 41, ends with good at 40 and returns 10.0.
double FitPixels(const TextSource& source, double width, double height)
{
    // Written as a negation so that NaN is turned away too.
    if (!(width > 0) || !(height > 0))
        return FitStep;
    // Steps of a quarter pixel: the largest that fits, by doubling then
    // halving.
    std::int64_t good = 0, bad = 1;
    // From here on `good` is the largest count known to fit (0 for none yet) and `bad` is the next
    // one to try, or one that failed.
    while (BlockFits(source, width, height, double(bad) * FitStep)) {
        good = bad;
        // Ends the search for a text that fits at any size, such as an empty one.
        if (bad > std::int64_t(4 * MaxRunPixels))
            return double(good) * FitStep;
        bad *= 2;
    }
    // The size at `good` fits and that at `bad` does not, and each round halves the distance
    // between them until they are neighbours.
    while (bad - good > 1) {
        const std::int64_t mid = good + (bad - good) / 2;
        (BlockFits(source, width, height, double(mid) * FitStep) ? good : bad) = mid;
    }
    // When not even one step fits, the smallest size is returned all the same, so the result is
    // above zero.
    return double(std::max<std::int64_t>(good, 1)) * FitStep;
}

// Adds one glyph run, moved by `offset`, to `path`.
void AddGlyphs(QPainterPath& path, const QGlyphRun& run, QPointF offset)
{
    // Outlines and positions are both in design pixels; scaling to the device is left to the
    // caller's transform.
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
        path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i] + offset));
    // These lines are not part of the glyph outlines, so they are added as rectangles across the
    // run's box, at least one design pixel thick.
    if (run.underline() || run.strikeOut()) {
        const QRectF box = run.boundingRect();
        const double thickness = std::max(1.0, font.lineThickness());
        // The y of the first glyph serves as the baseline of the whole run; y grows downwards, so
        // an underline lies at a larger y and a strike-out at a smaller one.
        const double baseline = positions.isEmpty() ? 0 : positions.front().y();
        if (run.underline())
            path.addRect(
                QRectF(box.left(), baseline + font.underlinePosition(), box.width(), thickness)
                    .translated(offset));
        if (run.strikeOut())
            path.addRect(QRectF(box.left(), baseline - font.xHeight() / 2, box.width(), thickness)
                             .translated(offset));
    }
}

// Collects paths per colour, in the order the colours first come.
struct ColourPaths
{
    std::vector<std::pair<COLORREF, QPainterPath>> paths;
    // Finds the colour's path or adds an empty one. The reference holds only until a new colour is
    // added, since that may move the vector's elements; fetch it again for each run.
    QPainterPath& For(COLORREF colour)
    {
        for (auto& [c, p] : paths)
            if (c == colour)
                return p;
        paths.emplace_back(colour, QPainterPath());
        // Winding fill keeps overlapping letters, and lines crossing them, solid; the default
        // odd-even rule would cut holes where they overlap.
        paths.back().second.setFillRule(Qt::WindingFill);
        return paths.back().second;
    }
    // Builds one shape per colour. `toDevice` must take the collected coordinates to device pixels
    // counted from the centre of the frame.
    RenderShapes Shapes(const TMzrFrame& frame, const QTransform& toDevice,
                        icm::ColorTransform* transform) const
    {
        RenderShapes out;
        out.frame = frame;
        out.smooth = true;
        for (const auto& [colour, path] : paths) {
            // Text made of spaces gets a colour entry but no outline, and makes no shape.
            if (path.isEmpty())
                continue;
            RenderShape shape;
            shape.path = toDevice.map(path);
            shape.brush = QBrush(ConvertedColor(colour, transform));
            out.shapes.push_back(std::move(shape));
        }
        return out;
    }
};

// The part of a line's free space that goes to its left: with 40 pixels free, centred text moves
// by 20 and right-aligned text by 40. Other alignments stay at the left.
double HorizontalShare(std::uint32_t alignment)
{
    return alignment == ParaFormat::AlignCentre  ? 0.5
           : alignment == ParaFormat::AlignRight ? 1.0
                                                 : 0.0;
}

// The size in device pixels of font size 1.0. It is 0 when the unit can't be converted, and the
// text is then not drawn.
double ReferencePixels(const TextSource& source, double pixelsPerInch)
{
    return DevicePixels(source.reference.length, source.reference.unit, pixelsPerInch);
}

} // namespace

bool TextFits(IUnknown* text, double width, double height, double pixels)
{
    // A size of zero or NaN can't be laid out, since BlockFits divides by it, and counts as
    // fitting.
    if (!(pixels > 0))
        return true;
    return BlockFits(ReadText(text), width, height, pixels);
}

// Gives the size before the object's own scale; TextShapes multiplies by that scale afterwards.
double AutoFitPixels(IUnknown* text, double width, double height)
{
    return FitPixels(ReadText(text), width, height);
}

// Settles the font size first, lays out at the design size in a frame enlarged by the same factor,
// and collects the glyphs in those units. A single transform at the end takes them to the device.
RenderShapes TextShapes(IUnknown* text, const TMzrFrame& device, double pixelsPerInch,
                        icm::ColorTransform* transform)
{
    RenderShapes none;
    none.frame = device;
    const TextSource source = ReadText(text);
    // One character or none is taken as a text that has nothing but its closing paragraph mark.
    if (source.text.size() <= 1 || !(device.width > 0) || !(device.height > 0))
        return none;
    // The scale multiplies the fitted size just as it does the reference size.
    const double pixels = (source.autoFit ? FitPixels(source, device.width, device.height)
                                          : ReferencePixels(source, pixelsPerInch)) *
                          source.scale;
    if (!(pixels > 0) || !std::isfinite(pixels))
        return none;
    const double toDesign = DesignPixels / pixels;
    const double width = device.width * toDesign;
    const TextBlock block = LayOut(source, width, source.wrap);
    const double height = device.height * toDesign;
    // The offset is negative for a block taller than the frame: with 400 for the frame and 500 for
    // the block, centred text starts at -50 and sticks out equally at both ends.
    const double top = source.vertical == ITextBox::AlignMiddle   ? (height - block.height) / 2
                       : source.vertical == ITextBox::AlignBottom ? height - block.height
                                                                  : 0.0;
    ColourPaths paths;
    for (const Paragraph& paragraph : block.paragraphs) {
        const QTextLayout& layout = *paragraph.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Lines are laid out from the left, so alignment is applied here, from the width each
            // line really takes.
            const QPointF offset(
                (width - line.naturalTextWidth()) * HorizontalShare(paragraph.alignment), top);
            // Line positions count from the paragraph and run positions from the text, so both are
            // brought to text positions before they are compared.
            const std::int32_t lineBegin = paragraph.begin + line.textStart();
            const std::int32_t lineEnd = lineBegin + line.textLength();
            for (const FormatRun& run : source.runs) {
                const std::int32_t from = std::max(run.start, lineBegin);
                const std::int32_t to = std::min(run.start + run.count, lineEnd);
                if (from >= to)
                    continue;
                // Only the three colour bytes count, so runs that differ just in the top byte
                // share one path.
                QPainterPath& path = paths.For(run.format.color & 0xFFFFFF);
                // The range is given relative to the paragraph, because each layout holds just its
                // own paragraph.
                for (const QGlyphRun& glyphs : line.glyphRuns(from - paragraph.begin, to - from))
                    AddGlyphs(path, glyphs, offset);
            }
        }
    }
    // The call made last acts first: points are scaled to the device, then moved so that the
    // origin is the frame's centre. At 64 pixels and a frame of 200 x 100, design point (800, 0)
    // becomes (200, 0) and then (100, -50), the upper right corner.
    QTransform toDevice;
    toDevice.translate(-device.width / 2, -device.height / 2);
    toDevice.scale(1 / toDesign, 1 / toDesign);
    return paths.Shapes(device, toDevice, transform);
}

// Lays the text out as one straight line, then stands each glyph on an arc by the distance of its
// centre along that line. Neither wrapping nor fitting takes part; the size comes from the
// reference length alone.
RenderShapes CurvedTextShapes(IUnknown* text, const TMzrFrame& device, double pixelsPerInch,
                              icm::ColorTransform* transform)
{
    RenderShapes none;
    none.frame = device;
    TextSource source = ReadText(text);
    if (source.text.size() <= 1 || !(device.width > 0) || !(device.height > 0))
        return none;
    const double pixels = ReferencePixels(source, pixelsPerInch) * source.scale;
    if (!(pixels > 0) || !std::isfinite(pixels))
        return none;
    // One line: paragraph marks inside are spaces.
    source.text.pop_back();
    // Replacing character for character keeps the run positions valid. The last character is taken
    // off first and a mark put back, so the text still ends its one paragraph.
    std::replace(source.text.begin(), source.text.end(), u'\r', u' ');
    source.text.push_back(u'\r');
    const TextBlock block = LayOut(source, 0, false);
    if (block.paragraphs.empty() || block.paragraphs.front().layout->lineCount() == 0)
        return none;
    const QTextLine line = block.paragraphs.front().layout->lineAt(0);
    const double toDevice = pixels / DesignPixels;

    // The baseline: the upper half of the frame's ellipse, shrunk so that
    // the letters standing on it stay inside the frame.
    const double ascent = line.ascent() * toDevice;
    // The lower limit of one pixel keeps an arc to follow even when the letters are taller than
    // half the frame.
    const double rx = std::max(1.0, device.width / 2 - ascent);
    const double ry = std::max(1.0, device.height / 2 - ascent);
    QPainterPath arc;
    // Starts at the left end and sweeps clockwise over the top to the right end, so lengths along
    // the arc grow in reading direction. The ellipse is centred on the origin, which is also the
    // frame's centre.
    arc.arcMoveTo(QRectF(-rx, -ry, 2 * rx, 2 * ry), 180);
    arc.arcTo(QRectF(-rx, -ry, 2 * rx, 2 * ry), 180, -180);
    const double arcLength = arc.length();

    // Every glyph with its advance: the kerning scales the spacing.
    struct Placed
    {
        QPainterPath path;
        double centre; // along the line, in device pixels
        double advance;
        COLORREF colour;
    };
    std::vector<Placed> glyphs;
    double along = 0;
    for (const FormatRun& run : source.runs) {
        // Leaves the closing paragraph mark out of the last run.
        const std::int32_t to =
            std::min<std::int32_t>(run.start + run.count, std::int32_t(source.text.size()) - 1);
        if (run.start >= to)
            continue;
        for (const QGlyphRun& glyphRun : line.glyphRuns(run.start, to - run.start)) {
            const QRawFont font = glyphRun.rawFont();
            const QList<quint32> indexes = glyphRun.glyphIndexes();
            // The font's plain advances replace the positions from the layout, since the spacing
            // is worked out anew here.
            const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
            for (qsizetype i = 0; i < indexes.size(); ++i) {
                const double advance = advances[i].x() * toDevice;
                QPainterPath path = font.pathForGlyph(indexes[i]);
                path = QTransform::fromScale(toDevice, toDevice).map(path);
                // With advances of 10 and 8 and a kerning of 1.5, the centres lie at 5 and 19: the
                // second glyph begins at 15 and has its centre 4 further on.
                glyphs.push_back({path, along + advance / 2, advance, run.format.color & 0xFFFFFF});
                along += advance * source.kerning;
            }
        }
    }
    if (glyphs.empty())
        return none;
    // Measures to the end of the last glyph and not to `along`, so the kerning after the last
    // glyph doesn't push aligned text off its place. In the example above this gives 23.
    const double total = glyphs.back().centre + glyphs.back().advance / 2;
    // Text longer than the arc gives a negative start unless it is left-aligned: a total of 400 on
    // an arc of 300 starts at -50 when centred. The loop below deals with glyphs beyond the ends.
    const double start = (arcLength - total) * HorizontalShare(source.alignments.front());

    ColourPaths paths;
    for (const Placed& glyph : glyphs) {
        const double at = start + glyph.centre;
        // Clamped because a path has points only between its ends; the part cut off comes back as
        // `beyond`.
        const double t = arc.percentAtLength(std::clamp(at, 0.0, arcLength));
        QPointF point = arc.pointAtPercent(t);
        const double angle = arc.angleAtPercent(t);
        // Beyond the ends of the arc, along its tangent there.
        const double beyond = at < 0 ? at : at > arcLength ? at - arcLength : 0;
        // Path angles run anticlockwise with y up, while y grows downwards here, hence the minus
        // before the sine. At the left end the angle is 90 degrees, so a glyph 10 before the start
        // moves 10 down, continuing the line straight.
        const double radians = angle * TwoPi / 360;
        point += QPointF(std::cos(radians) * beyond, -std::sin(radians) * beyond);
        // Read from the last call to the first: the glyph is centred on its own advance, turned to
        // the tangent, then moved to its point on the arc.
        QTransform place;
        place.translate(point.x(), point.y());
        place.rotate(-angle);
        place.translate(-glyph.advance / 2, 0);
        paths.For(glyph.colour).addPath(place.map(glyph.path));
    }
    return paths.Shapes(device, QTransform(), transform);
}

// --- group names

namespace {

// One caption with its names, drawn as a row or as a column depending on the interface the object
// has.
struct NamesLine
{
    QString caption;
    QStringList names;
};

// A string's outline with its baseline's left end at the origin.
QPainterPath StringPath(const QString& text, const QFont& font)
{
    QPainterPath path;
    // Keeps overlapping glyph outlines solid, as in ColourPaths.
    path.setFillRule(Qt::WindingFill);
    path.addText(QPointF(0, 0), font, text);
    return path;
}

QFont NamesFont(const FontSpec& spec, double pixelsPerInch)
{
    // A size that isn't positive becomes 12 points, which at 96 pixels per inch is 12 / 72 * 96 =
    // 16 pixels. The font is never smaller than one pixel.
    const double points = PositiveOr(spec.points, 12.0);
    StoredFont stored{
        spec.face,   std::max(1.0, DevicePixels(points / 72, UnitInch, pixelsPerInch)),
        12,          spec.bold,
        spec.italic, spec.underline,
        false};
    return RenderFont(stored);
}

// Like HorizontalShare, but for the numbers in the group names settings, and used for vertical
// placing too. Value 3, which justifies, gives 0 and is handled by the callers.
double Share(std::int32_t alignment)
{
    return alignment == 1 ? 0.5 : alignment == 2 ? 1.0 : 0.0;
}

// The largest factor (at most 1) by which names shrink so that the block
// that `size` measures fits width x height. Captions that do not fit at
// their own size shrink with the names (scaleLabels is then set).
template <class Size>
double ShrinkToFit(const Size& size, double width, double height, bool& scaleLabels)
{
    // At this factor the names take almost no room, so a block that still doesn't fit is held up
    // by its captions. The flag must be set before measuring further, because `size` reads it on
    // each call.
    constexpr double Least = 1e-3;
    double w = 0, h = 0;
    size(Least, &w, &h);
    if (w > width || h > height)
        scaleLabels = true;
    size(1, &w, &h);
    if (w <= width && h <= height)
        return 1;
    // `lo` is 0 or a factor that fits, `hi` one that does not. Forty halvings narrow the gap to
    // about 1e-12. With names 400 wide and room for 100, the tries 0.5, 0.25, 0.375 and so on
    // close in on 0.25.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        size(mid, &w, &h);
        (w <= width && h <= height ? lo : hi) = mid;
    }
    // Never returns 0: if nothing fits, the names are drawn at the least factor.
    return std::max(lo, Least);
}

} // namespace

// Reads settings, fonts and lines once, then measures with unshrunk fonts and applies the shrink
// factor to the outlines. Rows and columns each supply their own `size` function to ShrinkToFit,
// and it must agree with the drawing below it. All coordinates count from the frame's centre.
RenderShapes GroupNamesShapes(IUnknown* object, const TMzrFrame& device, double pixelsPerInch,
                              icm::ColorTransform* transform)
{
    RenderShapes none;
    none.frame = device;
    IGroupNamesSettings* settings = nullptr;
    ComPtr<IGroupNames> rows = ComPtr<IUnknown>(object).query<IGroupNames>();
    ComPtr<IGroupNamesColumns> columns = ComPtr<IUnknown>(object).query<IGroupNamesColumns>();
    // An object with both interfaces is treated as rows. The plain pointer stays valid because
    // `rows` or `columns` holds its interface until the end of the function.
    settings = rows ? static_cast<IGroupNamesSettings*>(rows.get()) : columns.get();
    if (!settings || !(device.width > 0) || !(device.height > 0))
        return none;
    const IID iid = rows ? IGroupNames::iid : IGroupNamesColumns::iid;

    FontSpec labelSpec, namesSpec;
    CheckHr(settings->GetFont(false, &labelSpec), iid);
    CheckHr(settings->GetFont(true, &namesSpec), iid);
    const QFont labelFont = NamesFont(labelSpec, pixelsPerInch);
    const QFont namesFont = NamesFont(namesSpec, pixelsPerInch);
    const QFontMetricsF labelMetrics(labelFont), namesMetrics(namesFont);
    const auto setting = [&](IGroupNamesSettings::Setting which) {
        return settings->GetSetting(which);
    };
    bool scaleLabels = setting(IGroupNamesSettings::ScaleRule) == 1;
    // Gaps are stored in percent of the line height of the names: 50 becomes 0.5.
    const double firstGap = setting(IGroupNamesSettings::FirstGap) / 100.0;
    const double secondGap = setting(IGroupNamesSettings::SecondGap) / 100.0;
    const bool alignOn = setting(IGroupNamesSettings::AlignOn) != 0;
    const std::int32_t alignment = setting(IGroupNamesSettings::Alignment);
    const std::int32_t vertical = setting(IGroupNamesSettings::Vertical);
    const std::int32_t labelsAlign = setting(IGroupNamesSettings::LabelsAlign);
    const std::int32_t namesAlign = setting(IGroupNamesSettings::NamesAlign);

    std::vector<NamesLine> lines;
    for (std::int32_t r = 0, n = settings->GetRowCount(); r < n; ++r) {
        Bstr caption;
        std::vector<Bstr> names;
        CheckHr(settings->GetRow(std::int16_t(r), &caption, &names), iid);
        NamesLine line{QString::fromStdU16String(caption.Text()), {}};
        for (const Bstr& name : names)
            line.names.append(QString::fromStdU16String(name.Text()));
        lines.push_back(std::move(line));
    }
    // Both layouts below work with the number of lines less one as an unsigned value, so there
    // must be at least one line.
    if (lines.empty())
        return none;

    const double labelHeight = labelMetrics.height();
    const double namesHeight = namesMetrics.height();
    const double namesEm = namesMetrics.height();
    const double comma = namesMetrics.horizontalAdvance(QStringLiteral(", "));
    ColourPaths paths;
    const COLORREF labelColour = settings->GetColor(false) & 0xFFFFFF;
    const COLORREF namesColour = settings->GetColor(true) & 0xFFFFFF;
    // Adds a string at (x, baseline) in the unshrunk font, shrunk by f.
    const auto add = [&](COLORREF colour, const QString& text, const QFont& font, double f,
                         double x, double baseline) {
        if (text.isEmpty())
            return;
        // The outline is scaled about the left end of its baseline first and then moved, so x and
        // baseline are already final device positions.
        QTransform place;
        place.translate(x, baseline);
        place.scale(f, f);
        paths.For(colour).addPath(place.map(StringPath(text, font)));
    };
    const double W = device.width, H = device.height;

    if (rows) {
        // Rows: the captions in a column of their own, the names after them
        // separated by commas.
        double captionWidth = 0, namesWidth = 0;
        std::vector<double> widths;
        for (const NamesLine& line : lines) {
            captionWidth = std::max(captionWidth, labelMetrics.horizontalAdvance(line.caption));
            double w = 0;
            for (const QString& name : line.names)
                w += namesMetrics.horizontalAdvance(name);
            // Commas stand between names only; the max keeps a row without names at 0 instead of a
            // negative width.
            w += comma * std::max<qsizetype>(0, line.names.size() - 1);
            widths.push_back(w);
            namesWidth = std::max(namesWidth, w);
        }
        // Without captions the names start at the left edge of the block. Otherwise, with names 20
        // high and a first gap of 0.25, the gap is 20 * 0.75 = 15.
        const double gap = captionWidth > 0 ? namesEm * (0.5 + firstGap) : 0;
        // Reads `scaleLabels` when called, so it follows the change ShrinkToFit may make while
        // measuring.
        const auto size = [&](double f, double* width, double* height) {
            const double fl = scaleLabels ? f : 1.0;
            const double rowHeight = std::max(labelHeight * fl, namesHeight * f);
            *width = captionWidth * fl + gap * f + namesWidth * f;
            *height =
                rowHeight * double(lines.size()) + rowHeight * secondGap * double(lines.size() - 1);
        };
        const double f = ShrinkToFit(size, W, H, scaleLabels);
        // Worked out only after ShrinkToFit, which may have set `scaleLabels`.
        const double fl = scaleLabels ? f : 1.0;
        double w = 0, h = 0;
        size(f, &w, &h);
        const double rowHeight = std::max(labelHeight * fl, namesHeight * f);
        const bool justify = alignOn && alignment == 3;
        // Justified rows, and rows with block alignment off, take the full frame width; otherwise
        // the block is as wide as its contents and is moved as a whole.
        const double blockWidth = justify || !alignOn ? W : w;
        double x0 = -W / 2 + (alignOn && !justify ? (W - w) * Share(alignment) : 0);
        double y = -H / 2 + (H - h) * Share(vertical);
        const double namesLeft = x0 + captionWidth * fl + gap * f;
        const double namesSpace = x0 + blockWidth - namesLeft;
        for (std::size_t r = 0; r < lines.size(); ++r) {
            const NamesLine& line = lines[r];
            // Names and captions are each centred in the row by their own height, so the smaller
            // of the two fonts doesn't hang at the top.
            const double baseline =
                y + (rowHeight - namesHeight * f) / 2 + namesMetrics.ascent() * f;
            const double captionBaseline =
                y + (rowHeight - labelHeight * fl) / 2 + labelMetrics.ascent() * fl;
            // Captions are aligned inside the column that the widest of them sets.
            add(labelColour, line.caption, labelFont, fl,
                x0 + (captionWidth - labelMetrics.horizontalAdvance(line.caption)) * fl *
                         Share(labelsAlign),
                captionBaseline);
            // Spacing is what lies between the end of one name and the start of the next, comma
            // included. Justifying shares out the rest of the row: 300 of space, 240 used and 4
            // names add 20 to each of the 3 gaps.
            const double lineWidth = widths[r] * f;
            double x = namesLeft, spacing = comma * f;
            if (justify && line.names.size() > 1)
                spacing += (namesSpace - lineWidth) / double(line.names.size() - 1);
            else if (!alignOn)
                x += (namesSpace - lineWidth) * Share(namesAlign);
            for (qsizetype i = 0; i < line.names.size(); ++i) {
                QString name = line.names[i];
                // The comma is drawn as part of the name, but x moves on by the bare name, since
                // `spacing` already has room for it.
                if (i + 1 < line.names.size())
                    name += QLatin1Char(',');
                add(namesColour, name, namesFont, f, x, baseline);
                x += namesMetrics.horizontalAdvance(line.names[i]) * f + spacing;
            }
            y += rowHeight * (1 + secondGap);
        }
    } else {
        // Columns: each caption above its names, one name a line.
        std::vector<double> widths;
        std::vector<double> captionWidths;
        std::size_t most = 0;
        for (const NamesLine& line : lines) {
            double c = labelMetrics.horizontalAdvance(line.caption), n = 0;
            for (const QString& name : line.names)
                n = std::max(n, namesMetrics.horizontalAdvance(name));
            captionWidths.push_back(c);
            widths.push_back(n);
            // The longest list of names sets the height of the block for all columns.
            most = std::max(most, std::size_t(line.names.size()));
        }
        const auto columnWidth = [&](std::size_t j, double f) {
            // A column is as wide as the wider of its caption and its widest name, each at its own
            // factor.
            return std::max(captionWidths[j] * (scaleLabels ? f : 1.0), widths[j] * f);
        };
        const auto size = [&](double f, double* width, double* height) {
            const double fl = scaleLabels ? f : 1.0;
            *width = 0;
            for (std::size_t j = 0; j < lines.size(); ++j)
                *width += columnWidth(j, f);
            *width += namesEm * f * (0.5 + firstGap) * double(lines.size() - 1);
            *height =
                labelHeight * fl + namesHeight * f * secondGap + namesHeight * f * double(most);
        };
        const double f = ShrinkToFit(size, W, H, scaleLabels);
        const double fl = scaleLabels ? f : 1.0;
        double w = 0, h = 0;
        size(f, &w, &h);
        const bool justify = alignOn && alignment == 3;
        double gap = namesEm * f * (0.5 + firstGap);
        // Justifying widens the gaps and leaves the columns as they are: 60 pixels left over
        // between 4 columns add 20 to each gap. A single column has no gap to widen and stays at
        // the left.
        if (justify && lines.size() > 1)
            gap += (W - w) / double(lines.size() - 1);
        double x = -W / 2 + (alignOn && !justify ? (W - w) * Share(alignment) : 0);
        const double top = -H / 2 + (H - h) * Share(vertical);
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const double cw = columnWidth(j, f);
            const NamesLine& line = lines[j];
            add(labelColour, line.caption, labelFont, fl,
                x + (cw - captionWidths[j] * fl) * Share(labelsAlign),
                top + labelMetrics.ascent() * fl);
            // The names of all columns start at the same height, below the caption line and the
            // second gap.
            double y = top + labelHeight * fl + namesHeight * f * secondGap;
            for (const QString& name : line.names) {
                add(namesColour, name, namesFont, f,
                    x + (cw - namesMetrics.horizontalAdvance(name) * f) * Share(labelsAlign),
                    y + namesMetrics.ascent() * f);
                y += namesHeight * f;
            }
            x += cw + gap;
        }
    }
    return paths.Shapes(device, QTransform(), transform);
}

// --- effects

namespace {

using Plane = std::vector<float>;

// Squared distances along one line (Felzenszwalb and Huttenlocher).
void Distance1d(const float* f, int n, float* d, std::vector<int>& v, std::vector<float>& z)
{
    // Stands for infinity in the bounds, as a finite number.
    constexpr float Inf = std::numeric_limits<float>::max();
    // For each q it finds the smallest (q - p)² + f[p] over all p. `v` lists the p whose parabolas
    // form the lower envelope, and parabola k holds from z[k] to z[k + 1]. `v` needs room for n
    // entries and `z` for n + 1.
    int k = 0;
    v[0] = 0;
    z[0] = -Inf;
    z[1] = Inf;
    for (int q = 1; q < n; ++q) {
        float s;
        while (true) {
            const int p = v[std::size_t(k)];
            // Where the parabolas of q and p cross. If that lies at or before the start of p's
            // stretch, p is hidden by its neighbours and is dropped.
            s = ((f[q] + float(q) * float(q)) - (f[p] + float(p) * float(p))) /
                float(2 * q - 2 * p);
            if (s <= z[std::size_t(k)] && k > 0)
                --k;
            else
                break;
        }
        if (s <= z[std::size_t(k)]) { // k == 0
            v[0] = q;
            z[1] = Inf;
            continue;
        }
        ++k;
        v[std::size_t(k)] = q;
        z[std::size_t(k)] = s;
        z[std::size_t(k) + 1] = Inf;
    }
    // Second pass: q only grows, so k only moves forward, and the Inf after the last parabola
    // stops it. For input 0, Far, Far the result is 0, 1, 4. `f` is still read while `d` is
    // written, so they must not be the same array.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[std::size_t(k) + 1] < float(q))
            ++k;
        const int p = v[std::size_t(k)];
        d[q] = float(q - p) * float(q - p) + f[p];
    }
}

// The distance of every pixel to the nearest pixel where `inside` holds.
Plane DistanceTo(const Plane& alpha, int w, int h, bool inside)
{
    // Large but finite, since subtracting infinities in Distance1d would give NaN. If no pixel
    // qualifies, distances come out near 1e6, far beyond MaxEffectPixels, so Grown adds nothing.
    constexpr float Far = 1e12f;
    Plane d(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = ((alpha[i] >= 0.5f) == inside) ? 0.0f : Far;
    const int n = std::max(w, h);
    std::vector<float> f(std::size_t(n) + 1), out(std::size_t(n) + 1), z(std::size_t(n) + 2);
    std::vector<int> v(std::size_t(n) + 1);
    // Squared distances can be found one axis at a time, first down the columns and then along the
    // rows. A nearest pixel 3 across and 4 down gives 16 after the first pass and 9 + 16 = 25
    // after the second. The root, 5, may be taken only at the end.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            f[std::size_t(y)] = d[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        Distance1d(f.data(), h, out.data(), v, z);
        for (int y = 0; y < h; ++y)
            d[std::size_t(y) * std::size_t(w) + std::size_t(x)] = out[std::size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        float* row = d.data() + std::size_t(y) * std::size_t(w);
        Distance1d(row, w, out.data(), v, z);
        for (int x = 0; x < w; ++x)
            row[x] = std::sqrt(out[std::size_t(x)]);
    }
    return d;
}

// Averages 2 * radius + 1 pixels along the rows into `tmp`, then along the columns back into `p`.
// A second buffer is needed because the running sum still reads old values behind the current
// pixel. Positions past the border repeat the border pixel.
void BoxBlur(Plane& p, int w, int h, int radius)
{
    if (radius <= 0)
        return;
    Plane tmp(p.size());
    const float scale = 1.0f / float(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        const float* in = p.data() + std::size_t(y) * std::size_t(w);
        float* out = tmp.data() + std::size_t(y) * std::size_t(w);
        float sum = 0;
        for (int x = -radius; x <= radius; ++x)
            sum += in[std::clamp(x, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            out[x] = sum * scale;
            // Moves the window on by one: the pixel entering is added and the one leaving
            // subtracted, so the cost doesn't depend on the radius.
            sum += in[std::min(x + radius + 1, w - 1)] - in[std::max(x - radius, 0)];
        }
    }
    for (int x = 0; x < w; ++x) {
        float sum = 0;
        const auto at = [&](int y) {
            return tmp[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        };
        for (int y = -radius; y <= radius; ++y)
            sum += at(std::clamp(y, 0, h - 1));
        for (int y = 0; y < h; ++y) {
            p[std::size_t(y) * std::size_t(w) + std::size_t(x)] = sum * scale;
            sum += at(std::min(y + radius + 1, h - 1)) - at(std::max(y - radius, 0));
        }
    }
}

// A Gaussian-like blur whose reach is about `size` pixels (three boxes).
void Blur(Plane& p, int w, int h, double size)
{
    if (size < 1)
        return;
    const double sigma = size / 3;
    // A box 2r + 1 wide has the variance ((2r + 1)² - 1) / 12, and three of them together should
    // give sigma². Size 9 has sigma 3, so the root of 37 less 1, halved, is 2.54 and rounds to
    // radius 3; three such boxes reach 9 pixels.
    const int radius = int(std::lround((std::sqrt(12 * sigma * sigma / 3 + 1) - 1) / 2));
    for (int i = 0; i < 3; ++i)
        BoxBlur(p, w, h, radius);
}

// The shape grown by `by` pixels (anti-aliased edge).
Plane Grown(const Plane& alpha, const Plane& outside, double by)
{
    // `outside` holds each pixel's distance to the shape. Grown by 3, a pixel at distance 2 is
    // full, one at 3 is half covered and one at 4 is empty. Taking the larger value keeps the
    // shape's own soft edge.
    Plane out(alpha.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::max(alpha[i], std::clamp(float(by) - outside[i] + 0.5f, 0.0f, 1.0f));
    return out;
}

// Makes a picture of one colour whose alpha is the level times the opacity. `origin` is the device
// position of the plane's upper left pixel, and dx and dy shift the picture from there.
RenderPicture ColourPicture(const Plane& level, int w, int h, QPoint origin, QColor colour,
                            double opacity, int dx = 0, int dy = 0)
{
    // This format keeps the colour apart from the alpha, so the colour channels are stored without
    // multiplying them by it.
    QImage pixels(w, h, QImage::Format_ARGB32);
    if (pixels.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = level[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            row[x] = qRgba(colour.red(), colour.green(), colour.blue(),
                           int(std::lround(std::clamp(a * float(opacity), 0.0f, 1.0f) * 255)));
        }
    }
    RenderPicture out;
    // The frame is given by its centre: origin (10, 20) with 100 x 50 pixels puts it at (60, 45).
    // That is why the placed rectangle below runs from minus half to plus half the size.
    out.frame = TMzrFrame(UnitDevice, origin.x() + dx + w / 2.0, origin.y() + dy + h / 2.0, w, h);
    out.placed = QRectF(-w / 2.0, -h / 2.0, w, h);
    out.clip = out.placed;
    out.pixels = std::move(pixels);
    return out;
}

// Shading of a bevel: highlight (positive) and shadow (negative) levels.
RenderPicture BevelPicture(const Plane& alpha, const Plane& inside, int w, int h, QPoint origin,
                           const std::vector<double>& s, double size, double soften,
                           icm::ColorTransform* transform, bool highlight)
{
    // style, opacity, direction, unit, depth, size, soften, highlight, shadow
    const bool down = s[2] != 0;
    const bool emboss = s[0] != 0;
    const double depth = s[4];
    // Treats the shape as a relief that rises from 0 at its edge to 1 at `size` pixels inside:
    // with size 4, a pixel 2 from the edge stands at 0.5.
    Plane height(alpha.size());
    for (std::size_t i = 0; i < height.size(); ++i)
        height[i] = alpha[i] * float(std::min(1.0, inside[i] / std::max(1.0, size)));
    // Blurring carries the slope over the edge, so an embossed bevel also shades pixels outside
    // the shape.
    if (emboss)
        Blur(height, w, h, size);
    Blur(height, w, h, std::max(1.0, soften));
    // Lit from the upper left.
    const float lx = -0.7071f, ly = -0.7071f;
    // The outermost pixels stay at 0, because the slope is taken from the neighbours on both
    // sides.
    Plane level(alpha.size(), 0.0f);
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const float gx = (height[i + 1] - height[i - 1]) / 2;
            const float gy = (height[i + std::size_t(w)] - height[i - std::size_t(w)]) / 2;
            // A slope towards the light comes out positive. The ramp climbs 1 / size per pixel,
            // and multiplying by the size makes up for that: a left edge rising 0.25 per pixel
            // with size 4 and depth 1 gives 0.25 * 0.7071 * 4 = 0.71, a highlight.
            float shade = -(gx * lx + gy * ly) * float(size) * float(depth);
            if (down)
                shade = -shade;
            // Each call keeps one sign of the shading, so highlight and shadow can have colours of
            // their own.
            const float v = highlight ? std::max(0.0f, shade) : std::max(0.0f, -shade);
            level[i] = std::min(1.0f, v) * (emboss ? 1.0f : alpha[i]);
        }
    return ColourPicture(level, w, h, origin,
                         ConvertedColor(COLORREF(highlight ? s[7] : s[8]), transform), s[1]);
}

} // namespace

// Takes the largest reach and not the sum, since each effect is drawn from the object's own alpha
// and not from the result of the one before. Inner glows don't count because they stay within the
// shape.
double EffectReach(IUnknown* object, double pixelsPerInch)
{
    auto effects = ComPtr<IUnknown>(object).query<IEffects>();
    if (!effects)
        return 0;
    double reach = 0;
    for (std::int32_t i = 0, n = effects->GetEffectCount(); i < n; ++i) {
        ComPtr<IEffect> effect = effects->GetEffect(i);
        const std::vector<double> s = EffectSettings(effect.get());
        const CLSID id = effect->GetClassId();
        // The shadow is moved and also widened, so both lengths add up: a distance of 5 and a size
        // of 10 in device units give 15, and 17 with the margin added at the end.
        if (id == CLSID_DropShadow && s.size() >= 6)
            reach = std::max(reach, DevicePixels(s[4], std::int32_t(s[3]), pixelsPerInch) +
                                        DevicePixels(s[5], std::int32_t(s[3]), pixelsPerInch));
        else if (id == CLSID_OuterGlow && s.size() >= 4)
            reach = std::max(reach, DevicePixels(s[3], std::int32_t(s[2]), pixelsPerInch));
        else if (id == CLSID_Outline && s.size() >= 5)
            reach = std::max(reach, DevicePixels(s[4], std::int32_t(s[3]), pixelsPerInch));
        else if (id == CLSID_Bevel && s.size() >= 7 && s[0] != 0)
            reach = std::max(reach, DevicePixels(s[5], std::int32_t(s[3]), pixelsPerInch));
    }
    // An effect reaches no further than a large page does.
    return std::ceil(std::min(reach, MaxEffectPixels)) + 2;
}

// Builds the pictures in the order of the object's effects. `output` is read as 32-bit pixels with
// alpha, and `origin` is the device position of its upper left pixel. Pictures have the size of
// `output`, so it needs a margin around the object for effects that reach outside.
EffectPictures DrawEffects(IUnknown* object, const QImage& output, QPoint origin,
                           double pixelsPerInch, icm::ColorTransform* transform)
{
    EffectPictures out;
    auto effects = ComPtr<IUnknown>(object).query<IEffects>();
    if (!effects || output.isNull())
        return out;
    const int w = output.width(), h = output.height();
    // Only the coverage matters; the colours of the output play no part in the effects.
    Plane alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(output.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = float(qAlpha(row[x])) / 255;
    }
    Plane outside, inside;
    // Both maps are computed when an effect first needs them and then shared by the rest.
    // `outside` is 0 on the shape and grows away from it, while `inside` is 0 off the shape and
    // grows towards its middle.
    const auto distances = [&] {
        if (outside.empty()) {
            outside = DistanceTo(alpha, w, h, true);
            inside = DistanceTo(alpha, w, h, false);
        }
    };
    for (std::int32_t i = 0, n = effects->GetEffectCount(); i < n; ++i) {
        ComPtr<IEffect> effect = effects->GetEffect(i);
        const std::vector<double> s = EffectSettings(effect.get());
        const CLSID id = effect->GetClassId();
        if (id == CLSID_DropShadow && s.size() >= 7) {
            // opacity, angle, colour, unit, distance, size, spread
            distances();
            const auto unit = std::int32_t(s[3]);
            const double distance = EffectPixels(s[4], unit, pixelsPerInch);
            const double size = EffectPixels(s[5], unit, pixelsPerInch);
            const double spread = std::clamp(s[6], 0.0, 1.0);
            // The spread divides the size between solid growth and blur: size 20 with spread 0.25
            // grows the shape by 5 and blurs by 15.
            Plane level = Grown(alpha, outside, size * spread);
            Blur(level, w, h, size * (1 - spread));
            // The shadow falls in the direction of the angle, counted
            // anticlockwise from the right with y up: the default of -45
            // degrees casts it down and to the right.
            const double theta = TwoPi * s[1];
            // The angle is stored in whole turns, so -45 degrees is -0.125. A distance of 10 then
            // gives offsets of 7 to the right and 7 down.
            out.under.push_back(ColourPicture(level, w, h, origin,
                                              ConvertedColor(COLORREF(s[2]), transform), s[0],
                                              int(std::lround(std::cos(theta) * distance)),
                                              int(std::lround(-std::sin(theta) * distance))));
        } else if (id == CLSID_OuterGlow && s.size() >= 5) {
            // opacity, colour, unit, size, spread
            distances();
            const double size = EffectPixels(s[3], std::int32_t(s[2]), pixelsPerInch);
            const double spread = std::clamp(s[4], 0.0, 1.0);
            // The solid part also takes half of what the spread leaves over: size 20 grows by 10
            // with spread 0 and by 15 with spread 0.5, blurred by 20 and 10.
            Plane level = Grown(alpha, outside, size * (spread + (1 - spread) / 2));
            Blur(level, w, h, size * (1 - spread));
            out.under.push_back(ColourPicture(level, w, h, origin,
                                              ConvertedColor(COLORREF(s[1]), transform), s[0]));
        } else if (id == CLSID_InnerGlow && s.size() >= 6) {
            // opacity, colour, source (0 edges, 1 centre), unit, choke, size
            distances();
            const double size =
                std::max(1.0, EffectPixels(s[5], std::int32_t(s[3]), pixelsPerInch));
            const double choke = std::clamp(s[4], 0.0, 1.0);
            const bool centre = s[2] != 0;
            Plane level(alpha.size());
            for (std::size_t k = 0; k < level.size(); ++k) {
                // The distance runs to the centre of the nearest pixel off the shape, so half a
                // pixel is taken off to count from the edge.
                const double d = inside[k] - 0.5;
                // Full glow up to choke * size, then falling to nothing at `size`: with size 10
                // and choke 0.2 it is full to 2, half at 6 and gone at 10. The tiny term avoids
                // dividing by zero when the choke is 1.
                double glow =
                    1 - std::clamp((d - choke * size) / (size * (1 - choke) + 1e-6), 0.0, 1.0);
                if (centre)
                    glow = 1 - glow;
                // Multiplying by the alpha keeps the glow within the shape and its soft edge.
                level[k] = float(glow) * alpha[k];
            }
            out.over.push_back(ColourPicture(level, w, h, origin,
                                             ConvertedColor(COLORREF(s[1]), transform), s[0]));
        } else if (id == CLSID_Outline && s.size() >= 5) {
            // reserved, opacity, colour, unit, size
            distances();
            const double size = EffectPixels(s[4], std::int32_t(s[3]), pixelsPerInch);
            // This is the whole grown shape and not a ring; listed as under, it shows where the
            // object doesn't cover it.
            const Plane level = Grown(alpha, outside, size);
            out.under.push_back(ColourPicture(level, w, h, origin,
                                              ConvertedColor(COLORREF(s[2]), transform), s[1]));
        } else if (id == CLSID_Bevel && s.size() >= 9) {
            distances();
            const auto unit = std::int32_t(s[3]);
            // At least one pixel, as the relief is divided by the size.
            const double size = std::max(1.0, EffectPixels(s[5], unit, pixelsPerInch));
            const double soften = EffectPixels(s[6], unit, pixelsPerInch);
            // Highlight and shadow have different colours, and a picture holds only one, so a
            // bevel adds two.
            out.over.push_back(
                BevelPicture(alpha, inside, w, h, origin, s, size, soften, transform, true));
            out.over.push_back(
                BevelPicture(alpha, inside, w, h, origin, s, size, soften, transform, false));
        }
    }
    return out;
}

} // namespace mzrImage
