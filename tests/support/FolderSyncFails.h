#pragma once
// A file system whose folders cannot be synced, for as long as a scope lives.
#include "platform/storage/SafeSave.h"

#include <cerrno>
#include <string>
#include <vector>

namespace testsupport {

// While it lives, every folder sync fails with EIO (as on a file system that
// refuses it); the files noted before it, and those it leaves, are dropped.
class FolderSyncFails
{
public:
    FolderSyncFails()
    {
        storage::TakeFoldersNotSynced();
        storage::SetFolderSyncHookForTests([](const std::string&) { return EIO; });
    }
    ~FolderSyncFails()
    {
        storage::SetFolderSyncHookForTests({});
        storage::TakeFoldersNotSynced();
    }
    FolderSyncFails(const FolderSyncFails&) = delete;
    FolderSyncFails& operator=(const FolderSyncFails&) = delete;

    // The files noted so far as written whose folder could not be synced,
    // but the settings file, which a command may write too (its recent files).
    static std::vector<std::string> Noted()
    {
        std::vector<std::string> files;
        for (const storage::FolderNotSynced& note : storage::TakeFoldersNotSynced())
            if (!note.file.ends_with(".conf"))
                files.push_back(note.file);
        return files;
    }
};

} // namespace testsupport
