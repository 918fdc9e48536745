/*
 * Keeps one process-wide table of print plug-ins by class id, fills it from shared libraries and
 * makes plug-in objects from it. LoadPrintPlugins opens the libraries, checks what their entry
 * functions give and hands each good one to RegisterPrintPlugin; listing, naming and creating then
 * go through the same table. The profile functions make a new plug-in for each call and pass its
 * settings through PluginPropertyBag, so the registry carries a setting from one call to the next.
 * The tables have no lock, so calls must not overlap across threads.
 */
#include "Velmor/print/PrintPlugins.h"

#include "PathFunctions.h"
#include "PropertyBagReg.h"
#include "platform/registry/Registry.h"
#include "platform/ui/StringTable.h"

#include <QLibrary>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

const StringTableRegistration kPluginStrings{
    {IDS_PLUGIN_KEEPS_NO_PROFILE, "The print plug-in could not keep the color profile."},
};

// Built at first use, so a registration made while other static objects are being constructed
// still finds a ready table.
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
    // 32 digits, 4 hyphens and 2 braces make 38. Only this outer shape is tested here; the
    // characters between are left to GUID::FromString.
    if (id.size() != 38 || id.front() != '{' || id.back() != '}')
        return std::nullopt;
    return GUID::FromString(id);
}

// The key of a plug-in's values below the current user's.
std::string SettingsKey(const char* section, const CLSID& clsid)
{
    return std::string("Software\\Harrowick\\Clasmont\\") + section + "\\" + clsid.ToString();
}

using printplugin::PropType;
using printplugin::PropValue;

// Empty and Null are not among the kept types: Read takes Empty as "any type" and Write lets both
// through, so each handles them before asking here.
bool IsKeptType(PropType type)
{
    switch (type) {
    case PropType::I1:
    case PropType::I2:
    case PropType::I4:
    case PropType::Int:
    case PropType::UI1:
    case PropType::UI2:
    case PropType::UI4:
    case PropType::UInt:
    case PropType::Bool:
    case PropType::String:
        return true;
    default:
        return false;
    }
}

// The number is cut to the width of its type, not checked against its range: 300 as I1 or UI1
// becomes 44, and -1 as UI1 becomes 255.
Variant ToVariant(const PropValue& value)
{
    switch (value.type) {
    case PropType::I1:
        return Variant::FromI1(std::int8_t(value.number));
    case PropType::I2:
        return Variant::FromI2(std::int16_t(value.number));
    case PropType::I4:
        return Variant::FromI4(std::int32_t(value.number));
    case PropType::Int:
        return Variant::FromInt(std::int32_t(value.number));
    case PropType::UI1:
        return Variant::FromUI1(std::uint8_t(value.number));
    case PropType::UI2:
        return Variant::FromUI2(std::uint16_t(value.number));
    case PropType::UI4:
        return Variant::FromUI4(std::uint32_t(value.number));
    case PropType::UInt:
        return Variant::FromUInt(std::uint32_t(value.number));
    case PropType::Bool:
        return Variant::FromBool(value.number != 0);
    case PropType::String:
        return Variant::FromString(value.text);
    case PropType::Null:
        return Variant::Null();
    default:
        return Variant();
    }
}

// Types outside the kept ones come back as a default PropValue, without an error. A true VT_BOOL
// is -1, hence the test against 0 rather than 1.
PropValue FromVariant(const Variant& value)
{
    switch (value.vt()) {
    case VT_I1:
        return {PropType::I1, value.cVal(), {}};
    case VT_I2:
        return {PropType::I2, value.iVal(), {}};
    case VT_I4:
        return {PropType::I4, value.lVal(), {}};
    case VT_INT:
        return {PropType::Int, value.intVal(), {}};
    case VT_UI1:
        return {PropType::UI1, value.bVal(), {}};
    case VT_UI2:
        return {PropType::UI2, value.uiVal(), {}};
    case VT_UI4:
        return {PropType::UI4, value.ulVal(), {}};
    case VT_UINT:
        return {PropType::UInt, value.uintVal(), {}};
    case VT_BOOL:
        return PropValue::Boolean(value.boolVal() != 0);
    case VT_BSTR:
        return PropValue::Text(value.bstrVal().ToUtf8());
    default:
        return {};
    }
}

// What a plug-in sees of the registry property bag on its key: the same
// values, their names and texts in UTF-8 and their types those of the
// plug-in interface.
class PluginPropertyBag final : public printplugin::IPropertyBag
{
public:
    // Holds only a reference: the registry bag must outlive this object.
    explicit PluginPropertyBag(mzr::PropertyBagReg& bag) : m_Bag(bag) {}

    printplugin::Result Read(const std::string& name, PropValue* value) override
    {
        if (!value)
            return E_POINTER;
        // The wanted type arrives in the same object that takes the answer, so it is read before
        // the reset. After a failure the value stays reset, and a caller that tries again must set
        // the type anew.
        const PropType wanted = value->type;
        *value = PropValue();
        if (wanted != PropType::Empty && !IsKeptType(wanted))
            return E_INVALIDARG;
        // By the COM property bag convention the type of the variant passed in asks for that type,
        // and an empty variant leaves the type to the stored value.
        Variant read = wanted == PropType::Empty ? Variant() : ToVariant(PropValue::Wanted(wanted));
        const HRESULT hr = m_Bag.Read(Utf8ToUtf16(name).c_str(), &read, nullptr);
        if (SUCCEEDED(hr))
            *value = FromVariant(read);
        return hr;
    }

    printplugin::Result Write(const std::string& name, const PropValue& value) override
    {
        if (value.type != PropType::Empty && value.type != PropType::Null &&
            !IsKeptType(value.type))
            return E_FAIL;
        Variant written = ToVariant(value);
        return m_Bag.Write(Utf8ToUtf16(name).c_str(), &written);
    }

private:
    mzr::PropertyBagReg& m_Bag;
};

// Opens the plug-in's key (created for saving, needed for loading) and hands
// the plug-in its bag.
bool PersistComponentSettings(const char* section, const CLSID& clsid,
                              printplugin::IPrintPlugin* plugin, bool save)
{
    printplugin::IPrintPluginSettings* settings = plugin ? plugin->GetSettings() : nullptr;
    if (!settings)
        return false;
    mzr::PropertyBagReg registryBag;
    // The key is opened for one direction only, so a plug-in's Save should not count on reading
    // values, nor its Load on writing them.
    if (FAILED(registryBag.Open(HKEY_CURRENT_USER, SettingsKey(section, clsid).c_str(),
                                save ? KEY_SET_VALUE : KEY_QUERY_VALUE)))
        return false;
    PluginPropertyBag bag(registryBag);
    // Any result from 0 up is a success, so S_FALSE (1) counts as one too.
    return (save ? settings->Save(&bag) : settings->Load(&bag)) >= 0;
}

} // namespace

std::vector<std::string> PrintPluginFolders(const std::string& programFolder)
{
    std::vector<std::string> folders;
    // The program's folder comes first, so a plug-in in the user's folder with the same id is
    // registered later and replaces the program's.
    if (!programFolder.empty())
        folders.push_back(JoinPaths(programFolder, "plugins/print"));
    if (const std::string data = GetUserDataFolder(); !data.empty())
        folders.push_back(JoinPaths(data, "plugins/print"));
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
        // With the error code a folder that is missing or cannot be opened gives an empty listing
        // instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.path().extension() == ".so" && entry.is_regular_file(ec))
                libraries.push_back(entry.path().string());
        // A directory lists its files in no fixed order. Sorting settles which of two libraries
        // with one id wins: with a.so and b.so it is b.so, registered last.
        std::sort(libraries.begin(), libraries.end());
        for (const std::string& path : libraries) {
            // The path is noted before the library is opened, so one that fails is not tried again
            // in this run. Paths are compared as text.
            if (!LoadedLibraries().insert(path).second)
                continue;
            QLibrary* library =
                OpenLibraries().emplace_back(new QLibrary(QString::fromStdString(path))).get();
            // QLibrary::resolve loads the library first when needed; null means that either the
            // loading or the lookup failed, and errorString tells which.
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
            // Copying the function pointer keeps the maker independent of the info record. The
            // unique_ptr takes ownership of what the plug-in's function returns.
            auto* create = info->create;
            plugin.create = [create] {
                return std::unique_ptr<printplugin::IPrintPlugin>(create());
            };
            RegisterPrintPlugin(*id, std::move(plugin));
            // Counts registrations, not ids: two libraries with the same id add 2 but leave one
            // entry.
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
    // An entry without a maker stops here, with the id already removed. PrintPluginScope relies on
    // this: when its id was new, the former entry is empty, and putting it back unregisters the
    // id.
    if (entry.create) {
        entry.id = id;
        Plugins()[id] = std::move(entry);
    }
    return former;
}

std::vector<PrintPluginEntry> ListPrintPlugins()
{
    // The entries are copies, so later registrations do not change a list already given out.
    std::vector<PrintPluginEntry> list;
    for (const auto& [id, entry] : Plugins())
        list.push_back(entry);
    return list;
}

BmpDumpServerInfo BmpDumpServerInfoFromClsid(const CLSID& clsid)
{
    BmpDumpServerInfo info;
    // Set for an unregistered id as well, so m_Valid does not tell whether the plug-in is known.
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
    // A maker that threw and one that returned null both end here, distinct from the unknown id
    // above.
    if (!plugin)
        *code = E_FAIL;
    return plugin;
}

bool LoadComponentSettings(const char* section, const CLSID& clsid,
                           printplugin::IPrintPlugin* plugin)
{
    return PersistComponentSettings(section, clsid, plugin, false);
}

bool SaveComponentSettings(const char* section, const CLSID& clsid,
                           printplugin::IPrintPlugin* plugin)
{
    return PersistComponentSettings(section, clsid, plugin, true);
}

std::string GetPrintPluginIcmProfile(const BmpDumpServerInfo& info)
{
    HRESULT code = S_OK;
    const auto plugin = CreatePrintPlugin(info.m_Clsid, &code);
    if (!plugin)
        return {};
    // The result is not needed: when nothing was saved yet, the plug-in answers from the state it
    // was created with.
    LoadComponentSettings(CPrintOptions::GetBmpDumpSection(), info.m_Clsid, plugin.get());
    printplugin::IPrintPluginSettings* settings = plugin->GetSettings();
    std::string profile;
    if (settings)
        settings->GetIcmProfile(&profile);
    return profile;
}

bool SetPrintPluginIcmProfile(const BmpDumpServerInfo& info, const std::string& profile)
{
    HRESULT code = S_OK;
    const auto plugin = CreatePrintPlugin(info.m_Clsid, &code);
    if (!plugin || !plugin->GetSettings())
        return false;
    // Loaded before the change because the save below writes the state of this new object; without
    // it, settings stored earlier could be overwritten with the plug-in's initial ones.
    LoadComponentSettings(CPrintOptions::GetBmpDumpSection(), info.m_Clsid, plugin.get());
    // A refused profile ends the expression, so nothing is saved then.
    return plugin->GetSettings()->SetIcmProfile(profile) >= 0 &&
           SaveComponentSettings(CPrintOptions::GetBmpDumpSection(), info.m_Clsid, plugin.get());
}
