/*
 * Moves the print settings between the profile store and one CPrintOptions object, and answers
 * questions that depend on the current target. Load fills the members and Save writes them back,
 * while the next sequence number goes through its own methods, which hold the settings store
 * exclusively. Folder and profile accessors choose their member by m_Target, so the target must be
 * set before they are called. The plug-in's profile lives in the plug-in's settings; the member
 * here is a copy that several methods keep in step. GetPrintOptions makes the shared object on
 * first use but does not load it.
 */
#include "Velmor/print/PrintOptions.h"

#include "Velmor/render/IcmTransform.h"

#include "Velmor/shell/SettingsHelpers.h"
#include "Velmor/print/PrintPlugins.h"
#include "Velmor/print/PrinterSystem.h"
#include "Velmor/print/SCRCutter.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr const char* kSection = "Print";
constexpr const char* kLutValue = "Print";

// Indexes of m_FilenamePath.
constexpr std::size_t kPathPrinter = 0;
constexpr std::size_t kPathScript = 1;
constexpr std::size_t kPathBitmap = 2;
constexpr std::size_t kPathPdf = 3;

std::int32_t ReadInt(const char* entry, std::int32_t defaultValue)
{
    return std::int32_t(GetProfileInt(kSection, entry, defaultValue));
}

// Any stored number other than 0 counts as true, so 2 reads as on.
bool ReadBool(const char* entry, bool defaultValue)
{
    return GetProfileInt(kSection, entry, defaultValue ? 1 : 0) != 0;
}

std::string ReadString(const char* entry, const std::string& defaultValue)
{
    return GetProfileString(kSection, entry, defaultValue.c_str());
}

void WriteInt(const char* entry, std::int32_t value)
{
    WriteProfileInt(kSection, entry, value);
}

void WriteBool(const char* entry, bool value)
{
    WriteProfileInt(kSection, entry, value ? 1 : 0);
}

void WriteString(const char* entry, const std::string& value)
{
    WriteProfileString(kSection, entry, value.c_str());
}

// A value outside the range takes the fallback, not the nearest bound: a stored FilenameUse of 9
// becomes 2, not 4.
std::int32_t InRangeOr(std::int32_t value, std::int32_t low, std::int32_t high,
                       std::int32_t fallback)
{
    return value < low || value > high ? fallback : value;
}

// The output folder slot of a target; none for the print plug-in and others.
const std::size_t* PathSlot(std::int32_t target)
{
    // Indexed by target value, so the order must follow the Target enum: TargetPdf is 4 and finds
    // slot 3. The 0 at index 3 only fills the place of TargetBmpDump, which the switch sends to
    // null. Static, because callers receive a pointer into the array.
    static constexpr std::size_t kSlots[] = {kPathPrinter, kPathScript, kPathBitmap, 0, kPathPdf};
    switch (target) {
    case CPrintOptions::TargetPrinter:
    case CPrintOptions::TargetScript:
    case CPrintOptions::TargetBitmap:
    case CPrintOptions::TargetPdf:
        return &kSlots[target];
    default:
        return nullptr;
    }
}

// The class id in its registry form, braces included; nothing for any other text.
std::optional<CLSID> ParseRegistryClsid(const std::string& text)
{
    // 38 is the 36 characters of a class id plus its two braces; other text is turned away before
    // it is parsed.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    return GUID::FromString(text);
}

} // namespace

void CPrintOptions::Load()
{
    m_printer.Load("Print\\Printer", "");
    // Until a printer is chosen, the system's default printer is the one.
    if (m_printer.GetName().empty()) {
        // The default printer replaces the loaded choice only when it has a name. The assignment
        // overwrites the whole choice, so the profile already loaded is carried over first.
        CPrinterChoice system(PrinterSystem().DefaultPrinter());
        if (!system.GetName().empty()) {
            system.SetIcmProfile(m_printer.GetIcmProfile());
            m_printer = system;
        }
    }
    m_PrinterName = m_printer.GetName();
    m_PrinterDriver = PrinterSystem().DriverName(m_PrinterName).value_or("");
    const std::string current = GetProfileString(GetBmpDumpSection(), "Current", "");
    // The chosen plug-in's names are those it is registered with now.
    if (const std::optional<CLSID> clsid = ParseRegistryClsid(current))
        m_BmpDump = BmpDumpServerInfoFromClsid(*clsid);
    m_Target = InRangeOr(ReadInt("ToScript", 0), 0, 4, 0);
    // The shared entry serves as the default for both separate profiles, so settings that hold
    // only "IcmProfile" give it to each. Save then writes the separate entries and removes the
    // shared one.
    const std::string sharedProfile = ReadString("IcmProfile", "");
    m_IcmProfileHPJ = ReadString("IcmProfileHPJ", sharedProfile);
    m_IcmProfileBitmap = ReadString("IcmProfileBitmap", sharedProfile);
    m_PickBestSize = ReadInt("PickBestSize", 0);
    m_UseCustomSizesOnly = ReadBool("UseCustomSizesOnly", false);
    m_SendSeparatePages = ReadBool("SendSeparatePages", false);
    m_Align = ReadInt("Align", 1);
    m_CutMarksOn = ReadBool("CutMarksOn", true);
    // For this and other entries the member's present value is the default, so on a fresh object a
    // missing entry leaves the initial value from the class.
    m_BitmapDPI = ReadInt("BitmapDPI", m_BitmapDPI);
    m_BitmapFormat = ReadInt("BitmapFormat", m_BitmapFormat);
    m_BitmapQuality = ReadInt("BitmapQuality", m_BitmapQuality);
    // Keeps the two lowest bits, which wraps whole turns away: 5 becomes 1 and -1 becomes 3.
    m_BitmapRotate = ReadInt("BitmapRotate", m_BitmapRotate) & 3;
    m_ToFile =
        InRangeOr(ReadInt("ToFile", ToPrinterPort), ToPrinterPort, ToFileOnePerPage, ToPrinterPort);
    m_ToFileCopies = ReadBool("ToFileCopies", m_ToFileCopies);
    m_FilenameUse = InRangeOr(ReadInt("FilenameUse", 2), 0, 4, 2);
    // Works like the shared profile above: one folder stands in for whichever of the four own
    // entries are missing, until Save removes it.
    const std::string sharedPath = ReadString("FilenamePath", "");
    m_FilenamePath[kPathPrinter] = ReadString("FilenamePathPrinter", sharedPath);
    m_FilenamePath[kPathScript] = ReadString("FilenamePathHPJ", sharedPath);
    m_FilenamePath[kPathBitmap] = ReadString("FilenamePathBitmap", sharedPath);
    m_FilenamePath[kPathPdf] = ReadString("FilenamePathPDF", sharedPath);
    m_FilenamePre = ReadString("FilenamePre", "");
    m_FilenamePost = ReadString("FilenamePost", "");
    m_FilenameExt = ReadString("FilenameExt", m_FilenameExt);
    m_FilenameNextNo = ReadInt("FilenameNextNo", 1);
    m_Mirror = ReadBool("Mirror", false);
    m_LUT = ReadString("LUT", "");
    m_LutChoice.LoadFromProfile(kLutValue);
    LoadSharpenSettings(kSection, m_Sharpen);
    m_CopiesOne = ReadInt("CopiesOne", 1) != 0 ? 1 : 0;
    m_CopiesExtra = ReadInt("CopiesExtra", 0);
    m_PrintDPI = ReadInt("PrintDPI", -1);
    m_UseDrafts = ReadBool("UseDrafts", false);
    m_BatchPrint = ReadBool("BatchPrint", m_BatchPrint);
    m_PdfOn = ReadBool("PDF_On", m_PdfOn);
    m_PdfReferences = ReadBool("PDF_References", m_PdfReferences);
    m_PrintCutter = ReadBool("PrintCutter", m_PrintCutter);
    // The plug-in keeps its profile in its own settings.
    m_BmpDumpIcmProfile = m_BmpDump.m_Valid ? GetPrintPluginIcmProfile(m_BmpDump) : std::string();
}

void CPrintOptions::Save()
{
    m_printer.Save("Print\\Printer", "");
    // A null text removes the entry, so a plug-in chosen earlier does not come back at the next
    // Load.
    if (m_BmpDump.m_Valid)
        WriteProfileString(GetBmpDumpSection(), "Current", m_BmpDump.m_Clsid.ToString().c_str());
    else
        WriteProfileString(GetBmpDumpSection(), "Current", nullptr);
    WriteInt("ToScript", m_Target);
    WriteProfileString(kSection, "IcmProfile", nullptr);
    WriteString("IcmProfileHPJ", m_IcmProfileHPJ);
    WriteString("IcmProfileBitmap", m_IcmProfileBitmap);
    WriteInt("PickBestSize", m_PickBestSize);
    WriteBool("UseCustomSizesOnly", m_UseCustomSizesOnly);
    WriteBool("SendSeparatePages", m_SendSeparatePages);
    WriteInt("Align", m_Align);
    WriteBool("CutMarksOn", m_CutMarksOn);
    WriteInt("BitmapDPI", m_BitmapDPI);
    WriteInt("BitmapFormat", m_BitmapFormat);
    WriteInt("BitmapRotate", m_BitmapRotate);
    WriteInt("ToFile", m_ToFile);
    WriteBool("ToFileCopies", m_ToFileCopies);
    WriteInt("FilenameUse", m_FilenameUse);
    WriteProfileString(kSection, "FilenamePath", nullptr);
    WriteString("FilenamePathPrinter", m_FilenamePath[kPathPrinter]);
    WriteString("FilenamePathHPJ", m_FilenamePath[kPathScript]);
    WriteString("FilenamePathBitmap", m_FilenamePath[kPathBitmap]);
    WriteString("FilenamePathPDF", m_FilenamePath[kPathPdf]);
    WriteString("FilenamePre", m_FilenamePre);
    WriteString("FilenamePost", m_FilenamePost);
    WriteString("FilenameExt", m_FilenameExt);
    WriteBool("Mirror", m_Mirror);
    WriteString("LUT", m_LUT);
    WriteInt("CopiesOne", m_CopiesOne);
    WriteInt("CopiesExtra", m_CopiesExtra);
    WriteBool("UseDrafts", m_UseDrafts);
    WriteBool("BatchPrint", m_BatchPrint);
    WriteBool("PDF_References", m_PdfReferences);
    WriteBool("PrintCutter", m_PrintCutter);
    // The cutter exists only after GetCutter was called; without it there is nothing to write and
    // its stored settings stay untouched.
    if (m_pCutter)
        m_pCutter->SaveSettings();
}

std::int32_t CPrintOptions::ReadFilenameNextNo()
{
    // Read from the file as it is now, not from what this program read last.
    registry::SettingsStore::Exclusive current;
    // With 7 in memory and 12 in the file the result is 12; with no entry in the file it stays 7.
    m_FilenameNextNo = ReadInt("FilenameNextNo", m_FilenameNextNo);
    return m_FilenameNextNo;
}

bool CPrintOptions::StoreFilenameNextNo(std::int32_t number)
{
    // Set before the write, so a failed write still leaves this program counting from the new
    // number.
    m_FilenameNextNo = number;
    registry::SettingsStore::Exclusive current;
    WriteInt("FilenameNextNo", number);
    return current.Finish() == ERROR_SUCCESS;
}

bool CPrintOptions::StoreFilenameNextNoAtLeast(std::int32_t number)
{
    // Read and written as one step: another program's run that stored a
    // higher number meanwhile keeps it.
    registry::SettingsStore::Exclusive current;
    // The lowest possible number stands for a missing entry: it never wins the comparison below
    // against a higher number.
    constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();
    const std::int32_t stored = ReadInt("FilenameNextNo", kNone);
    m_FilenameNextNo = std::max(number, stored);
    // Writes only when the number rises or the entry is missing. For number 12, a stored 15 is
    // kept without a write, while a stored 9 is replaced by 12.
    if (m_FilenameNextNo != stored)
        WriteInt("FilenameNextNo", m_FilenameNextNo);
    return current.Finish() == ERROR_SUCCESS;
}

// The options keep ownership, so callers must not delete the pointer. A copy of the options shares
// the cutter only if it was made before the copying; otherwise each object makes its own on first
// call.
CSCRCutter* CPrintOptions::GetCutter()
{
    if (!m_pCutter)
        m_pCutter = std::make_shared<CSCRCutter>();
    return m_pCutter.get();
}

std::string CPrintOptions::GetFilenamePath() const
{
    const std::size_t* slot = PathSlot(m_Target);
    return slot ? m_FilenamePath[*slot] : std::string();
}

void CPrintOptions::SetFilenamePath(const std::string& path)
{
    if (const std::size_t* slot = PathSlot(m_Target))
        m_FilenamePath[*slot] = path;
}

std::string CPrintOptions::GetTargetIcmProfile() const
{
    switch (m_Target) {
    case TargetPrinter:
        return m_printer.GetIcmProfile();
    case TargetScript:
        return m_IcmProfileHPJ;
    case TargetBitmap:
        return m_IcmProfileBitmap;
    case TargetBmpDump:
        return m_BmpDumpIcmProfile;
    default:
        return {};
    }
}

// Differs from GetTargetIcmProfile for the printer alone; the other targets have no profile of
// their own behind the chosen one.
std::string CPrintOptions::GetChosenTargetIcmProfile() const
{
    return m_Target == TargetPrinter ? m_printer.GetChosenIcmProfile() : GetTargetIcmProfile();
}

// Printer, print-job file and bitmap profiles change in memory and wait for Save. A target without
// a profile, such as PDF, ignores the path and still answers true.
bool CPrintOptions::SetTargetIcmProfile(const std::string& path)
{
    switch (m_Target) {
    case TargetPrinter:
        // The printer choice keeps it in "Print\Printer".
        m_printer.SetIcmProfile(path);
        break;
    case TargetScript:
        m_IcmProfileHPJ = path;
        break;
    case TargetBitmap:
        m_IcmProfileBitmap = path;
        break;
    case TargetBmpDump:
        // Kept in the plug-in's own settings, saved at once.
        if (path == m_BmpDumpIcmProfile)
            break;
        // Passing m_BmpDump itself makes the class ids match, so the copy is updated along with
        // the plug-in's settings.
        return m_BmpDump.m_Valid && SetPluginIcmProfile(m_BmpDump, path);
    default:
        break;
    }
    return true;
}

// The plug-in's settings are written first and the copy follows only on success, so a failure
// leaves both as they were.
bool CPrintOptions::SetPluginIcmProfile(const BmpDumpServerInfo& info, const std::string& path)
{
    if (!SetPrintPluginIcmProfile(info, path))
        return false;
    if (m_BmpDump.m_Valid && m_BmpDump.m_Clsid == info.m_Clsid)
        m_BmpDumpIcmProfile = path;
    return true;
}

void CPrintOptions::PluginSettingsSaved(const BmpDumpServerInfo& info)
{
    // Plug-ins are matched by class id, not by name; settings saved for another plug-in leave the
    // copy alone.
    if (m_BmpDump.m_Valid && m_BmpDump.m_Clsid == info.m_Clsid)
        m_BmpDumpIcmProfile = GetPrintPluginIcmProfile(m_BmpDump);
}

// Changes memory only; Save stores the choice. An info that is not valid clears the choice and its
// profile together.
void CPrintOptions::SetBmpDumpServer(const BmpDumpServerInfo& info)
{
    m_BmpDump = info;
    m_BmpDumpIcmProfile = info.m_Valid ? GetPrintPluginIcmProfile(info) : std::string();
}

namespace {
// Looks the profile up at each call, so a later change of target or profile is seen without
// registering again.
std::string TargetIcmProfileOfThePrintOptions()
{
    return GetPrintOptions()->GetTargetIcmProfile();
}
} // namespace

CPrintOptions* GetPrintOptions()
{
    // The initialiser runs once, at the first call. The function it registers calls
    // GetPrintOptions itself, so it must not be invoked until this initialisation has ended.
    static const std::unique_ptr<CPrintOptions> options = [] {
        auto made = std::make_unique<CPrintOptions>();
        // The colour transforms (below printing) ask for the target's profile.
        SetPrintTargetIcmProfileSource(&TargetIcmProfileOfThePrintOptions);
        return made;
    }();
    return options.get();
}

bool IsImageFileDriver(const std::string& driver)
{
    // Matches anywhere in the text and minds the case. The empty text that Load stores for an
    // unknown driver gives false.
    return driver.find("(Z)") != std::string::npos;
}
