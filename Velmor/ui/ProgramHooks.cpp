/*
 * Answers the model's requests for user input by opening dialogs over the active window. The hooks
 * for the detail setup, notes, properties and workspace hand a result back only when their dialog
 * was accepted, so a cancel leaves the caller's values as they were. The hooks object has no
 * fields of its own; what a dialog needs comes in with the call.
 */
#include "Velmor/ui/ProgramHooks.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/document/Workspaces.h"
#include "Velmor/images/ui/ImagesExportDlg.h"
#include "Velmor/print/ui/PrintUiImpl.h"
#include "Velmor/render/ui/ColorManagementDlg.h"
#include "Velmor/shell/ui/AspectRatiosDlg.h"
#include "Velmor/shell/ui/NotesDlg.h"
#include "Velmor/shell/ui/PropertiesDlg.h"
#include "Velmor/shell/ui/WorkspacesDlg.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/ui/DetailsFieldsDlg.h"
#include "Velmor/subjects/ui/ItemsDetailsImportSetupDlg.h"

#include <QApplication>

#include <algorithm>

namespace {

// Deriving from CPrintUiImpl lets one object serve as the whole IAppHooks: the base brings the
// printing part, and the overrides here add the other windows.
class ProgramHooksImpl : public CPrintUiImpl
{
public:
    bool OffersImportSetup() const override { return true; }
    // The "&Setup" button of the subjects text import.
    void RunImportSetup(CTheDocument& doc) override
    {
        CItemsDetailsImportSetupDlg dialog(doc, QApplication::activeWindow());
        dialog.DoModal();
    }
    // Details > Fields.
    bool EditDetailSetup(DefaultDetailSetup& setup) override
    {
        // An empty optional means no edit to take over; setup is written only past the test below.
        std::optional<DefaultDetailSetup> edited =
            CDetailsFieldsDlg::Edit(setup, QApplication::activeWindow());
        if (!edited)
            return false;
        setup = *edited;
        return true;
    }
    std::optional<std::string> EditNotes(const std::string& notes, bool editable) override
    {
        CNotesDlg dialog(notes, editable, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // An accepted dialog gives its text back even if nothing changed, so an empty string means
        // empty notes, while nullopt means the dialog was not accepted.
        return dialog.m_Notes;
    }
    bool EditProperties(const CTheDocument& doc, std::uint32_t& finalKiB,
                        std::uint32_t& draftKiB) override
    {
        CPropertiesDlg sheet(QApplication::activeWindow());
        // The two image flags and the workspace code only go in; after OK just the two sizes are
        // read back.
        sheet.m_IndexedImages = doc.HasIndexedImages();
        sheet.m_PrimaryImageFirst = doc.IsPrimaryImageFirst();
        sheet.m_SizeLimitKB = std::int32_t(finalKiB);
        sheet.m_PreviewSizeKB = std::int32_t(draftKiB);
        sheet.m_WorkspaceCode = doc.GetWorkspaceCode();
        if (sheet.exec() != QDialog::Accepted)
            return false;
        // The sheet's numbers are signed, so a negative one is raised to 0 first: cast directly,
        // -1 would become 4294967295.
        finalKiB = std::uint32_t(std::max(0, sheet.m_SizeLimitKB));
        draftKiB = std::uint32_t(std::max(0, sheet.m_PreviewSizeKB));
        return true;
    }
    std::optional<std::string> SelectWorkspace() override
    {
        // Starts empty, and is returned only after the dialog was accepted.
        std::string code;
        CWorkspaceSelectDlg dialog(CWorkspaceList::Instance(), code, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return code;
    }
    // Images > Export.
    void RunImagesExport(CTheDocument& doc) override
    {
        CImagesExportDlg dialog(doc, QApplication::activeWindow());
        dialog.exec();
    }
    bool EditAspectRatios(AspectRatios& ratios) override
    {
        return EditAspectRatiosInDialog(ratios, QApplication::activeWindow());
    }
    bool ShowColorManagement(CTheDocument* doc) override
    {
        // The document is passed on as it comes, null included.
        return ShowColorManagementDialog(QApplication::activeWindow(), doc);
    }
};

} // namespace

IAppHooks& ProgramHooks()
{
    // Made at the first call and kept until the program ends, so the reference stays valid for
    // whoever installs it.
    static ProgramHooksImpl hooks;
    return hooks;
}
