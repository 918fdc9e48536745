#pragma once
// A small job for the printing tests: three classes whose folder paths read
// "Beta", "alpha" and "Alpha, Team", each with one group of fixed copies, and
// the print options put back as they were when the object goes.
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/print/PrintOptions.h"
#include "platform/storage/Storage.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

class PrintTestJob
{
public:
    PrintTestJob() : m_Saved(*GetPrintOptions())
    {
        constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        const std::string path = m_Dir.file("print.hvj");
        ComPtr<IStorage> root;
        EXPECT_EQ(StgCreateDocfile(path, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        doc.AttachJob(root, path, false);
        beta = AddClass("", "Beta", 2);
        alpha = AddClass("", "alpha", 0);
        const std::string alphaFolder = doc.Subjects().NewFolder("", "Alpha", {});
        team = AddClass(alphaFolder, "Team", 3);
    }
    ~PrintTestJob() { *GetPrintOptions() = m_Saved; }
    PrintTestJob(const PrintTestJob&) = delete;
    PrintTestJob& operator=(const PrintTestJob&) = delete;

    // A folder with one group printing copies prints.
    std::string AddClass(const std::string& parent, const std::string& name, int copies)
    {
        const std::string folder = doc.Subjects().NewFolder(parent, name, {});
        GroupCopies rule;
        rule.from = 3;
        rule.count = std::int16_t(copies);
        return doc.AddGroup(folder, rule, {});
    }
    std::string Folder() const { return m_Dir.path(); }

    CTheDocument doc;
    std::string beta;
    std::string alpha;
    std::string team;

private:
    TempDir m_Dir;
    CPrintOptions m_Saved;
};

} // namespace testsupport
