#pragma once
// What the print command asks of the user interface: the group print dialog,
// the progress dialog, the main window's greying and the print set-up. The
// windows install their implementation at start-up; until then, and in
// tests that install none, nothing is chosen and nothing is shown.
#include "Velmor/print/PrintProgress.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class CTheDocument;

// The groups chosen in the group print dialog, with their copies.
using PrintGroupCopies = std::map<std::string, int>;

class IPrintUi
{
public:
    virtual ~IPrintUi() = default;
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
};

// The installed implementation, or the default.
IPrintUi& PrintUi();
// Installs an implementation (not owned; null puts the default back) and
// gives the one it replaces.
IPrintUi* SetPrintUi(IPrintUi* ui);

// Installs an implementation for its lifetime.
class PrintUiScope
{
public:
    explicit PrintUiScope(IPrintUi& ui) : m_Former(SetPrintUi(&ui)) {}
    ~PrintUiScope() { SetPrintUi(m_Former); }
    PrintUiScope(const PrintUiScope&) = delete;
    PrintUiScope& operator=(const PrintUiScope&) = delete;

private:
    IPrintUi* m_Former;
};

// The text naming the destination of the current target: the print-job
// file, bitmap files, the plug-in, the PDF file, or the printer's name.
std::string GetPrintDestinationText();

// The print command: the groups chosen, sorted by their folder path, built
// as pages and printed through the target the options choose, run by run.
// Whatever happens, the main window is given back and the progress dialog
// and the target are gone when it returns; an exception is passed on after
// that, to be reported once.
void RunPrintCommand(CTheDocument& doc);
