// Every dialog of the program shown offscreen: a label whose text carries a
// mnemonic ("&Name:") hands the focus to its buddy; without one the "&"
// would show as it is.
#include "EngineBitmaps.h"
#include "GroupNamesFixture.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignEffects.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/ui/BarcodeDlg.h"
#include "Velmor/designer/ui/CutMarksDlg.h"
#include "Velmor/designer/ui/DesignEditGroupNamesDlg.h"
#include "Velmor/designer/ui/DesignEditTextDlg.h"
#include "Velmor/designer/ui/DesignEffectsDlg.h"
#include "Velmor/designer/ui/DesignNewDlg.h"
#include "Velmor/designer/ui/DesignOptionsDlg.h"
#include "Velmor/designer/ui/FillDlg.h"
#include "Velmor/designer/ui/LabeledHolderDlg.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/Workspaces.h"
#include "Velmor/groups/ui/ExportGroupNamesDlg.h"
#include "Velmor/groups/ui/GroupCopiesDlg.h"
#include "Velmor/groups/ui/GroupDesignDlg.h"
#include "Velmor/groups/ui/GroupImageSelectDlg.h"
#include "Velmor/groups/ui/GroupNamesImportSetupDlg.h"
#include "Velmor/images/ImagesExportSettings.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "Velmor/images/ImagesFromHotSettings.h"
#include "Velmor/images/LUT.h"
#include "Velmor/images/ui/BitmapMaskDlg.h"
#include "Velmor/images/ui/EditImageWaitDlg.h"
#include "Velmor/images/ui/FileGraphicOpenDlg.h"
#include "Velmor/images/ui/GraphicDlg.h"
#include "Velmor/images/ui/ImageMaskDlg.h"
#include "Velmor/images/ui/ImagesExportDlg.h"
#include "Velmor/images/ui/ImagesExportSetupDlg.h"
#include "Velmor/images/ui/ImagesFromDiskDlg.h"
#include "Velmor/images/ui/ImagesFromDiskMaskedDlg.h"
#include "Velmor/images/ui/ImagesFromDiskSetupDlg.h"
#include "Velmor/images/ui/ImagesFromHotDlg.h"
#include "Velmor/images/ui/ImagesImportPanelDlg.h"
#include "Velmor/images/ui/LUTsDlg.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/SCRCutter.h"
#include "Velmor/print/ui/PrintBitmapSetupDlg.h"
#include "Velmor/print/ui/PrintGroupDlg.h"
#include "Velmor/print/ui/PrintSetupDlg.h"
#include "Velmor/print/ui/PrintingDlg.h"
#include "Velmor/print/ui/SCRCutterSetupDlg.h"
#include "Velmor/render/ui/ColorManagementDlg.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ui/AspectRatiosDlg.h"
#include "Velmor/shell/ui/BusyDlg.h"
#include "Velmor/shell/ui/IndexLineSetupDlg.h"
#include "Velmor/shell/ui/NotesDlg.h"
#include "Velmor/shell/ui/OptionsDlg.h"
#include "Velmor/shell/ui/PropertiesDlg.h"
#include "Velmor/shell/ui/TemplatePathsDlg.h"
#include "Velmor/shell/ui/WorkspacesDlg.h"
#include "Velmor/subjects/DetailsTags.h"
#include "Velmor/subjects/ui/DetailsChangeCaseDlg.h"
#include "Velmor/subjects/ui/DetailsFieldsDlg.h"
#include "Velmor/subjects/ui/DetailsPopulateDlg.h"
#include "Velmor/subjects/ui/DetailsTagsDlg.h"
#include "Velmor/subjects/ui/ItemsDetailsImportSetupDlg.h"
#include "Velmor/subjects/ui/SelectFieldDlg.h"
#include "engine/DesignKinds.h"
#include "engine/EngineObject.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// True when the text holds an "&" that is not one of a doubled "&&".
bool HasMnemonic(const QString& text)
{
    // A doubled "&&" is stepped over as a pair, so in "&&&Name" the third "&" still counts as a
    // mnemonic. A lone "&" at the very end counts too.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        // The length is checked first, so the last character is never compared with one past the
        // end. This step and the loop's own together skip both characters of the pair.
        if (i + 1 < text.size() && text[i + 1] == u'&')
            ++i;
        else
            return true;
    }
    return false;
}

// The texts of the dialog's shown labels that have a mnemonic and no buddy,
// on every page of its tabs.
std::vector<std::string> LabelsWithoutBuddy(QWidget& dialog)
{
    // Showing the dialog first lets it do whatever it does to its labels on opening, and
    // processing the events lets queued changes happen before the labels are read.
    dialog.show();
    QApplication::processEvents();
    // The labels are collected several times, once at the start and once per tab page, so the set
    // keeps a text from being reported twice. Two labels with the same text also count as one.
    std::set<std::string> found;
    // Searches for the labels anew on each call, at any depth, so labels created by turning a page
    // are found as well. isHidden asks only about the label itself: one on a page behind another
    // still counts, one hidden by the dialog does not.
    const auto collect = [&] {
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->isHidden() && HasMnemonic(label->text()) && !label->buddy())
                found.insert(label->text().toStdString());
    };
    // Covers dialogs without tabs, and the state of the others before any page is turned.
    collect();
    for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>())
        for (int page = 0; page < tabs->count(); ++page) {
            // Turning the page may run the dialog's own handlers, which can show, hide or rename
            // labels, so events are processed again before collecting.
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
            collect();
        }
    // Only hides the dialog; the caller still owns it and destroys it.
    dialog.hide();
    // The set is sorted, so the texts come out in the same order on each run.
    return {found.begin(), found.end()};
}

} // namespace

// The check of the dialogs below expects empty lists, so it would also pass if HasMnemonic never
// found anything. This test rules that out.
TEST(DialogLabels, TheCheckFindsSingleAmpersandsOnly)
{
    EXPECT_TRUE(HasMnemonic("&Name:"));
    EXPECT_TRUE(HasMnemonic("p&refix:"));
    // The pair shows as one plain "&" and gives no key to the label, so no buddy is asked for.
    EXPECT_FALSE(HasMnemonic("Black && white"));
    EXPECT_FALSE(HasMnemonic("Name:"));
}

// Every dialog class of the program, each made as its callers make it.
TEST(DialogLabels, EveryMnemonicHasABuddy)
{
    using namespace mzrImage;
    // The objects from here to the owner widget are captured by reference in the table below, and
    // dialogs may keep references or pointers to them, so they have to outlive each dialog. They
    // are destroyed in reverse order, which leaves the temporary directory until last.
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    // Many of the dialogs are made from this document, so the test ends here if there is no job.
    ASSERT_TRUE(doc.NewJob());
    ImagesFromDiskSettings diskSettings;
    ImagesFromHotSettings hotSettings;
    ImagesExportSettings exportSettings;
    CLutList luts;
    CPrintOptions printOptions;
    CSCRCutter::Settings cutterSettings;
    DetailTagSet tags;
    const DetailFieldTable fields = doc.Subjects().GetSubjectFields();
    AspectRatios ratios;
    CWorkspaceList workspaces;
    // Kept out here and not inside the lambdas, so that a dialog holding on to its argument does
    // not refer to a string that is already gone.
    std::string text, code;
    CDesignEffects effects(FrameSize(UnitInch, 4, 2));
    const std::unique_ptr<CDesignTemplate> design(CreateNewDesign(DesignGroup));
    // The dialogs for names take an object and a second one of the same kind. Both are made
    // separately, so that changing one leaves the other alone.
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    const auto rowsCopy = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    const auto columns = GroupNamesFixture<IGroupNamesColumns>(CLSID_GroupNamesColumns);
    const auto columnsCopy = GroupNamesFixture<IGroupNamesColumns>(CLSID_GroupNamesColumns);
    QImage white(8, 8, QImage::Format_RGB888);
    // A new QImage has uninitialised pixels, so it is filled before a bitmap is made of it.
    white.fill(Qt::white);
    const ComPtr<IBitmap> bitmap = testsupport::BitmapOf(white);
    // Passed to the edit image wait dialog and never shown itself. It outlives that dialog, which
    // is destroyed within its own round of the loop.
    QWidget owner;

    // Pairs a name for failure messages with a function that makes the dialog. Storing functions
    // instead of finished widgets means that a dialog is built only when its turn comes and that
    // only one of them exists at a time. Nothing looks for dialog classes by itself: a new one is
    // covered only once it has a row here.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> dialogs{
        // Images.
        {"images from disk", [&] { return std::make_unique<CImagesFromDiskDlg>(doc); }},
        {"images from disk set-up",
         [&] { return std::make_unique<CImagesFromDiskSetupDlg>(diskSettings); }},
        {"masked selection",
         [&] { return std::make_unique<CImagesFromDiskMaskedDlg>(diskSettings); }},
        {"images from hot folder", [&] { return std::make_unique<CImagesFromHotDlg>(doc); }},
        {"hot folder set-up",
         [&] { return std::make_unique<CImagesFromHotSetupDlg>(hotSettings); }},
        {"images export", [&] { return std::make_unique<CImagesExportDlg>(doc); }},
        {"images export set-up",
         [&] { return std::make_unique<CImagesExportSetupDlg>(exportSettings); }},
        {"look-up tables", [&] { return std::make_unique<CLUTsDlg>(luts, true, ""); }},
        {"import options panel", [&] { return std::make_unique<CImagesImportPanelDlg>(doc); }},
        {"edit image wait", [&] { return std::make_unique<CEditImageWaitDlg>(&owner); }},
        {"graphic", [&] { return std::make_unique<CGraphicDlg>(GraphicValue{}); }},
        {"graphic file", [&] { return std::make_unique<CFileGraphicOpenDlg>("Open", dir.path()); }},
        {"bitmap mask", [&] { return std::make_unique<CBitmapMaskDlg>(bitmap.get()); }},
        {"image mask", [&] { return std::make_unique<CImageMaskDlg>(bitmap.get()); }},
        // Printing and colour.
        {"print set-up", [&] { return std::make_unique<CPrintSetupDlg>(printOptions, true); }},
        {"print to bitmaps set-up",
         [&] { return std::make_unique<CPrintBitmapSetupDlg>(printOptions); }},
        {"cutter set-up", [&] { return std::make_unique<CSCRCutterSetupDlg>(cutterSettings); }},
        {"print groups", [&] { return std::make_unique<CPrintGroupDlg>(doc); }},
        {"printing", [&] { return std::make_unique<CPrintingDlg>(); }},
        {"colour management", [&] { return std::make_unique<CColorManagementDlg>(&doc); }},
        {"printer profile",
         [&] {
             return std::make_unique<CColorManagementPrinterSheet>(
                 CPrintOptions::TargetBitmap, "Bitmaps", std::vector<std::string>(), "");
         }},
        // Shell.
        {"busy", [&] { return std::make_unique<CBusyDlg>(); }},
        {"options",
         [&] { return std::make_unique<COptionsDlg>(CAppOptions::Instance(), 0, nullptr); }},
        {"properties", [&] { return std::make_unique<CPropertiesDlg>(nullptr); }},
        {"notes", [&] { return std::make_unique<CNotesDlg>("", true, nullptr); }},
        {"template paths", [&] { return std::make_unique<CTemplatePathsDlg>(text, nullptr); }},
        {"index line set-up", [&] { return std::make_unique<CIndexLineSetupDlg>(nullptr); }},
        {"aspect ratios", [&] { return std::make_unique<CAspectRatiosDlg>(ratios); }},
        {"workspaces", [&] { return std::make_unique<CWorkspacesDlg>(workspaces, nullptr); }},
        {"workspace choice",
         [&] { return std::make_unique<CWorkspaceSelectDlg>(workspaces, code, nullptr); }},
        // Subjects.
        {"detail fields", [&] { return std::make_unique<CDetailsFieldsDlg>(); }},
        {"detail tags", [&] { return std::make_unique<CDetailsTagsDlg>(tags, fields); }},
        {"change case", [&] { return std::make_unique<CDetailsChangeCaseDlg>(doc); }},
        {"populate", [&] { return std::make_unique<CDetailsPopulateDlg>(doc); }},
        {"select field", [&] { return std::make_unique<CSelectFieldDlg>(fields, "", "", ""); }},
        {"subjects import set-up",
         [&] { return std::make_unique<CItemsDetailsImportSetupDlg>(doc); }},
        // Groups.
        {"group copies", [&] { return std::make_unique<CGroupCopiesDlg>(GroupCopies()); }},
        {"group design", [&] { return std::make_unique<CGroupDesignDlg>(&doc, ""); }},
        {"group image", [&] { return std::make_unique<CGroupImageSelectDlg>(&doc, ""); }},
        {"group names import set-up",
         [&] { return std::make_unique<CGroupNamesImportSetupDlg>(&doc); }},
        {"group names export", [&] { return std::make_unique<CExportGroupNamesDlg>(&doc); }},
        // Designer.
        {"new design", [&] { return std::make_unique<CDesignNewDlg>(); }},
        {"design properties", [&] { return std::make_unique<CDesignPropertiesDlg>(*design); }},
        {"designer options", [&] { return std::make_unique<CDesignOptionsDlg>(); }},
        {"cut marks", [&] { return std::make_unique<CDesignCutMarksDlg>(CutMarks()); }},
        {"effects",
         [&] { return std::make_unique<CDesignEffectsDlg>(effects, nullptr, nullptr, nullptr); }},
        {"text", [&] { return std::make_unique<CDesignEditTextDlg>(); }},
        {"names in rows",
         [&] {
             // The dialog gets plain pointers; rows and rowsCopy go on owning the objects and have
             // to stay alive until it is destroyed.
             return std::make_unique<CDesignEditGroupNamesDlg>(rows.get(), rowsCopy.get(), false);
         }},
        {"names in columns",
         [&] {
             return std::make_unique<CDesignEditGroupNamesVerticalDlg>(columns.get(),
                                                                       columnsCopy.get());
         }},
        {"barcode",
         [&] {
             // The barcode is created inside the function, so each call makes a new one and no
             // variable of the test holds it. The fill and attribute dialogs below get their
             // objects in the same way.
             return std::make_unique<CDesignEditBarcodeDlg>(CreateObject<IBarcode>(CLSID_Barcode));
         }},
        {"fill",
         [&] { return std::make_unique<CDesignEditFillDlg>(CreateObject<IFill>(CLSID_Fill)); }},
        {"attribute",
         [&] {
             return std::make_unique<CDesignEditAttributeDlg>(
                 CreateObject<ILabeledHolder>(CLSID_LabeledHolder));
         }},
    };
    // A dialog with faulty labels does not end the loop, so one run reports all of them.
    for (const auto& [name, make] : dialogs) {
        // Set before the dialog is made, so that a check failing while it is built carries the
        // name too. The label texts alone would not tell which dialog they belong to.
        SCOPED_TRACE(name);
        // Owned by this round: the dialog is destroyed before the next one is made, and so before
        // the objects it was made from.
        const std::unique_ptr<QWidget> dialog = make();
        // Comparing with an empty list, not just testing for emptiness, makes a failure print the
        // texts of the labels concerned.
        EXPECT_EQ(LabelsWithoutBuddy(*dialog), std::vector<std::string>());
    }
}
