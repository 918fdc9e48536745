#pragma once
// The storage result codes of the file system's error numbers.
#include "platform/types.h"

#include <string>

// The storage code of an error number (a missing file, no access, a full
// disk, ...); a number with no code of its own gives `otherwise`.
HRESULT ErrnoToStg(int err, HRESULT otherwise);
// As ErrnoToStg for an error met making or opening the file path, where a
// missing file may be a missing folder: STG_E_PATHNOTFOUND when path's
// folder is not there (or is no folder).
HRESULT PathErrnoToStg(int err, const std::string& path, HRESULT otherwise);
