/*
 * Lays out one box for the aspect ratios and one for the detail fields, each with an Edit and an
 * Import button, and carries out the four actions. Both imports go through ImportFromJob, which
 * lets the user choose a job, opens it and passes it to a callback that stores one of its settings
 * as the new default. The page keeps no values of its own, so there is nothing to gather when the
 * sheet closes.
 */
#include "Velmor/ui/OptionsDefaultPpg.h"

#include "Velmor/shell/ui/AspectRatiosDlg.h"

#include "ErrorReporters.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/JobFileDialog.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "Velmor/shell/ui/WorkspacesDlg.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/shell/DefaultAspectRatios.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Opens the chosen job read-only in a document of its own, which reads it
// without touching the template library, and hands it to take. A failure is
// reported and changes nothing.
void ImportFromJob(UINT titleId, const std::function<void(const CTheDocument&)>& take)
{
    // A false result from the dialog ends the import before any document is made.
    std::string path;
    if (!JobFileDialog(titleId, false, path))
        return;
    RunReportingErrorsAndGoOn([&] {
        CTheDocument job;
        // Must come before OpenJob, so that the mode is already in force while the job is read.
        job.SetReadsOnly(true);
        if (job.OpenJob(path, true))
            take(job);
    });
}

} // namespace

COptionsDefaultPpg::COptionsDefaultPpg(QWidget* sheet) : COptionsPage(sheet)
{
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral("These are the default values that are assigned to newly created files "
                       "(with no workspace). You may edit them or import them from an existing "
                       "file."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    // Adds one captioned box to the page and returns its buttons as a pair, first Edit and second
    // Import, so that the clicks can be connected below.
    const auto group = [this, layout](const char* caption, int edit, int import) {
        auto* box = new QGroupBox(QString::fromUtf8(caption), this);
        auto* boxLayout = new QHBoxLayout(box);
        auto* editButton = MakeButton(box, edit, "Edit");
        auto* importButton = MakeButton(box, import, "Import from file");
        boxLayout->addWidget(editButton);
        boxLayout->addWidget(importButton);
        boxLayout->addStretch(1);
        layout->addWidget(box);
        return std::pair{editButton, importButton};
    };
    const auto ratios =
        group("Aspect ratio guides", IDC_OPT_EDIT_ASPECT_RATIOS, IDC_OPT_IMPORT_ASPECT_RATIOS);
    const auto fields =
        group("Details Fields", IDC_OPT_EDIT_DETAIL_FIELDS, IDC_OPT_IMPORT_DETAIL_FIELDS);
    // Takes up the spare height, which keeps the boxes together at the top.
    layout->addStretch(1);
    connect(ratios.first, &QPushButton::clicked, this, [this] { OnEditAspectRatios(); });
    connect(ratios.second, &QPushButton::clicked, this, [this] { OnImportAspectRatios(); });
    connect(fields.first, &QPushButton::clicked, this, [this] { OnEditDetailFields(); });
    connect(fields.second, &QPushButton::clicked, this, [this] { OnImportDetailFields(); });
}

void COptionsDefaultPpg::OnEditAspectRatios()
{
    EditDefaultAspectRatios(this);
}

void COptionsDefaultPpg::OnImportAspectRatios()
{
    // The job is a local of ImportFromJob and is gone once the callback returns, so the callback
    // has to finish with it and keep no reference to it.
    ImportFromJob(IDS_IMPORT_ASPECT_RATIOS_TITLE,
                  [](const CTheDocument& job) { SetDefaultAspectRatios(job.GetAspectRatios()); });
}

void COptionsDefaultPpg::OnEditDetailFields()
{
    // The hook works on a copy: the stored defaults are replaced only when it returns true, and a
    // cancelled edit just drops the copy.
    DefaultDetailSetup copy = DefaultDetailSetup::Get();
    if (AppHooks().EditDetailSetup(copy))
        SetDefaultDetailSetup(copy);
}

void COptionsDefaultPpg::OnImportDetailFields()
{
    ImportFromJob(IDS_IMPORT_DETAIL_FIELDS_TITLE, [](const CTheDocument& job) {
        SetDefaultDetailSetup(job.Subjects().GetDetailSetup());
    });
}

QWidget* MakeOptionsDefaultPage(QWidget* sheet)
{
    // RegisterModes registers this function as the maker of the "Default" page; each call gives a
    // new page for the sheet passed in.
    return new COptionsDefaultPpg(sheet);
}
