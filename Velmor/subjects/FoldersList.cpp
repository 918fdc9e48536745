/*
 * Writes and reads folder records field by field after a version word, and hands those record
 * functions to the list, which runs them over its entries.
 */
#include "Velmor/subjects/FoldersList.h"

#include "ArchiveValues.h"

void WriteFolderRecord(mzr::Archive& ar, const FolderRecord& record)
{
    WriteArchiveWord(ar, 0x0100);
    WriteObjectID(ar, record.id);
    WriteArchiveString(ar, record.name);
    WriteDetailValues(ar, record.values);
    WriteDetailsData(ar, record.details);
}

void ReadFolderRecord(mzr::Archive& ar, FolderRecord& record)
{
    ReadVersionWord(ar, "FoldersList", 258);
    // These reads must stay in the order in which WriteFolderRecord writes.
    record.id = ReadObjectID(ar);
    record.name = ReadArchiveString(ar);
    ReadDetailValues(ar, record.values);
    ReadDetailsData(ar, record.details);
}

void WriteFoldersList(mzr::Archive& ar, const CFoldersList& list)
{
    list.WriteList(ar, WriteFolderRecord);
}

void ReadFoldersList(mzr::Archive& ar, CFoldersList& list)
{
    list.ReadList(ar, 280, "folder", ReadFolderRecord);
}
