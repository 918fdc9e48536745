#pragma once
// The print plug-in target: every page, or every panel of a page that its
// cut marks divide (with the cutter on: every panel, a pass per copy), drawn
// into a bitmap at the plug-in's resolution, fitted to its media, saved
// where the plug-in says and reported to it (PrintPlugin.h). A failing
// plug-in call is shown at once with the plug-in's own description.
#include "Velmor/print/PrintPlugin.h"
#include "Velmor/print/PrintTo.h"

#include "SharpenValues.h"
#include "platform/com/Variant.h"

#include <memory>
#include <string>

class CInfoSource;

// How a bitmap of a x b inches goes on the media: quarter turns (odd:
// turned), the bitmap's size w x h before the turn, and the size reported to
// the plug-in (the saved image's).
struct PluginFit
{
    int quarterTurns = 0;
    double w = 0, h = 0;
    double reportedWidth = 0, reportedHeight = 0;
};
// The turn decision alone; ties never turn.
int PluginQuarterTurns(double a, double b, const printplugin::PluginMedia& media);
// The adjusted size for the turns decided.
PluginFit PluginAdjustedSize(double a, double b, const printplugin::PluginMedia& media,
                             int quarterTurns);

// The text shown for a failing plug-in call: its description, else the
// system's text of the code (not for interface codes from 0x80040200 up),
// else "Error 0x%08X".
std::string PluginErrorText(HRESULT hr, const std::string& description);

class CPrintToBmpDump : public CPrintTo
{
public:
    explicit CPrintToBmpDump(CTheDocument* doc);
    ~CPrintToBmpDump() override;

    // Starts a group of pages for the cutter: its envelope lines for the
    // group's batch-file lines, expanded through the group's source.
    bool CheckReady(CInfoSource* source) override;
    bool Begin() override;
    bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) override;
    bool Close(bool ok) override;
    // The media width in inches; 0 without media.
    float GetResolution() override { return m_media.width; }

    const printplugin::PluginMedia& GetMedia() const { return m_media; }

private:
    bool SendWholePage(IPrintProgress* progress, CPage* page, int copies, int panel);
    bool SendPanels(IPrintProgress* progress, CPage* page, int copies, int panel);
    bool SendPanel(IPrintProgress* progress, CPage* page, int copies, int panel, int section,
                   const mzrImage::TMzrFrame& frame, int direction);
    // Lets the plug-in choose media for a sheet of a x b; false when its fit
    // fails (shown and recorded).
    bool FitMedia(double a, double b);
    // Asks the plug-in where the bitmap about to be drawn goes and names
    // that file in the progress dialog; false (recorded) when it gives no
    // full path or the run was cancelled.
    bool AddImage(IPrintProgress* progress, const std::string& title, const std::string& fileTitle,
                  const PluginFit& fit, int copies, std::string& path);
    // Saves the drawn bitmap at path and tells the plug-in how that went.
    bool Deliver(CBitmapDC& dc, const std::string& path, const PluginFit& fit);
    // Shows the failure and records it as shown; false.
    bool PluginFailed(HRESULT hr);
    // Records a failure of the cutter's file with the file or folder it names.
    bool CutterFailed(long code);

    std::unique_ptr<printplugin::IPrintPlugin> m_pPlugin;
    printplugin::IPrintPluginFit* m_pFit = nullptr;
    printplugin::IPrintPluginFit* m_pFit2 = nullptr;
    printplugin::PluginOutputFormat m_format;
    printplugin::PluginMedia m_media;
    Variant m_correction;
    SharpenValues m_sharpen{false, 3, 100};
};
