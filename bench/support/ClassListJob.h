#pragma once
// The job the subjects benchmarks share: a class list (last name, first name,
// id and class, 30 subjects a class) imported into a new job and saved.
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/AppOptions.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "tests/support/ClassListImport.h"

#include <fstream>
#include <string>

namespace bench {

// New jobs are made in folder, without asking for a file.
inline void UseJobFolder(const std::string& folder)
{
    CAppOptions::Instance().m_FilesPath = folder + "/";
    CAppOptions::Instance().m_FileOnNew = false;
}

// Writes the class list of that many subjects to path; gives path.
inline std::string WriteClassList(const std::string& path, int subjects)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < subjects; ++i)
        out << "Surname" << i << ",Firstname" << i << ",ID" << i << ",Class " << (i / 30) << "\r\n";
    return path;
}

// New jobs go to folder; the import reads the class list's columns.
inline void SetUpClassListImport(const std::string& folder)
{
    UseJobFolder(folder);
    testsupport::UseClassListImportSettings();
}

// A new job with the class list at csv imported, saved as job; false on
// failure.
inline bool ImportClassListJob(const std::string& csv, const std::string& job)
{
    ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
        if (std::holds_alternative<ui::FileDialogQuestion>(q))
            return ui::ModalAnswer{IDOK, {job}};
        return ui::ModalAnswer{IDNO, {}};
    });
    CTheDocument doc;
    const bool done = doc.NewJob() && ImportTextFile(doc, csv) && doc.SaveJobAs();
    doc.CloseJob();
    return done;
}

} // namespace bench
