#pragma once
// What the model asks of the program's windows by name: the dialogs that the
// document's and printing's commands open. One widget-free interface,
// installed once at start-up by the program; until then, and in tests that
// install none, a default that does nothing answers (no dialog, nothing
// chosen). Tests install their own with AppHooksScope. The busy greying, the
// busy box and the turn of the event loop are IUiServices'
// (Velmor/shell/UiServices.h).
#include "engine/Frame.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class AspectRatios;
class CPage;
class CTheDocument;
class DefaultDetailSetup;

// What a print run and its output target tell the user while they work: the
// progress dialog implements it, tests record it.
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

// The groups chosen in the group print dialog, with their copies.
using PrintGroupCopies = std::map<std::string, int>;

class IAppHooks
{
public:
    virtual ~IAppHooks() = default;

    // The subjects text import: whether its file dialog offers a "&Setup"
    // button, and what the button runs.
    virtual bool OffersImportSetup() const { return false; }
    virtual void RunImportSetup(CTheDocument& /*doc*/) {}
    // Details > Fields: edits the setup in place; false when cancelled.
    virtual bool EditDetailSetup(DefaultDetailSetup& /*setup*/) { return false; }
    // File > Notes: the edited text after OK, nothing after Cancel.
    virtual std::optional<std::string> EditNotes(const std::string& /*notes*/, bool /*editable*/)
    {
        return std::nullopt;
    }
    // File > Properties: the job's image budgets in KiB, edited in place;
    // false when cancelled.
    virtual bool EditProperties(const CTheDocument& /*doc*/, std::uint32_t& /*finalKiB*/,
                                std::uint32_t& /*draftKiB*/)
    {
        return false;
    }
    // File > New with workspaces enabled: the chosen workspace's code (empty
    // for none); nothing when the New is cancelled.
    virtual std::optional<std::string> SelectWorkspace() { return std::nullopt; }
    // Images > Export.
    virtual void RunImagesExport(CTheDocument& /*doc*/) {}

    // Runs the group print dialog: the chosen groups and their copies after
    // OK (the dialog has stored its options), nothing after Cancel.
    virtual std::optional<PrintGroupCopies> ChooseGroups(CTheDocument& /*doc*/)
    {
        return std::nullopt;
    }
    // Shows the progress dialog; it lives as long as the object.
    virtual std::unique_ptr<IPrintProgress> CreateProgress(CTheDocument& doc);
    // Greys the main window; answers whether it was greyed already.
    virtual bool DisableMainWindow() { return false; }
    virtual void EnableMainWindow() {}
    // Runs the print set-up dialog.
    virtual void RunPrintSetup(CTheDocument& /*doc*/) {}

    // The aspect-ratio dialog on ratios; true after OK, which changed them.
    virtual bool EditAspectRatios(AspectRatios& /*ratios*/) { return false; }
    // The colour-management sheet, on the job when one is open (doc may be
    // null); true after OK.
    virtual bool ShowColorManagement(CTheDocument* /*doc*/) { return false; }
};

// The installed hooks, or the default.
IAppHooks& AppHooks();
// Installs hooks (not owned; null puts the default back) and gives the ones
// they replace (null for the default).
IAppHooks* SetAppHooks(IAppHooks* hooks);

// Installs hooks for its lifetime and then puts the former ones back.
class AppHooksScope
{
public:
    explicit AppHooksScope(IAppHooks& hooks) : m_Former(SetAppHooks(&hooks)) {}
    ~AppHooksScope() { SetAppHooks(m_Former); }
    AppHooksScope(const AppHooksScope&) = delete;
    AppHooksScope& operator=(const AppHooksScope&) = delete;

private:
    IAppHooks* m_Former;
};
