/*
 * Lets the user edit a local setup taken from the open job and applies it only when the editor is
 * accepted, so cancelling leaves the job untouched.
 */
#include "Velmor/document/EditDetailFields.h"

#include "ErrorReporters.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/subjects/DefaultDetailSetup.h"

void EditDetailFields(CTheDocument& doc)
{
    if (!doc.IsOpen())
        return;
    DefaultDetailSetup setup = doc.Subjects().GetDetailSetup();
    if (!AppHooks().EditDetailSetup(setup))
        return;
    RunReportingErrorsAndGoOn([&] { doc.Subjects().ApplyDetailSetup(setup); });
}
