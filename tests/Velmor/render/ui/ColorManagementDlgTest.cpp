/*
 * Drives the colour management dialog and its basics, bitmaps and printer pages through their
 * widgets. The fixture fills a temporary colour folder with profiles, puts the shared settings and
 * print options into a known state and opens a job. The tests then build a dialog, which picks up
 * that state when constructed, work its controls and call accept or reject. Results are read back
 * from the settings object, the print options and the job. Message boxes and file dialogs are met
 * by a ModalHook, which has to be alive while the question is asked.
 */
#include "Velmor/render/ui/ColorManagementDlg.h"

#include "ColourManagedDrawing.h"
#include "IccTestProfiles.h"
#include "TestSupport.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/StringTable.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using Basics = CColorManagementBasicsPpg;
using Bitmaps = CColorManagementBitmapsPpg;
using Printer = CColorManagementPrinterPpg;

// Finds a control by type and object name, the name being the id in decimal. A miss is reported
// with the id, but the expectation does not end the test, and null is returned.
template <class W>
W* Control(QWidget& page, int id)
{
    W* w = page.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// An sRGB-primaries profile of the class given, with its description.
void WriteRgbProfile(const fs::path& path, cmsProfileClassSignature cls, const char* description)
{
    // ASSERT_TRUE returns from this helper only; the calling test records the failure and goes on.
    ASSERT_TRUE(icctest::SaveRgbProfile(path.string(), cls, description));
}

// Fills the CMYK profile's table of Lab values. Only the black ink, in[3], counts: none gives
// lightness 0xFFFF and full black gives 0, while 0x8080 on both colour axes keeps the result
// neutral. The non-zero return tells the sampler to go on.
cmsInt32Number InksToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    out[0] = cmsUInt16Number(0xFFFF - in[3]);
    out[1] = out[2] = 0x8080;
    return 1;
}

// Gives each test the same start: three readable profiles and one junk file in the user's colour
// folder, default settings, a bitmap file as print target with the RGB printer profile, and a new
// job in colour space 1.
class ColorManagementDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Icc = fs::path(m_Dir.path()) / "icc";
        fs::create_directories(m_Icc);
        WriteRgbProfile(m_Icc / "scanner.icc", cmsSigInputClass, "Test Scanner RGB");
        WriteRgbProfile(m_Icc / "printer-rgb.icc", cmsSigOutputClass, "Test RGB Printer");
        {
            // The handle stays open until the description is added and the file saved, and is
            // closed here because saving does not release it.
            cmsHPROFILE h = icctest::CmykPrinterProfile(InksToLab, nullptr, 3);
            icctest::Describe(h, "Test Press CMYK", "Press rights");
            ASSERT_TRUE(cmsSaveProfileToFile(h, (m_Icc / "press-cmyk.icc").c_str()));
            cmsCloseProfile(h);
        }
        testsupport::WriteFileBytes((m_Icc / "junk.icc").string(), std::string(300, 'j'));
        // The settings are one shared object, so what an earlier test stored has to be overwritten
        // before a dialog reads it.
        ColorManagementSettings::Instance() = ColorManagementSettings();
        GetPrintOptions()->m_Target = CPrintOptions::TargetBitmap;
        GetPrintOptions()->m_IcmProfileBitmap = Path("printer-rgb.icc");
        ASSERT_TRUE(m_Doc.NewJob());
        ASSERT_TRUE(m_Doc.SetJobColorSpaceAt(1, false));
    }
    void TearDown() override { m_Doc.CloseJob(); }

    std::string Path(const std::string& name) const { return (m_Icc / name).string(); }

    // Returns the first row whose text matches exactly, or -1. Tests use it for profiles from
    // files, whose rows depend on what else is listed.
    static int RowOf(const ColorChoiceList& list, const std::string& text)
    {
        const auto& items = list.Items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].Text() == text)
                return int(i);
        return -1;
    }

    // Chooses "Load..." in a page's list with the file dialog answering path;
    // the message boxes it gave.
    static std::vector<ui::MessageBoxQuestion>
    LoadFile(QComboBox& combo, const ColorChoiceList& list, const std::string& path)
    {
        // Only the file dialog is answered here. Other questions get no answer from this function,
        // and message boxes are collected from the hook afterwards.
        ui::ModalHook hook([path](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {path}};
            return std::nullopt;
        });
        // The combo box emits its change signal before this call returns, so the whole load, with
        // its dialogs, runs while the hook exists.
        combo.setCurrentIndex(list.LoadRow());
        return hook.MessageBoxes();
    }

    // Declared before m_DataHome, which is built from its path; members are constructed in
    // declaration order and destroyed in reverse.
    testsupport::TempDir m_Dir;
    // The user's colour folder is <m_Dir>/icc.
    testsupport::EnvScope m_DataHome{"XDG_DATA_HOME", m_Dir.path()};
    fs::path m_Icc;
    testsupport::ColourManagementScope m_Scope;
    CTheDocument m_Doc;
};

TEST_F(ColorManagementDlgTest, PagesShowTheSettingsTheJobAndTheTargetsProfile)
{
    ColorManagementSettings& settings = ColorManagementSettings::Instance();
    settings.m_Enabled = true;
    settings.m_SoftProofing = true;
    settings.m_Intent = 2; // saturation: second in the list
    // The dialog is built after the settings are changed because its pages take their first state
    // from them.
    CColorManagementDlg dlg(&m_Doc);
    EXPECT_EQ(dlg.windowTitle(), "Color Management");
    Basics& basics = dlg.GetBasics();
    EXPECT_TRUE(Control<QCheckBox>(basics, Basics::IDC_ENABLED)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(basics, Basics::IDC_SOFT_PROOF)->isChecked());
    EXPECT_EQ(Control<QComboBox>(basics, Basics::IDC_INTENT)->currentIndex(), 1);
    // Switching colour management off greys the intent list at once, before any OK.
    Control<QCheckBox>(basics, Basics::IDC_ENABLED)->setChecked(false);
    EXPECT_FALSE(Control<QComboBox>(basics, Basics::IDC_INTENT)->isEnabled());

    // Sources: "None", the named spaces, RGB source profiles that read;
    // printer and CMYK profiles and files that are no profile stay out.
    const ColorChoiceList& spaces = dlg.GetBitmaps().GetList();
    EXPECT_EQ(spaces.Items()[0].Text(), "None");
    EXPECT_EQ(spaces.Items()[0].code, -1);
    // The rows run: 0 for "None", named spaces up to 9, a separator at 10, then profiles from
    // files, and the load row last. Row 9 has code 9, so a named space can be picked by its code.
    EXPECT_EQ(spaces.Items()[9].code, 9);
    EXPECT_TRUE(spaces.Items()[10].IsSeparator());
    EXPECT_EQ(spaces.Selection(), 1); // the job's sRGB
    EXPECT_GE(RowOf(spaces, "Test Scanner RGB"), 11);
    for (const char* out : {"Test RGB Printer", "Test Press CMYK", "junk.icc"})
        EXPECT_EQ(RowOf(spaces, out), -1) << out;
    EXPECT_TRUE(spaces.Items().back().IsLoad());
    Bitmaps& bitmaps = dlg.GetBitmaps();
    EXPECT_EQ(Control<QLabel>(bitmaps, Bitmaps::IDC_EXPLAIN)->text().toStdString(),
              LoadString(IDS_CM_EXPLAIN_BUILT_IN));
    EXPECT_EQ(Control<QLabel>(bitmaps, Bitmaps::IDC_STATUS)->text().toStdString(),
              LoadString(IDS_CM_IS_DEFAULT));
    // The job's space is already the default, as the status label says, so there is nothing for
    // the button to set.
    EXPECT_FALSE(Control<QPushButton>(bitmaps, Bitmaps::IDC_SET_DEFAULT)->isEnabled());

    // Printer profiles of every class but sources; the current one chosen.
    Printer& printer = dlg.GetPrinter();
    EXPECT_EQ(Control<QLabel>(printer, Printer::IDC_HEADER)->text().toStdString(),
              "Printing to bitmap file ");
    const ColorChoiceList& profiles = printer.GetList();
    EXPECT_GE(RowOf(profiles, "Test Press CMYK"), 0);
    EXPECT_EQ(RowOf(profiles, "Test Scanner RGB"), -1);
    ASSERT_NE(profiles.Selected(), nullptr);
    EXPECT_EQ(profiles.Selected()->description, "Test RGB Printer");
    // This label shows the chosen profile's rights text, while the list shows its description.
    EXPECT_EQ(Control<QLabel>(printer, Printer::IDC_EXPLAIN)->text(), "Test rights");
    EXPECT_EQ(Control<QLabel>(printer, Printer::IDC_PATH)->text().toStdString(),
              Path("printer-rgb.icc"));
}

// A printer's list offers the output profiles installed in the colour
// folders, below them too; display and colour-space profiles are for the
// file targets.
TEST_F(ColorManagementDlgTest, APrintersListHoldsTheInstalledOutputProfiles)
{
    // A folder below the colour folder, to show that the search goes down into subfolders.
    fs::create_directories(m_Icc / "lab");
    WriteRgbProfile(m_Icc / "lab" / "glossy.icc", cmsSigOutputClass, "Lab Glossy");
    WriteRgbProfile(m_Icc / "display.icc", cmsSigDisplayClass, "Test Display");
    CPrintOptions& options = *GetPrintOptions();
    // The options are shared, so the whole object is copied here and put back at the end.
    const CPrintOptions saved = options;
    options.m_Target = CPrintOptions::TargetPrinter;
    options.m_printer = CPrinterChoice("Front Desk");
    options.m_PrinterName = "Front Desk";
    {
        CColorManagementDlg dlg(&m_Doc);
        const ColorChoiceList& profiles = dlg.GetPrinter().GetList();
        EXPECT_EQ(Control<QLabel>(dlg.GetPrinter(), Printer::IDC_HEADER)->text().toStdString(),
                  "Printing to Front Desk ");
        for (const char* listed : {"Test RGB Printer", "Test Press CMYK", "Lab Glossy"})
            EXPECT_GE(RowOf(profiles, listed), 0) << listed;
        for (const char* left : {"Test Scanner RGB", "Test Display", "junk.icc"})
            EXPECT_EQ(RowOf(profiles, left), -1) << left;
        // The size is unsigned, so subtracting 2 from a shorter list would wrap round; the check
        // has to come before the index.
        ASSERT_GE(profiles.Items().size(), 2u);
        EXPECT_TRUE(profiles.Items()[profiles.Items().size() - 2].IsSeparator());
        EXPECT_EQ(profiles.Selection(), -1) << "the printer has no profile yet";
    }
    // A second dialog is built after the switch to the bitmap target, and the display profile
    // absent from the printer's list is now offered.
    options.m_Target = CPrintOptions::TargetBitmap;
    CColorManagementDlg dlg(&m_Doc);
    EXPECT_GE(RowOf(dlg.GetPrinter().GetList(), "Test Display"), 0);
    options = saved;
}

TEST_F(ColorManagementDlgTest, AProfileThatIsGoneStaysListedAndChosen)
{
    // No such file is written. The row then has no description to show, so its text is the path,
    // and the page still reports that path as its profile instead of dropping the user's choice.
    GetPrintOptions()->m_IcmProfileBitmap = Path("gone.icc");
    CColorManagementDlg dlg(&m_Doc);
    const ColorChoiceList& profiles = dlg.GetPrinter().GetList();
    ASSERT_NE(profiles.Selected(), nullptr);
    EXPECT_EQ(profiles.Selected()->Text(), Path("gone.icc"));
    EXPECT_EQ(dlg.GetPrinter().GetProfile(), Path("gone.icc"));
}

TEST_F(ColorManagementDlgTest, OkStoresEveryPageAndTheSettingsFileKeepsThem)
{
    CColorManagementDlg dlg(&m_Doc);
    Basics& basics = dlg.GetBasics();
    Control<QCheckBox>(basics, Basics::IDC_ENABLED)->setChecked(true);
    Control<QRadioButton>(basics, Basics::IDC_SOFT_PROOF)->setChecked(true);
    Control<QComboBox>(basics, Basics::IDC_INTENT)->setCurrentIndex(2);
    // Row 3 is the named space with code 3, which the job is expected to hold after OK.
    Control<QComboBox>(dlg.GetBitmaps(), Bitmaps::IDC_SPACES)->setCurrentIndex(3);
    auto* profiles = Control<QComboBox>(dlg.GetPrinter(), Printer::IDC_PROFILES);
    profiles->setCurrentIndex(RowOf(dlg.GetPrinter().GetList(), "Test Press CMYK"));
    // Without a function of its own the hook serves to record message boxes, and a clean OK is
    // expected to give none.
    ui::ModalHook hook;
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(hook.MessageBoxes().empty());

    const ColorManagementSettings& settings = ColorManagementSettings::Instance();
    EXPECT_TRUE(settings.m_Enabled);
    EXPECT_TRUE(settings.m_SoftProofing);
    EXPECT_EQ(settings.m_Intent, 1); // relative colorimetric
    EXPECT_EQ(GetPrintOptions()->GetTargetIcmProfile(), Path("press-cmyk.icc"));
    EXPECT_EQ(m_Doc.GetJobColorSpace(), 3);
    EXPECT_TRUE(m_Doc.IsModified());

    // As the program saves them at exit; the next start reads them afresh.
    settings.Save();
    GetPrintOptions()->Save();
    // Flushing puts the values into the file; the second store below reads that file and not the
    // first store's memory.
    ASSERT_EQ(registry::SettingsStore::Instance().Flush(), ERROR_SUCCESS);
    registry::SettingsStore fresh(registry::SettingsStore::Instance().FilePath());
    DWORD value = 0;
    ASSERT_EQ(fresh.GetDword("Color Management", "Enabled", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(fresh.GetDword("Color Management", "Intent", value), ERROR_SUCCESS);
    // The file numbers intents differently from the member: m_Intent is 1 here and the stored
    // value is 2.
    EXPECT_EQ(value, 2u);
    std::string profile;
    // The profile is kept under a key for the bitmap target, the one set in SetUp.
    ASSERT_EQ(fresh.GetString("Print", "IcmProfileBitmap", profile), ERROR_SUCCESS);
    EXPECT_EQ(profile, Path("press-cmyk.icc"));
}

TEST_F(ColorManagementDlgTest, CancelChangesNothingButTheDefaultSetAtOnce)
{
    // Copied before the dialog exists, to compare with after the cancel.
    const std::string profile = GetPrintOptions()->GetTargetIcmProfile();
    {
        CColorManagementDlg dlg(&m_Doc);
        Control<QCheckBox>(dlg.GetBasics(), Basics::IDC_ENABLED)->setChecked(true);
        Bitmaps& bitmaps = dlg.GetBitmaps();
        Control<QComboBox>(bitmaps, Bitmaps::IDC_SPACES)->setCurrentIndex(4);
        auto* setDefault = Control<QPushButton>(bitmaps, Bitmaps::IDC_SET_DEFAULT);
        EXPECT_EQ(Control<QLabel>(bitmaps, Bitmaps::IDC_STATUS)->text().toStdString(),
                  LoadString(IDS_CM_CLICK_FOR_DEFAULT));
        ASSERT_TRUE(setDefault->isEnabled());
        // The click stores the default straight away, so the status changes from the invitation to
        // "is default" and the button greys while the dialog is still open.
        setDefault->click();
        EXPECT_FALSE(setDefault->isEnabled());
        EXPECT_EQ(Control<QLabel>(bitmaps, Bitmaps::IDC_STATUS)->text().toStdString(),
                  LoadString(IDS_CM_IS_DEFAULT));
        dlg.reject();
    }
    EXPECT_FALSE(ColorManagementSettings::Instance().m_Enabled);
    // The default survives the cancel because it was stored by the button. The enabled switch and
    // the job's space wait for OK, so they keep their old values.
    EXPECT_EQ(ColorManagementSettings::Instance().m_BitmapSpace, 4);
    EXPECT_EQ(GetPrintOptions()->GetTargetIcmProfile(), profile);
    EXPECT_EQ(m_Doc.GetJobColorSpace(), 1);
}

TEST_F(ColorManagementDlgTest, LoadedFilesAreCheckedAndRefusalsPutThePreviousRowBack)
{
    CColorManagementDlg dlg(&m_Doc);
    auto* spaces = Control<QComboBox>(dlg.GetBitmaps(), Bitmaps::IDC_SPACES);
    auto* profiles = Control<QComboBox>(dlg.GetPrinter(), Printer::IDC_PROFILES);
    const ColorChoiceList& spaceList = dlg.GetBitmaps().GetList();
    const ColorChoiceList& profileList = dlg.GetPrinter().GetList();
    // Directly in the temporary folder, beside the colour folder, so no list has it until it is
    // loaded.
    const std::string elsewhere = m_Dir.file("elsewhere.icc");
    WriteRgbProfile(elsewhere, cmsSigDisplayClass, "Elsewhere Display");
    testsupport::WriteFileBytes(m_Dir.file("junk2.icc"), std::string(300, 'j'));
    // One load attempt: which list it goes to, the file picked, and the message expected.
    struct Case
    {
        const char* name;
        bool printer;
        std::string file;
        UINT message; // 0: accepted
    };
    // The CMYK press profile is refused as a source although the printer list offers it, since a
    // source has to be RGB. The accepted case comes last and is the one that adds a row.
    const Case cases[] = {
        {"a CMYK printer profile as a source", false, Path("press-cmyk.icc"),
         IDS_CM_BAD_SOURCE_PROFILE},
        {"no ICC profile", false, m_Dir.file("junk2.icc"), IDS_CM_NOT_ICC},
        {"no ICC profile for the printer", true, m_Dir.file("junk2.icc"), IDS_CM_NOT_ICC},
        {"a file that is not there", false, m_Dir.file("missing.icc"), IDS_CM_ACCESS_PROBLEM},
        {"a display profile outside the colour folders", false, elsewhere, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox& combo = c.printer ? *profiles : *spaces;
        const ColorChoiceList& list = c.printer ? profileList : spaceList;
        // Taken before the load, because a refusal has to bring back both this row and this row
        // count.
        const int before = list.Selection();
        const std::size_t rows = list.Items().size();
        const auto boxes = LoadFile(combo, list, c.file);
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, LoadString(c.message));
            EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONWARNING);
            // The combo box had already moved to the load row, so the list and the widget both
            // have to be set back; checking just one could miss a mismatch between them.
            EXPECT_EQ(list.Selection(), before);
            EXPECT_EQ(combo.currentIndex(), before);
            EXPECT_EQ(list.Items().size(), rows);
        } else {
            EXPECT_TRUE(boxes.empty());
            ASSERT_NE(list.Selected(), nullptr);
            EXPECT_EQ(list.Selected()->description, "Elsewhere Display");
            // A new file goes in just above the load row. With 14 rows the load row is 13;
            // afterwards the new profile is 13 and the load row 14.
            EXPECT_EQ(list.Selection(), list.LoadRow() - 1);
            EXPECT_EQ(list.Items().size(), rows + 1);
        }
    }
    // A file already listed selects its row instead of a second one.
    const std::size_t rows = spaceList.Items().size();
    EXPECT_TRUE(LoadFile(*spaces, spaceList, Path("scanner.icc")).empty());
    EXPECT_EQ(spaceList.Items().size(), rows);
    EXPECT_EQ(spaceList.Selected()->description, "Test Scanner RGB");

    // Moving onto a separator goes on in the direction of travel.
    spaces->setCurrentIndex(9);
    spaces->setCurrentIndex(10);
    EXPECT_EQ(spaceList.Selection(), spaceList.FindSelectable(10, 1));
    EXPECT_GT(spaceList.Selection(), 10);
}

TEST_F(ColorManagementDlgTest, RefusedApplyKeepsTheSheetOpenAndSaysWhy)
{
    // Colour management on without a printer profile.
    GetPrintOptions()->m_IcmProfileBitmap.clear();
    {
        CColorManagementDlg dlg(&m_Doc);
        Control<QCheckBox>(dlg.GetBasics(), Basics::IDC_ENABLED)->setChecked(true);
        ui::ModalHook hook;
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, LoadString(IDS_CM_PROFILE_REQUIRED));
        // The switch was ticked in the dialog, but a refused OK must not let it reach the
        // settings.
        EXPECT_FALSE(ColorManagementSettings::Instance().m_Enabled);
    }
    // A chosen source profile that went before OK: the job cannot take it.
    GetPrintOptions()->m_IcmProfileBitmap = Path("printer-rgb.icc");
    const std::string doomed = m_Dir.file("doomed.icc");
    WriteRgbProfile(doomed, cmsSigColorSpaceClass, "Doomed");
    CColorManagementDlg dlg(&m_Doc);
    auto* spaces = Control<QComboBox>(dlg.GetBitmaps(), Bitmaps::IDC_SPACES);
    ASSERT_TRUE(LoadFile(*spaces, dlg.GetBitmaps().GetList(), doomed).empty());
    // The file is read once when loaded and needed again on OK, so removing it in between makes
    // the job's change fail after the page has accepted the choice.
    fs::remove(doomed);
    // Created after LoadFile, which uses a hook of its own, so this one counts only the boxes
    // raised by OK.
    ui::ModalHook hook;
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(hook.MessageBoxes()[0].text, LoadString(IDS_CM_WRITE_FAILED));
    EXPECT_EQ(hook.MessageBoxes()[0].flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(m_Doc.GetJobColorSpace(), 1);
}

// A failure storing the target's profile is said once and refuses OK; the
// job keeps its space.
TEST_F(ColorManagementDlgTest, AProfileThatCannotBeStoredRefusesOk)
{
    CColorManagementDlg dlg(&m_Doc);
    // Row 2 differs from the job's space 1, so a job changed despite the failure would show in the
    // last check.
    Control<QComboBox>(dlg.GetBitmaps(), Bitmaps::IDC_SPACES)->setCurrentIndex(2);
    // Replaces the step that stores the target's profile with one that throws; the exception's
    // text has to appear in the message box.
    dlg.SetProfileStore([](const std::string&) { throw std::runtime_error("disk full"); });
    ui::ModalHook hook{IDOK};
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_NE(hook.MessageBoxes()[0].text.find("disk full"), std::string::npos);
    EXPECT_EQ(m_Doc.GetJobColorSpace(), 1);
}

// OK applies every page or none: when the target's profile cannot be stored,
// or the job refuses its new colour space, the switches, the intent and the
// target's profile are as they were, and Cancel then keeps them so.
TEST_F(ColorManagementDlgTest, ARefusedOkWritesNothing)
{
    const std::string doomed = m_Dir.file("doomed.icc");
    // The first pass fails at the profile store, the second at the job. Together they show that
    // neither failure leaves part of the changes behind.
    for (const bool storeFails : {true, false}) {
        SCOPED_TRACE(storeFails ? "the profile cannot be stored" : "the job refuses its space");
        WriteRgbProfile(doomed, cmsSigColorSpaceClass, "Doomed");
        // A copy, because Instance returns the live object that OK would change.
        const ColorManagementSettings before = ColorManagementSettings::Instance();
        const std::string profile = GetPrintOptions()->GetTargetIcmProfile();
        std::vector<std::string> stored;
        CColorManagementDlg dlg(&m_Doc);
        Basics& basics = dlg.GetBasics();
        // Each of these differs from the fixture's default state or stored profile, so a change
        // that slipped through can be seen.
        Control<QCheckBox>(basics, Basics::IDC_ENABLED)->setChecked(true);
        Control<QRadioButton>(basics, Basics::IDC_SOFT_PROOF)->setChecked(true);
        Control<QComboBox>(basics, Basics::IDC_INTENT)->setCurrentIndex(2);
        Control<QComboBox>(dlg.GetPrinter(), Printer::IDC_PROFILES)
            ->setCurrentIndex(RowOf(dlg.GetPrinter().GetList(), "Test Press CMYK"));
        auto* spaces = Control<QComboBox>(dlg.GetBitmaps(), Bitmaps::IDC_SPACES);
        if (storeFails) {
            spaces->setCurrentIndex(2);
            dlg.SetProfileStore([](const std::string&) { throw std::runtime_error("disk full"); });
        } else {
            // The profile loads without complaint and is then deleted, leaving the refusal to the
            // job when OK is pressed.
            ASSERT_TRUE(LoadFile(*spaces, dlg.GetBitmaps().GetList(), doomed).empty());
            fs::remove(doomed);
        }
        ui::ModalHook hook{IDOK};
        dlg.accept();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(hook.MessageBoxes().size(), 1u);
        // Cancelling after the refused OK must not store anything either.
        dlg.reject();
        const ColorManagementSettings& after = ColorManagementSettings::Instance();
        EXPECT_EQ(after.m_Enabled, before.m_Enabled);
        EXPECT_EQ(after.m_SoftProofing, before.m_SoftProofing);
        EXPECT_EQ(after.m_Intent, before.m_Intent);
        EXPECT_EQ(GetPrintOptions()->GetTargetIcmProfile(), profile);
        EXPECT_EQ(m_Doc.GetJobColorSpace(), 1);
    }
}

TEST_F(ColorManagementDlgTest, AJobWithoutASpaceGetsTheDefaultOnOk)
{
    // Leaves the job without a colour space, so the page selects no row (-1) and shows its status
    // icon.
    m_Doc.ResetJobColorProfile();
    ColorManagementSettings::Instance().m_Enabled = true;
    ColorManagementSettings::Instance().m_BitmapSpace = 5;
    CColorManagementDlg dlg(&m_Doc);
    Bitmaps& bitmaps = dlg.GetBitmaps();
    EXPECT_EQ(dlg.GetBitmaps().GetList().Selection(), -1);
    EXPECT_EQ(Control<QLabel>(bitmaps, Bitmaps::IDC_STATUS)->text().toStdString(),
              LoadString(IDS_CM_NO_SPACE));
    // The dialog is never shown, so isVisible would be false for any control. isHidden tells
    // whether the icon itself was hidden.
    EXPECT_FALSE(Control<QLabel>(bitmaps, Bitmaps::IDC_STATUS_ICON)->isHidden());
    ui::ModalHook hook;
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(hook.MessageBoxes().size(), 1u);
    // The user is told that the default, here space 5, was given to the job, although no row was
    // chosen on the page.
    EXPECT_EQ(hook.MessageBoxes()[0].text, LoadString(IDS_DEFAULT_COLOR_SPACE_SET));
    EXPECT_EQ(m_Doc.GetJobColorSpace(), 5);
}

TEST_F(ColorManagementDlgTest, AJobsEmbeddedProfileHasItsOwnRow)
{
    // The job now holds the profile itself. Its row comes first after the separator, at 11, and
    // has no file path, which sets it apart from the row of scanner.icc.
    ASSERT_TRUE(m_Doc.SetJobColorProfileFileAt(Path("scanner.icc"), false));
    CColorManagementDlg dlg(&m_Doc);
    Bitmaps& bitmaps = dlg.GetBitmaps();
    const ColorChoiceList& spaces = bitmaps.GetList();
    EXPECT_EQ(spaces.Selection(), 11);
    EXPECT_EQ(spaces.Selected()->description, "Test Scanner RGB");
    EXPECT_TRUE(spaces.Selected()->file.empty());
    EXPECT_TRUE(spaces.Items()[12].IsSeparator());
    EXPECT_EQ(Control<QLabel>(bitmaps, Bitmaps::IDC_STATUS)->text().toStdString(),
              LoadString(IDS_CM_EMBEDDED));
    // An embedded profile belongs to this job and cannot be made the default.
    EXPECT_FALSE(Control<QPushButton>(bitmaps, Bitmaps::IDC_SET_DEFAULT)->isEnabled());
    // Kept as it is: OK does not write it again.
    ui::ModalHook hook;
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The job reports -2 for a profile of its own, where a named space gives its positive code.
    EXPECT_EQ(m_Doc.GetJobColorSpace(), -2);
}

TEST_F(ColorManagementDlgTest, WithoutAJobTheBitmapsPageIsGreyed)
{
    // TearDown closes the job again, so CloseJob has to accept a document that has none.
    m_Doc.CloseJob();
    CColorManagementDlg dlg(&m_Doc);
    EXPECT_FALSE(dlg.GetBitmaps().isEnabled());
    ui::ModalHook hook;
    // OK still works for the other pages: the greyed page asks for no space and raises no message.
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(hook.MessageBoxes().empty());
}

} // namespace
