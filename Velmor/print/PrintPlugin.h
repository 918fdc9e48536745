#pragma once
// The interface of a print plug-in: a shared library in one of the program's
// plug-in folders (PrintPlugins.h) that takes the bitmaps of a print run. The
// print plug-in target asks it for the file format, resolution and media it
// wants, opens a job, announces every page, asks it for the full path of each
// bitmap, saves the bitmap there and tells it the outcome, and closes the job.
//
// A library exports one C function, kPrintPluginEntry, that answers its
// PrintPluginInfo: the interface version it was built for, its id (a class
// id in braces, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", which the print
// options store), its name and programmatic name, and a function that makes
// a new plug-in object. The library stays loaded for the life of the
// program. plugins/print/FolderPrintPlugin.cpp is a complete example.
//
// Every call answers a result code: 0 (or another value of 0 and above) for
// success, a negative code (an HRESULT) for failure; GetErrorDescription
// then says what went wrong in a sentence for the user. Lengths are inches.
//
// Calls of one run, in order: GetOutputFormat; GetMedia (when offered);
// OpenJob; GetCorrection and GetSharpen (the settings interface must be
// offered); then per page OpenPage, per bitmap FitMedia (when offered),
// AddImage and ImageDone, and ClosePage; CloseJob at the end. CloseJob may
// come twice after a failed run: the second call must do nothing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace printplugin {

using Result = std::int32_t;
constexpr Result kOk = 0;
constexpr Result kFalse = 1;
constexpr Result kFail = std::int32_t(0x80004005);
constexpr Result kInvalidArg = std::int32_t(0x80070057);

// 2: the settings are loaded and saved through a typed property bag.
constexpr int kInterfaceVersion = 2;
constexpr const char* kPrintPluginEntry = "VelmorPrintPluginInfo";

// What the plug-in wants its bitmaps saved as.
struct PluginOutputFormat
{
    std::int16_t format = 0;     // the engine's file format: 10 JPEG, 3 TIFF, 75 PNG, ...
    std::int16_t resolution = 0; // dots per inch, both directions
    std::int16_t quality = 0;    // JPEG only
    std::int16_t reserved = 0;
};
static_assert(sizeof(PluginOutputFormat) == 8);

struct PluginSharpen
{
    std::int16_t on = 0; // not 0: sharpen with the two values below
    std::int16_t Kernel = 3;
    std::int16_t Strength = 100;
};
static_assert(sizeof(PluginSharpen) == 6);

// The media the bitmaps go on.
struct PluginMedia
{
    float width = 0;            // across the media; 0 for no constraint
    std::int32_t direction = 0; // 1 the width lies across the bitmap's width, 2 its height, 0 none
    std::int16_t rotate180 = 0; // not 0: every bitmap a further half turn
    std::int16_t rotate90 = 0;  // not 0: a quarter turn one way, 0 three quarters
    std::uint32_t flags = 0;    // bit 0: across becomes width; bit 1: along becomes length
    float length = 0;           // fixed length along the media (flags bit 1)
};
static_assert(sizeof(PluginMedia) == 20);

// The types of a property's value, numbered as the OLE variant types they
// stand for.
enum class PropType : std::uint16_t
{
    Empty = 0, // no value; written, it deletes the property
    Null = 1,  // written, as Empty
    I2 = 2,
    I4 = 3,
    String = 8,
    Bool = 11,
    I1 = 16,
    UI1 = 17,
    UI2 = 18,
    UI4 = 19,
    Int = 22,
    UInt = 23,
};

// One property's value: a number of one of the integer types, a flag or a
// text.
struct PropValue
{
    PropType type = PropType::Empty;
    std::int64_t number = 0; // the integer types; Bool: 1 true, 0 false
    std::string text;        // String, UTF-8

    static PropValue Int32(std::int32_t v) { return {PropType::I4, v, {}}; }
    static PropValue UInt32(std::uint32_t v) { return {PropType::UI4, v, {}}; }
    static PropValue Boolean(bool v) { return {PropType::Bool, v ? 1 : 0, {}}; }
    static PropValue Text(std::string v) { return {PropType::String, 0, std::move(v)}; }
    // An empty value of a type, to read a property as that type.
    static PropValue Wanted(PropType type) { return {type, 0, {}}; }
};

// The plug-in's own values, kept for it in the program's settings, one per
// name. The settings keep numbers 0 and above and flags (1 or 0) as numbers,
// negative numbers and texts as texts; reading converts what is kept to the
// type asked for, so a number kept as text ("42", "-5") reads as a number and
// "1", "0", "True" or "False" as a flag.
class IPropertyBag
{
public:
    // On entry value->type is the type wanted (Empty: as kept, a number then
    // reading as UI4 and a text as String). A missing name gives kInvalidArg,
    // a kept value that does not convert its failure; both leave value Empty.
    virtual Result Read(const std::string& name, PropValue* value) = 0;
    // Keeps the value; Empty and Null delete the name (one that is not there
    // counts as deleted). Any other type than those above gives kFail.
    virtual Result Write(const std::string& name, const PropValue& value) = 0;

protected:
    ~IPropertyBag() = default;
};

class IPrintPluginSettings
{
public:
    virtual ~IPrintPluginSettings() = default;
    // The plug-in's own set-up dialog; parent is the calling QWidget. kOk:
    // the caller saves the plug-in's settings.
    virtual Result ShowSetup(void* parent) = 0;
    // The colour profile of the plug-in's output (a path or a name).
    virtual Result GetIcmProfile(std::string* profile) = 0;
    virtual Result SetIcmProfile(const std::string& profile) = 0;
    // Correction data every bitmap receives: a VARIANT in the archive's
    // stored form (ArchiveVariant.h); empty for none.
    virtual Result GetCorrection(std::vector<std::uint8_t>* correction) = 0;
    virtual Result GetSharpen(PluginSharpen* sharpen) = 0;
    // The plug-in's values: Load reads what Save last wrote. The bag lives
    // for the call only.
    virtual Result Load(IPropertyBag* bag) = 0;
    virtual Result Save(IPropertyBag* bag) = 0;
};

class IPrintPluginMedia
{
public:
    virtual ~IPrintPluginMedia() = default;
    virtual Result GetMedia(PluginMedia* media) = 0;
};

// Given the size of the next bitmap, the plug-in may choose other media.
class IPrintPluginFit
{
public:
    virtual ~IPrintPluginFit() = default;
    virtual Result FitMedia(float width, float height, PluginMedia* media) = 0;
};

class IPrintPlugin
{
public:
    virtual ~IPrintPlugin() = default;

    virtual Result GetOutputFormat(PluginOutputFormat* format) = 0;
    virtual Result OpenJob(const std::string& applicationTitle, const std::string& jobTitle) = 0;
    virtual Result OpenPage(const std::string& caption, std::int32_t imageCount) = 0;
    // One bitmap of width x height inches: the plug-in answers in path the
    // full (absolute) file name the bitmap is to be saved as.
    virtual Result AddImage(const std::string& title, const std::string& fileTitle,
                            const std::string& title2, float width, float height,
                            std::int32_t copies, std::string* path) = 0;
    virtual Result ImageDone(const std::string& path, std::int32_t ok) = 0;
    virtual Result ClosePage(std::int32_t ok) = 0;
    virtual Result CloseJob(std::int32_t ok) = 0;

    // The optional parts, null when not offered; they live as long as the
    // plug-in. A plug-in prefers Fit2 when it offers both fits.
    virtual IPrintPluginSettings* GetSettings() { return nullptr; }
    virtual IPrintPluginMedia* GetMedia() { return nullptr; }
    virtual IPrintPluginFit* GetFit() { return nullptr; }
    virtual IPrintPluginFit* GetFit2() { return nullptr; }

    // What the last failing call went wrong with; empty for nothing to say.
    virtual std::string GetErrorDescription() { return {}; }
};

struct PrintPluginInfo
{
    int interfaceVersion = kInterfaceVersion;
    const char* id = nullptr; // "{...}"
    const char* name = nullptr;
    const char* progId = nullptr;
    // A new plug-in, owned by the caller; null when it cannot be made.
    IPrintPlugin* (*create)() = nullptr;
};

} // namespace printplugin

// The signature of the entry function a plug-in library exports (C linkage).
using PrintPluginEntryFunction = const printplugin::PrintPluginInfo* (*)();
