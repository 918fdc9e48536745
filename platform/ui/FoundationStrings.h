#pragma once
// Texts of the string table that the framework, the error reporters and the
// job-file operations need.
#include "platform/ui/StringTable.h"

constexpr UINT IDS_APPLICATION_NAME = 101;
constexpr UINT IDS_CANNOT_CREATE_FILE = 567;
constexpr UINT IDS_CANNOT_SAVE_FILE = 568;
constexpr UINT IDS_CANNOT_OPEN_FILE = 569;
constexpr UINT IDS_FILE_IN_USE = 570;
constexpr UINT IDS_FILE_INVALID = 572;
constexpr UINT IDS_FILE_FROM_NEWER_VERSION = 573;
constexpr UINT IDS_UNEXPECTED_ERROR = 1282;
constexpr UINT IDS_ERROR = 1346;
// The framework's application title: the application's name in captions.
constexpr UINT AFX_IDS_APP_TITLE = 57344;

inline const StringTableRegistration kFoundationStrings{
    {IDS_APPLICATION_NAME, "Clasmont"},
    {IDS_CANNOT_CREATE_FILE, "Cannot create file."},
    {IDS_CANNOT_SAVE_FILE, "Cannot save file."},
    {IDS_CANNOT_OPEN_FILE, "Cannot open file."},
    {IDS_FILE_IN_USE, "Cannot open file as it is in use."},
    {IDS_FILE_INVALID, "Cannot open file as it is invalid."},
    {IDS_FILE_FROM_NEWER_VERSION,
     "Cannot open file as it was created in a more recent version of the application."},
    {IDS_UNEXPECTED_ERROR, "An unexpected error occurred"},
    {IDS_ERROR, "Error"},
    {AFX_IDS_APP_TITLE, "Clasmont"},
};
