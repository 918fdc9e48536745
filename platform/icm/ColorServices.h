#pragma once
// Colour-management services of the system: whether there is colour
// management, where profiles live, paths relative to the colour folder, and
// the display's profile.
#include "platform/types.h"

#include <cstdint>
#include <string>
#include <vector>

// The largest profile read from a printer or the display: 4 MiB.
constexpr std::uint32_t kMaxProfileBytes = 0x400000;

// Little CMS is always there: true.
bool IsIcmSupported();

// A path inside the colour folder loses the folder and its separator (the
// comparison ignores case); other valid paths stay. False for an invalid path
// (errno EINVAL).
bool MakeColorProfilePathRelative(std::string& path);

// The folders searched for profiles by name, first the colour folder, then
// the user's and colord's: /usr/share/color/icc, $XDG_DATA_HOME/icc (or
// ~/.local/share/icc), ~/.color/icc and /var/lib/colord/icc.
std::vector<std::string> GetColorFolders();

// Every profile file (".icc" or ".icm", any case) in the colour folders and
// their subfolders: the folders in that order, each one's files sorted by
// path. A file reached twice (through a link) is listed once.
std::vector<std::string> EnumerateColorProfiles();

// The first file of that name (".icc" or ".icm" added when it has neither)
// in the colour folders; an absolute or valid relative path is resolved as
// ResolveColorProfilePath does. Empty when none exists.
std::string FindColorProfile(const std::string& name);

// Lets the user choose a profile file in an open-file dialog ("Browse for
// Color Profile", *.icm and *.icc) that starts at the current path, resolved
// against the colour folder when it is relative or empty. OK stores the
// chosen full path and answers true; Cancel answers false and leaves the path.
bool BrowseForColorProfile(std::string& path);

// The display's profile as the window system announces it (the X11 root
// window's "_ICC_PROFILE" property); empty when none is set, when the program
// runs without an X11 display, or when a test said so.
std::vector<std::uint8_t> GetDisplayProfileBytes();
// Replaces what GetDisplayProfileBytes answers, for tests; reset with nullptr.
void SetDisplayProfileSourceForTesting(std::vector<std::uint8_t> (*source)());

// Where profile bytes go: S_OK takes them, anything else stops the delivery.
class ProfileWriter
{
public:
    virtual ~ProfileWriter() = default;
    virtual HRESULT Write(const void* data, std::uint32_t size) = 0;
};

// Delivers the printer profile of that name (found as FindColorProfile does)
// in chunks of at most 128 KiB, then one empty chunk at the end. An empty
// name, or a file above kMaxProfileBytes, gives
// HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE); a file that cannot be found or
// read gives its errno code; a writer's refusal is returned.
HRESULT WritePrinterProfile(const std::string& name, ProfileWriter& writer);
