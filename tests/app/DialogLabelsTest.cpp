// Every dialog of the program shown offscreen: a label whose text carries a
// mnemonic ("&Name:") hands the focus to its buddy; without one the "&"
// would show as it is.
#include "JobOptionsScope.h"
#include "TestSupport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "Velmor/images/LUT.h"
#include "Velmor/images/ui/EditImageWaitDlg.h"
#include "Velmor/images/ui/ImagesFromDiskDlg.h"
#include "Velmor/images/ui/ImagesFromDiskMaskedDlg.h"
#include "Velmor/images/ui/ImagesFromDiskSetupDlg.h"
#include "Velmor/images/ui/ImagesImportPanelDlg.h"
#include "Velmor/images/ui/LUTsDlg.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/ui/PrintGroupDlg.h"
#include "Velmor/print/ui/PrintSetupDlg.h"
#include "Velmor/print/ui/PrintingDlg.h"
#include "Velmor/shell/ui/BusyDlg.h"
#include "Velmor/subjects/DetailsTags.h"
#include "Velmor/subjects/ui/DetailsChangeCaseDlg.h"
#include "Velmor/subjects/ui/DetailsFieldsDlg.h"
#include "Velmor/subjects/ui/DetailsPopulateDlg.h"
#include "Velmor/subjects/ui/DetailsTagsDlg.h"
#include "Velmor/subjects/ui/ItemsDetailsImportSetupDlg.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// True when the text holds an "&" that is not one of a doubled "&&".
bool HasMnemonic(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (i + 1 < text.size() && text[i + 1] == u'&')
            ++i;
        else
            return true;
    }
    return false;
}

// The texts of the dialog's shown labels that have a mnemonic and no buddy.
std::vector<std::string> LabelsWithoutBuddy(QWidget& dialog)
{
    dialog.show();
    QApplication::processEvents();
    std::vector<std::string> found;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->isHidden() && HasMnemonic(label->text()) && !label->buddy())
            found.push_back(label->text().toStdString());
    dialog.hide();
    return found;
}

} // namespace

TEST(DialogLabels, TheCheckFindsSingleAmpersandsOnly)
{
    EXPECT_TRUE(HasMnemonic("&Name:"));
    EXPECT_TRUE(HasMnemonic("p&refix:"));
    EXPECT_FALSE(HasMnemonic("Black && white"));
    EXPECT_FALSE(HasMnemonic("Name:"));
}

TEST(DialogLabels, EveryMnemonicHasABuddy)
{
    testsupport::TempDir dir;
    testsupport::JobOptionsScope options{dir.path()};
    CTheDocument doc;
    ASSERT_TRUE(doc.NewJob());
    ImagesFromDiskSettings diskSettings;
    CLutList luts;
    CPrintOptions printOptions;
    DetailTagSet tags;
    const DetailFieldTable fields = doc.Subjects().GetSubjectFields();
    QWidget owner;

    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> dialogs{
        {"images from disk", [&] { return std::make_unique<CImagesFromDiskDlg>(doc); }},
        {"images from disk set-up",
         [&] { return std::make_unique<CImagesFromDiskSetupDlg>(diskSettings); }},
        {"masked selection",
         [&] { return std::make_unique<CImagesFromDiskMaskedDlg>(diskSettings); }},
        {"look-up tables", [&] { return std::make_unique<CLUTsDlg>(luts, true, ""); }},
        {"import options panel", [&] { return std::make_unique<CImagesImportPanelDlg>(doc); }},
        {"edit image wait", [&] { return std::make_unique<CEditImageWaitDlg>(&owner); }},
        {"print set-up", [&] { return std::make_unique<CPrintSetupDlg>(printOptions, true); }},
        {"print groups", [&] { return std::make_unique<CPrintGroupDlg>(doc); }},
        {"printing", [&] { return std::make_unique<CPrintingDlg>(); }},
        {"busy", [&] { return std::make_unique<CBusyDlg>(); }},
        {"detail fields", [&] { return std::make_unique<CDetailsFieldsDlg>(); }},
        {"detail tags", [&] { return std::make_unique<CDetailsTagsDlg>(tags, fields); }},
        {"change case", [&] { return std::make_unique<CDetailsChangeCaseDlg>(doc); }},
        {"populate", [&] { return std::make_unique<CDetailsPopulateDlg>(doc); }},
        {"subjects import set-up",
         [&] { return std::make_unique<CItemsDetailsImportSetupDlg>(doc); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> dialog = make();
        EXPECT_EQ(LabelsWithoutBuddy(*dialog), std::vector<std::string>());
    }
}
