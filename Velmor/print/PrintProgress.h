#pragma once
// What a print run and its output target tell the user while they work: the
// progress dialog implements it, tests record it. The model names no widget.
#include "engine/Frame.h"

#include <string>

class CPage;

class IPrintProgress
{
public:
    virtual ~IPrintProgress() = default;
    // Moves the progress bar (0 to 100).
    virtual void SetProgress(int percent) = 0;
    // The line naming the page being printed.
    virtual void SetPageText(const std::string& text) = 0;
    // The file being written: only its file-name part is shown.
    virtual void SetFileText(const std::string& path) = 0;
    // A preview of the page at the view size. Never throws.
    virtual void ShowPage(CPage* page, const mzrImage::FrameSize& viewSize) = 0;
    // Paints the dialog at once.
    virtual void Repaint() {}
};

// Set by the progress dialog's Abort button, cleared when a progress dialog
// starts; the run and every target read it between steps.
extern bool g_bPrintAbort;
