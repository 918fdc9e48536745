/*
 * Saves a printer choice to the profile and loads it back, with its settings and colour profile,
 * and checks that damaged bytes load as no settings. A last test uses a made-up printer system to
 * check how a driver that writes image files is recognised. The profile tests share one section,
 * which is emptied before and after each of them.
 */
#include "Velmor/print/PrinterChoice.h"
#include "Velmor/print/PrinterSystem.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kSection = "Print\\Printer";

// Settings with most fields filled, so that a field lost between saving and loading shows in the
// comparison.
PrinterSettings SomeSettings()
{
    PrinterSettings s;
    s.m_DeviceName = "Studio Roll";
    s.m_Fields =
        PrinterSettings::Orientation | PrinterSettings::PaperSize | PrinterSettings::Copies;
    s.m_Orientation = PrinterSettings::Landscape;
    s.m_PaperSize = 9;
    s.m_Copies = 3;
    s.m_PrintQuality = 300;
    s.m_FormName = "A4";
    s.m_PaperSource = "Tray2";
    // The test of damaged settings counts back over the lengths of these texts to find the option
    // count, so a change here has to be made there too.
    s.m_Options = {{"print-color-mode", "color"}, {"Resolution", "600dpi"}};
    return s;
}

class PrinterChoiceTest : public ::testing::Test
{
protected:
    // A null key removes the whole section. It is done before the test as well, in case an earlier
    // run stopped before its TearDown.
    void SetUp() override { WriteProfileString(kSection, nullptr, nullptr); }
    void TearDown() override { WriteProfileString(kSection, nullptr, nullptr); }
};

TEST_F(PrinterChoiceTest, SavedChoiceLoadsAsItWas)
{
    CPrinterChoice choice("Studio Roll");
    choice.SetDevMode(SomeSettings());
    choice.SetIcmProfile("roll.icc");
    // The second argument is put before the entry names: with "X", as used below, the settings are
    // stored under "XDevMode" and the profile under "XICMProfile".
    ASSERT_TRUE(choice.Save(kSection, ""));

    CPrinterChoice loaded;
    loaded.Load(kSection, "");
    EXPECT_EQ(loaded, choice);
    // ASSERT and not EXPECT, because the next lines follow the pointer.
    ASSERT_NE(loaded.GetDevMode(), nullptr);
    EXPECT_EQ(loaded.GetDevMode()->m_Options.size(), 2u);
    EXPECT_EQ(loaded.GetDevModeSize(), SomeSettings().ToBytes().size());
}

TEST_F(PrinterChoiceTest, NoSettingsAndEmptyProfile)
{
    CPrinterChoice with("P");
    with.SetDevMode(SomeSettings());
    with.SetIcmProfile("p.icc");
    // Both entries are filled first, so the second save has something to clear.
    ASSERT_TRUE(with.Save(kSection, "X"));

    // Saving without settings writes no bytes; an empty profile removes the
    // stored one.
    CPrinterChoice without("P");
    ASSERT_TRUE(without.Save(kSection, "X"));
    // Starts with one byte, so that finding it empty afterwards proves the read replaced the
    // content. The read itself succeeds: the entry exists but holds no bytes.
    std::vector<BYTE> bytes{1};
    EXPECT_TRUE(GetProfileBinary(kSection, "XDevMode", bytes));
    EXPECT_TRUE(bytes.empty());
    std::string text;
    // The store is asked directly because its result tells a missing entry from one with an empty
    // text.
    EXPECT_NE(registry::SettingsStore::Instance().GetString(kSection, "XICMProfile", text),
              ERROR_SUCCESS);

    CPrinterChoice loaded;
    loaded.Load(kSection, "X");
    EXPECT_EQ(loaded.GetName(), "P");
    EXPECT_EQ(loaded.GetDevMode(), nullptr);
    EXPECT_EQ(loaded.GetDevModeSize(), 0u);
}

// Stored bytes that are not a whole record of ours load as no settings, so
// that the printer's defaults apply instead of a misread.
TEST_F(PrinterChoiceTest, DamagedSettingsLoadAsNone)
{
    const std::vector<std::uint8_t> good = SomeSettings().ToBytes();
    // Each row spoils one thing in bytes that are otherwise good, so a row that fails points at
    // the check concerned.
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", {good.begin(), good.end() - 3}});
    cases.push_back({"longer", good});
    // One byte too many is refused just as a cut record is: the length has to fit exactly.
    cases.back().bytes.push_back(0);
    cases.push_back({"a Windows block", std::vector<std::uint8_t>(220, 0x41)});
    auto badLength = good;
    // Byte 8 belongs to the record's own length; one changed bit makes it disagree with the number
    // of bytes stored.
    badLength[8] ^= 1;
    cases.push_back({"own length differs", badLength});
    auto badVersion = good;
    badVersion[4] = 2;
    cases.push_back({"unknown version", badVersion});
    auto manyOptions = good;
    // The option count follows the three texts; claim more options than the
    // bytes hold.
    const std::size_t countAt = good.size() - 2 - (2 + 16 + 2 + 5) - (2 + 10 + 2 + 6);
    // Each text is preceded by a length of two bytes, so the options take 25 and 20 bytes, and
    // with the two bytes of the count it lies 47 before the end. Both bytes set claim 65535
    // options where two are stored.
    manyOptions[countAt] = 0xFF;
    manyOptions[countAt + 1] = 0xFF;
    cases.push_back({"option count past the end", manyOptions});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to succeed, as a failed write would also load as no settings and let the row pass
        // for the wrong reason.
        ASSERT_TRUE(WriteProfileBinary(kSection, "DevMode", c.bytes.data(), UINT(c.bytes.size())));
        CPrinterChoice loaded;
        loaded.Load(kSection, "");
        EXPECT_EQ(loaded.GetDevMode(), nullptr);
    }
    // The undamaged bytes, written in the same way, do load, so the rows above were refused for
    // their damage.
    ASSERT_TRUE(WriteProfileBinary(kSection, "DevMode", good.data(), UINT(good.size())));
    CPrinterChoice loaded;
    loaded.Load(kSection, "");
    ASSERT_NE(loaded.GetDevMode(), nullptr);
    EXPECT_EQ(*loaded.GetDevMode(), SomeSettings());
}

// A printer system with fixed answers: the first printer has "(Z)" in its own name, the second
// only in its driver's text. Other names have no driver.
class DriverNames final : public IPrinterSystem
{
public:
    std::vector<std::string> Printers() override { return {"Photo (Z)", "Kiosk"}; }
    std::optional<std::string> DriverName(const std::string& p) override
    {
        if (p == "Photo (Z)")
            return "Generic PostScript";
        if (p == "Kiosk")
            return "Kiosk JPEG writer (Z)";
        return std::nullopt;
    }
    std::optional<PrinterSettings> DefaultSettings(const std::string&) override
    {
        return std::nullopt;
    }
    int DocumentProperties(const std::string&, PrinterSettings&) override { return 2; }
    std::unique_ptr<IPrinterDevice> Open(const std::string&, const PrinterSettings&,
                                         HRESULT& error) override
    {
        error = E_FAIL;
        return nullptr;
    }
    std::string DeviceIcmProfile(const std::string&, const PrinterSettings&) override { return {}; }
};

// The driver's text decides, never the printer's own name.
TEST(PrinterChoice, ImageFileDriverByDriverText)
{
    DriverNames system;
    // Puts the made-up system in place for this test only. The system is declared first, so it
    // outlives the scope that refers to it.
    PrinterSystemScope scope(system);
    EXPECT_FALSE(CPrinterChoice("Photo (Z)").IsImageFileDriver());
    EXPECT_TRUE(CPrinterChoice("Kiosk").IsImageFileDriver());
    // A printer without a driver text, like an empty name, counts as an ordinary printer.
    EXPECT_FALSE(CPrinterChoice("Gone").IsImageFileDriver());
    EXPECT_FALSE(CPrinterChoice("").IsImageFileDriver());
}

} // namespace
