#include "Velmor/print/PrintPlugins.h"

#include "PathFunctions.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"

#include <QLibrary>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

std::map<CLSID, PrintPluginEntry>& Plugins()
{
    static std::map<CLSID, PrintPluginEntry> plugins;
    return plugins;
}

std::set<std::string>& LoadedLibraries()
{
    static std::set<std::string> loaded;
    return loaded;
}

// The libraries opened; deleting a QLibrary does not unload it, so their
// plug-ins stay usable until the program ends.
std::vector<std::unique_ptr<QLibrary>>& OpenLibraries()
{
    static std::vector<std::unique_ptr<QLibrary>> libraries;
    return libraries;
}

std::optional<CLSID> ParseId(const char* text)
{
    if (!text)
        return std::nullopt;
    const std::string id = text;
    if (id.size() != 38 || id.front() != '{' || id.back() != '}')
        return std::nullopt;
    return GUID::FromString(id);
}

std::string SettingsSection(const char* section, const CLSID& clsid)
{
    return std::string(section) + "\\" + clsid.ToString();
}

} // namespace

std::vector<std::string> PrintPluginFolders(const std::string& programFolder)
{
    std::vector<std::string> folders;
    if (!programFolder.empty())
        folders.push_back(JoinPaths(programFolder, "plugins/print"));
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        data = JoinPaths(home, ".local/share");
    if (!data.empty())
        folders.push_back(JoinPaths(data, "Harrowick/Clasmont/plugins/print"));
    return folders;
}

std::vector<std::string> PrintPluginFolders()
{
    return PrintPluginFolders(GetProgramFolder());
}

int LoadPrintPlugins(const std::vector<std::string>& folders)
{
    int registered = 0;
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::vector<std::string> libraries;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".so" && entry.is_regular_file(ec))
                libraries.push_back(entry.path().string());
        std::sort(libraries.begin(), libraries.end());
        for (const std::string& path : libraries) {
            if (!LoadedLibraries().insert(path).second)
                continue;
            QLibrary* library =
                OpenLibraries().emplace_back(new QLibrary(QString::fromStdString(path))).get();
            auto entry = reinterpret_cast<PrintPluginEntryFunction>(
                library->resolve(printplugin::kPrintPluginEntry));
            const printplugin::PrintPluginInfo* info = entry ? entry() : nullptr;
            const std::optional<CLSID> id = info ? ParseId(info->id) : std::nullopt;
            if (!info || info->interfaceVersion != printplugin::kInterfaceVersion || !id ||
                !info->create) {
                std::fprintf(stderr, "print plug-in %s left out: %s\n", path.c_str(),
                             !entry ? library->errorString().toUtf8().constData()
                             : !info || !id || !info->create
                                 ? "it gives no plug-in with an id"
                                 : "it was built for another interface");
                continue;
            }
            PrintPluginEntry plugin;
            plugin.id = *id;
            plugin.name = info->name ? info->name : "";
            plugin.progId = info->progId ? info->progId : "";
            auto* create = info->create;
            plugin.create = [create] {
                return std::unique_ptr<printplugin::IPrintPlugin>(create());
            };
            RegisterPrintPlugin(*id, std::move(plugin));
            ++registered;
        }
    }
    return registered;
}

PrintPluginEntry RegisterPrintPlugin(const CLSID& id, PrintPluginEntry entry)
{
    PrintPluginEntry former;
    if (auto found = Plugins().find(id); found != Plugins().end()) {
        former = std::move(found->second);
        Plugins().erase(found);
    }
    if (entry.create) {
        entry.id = id;
        Plugins()[id] = std::move(entry);
    }
    return former;
}

std::vector<PrintPluginEntry> ListPrintPlugins()
{
    std::vector<PrintPluginEntry> list;
    for (const auto& [id, entry] : Plugins())
        list.push_back(entry);
    return list;
}

BmpDumpServerInfo BmpDumpServerInfoFromClsid(const CLSID& clsid)
{
    BmpDumpServerInfo info;
    info.m_Valid = true;
    info.m_Clsid = clsid;
    if (auto found = Plugins().find(clsid); found != Plugins().end()) {
        info.m_Name = found->second.name;
        info.m_ProgID = found->second.progId;
    }
    return info;
}

std::unique_ptr<printplugin::IPrintPlugin> CreatePrintPlugin(const CLSID& clsid, HRESULT* code)
{
    *code = S_OK;
    const auto found = Plugins().find(clsid);
    if (found == Plugins().end()) {
        *code = REGDB_E_CLASSNOTREG;
        return nullptr;
    }
    std::unique_ptr<printplugin::IPrintPlugin> plugin;
    try {
        plugin = found->second.create();
    } catch (...) {
        // A plug-in that throws is one that cannot be made; the caller says so.
        plugin.reset();
    }
    if (!plugin)
        *code = E_FAIL;
    return plugin;
}

bool LoadComponentSettings(const char* section, const CLSID& clsid,
                           printplugin::IPrintPlugin* plugin)
{
    printplugin::IPrintPluginSettings* settings = plugin ? plugin->GetSettings() : nullptr;
    if (!settings)
        return false;
    const std::string key = "Software\\Harrowick\\Clasmont\\" + SettingsSection(section, clsid);
    HKEY hkey = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return false;
    printplugin::PropertyBag bag;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        DWORD type = 0;
        if (RegEnumValue(hkey, index, name, &length, nullptr, &type, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
            bag[name] = GetProfileString(SettingsSection(section, clsid).c_str(), name, "");
    }
    RegCloseKey(hkey);
    return settings->Load(bag) >= 0;
}

bool SaveComponentSettings(const char* section, const CLSID& clsid,
                           printplugin::IPrintPlugin* plugin)
{
    printplugin::IPrintPluginSettings* settings = plugin ? plugin->GetSettings() : nullptr;
    if (!settings)
        return false;
    printplugin::PropertyBag bag;
    if (settings->Save(&bag) < 0)
        return false;
    const std::string key = SettingsSection(section, clsid);
    bool written = true;
    for (const auto& [name, value] : bag)
        written = WriteProfileString(key.c_str(), name.c_str(), value.c_str()) && written;
    return written;
}

std::string GetPrintPluginIcmProfile(const BmpDumpServerInfo& info)
{
    HRESULT code = S_OK;
    const auto plugin = CreatePrintPlugin(info.m_Clsid, &code);
    if (!plugin)
        return {};
    LoadComponentSettings(CPrintOptions::GetBmpDumpSection(), info.m_Clsid, plugin.get());
    printplugin::IPrintPluginSettings* settings = plugin->GetSettings();
    std::string profile;
    if (settings)
        settings->GetIcmProfile(&profile);
    return profile;
}

void SetPrintPluginIcmProfile(const BmpDumpServerInfo& info, const std::string& profile)
{
    HRESULT code = S_OK;
    const auto plugin = CreatePrintPlugin(info.m_Clsid, &code);
    if (!plugin || !plugin->GetSettings())
        return;
    LoadComponentSettings(CPrintOptions::GetBmpDumpSection(), info.m_Clsid, plugin.get());
    plugin->GetSettings()->SetIcmProfile(profile);
    SaveComponentSettings(CPrintOptions::GetBmpDumpSection(), info.m_Clsid, plugin.get());
}
