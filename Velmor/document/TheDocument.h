#pragma once
// The job document: the one object that holds the open job, owns its
// collections and its job file (a compound file kept open in transacted mode),
// and announces every change of the job through its event source.
#include "Archive.h"
#include "AspectRatios.h"
#include "EventSource.h"
#include "Velmor/document/OutputImage.h"
#include "Velmor/document/UsageRecord.h"
#include "Velmor/groups/GroupsList.h"
#include "Velmor/images/ChromaKeyUndo.h"
#include "Velmor/images/GraphicImage.h"
#include "Velmor/images/ImageCache.h"
#include "Velmor/images/ImagesList.h"
#include "Velmor/images/ResourceLibrary.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/subjects/DetailsFields.h"
#include "Velmor/subjects/DetailsValues.h"
#include "Velmor/subjects/ObjectLinks.h"
#include "Velmor/subjects/Orders.h"
#include "engine/Bitmap.h"
#include "platform/com/Unknown.h"
#include "platform/storage/Storage.h"
#include "platform/ui/CommandTarget.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CTheDocumentTestAccess;
class JobSubjects;
class SearchPathList;
class IEditImageWait;
namespace storage {
class SafeSave;
}

class DefaultDetailSetup;

// Its command map holds its own File commands and those the subsystems
// register at start-up (DocumentCommands.h), each with its update rule.
class CTheDocument : public EventSource, public ui::CCmdTarget
{
public:
    CTheDocument();
    ~CTheDocument() override;
    CTheDocument(const CTheDocument&) = delete;
    CTheDocument& operator=(const CTheDocument&) = delete;

    // --- state
    bool IsOpen() const { return m_IsOpen; }
    bool IsReadOnly() const { return m_IsReadOnly; }
    bool IsBusy() const { return m_IsBusy; }
    void SetBusy(bool busy) { m_IsBusy = busy; }
    bool IsModified() const { return m_Modified; }
    void SetModifiedFlag(bool modified = true) { m_Modified = modified; }
    bool HasIndexedImages() const { return m_IndexedImages; }
    bool IsPrimaryImageFirst() const { return m_PrimaryImageFirst; }
    std::int32_t GetFreezeCount() const { return m_FreezeCount; }

    const std::string& GetJobPath() const { return m_JobPath; }
    const std::string& GetTempPath() const { return m_TempPath; }
    // Empty without a job; in "FileOnNew" mode the job path as it is; else
    // the job path or "<untitled>".
    std::string GetDisplayName() const;
    // The job file's name without folder and extension, or "<untitled>".
    std::string GetJobTitle() const;

    const std::string& GetTemplateFolder() const { return m_TemplateFolder; }
    // Fires TemplateFolderEvent when the text differs (with case).
    void SetTemplateFolder(const std::string& folder);
    const AspectRatios& GetAspectRatios() const { return m_AspectRatios; }

    const GUID& GetJobId() const { return m_JobId; }
    std::uint32_t GetOpenCounter() const { return m_OpenCounter; }
    const std::string& GetHeaderText() const { return m_HeaderText; }
    const UsageRecord& GetFirstUsage() const { return m_FirstUsage; }
    const UsageRecord& GetLatestUsage() const { return m_LatestUsage; }
    const std::string& GetWorkspaceCode() const { return m_WorkspaceCode; }
    std::uint32_t GetFinalImageBudget() const { return m_FinalImageBudget; }
    std::uint32_t GetDraftImageBudget() const { return m_DraftImageBudget; }

    // Announces a change another subsystem made to the job.
    void FireDocumentEvent(const Event& event) { Fire(event); }

    // The subjects' part of the job (JobSubjects.h): details, subjects,
    // folders, their lookups and sort.
    JobSubjects& Subjects() { return *m_JobSubjects; }
    const JobSubjects& Subjects() const { return *m_JobSubjects; }

    // Freezing: the counter of file operations in progress.
    void FreezeJob();
    class JobFreezeGuard
    {
    public:
        JobFreezeGuard(CTheDocument& document, bool freeze);
        ~JobFreezeGuard();
        JobFreezeGuard(const JobFreezeGuard&) = delete;
        JobFreezeGuard& operator=(const JobFreezeGuard&) = delete;

    private:
        CTheDocument& m_Document;
        bool m_Froze;
    };

    // --- the job file
    // Takes the root storage of an opened or created job file: the job is
    // open from now on. The file operations call it before ReadJobFile.
    void AttachJob(ComPtr<IStorage> root, const std::string& jobPath, bool readOnly,
                   const std::string& tempPath = {});
    // Gives the job a new identity: a new identifier and an open counter of 1.
    void NewJobIdentity();
    void IncrementOpenCounter() { ++m_OpenCounter; }
    IStorage* GetRootStorage() const { return m_RootStorage.get(); }

    // Reads every element of the attached file into the emptied document.
    // Failures come as CMyException E_FILE_INVALID with the text of string
    // 572 (followed by what is wrong, where the reader says) or 573; other
    // exceptions pass unchanged. What reading may take from memory is bounded
    // by the file's size (mzr::ReadBudget). The caller clears the job.
    void ReadJobFile();
    // AttachJob, then ReadJobFile; any failure clears the job and passes on.
    void LoadJob(ComPtr<IStorage> root, const std::string& jobPath, bool readOnly);
    // Writes every element and commits the root storage.
    void WriteJobFile();
    // Empties the document and releases the file uncommitted; fires nothing.
    void ClearJob();

    // Child elements of storage (the root when null). Missing elements are
    // created only when asked and the job is writable.
    ComPtr<IStorage> OpenChildStorage(IStorage* storage, const std::string& name, bool create);
    ComPtr<IStream> OpenChildStream(IStorage* storage, const std::string& name, bool create);

    // --- file operations (DocumentFileOps.cpp). True when done, false when
    // refused (busy) or cancelled; failures throw CMyException.
    bool NewJob();
    bool NewJobFromFile(const std::string& source);
    bool OpenJob(const std::string& path, bool readOnly);
    // A document that only reads a job (the options' imports) leaves the
    // template library and the workspace list alone when it opens one.
    void SetReadsOnly(bool on) { m_ReadsOnly = on; }
    bool SaveJob();
    bool SaveJobAs();
    bool SaveModifiedPrompt();
    bool CloseJob();
    bool CloseAndCompactJob();
    // Whether path names the open job's file (the same file on disk).
    bool IsJobFile(const std::string& path) const;
    // The File menu's commands: each reports its failures in a message box
    // and then sets the main window's title (string 101, " - ", display name).
    void OnFileNew();
    void OnFileNewFrom();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();
    void OnFileCloseCompact();
    // Opens a job by name (recent-file list, command line); true when the
    // job is open afterwards.
    bool OpenDocumentFile(const std::string& path);
    // The main window's title; a TitleChangeEvent carries it whenever it may
    // have changed.
    std::string GetTitleText() const;

    // --- images (DocumentImages.cpp): the list as "@List" and, per image
    // with pixels, the storage "-" + identifier holding "@Bitmap-Draft" and,
    // unless the image is linked to its file, "@Bitmap-Final", all inside
    // "@Images-Group". The storage lock is held for every write and bitmap
    // read there.
    void LoadImages();
    void SaveImagesList();
    // Empties the image cache, then the list.
    void ClearImages();
    const ImagesList& GetImagesList() const { return m_Images; }
    ImageCache& GetImageCache() { return m_ImageCache; }

    static const char* GetImagesGroupName() { return "@Images-Group"; }
    static std::string MakeImageStorageName(const std::string& id) { return "-" + id; }
    // "@Images-Group" in the job's mode, created when missing in a writable job.
    ComPtr<IStorage> OpenImagesStorage();
    // A missing storage is no error.
    void DestroyImageStorage(const std::string& id);
    // Their outcomes are ignored.
    void RenameImageStorage(const std::string& target, const std::string& source);
    // Replaces target's storage (when it has one) by source's; a failure
    // throws and leaves both as they were.
    void SwapInImageStorage(const std::string& target, const std::string& source);
    void CopyImageStorage(const std::string& target, const std::string& source);
    // Replaces the image's draft stream; the image's storage must exist.
    void WriteDraftBitmap(const std::string& id, mzrImage::IBitmap* bitmap);
    // "@Bitmap-Final" when final is set, else "@Bitmap-Draft".
    ComPtr<mzrImage::IBitmap> ReadImageBitmap(const std::string& id, bool final);
    // That stream's bytes in a memory stream at its start, for
    // LoadStoredImageBitmap (OutputImage.h) on any thread.
    ComPtr<IStream> ReadImageStream(const std::string& id, bool final);

    // The image-file search: the path itself when it is absolute and exists,
    // else its file name in the "Images" search folders, in the job's folder,
    // and in the job's folder under "<title>#images". Empty when not found.
    std::string LocateImageFile(const std::string& path) const;
    // LocateImageFile of the image's stored file; empty for an unknown image.
    std::string FindImageFile(const std::string& id) const;
    // "@" and a number names an image by number, any other text by identifier.
    bool ImageExists(const std::string& reference) const;
    static std::int32_t ParseImageNumberRef(const std::string& reference);

    // The draft and final bitmaps of an image (the draft within the job's
    // draft budget, the final within its final budget, both processed).
    struct StoredImageRef
    {
        std::string id;
        ComPtr<mzrImage::IBitmap> draft;
    };
    StoredImageRef StoreNewImage(mzrImage::IBitmap* source, bool draftOnly,
                                 const ImageImportProcessing& processing);
    // A new image's draft and final made and put in their stored form: the
    // part of storing that does not touch the job, so that any thread may do
    // it beforehand (with the job's budgets of that moment).
    struct PreparedImageBitmaps
    {
        ComPtr<mzrImage::IBitmap> draft;
        std::vector<std::uint8_t> draftStream;
        std::vector<std::uint8_t> finalStream; // empty when only the draft is stored
        bool draftOnly = false;
    };
    PreparedImageBitmaps PrepareImageBitmaps(mzrImage::IBitmap* source, bool draftOnly,
                                             const ImageImportProcessing& processing) const;
    // Creates the image's storage anew. A failure destroys what was written
    // and throws; nothing is stored for no source (none is answered).
    ComPtr<mzrImage::IBitmap> StoreImageBitmaps(const std::string& id, bool draftOnly,
                                                const ImageImportProcessing& processing,
                                                mzrImage::IBitmap* source);
    // Rewrites the streams of an existing image storage: the new ones are
    // written beside it and take its place whole, so that a failure leaves
    // the old ones.
    ComPtr<mzrImage::IBitmap> RewriteImageBitmaps(const std::string& id, bool draftOnly,
                                                  const ImageImportProcessing& processing,
                                                  mzrImage::IBitmap* source);
    // A file-linked image's draft made again from its file; false (nothing
    // changed) when the image is not linked or its file cannot be read, or
    // while another bitmap operation runs.
    bool RefreshImageFromFile(const std::string& id);
    // Turns the draft by n quarter turns counter-clockwise and adds them to
    // the image's processing; the final is turned when it is output. Nothing
    // happens while another bitmap operation runs.
    void RotateImageQuarterTurns(const std::string& id, std::int32_t n);
    void RotateImageLeft(const std::string& id) { RotateImageQuarterTurns(id, 1); }
    void RotateImage180(const std::string& id) { RotateImageQuarterTurns(id, 2); }
    void RotateImageRight(const std::string& id) { RotateImageQuarterTurns(id, 3); }

    // --- adding, replacing, removing and renumbering images
    // (DocumentImageOps.cpp). An empty identifier makes a blank image; any
    // other names the storage StoreNewImage made. New records take the crop
    // and scale, corrections and chroma key of the new-image defaults.
    // Stores the bitmap and places the image: by number in an indexed job
    // (nothing for a number not above 0), else by the import flags. The busy
    // flag is set meanwhile; a failure leaves no storage without a record.
    void ImportImageFile(std::int32_t number, mzrImage::IBitmap* bitmap, const std::string& path,
                         bool linked, const ImageImportProcessing& processing);
    // As ImportImageFile, with the bitmaps PrepareImageBitmaps made of the
    // image (for linked, their draftOnly).
    void ImportPreparedImage(std::int32_t number, const PreparedImageBitmaps& prepared,
                             const std::string& path, bool linked,
                             const ImageImportProcessing& processing);
    // The image with that number gets the new pixels (keeping its identifier,
    // number, file, rotation, text and details), else a new image is added.
    void AddOrReplaceImage(std::int32_t number, const std::string& id, const std::string& path,
                           bool linked, const ImageImportProcessing& processing);
    // A new image at index (-1: at the end); the images from there move up.
    void InsertImage(std::int32_t index, const std::string& id, const std::string& path,
                     bool linked, const ImageImportProcessing& processing);
    // The image numbered index + 1 gets the new pixels and file; none:
    // E_INVALIDARG before anything changes.
    void ReplaceImageAtIndex(std::int32_t index, const std::string& id, const std::string& path,
                             bool linked, const ImageImportProcessing& processing);
    // A copy right after the image (indexed: after the last), with its
    // settings, mask and background; empty for a blank image.
    std::string DuplicateImage(const std::string& id, bool copyDetails);
    void RemoveImage(const std::string& id);
    // Each in turn, then RenumberAfterRemove.
    void RemoveImages(const std::vector<std::string>& ids);
    // Numbers the images 1..n in list order; answers how many below count
    // changed their number.
    std::int32_t RenumberImages(std::int32_t count);
    // Keeps the import position on the same image (not in an indexed job).
    void RenumberAfterRemove();
    SharedStringVector GetImageIds() const;
    std::int32_t GetImageCount() const { return m_Images.GetCount(); }

    // --- an image's properties (DocumentImageOps.cpp). The lookups answer
    // empty for an unknown identifier; the others fail with E_INVALIDARG.
    std::int32_t GetImageNumber(const std::string& id) const;
    std::string GetImageIdByNumber(std::int32_t number) const;
    std::string GetImageFilePath(const std::string& id) const;
    // File-linked: the file name (with extension) or its title; otherwise
    // the stored file unchanged.
    std::string GetImageFileName(const std::string& id, bool withExtension) const;
    bool IsImageBlank(const std::string& id) const;
    bool IsImageFileLinked(const std::string& id) const;
    bool IsImageOff(const std::string& id) const;
    bool IsImageTagged(const std::string& id) const;
    bool ImageHasMask(const std::string& id) const;
    bool ImageHasBackground(const std::string& id) const;
    bool IsFolderImage(const std::string& id) const;
    // With the job's trim on, the fixed aspect of the trim ratio.
    CropScale GetImageCropScale(const std::string& id) const;
    ColorCorrectionValues GetImageColorCorrection(const std::string& id) const;
    ChromaKey GetImageChromaKey(const std::string& id) const;
    std::int32_t GetImageRotation(const std::string& id) const;
    ImageImportProcessing GetImageImportProcessing(const std::string& id) const;
    DetailValues GetImageValues(const std::string& id) const;
    const Variant& GetImageValue(const std::string& id, const std::string& field) const;
    DetailsData GetImageDetails(const std::string& id) const;
    std::string GetImageMaskId(const std::string& id) const;
    std::string GetImageBackgroundId(const std::string& id) const;

    void SetImageCropScale(const std::string& id, const CropScale& cropScale);
    void SetImageColorCorrection(const std::string& id, const ColorCorrectionValues& correction);
    // An equal key changes nothing; a change is recorded in the undo ring
    // (which ignores its own replays).
    void SetImageChromaKey(const std::string& id, const ChromaKey& key);
    // Tenths of a degree, counter-clockwise; the sum is held to -359..359.
    void AddImageRotation(const std::string& id, std::int32_t delta);
    // The flag setters fire only when the flag changes.
    void SetImageOff(const std::string& id, bool off);
    void SetImageTagged(const std::string& id, bool tagged);
    void SetImageHasMask(const std::string& id, bool has);
    void SetImageHasBackground(const std::string& id, bool has);
    void SetImageMask(const std::string& id, const std::string& mask);
    void SetImageBackground(const std::string& id, const std::string& background);
    void SetImageValues(const std::string& id, const DetailValues& values);
    void SetImageDetails(const std::string& id, const DetailsData& details);

    // --- display and output bitmaps (DocumentImageBitmaps.cpp). None for a
    // blank image. Modes: 0 the draft as read; 1 and 3 the processed draft
    // without chroma key; 2 and 4 with it. Any other mode: E_UNEXPECTED.
    ComPtr<mzrImage::IBitmap> GetCachedImageBitmap(const std::string& id, std::int32_t mode);
    // The cached picture, else the draft read into the image cache.
    ComPtr<mzrImage::IBitmap> GetImageBitmap(const std::string& id, std::int32_t mode);
    // The full-quality picture for printing and export, made afresh on each
    // call: the final (or the linked file) with its import processing, then
    // the fine rotation, the chroma key and the corrections. None when the
    // engine refuses the rotation or the key.
    ComPtr<mzrImage::IBitmap> GetOutputImageBitmap(const std::string& id);
    // What that picture is made from, taken on the document's thread so that
    // MakeOutputImageBitmap (OutputImage.h) can make it on another: none for
    // a blank image. CMyException E_CANNOT_FIND_IMAGE_FILE for a linked
    // image whose file is not found.
    std::optional<OutputImageSource> TakeOutputImageSource(const std::string& id);
    bool IsImageLandscape(const std::string& id);
    ComPtr<mzrImage::IBitmap> GetImageMaskBitmap(const std::string& id, bool final);
    ComPtr<mzrImage::IBitmap> GetImageBackgroundBitmap(const std::string& id, bool final);
    // The job images' selector: their own colour transform.
    std::int32_t GetImageIcmTransform(const std::string&) const { return kJobImagesSelector; }

    // Selection requests to the views: false or 0 when nothing matches.
    bool SelectImage(const std::string& id);
    bool SelectImageByNumber(std::int32_t number);
    std::int32_t SelectImagesByFileName(const std::string& text);

    // --- the external image editor (DocumentImageEdit.cpp)
    // Whether the options name an image editor.
    bool IsImageEditorSet() const;
    // Whether editing images may be offered: a writable job and an editor;
    // the images view adds its selection.
    bool CanEditImages() const;
    // Hands the images to the editor (a file-linked one as its file, any
    // other as its final pixels; blank ones are left out) and takes back
    // those that changed. A file-linked image whose file is missing is
    // reported and ends the command before the editor starts. wait is the
    // user interface's wait for the user to come back from the editor.
    void EditImages(const std::vector<std::string>& ids, IEditImageWait& wait);
    // The image's pixels replaced by bitmap: its draft (and, unless it is
    // file-linked, its final) rewritten, the cache refreshed, the event fired.
    void ReplaceImageFromEditor(const std::string& id, mzrImage::IBitmap* bitmap);

    // Destroys the image storages of storage's "@Images-Group" whose image
    // its "@List" does not hold; nothing when the list cannot be read.
    static void PruneImageStorages(IStorage* root);

    ImageCache& GetDraftBackgroundCache() { return m_DraftBackgrounds; }
    ImageCache& GetFinalBackgroundCache() { return m_FinalBackgrounds; }
    ScaledImageCache& GetDraftMaskCache() { return m_DraftMasks; }
    ScaledImageCache& GetFinalMaskCache() { return m_FinalMasks; }

    // --- the backgrounds and masks libraries (DocumentLibraries.cpp): the
    // storages "@Backgrounds", "@Masks" and "@Graphics", each with "@List",
    // "@Links" and one "-" + identifier stream per item.
    // Stores the picture under its content identifier and lists it with the
    // name; a picture already listed keeps its first name and leaves the job
    // unmodified. Failures pass on and leave the library as it was.
    std::string AddBackground(mzrImage::IBitmap* bitmap, const std::string& name);
    std::string AddMask(mzrImage::IBitmap* bitmap, const std::string& name);
    // None for an identifier that is not listed or a picture that cannot be
    // read; an unreadable item fires LibraryItemUnreadableEvent once and is
    // remembered as none until its cache entry goes.
    ComPtr<mzrImage::IBitmap> GetBackgroundBitmap(const std::string& id);
    ComPtr<mzrImage::IBitmap> GetFinalBackgroundBitmap(const std::string& id);
    ComPtr<mzrImage::IBitmap> GetMaskBitmap(const std::string& id, bool final);
    const CBackgrounds& GetBackgroundsList() const { return m_Backgrounds; }
    const CMasks& GetMasksList() const { return m_Masks; }
    // The images code links images (members) to items (owners).
    CObjectLinksOneMany& GetBackgroundLinks() { return m_BackgroundLinks; }
    CObjectLinksOneMany& GetMaskLinks() { return m_MaskLinks; }
    ImageCache& GetBackgroundCache(bool final)
    {
        return final ? m_FinalBackgrounds : m_DraftBackgrounds;
    }
    ScaledImageCache& GetMaskCache(bool final) { return final ? m_FinalMasks : m_DraftMasks; }
    // Empty the list, the links and both caches.
    void ClearBackgrounds();
    void ClearMasks();
    // An unknown major version of "@List" or "@Links" throws BadSchema.
    void LoadBackgrounds();
    void LoadMasks();
    // Prune, then rewrite "@List" and "@Links" from their start.
    void SaveBackgrounds();
    void SaveMasks();
    // Drops links of images that no longer exist, then destroys every item
    // stream no image links to, with its list entry and cached pictures.
    void PruneBackgrounds();
    void PruneMasks();
    ComPtr<IStorage> OpenBackgroundsStorage();
    ComPtr<IStorage> OpenMasksStorage();
    ComPtr<IStorage> OpenGraphicsStorage();
    static std::string MakeLibraryItemName(const std::string& id) { return "-" + id; }
    // The item: 0x0100, the draft's length and engine data, the final's
    // length and data (length 0 when only the draft is kept or there is no
    // picture). The draft is made within the job's draft budget.
    void WriteLibraryBitmapItem(IStream* stream, bool draftOnly, mzrImage::IBitmap* bitmap);
    // None for an unknown major version (2 is accepted for the bitmap part of
    // a graphic); a short or damaged item throws.
    static ComPtr<mzrImage::IBitmap> ReadLibraryBitmapItem(IStream* stream, bool final,
                                                           bool acceptVersion2);
    void StoreBackgroundItem(const std::string& id, bool draftOnly, mzrImage::IBitmap* bitmap);
    void StoreMaskItem(const std::string& id, bool draftOnly, mzrImage::IBitmap* bitmap);
    // None when the item's stream is missing; a damaged item throws.
    ComPtr<mzrImage::IBitmap> LoadBackgroundItem(const std::string& id, bool final);
    ComPtr<mzrImage::IBitmap> LoadMaskItem(const std::string& id, bool final);

    // --- job graphics (DocumentGraphics.cpp): "@Graphics" holds one graphic
    // item per name: 0x0100 (0x0200 when a mask image follows), the kind, the
    // transparent colour, [the mask image,] then a bitmap item or a metafile
    // part (0x0100, length, the engine's data).
    // Stores the graphic under the name with its file reference; with a
    // reference only the draft is kept (the final is read from the file).
    // Failures pass on and leave the stored graphic as it was.
    void SetGraphic(const std::string& name, const GraphicImage& graphic,
                    const std::string& reference);
    // A stored graphic, draft or final; a name that is not stored is taken as
    // a graphic file to search for. Any failure gives an empty graphic.
    GraphicValue GetGraphic(const std::string& name, bool final);
    // Nothing for a name that is not stored; failures pass on, the graphic
    // stays.
    void RemoveGraphic(const std::string& name);
    // The stored file reference; empty when the name is not stored.
    std::string GetGraphicPath(const std::string& name) const;
    const CGraphics& GetGraphicsList() const { return m_Graphics; }
    GraphicCache<GraphicValue>& GetGraphicCache(bool final)
    {
        return final ? m_FinalGraphics : m_DraftGraphics;
    }
    void ClearGraphics();
    void LoadGraphics();
    void SaveGraphics();
    // Searches as for images with the "Graphics" search folders and the
    // job's "<title>#graphics" and "<title>#images" folders.
    std::string LocateGraphicFile(const std::string& name) const;
    // LocateGraphicFile of the name, then of the name with ".JPG", ".JPEG",
    // ".PNG" and ".TIF" appended (also when it has an extension).
    std::string FindGraphicFile(const std::string& name) const;
    // LocateGraphicFile, else the image-file search.
    std::string ResolveGraphicPath(const std::string& reference) const;
    // None when the file cannot be read as such.
    static ComPtr<mzrImage::IBitmap> LoadBitmapFile(const std::string& path);
    static ComPtr<mzrImage::IVectorGraphic> LoadMetafileFile(const std::string& path);
    // The names the images' graphic-type values hold now.
    std::set<std::string> CollectGraphicFieldNames() const;
    // Remembers them (after a job was read or made).
    void NoteGraphicFieldValues();
    // Removes the remembered names that no detail value holds any more, then
    // remembers the images' current names. Called before the job is written.
    void PurgeUnusedGraphics();
    // The graphic item's parts; an empty graphic, kind 0 and (0, none) for a
    // missing item or an unknown version. A short kind or colour and a mask
    // image that cannot be read throw.
    GraphicImage ReadGraphicItem(const std::string& name, bool final);
    std::int32_t ReadGraphicItemKind(const std::string& name);
    GraphicMask ReadGraphicItemMask(const std::string& name);
    void WriteGraphicItem(const std::string& name, bool draftOnly, const GraphicImage& graphic);
    void WriteGraphicItemTo(IStream* stream, bool draftOnly, const GraphicImage& graphic);
    void DeleteGraphicItem(const std::string& name);

    // --- the job's colour profile (DocumentIcm.cpp): "@ICM" in
    // "@Images-Group", a 32-bit code and, for kColorSpaceProfile, the ICC profile.
    struct JobColorProfile
    {
        enum State : std::int32_t
        {
            Unknown = 0,
            AsStored = 1,
            Changed = 2,
        };
        std::int32_t state = Unknown;
        std::int32_t code = 0;
        std::string tempPath; // a profile set since the job was read
        int tempHandle = -1;
    };
    // A source of profile bytes: count is the room on entry and the bytes
    // delivered on return (0 at the end); false on failure.
    class ColorProfileStreamIn
    {
    public:
        virtual ~ColorProfileStreamIn() = default;
        virtual bool Read(std::uint8_t* buffer, std::uint32_t& count) = 0;
    };
    // A sink of profile bytes: false stops the delivery.
    class ColorProfileStreamOut
    {
    public:
        virtual ~ColorProfileStreamOut() = default;
        virtual bool Write(const std::uint8_t* buffer, std::uint32_t count) = 0;
    };
    // ColorProfileStreamIn over an open file, measured when made.
    class STREAM_IN : public ColorProfileStreamIn
    {
    public:
        explicit STREAM_IN(int handle);
        bool Read(std::uint8_t* buffer, std::uint32_t& count) override;

    private:
        int m_Handle;
        std::uint64_t m_Size = 0;
        std::uint64_t m_Read = 0;
    };
    static constexpr std::uint32_t kProfileBlock = 262144;

    const JobColorProfile& GetJobColorProfileState() const { return m_ColorProfile; }
    void LoadJobColorProfile() { ResetJobColorProfile(); }
    void ResetJobColorProfile();
    std::int32_t GetJobColorSpace();
    // True when the embedded profile went to the sink whole.
    bool ReadJobColorProfile(ColorProfileStreamOut& sink);
    bool SetJobColorSpace(std::int32_t code) { return SetJobColorSpaceAt(code, true); }
    bool SetJobColorSpaceAt(std::int32_t code, bool markModified);
    bool SetJobColorProfileFile(const std::string& path)
    {
        return SetJobColorProfileFileAt(path, true);
    }
    bool SetJobColorProfileFileAt(const std::string& path, bool markModified);
    bool CopyProfileToTempFile(ColorProfileStreamIn& source, bool markModified);
    // The job's space for this session only: a later save leaves the stored
    // one as it is (ColorSpacePolicy.h gives it when the default fails).
    void SetSessionJobColorSpace(std::int32_t code);
    // Writes "@ICM" when the profile changed since it was read.
    void SaveJobColorProfile();

    // --- groups
    void LoadGroups();
    void SaveGroups();
    void ClearGroups();
    const GroupsList& GetGroupsList() const { return m_Groups; }

    // --- group operations (unknown groups raise E_INVALIDARG before any
    // change; the setters fire also when nothing changed)
    SharedStringVector GetGroups() const { return m_Groups.GetIds(); }
    const Group& GetGroup(const std::string& group) const { return m_Groups.GetGroup(group); }
    // A new empty group for the folder; the folder's former groups stay
    // in the list without a folder.
    std::string AddGroup(const std::string& folder, const GroupCopies& copies,
                         const GroupImages& images);
    void RemoveGroup(const std::string& group);
    // The group's folder when it exists, else empty.
    std::string GetGroupFolder(const std::string& group) const;
    // The only group linked to the folder; empty when none or several are.
    std::string GetFolderGroup(const std::string& folder) const;
    bool FolderHasGroup(const std::string& folder) const { return !GetFolderGroup(folder).empty(); }
    std::string GetGroupFolderName(const std::string& group) const;
    // The folder names from the top down, joined by ", ".
    std::string GetGroupFolderPath(const std::string& group) const;
    void SetGroupImages(const std::string& group, const GroupImages& images);
    void SetGroupNames(const std::string& group, const GroupNames& names);
    void SetGroupCopies(const std::string& group, const GroupCopies& copies);
    void SetGroupDesign(const std::string& group, const std::string& design);
    SharedStringVector GetGroupsWithImage(const std::string& image) const
    {
        return m_Groups.GetGroupsWithImage(image);
    }
    void RemoveImageFromGroups(const std::string& image);

    // --- notes and orders
    void LoadNotes();
    void SaveNotes();
    void ClearNotes();
    std::string GetNotes() const { return m_Notes; }
    void SetNotes(const std::string& text);
    // ID_NOTES: the notes in the program hooks' editor; OK stores them (and
    // marks the job modified even when they did not change).
    void OnNotes();
    bool AreNotesChanged() const { return m_NotesChanged; }
    void LoadOrders();
    void ClearOrders() { m_Orders.RemoveAll(); }
    const COrders& GetOrders() const { return m_Orders; }
    std::int32_t GetOrderedCopies(const std::string& subject) const;

    // --- properties and print
    // The properties as the dialog edits them: budgets in KiB.
    struct Properties
    {
        std::uint32_t finalBudgetKiB = 0;
        std::uint32_t draftBudgetKiB = 0;
    };
    Properties GetProperties() const;
    // Stores the budgets (KiB times 1024), fires PropertiesChangeEvent and
    // marks the job modified.
    void ApplyProperties(const Properties& properties);
    // ID_FILE_PROPERTIES: the budgets in the program hooks' sheet, applied
    // on OK.
    void OnProperties();
    void SetAspectRatios(const AspectRatios& ratios);
    // The aspect-ratio dialog on the job's guides; OK fires
    // AspectRatiosChangeEvent and marks the job modified. True after OK.
    bool EditAspectRatios();

    // --- the engine's bitmap progress callbacks
    // They answer at once; the progress callback first lets the user
    // interface run (UiServices' pump: waiting input, then idle processing),
    // so that windows stay alive during long bitmap work.
    mzrImage::IBitmapEvents* GetBitmapEventsSink() const { return m_BitmapEvents.get(); }
    // Whether a bitmap operation of the job's images runs: a turn, a refresh
    // from the file, or the reading before and the storing after an external
    // edit. Its engine work reports to the sink above, so the windows run
    // meanwhile: the job is busy (saving, closing and opening are refused),
    // the interface is greyed once the work has taken a while, and a second
    // bitmap operation is refused until it ends.
    bool IsBitmapWorkRunning() const { return m_BitmapWork != nullptr; }
    // The least time between two turns of the windows during bitmap work
    // (50 ms, so that short work neither greys nor turns them).
    static void SetBitmapWorkTurnInterval(std::int32_t milliseconds);

    // --- the chroma-key undo ring: the key changes of SetImageChromaKey,
    // undone and redone through it; emptied when the job is closed.
    ChromaKeyUndo& GetChromaKeyUndo() { return m_ChromaUndo; }
    const ChromaKeyUndo& GetChromaKeyUndo() const { return m_ChromaUndo; }

    // The job's own answers to the sources of subjects and folders, which
    // ask them through Subjects(): a token over one object's details (mode
    // kLookupText its text, kLookupGraphic the job graphic its value names),
    // and the date, time, file name and job graphics.
    bool ResolveDetailValue(const DetailsData& details, const std::string& key, bool namesOnly,
                            Variant& out, int mode, int option);
    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int mode, int option);

    // Serialises the workers' access to the per-image storages.
    std::recursive_mutex& GetStorageLock() { return m_StorageLock; }

private:
    // Tests build a job's state straight into the lists.
    friend class CTheDocumentTestAccess;
    // It reads and writes its elements of the job file with the document's
    // storages and read budget.
    friend class JobSubjects;

    void ReadHeader();
    void ReadUsage();
    void ReadAttributes();
    void WriteHeader();
    void WriteUsage();
    void WriteAttributes();

    // One step of reading or writing the whole file. A step without an
    // operation belongs to a collection this document does not hold yet: its
    // element stays in the file as it is.
    struct FileStep
    {
        const char* element;
        std::function<void(CTheDocument&)> run;
    };
    static const std::vector<FileStep>& ReadSteps();
    static const std::vector<FileStep>& WriteSteps();
    friend std::vector<std::string> ReadOrder();
    friend std::vector<std::string> WriteOrder();
    void CommitRoot();
    void ConvertOldGroups();

    // An image's draft and final for its budgets, processed.
    ComPtr<mzrImage::IBitmap> MakeDraftBitmap(mzrImage::IBitmap* source,
                                              const ImageImportProcessing& processing) const;
    ComPtr<mzrImage::IBitmap> MakeFinalBitmap(mzrImage::IBitmap* source,
                                              const ImageImportProcessing& processing) const;
    // A record for a new image at number, with the new-image defaults.
    ImageRecord MakeNewImageRecord(std::int32_t number, const std::string& id,
                                   const std::string& path, bool linked,
                                   const ImageImportProcessing& processing) const;
    // Gives the record at position the pixels of id (blank when empty).
    void ReplaceImagePixels(ImageRecord& record, const std::string& id, bool linked,
                            const ImageImportProcessing& processing);
    // Creates the image's storage with the prepared streams (as StoreImageBitmaps).
    void StorePreparedBitmaps(const std::string& id, const PreparedImageBitmaps& prepared);
    // Places an image stored under id by number or by the import flags.
    void PlaceImportedImageOrDestroy(std::int32_t number, const std::string& id,
                                     const std::string& path, bool linked,
                                     const ImageImportProcessing& processing);
    // Places one stored image by the import flags (sequential job).
    void PlaceImportedImage(const std::string& id, const std::string& path, bool linked,
                            const ImageImportProcessing& processing);
    std::uint32_t ImagePosition(const std::string& id) const;
    // DestroyImageStorage of a storage no record names; a failure is left
    // to the compaction.
    void DestroyStorageOfNoImage(const std::string& id) noexcept;

    // One library's parts in the job file and in memory.
    struct LibraryParts
    {
        const char* storage;
        const char* module;
        int listLine;
        int linksLine;
        ResourceList& list;
        CObjectLinksOneMany& links;
    };
    LibraryParts BackgroundParts();
    LibraryParts MaskParts();
    LibraryParts GraphicParts();
    void LoadLibrary(const LibraryParts& parts);
    void SaveLibrary(const LibraryParts& parts);
    template <class DropCached>
    void PruneLibrary(const LibraryParts& parts, DropCached&& dropCached);
    void StoreLibraryItem(IStorage* storage, const std::string& id, bool draftOnly,
                          mzrImage::IBitmap* bitmap);
    ComPtr<mzrImage::IBitmap> LoadLibraryItem(IStorage* storage, const std::string& id, bool final);
    std::string AddLibraryBitmap(const LibraryParts& parts, mzrImage::IBitmap* bitmap,
                                 const std::string& name);
    ComPtr<mzrImage::IBitmap> GetBackground(const std::string& id, bool final);
    ComPtr<mzrImage::IBitmap>
    ReadLibraryPictureOnce(const char* library, const std::string& id,
                           const std::function<ComPtr<mzrImage::IBitmap>()>& read);

    ComPtr<IStream> OpenGraphicItem(const std::string& name);
    GraphicValue GetStoredGraphic(const std::string& name, bool final);
    GraphicValue GetFileGraphic(const std::string& name);
    // A job graphic's drawing object for a template (mode 1 of the lookups).
    bool LookupJobGraphic(const std::string& name, int option, Variant& out);
    std::string LocateFileInSearchFolders(const std::string& path, const SearchPathList& folders,
                                          std::initializer_list<const char*> subfolders) const;

    class XBitmapEventsSink;
    class BitmapWork;
    // The sink while a bitmap operation runs and on its thread, none
    // otherwise: what the engine's work on a bitmap reports to
    // (BitmapEventsAdvice).
    mzrImage::IBitmapEvents* WorkEvents() const;
    void UpdateTitle();
    // Runs a File command's steps (false: stopped early) reporting failures;
    // sets the title unless the steps stopped.
    void RunFileCommand(const std::function<bool()>& steps);
    // The command map (DocumentCommands.cpp).
    void BuildCommandMap();
    void AfterOpen(const std::string& path);
    bool ChooseNewJobTarget(std::string& target, int line);
    void AddToRecentFiles(const std::string& path);
    // Opens and reads file as the job at path (the file a new job copied from
    // another is read from before it takes its place at path).
    bool OpenJobFile(const std::string& file, bool readOnly, const std::string& path);
    // The template library after an open: the job's workspace's folders
    // when it has its own, else the job's templates folder; a workspace code
    // the list does not hold is told once and kept.
    void PointLibraryAtJobTemplates(const std::string& templatesFolder);

    std::string m_JobPath;
    std::string m_TempPath;
    GUID m_JobId;
    std::string m_HeaderText;
    UsageRecord m_FirstUsage;
    UsageRecord m_LatestUsage;
    std::uint32_t m_OpenCounter = 0;
    bool m_IsOpen = false;
    bool m_IsReadOnly = false;
    bool m_ReadsOnly = false;
    std::int32_t m_FreezeCount = 0;
    ComPtr<IStorage> m_RootStorage;
    // While ReadJobFile runs: what reading the job may take from memory.
    mzr::ReadBudget* m_ReadBudget = nullptr;
    bool m_IsBusy = false;
    bool m_Modified = false;
    ImagesList m_Images;
    ImageCache m_ImageCache{32};
    ImageCache m_DraftBackgrounds{16};
    ImageCache m_FinalBackgrounds{16};
    ScaledImageCache m_DraftMasks{16};
    ScaledImageCache m_FinalMasks{16};
    CBackgrounds m_Backgrounds;
    CMasks m_Masks;
    CGraphics m_Graphics;
    CObjectLinksOneMany m_BackgroundLinks;
    CObjectLinksOneMany m_MaskLinks;
    CObjectLinksOneMany m_GraphicLinks; // read and written back, never filled
    GraphicCache<GraphicValue> m_DraftGraphics{16};
    GraphicCache<GraphicValue> m_FinalGraphics{16};
    std::set<std::string> m_RememberedGraphicNames;
    JobColorProfile m_ColorProfile;

    std::unique_ptr<JobSubjects> m_JobSubjects;

    COrders m_Orders;
    GroupsList m_Groups;
    std::string m_Notes;
    bool m_NotesChanged = false;

    std::string m_WorkspaceCode;
    std::string m_AttributeText2;
    std::string m_AttributeText3;
    std::string m_TemplateFolder;
    bool m_IndexedImages = false;
    bool m_PrimaryImageFirst = false;
    std::uint32_t m_FinalImageBudget = 0;
    std::uint32_t m_DraftImageBudget = 0;
    std::recursive_mutex m_StorageLock;
    AspectRatios m_AspectRatios;
    ComPtr<mzrImage::IBitmapEvents> m_BitmapEvents;
    // Read on the threads that read the job's pictures too.
    std::atomic<BitmapWork*> m_BitmapWork{nullptr};

    ChromaKeyUndo m_ChromaUndo{
        [this](const std::string& id, const ChromaKey& key) { SetImageChromaKey(id, key); }};
};

// The job file's read and write steps in their order, by element name.
std::vector<std::string> ReadOrder();
std::vector<std::string> WriteOrder();

// Whether storage holds the child element: it opens for reading.
bool StorageExists(IStorage* storage, const std::string& name);
bool StreamExists(IStorage* storage, const std::string& name);
// DestroyElement of the named element; S_FALSE without a storage.
HRESULT DestroyStorageElement(IStorage* storage, const std::string& name);

// A follower of the document: attached to its event source for its lifetime.
class CTheDocumentUser : public EventSink
{
public:
    explicit CTheDocumentUser(CTheDocument* document);
    ~CTheDocumentUser() override;

    CTheDocument* GetDocument() const { return m_Document; }

private:
    CTheDocument* m_Document;
};
