/*
 * Draws the splash, which also serves as the about box, and runs its life through the globals
 * below. ShowSplash creates the one window, SplashStartupDone starts the close timer in startup
 * mode, and PumpSplashMessages blocks in a local event loop until the splash is gone. Timer and
 * input both end in CloseSplash, which clears the global pointer and quits the waiting loops. If
 * the time runs out before the pump waits, that is only noted, and the pump closes the splash when
 * it is called. The globals have no lock, so all of this belongs on the GUI thread.
 */
#include "SplashWnd.h"

#include "MemDC.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/ProgramVersion.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

// A release build names no machine, user or time of its build (its date is
// that of its source): two builds of one commit are alike.
#ifndef VELMOR_BUILD_DATE
#define VELMOR_BUILD_DATE ""
#endif
#ifndef VELMOR_BUILD_COMPUTER
#define VELMOR_BUILD_COMPUTER ""
#endif
#ifndef VELMOR_BUILD_USER
#define VELMOR_BUILD_USER ""
#endif
#ifndef VELMOR_BUILD_TYPE
// An empty type reads "Unoptimised build" in the product line.
#define VELMOR_BUILD_TYPE ""
#endif
#ifndef VELMOR_PRIVATE_BUILD
// A build counts as private unless it defines this as 0.
#define VELMOR_PRIVATE_BUILD 1
#endif

namespace {

constexpr std::int32_t kCloseDelayMs = 3000;

// Null when no splash is up. Cleared by CloseSplash, or by the window's destructor when something
// else deletes it, such as its parent.
CSplashWnd* g_Splash = nullptr;
// The timer ran out while no pump was waiting; PumpSplashMessages then closes the splash without
// starting a loop.
bool g_TimeIsUp = false;
// Set when a pump starts, so that the timer closes the splash itself; reset by the next
// ShowSplash.
bool g_PumpWaiting = false;
std::int32_t g_CloseDelayMs = kCloseDelayMs;
// The local loops of PumpSplashMessages that are running, innermost last.
std::vector<QEventLoop*> g_PumpLoops;

// While the pump runs, input reaches the splash filter before anything else.
class PumpFilter : public QObject
{
public:
    // Installed on the application, so it sees the events of every object; returning true keeps an
    // event from its receiver.
    bool eventFilter(QObject*, QEvent* event) override { return FilterSplashMessage(event); }
};

// The largest font of family whose line height does not exceed height
// pixels: a font asked for by its cell height.
QFont FontOfCellHeight(QFont font, int height)
{
    // Starts at the wanted height, since a line is usually higher than its pixel size, and steps
    // down until it fits. At 1 pixel it stops, even if the line is still too high.
    int pixels = std::max(height, 1);
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > height)
        font.setPixelSize(--pixels);
    return font;
}

QRect ToQRect(const Rect& rect)
{
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

void DrawAperture(QPainter& painter, QPointF centre, double radius)
{
    // Six blades around an open hexagon, as a lens shows them.
    constexpr int kBlades = 6;
    // The opening is 0.42 of the radius: 27.72 for the radius of 66 used below.
    const double inner = radius * 0.42;
    for (int blade = 0; blade < kBlades; ++blade) {
        const double a0 = 2 * std::numbers::pi * blade / kBlades;
        const double a1 = 2 * std::numbers::pi * (blade + 1) / kBlades;
        QPainterPath path;
        path.moveTo(centre + QPointF(std::cos(a0) * inner, std::sin(a0) * inner));
        path.lineTo(centre + QPointF(std::cos(a1) * inner, std::sin(a1) * inner));
        path.lineTo(centre + QPointF(std::cos(a1 + 0.35) * radius, std::sin(a1 + 0.35) * radius));
        // The outer edge runs back over 60 degrees, from a1 + 0.35 to a0 + 0.35, and closing the
        // path gives the blade its slant. The start angle is negated because arcTo counts
        // anticlockwise, while the sines above turn clockwise with y pointing down.
        path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                   -(a1 + 0.35) * 180 / std::numbers::pi, (a1 - a0) * 180 / std::numbers::pi);
        path.closeSubpath();
        // Each blade is a little lighter than the one before: blade 0 has shade 70 and the colour
        // (23, 55, 110), blade 5 has shade 140 and (46, 90, 180).
        const int shade = 70 + 14 * blade;
        painter.setBrush(QColor(shade / 3, shade / 2 + 20, shade + 40, 210));
        painter.drawPath(path);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The texts

SplashVersionValues GetBuildVersionValues()
{
    SplashVersionValues values;
    values.privateBuild = VELMOR_PRIVATE_BUILD != 0;
    values.productName = LoadString(IDR_MAINFRAME);
    values.productVersion = ProgramVersion();
    const std::string date = values.privateBuild ? VELMOR_BUILD_DATE : ProgramReleaseDate();
    // The year is the first four characters of the date, so the date must start with it. A shorter
    // or empty date leaves the year out.
    values.legalCopyright = "Copyright \u00A9 " +
                            (date.size() >= 4 ? date.substr(0, 4) + " " : std::string()) +
                            "Harrowick";
    values.buildComputer = VELMOR_BUILD_COMPUTER;
    values.buildUser = VELMOR_BUILD_USER;
    const std::string type = VELMOR_BUILD_TYPE;
    values.privateBuildText = (type.empty() ? std::string("Unoptimised") : type) + " build";
    values.buildDate = date;
    return values;
}

// A release gives the name and version, but only if its values are readable; else it gets the
// private line too. With computer "PC1" and user "ann" that line reads "Private build ·
// \\PC1\ann", and the date follows if there is one. If either name is empty, the build type stands
// in for both.
std::string MakeSplashProductLine(const SplashVersionValues& values)
{
    if (values.readable && !values.privateBuild)
        return values.productName + " Version " + values.productVersion;
    std::string line = "Private build \u00B7 ";
    if (!values.buildComputer.empty() && !values.buildUser.empty())
        line += "\\\\" + values.buildComputer + "\\" + values.buildUser;
    else
        line += values.privateBuildText;
    if (!values.buildDate.empty())
        line += " \u00B7 " + values.buildDate;
    return line;
}

std::string MakeSplashCopyrightLine(const SplashVersionValues& values)
{
    return values.legalCopyright;
}

// ---------------------------------------------------------------------------
// Geometry and fonts

SplashTextRects ComputeSplashTextRects(int baseX, int baseY, int width, int height)
{
    // The base units are a font's average width and height, of which a dialog unit is a quarter
    // and an eighth. Multiplying before dividing keeps the precision: for units of 6 by 13 and a
    // bitmap of 420 by 270, m is 9, c is 12, g is 1 and b is 261.
    const int m = 6 * baseX / 4;
    const int c = 15 * baseY / 16; // 7.5 / 8
    const int g = baseY / 10;      // 0.8 / 8
    const int b = height - 6 * baseY / 8;
    SplashTextRects rects;
    rects.copyright = Rect{m, b - g - 2 * c, width - m, b - c - g};
    rects.product = Rect{m, b - 2 * g - 3 * c, width - m, b - 2 * g - 2 * c};
    return rects;
}

// Only measured, to get the base units; the lines themselves are drawn in another face.
QFont SplashDialogFont()
{
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

// ---------------------------------------------------------------------------
// The bitmap

QImage LoadSplashBitmap()
{
    constexpr int kWidth = 420;
    constexpr int kHeight = 270;
    // The picture is drawn in code at a fixed size. If its memory cannot be had, the null image
    // goes back as it is, since a painter cannot work on it.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    if (image.isNull())
        return image;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, kWidth, kHeight);
    sky.setColorAt(0.0, QColor(18, 52, 86));
    sky.setColorAt(0.6, QColor(10, 30, 58));
    sky.setColorAt(1.0, QColor(6, 16, 34));
    painter.fillRect(image.rect(), sky);

    // A soft light behind the lens.
    const QPointF lens(kWidth - 96, 92);
    // The outer colour is the same blue with alpha 0, and it also holds beyond the radius of 150,
    // so filling the whole image leaves no visible edge.
    QRadialGradient glow(lens, 150);
    glow.setColorAt(0.0, QColor(90, 160, 210, 120));
    glow.setColorAt(1.0, QColor(90, 160, 210, 0));
    painter.fillRect(image.rect(), glow);

    painter.setPen(QPen(QColor(150, 200, 235, 160), 1.5));
    DrawAperture(painter, lens, 66);
    // DrawAperture leaves the last blade's brush set, which would fill the ring and cover the
    // blades.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(200, 230, 250, 200), 3));
    painter.drawEllipse(lens, 70, 70);

    // The name, large, top left.
    QFont title(QStringLiteral("Helvetica"));
    title.setStyleHint(QFont::SansSerif);
    title.setBold(true);
    title.setPixelSize(46);
    painter.setFont(title);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(QRect(24, 34, kWidth - 48, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Clasmont"));
    painter.setPen(QPen(QColor(120, 190, 230), 3));
    painter.drawLine(QPointF(26, 100), QPointF(190, 100));

    // A darker band at the bottom, where the version lines go.
    QLinearGradient band(0, kHeight - 80, 0, kHeight);
    band.setColorAt(0.0, QColor(0, 0, 0, 0));
    band.setColorAt(1.0, QColor(0, 0, 0, 150));
    painter.fillRect(QRect(0, kHeight - 80, kWidth, 80), band);
    // Ends the painting before the image is handed out, so that no painter is still active on it.
    painter.end();
    return image;
}

// ---------------------------------------------------------------------------
// The window

CSplashWnd::CSplashWnd(bool startupMode, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_Bitmap(LoadSplashBitmap()),
      m_StartupMode(startupMode)
{
    const SplashVersionValues values = GetBuildVersionValues();
    m_ProductLine = MakeSplashProductLine(values);
    m_CopyrightLine = MakeSplashCopyrightLine(values);
    if (!IsValid())
        return;
    setFixedSize(m_Bitmap.size());
    setCursor(Qt::ArrowCursor);
    setWindowTitle(QString::fromStdString(LoadString(IDR_MAINFRAME)));

    // Centred over the owner when there is one, else on the screen.
    QRect area;
    // Takes the parent's top-level window, as the geometry of a child widget would be relative to
    // its own parent and not to the screen.
    if (parent)
        area = parent->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Without a parent or a screen the area is invalid, and the window keeps its default position.
    if (area.isValid())
        move(area.center() - rect().center());
}

// A closed splash is deleted later, when a new one may already be up; the comparison keeps the new
// one's pointer.
CSplashWnd::~CSplashWnd()
{
    if (g_Splash == this)
        g_Splash = nullptr;
}

SplashTextRects CSplashWnd::TextRects() const
{
    const QSize units = DialogBaseUnits(SplashDialogFont());
    return ComputeSplashTextRects(units.width(), units.height(), m_Bitmap.width(),
                                  m_Bitmap.height());
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    mzr::CMemDC memDC;
    memDC.Begin(&target, Rect{0, 0, width(), height()}, false);
    QPainter& painter = *memDC.GetPainter();

    painter.drawImage(0, 0, m_Bitmap);

    const int baseY = DialogBaseUnits(SplashDialogFont()).height();
    QFont face(QStringLiteral("Helvetica"));
    face.setStyleHint(QFont::SansSerif);
    QFont bold = face;
    bold.setBold(true);
    bold = FontOfCellHeight(bold, 9 * baseY / 8);
    const QFont normal = FontOfCellHeight(face, 15 * baseY / 16);

    const SplashTextRects rects = TextRects();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(QColor(255, 255, 255));
    painter.setFont(bold);
    painter.drawText(ToQRect(rects.product), flags, QString::fromStdString(m_ProductLine));
    painter.setFont(normal);
    painter.drawText(ToQRect(rects.copyright), flags, QString::fromStdString(m_CopyrightLine));

    memDC.Flush();
}

void CSplashWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_CloseTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Qt timers repeat, so this one is stopped at its first tick. The id is cleared so that
    // StartCloseTimer does not kill it again.
    killTimer(std::exchange(m_CloseTimerId, 0));
    if (g_PumpWaiting)
        CloseSplash();
    else
        g_TimeIsUp = true;
}

// A second call replaces the running timer, and the delay counts from the new call.
void CSplashWnd::StartCloseTimer(std::int32_t milliseconds)
{
    if (m_CloseTimerId)
        killTimer(m_CloseTimerId);
    m_CloseTimerId = startTimer(milliseconds);
}

// ---------------------------------------------------------------------------
// The program's one splash

void ShowSplash(bool startupMode, QWidget* parent)
{
    // A splash that is already up stays as it is, with its own mode and parent.
    if (g_Splash)
        return;
    auto* splash = new CSplashWnd(startupMode, parent);
    if (!splash->IsValid()) {
        delete splash;
        return;
    }
    // Set before show, so that input handled during show finds the splash and can close it.
    g_Splash = splash;
    // A flag left from an earlier splash would make the next pump close this one at once.
    g_TimeIsUp = false;
    g_PumpWaiting = false;
    // Showing a splash-screen window processes events, and a press among them
    // closes it again at once.
    QPointer<CSplashWnd> shown(splash);
    splash->show();
    // The window may have been deleted during show, or closed and still waiting for its deletion;
    // the two tests cover one case each.
    if (shown && g_Splash == splash)
        splash->repaint();
}

void SplashStartupDone()
{
    if (!g_Splash)
        return;
    // Paints at once, without waiting for the event loop to get to it.
    g_Splash->repaint();
    // The about box stays until input.
    if (g_Splash->IsStartupMode())
        g_Splash->StartCloseTimer(g_CloseDelayMs);
}

// Returns at once when no splash is up, else blocks until CloseSplash quits the loop. Timers and
// events of other windows go on running meanwhile.
void PumpSplashMessages()
{
    if (!g_Splash)
        return;
    if (g_TimeIsUp) {
        CloseSplash();
        return;
    }
    g_PumpWaiting = true;
    QEventLoop loop;
    PumpFilter filter;
    QCoreApplication::instance()->installEventFilter(&filter);
    // Registered so that CloseSplash can reach the loop. It is a local object, so its pointer must
    // leave the list again before this function returns.
    g_PumpLoops.push_back(&loop);
    loop.exec();
    g_PumpLoops.erase(std::find(g_PumpLoops.begin(), g_PumpLoops.end(), &loop));
    QCoreApplication::instance()->removeEventFilter(&filter);
}

// True means that the event is used up, so the press that closes the splash does not also act on
// the window it was meant for. Without a splash everything passes.
bool FilterSplashMessage(const QEvent* event)
{
    if (!g_Splash || !event)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
        // Side buttons do not close the splash, and their presses go on to the receiver.
        const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
        if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton)
            return false;
        break;
    }
    case QEvent::KeyPress:
        break;
    case QEvent::ShortcutOverride:
        // A key that is some window's shortcut would run the shortcut instead
        // of arriving as a press: claim it, so that the press comes and
        // closes the splash.
        const_cast<QEvent*>(event)->accept();
        return true;
    // Releases, mouse moves, paints and timers pass through untouched.
    default:
        return false;
    }
    CloseSplash();
    return true;
}

void CloseSplash()
{
    // The pointer is taken out first, so that a second call, even one made while the window is
    // hiding, finds nothing to do.
    CSplashWnd* splash = std::exchange(g_Splash, nullptr);
    if (!splash)
        return;
    splash->hide();
    // The press that closes the splash may be on its way to it: delete it
    // once that delivery is over.
    splash->deleteLater();
    for (QEventLoop* loop : g_PumpLoops)
        loop->quit();
}

bool IsSplashUp()
{
    return g_Splash != nullptr;
}

// Null as soon as CloseSplash has run, even though the window itself may still await deletion.
CSplashWnd* GetSplashWnd()
{
    return g_Splash;
}

// A negative value brings back the 3000 ms, while 0 is kept and closes without delay. A timer that
// is already running keeps its old delay.
void SetSplashCloseDelayForTests(std::int32_t milliseconds)
{
    g_CloseDelayMs = milliseconds < 0 ? kCloseDelayMs : milliseconds;
}
