#pragma once
// String-table texts of the hot source: why no socket could be made,
// pictures that wait for a job that cannot store them or for memory to make
// them, and pictures that cannot be read.
#include "platform/ui/StringTable.h"

// Texts of this program's own, numbered beyond the inherited table.
constexpr UINT IDS_HOT_NO_RUNTIME_FOLDER = 40850;
constexpr UINT IDS_HOT_CANNOT_LISTEN = 40851;
constexpr UINT IDS_HOT_FOLDER_NOT_OWN = 40852;
constexpr UINT IDS_HOT_SOCKET_IN_USE = 40853;
constexpr UINT IDS_HOT_PATH_TOO_LONG = 40854;
constexpr UINT IDS_HOT_NOT_A_SOCKET = 40855;
constexpr UINT IDS_HOT_PICTURE_WAITS_MEMORY = 40856;
constexpr UINT IDS_HOT_PICTURES_WAIT_MEMORY = 40857;
constexpr UINT IDS_HOT_PICTURE_UNREADABLE = 40858;
constexpr UINT IDS_HOT_PICTURES_WAIT = 40883;
constexpr UINT IDS_HOT_NO_WRITABLE_JOB = 40884;

inline const StringTableRegistration kHotSourceStrings{
    {IDS_HOT_NO_RUNTIME_FOLDER,
     "Tavelin bitmap devices cannot be heard: XDG_RUNTIME_DIR is not set, and the folder for "
     "your runtime files, %1!s!, cannot be used. It must be a folder of yours that only you "
     "may open (mode 0700)."},
    {IDS_HOT_CANNOT_LISTEN, "Tavelin bitmap devices cannot be heard on %1!s!: %2!s!."},
    {IDS_HOT_FOLDER_NOT_OWN,
     "its folder belongs to another user, is open to others, or is no folder"},
    {IDS_HOT_SOCKET_IN_USE, "another program listens there"},
    {IDS_HOT_PATH_TOO_LONG, "the path is longer than a socket's may be (107 bytes)"},
    {IDS_HOT_NOT_A_SOCKET, "a file that is no socket has that name"},
    {IDS_HOT_PICTURES_WAIT,
     "%1!d! %1{picture waits|pictures wait} to go into the job, which cannot store %1{it|them}: "
     "%2!s!\n%1{It is|They are} tried again every few seconds; until %1{it is|they are} in, new "
     "pictures are refused."},
    {IDS_HOT_NO_WRITABLE_JOB, "no job that may be written is open"},
    {IDS_HOT_PICTURE_WAITS_MEMORY,
     "1 picture waits to go into the job: there is not enough memory to make it (%1!s!).\nIt is "
     "tried again every few seconds; until it is in, new pictures are refused."},
    {IDS_HOT_PICTURES_WAIT_MEMORY,
     "%1!d! pictures wait to go into the job: there is not enough memory to make them "
     "(%2!s!).\nThey are tried again every few seconds; until they are in, new pictures are "
     "refused."},
    {IDS_HOT_PICTURE_UNREADABLE,
     "Picture %1!d! taken from the hot source%2!s! cannot be read, and is not in the job: %3!s!"},
};
