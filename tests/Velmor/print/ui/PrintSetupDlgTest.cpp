/*
 * Drives the print set-up dialog offscreen: the destinations and what each greys, the values OK
 * writes, colour profiles, the index line and print plug-ins. Most tests use a printer system of
 * two made-up printers and fresh CPrintOptions, which the dialog takes by reference; the CUPS test
 * uses a real queue and reads the settings file back. Sheets and dialogs opened by a button are
 * modal, so their answer is queued on a timer before the click. Tests that touch the profile cache
 * or the stored plug-in settings, both shared by the whole program, clear them before they start
 * and when they end.
 */
#include "Velmor/print/ui/PrintSetupDlg.h"
#include "Velmor/print/PrintPlugins.h"
#include "Velmor/shell/ui/IndexLineSetupDlg.h"
#include "Velmor/print/PrintTo.h"
#include "Velmor/print/PrinterResources.h"
#include "Velmor/print/ui/QtPrinterSystem.h"
#include "Velmor/render/IcmManager.h"
#include "Velmor/render/IcmTransform.h"
#include "Velmor/render/ui/ColorManagementDlg.h"
#include "IccTestProfiles.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/StringTable.h"
#include "TestPrinter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// The settings section of the chosen printer, emptied before and after the CUPS test.
constexpr const char* kSection = "Print\\Printer";

// Finds a control by its id, which is its object name in decimal; one that is missing or of
// another type is recorded as a failure and returned as null.
template <class W>
W* Control(QWidget& dialog, UINT id)
{
    W* w = dialog.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Printers without CUPS, for the dialog's own rules.
class TwoPrinters final : public IPrinterSystem
{
public:
    // The order is the order of the lines: the tests choose "Front Desk" as index 0 and "Studio
    // Roll" as index 1.
    std::vector<std::string> Printers() override { return {"Front Desk", "Studio Roll"}; }
    std::optional<std::string> DriverName(const std::string&) override { return "Generic"; }
    std::optional<PrinterSettings> DefaultSettings(const std::string&) override
    {
        return PrinterSettings();
    }
    int DocumentProperties(const std::string&, PrinterSettings&) override { return IDOK; }
    std::unique_ptr<IPrinterDevice> Open(const std::string&, const PrinterSettings&,
                                         HRESULT& error) override
    {
        // No test here prints, so opening a printer simply fails.
        error = E_FAIL;
        return nullptr;
    }
    std::string DeviceIcmProfile(const std::string& p, const PrinterSettings&) override
    {
        // Only "Studio Roll" has a profile of its own, which gives the tests one printer that
        // fills the profile text and one that leaves it empty. The file need not exist, as the
        // dialog only shows its name.
        return p == "Studio Roll" ? "/usr/share/color/icc/roll.icc" : "";
    }
};

// The printer system is declared before the scope that installs it, so the scope ends first and
// never refers to a system already destroyed.
class PrintSetupDlgTest : public ::testing::Test
{
protected:
    TwoPrinters system;
    PrinterSystemScope scope{system};
    CPrintOptions data;
};

// Gives the print-job file and bitmap files targets a maker, or none, for
// its lifetime.
class TargetsBuilt
{
public:
    // Wraps both target kinds together, since the tests need them available or missing as a pair.
    // Two of these must not overlap in one block if the outcome is to stay clear, so the tests end
    // one before making the next.
    explicit TargetsBuilt(bool built)
        : m_Script(PrintTargetKind::Script, Maker(built)),
          m_Bitmap(PrintTargetKind::Bitmap, Maker(built))
    {
    }

private:
    static PrintTargetMaker Maker(bool built)
    {
        // An empty maker is what marks a target as not built.
        if (!built)
            return {};
        // A maker that makes nothing is enough: the dialog offers the destination because there is
        // a maker, and no test here prints through it.
        return [](CTheDocument*) { return std::unique_ptr<CPrintTo>(); };
    }
    PrintTargetScope m_Script, m_Bitmap;
};

// Destinations whose target is not built are offered greyed; one stored from
// before shows the printer instead.
TEST_F(PrintSetupDlgTest, DestinationsWithoutTheirTargetAreGreyed)
{
    data.m_printer = CPrinterChoice("Front Desk");
    for (int target : {CPrintOptions::TargetScript, CPrintOptions::TargetBitmap}) {
        data.m_Target = target;
        {
            // In a block of its own, so that the targets are gone for this dialog only and the
            // second one below finds them built.
            TargetsBuilt none(false);
            CPrintSetupDlg dlg(data, false);
            EXPECT_FALSE(Control<QRadioButton>(dlg, IDC_SETUP_DEST_SCRIPT)->isEnabled());
            EXPECT_FALSE(Control<QRadioButton>(dlg, IDC_SETUP_DEST_BITMAP)->isEnabled());
            EXPECT_TRUE(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PRINTER)->isChecked()) << target;
            EXPECT_EQ(dlg.DestinationCode(), 0) << target;
            // OK stores the printer shown in place of the destination stored before, so the
            // options no longer name a target that cannot be used.
            dlg.accept();
            EXPECT_EQ(data.m_Target, CPrintOptions::TargetPrinter) << target;
        }
        // Set again, because the OK above turned it into the printer.
        data.m_Target = target;
        TargetsBuilt built(true);
        CPrintSetupDlg dlg(data, false);
        EXPECT_TRUE(Control<QRadioButton>(dlg, IDC_SETUP_DEST_SCRIPT)->isEnabled());
        EXPECT_TRUE(Control<QRadioButton>(dlg, IDC_SETUP_DEST_BITMAP)->isEnabled());
        EXPECT_EQ(dlg.DestinationCode(), target);
    }
}

// Lines and enabled states follow the destination and the two file checks,
// which exclude each other.
TEST_F(PrintSetupDlgTest, ControlsFollowTheDestination)
{
    TargetsBuilt built(true);
    data.m_printer = CPrinterChoice("Studio Roll");
    data.m_PickBestSize = 1;
    // 2 means individual files, so the dialog opens with that check set and the prefix open.
    data.m_ToFile = 2;
    CPrintSetupDlg dlg(data, false);
    auto* name = Control<QComboBox>(dlg, IDC_SETUP_NAME);
    ASSERT_EQ(name->count(), 2);
    EXPECT_EQ(name->currentText(), "Studio Roll");
    // The PDF destination is hidden unless m_PdfOn is set, as other tests do.
    EXPECT_TRUE(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PDF)->isHidden());
    // "Studio Roll" has a profile, but the dialog was opened with colour management off, so the
    // text says that instead.
    EXPECT_EQ(Control<QLineEdit>(dlg, IDC_SETUP_PROFILE)->text(),
              "Color Management is not enabled");
    EXPECT_FALSE(Control<QLineEdit>(dlg, IDC_SETUP_PROFILE)->isEnabled());

    auto* toFile = Control<QCheckBox>(dlg, IDC_SETUP_TO_FILE);
    auto* individual = Control<QCheckBox>(dlg, IDC_SETUP_INDIVIDUAL);
    auto* separate = Control<QCheckBox>(dlg, IDC_SETUP_SEPARATE);
    auto* prefix = Control<QLineEdit>(dlg, IDC_SETUP_PREFIX);
    EXPECT_TRUE(individual->isChecked());
    EXPECT_TRUE(prefix->isEnabled());
    EXPECT_FALSE(separate->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(dlg, IDC_SETUP_CUSTOM_ONLY)->isEnabled());
    // Setting this check clears the other, and the prefix goes grey with it, because it belongs to
    // the individual files.
    QTest::mouseClick(toFile, Qt::LeftButton);
    EXPECT_TRUE(toFile->isChecked());
    EXPECT_FALSE(individual->isChecked());
    EXPECT_FALSE(prefix->isEnabled());
    // The second click clears the check again. With neither file check set, the separate option
    // opens; it was grey while the individual files were on.
    QTest::mouseClick(toFile, Qt::LeftButton);
    EXPECT_TRUE(separate->isEnabled());

    // The print-job file: no printer options, no alignment... but its own.
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_SCRIPT), Qt::LeftButton);
    EXPECT_EQ(dlg.DestinationCode(), 1);
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(toFile->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(dlg, IDC_SETUP_MIRROR)->isEnabled());
    EXPECT_TRUE(Control<QComboBox>(dlg, IDC_SETUP_ALIGN)->isEnabled());
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_BITMAP), Qt::LeftButton);
    // The bitmap destination opens the prefix although both file checks are clear, since its files
    // need names in any case.
    EXPECT_TRUE(Control<QCheckBox>(dlg, IDC_SETUP_COPIES_AS_FILES)->isEnabled());
    EXPECT_TRUE(prefix->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(dlg, IDC_SETUP_ALIGN)->isEnabled());
}

// A run goes into one PDF file, each page once, under a name of the target's
// own: choosing it greys the copies, the naming and the bitmap set-up, as a
// dialog opened with it does, whichever destination was chosen before.
TEST_F(PrintSetupDlgTest, ThePdfDestinationGreysWhatItDoesNotUse)
{
    TargetsBuilt built(true);
    data.m_printer = CPrinterChoice("Studio Roll");
    data.m_PdfOn = true;
    data.m_ToFile = 2;
    // The first five are the copies, the naming and the bitmap set-up, which the assertion below
    // reads by position. Keep them in front when adding to the list.
    const UINT ids[] = {
        IDC_SETUP_COPIES_AS_FILES, IDC_SETUP_PREFIX,  IDC_SETUP_EXT,        IDC_SETUP_NUMBERING,
        IDC_SETUP_BITMAP_SETUP,    IDC_SETUP_TO_FILE, IDC_SETUP_INDIVIDUAL, IDC_SETUP_SEPARATE,
        IDC_SETUP_ALIGN,           IDC_SETUP_NAME,    IDC_SETUP_MIRROR,     IDC_SETUP_CUT_MARKS};
    // Asks for plain QWidget, as the ids belong to controls of several types and only the enabled
    // state matters.
    const auto states = [&ids](CPrintSetupDlg& dlg) {
        std::vector<bool> enabled;
        for (UINT id : ids)
            enabled.push_back(Control<QWidget>(dlg, id)->isEnabled());
        return enabled;
    };
    data.m_Target = CPrintOptions::TargetPdf;
    // A dialog opened with the PDF destination is the reference for those that switch to it by a
    // click.
    CPrintSetupDlg opened(data, false);
    const std::vector<bool> pdf = states(opened);
    // The reference is checked itself first; otherwise two dialogs that both left these controls
    // open would agree and pass.
    ASSERT_FALSE(pdf[0] || pdf[1] || pdf[2] || pdf[3] || pdf[4]);
    for (UINT before : {IDC_SETUP_DEST_BITMAP, IDC_SETUP_DEST_PRINTER, IDC_SETUP_DEST_SCRIPT}) {
        SCOPED_TRACE(before);
        CPrintSetupDlg dlg(data, false);
        // Each starting destination opens a different set of controls, so a control that the
        // switch to PDF forgets would stay open for at least the destination that uses it.
        QTest::mouseClick(Control<QRadioButton>(dlg, before), Qt::LeftButton);
        QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PDF), Qt::LeftButton);
        EXPECT_EQ(dlg.DestinationCode(), 4);
        EXPECT_EQ(states(dlg), pdf);
    }
}

// Mixes choices made by the user with stored values outside the lists, to show that OK writes what
// the dialog shows and not what it was given.
TEST_F(PrintSetupDlgTest, OkWritesTheValuesBack)
{
    data.m_printer = CPrinterChoice("Front Desk");
    data.m_Align = 12; // outside the list: shown and stored as centered
    data.m_FilenameUse = 4;
    data.m_PdfOn = true;
    CPrintSetupDlg dlg(data, false);
    EXPECT_FALSE(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PDF)->isHidden());
    Control<QComboBox>(dlg, IDC_SETUP_NAME)->setCurrentIndex(1);
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_SIZE_CUT), Qt::LeftButton);
    QTest::mouseClick(Control<QCheckBox>(dlg, IDC_SETUP_INDIVIDUAL), Qt::LeftButton);
    // Pasted with control characters: the name part as typing enters it.
    Control<QLineEdit>(dlg, IDC_SETUP_PREFIX)->setText("c\als\x1B");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(data.m_Target, CPrintOptions::TargetPrinter);
    EXPECT_EQ(data.m_printer.GetName(), "Studio Roll");
    // The cut size stores 2.
    EXPECT_EQ(data.m_PickBestSize, 2);
    // The individual files check stores 2 in the same option where printing to one file has its
    // own value, which is why the two checks exclude each other.
    EXPECT_EQ(data.m_ToFile, 2);
    EXPECT_EQ(data.m_Align, 1);
    // Key 4 is not in the list: sequential numbering.
    EXPECT_EQ(data.m_FilenameUse, 2);
    // The text was c, the bell character \a, l, s and escape 0x1B. Dropping the two control
    // characters leaves "cls".
    EXPECT_EQ(data.m_FilenamePre, "cls");
}

// OK with a printer line: that printer and no print plug-in; the next
// drawing for the printer reads its profile afresh.
TEST_F(PrintSetupDlgTest, OkTakesThePrinterAloneAndDropsTheOldProfile)
{
    testsupport::TempDir dir;
    // Two printers' profiles: sRGB, and one of another gamma.
    cmsCIExyY white;
    // 6504 K is the D65 white of sRGB, and the primaries are those of sRGB too, so the two
    // profiles differ in their tone curve alone.
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    // One curve serves all three channels, so it is freed only once below.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const std::vector<std::uint8_t> profiles[2] = {
        icctest::TakeProfileBytes(cmsCreate_sRGBProfile()),
        icctest::TakeProfileBytes(cmsCreateRGBProfile(&white, &primaries, curves))};
    cmsFreeToneCurve(gamma);
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        files[i] = dir.file("printer" + std::to_string(i) + ".icc");
        testsupport::WriteFileBytes(files[i], std::string(profiles[i].begin(), profiles[i].end()));
    }
    // The cache belongs to the whole program; a profile left by an earlier test would blur which
    // one is read here.
    IcmManager::ReleaseCache();
    IcmCache& cache = IcmCache::Instance();
    std::shared_ptr<icm::ColorProfile> before;
    IcmPrinter former(files[0]);
    // Fills the cache with the first printer's profile, as drawing for that printer would do.
    ASSERT_EQ(cache.GetPrinterProfile(former, before), S_OK);

    data.m_printer = CPrinterChoice("Front Desk");
    data.m_Target = CPrintOptions::TargetPrinter;
    // A plug-in was chosen before. OK with a printer line has to clear it, or the options would
    // name two destinations.
    data.m_BmpDump.m_Valid = true;
    data.m_BmpDump.m_Name = "Kiosk plug-in";
    CPrintSetupDlg dlg(data, false);
    dlg.accept();
    EXPECT_EQ(data.m_printer.GetName(), "Front Desk");
    EXPECT_FALSE(data.m_BmpDump.m_Valid);

    std::shared_ptr<icm::ColorProfile> after;
    // Stands for the printer now chosen, with another profile file.
    IcmPrinter chosen(files[1]);
    ASSERT_EQ(cache.GetPrinterProfile(chosen, after), S_OK);
    // Comparing pointers is enough: before still holds the old profile, so a newly read one cannot
    // have the same address.
    EXPECT_NE(after, before) << "the former printer's profile is still used";
    IcmManager::ReleaseCache();
}

// With colour management on, every destination but the PDF needs a profile.
TEST_F(PrintSetupDlgTest, ColourManagementAsksForAProfile)
{
    data.m_printer = CPrinterChoice("Front Desk");
    data.m_PdfOn = true;
    {
        CPrintSetupDlg dlg(data, true);
        // Given no function, the hook still collects the message boxes, so the test can read their
        // text and nothing waits for a user.
        ui::ModalHook hook;
        dlg.accept();
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text, "Color management is currently enabled, which "
                                               "requires that a color profile be selected.");
        // "Front Desk" has no profile, so OK was refused and the dialog can be used further.
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        // The printer's own profile fills the text.
        Control<QComboBox>(dlg, IDC_SETUP_NAME)->setCurrentIndex(1);
        EXPECT_EQ(Control<QLineEdit>(dlg, IDC_SETUP_PROFILE)->text(), "roll.icc");
        EXPECT_TRUE(Control<QPushButton>(dlg, IDC_SETUP_PROFILE_BROWSE)->isEnabled());
    }
    CPrintSetupDlg dlg(data, true);
    ui::ModalHook hook;
    // A PDF file takes no profile: its button is grey, and back on for a
    // printer.
    auto* browse = Control<QPushButton>(dlg, IDC_SETUP_PROFILE_BROWSE);
    // Switches to the PDF, to the printer and back to the PDF, so the button is seen going grey,
    // opening and going grey again in one dialog.
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PDF), Qt::LeftButton);
    EXPECT_FALSE(browse->isEnabled());
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PRINTER), Qt::LeftButton);
    Control<QComboBox>(dlg, IDC_SETUP_NAME)->setCurrentIndex(0);
    EXPECT_TRUE(browse->isEnabled());
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PDF), Qt::LeftButton);
    EXPECT_FALSE(browse->isEnabled());
    // The same printer without a profile as in the first block, but with the PDF as destination OK
    // asks nothing.
    dlg.accept();
    EXPECT_TRUE(hook.MessageBoxes().empty());
    EXPECT_EQ(data.m_Target, CPrintOptions::TargetPdf);
}

// "Color Profile:" names the profile of the chosen destination: none for a
// PDF file, which takes none, whatever printer line is chosen.
TEST_F(PrintSetupDlgTest, APdfFileShowsNoProfile)
{
    data.m_printer = CPrinterChoice("Studio Roll");
    data.m_PdfOn = true;
    data.m_Target = CPrintOptions::TargetPdf;
    CPrintSetupDlg dlg(data, true);
    auto* text = Control<QLineEdit>(dlg, IDC_SETUP_PROFILE);
    auto* name = Control<QComboBox>(dlg, IDC_SETUP_NAME);
    // The printer's line stays chosen under the PDF destination, which is why its profile could
    // wrongly show through.
    ASSERT_EQ(name->currentText(), "Studio Roll");
    EXPECT_EQ(text->text(), "");
    // Going to the printer brings its profile's file name, and going back must clear it again
    // rather than leave the last text.
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PRINTER), Qt::LeftButton);
    EXPECT_EQ(text->text(), "roll.icc");
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PDF), Qt::LeftButton);
    EXPECT_EQ(text->text(), "");
    // Two steps, since setting a combo box to the index it already has sends no change. The
    // printer with a profile is chosen last, and still the text stays empty.
    name->setCurrentIndex(0);
    name->setCurrentIndex(1);
    EXPECT_EQ(text->text(), "");
}

// Runs the profile button "..." with answer given the sheet it opens; false
// when it opened none.
bool RunProfileSheet(QDialog& dlg, const std::function<void(CColorManagementPrinterSheet&)>& answer)
{
    // The timer's function refers to this local, so it must have run before the function returns.
    bool opened = false;
    // Queued before the click, because the click does not return while the sheet is open.
    QTimer::singleShot(0, [&] {
        auto* sheet =
            dynamic_cast<CColorManagementPrinterSheet*>(QApplication::activeModalWidget());
        // Stays false if no modal window is up or if it is another kind of dialog.
        opened = sheet != nullptr;
        if (sheet) {
            answer(*sheet);
            // An answer that neither accepted nor rejected the sheet, for instance after a failed
            // assertion, would leave the click waiting for ever; this closes it.
            if (sheet->isVisible())
                sheet->reject();
        }
    });
    Control<QPushButton>(dlg, IDC_SETUP_PROFILE_BROWSE)->click();
    // Without a sheet the check runs here, while opened still lives.
    QApplication::processEvents();
    return opened;
}

// The row of the first item with this text, or -1 if the list has none. The tests use the -1 to
// show that a profile is not offered.
int RowOf(const ColorChoiceList& list, const std::string& text)
{
    for (std::size_t i = 0; i < list.Items().size(); ++i)
        if (list.Items()[i].Text() == text)
            return int(i);
    return -1;
}

// "..." opens the colour-management sheet's Printer page alone for the
// destination, with the installed profiles it offers and its messages; OK
// there needs a profile, which becomes the destination's.
TEST_F(PrintSetupDlgTest, TheProfileButtonOpensThePrinterPageAlone)
{
    testsupport::TempDir dir;
    // The user's installed profiles are looked for in the "icc" folder under XDG_DATA_HOME, so
    // this makes the test's folder the place to search. It has to be set before the sheet lists
    // the profiles.
    testsupport::EnvScope dataHome("XDG_DATA_HOME", dir.path());
    const std::string icc = dir.file("icc");
    std::filesystem::create_directories(icc);
    // One profile of the output class and one of the display class: a bitmap file is offered both,
    // a printer only the first.
    ASSERT_TRUE(icctest::SaveRgbProfile(icc + "/glossy.icc", cmsSigOutputClass, "Lab Glossy"));
    ASSERT_TRUE(icctest::SaveRgbProfile(icc + "/screen.icc", cmsSigDisplayClass, "Screen"));
    // Longer than the 128 bytes of an ICC header, so the file is refused for what it contains and
    // not for being too short.
    testsupport::WriteFileBytes(dir.file("junk.icc"), std::string(300, 'j'));
    TargetsBuilt built(true);
    data.m_printer = CPrinterChoice("Front Desk");
    data.m_Target = CPrintOptions::TargetBitmap;
    CPrintSetupDlg dlg(data, true);
    auto* text = Control<QLineEdit>(dlg, IDC_SETUP_PROFILE);
    bool opened = RunProfileSheet(dlg, [&](CColorManagementPrinterSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Color Management");
        CColorManagementPrinterPpg& page = sheet.GetPrinter();
        // The heading names the destination the sheet was opened for; the text is compared with
        // its trailing blank.
        EXPECT_EQ(Control<QLabel>(page, CColorManagementPrinterPpg::IDC_HEADER)->text(),
                  "Printing to bitmap file ");
        const ColorChoiceList& list = page.GetList();
        EXPECT_GE(RowOf(list, "Screen"), 0);
        // Without a profile OK is refused, and a file that is no profile is said.
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {dir.file("junk.icc")}};
            return std::nullopt;
        });
        // Nothing is chosen yet, so this OK brings the first message and the sheet stays open.
        sheet.accept();
        EXPECT_TRUE(sheet.isVisible());
        auto* combo = Control<QComboBox>(page, CColorManagementPrinterPpg::IDC_PROFILES);
        // The load line opens the file dialog, which the hook answers with the junk file; that
        // brings the second message.
        combo->setCurrentIndex(list.LoadRow());
        const auto boxes = hook.MessageBoxes();
        // Asserted before the two messages are read by index. Their order is the order of the two
        // attempts above.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, LoadString(IDS_CM_PROFILE_REQUIRED));
        EXPECT_EQ(boxes[1].text, LoadString(IDS_CM_NOT_ICC));
        // After both refusals a proper profile is still accepted, so the sheet has not been left
        // in a bad state.
        combo->setCurrentIndex(RowOf(list, "Lab Glossy"));
        sheet.accept();
        EXPECT_FALSE(sheet.isVisible());
    });
    EXPECT_TRUE(opened);
    // A profile chosen in the sheet is shown with its whole path, while a printer's own shows as a
    // bare file name such as "roll.icc".
    EXPECT_EQ(text->text().toStdString(), icc + "/glossy.icc");

    // A printer is offered the output profiles only.
    QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_DEST_PRINTER), Qt::LeftButton);
    Control<QComboBox>(dlg, IDC_SETUP_NAME)->setCurrentIndex(0);
    // The same button for another destination: the heading and the list must be made anew and not
    // carried over from the bitmap file.
    opened = RunProfileSheet(dlg, [&](CColorManagementPrinterSheet& sheet) {
        CColorManagementPrinterPpg& page = sheet.GetPrinter();
        EXPECT_EQ(Control<QLabel>(page, CColorManagementPrinterPpg::IDC_HEADER)->text(),
                  "Printing to Front Desk ");
        EXPECT_EQ(RowOf(page.GetList(), "Screen"), -1);
        Control<QComboBox>(page, CColorManagementPrinterPpg::IDC_PROFILES)
            ->setCurrentIndex(RowOf(page.GetList(), "Lab Glossy"));
        sheet.accept();
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(text->text().toStdString(), icc + "/glossy.icc");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(data.m_Target, CPrintOptions::TargetPrinter);
    // Each destination keeps a profile of its own. The one OK writes both, although only the
    // printer is stored as the target.
    EXPECT_EQ(data.m_printer.GetIcmProfile(), icc + "/glossy.icc");
    EXPECT_EQ(data.m_IcmProfileBitmap, icc + "/glossy.icc");
}

// Through CUPS: the virtual printer is listed, and the choice made on OK is
// the one the next start finds.
TEST(PrintSetupDlgCups, ListsTheQueueAndKeepsTheChoice)
{
    VELMOR_NEED_TEST_PRINTER();
    const std::string printer = testsupport::TestPrinter();
    // Points into the string above, which therefore has to stay alive and unchanged to the end of
    // the test.
    const char* queue = printer.c_str();
    QtPrinterSystem system;
    PrinterSystemScope scope(system);
    // Without a key the whole section is removed, so the test starts with no printer stored.
    WriteProfileString(kSection, nullptr, nullptr);

    CPrintOptions data;
    {
        CPrintSetupDlg dlg(data, false);
        auto* name = Control<QComboBox>(dlg, IDC_SETUP_NAME);
        const int line = name->findText(queue);
        ASSERT_GE(line, 0);
        // Nothing is stored, so no line is chosen for the user, although the queue is listed.
        EXPECT_EQ(name->currentIndex(), -1);
        name->setCurrentIndex(line);
        QTest::mouseClick(Control<QRadioButton>(dlg, IDC_SETUP_SIZE_PICK), Qt::LeftButton);
        dlg.accept();
    }
    ASSERT_EQ(data.m_printer.GetName(), queue);
    // The settings are brought up to date before they are saved; the stored "DevMode" value is
    // checked below for the queue's name.
    ASSERT_TRUE(data.m_printer.UpdateDevMode());
    ASSERT_TRUE(data.m_printer.Save(kSection, ""));

    // The next start reads the settings file afresh.
    registry::SettingsStore fresh(registry::SettingsStore::Instance().FilePath());
    std::string stored;
    ASSERT_EQ(fresh.GetString(kSection, "Name", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, queue);
    std::vector<BYTE> bytes;
    ASSERT_EQ(fresh.GetBinary(kSection, "DevMode", bytes), ERROR_SUCCESS);
    // The stored bytes must make valid settings again; an empty result means that they could not
    // be read back.
    const auto settings = PrinterSettings::FromBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->m_DeviceName, queue);

    // Plays the next start: new options that know only what Load finds in the section.
    CPrintOptions next;
    next.m_printer.Load(kSection, "");
    CPrintSetupDlg dlg(next, false);
    EXPECT_EQ(Control<QComboBox>(dlg, IDC_SETUP_NAME)->currentText(), queue);
    // Removes the test's choice again, so that other tests find no stored printer.
    WriteProfileString(kSection, nullptr, nullptr);
}

// The index line can be switched on; its set-up button works only then and
// opens the index line's own dialog over the print set-up.
TEST_F(PrintSetupDlgTest, IndexLineSwitchAndItsSetUp)
{
    CPrintSetupDlg dlg(data, false);
    auto* on = Control<QCheckBox>(dlg, IDC_SETUP_INDEX_LINE);
    auto* setup = Control<QPushButton>(dlg, IDC_SETUP_INDEX_LINE_SETUP);
    EXPECT_FALSE(on->isChecked());
    EXPECT_FALSE(setup->isEnabled());
    // Ticking the check opens the button at once, without an OK in between.
    on->setChecked(true);
    ASSERT_TRUE(setup->isEnabled());
    bool opened = false;
    // Queued before the click, which blocks while the index line's dialog is open. Rejecting that
    // dialog lets the click return; if another dialog or none came up, opened stays false.
    QTimer::singleShot(0, [&opened] {
        auto* index = dynamic_cast<CIndexLineSetupDlg*>(QApplication::activeModalWidget());
        opened = index != nullptr;
        if (index)
            index->reject();
    });
    setup->click();
    EXPECT_TRUE(opened);
    // The index line's own dialog was cancelled, but the switch belongs to the print set-up and is
    // stored by its OK.
    dlg.accept();
    EXPECT_TRUE(data.m_IndexLineOn);
}

} // namespace

namespace {

// A plug-in whose set-up answers OK and whose one value is its profile.
class SetupPlugin final : public printplugin::IPrintPlugin, public printplugin::IPrintPluginSettings
{
public:
    // Keeps a reference to the caller's counter, so that set-ups are counted across several
    // plug-in objects; the counter has to outlive them all.
    explicit SetupPlugin(int* setups) : m_Setups(*setups) {}
    // The job and page calls do nothing and answer 0, as the tests here use only the plug-in's
    // settings.
    printplugin::Result GetOutputFormat(printplugin::PluginOutputFormat*) override { return 0; }
    printplugin::Result OpenJob(const std::string&, const std::string&) override { return 0; }
    printplugin::Result OpenPage(const std::string&, std::int32_t) override { return 0; }
    printplugin::Result AddImage(const std::string&, const std::string&, const std::string&, float,
                                 float, std::int32_t, std::string*) override
    {
        return 0;
    }
    printplugin::Result ImageDone(const std::string&, std::int32_t) override { return 0; }
    printplugin::Result ClosePage(std::int32_t) override { return 0; }
    printplugin::Result CloseJob(std::int32_t) override { return 0; }
    // One object is both the plug-in and its settings, so the pointer is valid only as long as the
    // plug-in itself.
    IPrintPluginSettings* GetSettings() override { return this; }
    // Behaves like a set-up in which the user picked another profile and pressed OK: it counts the
    // call, changes the profile and returns kOk. It stores nothing itself; the tests check that
    // the caller saves the change.
    printplugin::Result ShowSetup(void*) override
    {
        ++m_Setups;
        m_Profile = "after-setup.icc";
        return printplugin::kOk;
    }
    printplugin::Result GetIcmProfile(std::string* p) override
    {
        *p = m_Profile;
        return 0;
    }
    printplugin::Result SetIcmProfile(const std::string& p) override
    {
        m_Profile = p;
        return 0;
    }
    printplugin::Result GetCorrection(std::vector<std::uint8_t>*) override { return 0; }
    printplugin::Result GetSharpen(printplugin::PluginSharpen*) override { return 0; }
    printplugin::Result Load(printplugin::IPropertyBag* bag) override
    {
        // The value states the type it wants before it is read. If the bag has no "Profile", Read
        // gives a negative result and the profile stays as it was, "plugin.icc" in a new object.
        auto read = printplugin::PropValue::Wanted(printplugin::PropType::String);
        if (bag->Read("Profile", &read) >= 0)
            m_Profile = read.text;
        return 0;
    }
    printplugin::Result Save(printplugin::IPropertyBag* bag) override
    {
        // Has to use the same key and type as Load, or a chosen profile would be lost with this
        // object.
        return bag->Write("Profile", printplugin::PropValue::Text(m_Profile));
    }

private:
    int& m_Setups;
    std::string m_Profile = "plugin.icc";
};

// "Lab uploader", a SetupPlugin that counts its set-ups in setups.
PrintPluginEntry LabUploader(const CLSID& id, int& setups)
{
    PrintPluginEntry entry;
    entry.id = id;
    entry.name = "Lab uploader";
    // Makes a new plug-in for each call, so a profile lasts from one to the next only by way of
    // Save and Load. The lambda holds setups by reference, so the caller's variable must outlive
    // the entry.
    entry.create = [&setups] { return std::make_unique<SetupPlugin>(&setups); };
    return entry;
}

// Follows one plug-in through the dialog: its line after the printers, its set-up button, its
// profile button and what OK stores.
TEST_F(PrintSetupDlgTest, PluginsAreListedAfterThePrintersAndChosenLikeThem)
{
    const CLSID id = *GUID::FromString("{0B5E3D1C-0000-4000-8000-0000000000A1}");
    int setups = 0;
    PrintPluginScope scope(LabUploader(id, setups));
    // Clears the stored plug-in settings, so the plug-in begins with its built-in "plugin.icc"
    // whatever ran before.
    WriteProfileString("Print\\BmpDump", nullptr, nullptr);

    data.m_printer = CPrinterChoice("Front Desk");
    data.SetBmpDumpServer(BmpDumpServerInfoFromClsid(id));
    data.m_Target = CPrintOptions::TargetPrinter;
    {
        CPrintSetupDlg dlg(data, true);
        auto* name = Control<QComboBox>(dlg, IDC_SETUP_NAME);
        ASSERT_EQ(name->count(), 3);
        EXPECT_EQ(name->itemText(2), "Lab uploader");
        EXPECT_EQ(name->currentIndex(), 0) << "target 0: the printer line";
    }
    data.m_Target = CPrintOptions::TargetBmpDump;
    CPrintSetupDlg dlg(data, true);
    auto* name = Control<QComboBox>(dlg, IDC_SETUP_NAME);
    EXPECT_EQ(name->currentIndex(), 2) << "target 3: the plug-in's line";
    EXPECT_EQ(dlg.DestinationCode(), 3);
    EXPECT_EQ(Control<QLineEdit>(dlg, IDC_SETUP_PROFILE)->text(), "plugin.icc");
    // Runs the plug-in's ShowSetup, which changes its profile to "after-setup.icc".
    Control<QPushButton>(dlg, IDC_SETUP_PROPERTIES)->click();
    EXPECT_EQ(setups, 1);
    // Asks for the stored profile by the plug-in's id and not through the dialog, so it holds only
    // if the set-up's change was saved, and before any OK.
    EXPECT_EQ(GetPrintPluginIcmProfile(BmpDumpServerInfoFromClsid(id)), "after-setup.icc")
        << "saved by the set-up";

    // "..." on the plug-in's line: the profile chosen is saved in its settings.
    testsupport::TempDir dir;
    const std::string lab = dir.file("lab.icc");
    ASSERT_TRUE(icctest::SaveRgbProfile(lab, cmsSigOutputClass, "Lab prints"));
    const bool opened = RunProfileSheet(dlg, [&](CColorManagementPrinterSheet& sheet) {
        CColorManagementPrinterPpg& page = sheet.GetPrinter();
        EXPECT_EQ(Control<QLabel>(page, CColorManagementPrinterPpg::IDC_HEADER)->text(),
                  "Printing to Lab uploader ");
        // No file "after-setup.icc" exists here. The sheet must still start with it, or an OK
        // without a change would replace the plug-in's profile.
        EXPECT_EQ(sheet.GetProfile(),
                  Control<QLineEdit>(dlg, IDC_SETUP_PROFILE)->text().toStdString())
            << "the profile shown, listed though it cannot be read";
        ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (std::holds_alternative<ui::FileDialogQuestion>(q))
                return ui::ModalAnswer{IDOK, {lab}};
            return std::nullopt;
        });
        // Choosing the load line asks for a file, and the hook gives the new profile.
        Control<QComboBox>(page, CColorManagementPrinterPpg::IDC_PROFILES)
            ->setCurrentIndex(page.GetList().LoadRow());
        sheet.accept();
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(Control<QLineEdit>(dlg, IDC_SETUP_PROFILE)->text().toStdString(), lab);
    // Already saved with the plug-in, although the print set-up itself has not been accepted yet.
    EXPECT_EQ(GetPrintPluginIcmProfile(BmpDumpServerInfoFromClsid(id)), lab);
    dlg.accept();
    EXPECT_EQ(data.m_Target, CPrintOptions::TargetBmpDump);
    EXPECT_EQ(data.m_BmpDump.m_Clsid, id);
    EXPECT_EQ(data.m_BmpDump.m_Name, "Lab uploader");
    // Choosing a plug-in empties the printer, the counterpart of a printer line dropping the
    // plug-in.
    EXPECT_TRUE(data.m_printer.GetName().empty());
    WriteProfileString("Print\\BmpDump", nullptr, nullptr);
}

// The plug-in keeps its profile in its own settings, stored at once by "..."
// and by its set-up: the print options, which pages are converted with, take
// it at once too, so Cancel of the dialog leaves one profile everywhere, and
// choosing the former one again (as the colour-management dialog does)
// stores that.
TEST_F(PrintSetupDlgTest, ThePluginsProfileStandsInThePrintOptionsAfterCancel)
{
    const CLSID id = *GUID::FromString("{0B5E3D1C-0000-4000-8000-0000000000A2}");
    int setups = 0;
    PrintPluginScope scope(LabUploader(id, setups));
    WriteProfileString("Print\\BmpDump", nullptr, nullptr);
    const BmpDumpServerInfo plugin = BmpDumpServerInfoFromClsid(id);
    data.SetBmpDumpServer(plugin);
    data.m_Target = CPrintOptions::TargetBmpDump;
    // The options start with the plug-in's own profile, so the later values can only come from the
    // changes made below.
    ASSERT_EQ(data.GetTargetIcmProfile(), "plugin.icc");

    testsupport::TempDir dir;
    const std::string lab = dir.file("lab.icc");
    ASSERT_TRUE(icctest::SaveRgbProfile(lab, cmsSigOutputClass, "Lab prints"));
    // What drawing for the print target borrowed before the change.
    const std::string former = dir.file("former.icc");
    // A real profile file is needed here, because the cache has to load it; "plugin.icc" is only a
    // name.
    ASSERT_TRUE(icctest::SaveRgbProfile(former, cmsSigOutputClass, "Former prints"));
    IcmManager::ReleaseCache();
    IcmCache& cache = IcmCache::Instance();
    std::shared_ptr<icm::ColorProfile> before;
    IcmPrinter formerPrinter(former);
    // Puts the former profile into the cache. The pointer is kept so that it can be compared with
    // the one read after the dialog.
    ASSERT_EQ(cache.GetPrinterProfile(formerPrinter, before), S_OK);
    {
        CPrintSetupDlg dlg(data, true);
        EXPECT_TRUE(RunProfileSheet(dlg, [&](CColorManagementPrinterSheet& sheet) {
            ui::ModalHook hook([&](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
                if (std::holds_alternative<ui::FileDialogQuestion>(q))
                    return ui::ModalAnswer{IDOK, {lab}};
                return std::nullopt;
            });
            CColorManagementPrinterPpg& page = sheet.GetPrinter();
            Control<QComboBox>(page, CColorManagementPrinterPpg::IDC_PROFILES)
                ->setCurrentIndex(page.GetList().LoadRow());
            sheet.accept();
        }));
        // Cancel after the sheet's own OK: the dialog's other values are dropped, but the profile
        // is already stored.
        dlg.reject();
    }
    // Three places have to agree after the cancel: the plug-in's stored settings, the profile
    // pages are converted with, and the one that counts as chosen.
    EXPECT_EQ(GetPrintPluginIcmProfile(plugin), lab);
    EXPECT_EQ(data.GetTargetIcmProfile(), lab);
    EXPECT_EQ(data.GetChosenTargetIcmProfile(), lab);
    // The next drawing reads the new profile, not the one the cache held.
    std::shared_ptr<icm::ColorProfile> after;
    IcmPrinter labPrinter(lab);
    ASSERT_EQ(cache.GetPrinterProfile(labPrinter, after), S_OK);
    // before keeps the old profile alive, so an equal pointer could only mean that the cache
    // handed out the old one again.
    EXPECT_NE(after, before) << "the former profile is still used after Cancel";
    IcmManager::ReleaseCache();

    // Going back to the former profile has to count as a change and be stored. If the options
    // still held "plugin.icc" after the cancel, this would look like no change and the plug-in
    // would keep the other one.
    EXPECT_TRUE(data.SetTargetIcmProfile("plugin.icc"));
    EXPECT_EQ(GetPrintPluginIcmProfile(plugin), "plugin.icc");
    EXPECT_EQ(data.GetTargetIcmProfile(), "plugin.icc");

    {
        CPrintSetupDlg dlg(data, true);
        // The second way to change the profile, by the plug-in's set-up, again followed by a
        // cancel.
        Control<QPushButton>(dlg, IDC_SETUP_PROPERTIES)->click();
        EXPECT_EQ(setups, 1);
        EXPECT_EQ(Control<QLineEdit>(dlg, IDC_SETUP_PROFILE)->text(), "after-setup.icc");
        dlg.reject();
    }
    // As with the profile button, the options took the new profile at once, so the cancel does not
    // bring "plugin.icc" back.
    EXPECT_EQ(data.GetTargetIcmProfile(), "after-setup.icc");
    // Removes what the set-up stored, so that another test's plug-in starts from its own profile.
    WriteProfileString("Print\\BmpDump", nullptr, nullptr);
}

} // namespace
