/*
 * Collects who saved a job and moves that record to and from an archive. Fill gathers title, build
 * version, user, computer and time; Write and Read then move the fields in one fixed order that
 * both must share. m_Unset is not stored: Fill and Read turn it off as their last step.
 */
#include "Velmor/document/UsageRecord.h"

#include "Archive.h"
#include "ArchiveValues.h"
#include "Velmor/subjects/SubjectsErrors.h"
#include "platform/com/OleDate.h"
#include "platform/ui/FoundationStrings.h"

#include <QDateTime>

#include <pwd.h>
#include <unistd.h>

#ifndef VELMOR_VERSION
#define VELMOR_VERSION "0.0.0"
#endif

namespace {

constexpr std::uint16_t kUsageVersion = 0x0100;
// Written into the opaque fields of the record; readers keep what they find.
constexpr std::uint32_t kFurtherValue = 0;

std::string CurrentUserName()
{
    // The password database is asked first; USER counts only when it has no name, and without
    // either the result is empty.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return pw->pw_name;
    if (const char* user = getenv("USER"))
        return user;
    return {};
}

std::string FullComputerName()
{
    // The zeroed buffer and the byte held back keep the name terminated even if gethostname cuts
    // it.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

void UsageRecord::Clear()
{
    *this = UsageRecord{};
}

std::string UsageRecord::BuildVersion()
{
    return VELMOR_VERSION;
}

void UsageRecord::Fill()
{
    m_AppTitle = LoadString(AFX_IDS_APP_TITLE);
    m_ProductVersion = BuildVersion();
    m_Further = kFurtherValue;
    m_FurtherBytes.fill(0);
    m_ComputerName = FullComputerName();
    m_UserName = CurrentUserName();
    DATE now = 0;
    // A time that cannot be converted leaves m_SavedAt as it was.
    if (OleDateFromQDateTime(QDateTime::currentDateTime(), &now))
        m_SavedAt = now;
    m_Unset = false;
}

void UsageRecord::Write(mzr::Archive& ar) const
{
    WriteArchiveWord(ar, kUsageVersion);
    WriteArchiveString(ar, m_AppTitle);
    WriteArchiveString(ar, m_ProductVersion);
    ar.WriteValue(m_Further);
    WriteArchiveString(ar, m_UserName);
    WriteArchiveString(ar, m_ComputerName);
    ar.WriteValue(m_SavedAt);
    ar.Write(m_FurtherBytes.data(), std::uint32_t(m_FurtherBytes.size()));
}

void UsageRecord::Read(mzr::Archive& ar)
{
    // A throw below leaves m_Unset alone, but the fields read by then are already replaced.
    ReadVersionWord(ar, "DocumentFile", 233);
    ReadArchiveString(ar, m_AppTitle);
    ReadArchiveString(ar, m_ProductVersion);
    m_Further = ar.ReadValue<std::uint32_t>();
    ReadArchiveString(ar, m_UserName);
    ReadArchiveString(ar, m_ComputerName);
    m_SavedAt = ar.ReadValue<DATE>();
    ar.ReadExactly(m_FurtherBytes.data(), std::uint32_t(m_FurtherBytes.size()));
    m_Unset = false;
}
