#pragma once
// The base of every output target of a print run: the virtual steps a target
// implements, the driver that the run calls (Start, PrintOne, Finish), the
// first-error record and its report, and the naming of output files and
// index lines that the targets share. A target reports a failure by
// recording it (SetError) and answering false; the run stops at the first
// false and shows the recorded error once.
#include "engine/Frame.h"
#include "platform/storage/SafeSave.h"
#include "platform/types.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CInfoSource;
class CPage;
class CPrintOptions;
class QPainter;
class CTheDocument;
class IPrintProgress;

// The texts of a page that file names and index lines are made of.
struct PrintPageTexts
{
    std::string caption;
    std::string imageNumber;
    std::string imageFileName;
    std::string extra;
    std::string correction;
};

// The names of numbered files in their folder: prefix, number, optional
// section mark and number, postfix, then anything MakeFileName adds.
struct NumberedFileForm
{
    std::string folder;
    std::string prefix; // the options' prefix after its last folder
    std::string postfix;
    char sectionMark = '^';
};

// How a number's claim ends: never a file's extension of a target.
inline constexpr const char* kNumberClaimExtension = ".print-claim";

// The numbers name could be a file (or claim, or temporary) of: the prefix,
// a number as written (no leading nought), an optional section mark and
// number, the postfix, an optional "(n)", an optional "[n]" and an optional
// extension (a dot and anything). "grp57.jpg" is a file of 57, never of 5,
// also with a postfix that begins with a digit.
std::vector<std::int32_t> NumbersOfFileName(std::string_view name, const NumberedFileForm& form);

class CPrintTo
{
public:
    // The picture that targets writing bitmaps draw a page into (BitmapDC.h).
    class CBitmapDC;

    explicit CPrintTo(CTheDocument* doc) : m_pDoc(doc) {}
    CPrintTo(const CPrintTo&) = delete;
    CPrintTo& operator=(const CPrintTo&) = delete;

    // The target's steps, in the order a run calls them. copies is the
    // number of copies of the page, panel -1 the whole page. CheckReady
    // comes before the first page of each group of pages, with the group's
    // information source; false (with the error recorded) stops the run.
    virtual bool CheckReady(CInfoSource* /*source*/) { return true; }
    // Removes the claims of a page a run left unfinished.
    virtual ~CPrintTo();
    virtual bool Begin() { return true; }
    virtual bool StartDoc(IPrintProgress* /*progress*/) { return true; }
    virtual bool PrePage(IPrintProgress* /*progress*/, CPage* /*page*/, int /*copies*/,
                         int /*panel*/)
    {
        return true;
    }
    virtual bool PrintPage(IPrintProgress* progress, CPage* page, int copies, int panel) = 0;
    virtual bool EndPage(IPrintProgress* /*progress*/, bool /*ok*/) { return true; }
    virtual bool EndDoc(IPrintProgress* /*progress*/, bool /*ok*/) { return true; }
    virtual bool Close(bool /*ok*/) { return true; }
    // The width of the output's media in inches; 0 when the target has none.
    virtual float GetResolution() { return 0; }

    // The driver. Start opens the destination and starts the document (a
    // failed Begin closes nothing, a failed StartDoc closes with false) and
    // announces pageCount pages for the progress; PrintOne prints a page and
    // advances the progress unless the user aborted; Finish ends the
    // document and closes, and answers whether both went well. The files a
    // target writes in these steps, over all the runs of its life, sweep
    // their folder for abandoned temporaries once (storage::SweepRun).
    bool Start(IPrintProgress* progress, int pageCount);
    bool PrintOne(CPage* page, int copies, int panel);
    bool Finish(bool ok);

    // Records the code unless an error is already recorded (the first error
    // of the target's life wins); always false, for targets to return. shown
    // tells that the target has told the user itself.
    bool SetError(long code, bool shown = false);
    // The same for a failure of the file or folder at path, which the report
    // names.
    bool SetFileError(long code, const std::string& path);
    bool SetFolderError(long code, const std::string& folder);
    // Shows the recorded error once (ErrorMessage).
    void ReportError();
    // "Print Error", then ": " and what went wrong: in words for the failures
    // a user can mend (a full disk, a folder or file that may not be
    // written, a file where a folder should be), else the system's text of
    // the code when it has one; then the file or folder on a line of its own.
    std::string ErrorMessage() const;
    bool HasError() const { return m_bError; }
    long GetErrorCode() const { return m_hrError; }
    const std::string& GetErrorPath() const { return m_ErrorPath; }

    // The files the runs wrote whose names the user learns only when they
    // end (a name drawn at random), for the print command to tell.
    const std::vector<std::string>& GetFilesToName() const { return m_FilesToName; }

    // The page's title: its caption and, for a section, the section
    // character and number.
    static std::string MakePageTitle(const PrintPageTexts& page, int copy, int index, int section);
    // The output file name by the print options' naming: prefix, the base
    // text (with the characters that files cannot hold replaced by "_"),
    // index and section, postfix, "(copy)" and the extension, the options'
    // one unless extension gives the target's own.
    static std::string MakeFileName(const PrintPageTexts& page, int copy, int index, int section,
                                    const std::string* extension = nullptr);
    // The current target's output folder followed by the file name.
    static std::string MakeFilePath(const PrintPageTexts& page, int copy, int index, int section,
                                    const std::string* extension = nullptr);
    // The index-line pattern with its @ macros expanded for the page.
    std::string MakeIndexLine(const PrintPageTexts& page) const;

    // The same for a page, from its texts.
    static PrintPageTexts TextsOf(CPage& page);
    static std::string MakePageTitle(CPage* page, int copy, int index, int section)
    {
        return MakePageTitle(TextsOf(*page), copy, index, section);
    }
    static std::string MakeFileName(CPage* page, int copy, int index, int section,
                                    const std::string* extension = nullptr)
    {
        return MakeFileName(TextsOf(*page), copy, index, section, extension);
    }
    static std::string MakeFilePath(CPage* page, int copy, int index, int section,
                                    const std::string* extension = nullptr)
    {
        return MakeFilePath(TextsOf(*page), copy, index, section, extension);
    }
    std::string MakeIndexLine(CPage* page) const { return MakeIndexLine(TextsOf(*page)); }

protected:
    // Creates every missing folder of the output folder; when one cannot be
    // made, says "Unable to create directory %1!s!" and records the error as
    // shown. A folder that is a file, or that the user may not write (the
    // current folder for an empty one), is recorded with its path, so that a
    // run stops before it draws a page for nothing. False then.
    bool MakeOutputFolder(const std::string& folder);
    // The same check for an output folder the target does not make.
    bool CheckOutputFolder(const std::string& folder);
    // Whether the folder of the file at path is a folder the user may write;
    // when not, the failure is recorded with that folder.
    bool CheckFolderOfFile(const std::string& path);

    // Files named by the sequence number (the options' "Sequential number"):
    // a run takes the number the settings hold when it begins
    // (BeginNumbering) and stores the number it ends with as soon as it ends
    // (EndNumbering), unless another program's run stored a higher one, so
    // that another program, or this one after a crash, goes on after it.
    //
    // A page claims its number before it draws (ClaimPageNumber): a claim
    // file of that number ("<prefix><n><postfix>.print-claim", made only
    // when missing, holding the process id, host and process start) that
    // the page holds until it ends, whatever ends it (ReleasePageNumber). A
    // number is free only when no claim and no file of it stands in the
    // folder (NumbersOfFileName): the claim is taken first, then the folder
    // is read once and the numbers its names take are passed over. The first
    // page of a run removes the claims of programs that are gone, with their
    // temporaries. Each file of the page is written under a temporary name
    // named after the claim (PageTemporary) and put at its final name
    // without replacing a file there (PlaceFile): no file stands under a
    // final name before it is whole, whatever kills the program.
    using PageFileNames = std::function<std::vector<std::string>()>;
    static bool NamesBySequence();
    void BeginNumbering();
    void EndNumbering();
    // Moves the options' number on to the first free number and claims it
    // for the page (besides a claim the page holds already); false (recorded
    // with the folder) when no claim can be made or the folder read.
    bool ClaimPageNumber();
    // Removes the page's claims.
    void ReleasePageNumber();
    // A new temporary name for a file of the page, in the folder of its
    // files; never ends in a file's extension.
    std::string PageTemporary();
    // Moves the whole file temp to the path makePath gives for the options'
    // number, never over a file there. A file that another road made at that
    // name meanwhile moves a page that has written no file yet on to the
    // next free number (claimed), named then in the progress dialog; path is
    // the name the file took. On failure (recorded) temp is removed.
    bool PlaceFile(IPrintProgress* progress, const std::string& temp,
                   const std::function<std::string()>& makePath, bool pageWritten,
                   std::string& path);
    // The file that makePath names, shown in the progress dialog; false
    // (recorded) when its folder is missing, is a file or may not be written,
    // so that no page is drawn for nothing.
    bool TakeFileName(IPrintProgress* progress, const std::function<std::string()>& makePath,
                      std::string& path);
    // The sections of a page as its files are numbered: -1 alone for the
    // whole page, else one for each panel its cut marks divide it into.
    static std::vector<int> FileSections(CPage* page);

    // A file whose name the user learns when the runs end.
    void NameFileAtEnd(const std::string& path) { m_FilesToName.push_back(path); }

    // Makes dc a white picture of width x height pixels at dpi and lets draw
    // draw into it (device rectangle and paper size in inches given). A
    // picture that cannot be made or a drawing that throws is recorded (not
    // shown) and answers false, as does a run cancelled meanwhile.
    using BitmapDrawing = std::function<void(QPainter* painter, const Rect& device,
                                             const mzrImage::FrameSize& paper)>;
    bool DrawIntoBitmap(CBitmapDC& dc, int dpi, int width, int height, const BitmapDrawing& draw);

    // A run that stops because the user chose so: nothing is recorded and
    // ReportError stays silent.
    void SilenceReport() { m_bErrorShown = true; }

    CTheDocument* m_pDoc = nullptr;
    IPrintProgress* m_pProgress = nullptr;

private:
    bool m_bError = false;
    bool m_bErrorShown = false;
    long m_hrError = 0;
    // The file or folder of the recorded error, and whether it is a folder.
    std::string m_ErrorPath;
    bool m_ErrorIsFolder = false;
    std::vector<std::string> m_FilesToName;
    // The sequence number the run began with; none outside a numbered run.
    std::optional<std::int32_t> m_NumberAtStart;
    // The claims the page being printed holds, the last its number's.
    std::vector<std::string> m_Claims;
    // The temporaries made for the page so far.
    int m_TemporaryCount = 0;
    // Whether the run has removed the claims of programs that are gone.
    bool m_ClaimsSwept = false;

    static NumberedFileForm NumberedFilesForm();
    static std::string ClaimPath(const NumberedFileForm& form, std::int32_t number);
    void ReleaseLastClaim();
    // Removes the claims in the files' folder whose programs are gone, with
    // the temporaries named after them, and the abandoned safe-save
    // temporaries of numbered files.
    static void RemoveAbandonedClaims(const NumberedFileForm& form);
    // The numbers that the folder's names take (ownClaim aside), from one
    // reading of it. 0, or errno when the folder cannot be read.
    static int ReadTakenNumbers(const NumberedFileForm& form, const std::string& ownClaim,
                                std::set<std::int32_t>& taken);
    int m_nPages = 0;
    int m_nDone = 0;
    storage::SweepRun m_Sweeps;
};

// The pixels (or points) that a length of inches takes at perInch: rounded
// to the nearest, so that a page of exact size keeps its last row, which
// the inches' last bit of imprecision would otherwise cut off.
inline int PixelsOfInches(double inches, double perInch)
{
    return int(std::lround(inches * perInch));
}

// The kinds of target the factory makes, by the print options.
enum class PrintTargetKind
{
    Script = 1,  // the print-job file
    Bitmap = 2,  // bitmap files
    BmpDump = 3, // a print plug-in
    Pdf = 4,
    PrinterIndividualToFile, // one file per page
    PrinterOneToFile,        // one file per run
    PrinterIndividual,       // one print job per page
    PrinterOne,              // one print job per run
};

// The kinds the options' m_Target names by itself (CPrintOptions::Target), by
// that value: the file targets and the plug-in. Any other value (the printer,
// or one the program does not know) takes a printer kind from the printer's
// settings.
const std::map<std::int32_t, PrintTargetKind>& OptionTargetKinds();
// Which target the options ask for: their m_Target looked up in
// OptionTargetKinds, else the printer kind its settings give.
PrintTargetKind ChoosePrintTarget(const CPrintOptions& options);

using PrintTargetMaker = std::function<std::unique_ptr<CPrintTo>(CTheDocument*)>;
// The one map from kind of target to its maker: the program registers the
// targets built into it at start-up (RegisterBuiltInPrintTargets), and a
// plug-in registers its own the same way. Registering a kind again replaces
// its maker; an empty maker removes the kind. Gives the maker it replaces.
PrintTargetMaker RegisterPrintTarget(PrintTargetKind kind, PrintTargetMaker maker);
// Registers the targets built into the program (PrintTargetFactory.cpp); a
// kind whose target is not built stays without a maker.
void RegisterBuiltInPrintTargets();
// Loads the print plug-ins of the program's plug-in folders (PrintPlugins.h).
void LoadProgramPrintPlugins();
// Whether a maker is registered for the kind.
bool IsPrintTargetAvailable(PrintTargetKind kind);

// Registers a maker for its lifetime and puts the former one back after.
class PrintTargetScope
{
public:
    PrintTargetScope(PrintTargetKind kind, PrintTargetMaker maker)
        : m_Kind(kind), m_Former(RegisterPrintTarget(kind, std::move(maker)))
    {
    }
    ~PrintTargetScope() { RegisterPrintTarget(m_Kind, std::move(m_Former)); }
    PrintTargetScope(const PrintTargetScope&) = delete;
    PrintTargetScope& operator=(const PrintTargetScope&) = delete;

private:
    PrintTargetKind m_Kind;
    PrintTargetMaker m_Former;
};

// The target the print options ask for, owned by the caller; null when that
// kind of target is not available.
std::unique_ptr<CPrintTo> CreatePrintTarget(CTheDocument* doc);

// Lets the user interface handle what is waiting, so that the progress
// dialog and its Abort button stay alive between pages.
void PumpPrintMessages();

// The text with each character that a file name cannot hold replaced by "_".
std::string MakeFileNameSafe(std::string text);

// The code that the failure being handled records: a COM or program error
// its own, an allocation failure 14, any other E_FAIL. Only inside a catch.
long CaughtPrintFailureCode();

// The area in inches, first x second, that a page of width x height inches
// takes with the index line beside it, by the index line's position and
// height and gap (points) and the alignment of the page.
struct IndexLineAreaSize
{
    double first = 0;
    double second = 0;
};
IndexLineAreaSize IndexLineArea(double width, double height, std::int32_t alignment,
                                std::int32_t position, std::int32_t heightPoints,
                                std::int32_t gapPercent);
