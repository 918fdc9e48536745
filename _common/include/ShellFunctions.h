#pragma once
// Functions that ask the user through the program's one modal-question path.
#include <string>
#include <string_view>

// Asks the user for a folder, starting at initial; gives the chosen folder, or
// initial when the user cancels or no folder comes back. The owner window is
// the one the question belongs to (the user interface picks the active one).
std::string BrowseForFolder(const void* owner, std::string_view initial, std::string_view title);
