#pragma once
// Who saved a job, with which program, on which computer and when: the first
// and the latest of these are kept in the job file's "@Usage" stream.
#include "platform/com/OleDate.h"

#include <array>
#include <cstdint>
#include <string>

namespace mzr {
class Archive;
}

struct UsageRecord
{
    std::string m_AppTitle;
    std::string m_ProductVersion;
    std::uint32_t m_Further = 0;
    std::string m_UserName;
    std::string m_ComputerName;
    DATE m_SavedAt = 0;
    std::array<std::uint8_t, 16> m_FurtherBytes{};
    bool m_Unset = true;

    // Every field empty or 0; the record counts as unset.
    void Clear();
    // This program, this user and computer, now.
    void Fill();
    void Write(mzr::Archive& ar) const;
    // BadSchema for an unknown major version, EndOfFile for a short record.
    void Read(mzr::Archive& ar);

    // The version text of this build, as the product version records it.
    static std::string BuildVersion();
};
