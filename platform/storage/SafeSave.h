#pragma once
// Replacing a file safely: the new content is written to a temporary file in
// the target's folder and renamed over the target only once it is complete
// and synced, so a kill, a full disk or a failing write at any moment leaves
// the old file as it was and never a half file under the final name.
//
//     storage::SafeSave save(target);
//     if (int err = save.Open()) ...;          // refuses a target that is no regular file
//     write(save.Fd(), ...);                   // or reopen save.TempPath()
//     if (int err = save.Commit()) ...;        // sync, rename, sync the folder
//
// A SafeSave that is destroyed without a successful Commit removes its
// temporary file. Errors are errno values.
#include <string>

namespace storage {

// 0 when `target` is missing or a regular file (a symbolic link counts as what
// it points to); EISDIR for a folder, EINVAL for a device, pipe or socket.
int CheckReplaceable(const std::string& target);

// Syncs a folder, so that a rename inside it survives a power cut.
int SyncFolder(const std::string& folder);

// The folder part of a path ("." for a bare name).
std::string FolderOfPath(const std::string& path);

// Replaces target with a whole copy of source through a SafeSave: on any
// failure target stays as it was. Source must be a regular file (EISDIR,
// EINVAL otherwise); source and target may be the same file.
int CopyReplacing(const std::string& source, const std::string& target);

class SafeSave
{
public:
    explicit SafeSave(std::string target);
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    // Checks the target and creates the temporary file beside it, open for
    // writing, with the target's permissions (a new file gets the usual
    // 0666 less the umask).
    int Open();
    int Fd() const { return m_Fd; }
    const std::string& TempPath() const { return m_Temp; }
    const std::string& Target() const { return m_Target; }

    // Syncs and closes the temporary file, renames it over the target and
    // syncs the folder. On failure the temporary file is removed and the
    // target is untouched.
    int Commit();
    // Closes and removes the temporary file; the target is untouched.
    void Discard();

private:
    std::string m_Target;
    std::string m_Temp;
    int m_Fd = -1;
};

} // namespace storage
