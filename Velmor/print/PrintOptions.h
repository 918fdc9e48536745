#pragma once
// Every setting of printing and output: which target prints, the printer and
// the print plug-in chosen, paper handling, the bitmap files, output file
// naming, copies, drafts, batch printing, PDF and cutter switches, and the
// colour profile of each target. One object for the process, loaded at
// start-up and saved at exit; the print dialogs change it in memory. The next
// sequence number is the exception: programs that share the settings number
// their files from it, so it is read when it is shown or a run starts and
// stored as soon as it changes, never at exit.
#include "PrinterChoice.h"
#include "SharpenValues.h"
#include "Velmor/images/LUT.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CSCRCutter;

// The chosen print plug-in: its class and the names it is registered with.
struct BmpDumpServerInfo
{
    bool m_Valid = false;
    CLSID m_Clsid{};
    std::string m_Name;
    std::string m_ProgID;
};

class CPrintOptions
{
public:
    // Where the printer's output goes, the values of m_ToFile.
    enum ToFile : std::int32_t
    {
        ToPrinterPort = 0,
        ToFileOnePerRun = 1,
        ToFileOnePerPage = 2,
    };
    // Output targets, the values of m_Target.
    enum Target : std::int32_t
    {
        TargetPrinter = 0,
        TargetScript = 1, // the print-job file
        TargetBitmap = 2,
        TargetBmpDump = 3, // a print plug-in
        TargetPdf = 4,
    };

    // Reads the section "Print" and its subsections; missing values take
    // their defaults and out-of-range numbers are corrected. Never fails.
    void Load();
    // Writes what the program owns. The bitmap quality, the print
    // resolution, the PDF switch, the look-up table choice and the sharpen
    // values are only read, so runtime changes to them are not kept; the
    // next sequence number is stored by StoreFilenameNextNo only.
    void Save();

    // The next sequence number as the settings file holds it now (another
    // program may have printed since this one read it), also kept in
    // m_FilenameNextNo; the number in memory when the file has none.
    std::int32_t ReadFilenameNextNo();
    // Makes number the next sequence number and stores it in the settings
    // file at once; false when the file could not be written (the number is
    // kept all the same, for this program's runs).
    bool StoreFilenameNextNo(std::int32_t number);
    // The end of a run: the next sequence number becomes the higher of
    // number and the one the file holds now (another program's run may have
    // stored a higher one since), read and stored as one step; false as
    // StoreFilenameNextNo.
    bool StoreFilenameNextNoAtLeast(std::int32_t number);

    // The output folder and colour profile of the current target: empty
    // (and ignored when set) for targets that have none.
    std::string GetFilenamePath() const;
    void SetFilenamePath(const std::string& path);
    std::string GetTargetIcmProfile() const;
    // The profile chosen for the current target: for the printer its own
    // profile stays out (empty when none was chosen), so that setting this
    // puts the target back as it was.
    std::string GetChosenTargetIcmProfile() const;
    // The print plug-in's profile is kept in the plug-in's settings, saved
    // at once: false (nothing changed) when there is no plug-in or it cannot
    // keep it.
    bool SetTargetIcmProfile(const std::string& path);

    // Stores the profile in that plug-in's settings at once (false, nothing
    // changed, when it cannot keep one); when it is this options' plug-in,
    // the copy that pages are converted with follows.
    bool SetPluginIcmProfile(const BmpDumpServerInfo& info, const std::string& path);
    // That plug-in's settings were saved by its own set-up: when it is this
    // options' plug-in, its profile is read again.
    void PluginSettingsSaved(const BmpDumpServerInfo& info);

    // Also takes the plug-in's profile from its settings.
    void SetBmpDumpServer(const BmpDumpServerInfo& info);
    std::int32_t GetPrintDPI() const { return m_PrintDPI; }
    // The cutter output, made (with its settings read) on first use. Copies
    // of the options share it; Save writes its settings when it was made.
    CSCRCutter* GetCutter();
    // The section under which the print plug-in keeps its settings.
    static const char* GetBmpDumpSection() { return "Print\\BmpDump"; }

    std::int32_t m_Target = TargetPrinter;
    // The chosen printer as the printer choice names it: its queue and the
    // driver (make and model) text. A driver text holding "(Z)" writes image
    // files.
    std::string m_PrinterName;
    std::string m_PrinterDriver;
    // The printer with its settings and profile, kept in "Print\Printer";
    // Load gives its name and driver text to the two above.
    CPrinterChoice m_printer;
    BmpDumpServerInfo m_BmpDump;
    std::string m_IcmProfileHPJ;
    std::string m_IcmProfileBitmap;
    std::int32_t m_PickBestSize = 0;
    bool m_UseCustomSizesOnly = false;
    bool m_SendSeparatePages = false;
    std::int32_t m_Align = 1;
    bool m_IndexLineOn = false; // never stored
    bool m_CutMarksOn = true;
    std::int32_t m_BitmapDPI = 300;
    std::int32_t m_BitmapFormat = 10;
    std::int32_t m_BitmapQuality = 2;
    std::int32_t m_BitmapRotate = 0;       // quarter turns, 0 to 3
    std::int32_t m_ToFile = ToPrinterPort; // a ToFile value
    // Output folders of the printer, the print-job file, the bitmap files and the PDF.
    std::array<std::string, 4> m_FilenamePath;
    bool m_ToFileCopies = false;
    std::string m_FilenamePre;
    std::int32_t m_FilenameUse = 2; // 0 number, 1 file name, 2 sequence, 3 caption, 4 extra text
    std::string m_FilenamePost;
    std::string m_FilenameExt = "jpg";
    std::int32_t m_FilenameNextNo = 1;
    bool m_Mirror = false;
    std::string m_LUT;
    CLutList m_LutChoice;
    SharpenValues m_Sharpen{false, 3, 100};
    std::int32_t m_CopiesOne = 0; // 0 one copy of each group, 1 copies as indicated
    std::int32_t m_CopiesExtra = 0;
    std::int32_t m_PrintDPI = -1;
    bool m_UseDrafts = false;
    bool m_BatchPrint = false;
    bool m_PrintCutter = false;
    bool m_PdfOn = false;
    bool m_PdfReferences = true;
    // A copy of the print plug-in's profile, which its settings keep.
    std::string m_BmpDumpIcmProfile;

private:
    std::shared_ptr<CSCRCutter> m_pCutter;
};

// The process's print options.
CPrintOptions* GetPrintOptions();

// Whether a printer driver text names a driver that writes image files.
bool IsImageFileDriver(const std::string& driver);
