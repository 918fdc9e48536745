#pragma once
// A new, empty job saved at path, made the way a user makes one (File > New,
// then Save as into path), for tests that hand a real job file to the
// program or to another process.
#include "JobOptionsScope.h"
#include "Velmor/document/TheDocument.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <optional>
#include <string>

namespace testsupport {

// True when the job was made and saved at path; its temporary file goes into
// folder.
inline bool MakeNewJobFile(const std::string& folder, const std::string& path)
{
    JobOptionsScope options{folder};
    ui::ModalHook answers([&path](const ui::ModalQuestion&) -> std::optional<ui::ModalAnswer> {
        return ui::ModalAnswer{IDOK, {path}};
    });
    CTheDocument doc;
    return doc.NewJob() && doc.SaveJobAs() && doc.CloseJob();
}

} // namespace testsupport
