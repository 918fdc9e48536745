#pragma once
// The header of a template file and the template file dialog.
//
// "@Header", little-endian: the 5 bytes "@hkt@", u16 version (0x0120 when
// the size code is set, else 0x0110 when the price code is set, else
// 0x0100), i32 kind, i32 flags (bit 0 two orientation versions, bit 1 the
// file must not be opened), the 16-byte identity, i32 revision, then the
// description, key, price code and size code as archive strings. All four
// are always written; the price code is read from version 0x0110 on, the
// size code from 0x0120 on.
#include "Velmor/designer/Design.h"
#include "platform/storage/Storage.h"

#include <string>

constexpr std::int32_t DesignFlagVersions = 0x1;
constexpr std::int32_t DesignFlagDoNotOpen = 0x2;

struct DesignHeader
{
    DesignKind kind = 0;
    std::int32_t flags = 0;
    GUID identity{};
    std::int32_t revision = 0;
    std::string description;
    std::string key;
    std::string priceCode;
    std::string sizeCode;
};

void WriteDesignHeader(IStorage* storage, const DesignHeader& header);
// E_FILE_INVALID ("DesignFile", 636) for a wrong magic, (640) for an unknown
// major version; archive errors for a short header.
DesignHeader ReadDesignHeader(IStorage* storage);
// The header of a file, for the library's scan: any failure is
// E_FILE_INVALID ("Design", 44).
DesignHeader ReadTemplateHeader(const std::string& path);

// What the user is told of a template file that cannot be read: "Cannot
// open file. Error: <path>: <reason>".
std::string CannotOpenTemplateText(const std::string& path, const std::string& reason);
// The reason given for a file that is no template file or a damaged one.
std::string NotATemplateText();

// The file dialog for templates of a kind (DesignKindAny for any); the
// folder chosen is remembered for the next one, and the first one offered
// is the first folder of the design library's sources.
bool ShowTemplateFileDialog(UINT titleId, DesignKind kind, bool save, std::string& fileName);
// Forgets the folder chosen last (for tests).
void ForgetTemplateFileFolder();
