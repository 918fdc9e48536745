/*
 * Classifies profile paths by their leading characters and length, without touching the file
 * system, and can rewrite their separators in place. ResolveColorProfilePath uses the
 * classification to put relative paths under the fixed colour folder.
 */
#include "platform/icm/ColorProfilePaths.h"

#include <cctype>
#include <cerrno>

namespace {

bool IsSlash(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string GetColorDirectory()
{
    return "/usr/share/color/icc";
}

int ClassifyPath(std::string& path, bool normalise, bool stripTrailing)
{
    if (path.empty())
        return 1;
    const bool network = path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1]);
    int kind = 1;
    if (!network) {
        if (path[0] == '/')
            kind = -1;
        else if (path[0] == '\\' || path[0] == ':')
            return 0;
        else if (path.size() >= 2 && path[1] == ':') {
            if (path.size() <= 2 || !std::isalpha(static_cast<unsigned char>(path[0])) ||
                !IsSlash(path[2]))
                return 0;
            kind = -1;
        }
    } else {
        // The length test also guards the reads of path[2] and path[3] below.
        if (path.size() < 5 || IsSlash(path[2]))
            return 0;
        if (path[2] == '?')
            return IsSlash(path[3]) ? -1 : 0;
        kind = -1;
    }
    if (normalise) {
        std::string out;
        out.reserve(path.size());
        for (char c : path) {
            if (c == '\\')
                c = '/';
            if (c == '/' && !out.empty() && out.back() == '/')
                continue;
            out.push_back(c);
        }
        // The loop has collapsed the two leading separators into one. This puts the second back,
        // so "\\srv\\a" becomes "//srv/a".
        if (network)
            out.insert(out.begin(), '/');
        path = std::move(out);
    }
    if (stripTrailing) {
        // Stops before the root is eaten: "/" stays "/" instead of turning into an empty, and so
        // relative, path.
        const std::size_t keep = network ? 2 : 1;
        while (path.size() > keep && IsSlash(path.back()))
            path.pop_back();
    }
    return kind;
}

bool ResolveColorProfilePath(std::string& path)
{
    const int kind = ClassifyPath(path, false, false);
    if (kind == 0) {
        errno = EINVAL;
        return false;
    }
    if (kind < 0)
        return true;
    // An empty path counts as relative and resolves to the folder itself with a trailing '/'.
    std::string dir = GetColorDirectory();
    if (dir.empty() || !IsSlash(dir.back()))
        dir += '/';
    path = dir + path;
    return true;
}
