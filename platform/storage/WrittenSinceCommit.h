#pragma once
// What going back to a compound file's last commit would take away.
#include "platform/storage/Storage.h"

#include <string>

// Whether the element name of storage holds bytes written since its file's
// last commit, which a revert takes away (a small stream beside one written
// may count as written too): S_OK with *written set;
// STG_E_FILENOTFOUND when there is no such element; E_INVALIDARG for a storage
// of another kind.
HRESULT StgWrittenSinceCommit(IStorage* storage, const std::string& name, bool* written);
