/*
 * Passes each note of a damaged file to the watches that are alive and, the first time a path is
 * told, to the one installed listener. Everything shared sits in a single record behind one mutex,
 * which also guards the file lists inside the watches. A watch enters that record when constructed
 * and leaves it when destroyed, so the raw pointers listed there stay valid.
 */
#include "engine/DamagedFiles.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

namespace mzrImage {

namespace {

struct Notes
{
    std::mutex lock;
    std::set<std::string> told; // by the listener, for the process
    DamagedFileListener listener;
    std::vector<DamagedFileWatch*> watches;
};

Notes& TheNotes()
{
    // Never destroyed: a file may be read while statics go.
    static Notes* const notes = new Notes;
    return *notes;
}

} // namespace

void NoteDamagedFile(const std::string& path, const std::string& what)
{
    if (what.empty())
        return;
    Notes& notes = TheNotes();
    DamagedFileListener listener;
    {
        const std::lock_guard guard(notes.lock);
        for (DamagedFileWatch* watch : notes.watches)
            if (std::ranges::none_of(watch->m_Files,
                                     [&](const DamagedFile& file) { return file.path == path; }))
                watch->m_Files.push_back({path, what});
        // The path is remembered only if a listener is installed, so a file noted while there was
        // none is still told to a later one.
        if (notes.listener && notes.told.insert(path).second)
            listener = notes.listener;
    }
    // Outside the lock: the listener may read files itself.
    if (listener)
        listener({path, what});
}

DamagedFileListener SetDamagedFileListener(DamagedFileListener listener)
{
    Notes& notes = TheNotes();
    const std::lock_guard guard(notes.lock);
    return std::exchange(notes.listener, std::move(listener));
}

DamagedFileWatch::DamagedFileWatch()
{
    Notes& notes = TheNotes();
    const std::lock_guard guard(notes.lock);
    notes.watches.push_back(this);
}

DamagedFileWatch::~DamagedFileWatch()
{
    Notes& notes = TheNotes();
    const std::lock_guard guard(notes.lock);
    // Taking the lock first lets a note in progress finish writing to this watch before its list
    // goes away.
    std::erase(notes.watches, this);
}

std::vector<DamagedFile> DamagedFileWatch::Files() const
{
    const std::lock_guard guard(TheNotes().lock);
    return m_Files;
}

std::string DamagedFileLines(const std::vector<DamagedFile>& files, std::size_t shown)
{
    std::string text;
    for (std::size_t i = 0; i < files.size() && i < shown; ++i)
        text += (i ? "\n" : "") + files[i].path + ": " + files[i].what;
    // With 17 files and 15 shown, the last line reads "... and 2 more."
    if (files.size() > shown)
        text += "\n... and " + std::to_string(files.size() - shown) + " more.";
    return text;
}

} // namespace mzrImage
