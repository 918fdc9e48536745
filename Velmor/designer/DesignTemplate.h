#pragma once
// The design that lives in a template file ("*.hgt", a compound file):
//   "@Header"      the header (DesignFile.h)
//   "@Attributes"  u16 0x0100
//   "@Images"      the pages, kept by the engine's image store: "Default" for
//                  a design with one page, or the kind's two version names
//   "@CutMarks"    the cut marks (CutMarks.h)
// The composites are loaded on first use and cached (a design opened for
// writing loads them all at its open); the file is open only while someone
// holds it (AcquireStorage / ReleaseStorage).
//
// Save and Save as write the whole design or nothing: the file is opened
// transacted and committed once everything is written, and Save as writes a
// new file beside the target that replaces it at that commit. A failed write
// is reported, answers false, keeps the design modified and leaves the file
// as it was.
//
// Between its uses the design keeps a mark of its file as it was opened or
// last written here. A file that no longer holds that (another program wrote
// over it, replaced or removed it), and a file the design could not be read
// from whole, are never written into: Save offers Save as instead, and Save
// as writes from memory and names the pages it had to leave out.
#include "Velmor/designer/Design.h"
#include "platform/storage/Storage.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DesignFileMark;

class CDesignTemplate : public CDesignInstance
{
public:
    CDesignTemplate() = default;
    ~CDesignTemplate() override;
    CDesignTemplate(const CDesignTemplate&) = delete;
    CDesignTemplate& operator=(const CDesignTemplate&) = delete;

    // --- CDesign
    bool HasTwins() const override { return m_HasVersions; }
    CompositePtr GetComposite(bool editable) override;
    CompositePtr GetCompositeVersion1(bool editable) override;
    CompositePtr GetCompositeVersion2(bool editable) override;
    CutMarks& GetCutMarks() override { return m_CutMarks; }

    // --- CDesignInstance
    bool CanResizePage() const override { return true; }
    bool CanEditObjects() const override { return true; }
    bool IsNewDesign() const override { return m_New; }
    bool IsVersion1Current() const override { return m_CurrentVersion == 1; }
    bool IsVersion2Current() const override { return m_CurrentVersion == 2; }
    void SelectVersion1() override { SelectVersion(1); }
    void SelectVersion2() override { SelectVersion(2); }
    void SetCutMarks(const CutMarks& cutMarks) override;
    CompositePtr GetMainComposite(bool editable) override;
    std::u16string GetVersion1Name() const override { return u"Horizontal"; }
    std::u16string GetVersion2Name() const override { return u"Vertical"; }

    bool IsOpen() const { return m_Open; }
    bool IsWritable() const { return m_Writable; }
    bool IsReadOnly() const { return m_ReadOnly; }
    bool HasFileName() const { return m_HasFileName; }
    const std::string& GetFileName() const { return m_FileName; }
    const GUID& GetIdentity() const { return m_Identity; }
    // In place of the random identity New gives: for designs a build tool
    // writes, which keep one identity from build to build.
    void SetIdentity(const GUID& identity) { m_Identity = identity; }
    std::int32_t GetRevision() const { return m_Revision; }
    int GetCurrentVersion() const { return m_CurrentVersion; }

    // --- file operations (DesignFile.cpp)
    // A new empty page of the kind's default size; closes first when open.
    // Throws when the engine's composite cannot be made.
    bool New();
    // Opens a template file. Damaged parts are reported and skipped, and the
    // design then keeps off its file (WhyNotWriteOwnFile); what the header
    // and the versions check refuse throws CMyException.
    void Open(const std::string& fileName, bool writable);
    bool OpenWithDialog(bool writable);
    // False when not open, when the write failed (reported), and when the
    // design keeps off its file and the user did not save it elsewhere.
    bool Save();
    bool SaveAs();
    // Save as to a path chosen already.
    bool SaveAsPath(const std::string& path);
    bool Close();
    bool ShowFileDialog(UINT titleId, bool save, std::string& fileName) const;
    // Why the design may not be written into its own file, in words naming
    // the file: it could not be read whole, or it is no longer the file the
    // design was opened from or last saved to. Empty when it may.
    std::string WhyNotWriteOwnFile();
    // Whether the file at the design's name is still the one it was opened
    // from or last saved to (true when no mark could be taken, and for a
    // design without a file).
    bool OwnsFile();
    // What could not be read at the open ("the cut marks"); empty when all was.
    const std::string& GetUnreadParts() const { return m_Unread; }

    // The file, opened on the first Acquire and closed with the last Release.
    // Refused (CMyException naming the file) once the file is no longer the
    // one the design was opened from or last saved to.
    void AcquireStorage();
    ComPtr<IStorage> GetStorage() const { return m_Storage; }
    void ReleaseStorage();
    int GetStorageUseCount() const { return m_StorageUses; }

    // Throw on any failure.
    void WriteHeader(IStorage* storage);
    void WriteAttributes(IStorage* storage);
    void ReadAttributes(IStorage* storage);
    void WriteAll(IStorage* storage);
    // oldStorage null: the old file is not read; the pages not in memory are
    // left out (GetPagesLeftOut).
    void CopyAll(IStorage* newStorage, IStorage* oldStorage);
    // Reports a failure, naming what it could not read, and skips the rest.
    // How many of its parts were read: the attributes, the pages' list and
    // the cut marks, in this order.
    int LoadAll(IStorage* storage, const std::string& fileName);
    // The pages the last Save as left out, by their names in the file.
    const std::vector<std::u16string>& GetPagesLeftOut() const { return m_PagesLeftOut; }

    // --- cut marks (DesignCutMarks.cpp)
    void WriteCutMarks(IStorage* storage, bool always);
    void ReadCutMarks(IStorage* storage);

    // --- images and orientation versions (DesignImages.cpp)
    CompositePtr LoadComposite(const std::u16string& name, bool editable);
    void MakeVersions();
    void KeepVersion1() { KeepVersion(1); }
    void KeepVersion2() { KeepVersion(2); }
    void LoadImages(IStorage* storage);
    void WriteImages(IStorage* storage);
    void CopyImages(IStorage* newStorage, IStorage* oldStorage);
    // The words that name a page of the file in a message ("the page").
    std::string PageWords(const std::u16string& name) const;

    // The four header strings, edited by the design properties dialog.
    std::string m_Description;
    std::string m_Key;
    std::string m_PriceCode;
    std::string m_SizeCode;

private:
    void SelectVersion(int version);
    void KeepVersion(int version);
    CompositePtr GetPage(CompositePtr& cache, const std::u16string& name, bool editable);
    // The Save as steps into a created storage; throws on failure.
    void WriteNewFile(IStorage* created);
    // Marks the file at the design's name as the design's own now.
    void MarkOwnFile();
    // Loads every page into memory; those that fail are reported and named.
    void LoadAllPages(const std::string& fileName);
    // Reports error, the failure to read the parts named by unread, which
    // the design then lacks.
    void ReportUnread(const std::string& fileName, std::exception_ptr error,
                      const std::string& unread);

    bool m_HasFileName = false;
    std::string m_FileName;
    // The file as it was opened or last written here; null for a new design
    // or a file that could not be read for the mark.
    std::shared_ptr<DesignFileMark> m_FileMark;
    // Set once the file was found to be another's: it stays another's.
    bool m_FileLost = false;
    // What could not be read at the open; empty when all was.
    std::string m_Unread;
    std::vector<std::u16string> m_PagesLeftOut;
    GUID m_Identity{};
    std::int32_t m_Revision = 0;
    bool m_Open = false;
    bool m_New = false;
    bool m_Writable = true;
    bool m_ReadOnly = false;
    CutMarks m_CutMarks;
    ComPtr<IStorage> m_Storage;
    int m_StorageUses = 0;
    bool m_HasVersions = false;
    int m_CurrentVersion = 0;
    CompositePtr m_Main;
    CompositePtr m_Version1;
    CompositePtr m_Version2;
};

// Holds the design's file for the life of a scope.
class DesignStorageUse
{
public:
    explicit DesignStorageUse(CDesignTemplate& design) : m_Design(design)
    {
        m_Design.AcquireStorage();
    }
    ~DesignStorageUse() { m_Design.ReleaseStorage(); }
    DesignStorageUse(const DesignStorageUse&) = delete;
    DesignStorageUse& operator=(const DesignStorageUse&) = delete;

private:
    CDesignTemplate& m_Design;
};

// --- the kinds: they differ only in their answers

template <DesignKind Kind, int Abstract, bool CutMarksToo, bool Holes, bool Twins>
class CDesignOfKind : public CDesignTemplate
{
public:
    DesignKind GetKind() const override { return Kind; }
    int UsesAbstractUnits() const override { return Abstract; }
    bool HasCutMarks() const override { return CutMarksToo; }
    bool CanHaveHoles() const override { return Holes; }
    bool CanHaveTwins() const override { return Twins; }
};

using CDesignPackLayout = CDesignOfKind<DesignPackLayout, 0, true, true, false>;
using CDesignPackPlate = CDesignOfKind<DesignPackPlate, 1, false, true, true>;
using CDesignPackPlateSized = CDesignOfKind<DesignPackPlateSized, 0, false, true, true>;
using CDesignGroup = CDesignOfKind<DesignGroup, 0, true, true, true>;
using CDesignCompositeBlock = CDesignOfKind<DesignCompositeBlock, 1, false, true, false>;
using CDesignCompositeBoard = CDesignOfKind<DesignCompositeBoard, 1, false, true, false>;
using CDesignSubjectStrip = CDesignOfKind<DesignSubjectStrip, 0, true, true, false>;
using CDesignFolderHeader = CDesignOfKind<DesignFolderHeader, 0, true, false, false>;
using CDesignSheetLayout = CDesignOfKind<DesignSheetLayout, 0, true, false, false>;

class CDesignCompositePage : public CDesignOfKind<DesignCompositePage, 0, true, true, true>
{
public:
    std::u16string GetVersion1Name() const override { return u"Rotated"; }
    std::u16string GetVersion2Name() const override { return u"NonRotated"; }
};

// A design of the kind's class, not open, with no references; null for a
// code without a class.
CDesignTemplate* CreateDesign(DesignKind kind);

// --- making designs from files (DesignFile.cpp)

// CreateDesign and New; null on any failure, without a message.
CDesignTemplate* CreateNewDesign(DesignKind kind);
// The design of the file's kind, opened; the caller owns it. Throws.
CDesignTemplate* OpenDesignFile(const std::string& fileName, bool writable);
// Null on any failure, without a message.
CDesignTemplate* OpenDesignReadOnly(const std::string& path);
// The file chosen in the dialog for any kind, opened (errors are thrown);
// null when the dialog was cancelled.
CDesignTemplate* OpenDesignWithDialog(bool writable);
// A design of the kind opened from the file chosen; null when cancelled or
// when the file could not be opened (reported).
CDesignTemplate* OpenDesignOfKindWithDialog(DesignKind kind, bool writable);

// --- the compound files (DesignFile.cpp)

// How template files are opened and created: StgOpenStorage and
// StgCreateDocfile (StgCreateDocfileReplacing for a file Save as replaces,
// also asked for with create) unless a test puts a file layer of its own
// underneath.
using TemplateStorageOpener =
    std::function<HRESULT(const std::string& path, DWORD mode, bool create, IStorage** out)>;
class TemplateStorageOpenerScope
{
public:
    explicit TemplateStorageOpenerScope(TemplateStorageOpener opener);
    ~TemplateStorageOpenerScope();
    TemplateStorageOpenerScope(const TemplateStorageOpenerScope&) = delete;
    TemplateStorageOpenerScope& operator=(const TemplateStorageOpenerScope&) = delete;

private:
    TemplateStorageOpener m_Previous;
};

// Writable: read-write, or read-only when the file may not be written.
// E_CANNOT_OPEN_FILE ("DesignFile", 563) on failure.
ComPtr<IStorage> OpenTemplateStorage(const std::string& path, bool writable);
// A new file at path, written beside an existing one that it replaces at its
// first commit. E_CANNOT_CREATE_FILE ("DesignFile", 581) on failure.
ComPtr<IStorage> CreateTemplateStorage(const std::string& path);
