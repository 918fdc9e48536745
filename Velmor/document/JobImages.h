#pragma once
// The images' part of the job: the images list and the per-image storages
// with their drafts and finals, turning, the backgrounds, masks and graphics
// libraries, external editing and the image-file search. The document owns it
// (CTheDocument::Images()); its changes are announced through the document's
// events and mark the document modified.
#include "Velmor/document/OutputImage.h"
#include "Velmor/images/ChromaKeyUndo.h"
#include "Velmor/images/GraphicImage.h"
#include "Velmor/images/ImageBitmapMode.h"
#include "Velmor/images/ImageCache.h"
#include "Velmor/images/ImagesList.h"
#include "Velmor/images/ResourceLibrary.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "Velmor/subjects/DetailsValues.h"
#include "Velmor/subjects/ObjectLinks.h"
#include "engine/Bitmap.h"
#include "platform/storage/Storage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CTheDocument;
class CTheDocumentTestAccess;
class SearchPathList;
class IEditImageWait;

class JobImages
{
public:
    explicit JobImages(CTheDocument& document);
    ~JobImages();
    JobImages(const JobImages&) = delete;
    JobImages& operator=(const JobImages&) = delete;

    // --- images (DocumentImages.cpp): the list as "@List" and, per image
    // with pixels, the storage "-" + identifier holding "@Bitmap-Draft" and,
    // unless the image is linked to its file, "@Bitmap-Final", all inside
    // "@Images-Group". The storage lock is held for every write and bitmap
    // read there.
    void LoadImages();
    void SaveImagesList();
    // Empties the image cache, then the list.
    void ClearImages();
    // Exchanges everything the job's file gives this part with other's (the
    // images, the libraries and their links); the caches of both are emptied.
    // The open takes the images of a job read whole apart from the open one.
    void SwapJob(JobImages& other);
    const ImagesList& GetImagesList() const { return m_Images; }
    ImageCache& GetImageCache() { return m_ImageCache; }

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
    bool CanReadAgain(const ImageRecord& record) const;
    // "@" and a number names an image by number, any other text by identifier.
    bool ImageExists(const std::string& reference) const;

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
    // `reduced`, when given, is the source already reduced to a draft budget
    // (an import's draft of it): the draft is made from it when it has the
    // size the job's budget gives, rather than from the whole source again.
    PreparedImageBitmaps PrepareImageBitmaps(mzrImage::IBitmap* source, bool draftOnly,
                                             const ImageImportProcessing& processing,
                                             mzrImage::IBitmap* reduced = nullptr) const;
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
    // The pictures the job keeps only in its file: the images that have one,
    // but for file-linked images whose file is found, and the masks,
    // backgrounds and graphics; named by their files and names.
    std::vector<std::string> PicturesOfJobFile() const;
    // When another file has taken the place of the job's file (its sectors
    // hold another's now), the job goes on in a new root storage with what it
    // holds in memory: file-linked images get their pictures again from their
    // files, the other pictures are taken out of the job.
    void LeaveOutPicturesOfJobFile();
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
    Variant GetImageValue(const std::string& id, const std::string& field) const;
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
    // blank image. The modes: ImageBitmapMode.h; any other: E_UNEXPECTED.
    ComPtr<mzrImage::IBitmap> GetCachedImageBitmap(const std::string& id, ImageBitmapMode mode);
    // The cached picture, else the draft read into the image cache.
    ComPtr<mzrImage::IBitmap> GetImageBitmap(const std::string& id, ImageBitmapMode mode);
    // The full-quality picture for printing and export, made afresh on each
    // call: the final (or the linked file) with its import processing, then
    // the fine rotation, the chroma key and the corrections. None when the
    // engine refuses the rotation or the key. With the holes it is drawn in
    // (device pixels at the output's resolution), a linked file is read no
    // larger than they draw it with the image's crop (DrawnReadSize), where
    // that gives the same picture, only smaller; else it is read whole.
    ComPtr<mzrImage::IBitmap> GetOutputImageBitmap(const std::string& id,
                                                   const std::vector<DrawnHole>& drawnIn = {});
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
    // The item: 0x0100, the draft's length and engine data, the final's
    // length and data (length 0 when only the draft is kept or there is no
    // picture). The draft is made within the job's draft budget.
    void WriteLibraryBitmapItem(IStream* stream, bool draftOnly, mzrImage::IBitmap* bitmap);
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
    // Whether a name has an extension, and so names a file.
    static bool NamesGraphicFile(const std::string& name);
    // Fires LibraryItemUnreadableEvent for a graphic that gave no picture.
    void TellGraphicNotMade(const std::string& name, bool final);
    // A job graphic's drawing object for a template (mode 1 of the lookups).
    // A name that gives none, when it is meant as a graphic (graphicValue: a
    // graphic field's value; a stored graphic; a name with an extension), is
    // told with LibraryItemUnreadableEvent: its holder stays empty.
    bool LookupJobGraphic(const std::string& name, int option, Variant& out,
                          bool graphicValue = false);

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

    // Serialises the workers' access to the per-image storages.
    std::recursive_mutex& GetStorageLock() { return m_StorageLock; }

private:
    // Tests build a job's images straight into the list.
    friend class CTheDocumentTestAccess;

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
    std::string LocateFileInSearchFolders(const std::string& path, const SearchPathList& folders,
                                          std::initializer_list<const char*> subfolders) const;

    class XBitmapEventsSink;
    class BitmapWork;
    // The sink while a bitmap operation runs and on its thread, none
    // otherwise: what the engine's work on a bitmap reports to
    // (BitmapEventsAdvice).
    mzrImage::IBitmapEvents* WorkEvents() const;

    CTheDocument& m_Doc;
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
    std::recursive_mutex m_StorageLock;
    ComPtr<mzrImage::IBitmapEvents> m_BitmapEvents;
    // Read on the threads that read the job's pictures too.
    std::atomic<BitmapWork*> m_BitmapWork{nullptr};

    ChromaKeyUndo m_ChromaUndo{
        [this](const std::string& id, const ChromaKey& key) { SetImageChromaKey(id, key); }};
};
