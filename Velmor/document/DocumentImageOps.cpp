// The document's operations on its images: importing, adding, inserting,
// replacing, duplicating, removing and renumbering; an image's properties and
// status with their events; selection requests; the chroma-key undo ring.
#include "Velmor/document/JobImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"

#include "MyException.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/NewImageDefaults.h"
#include "Velmor/subjects/NewObjectId.h"

#include <algorithm>

using mzrImage::IBitmap;

namespace {

constexpr char kSource[] = "DocumentImages";
constexpr std::int32_t kMaxFineRotation = 359;

// Runs its function when the scope ends, also by an exception.
template <class F>
class ScopeExit
{
public:
    // The callers pass lambdas that capture by reference, so the object must be declared after the
    // variables its function uses; it is then destroyed before them.
    explicit ScopeExit(F f) : m_F(std::move(f)) {}
    ~ScopeExit() { m_F(); }
    // A copy would run the function a second time.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_F;
};

void SetFlag(ImageRecord& record, std::uint32_t flag, bool on)
{
    record.flags = on ? (record.flags | flag) : (record.flags & ~flag);
}

void ApplyNewImageDefaults(ImageRecord& record)
{
    const NewImageDefaults& defaults = GetNewImageDefaults();
    record.cropScale = defaults.cropScale;
    record.correction = defaults.correction;
    record.chromaKey = defaults.chromaKey;
}

} // namespace

// --- adding, replacing, removing and renumbering

std::uint32_t JobImages::ImagePosition(const std::string& id) const
{
    // Gives the place in the list, counted from 0, which SetAt takes. It is looked up by id
    // because in an indexed job the numbers may have gaps, so the place does not follow from the
    // number.
    for (std::int32_t i = 0; i < m_Images.GetCount(); ++i)
        if (m_Images.GetAt(std::uint32_t(i)).id == id)
            return std::uint32_t(i);
    THROW_MY_EXCEPTION_AT(E_INVALIDARG, "ImagesList", 0);
}

// An empty id asks for a blank image: the record gets a fresh id and the blank flag. Otherwise the
// id is that of pixels already stored, and the record takes it over so that the two belong
// together.
ImageRecord JobImages::MakeNewImageRecord(std::int32_t number, const std::string& id,
                                          const std::string& path, bool linked,
                                          const ImageImportProcessing& processing) const
{
    ImageRecord record;
    record.id = id.empty() ? NewObjectIdString() : id;
    record.number = number;
    record.file = path;
    record.flags = ImageRecord::FlagAdded | (id.empty() ? ImageRecord::FlagBlank : 0u);
    ApplyNewImageDefaults(record);
    if (linked) {
        record.flags |= ImageRecord::FlagFileLinked;
        record.SetImportProcessing(processing);
    }
    return record;
}

// Stored pixels were processed as they were stored, so the record keeps no
// processing to apply to them again; a linked file is processed whenever it is
// read.
void JobImages::ReplaceImagePixels(ImageRecord& record, const std::string& id, bool linked,
                                   const ImageImportProcessing& processing)
{
    // The old pixels go only once the new ones are in their place.
    if (id.empty())
        DestroyImageStorage(record.id);
    else
        SwapInImageStorage(record.id, id);
    // The record had a life before this, so both flags are cleared as well as set: a blank image
    // that gets pixels must lose its blank flag, and a linked one that gets stored pixels its link
    // flag.
    SetFlag(record, ImageRecord::FlagBlank, id.empty());
    SetFlag(record, ImageRecord::FlagFileLinked, linked);
    ApplyNewImageDefaults(record);
    if (linked)
        record.SetImportProcessing(processing);
    else
        record.ClearImportProcessing();
}

// A storage that no record names is only room taken in the file, and the job
// is whole without it: one that cannot be destroyed now is pruned when the
// job is compacted.
void JobImages::DestroyStorageOfNoImage(const std::string& id) noexcept
{
    try {
        DestroyImageStorage(id);
    } catch (const std::exception&) {
    }
}

// Stores the pixels first and makes the record afterwards, so that no record names pixels that
// failed to be stored. If the placing fails, PlaceImportedImageOrDestroy takes the storage away
// again.
void JobImages::ImportImageFile(std::int32_t number, IBitmap* bitmap, const std::string& path,
                                bool linked, const ImageImportProcessing& processing)
{
    // An indexed job files its images by number, so an import without a positive one is passed
    // over silently. In other jobs the number is not used, and the import flags decide the place.
    if (m_Doc.HasIndexedImages() && number <= 0)
        return;
    if (!bitmap)
        THROW_MY_EXCEPTION_AT(E_POINTER, kSource, 0);
    // The former state is put back rather than false, so that an import made inside a longer busy
    // operation does not end the busy state of that operation.
    const bool wasBusy = m_Doc.IsBusy();
    m_Doc.SetBusy(true);
    ScopeExit restore([&] { m_Doc.SetBusy(wasBusy); });
    const StoredImageRef stored = StoreNewImage(bitmap, linked, processing);
    PlaceImportedImageOrDestroy(number, stored.id, path, linked, processing);
}

// The same course as ImportImageFile for bitmaps made beforehand: they are stored under an id made
// here, and the record is placed after that.
void JobImages::ImportPreparedImage(std::int32_t number, const PreparedImageBitmaps& prepared,
                                    const std::string& path, bool linked,
                                    const ImageImportProcessing& processing)
{
    if (m_Doc.HasIndexedImages() && number <= 0)
        return;
    if (!prepared.draft || prepared.draftStream.empty())
        THROW_MY_EXCEPTION_AT(E_POINTER, kSource, 0);
    const bool wasBusy = m_Doc.IsBusy();
    m_Doc.SetBusy(true);
    ScopeExit restore([&] { m_Doc.SetBusy(wasBusy); });
    const std::string id = NewObjectIdString();
    StorePreparedBitmaps(id, prepared);
    PlaceImportedImageOrDestroy(number, id, path, linked, processing);
}

// The common last step of both imports. The storage under the id must exist already, and it stays
// if a record names it by the time of the failure.
void JobImages::PlaceImportedImageOrDestroy(std::int32_t number, const std::string& id,
                                            const std::string& path, bool linked,
                                            const ImageImportProcessing& processing)
{
    try {
        if (m_Doc.HasIndexedImages())
            AddOrReplaceImage(number, id, path, linked, processing);
        else
            PlaceImportedImage(id, path, linked, processing);
    } catch (...) {
        // A storage that no record names would only take room in the file;
        // the first failure is the one reported.
        if (!m_Images.HasId(id))
            DestroyStorageOfNoImage(id);
        throw;
    }
}

// Carries the shared import flags from one image of an import to the next. The position counts
// from 0 and is worked on as a copy; mode and position are written after the image is in place, so
// a failed insertion or replacement leaves both as they were.
void JobImages::PlaceImportedImage(const std::string& id, const std::string& path, bool linked,
                                   const ImageImportProcessing& processing)
{
    ImportFlags& flags = GetImportFlags();
    std::int32_t position = flags.position;
    switch (flags.mode) {
    case ImportFlags::Insert:
        if (flags.reverse) {
            // Each image goes in front of the one before it, so files A, B, C end up as C, B, A.
            // The position is not needed for this and stays.
            InsertImage(0, id, path, linked, processing);
        } else {
            // No position, or one past the end (left by another job or by
            // removals): the images go to the end in the order they come.
            if (position < 0 || position > m_Images.GetCount())
                position = m_Images.GetCount();
            // With position 2 in a job of five images, the new image becomes number 3 and the
            // position moves to 3, so the next one follows directly behind it.
            InsertImage(position, id, path, linked, processing);
            ++position;
        }
        break;
    case ImportFlags::Replace:
        if (position < 0 || position >= m_Images.GetCount()) {
            // Nothing to replace there (no position, or one left by another
            // job or by removals): as when replacing runs past the last
            // image, the mode returns to the end and the image is kept.
            InsertImage(flags.reverse ? 0 : -1, id, path, linked, processing);
            flags.mode = ImportFlags::ToEnd;
            position = -1;
            break;
        }
        // Going forward from position 1 in a job of three images, the second and third are
        // replaced; the position then reaches 3, the count, and the mode turns to the end, so a
        // further image is added and not lost.
        ReplaceImageAtIndex(position, id, path, linked, processing);
        if (flags.reverse) {
            // In reverse the run ends at the first image: once place 0 has been replaced, there is
            // none before it to go on with.
            if (position == 0) {
                position = -1;
                flags.mode = ImportFlags::ToEnd;
            } else {
                --position;
            }
        } else if (++position == m_Images.GetCount()) {
            position = -1;
            flags.mode = ImportFlags::ToEnd;
        }
        break;
    default:
        // Adding to the end leaves the position alone; in reverse order the images go to the front
        // instead.
        InsertImage(flags.reverse ? 0 : -1, id, path, linked, processing);
        break;
    }
    flags.position = position;
}

// Places an image in an indexed job, where the number is the key: a number in use has its pixels
// replaced, and a free one gets a new record. No other image is renumbered.
void JobImages::AddOrReplaceImage(std::int32_t number, const std::string& id,
                                  const std::string& path, bool linked,
                                  const ImageImportProcessing& processing)
{
    if (m_Images.HasNumber(number)) {
        // Changed as a copy and written back with SetAt, so the listed record stays as it was if
        // replacing the pixels fails. The image keeps its own id; the id passed in names just the
        // new pixels, which are swapped into the image's storage.
        ImageRecord record = m_Images.FindByNumber(number);
        const std::uint32_t position = ImagePosition(record.id);
        ReplaceImagePixels(record, id, linked, processing);
        m_Images.SetAt(position, record);
        // The cached picture shows the old pixels. With it gone, the next GetImageBitmap reads the
        // new draft.
        m_ImageCache.Remove(record.id);
        m_Doc.FireDocumentEvent(ImageReplacedEvent(record.id, record.number));
    } else {
        const ImageRecord record = MakeNewImageRecord(number, id, path, linked, processing);
        m_Images.Add(record);
        m_Doc.FireDocumentEvent(ImageAddedEvent(record.id, number, GetImportFlags().follow != 0));
    }
    m_Doc.SetModifiedFlag();
}

// The index counts from 0, and -1 stands for the end. The new image gets the number index + 1, and
// the images from that place on move up by one. The list must be in number order for this to hold.
void JobImages::InsertImage(std::int32_t index, const std::string& id, const std::string& path,
                            bool linked, const ImageImportProcessing& processing)
{
    const std::int32_t count = m_Images.GetCount();
    if (index == -1)
        index = count;
    if (index < 0 || index > count)
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 0);
    // Made first, so that a failure leaves the numbers as they were.
    const ImageRecord record = MakeNewImageRecord(index + 1, id, path, linked, processing);
    // Goes from the last image down, so that no two images share a number on the way. Inserting at
    // index 1 among three images turns 3 into 4, then 2 into 3, which leaves 2 free for the new
    // one.
    for (std::int32_t i = count - 1; i >= index; --i) {
        ImageRecord moved = m_Images.GetAt(std::uint32_t(i));
        ++moved.number;
        m_Images.SetAt(std::uint32_t(i), moved);
    }
    m_Images.Add(record);
    m_Doc.FireDocumentEvent(ImageAddedEvent(record.id, index + 1, GetImportFlags().follow != 0));
    m_Doc.SetModifiedFlag();
}

// Gives the image at this place new pixels, path and defaults while its id and number stay, so
// whatever refers to it by id still finds it. The number is taken as index + 1, which suits jobs
// numbered without gaps.
void JobImages::ReplaceImageAtIndex(std::int32_t index, const std::string& id,
                                    const std::string& path, bool linked,
                                    const ImageImportProcessing& processing)
{
    ImageRecord record = m_Images.FindByNumber(index + 1);
    const std::uint32_t position = ImagePosition(record.id);
    record.flags |= ImageRecord::FlagAdded;
    ReplaceImagePixels(record, id, linked, processing);
    record.file = path;
    m_Images.SetAt(position, record);
    m_ImageCache.Remove(record.id);
    m_Doc.FireDocumentEvent(ImageReplacedEvent(record.id, index + 1));
    m_Doc.SetModifiedFlag();
}

// Copies the storage under a new id, places a record for it, then carries the settings over
// through the setters, which tell the cache and fire the events. Returns the new id, or an empty
// string for a blank image, which has no pixels to copy.
std::string JobImages::DuplicateImage(const std::string& id, bool copyDetails)
{
    // A copy, not a reference: the list gets a new record below while the source's settings are
    // still to be read.
    const ImageRecord source = m_Images.FindById(id);
    if (source.flags & ImageRecord::FlagBlank)
        return {};
    // The stop event is tied to the scope, so that listeners get it for each start, also when the
    // copying fails.
    m_Doc.FireDocumentEvent(ImageImportStartEvent());
    ScopeExit stop([&] { m_Doc.FireDocumentEvent(ImageImportStopEvent()); });
    const ImageImportProcessing processing = source.GetImportProcessing();
    const std::string copy = NewObjectIdString();
    CopyImageStorage(copy, id);
    try {
        (void)ReadImageBitmap(copy, false);
        // An indexed job gives the copy the number after that of the last image in the list.
        // Elsewhere the source's number serves as the index: image 3 sits at index 2, so index 3
        // puts the copy right behind it as number 4.
        if (m_Doc.HasIndexedImages())
            AddOrReplaceImage(m_Images.GetAt(std::uint32_t(m_Images.GetCount() - 1)).number + 1,
                              copy, source.file, source.IsFileLinked(), processing);
        else
            InsertImage(source.number, copy, source.file, source.IsFileLinked(), processing);
    } catch (...) {
        // A failure can come after the record was added, for instance from an event; the record
        // then needs its storage, so it is left in place.
        if (!m_Images.HasId(copy))
            DestroyStorageOfNoImage(copy);
        throw;
    }
    // The copied pixels are the source's as stored, so the copy is processed
    // as the source is (a stored image's quarter turns live in its processing).
    ImageRecord& made = m_Images.FindById(copy);
    made.flags |= ImageRecord::FlagDuplicate;
    made.CopyImportProcessing(source);
    // The caller's choice covers the values and details alone; the settings that shape the picture
    // are copied in either case.
    if (copyDetails) {
        SetImageValues(copy, source.values);
        SetImageDetails(copy, source.details);
    }
    SetImageCropScale(copy, GetImageCropScale(id));
    SetImageColorCorrection(copy, source.correction);
    SetImageChromaKey(copy, source.chromaKey);
    // This adds to the rotation the new record already has, and the sum is what the copy ends up
    // with.
    AddImageRotation(copy, source.rotation);
    // The link and the flag are copied separately, because an image may keep a linked mask while
    // its use is switched off. The background is treated the same way.
    if (const std::string mask = GetImageMaskId(id); !mask.empty())
        SetImageMask(copy, mask);
    if (source.flags & ImageRecord::FlagUsesMask)
        SetImageHasMask(copy, true);
    if (const std::string background = GetImageBackgroundId(id); !background.empty())
        SetImageBackground(copy, background);
    if (source.flags & ImageRecord::FlagUsesBackground)
        SetImageHasBackground(copy, true);
    return copy;
}

// Takes the image out of the groups and links before its record goes. The numbers of the other
// images are not closed up here; RemoveImages does that once for the whole set.
void JobImages::RemoveImage(const std::string& id)
{
    // Taken now because the removed event needs the number after the record is gone.
    const std::int32_t number = m_Images.FindById(id).number;
    // Fired while the record still exists, so listeners can look the image up by its id one last
    // time.
    m_Doc.FireDocumentEvent(ImageRemovingEvent(id, number));
    m_Doc.RemoveImageFromGroups(id);
    m_MaskLinks.UnlinkMember(id);
    m_BackgroundLinks.UnlinkMember(id);
    m_Images.Remove(id);
    // The record is gone, so the removal goes on whatever happens to the
    // storage.
    DestroyStorageOfNoImage(id);
    m_ImageCache.Remove(id);
    m_Doc.FireDocumentEvent(ImageRemovedEvent(id, number));
    m_Doc.SetModifiedFlag();
}

void JobImages::RemoveImages(const std::vector<std::string>& ids)
{
    // The images removed before a failure leave no gap in the numbers.
    try {
        for (const std::string& id : ids)
            RemoveImage(id);
    } catch (...) {
        // Renumbers what is left before the failure goes on to the caller.
        RenumberAfterRemove();
        throw;
    }
    RenumberAfterRemove();
}

// Gives each image the number of its place plus one, and returns how many of the first count
// places changed. With numbers 1, 3, 4 and a count of 2, the images become 1, 2, 3 and the result
// is 1, since the third place lies beyond the count.
std::int32_t JobImages::RenumberImages(std::int32_t count)
{
    std::int32_t changed = 0;
    for (std::int32_t i = 0; i < m_Images.GetCount(); ++i) {
        // An image whose number is right already gets no event, and if this holds for the whole
        // list the document is not marked as modified.
        if (m_Images.GetAt(std::uint32_t(i)).number == i + 1)
            continue;
        ImageRecord record = m_Images.GetAt(std::uint32_t(i));
        record.number = i + 1;
        m_Images.SetAt(std::uint32_t(i), record);
        m_Doc.FireDocumentEvent(ImageChangedEvent(record.id, i + 1));
        if (i < count)
            ++changed;
        m_Doc.SetModifiedFlag();
    }
    return changed;
}

// The position keeps pointing at the same image: it becomes the count of the
// images left before it, told by their numbers from before the removal.
// (Subtracting the renumbered images below the position would count the
// images that follow a removed one too, and move it far back.)
void JobImages::RenumberAfterRemove()
{
    // In an indexed job the numbers identify the images, so a removal leaves its gap.
    if (m_Doc.HasIndexedImages())
        return;
    ImportFlags& flags = GetImportFlags();
    // Must be counted before RenumberImages overwrites the old numbers. With five images and
    // position 3, which is image 4, removing image 2 leaves 1, 3, 4, 5; two of these are at most
    // 3, so the position becomes 2, where the former image 4 now stands.
    std::int32_t before = 0;
    for (std::int32_t i = 0; i < m_Images.GetCount(); ++i)
        if (m_Images.GetAt(std::uint32_t(i)).number <= flags.position)
            ++before;
    RenumberImages(flags.position);
    // A position of 0 stays at the front, and -1 goes on meaning that there is none.
    if (flags.position > 0)
        flags.position = before;
}

SharedStringVector JobImages::GetImageIds() const
{
    SharedStringVector ids;
    std::vector<std::string>& list = ids.MakeUnique();
    for (std::int32_t i = 0; i < m_Images.GetCount(); ++i)
        list.push_back(m_Images.GetAt(std::uint32_t(i)).id);
    return ids;
}

// --- lookups

std::int32_t JobImages::GetImageNumber(const std::string& id) const
{
    // An unknown id gives 0, which no image numbered from its place can have. The lookups that
    // return a number, id, path or file name test for the image first in this way; the flag and
    // setting getters below go straight to the record.
    return m_Images.HasId(id) ? m_Images.FindById(id).number : 0;
}

std::string JobImages::GetImageIdByNumber(std::int32_t number) const
{
    return m_Images.HasNumber(number) ? m_Images.FindByNumber(number).id : std::string();
}

std::string JobImages::GetImageFilePath(const std::string& id) const
{
    return m_Images.HasId(id) ? m_Images.FindById(id).file : std::string();
}

std::string JobImages::GetImageFileName(const std::string& id, bool withExtension) const
{
    if (!m_Images.HasId(id))
        return {};
    const ImageRecord& record = m_Images.FindById(id);
    return withExtension ? record.GetFileNameKey() : record.GetFileTitleKey();
}

bool JobImages::IsImageBlank(const std::string& id) const
{
    return (m_Images.FindById(id).flags & ImageRecord::FlagBlank) != 0;
}

bool JobImages::IsImageFileLinked(const std::string& id) const
{
    return m_Images.FindById(id).IsFileLinked();
}

bool JobImages::IsImageOff(const std::string& id) const
{
    return (m_Images.FindById(id).flags & ImageRecord::FlagOff) != 0;
}

bool JobImages::IsImageTagged(const std::string& id) const
{
    return (m_Images.FindById(id).flags & ImageRecord::FlagTagged) != 0;
}

bool JobImages::ImageHasMask(const std::string& id) const
{
    return (m_Images.FindById(id).flags & ImageRecord::FlagUsesMask) != 0;
}

bool JobImages::ImageHasBackground(const std::string& id) const
{
    return (m_Images.FindById(id).flags & ImageRecord::FlagUsesBackground) != 0;
}

// The folder links are kept by the subjects, not in the image record: an image counts as a folder
// image as soon as it has one link there.
bool JobImages::IsFolderImage(const std::string& id) const
{
    return !m_Doc.Subjects().GetFolderImageLinks().GetFirst(id).empty();
}

// While the document's trim is on, its aspect ratio takes the place of the image's own in the
// returned copy. The record is not touched, so the image's own ratio is back when the trim is
// switched off.
CropScale JobImages::GetImageCropScale(const std::string& id) const
{
    CropScale cropScale = m_Images.FindById(id).cropScale;
    if (const AspectTrim& trim = m_Doc.GetAspectRatios().m_Trim; trim.m_On) {
        cropScale.fixedAspect = true;
        cropScale.aspectWidth = trim.m_Width;
        cropScale.aspectHeight = trim.m_Height;
    }
    return cropScale;
}

ColorCorrectionValues JobImages::GetImageColorCorrection(const std::string& id) const
{
    return m_Images.FindById(id).correction;
}

ChromaKey JobImages::GetImageChromaKey(const std::string& id) const
{
    return m_Images.FindById(id).chromaKey;
}

std::int32_t JobImages::GetImageRotation(const std::string& id) const
{
    return m_Images.FindById(id).rotation;
}

ImageImportProcessing JobImages::GetImageImportProcessing(const std::string& id) const
{
    return m_Images.FindById(id).GetImportProcessing();
}

DetailValues JobImages::GetImageValues(const std::string& id) const
{
    return m_Images.FindById(id).values;
}

Variant JobImages::GetImageValue(const std::string& id, const std::string& field) const
{
    return m_Images.FindById(id).values.GetValue(field);
}

DetailsData JobImages::GetImageDetails(const std::string& id) const
{
    return m_Images.FindById(id).details;
}

// In the link table the mask is the owner and the image the member. The id is returned whether or
// not the image uses its mask at present; ImageHasMask tells that. An empty string means no mask
// is linked.
std::string JobImages::GetImageMaskId(const std::string& id) const
{
    return m_MaskLinks.GetOwner(id);
}

std::string JobImages::GetImageBackgroundId(const std::string& id) const
{
    return m_BackgroundLinks.GetOwner(id);
}

// --- setters

void JobImages::SetImageCropScale(const std::string& id, const CropScale& cropScale)
{
    // The cache is not told, unlike in the three setters that follow: crop and scale are not among
    // the settings handed to it with a draft.
    m_Images.FindById(id).cropScale = cropScale;
    m_Doc.FireDocumentEvent(ImageCropScaleChangeEvent(id));
    m_Doc.SetModifiedFlag();
}

void JobImages::SetImageColorCorrection(const std::string& id,
                                        const ColorCorrectionValues& correction)
{
    // The record and the cache each hold the correction, so both must be changed together;
    // otherwise a picture already in the cache would go on showing the old one.
    m_Images.FindById(id).correction = correction;
    m_ImageCache.SetColorCorrection(id, correction);
    m_Doc.FireDocumentEvent(ImageColorCorrectChangeEvent(id));
    m_Doc.SetModifiedFlag();
}

void JobImages::SetImageChromaKey(const std::string& id, const ChromaKey& key)
{
    ImageRecord& record = m_Images.FindById(id);
    // Setting the same key again would otherwise put a step into the undo ring that changes
    // nothing.
    if (record.chromaKey == key)
        return;
    // Must come before the assignment, as the old key is read from the record here.
    m_ChromaUndo.Record(id, record.chromaKey, key);
    record.chromaKey = key;
    m_ImageCache.SetChromaKey(id, key);
    m_Doc.FireDocumentEvent(ImageChromaKeyChangeEvent(id));
    m_Doc.SetModifiedFlag();
}

// Held to -359..359 tenths: a remainder by 360 would turn 36 degrees into 0.
void JobImages::AddImageRotation(const std::string& id, std::int32_t delta)
{
    ImageRecord& record = m_Images.FindById(id);
    // Added in 64 bits, so that a large delta cannot overflow before the clamp. A rotation of 300
    // with a delta of 100 gives 400 and is held at 359.
    const std::int64_t sum = std::int64_t(record.rotation) + delta;
    record.rotation =
        std::int32_t(std::clamp<std::int64_t>(sum, -kMaxFineRotation, kMaxFineRotation));
    m_ImageCache.SetRotation(id, record.rotation);
    m_Doc.FireDocumentEvent(ImageRotationChangeEvent(id));
    m_Doc.SetModifiedFlag();
}

namespace {

// Sets or clears the flag; true when it changed.
bool ChangeFlag(ImageRecord& record, std::uint32_t flag, bool on)
{
    // The setters below return on false, so that setting a flag to what it is already neither
    // fires an event nor marks the document as modified.
    if (((record.flags & flag) != 0) == on)
        return false;
    SetFlag(record, flag, on);
    return true;
}

} // namespace

void JobImages::SetImageOff(const std::string& id, bool off)
{
    ImageRecord& record = m_Images.FindById(id);
    if (!ChangeFlag(record, ImageRecord::FlagOff, off))
        return;
    m_Doc.FireDocumentEvent(ImageStatusEvent(id, record.number));
    m_Doc.SetModifiedFlag();
}

void JobImages::SetImageTagged(const std::string& id, bool tagged)
{
    ImageRecord& record = m_Images.FindById(id);
    if (!ChangeFlag(record, ImageRecord::FlagTagged, tagged))
        return;
    m_Doc.FireDocumentEvent(ImageStatusEvent(id, record.number));
    m_Doc.SetModifiedFlag();
}

// Switches the use of the mask and leaves the link alone, so the same mask is there when it is
// switched on again.
void JobImages::SetImageHasMask(const std::string& id, bool has)
{
    ImageRecord& record = m_Images.FindById(id);
    if (!ChangeFlag(record, ImageRecord::FlagUsesMask, has))
        return;
    m_Doc.FireDocumentEvent(ImageChangedEvent(id, record.number));
    m_Doc.SetModifiedFlag();
}

void JobImages::SetImageHasBackground(const std::string& id, bool has)
{
    ImageRecord& record = m_Images.FindById(id);
    if (!ChangeFlag(record, ImageRecord::FlagUsesBackground, has))
        return;
    m_Doc.FireDocumentEvent(ImageChangedEvent(id, record.number));
    m_Doc.SetModifiedFlag();
}

// The old link is undone first, so that the image does not belong to two masks at once. Whether
// the mask is used is a separate matter, set by SetImageHasMask.
void JobImages::SetImageMask(const std::string& id, const std::string& mask)
{
    const std::int32_t number = m_Images.FindById(id).number;
    m_MaskLinks.UnlinkMember(id);
    m_MaskLinks.Link(id, mask);
    m_Doc.FireDocumentEvent(ImageChangedEvent(id, number));
    m_Doc.SetModifiedFlag();
}

void JobImages::SetImageBackground(const std::string& id, const std::string& background)
{
    const std::int32_t number = m_Images.FindById(id).number;
    m_BackgroundLinks.UnlinkMember(id);
    m_BackgroundLinks.Link(id, background);
    m_Doc.FireDocumentEvent(ImageChangedEvent(id, number));
    m_Doc.SetModifiedFlag();
}

// Fires the event and marks the document even when the values are equal to the old ones; no
// comparison is made.
void JobImages::SetImageValues(const std::string& id, const DetailValues& values)
{
    ImageRecord& record = m_Images.FindById(id);
    record.values = values;
    m_Doc.FireDocumentEvent(ImageChangedEvent(id, record.number));
    m_Doc.SetModifiedFlag();
}

void JobImages::SetImageDetails(const std::string& id, const DetailsData& details)
{
    ImageRecord& record = m_Images.FindById(id);
    record.details = details;
    m_Doc.FireDocumentEvent(ImageChangedEvent(id, record.number));
    m_Doc.SetModifiedFlag();
}

// --- selection requests

bool JobImages::SelectImage(const std::string& id)
{
    // No selection is stored here: the event asks the listeners to select the image, and true
    // means that the request went out, not that a window followed it.
    if (!m_Images.HasId(id))
        return false;
    m_Doc.FireDocumentEvent(ImageSelectEvent(id));
    return true;
}

bool JobImages::SelectImageByNumber(std::int32_t number)
{
    return m_Images.HasNumber(number) && SelectImage(m_Images.FindByNumber(number).id);
}

// Sends one event with the ids of all the matches, rather than one for each image, and returns how
// many there were. Without a match no event is sent, so a current selection is left alone.
std::int32_t JobImages::SelectImagesByFileName(const std::string& text)
{
    if (!m_Images.HasFileName(text))
        return 0;
    SharedStringVector ids = m_Images.FindByFileName(text);
    // Counted before the ids are moved into the event, after which the vector can no longer be
    // relied on to hold them.
    const auto count = std::int32_t(ids.GetCount());
    m_Doc.FireDocumentEvent(ImageSelectEvent(std::move(ids)));
    return count;
}
