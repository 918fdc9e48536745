#pragma once
// Keeps the design library (DesignLibrary.h) in step with the template
// folders. The job document says where templates come from when a job is
// made or opened; the settings load and save start and stop the folder
// watch; the Options dialog asks for a refresh. A scan walks the folders,
// reads only the header of files that are new or have a new last-write time,
// lets the group templates into the library and fires DesignsChange on the
// application's events when anything changed.
//
// The folder watch runs on its own thread and only posts a notice to the
// receiver window (the main frame); the window's handler coalesces a burst of
// notices into one incremental rescan. Everything else runs on the UI thread.
//
// Relative folder names in the lists are taken from the parent of the
// program's folder; the process's current folder is never changed.
#include <QEvent>

#include <cstdint>
#include <string>
#include <vector>

class QObject;

// Sources of mode 1: the templates folder (may be empty) and the search-path
// list "Designs". Rescans fully unless mode 1 has this folder already
// (compared with case).
void SetDesignsFolder(const std::string& templatesFolder);
// Sources of mode 2: a workspace's folders (one text, TAB between the
// folders, double quotes around a folder that holds a TAB) and the templates
// folder. Unchanged when mode 2 has the same name and list (without regard
// to case) and the same folder (with case).
void SetDesignsSources(const std::string& workspaceName, const std::string& folderList,
                       const std::string& templatesFolder);
// The sources last given: mode 0 none yet, 1 a templates folder with the
// "Designs" list, 2 a workspace's list (name and list empty in mode 1).
struct DesignsSources
{
    std::int32_t mode = 0;
    std::string workspaceName;
    std::string folderList;
    std::string templatesFolder;
};
DesignsSources GetDesignsSources();
// The template files (".hgt") of the sources that the last rescan could not
// read (damaged, or no template file), by path.
std::vector<std::string> GetUnreadableDesignFiles();
// The first folder of the sources that exists, as a full path (the
// templates folder, then the "Designs" list or the workspace's folders);
// empty when there is none.
std::string GetFirstDesignsFolder();
// After the search paths were changed in the Options dialog: a full rescan
// in mode 1; nothing in the other modes.
void RefreshDesignLibrary();

// Settings load and save: the watch is made at start-up and ended at exit,
// which also empties the library and forgets the sources. Before the start
// and after the end nothing is scanned; source changes are only stored.
void StartDesignsFolderWatch();
void StopDesignsFolderWatch();

// Scans the sources; full starts from nothing. True when the library changed.
// False without scanning when the watch has not been started.
bool RescanDesignLibrary(bool full);

// The notice that something changed in a watched folder, posted to the
// receiver (the main frame, while it exists).
inline constexpr QEvent::Type DesignsFolderChangedEvent = QEvent::Type(QEvent::User + 5);
// Sets the receiver (null for none); notices still queued for the former one
// are dropped.
void SetDesignsFolderNoticeReceiver(QObject* receiver);
// Forgets receiver when it is the current one.
void ForgetDesignsFolderNoticeReceiver(QObject* receiver);
// The watcher's callback: posts one notice to the receiver, if any. Any
// thread.
void PostDesignsFolderChanged(std::uint32_t unused = 0);
// The receiver's handler of one notice: when a further notice arrives within
// 50 ms (or is already waiting), that one does the work; else an incremental
// rescan. Returns 0.
int OnDesignsFolderChanged();

// How many rescans ran (full and incremental) since the program started.
std::int64_t GetDesignsRescanCount();
