/*
 * Lists, finds and reads colour profiles, taking them from a fixed order of folders, from a
 * property on the X root window or from a file chosen by the user. A lookup by name is classified
 * by ClassifyPath and then tried against GetColorFolders in order, so an earlier folder wins over
 * a later one. WritePrinterProfile uses the same lookup before it streams the file to its writer.
 */
#include "platform/icm/ColorServices.h"

#include "platform/icm/ColorProfilePaths.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>

namespace {

// When set, it replaces the X server query in GetDisplayProfileBytes; null brings the query back.
std::vector<std::uint8_t> (*g_DisplaySource)() = nullptr;

bool IsRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a regular file passes.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasProfileExtension(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const char* ext = name.c_str() + name.size() - 4;
    return ::strcasecmp(ext, ".icc") == 0 || ::strcasecmp(ext, ".icm") == 0;
}

} // namespace

bool IsIcmSupported()
{
    return true;
}

// Only an absolute path inside the colour folder changes. One that lies elsewhere, or is relative
// already, keeps its spelling and still gives true, because the normalising is done on a copy.
bool MakeColorProfilePathRelative(std::string& path)
{
    std::string dir = GetColorDirectory();
    ClassifyPath(dir, true, true);
    std::string copy = path;
    const int kind = ClassifyPath(copy, true, false);
    if (kind == 0) {
        errno = EINVAL;
        return false;
    }
    // The size test guards the index, and the separator test keeps a sibling folder from matching:
    // "/usr/share/color/icc/a.icc" becomes "a.icc", while "/usr/share/color/iccx/a.icc" stays.
    if (kind < 0 && copy.size() > dir.size() && copy[dir.size()] == '/' &&
        ::strncasecmp(copy.c_str(), dir.c_str(), dir.size()) == 0) {
        copy.erase(0, dir.size() + 1);
        ClassifyPath(copy, true, false);
        path = copy;
    }
    return true;
}

// The order is the search priority: system folder, user folders, then colord's. An XDG_DATA_HOME
// that is not absolute is ignored in favour of HOME.
std::vector<std::string> GetColorFolders()
{
    std::vector<std::string> folders{GetColorDirectory()};
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        folders.push_back(std::string(data) + "/icc");
    else if (home && *home)
        folders.push_back(std::string(home) + "/.local/share/icc");
    if (home && *home)
        folders.push_back(std::string(home) + "/.color/icc");
    folders.push_back("/var/lib/colord/icc");
    return folders;
}

// Results keep the folder order and are sorted by path within each folder. A file reachable by
// several paths is listed once, under the path met first.
std::vector<std::string> EnumerateColorProfiles()
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::set<std::string> seen;
    for (const std::string& folder : GetColorFolders()) {
        std::vector<std::string> files;
        std::error_code ec;
        // A folder that does not exist sets ec, so the loop is skipped and the next folder is
        // tried.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            ec);
        // An unreadable entry ends that folder's walk with what it found.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string path = it->path().string();
            if (!HasProfileExtension(path) || !IsRegularFile(path))
                continue;
            const std::string real = fs::canonical(it->path(), ec).string();
            if (ec) {
                ec.clear();
                continue;
            }
            if (seen.insert(real).second)
                files.push_back(path);
        }
        std::sort(files.begin(), files.end());
        found.insert(found.end(), files.begin(), files.end());
    }
    return found;
}

// The name "x" tries x.icc and then x.icm in one folder before moving to the next. Subfolders are
// not searched, unlike in EnumerateColorProfiles, and an absolute path gets no extension added.
// Empty when nothing matches.
std::string FindColorProfile(const std::string& name)
{
    std::string path = name;
    const int kind = ClassifyPath(path, true, false);
    if (kind == 0 || name.empty())
        return {};
    if (kind < 0)
        return IsRegularFile(path) ? path : std::string();
    std::vector<std::string> names{path};
    if (!HasProfileExtension(path))
        names = {path + ".icc", path + ".icm"};
    for (const std::string& folder : GetColorFolders())
        for (const std::string& n : names)
            if (IsRegularFile(folder + '/' + n))
                return folder + '/' + n;
    return {};
}

std::vector<std::uint8_t> GetDisplayProfileBytes()
{
    if (g_DisplaySource)
        return g_DisplaySource();
    // A connection of our own, so that this works whatever Qt's platform is.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return {};
    int screenNumber = 0;
    // xcb_connect does not return null on failure but a connection in an error state, which is why
    // xcb_disconnect below runs in both cases.
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    std::vector<std::uint8_t> bytes;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Each screen has its own root window, so this steps to the one DISPLAY names; screen 1
        // takes one step.
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        static constexpr char kAtom[] = "_ICC_PROFILE";
        // The 1 asks for an existing atom only: if the name is unknown to the server, the answer
        // is XCB_ATOM_NONE and no atom is created.
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kAtom - 1, kAtom), nullptr);
        if (it.rem && atom && atom->atom != XCB_ATOM_NONE) {
            // Profiles above kMaxProfileBytes are not read (printer profiles
            // have the same limit).
            xcb_get_property_reply_t* prop = xcb_get_property_reply(
                c,
                xcb_get_property(c, 0, it.data->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                 kMaxProfileBytes / 4),
                nullptr);
            // The request counts its length in 4-byte units. Bytes left over mean the profile
            // exceeded the limit, and it is dropped whole rather than returned cut short.
            if (prop && prop->format == 8 && prop->bytes_after == 0) {
                const auto* p = static_cast<const std::uint8_t*>(xcb_get_property_value(prop));
                bytes.assign(p, p + xcb_get_property_value_length(prop));
            }
            // Replies are allocated with malloc and belong to the caller; free accepts the null of
            // a failed request.
            std::free(prop);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return bytes;
}

void SetDisplayProfileSourceForTesting(std::vector<std::uint8_t> (*source)())
{
    g_DisplaySource = source;
}

HRESULT WritePrinterProfile(const std::string& name, ProfileWriter& writer)
{
    if (name.empty())
        return HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE);
    // FindColorProfile answers an invalid path and a missing file alike with an empty string, so
    // the path is classified first to tell EINVAL from ENOENT.
    std::string check = name;
    if (ClassifyPath(check, false, false) == 0)
        return HResultFromErrno(EINVAL);
    const std::string path = FindColorProfile(name);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return HResultFromErrno(path.empty() ? ENOENT : errno);
    struct stat st
    {
    };
    HRESULT hr = S_OK;
    // Checking the open descriptor rather than the path ensures that the file examined is the one
    // read.
    if (::fstat(fd, &st) != 0)
        hr = HResultFromErrno(errno);
    else if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kMaxProfileBytes)
        hr = HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE);
    if (hr == S_OK) {
        constexpr std::size_t kChunk = 0x20000;
        // The buffer is never empty, since a read of zero bytes would look like the end of the
        // file. A file of 300000 bytes typically arrives as 131072, 131072 and 37856.
        std::vector<std::uint8_t> buffer(
            std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(st.st_size), kChunk)));
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                hr = HResultFromErrno(errno);
                break;
            }
            // The end of the file is passed on as a final Write of zero bytes. Any result other
            // than S_OK, even another success code, stops the loop and is returned.
            hr = writer.Write(buffer.data(), std::uint32_t(got));
            if (hr != S_OK || got == 0)
                break;
        }
    }
    ::close(fd);
    return hr;
}

// The caller's path changes only when the dialog is confirmed with a non-empty choice.
bool BrowseForColorProfile(std::string& path)
{
    ui::FileDialogQuestion question;
    question.title = "Browse for Color Profile";
    question.filter = "Color Profiles (*.icm;*.icc)|*.icm;*.icc||";
    question.flags =
        ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR | ui::OFN_PATHMUSTEXIST | ui::OFN_FILEMUSTEXIST;
    // The dialog opens on the current file; a relative (or empty) path lies in
    // the colour folder. A path that cannot be resolved starts there too.
    std::string start = path;
    if (!ResolveColorProfilePath(start))
        start = GetColorDirectory() + '/';
    question.initialFolder = start;
    const ui::ModalAnswer answer = ui::AskModal(question);
    if (answer.button != IDOK || answer.texts.empty() || answer.texts.front().empty())
        return false;
    path = answer.texts.front();
    return true;
}
