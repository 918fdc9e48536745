#include "Velmor/document/EditDetailFields.h"

#include "ErrorReporters.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/subjects/DefaultDetailSetup.h"

void EditDetailFields(CTheDocument& doc)
{
    if (!doc.IsOpen())
        return;
    DefaultDetailSetup setup;
    setup.fileFields = doc.GetFileFields();
    setup.folderFields = doc.GetFolderFields();
    setup.subjectFields = doc.GetSubjectFields();
    setup.imageFields = doc.GetImageFields();
    setup.folderTags.Assign(doc.GetFolderTagSet());
    setup.subjectTags.Assign(doc.GetSubjectTagSet());
    setup.imageTags.Assign(doc.GetImageTagSet());
    if (!AppHooks().EditDetailSetup(setup))
        return;
    RunReportingErrors([&] { doc.ApplyDetailSetup(setup); });
}
