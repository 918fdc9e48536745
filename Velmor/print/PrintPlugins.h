#pragma once
// The print plug-ins the program knows: those of the libraries in its own
// plug-in folders, loaded at start-up, and those registered in code (tests).
// Each is known by its id; the print options keep the chosen one's id, and
// its settings live in "Print\BmpDump\<id>" as its own values.
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintPlugin.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PrintPluginEntry
{
    CLSID id{};
    std::string name;
    std::string progId;
    std::function<std::unique_ptr<printplugin::IPrintPlugin>()> create;
};

// The plug-in folders: "plugins/print" beside the program (the build tree
// and an installation alike) and "Harrowick/Clasmont/plugins/print" in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share). No other folder
// is looked in.
std::vector<std::string> PrintPluginFolders(const std::string& programFolder);
std::vector<std::string> PrintPluginFolders();

// Loads each shared library ("*.so") of the folders that is not loaded yet
// and registers its plug-in. A library that cannot be loaded, lacks the
// entry function, was built for another interface or gives an id that is no
// class id is left out, with a line on stderr; the others still load.
// Answers the number of plug-ins registered.
int LoadPrintPlugins(const std::vector<std::string>& folders);

// Registers a plug-in under its id, replacing one of the same id; an entry
// without a maker removes the id. Gives the entry it replaces.
PrintPluginEntry RegisterPrintPlugin(const CLSID& id, PrintPluginEntry entry);
// The plug-ins in the order of their ids.
std::vector<PrintPluginEntry> ListPrintPlugins();

// Registers a plug-in for its lifetime and puts the former entry back after.
class PrintPluginScope
{
public:
    explicit PrintPluginScope(PrintPluginEntry entry)
        : m_Id(entry.id), m_Former(RegisterPrintPlugin(entry.id, std::move(entry)))
    {
    }
    ~PrintPluginScope() { RegisterPrintPlugin(m_Id, std::move(m_Former)); }
    PrintPluginScope(const PrintPluginScope&) = delete;
    PrintPluginScope& operator=(const PrintPluginScope&) = delete;

private:
    CLSID m_Id;
    PrintPluginEntry m_Former;
};

// The record of a plug-in: its name and programmatic name as registered
// (empty for an id that is not).
BmpDumpServerInfo BmpDumpServerInfoFromClsid(const CLSID& clsid);

// A new plug-in of the id; null and *code set when there is none or it
// cannot be made.
std::unique_ptr<printplugin::IPrintPlugin> CreatePrintPlugin(const CLSID& clsid, HRESULT* code);

// The plug-in's values in "<section>\<id>", handed to it as a property bag
// over that key: false for a plug-in without the settings interface, a
// section never saved (loading), or a call that fails.
bool LoadComponentSettings(const char* section, const CLSID& clsid,
                           printplugin::IPrintPlugin* plugin);
bool SaveComponentSettings(const char* section, const CLSID& clsid,
                           printplugin::IPrintPlugin* plugin);

// The plug-in's colour profile; empty when it cannot be made or has no
// settings interface.
std::string GetPrintPluginIcmProfile(const BmpDumpServerInfo& info);
// Said when a plug-in could not keep a colour profile given to it.
constexpr UINT IDS_PLUGIN_KEEPS_NO_PROFILE = 1713;

// Gives the plug-in a new profile and saves its settings. False when the
// plug-in cannot be made, has no settings interface, refuses the profile or
// its settings cannot be saved.
bool SetPrintPluginIcmProfile(const BmpDumpServerInfo& info, const std::string& profile);
