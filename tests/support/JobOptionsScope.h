#pragma once
// For tests of the job file operations: new jobs go into a test's own folder
// and are not named first ("FileOnNew" off); the options are put back as they
// were when the scope ends.
#include "Velmor/shell/AppOptions.h"

#include <string>

namespace testsupport {

class JobOptionsScope
{
public:
    explicit JobOptionsScope(const std::string& folder) : m_Saved(CAppOptions::Instance())
    {
        CAppOptions::Instance().m_FilesPath = folder + "/";
        CAppOptions::Instance().m_FileOnNew = false;
    }
    ~JobOptionsScope() { CAppOptions::Instance() = m_Saved; }
    JobOptionsScope(const JobOptionsScope&) = delete;
    JobOptionsScope& operator=(const JobOptionsScope&) = delete;

private:
    CAppOptions m_Saved;
};

} // namespace testsupport
