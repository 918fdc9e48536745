// The system's message texts for result codes.
#include "platform/types.h"

#include <cstring>

std::optional<std::string> SystemMessageText(HRESULT hr)
{
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32 && FAILED(hr)) {
        const int err = int(HRESULT_CODE(hr));
        if (const char* text = std::strerror(err))
            return std::string(text) + ".";
    }
    return std::nullopt;
}
