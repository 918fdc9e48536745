#pragma once
// The import from disk without its windows. A run reads the listed files on
// every core: each file is loaded, its subject codes are read from its tags,
// its processing is made from the settings and its EXIF orientation, and its
// preview (and whatever the owner prepares from it) is made. Finished files
// are handed to the owner's thread one at a time, in list order, each in a
// turn of its event loop; the threads wake each other for batches: the
// owner's thread once half the window is ready in order (or all the files
// left), the workers waiting for the window once half of it is handed over
// (or the owner's thread has nothing more to hand over). A file's
// picture is read only while the pictures in flight, with its own, stay
// within the run's memory budget: its size is known from the file's header.
//
// The workers never ask the user and never wait for the owner's thread. A
// file that needs an answer (missing, or a number an indexed job cannot take)
// is asked about on the owner's thread when its turn comes; Retry reads it
// again on a worker. The owner's thread waits for the workers only when it
// stops a run, and the workers then finish the file in hand and end.
#include "Velmor/images/ImageImportProcessing.h"
#include "platform/com/Unknown.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mzrImage {
struct IBitmap;
}

struct DiskImportFile
{
    std::string path;
    std::int32_t number = 0;
};

// The codes a file's tags give: the subject's code and any further ones.
struct ImportCodes
{
    std::string subject;
    std::vector<std::string> codes;
};

// Tag 37510 (user comment): items cut at ",", ";" and "&"; the first is the
// subject's code.
void ReadUserCommentCodes(const std::string& text, ImportCodes& out);
// Tag 270 (image description): "key=value;" pairs; the value of the key
// "Auxiliary" (any case) lists the subject's code (without a trailing
// "(...)") and further codes, cut at ",".
void ReadDescriptionCodes(const std::string& text, ImportCodes& out);

// The number in a file's name: its first run of digits; 0 without one.
std::int32_t FileNameNumber(const std::string& path);
// The name an imported image is given: with reference on, the full path (keep
// path) or the file name; with reference off, the file name without its
// extension.
std::string ImportedImageName(const std::string& path, bool reference, bool keepPath);

struct LoadedImportFile
{
    bool present = false;            // the file can be accessed
    ComPtr<mzrImage::IBitmap> image; // none when it could not be read
    // Why a present file gave no image: the decoder's words; empty when it
    // gave one (or its reading was not admitted).
    std::string error;
    // The decoder's words for damaged data it read past; empty for a file
    // read cleanly.
    std::string damage;
    ImportCodes codes;            // read when asked for
    std::int32_t orientation = 1; // EXIF orientation 1..8
};
// Told, once a file is opened and before its picture is read, the bytes the
// file will take while it is read (its picture's pixels at the size it is read
// at, and the file's own bytes) and, of them, the bytes of its picture that
// takes a kept pixel buffer (the whole picture, or for a read at the draft's
// size the draft-sized one); false leaves the picture unread (no image). It
// may wait.
using ImportAdmission = std::function<bool(std::size_t bytes, std::size_t picture)>;
// Reads a file at 24 bits (the largest picture of a multi-picture file) and,
// with readCodes, the codes of its tags. A non-zero draftBudget reads the
// picture straight at the size a draft of that budget has (a JPEG scaled in
// its DCT, a TIFF reduced as its strips arrive): for a job that keeps the file
// as the final and needs only the draft and the preview from it.
LoadedImportFile LoadImportFile(const std::string& path, bool readCodes,
                                std::uint32_t draftBudget = 0, const ImportAdmission& admit = {});

// The memory the pictures of a run may take at once by default: 384 MiB, or
// a quarter of the memory the machine has available when that is less.
std::size_t DefaultImportMemoryBudget();

// One file made ready for the job.
struct DiskImportResult
{
    std::string path;
    std::int32_t number = 0;
    // As read (at the draft's size, see draftBudget); none once the options'
    // prepare has made what the owner takes from it.
    ComPtr<mzrImage::IBitmap> image;
    // The picture reduced to the run's draft budget, made once from what was
    // read, before its processing; the image itself when it is within the
    // budget, and none without a budget. The preview is made from it: the
    // whole picture is gone through once, not once for each.
    ComPtr<mzrImage::IBitmap> draft;
    ComPtr<mzrImage::IBitmap> preview; // reduced and processed
    bool reference = true;
    bool keepPath = true;
    ImageImportProcessing processing; // the settings', after the EXIF orientation
    ImportCodes codes;
    std::any prepared;  // what the options' prepare made of it
    std::string damage; // as LoadedImportFile's
};

struct DiskImportOptions
{
    bool indexed = false; // the job numbers its images by index
    bool reference = true;
    bool keepPath = true;
    bool readCodes = true;            // read the subject codes from the tags
    ImageImportProcessing processing; // from the settings
    // Files read at once; 0: one per core this process may use. The workers
    // run at most twice that many files ahead of the one handed over next.
    std::int32_t threads = 0;
    // Bytes the files in flight (read or being read, and not yet handed over
    // or dropped after prepare) may take together: their pictures, their
    // drafts (counted at the draft budget) and the files' own bytes; 0: the
    // default. Idle pixel buffers kept for reuse count against what the
    // files in flight leave (TrimPixelBuffers). A
    // file whose picture would go over it waits; one file always runs, so a
    // picture larger than the budget still imports.
    std::size_t memoryBudget = 0;
    // The job's draft budget: each result's draft is made to it. With
    // reference on, the file itself is the final, so a non-zero budget reads
    // each picture only at its draft's size.
    std::uint32_t draftBudget = 0;
    // Made on the worker for each result, after its preview; may throw.
    std::function<std::any(const DiskImportResult&)> prepare;
};

class DiskImportRun
{
public:
    // Told on the owner's thread (the thread that made the run, which must
    // turn an event loop).
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // The file whose turn it is.
        virtual void OnFileStarted(std::int32_t index, std::int32_t count, const std::string& path);
        // A file that is not imported (unreadable, or skipped by an answer),
        // with the reason in words: the decoder's for an unreadable file.
        virtual void OnFileSkipped(std::int32_t index, const std::string& path,
                                   const std::string& reason);
        // A file whose data is damaged, read as far as it could be: told
        // once, before its image (OnResult), with the decoder's words.
        virtual void OnFileDamaged(std::int32_t index, const std::string& path,
                                   const std::string& reason);
        // What the owner did with an image.
        enum class Taken
        {
            Added,  // the image is in the job: the run counts it
            Failed, // adding it failed (the owner tells it): not counted
            Held,   // held until Resume
        };
        // The next image in order.
        virtual Taken OnResult(std::int32_t index, DiskImportResult& result) = 0;
        // A file handled (its image taken); the overall progress.
        virtual void OnFileDone(std::int32_t index, std::int32_t count);
        // The run ended: finished (every file handled) or stopped, with the
        // number of images added. Nothing more is told after it.
        virtual void OnEnded(bool finished, std::int32_t count) = 0;
    };

    explicit DiskImportRun(Owner& owner);
    // Stops a run still going (without telling OnEnded).
    ~DiskImportRun();
    DiskImportRun(const DiskImportRun&) = delete;
    DiskImportRun& operator=(const DiskImportRun&) = delete;

    // Starts reading; a run already going is stopped first. A run that
    // cannot start its threads ends at once as stopped with 0 images.
    void Start(std::vector<DiskImportFile> files, DiskImportOptions options);
    // Ends the run: no file is started any more, the files in hand are
    // finished and dropped with every result not yet handed over, and OnEnded
    // tells the run stopped. Nothing when no run is going.
    void Stop();
    // Hands over a held result and goes on.
    void Resume();
    bool IsRunning() const;

private:
    struct State;
    void Deliver();
    void End(bool finished);

    Owner& m_Owner;
    std::shared_ptr<State> m_State;
    bool m_Delivering = false;
    bool m_Held = false; // the owner holds the next result until Resume
};
