// The system's message texts for result codes: our own table for the standard
// codes, and the C library's description for codes made from errno values.
// The program's own codes (facility 8) have no text on purpose: its messages
// then begin with the code's symbolic name.
#include "platform/types.h"

#include <cerrno>
#include <cstring>
#include <string.h>

namespace {

struct CodeText
{
    HRESULT hr;
    const char* text;
};

// OwnText scans this table from the top and the first matching row wins. A row for a
// facility-Win32 code does more than add a text: through ErrnoIsMoved it also changes the HRESULT
// that HResultFromErrno makes for the errno value of the same number. Some of the E_ codes at the
// top are such codes too, E_ACCESSDENIED being Win32 number 5.
constexpr CodeText kTexts[] = {
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_ACCESSDENIED, "Access is denied."},
    {E_HANDLE, "The handle is invalid."},
    {E_OUTOFMEMORY, "Not enough memory is available to complete this operation."},
    {E_INVALIDARG, "The parameter is incorrect."},

    {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_PARAMNOTFOUND, "Parameter not found."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_NONAMEDARGS, "Named arguments are not supported."},
    {DISP_E_BADVARTYPE, "Bad variable type."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_UNKNOWNLCID, "Unknown language."},
    {DISP_E_ARRAYISLOCKED, "The array is locked."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    {DISP_E_BADCALLEE, "Invalid callee."},
    {DISP_E_NOTACOLLECTION, "The object is not a collection."},
    {DISP_E_DIVBYZERO, "Division by zero."},

    {STG_E_INVALIDFUNCTION, "Unable to perform the requested operation."},
    {STG_E_FILENOTFOUND, "The file could not be found."},
    {STG_E_PATHNOTFOUND, "The path could not be found."},
    {STG_E_TOOMANYOPENFILES, "There are not enough resources to open another file."},
    {STG_E_ACCESSDENIED, "Access denied."},
    {STG_E_INVALIDHANDLE, "Attempted an operation on an invalid object."},
    {STG_E_INSUFFICIENTMEMORY, "There is not enough memory to complete the operation."},
    {STG_E_INVALIDPOINTER, "Invalid pointer error."},
    {STG_E_NOMOREFILES, "There are no more entries to return."},
    {STG_E_DISKISWRITEPROTECTED, "The disk is write-protected."},
    {STG_E_SEEKERROR, "An error occurred during a seek operation."},
    {STG_E_WRITEFAULT, "A disk error occurred during a write operation."},
    {STG_E_READFAULT, "A disk error occurred during a read operation."},
    {STG_E_SHAREVIOLATION, "A share violation has occurred."},
    {STG_E_LOCKVIOLATION, "A lock violation has occurred."},
    {STG_E_FILEALREADYEXISTS, "The file already exists."},
    {STG_E_INVALIDPARAMETER, "Invalid parameter error."},
    {STG_E_MEDIUMFULL, "There is not enough disk space to complete the operation."},
    {STG_E_PROPSETMISMATCHED, "A property that is not simple cannot be written to a simple "
                              "property set."},
    {STG_E_ABNORMALAPIEXIT, "A storage call ended abnormally."},
    {STG_E_INVALIDHEADER, "The file is not a valid compound file."},
    {STG_E_INVALIDNAME, "The name is not valid."},
    {STG_E_UNKNOWN, "An unexpected error occurred."},
    {STG_E_UNIMPLEMENTEDFUNCTION, "That function is not implemented."},
    {STG_E_INVALIDFLAG, "Invalid flag error."},
    {STG_E_INUSE, "Attempted to use an object that is busy."},
    {STG_E_NOTCURRENT,
     "Another file has been written over the file since it was opened or last saved."},
    {STG_E_REVERTED, "Attempted to use an object that has ceased to exist."},
    {STG_E_CANTSAVE, "Cannot save."},
    {STG_E_OLDFORMAT, "The compound file was written by an older, incompatible version of "
                      "the storage."},
    {STG_E_OLDDLL, "The compound file was written by a newer version of the storage."},
    {STG_E_SHAREREQUIRED, "File sharing support is required for the operation."},
    {STG_E_NOTFILEBASEDSTORAGE, "The operation needs a storage based on a file."},
    {STG_E_EXTANTMARSHALLINGS, "The operation is not allowed while the object is in use by "
                               "another process."},
    {STG_E_DOCFILECORRUPT, "The compound file is damaged."},
    {STG_E_BADBASEADDRESS, "The storage library was loaded at the wrong address."},
    {STG_E_INCOMPLETE, "The file download ended abnormally. The file is incomplete."},
    {STG_E_TERMINATED, "The file download was stopped."},
    {STG_S_CONVERTED, "The file was converted to the compound file format."},

    {CLASS_E_NOAGGREGATION, "The class does not support aggregation."},
    {CLASS_E_CLASSNOTAVAILABLE, "The class factory cannot supply the requested class."},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {CO_E_NOTINITIALIZED, "The object library has not been initialized."},
    {CO_E_CLASSSTRING, "Invalid class string"},

    // Win32 numbers that the registry functions give (ERROR_FILE_NOT_FOUND
    // means what ENOENT means and keeps the C library's text).
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "The path cannot be found."},
    {HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), "There is not enough memory for this command."},
    {HRESULT_FROM_WIN32(ERROR_MORE_DATA), "More data is available."},
    {HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS), "No more data is available."},
    {HRESULT_FROM_WIN32(ERROR_BADKEY), "The registry key is invalid."},
    {HRESULT_FROM_WIN32(ERROR_CANTWRITE), "The registry key could not be written."},
    {HRESULT_FROM_WIN32(ERROR_KEY_DELETED), "The registry key has been deleted."},
    {HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE), "The data type is not supported."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_DATATYPE), "The data type is invalid."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME), "The printer name is invalid."},
    {HRESULT_FROM_WIN32(ERROR_PRINTER_DELETED), "The specified printer has been deleted."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE), "The state of the printer is invalid."},
    {HRESULT_FROM_WIN32(ERROR_ICM_NOT_ENABLED), "Image Color Management is not enabled."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_PROFILE), "The specified color profile is invalid."},
    {HRESULT_FROM_WIN32(ERROR_PROFILE_NOT_FOUND), "The specified color profile was not found."},
    {HRESULT_FROM_WIN32(ERROR_INVALID_COLORSPACE), "The specified color space is invalid."},
};

// Gives the table's own string, which lives as long as the program, or null when the code has no
// row. Success codes can match too, as STG_S_CONVERTED does.
const char* OwnText(HRESULT hr)
{
    for (const auto& t : kTexts)
        if (t.hr == hr)
            return t.text;
    return nullptr;
}

// An errno value whose number is a Win32 code with a text of its own (EIO is
// 5, like ERROR_ACCESS_DENIED) travels above every Win32 number instead, so
// that each code keeps one meaning.
constexpr std::uint32_t kMovedErrnoBase = 0xE000;

// Builds the code the errno value would get if it were not moved and asks whether the table
// already gives that code a text. ENOENT is exempt because its number means the same on both
// sides. The table alone decides, so making a code and reading it back agree as long as both use
// the same table.
bool ErrnoIsMoved(int err)
{
    return err != ENOENT && OwnText(MAKE_HRESULT(1, FACILITY_WIN32, std::uint32_t(err)));
}

// The errno value a facility-Win32 code was made from; 0 for none.
int ErrnoOfWin32Code(std::uint32_t code)
{
    // A number above the base counts as moved only if its errno value really is one that gets
    // moved: 0xE005 gives 5 (EIO). 0xE001 does not, as 1 has no row, so it falls through and is
    // returned whole, a number too high for any errno.
    if (code > kMovedErrnoBase && ErrnoIsMoved(int(code - kMovedErrnoBase)))
        return int(code - kMovedErrnoBase);
    // A number with a row of its own has its Win32 meaning here, not the errno one, hence 0: 5
    // gives 0, while 13 (EACCES), which has no row, gives 13.
    return ErrnoIsMoved(int(code)) ? 0 : int(code);
}

} // namespace

// Packs an errno value into a failing facility-Win32 code that SystemMessageText can later turn
// back. ENOENT (2) becomes 0x80070002 and EACCES (13) 0x8007000D, while EIO (5) would collide with
// "Access is denied." and becomes 0x8007E005.
HRESULT HResultFromErrno(int err)
{
    // Zero and negative numbers are not errno values; they still have to give a failure, so the
    // general one is used.
    if (err <= 0)
        return E_FAIL;
    // An HRESULT has 16 bits for its code; anything higher would spill into the facility bits.
    const std::uint32_t code = std::uint32_t(err) & 0xFFFF;
    return MAKE_HRESULT(1, FACILITY_WIN32, ErrnoIsMoved(err) ? kMovedErrnoBase + code : code);
}

// Looks in the table first and asks the C library second. 0x80070005 finds its row, "Access is
// denied."; 0x8007E005 has none, is taken back to EIO and gives the C library's "Input/output
// error" with a full stop added. An empty optional tells the caller that there is no text.
std::optional<std::string> SystemMessageText(HRESULT hr)
{
    if (const char* text = OwnText(hr))
        return std::string(text);
    // Only failing codes of this facility can have come from HResultFromErrno; in other facilities
    // the low 16 bits are not errno values.
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32 && FAILED(hr)) {
        // Zero must not reach the C library, which describes it as success: 0x80070000 would
        // otherwise get a text that contradicts a failing code.
        const int err = ErrnoOfWin32Code(HRESULT_CODE(hr));
        // strerrordesc_np: the untranslated text, null for unknown numbers.
        if (const char* text = err ? strerrordesc_np(err) : nullptr)
            return std::string(text) + ".";
    }
    return std::nullopt;
}
