#pragma once
// The splash window: the product bitmap with the product name, version and
// copyright. It shows at start-up until three seconds after start-up is done
// (or the first key or mouse press), and as the About box until a key or mouse
// press. At most one splash exists at a time.
#include "platform/types.h"
#include "platform/ui/ui/DialogBaseUnits.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <string>

class QEvent;

// Shows a splash when none is up: in start-up mode it closes 3000 ms after
// SplashStartupDone, in about mode only on input. Centred over parent when
// there is one, else on the screen.
void ShowSplash(bool startupMode, QWidget* parent);
// Start-up has finished: a start-up splash closes 3000 ms from now.
void SplashStartupDone();
// Runs a local event loop until the splash is gone; returns at once when there
// is none or its time is already up (then it closes it).
void PumpSplashMessages();
// For every event before it reaches its receiver: a left, right or middle
// mouse button press or a key press (any receiver) closes the splash. True
// when it did: the caller consumes the event. While the splash is up the
// shortcut check that precedes a key press is claimed (accepted, true), so
// that a key bound to a shortcut arrives as a press and closes the splash.
bool FilterSplashMessage(const QEvent* event);
// Closes the splash when there is one.
void CloseSplash();
bool IsSplashUp();

class CSplashWnd;
// The splash that is up, or null; for tests.
CSplashWnd* GetSplashWnd();
// The delay between SplashStartupDone and the close (3000 ms); tests shorten
// it, a negative value restores it.
void SetSplashCloseDelayForTests(std::int32_t milliseconds);

// The texts on the splash, from the values the build records.
struct SplashVersionValues
{
    bool readable = true; // false: the values could not be read at all
    bool privateBuild = false;
    std::string productName;
    std::string productVersion;
    std::string legalCopyright;
    std::string buildComputer;
    std::string buildUser;
    std::string privateBuildText; // the "PrivateBuild" value
    std::string buildDate;
};
// The values of this program's build.
SplashVersionValues GetBuildVersionValues();
// The bold line: "<name> Version <version>", or for private builds and
// unreadable values "Private build · \\computer\user" (or the "PrivateBuild"
// value) with " · <date>" when a build date is recorded.
std::string MakeSplashProductLine(const SplashVersionValues& values);
std::string MakeSplashCopyrightLine(const SplashVersionValues& values);

// Where the two lines go on a bitmap of width x height, with the dialog base
// units baseX and baseY; fractions dropped.
struct SplashTextRects
{
    Rect product;
    Rect copyright;
};
SplashTextRects ComputeSplashTextRects(int baseX, int baseY, int width, int height);

// The font whose base units place the splash's texts: the UI font face at the
// size of the dialogs' font.
QFont SplashDialogFont();

// The product bitmap (resource 120), drawn in code.
QImage LoadSplashBitmap();

class CSplashWnd : public QWidget
{
public:
    // Loads the bitmap; IsValid is false when that failed.
    CSplashWnd(bool startupMode, QWidget* parent);
    ~CSplashWnd() override;

    bool IsValid() const { return !m_Bitmap.isNull(); }
    bool IsStartupMode() const { return m_StartupMode; }
    // The texts as painted.
    std::string ProductLine() const { return m_ProductLine; }
    std::string CopyrightLine() const { return m_CopyrightLine; }
    SplashTextRects TextRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend void SplashStartupDone();
    void StartCloseTimer(std::int32_t milliseconds);

    QImage m_Bitmap;
    bool m_StartupMode;
    std::string m_ProductLine;
    std::string m_CopyrightLine;
    int m_CloseTimerId = 0;
};
