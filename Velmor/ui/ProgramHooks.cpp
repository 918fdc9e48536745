#include "Velmor/ui/ProgramHooks.h"

#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ui/ImagesExportDlg.h"
#include "Velmor/print/ui/PrintUiImpl.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "Velmor/subjects/ui/DetailsFieldsDlg.h"
#include "Velmor/subjects/ui/ItemsDetailsImportSetupDlg.h"

#include <QApplication>

namespace {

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
        std::optional<DefaultDetailSetup> edited =
            CDetailsFieldsDlg::Edit(setup, QApplication::activeWindow());
        if (!edited)
            return false;
        setup = *edited;
        return true;
    }
    // Images > Export.
    void RunImagesExport(CTheDocument& doc) override
    {
        CImagesExportDlg dialog(doc, QApplication::activeWindow());
        dialog.exec();
    }
};

} // namespace

IAppHooks& ProgramHooks()
{
    static ProgramHooksImpl hooks;
    return hooks;
}
