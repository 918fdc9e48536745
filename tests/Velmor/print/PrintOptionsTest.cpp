/*
 * Exercises the round trip of print options between the profile store and CPrintOptions. Tests put
 * values straight into the store under "Print", call Load and compare the fields; several then
 * change fields, call Save and load a second object that stands for the restarted program. Load
 * reads the store as it is at that moment, so a value has to be written before the call that
 * should see it. The store outlives a single test, so the fixture empties it around each one.
 */
#include "Velmor/print/PrintOptions.h"

#include "FakePrinter.h"

#include "Velmor/print/PrintPlugins.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

namespace {

// A null key drops the section as a whole instead of one value in it.
void ClearPrintSections()
{
    WriteProfileString("Print", nullptr, nullptr);
}

// Clearing before a test lets defaults show through, whatever ran earlier; clearing after keeps
// its values from reaching later tests in the same process, also when an assertion ends the body
// early.
class PrintOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearPrintSections(); }
    void TearDown() override { ClearPrintSections(); }
};

TEST_F(PrintOptionsTest, FirstLoadTakesDefaultsAndRepairsOutOfRangeValues)
{
    CPrintOptions options;
    options.Load();
    EXPECT_EQ(options.m_Target, 0);
    EXPECT_EQ(options.m_FilenameUse, 2);
    EXPECT_EQ(options.m_FilenameExt, "jpg");
    EXPECT_EQ(options.m_CopiesOne, 1) << "the first run prints copies as indicated";
    EXPECT_TRUE(options.m_CutMarksOn);
    EXPECT_EQ(options.m_BitmapDPI, 300);
    EXPECT_EQ(options.m_PrintDPI, -1);

    // The target is stored under the key "ToScript", so this 7 is what m_Target has to survive.
    // Repair is not one rule for all: 7 and 3 become 0, the naming mode 9 returns to its default
    // 2, and the rotation 6 becomes 2.
    WriteProfileInt("Print", "ToScript", 7);
    WriteProfileInt("Print", "ToFile", 3);
    WriteProfileInt("Print", "FilenameUse", 9);
    WriteProfileInt("Print", "BitmapRotate", 6);
    options.Load();
    EXPECT_EQ(options.m_Target, 0);
    EXPECT_EQ(options.m_ToFile, 0);
    EXPECT_EQ(options.m_FilenameUse, 2);
    EXPECT_EQ(options.m_BitmapRotate, 2);
}

TEST_F(PrintOptionsTest, WithNoPrinterChosenTheSystemDefaultIsTheOne)
{
    fakeprinter::FakeSystem system;
    PrinterSystemScope scope(system);
    CPrintOptions options;
    options.Load();
    EXPECT_EQ(options.m_PrinterName, "") << "a system without a default names none";

    // The same object loads again, so the empty name from the first Load must not stick as if it
    // had been chosen.
    system.defaultPrinter = "Kiosk";
    options.Load();
    EXPECT_EQ(options.m_PrinterName, "Kiosk");
    EXPECT_EQ(options.m_PrinterDriver, "Kiosk writer (Z)");

    WriteProfileString("Print\\Printer", "Name", "Studio");
    options.Load();
    EXPECT_EQ(options.m_PrinterName, "Studio") << "the chosen printer stays chosen";
}

// One old shared value fills several newer ones: "IcmProfile" feeds both profiles, "FilenamePath"
// the folders at index 0 and 2. Index 3 has its own key, "FilenamePathPDF", and that one wins over
// the shared folder.
TEST_F(PrintOptionsTest, SharedLegacyValuesServeAsDefaultsAndSaveRemovesThem)
{
    WriteProfileString("Print", "IcmProfile", "studio.icc");
    WriteProfileString("Print", "FilenamePath", "/srv/out");
    WriteProfileString("Print", "FilenamePathPDF", "/srv/pdf");
    CPrintOptions options;
    options.Load();
    EXPECT_EQ(options.m_IcmProfileHPJ, "studio.icc");
    EXPECT_EQ(options.m_IcmProfileBitmap, "studio.icc");
    EXPECT_EQ(options.m_FilenamePath[0], "/srv/out");
    EXPECT_EQ(options.m_FilenamePath[2], "/srv/out");
    EXPECT_EQ(options.m_FilenamePath[3], "/srv/pdf");

    options.Save();
    // "gone" is the fallback returned for a missing key, so getting it back shows that Save
    // deleted the value; one merely emptied would fail here.
    EXPECT_EQ(GetProfileString("Print", "IcmProfile", "gone"), "gone");
    EXPECT_EQ(GetProfileString("Print", "FilenamePath", "gone"), "gone");
    EXPECT_EQ(GetProfileString("Print", "IcmProfileHPJ"), "studio.icc");
    EXPECT_EQ(GetProfileString("Print", "FilenamePathBitmap"), "/srv/out");
}

TEST_F(PrintOptionsTest, ReadOnlyValuesAreNotSavedAndOthersComeBack)
{
    WriteProfileInt("Print", "BitmapQuality", 5);
    WriteProfileInt("Print", "FilenameNextNo", 7);
    CPrintOptions options;
    options.Load();
    ASSERT_EQ(options.m_BitmapQuality, 5);
    options.m_BitmapQuality = 9;
    options.m_PrintDPI = 600;
    options.m_PdfOn = true;
    options.m_CopiesOne = 0;
    options.m_CopiesExtra = 2;
    options.m_FilenameNextNo = 41;
    options.m_BatchPrint = true;
    options.m_UseDrafts = true;
    options.m_Target = CPrintOptions::TargetPdf;
    options.SetFilenamePath("/srv/pdf");
    options.Save();

    // A fresh object knows only what reached the store, so a change that stayed in memory shows
    // up: the quality reads 5 again, not 9.
    CPrintOptions restarted;
    restarted.Load();
    EXPECT_EQ(restarted.m_BitmapQuality, 5);
    EXPECT_EQ(restarted.m_PrintDPI, -1);
    EXPECT_FALSE(restarted.m_PdfOn);
    EXPECT_EQ(restarted.m_CopiesOne, 0);
    EXPECT_EQ(restarted.m_CopiesExtra, 2);
    // The next number is stored when a run or the print dialog changes it,
    // never at exit, where it would put back what another program stored.
    EXPECT_EQ(restarted.m_FilenameNextNo, 7);
    EXPECT_TRUE(restarted.m_BatchPrint);
    EXPECT_TRUE(restarted.m_UseDrafts);
    // The getter picks the folder by the current target, so this also depends on m_Target having
    // come back as the PDF target.
    EXPECT_EQ(restarted.GetFilenamePath(), "/srv/pdf");
    // The fallback 7 is neither 0 nor 1, so a key that was never written cannot pass.
    EXPECT_EQ(GetProfileInt("Print", "UseDrafts", 7), 1u) << "booleans are written as 0 or 1";
}

// A valid id must return character for character, braces included. Text that is no class id leaves
// the record invalid, and Save then removes the key instead of writing the bad text back.
TEST_F(PrintOptionsTest, PlugInRecordIsKeptAsItsClassIdText)
{
    const std::string clsid = "{914F440B-AE0A-4D4A-A311-1391147D09FA}";
    WriteProfileString("Print\\BmpDump", "Current", clsid.c_str());
    CPrintOptions options;
    options.Load();
    ASSERT_TRUE(options.m_BmpDump.m_Valid);
    options.Save();
    EXPECT_EQ(GetProfileString("Print\\BmpDump", "Current"), clsid);

    WriteProfileString("Print\\BmpDump", "Current", "not a class id");
    CPrintOptions other;
    other.Load();
    EXPECT_FALSE(other.m_BmpDump.m_Valid);
    other.Save();
    EXPECT_EQ(GetProfileString("Print\\BmpDump", "Current", "gone"), "gone");
}

TEST_F(PrintOptionsTest, FolderAndProfileFollowTheTarget)
{
    CPrintOptions options;
    options.m_printer.SetIcmProfile("printer.icc");
    options.m_IcmProfileBitmap = "bitmap.icc";
    // All folders are set before one is read: if targets 0 and 1 shared a slot, "/out/1" would
    // have replaced "/out/0" by the time it is checked.
    for (std::int32_t target = 0; target <= 4; ++target) {
        options.m_Target = target;
        options.SetFilenamePath("/out/" + std::to_string(target));
    }
    struct Case
    {
        std::int32_t target;
        const char* folder;
        const char* profile;
    };
    // Target 3 was given "/out/3" above yet answers with an empty folder, as does 9, which is out
    // of range. Only targets 0 and 2 have a profile here.
    for (const Case& c :
         {Case{0, "/out/0", "printer.icc"}, Case{1, "/out/1", ""}, Case{2, "/out/2", "bitmap.icc"},
          Case{3, "", ""}, Case{4, "/out/4", ""}, Case{9, "", ""}}) {
        options.m_Target = c.target;
        EXPECT_EQ(options.GetFilenamePath(), c.folder) << c.target;
        EXPECT_EQ(options.GetTargetIcmProfile(), c.profile) << c.target;
    }
    options.m_Target = CPrintOptions::TargetPdf;
    options.SetTargetIcmProfile("ignored.icc");
    EXPECT_EQ(options.GetTargetIcmProfile(), "");
}

// The printer's profile is the printer choice's: it comes from there at the
// start, and a profile chosen for the printer is kept there for the next.
TEST_F(PrintOptionsTest, PrinterProfileLivesInThePrinterChoice)
{
    WriteProfileString("Print\\Printer", "ICMProfile", "studio.icc");
    CPrintOptions options;
    options.Load();
    options.m_Target = CPrintOptions::TargetPrinter;
    EXPECT_EQ(options.GetTargetIcmProfile(), "studio.icc");

    // This changes the printer choice in memory; it takes the Save below to reach the next object.
    options.SetTargetIcmProfile("proof.icc");
    EXPECT_EQ(options.m_printer.GetIcmProfile(), "proof.icc");
    options.Save();
    CPrintOptions next;
    next.Load();
    EXPECT_EQ(next.GetTargetIcmProfile(), "proof.icc");
}

// The print plug-in's profile is the plug-in's: the options take it from the
// plug-in's settings at the start and when the plug-in is chosen, and a
// profile set for the plug-in target is saved there at once, so the next
// start finds it.
TEST_F(PrintOptionsTest, PluginProfileLivesInThePluginsSettings)
{
    LoadPrintPlugins(PrintPluginFolders(VELMOR_BINARY_DIR));
    const char* id = "{6C1F3A52-8E07-4B9D-9A35-2F4D1E7B0C61}"; // the folder plug-in
    // The section name contains the class id, so each plug-in keeps a profile of its own.
    const std::string section = std::string("Print\\BmpDump\\") + id;
    WriteProfileString(section.c_str(), "Profile", "lab.icc");
    WriteProfileString("Print\\BmpDump", "Current", id);
    WriteProfileInt("Print", "ToScript", CPrintOptions::TargetBmpDump);
    CPrintOptions options;
    options.Load();
    ASSERT_TRUE(options.m_BmpDump.m_Valid);
    EXPECT_EQ(options.GetTargetIcmProfile(), "lab.icc");

    // No Save follows: both the store and the next object must already see the new profile.
    EXPECT_TRUE(options.SetTargetIcmProfile("proof.icc"));
    EXPECT_EQ(GetProfileString(section.c_str(), "Profile", ""), "proof.icc");
    CPrintOptions next;
    next.Load();
    EXPECT_EQ(next.GetTargetIcmProfile(), "proof.icc");

    // An empty record clears the profile in the options but leaves the plug-in's section alone,
    // which is why choosing the plug-in again brings "proof.icc" back.
    next.SetBmpDumpServer(BmpDumpServerInfo());
    EXPECT_EQ(next.GetTargetIcmProfile(), "");
    next.SetBmpDumpServer(options.m_BmpDump);
    EXPECT_EQ(next.GetTargetIcmProfile(), "proof.icc");
    // Without a plug-in there is nowhere to keep a profile.
    next.SetBmpDumpServer(BmpDumpServerInfo());
    EXPECT_FALSE(next.SetTargetIcmProfile("lost.icc"));
    EXPECT_EQ(next.GetTargetIcmProfile(), "");
}

} // namespace
