#pragma once
// One pass of editing pictures in the external image editor that the options
// name: the files to edit (image files on disk, or bitmaps written to private
// temporary TIFF files), the editor started once on all of them, a wait
// until the user says they are done, and the files that changed read back.
//
// The editor is started with an argument list, never through a shell, so a
// path cannot add arguments. Temporary copies live in a folder only the user
// can enter and are deleted with the object. A change is seen by the file's
// modification time or size.
#include "engine/Bitmap.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;

// The wait while the editor runs: shows the user that the program waits and
// returns when the user chooses to continue, keeping the program responsive
// (the event loop runs). The images windows give one.
class IEditImageWait
{
public:
    virtual ~IEditImageWait() = default;
    virtual void WaitForContinue() = 0;
};

class CEditImage
{
public:
    struct FileStatus
    {
        bool exists = false;
        QDateTime modified;
        std::int64_t size = 0;
        friend bool operator==(const FileStatus&, const FileStatus&) = default;
    };
    struct Entry
    {
        bool temporary = false;
        std::string path;
        FileStatus before;
        FileStatus after;
    };

    CEditImage();
    // Deletes the temporary copies; files added with AddFile stay.
    ~CEditImage();
    CEditImage(const CEditImage&) = delete;
    CEditImage& operator=(const CEditImage&) = delete;

    void AddFile(const std::string& path);
    // Writes the bitmap as TIFF to a new private temporary file. When no
    // temporary file can be had or written, the entry keeps an empty path,
    // false is answered and *reason (when given) says why, in the program's
    // own words where it has them.
    bool AddBitmap(mzrImage::IBitmap* bitmap, std::string* reason = nullptr);
    // Starts the editor of the options on every entry's file and waits for
    // the user. False, after telling the user, when the editor could not be
    // started (or none is set).
    bool Run(IEditImageWait& wait);
    // The file of the entry read anew (24-bit pixels) when it changed during
    // Run, the engine's progress going to events if any; none when it did
    // not change or cannot be read.
    ComPtr<mzrImage::IBitmap> GetChangedBitmap(std::size_t index,
                                               mzrImage::IBitmapEvents* events = nullptr) const;
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

    // Starts editor with the arguments in folder (empty: the editor's own
    // folder) without waiting for it. False with the system's reason in
    // *error when it could not be started.
    static bool StartEditor(const std::string& editor, const std::vector<std::string>& arguments,
                            const std::string& folder, std::string* error);
    static FileStatus GetFileStatus(const std::string& path);

private:
    std::vector<Entry> m_Entries;
    std::unique_ptr<QTemporaryDir> m_TempDir;
};

// Whether the options name an editor.
bool IsImageEditorConfigured();
