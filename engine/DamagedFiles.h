#pragma once
// Picture files whose data is damaged and that were read as far as they could
// be (the decoder read past what it could not, as libjpeg does with
// "Corrupt JPEG data"): the picture is used, and whoever uses it tells the
// user. A load from a file noted here (IBitmap::LoadFile and LoadFileScaled,
// NoteDamagedFile for other roads) tells two kinds of listener, on the thread
// that read the file:
// - the program's listener, once per file for the whole process (a status
//   line on screen);
// - every DamagedFileWatch alive, once per file while it lives (a print run
//   or an export that says at its end which of its files were damaged).
#include <functional>
#include <string>
#include <vector>

namespace mzrImage {

struct DamagedFile
{
    std::string path;
    std::string what; // the decoder's words
};

// Notes that the file was read past damage; nothing for empty words. Any
// thread.
void NoteDamagedFile(const std::string& path, const std::string& what);

// Told of the first note of each file in the process, on the noting thread.
using DamagedFileListener = std::function<void(const DamagedFile&)>;
// Installs the listener (empty: none) and gives the one it replaces.
DamagedFileListener SetDamagedFileListener(DamagedFileListener listener);

// Collects the files noted on any thread while it lives, each once, in the
// order first noted.
class DamagedFileWatch
{
public:
    DamagedFileWatch();
    ~DamagedFileWatch();
    DamagedFileWatch(const DamagedFileWatch&) = delete;
    DamagedFileWatch& operator=(const DamagedFileWatch&) = delete;

    std::vector<DamagedFile> Files() const;

private:
    friend void NoteDamagedFile(const std::string&, const std::string&);
    std::vector<DamagedFile> m_Files; // under the notes' lock
};

// The files as lines "path: what", at most `shown` of them, then "... and N
// more."; for a run's closing message.
std::string DamagedFileLines(const std::vector<DamagedFile>& files, std::size_t shown = 15);

} // namespace mzrImage
