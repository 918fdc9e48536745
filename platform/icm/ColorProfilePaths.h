#pragma once
// Where colour profiles are found: the system's colour folder, and profile
// paths relative to it.
//
// Paths keep the forms of stored Windows paths as well as native ones: a
// drive path ("C:\x") or a network path ("\\server\x") is absolute, as is a
// native path that begins with one '/'. The native separator is '/'.
#include <string>

// The system's colour-profile folder (no trailing separator).
std::string GetColorDirectory();

// 0: invalid (a first '\' or ':', a drive letter without a separator, a
// network path too short or with a third separator); 1: relative (the empty
// path too); -1: absolute. With normalise, '\' becomes '/' and runs of
// separators collapse (a network path keeps its two leading ones); with
// stripTrailing, trailing separators go. A long-path prefix ("\\?\") is
// answered -1 at once and never rewritten.
int ClassifyPath(std::string& path, bool normalise, bool stripTrailing);

// An absolute path stays; a relative one is taken from the colour folder.
// False for an invalid path (errno EINVAL).
bool ResolveColorProfilePath(std::string& path);
