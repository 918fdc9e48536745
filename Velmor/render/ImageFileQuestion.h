#pragma once
// The question asked when an image's file is not found or cannot be read
// while its output picture is made (printing, export).
#include "MyException.h"

#include <optional>
#include <string>

// "Cannot find bitmap image file <path>" or "Cannot open bitmap image file
// <path>" with Abort, Retry and Ignore: the button answered (IDABORT,
// IDRETRY, IDIGNORE). None, and nothing asked, for any other failure.
std::optional<int> AskAboutImageFile(const CMyException& failure, const std::string& path);
