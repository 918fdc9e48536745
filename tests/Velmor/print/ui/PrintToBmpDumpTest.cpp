// The print plug-in target with colour management: a profile chosen for it
// in the colour-management sheet is kept in the plug-in's settings and turns
// the colours of the pictures the folder plug-in (built with the program)
// receives.
#include "ColourManagedDrawing.h"
#include "ColourSheetChoice.h"
#include "GroupPageFixture.h"
#include "TestSupport.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintPlugins.h"
#include "Velmor/print/PrintUi.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/registry/Profile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

namespace {

using namespace grouppagetest;

constexpr char kFolderPluginId[] = "{6C1F3A52-8E07-4B9D-9A35-2F4D1E7B0C61}";
// The key ends in the same id that SetUp parses into the GUID of the chosen server, so values
// written here reach the plug-in that prints.
const std::string kSettings = std::string("Print\\BmpDump\\") + kFolderPluginId;

class ChooseAll : public IAppHooks
{
public:
    std::optional<PrintGroupCopies> ChooseGroups(CTheDocument&) override { return groups; }
    PrintGroupCopies groups;
};

class PluginRun : public GroupPageJob
{
protected:
    void SetUp() override
    {
        GroupPageJob::SetUp();
        // The options are one shared object, so a full copy is taken before any change and
        // TearDown puts it back.
        m_Saved = *GetPrintOptions();
        LoadPrintPlugins(PrintPluginFolders(VELMOR_BINARY_DIR));
        // This clearing has to come before the Resolution value is written beneath the same key.
        WriteProfileString("Print\\BmpDump", nullptr, nullptr);
        WriteProfileString(kSettings.c_str(), "Resolution", "20");
        CPrintOptions& options = *GetPrintOptions();
        options.m_Target = CPrintOptions::TargetBmpDump;
        options.SetBmpDumpServer(BmpDumpServerInfoFromClsid(*GUID::FromString(kFolderPluginId)));
        // With these extras off, the plain and managed pictures should differ in their colours
        // alone.
        options.m_CutMarksOn = false;
        options.m_PrintCutter = false;
        options.m_IndexLineOn = false;
        options.m_Mirror = false;
        options.m_UseDrafts = false;
        options.m_BatchPrint = false;
        m_Ui.groups[m_Group] = 1;
    }
    void TearDown() override
    {
        *GetPrintOptions() = m_Saved;
        WriteProfileString("Print", nullptr, nullptr);
        GroupPageJob::TearDown();
    }

    // The one picture a print run gives the plug-in, its folder named.
    QImage PrintPicture(const std::string& name)
    {
        // Each run needs its own name, because the search below counts every PNG under the folder.
        const std::string folder = m_Dir.file(name);
        WriteProfileString(kSettings.c_str(), "Folder", folder.c_str());
        ui::ModalHook hook;
        RunPrintCommand(m_Doc);
        EXPECT_TRUE(hook.MessageBoxes().empty());
        std::vector<std::string> pictures;
        // With the error code, a folder that was never created yields no entries instead of
        // throwing, and the count check then fails.
        std::error_code ec;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
            if (entry.path().extension() == ".png")
                pictures.push_back(entry.path().string());
        EXPECT_EQ(pictures.size(), 1u);
        // EXPECT_EQ lets the function go on, so this guard keeps front() from being called on an
        // empty vector; the caller gets a null image.
        if (pictures.size() != 1)
            return {};
        return QImage(QString::fromStdString(pictures.front()))
            .convertToFormat(QImage::Format_RGB32);
    }

    CPrintOptions m_Saved;
    ChooseAll m_Ui;
    // Declared after m_Ui because it refers to it: members are destroyed in reverse order, so the
    // scope ends first.
    AppHooksScope m_UiScope{m_Ui};
};

// Prints the same document twice, without and then with the profile, and uses the first picture as
// the base for the expected colours of the second.
TEST_F(PluginRun, TheProfileChosenInTheColourSheetTurnsThePluginsColoursAndIsKept)
{
    testsupport::ColourManagementScope scope;
    ColorManagementSettings::Instance().m_Enabled = false;
    const std::string profile = m_Dir.file("linear-lab.icc");
    cmsHPROFILE linear = testsupport::LinearOutputProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(linear, profile.c_str()));
    const QImage plain = PrintPicture("plain");
    ASSERT_FALSE(plain.isNull());

    testsupport::ChooseTargetProfileInColourSheet(m_Doc, profile);
    EXPECT_EQ(GetPrintOptions()->GetTargetIcmProfile(), profile);
    // Kept in the plug-in's own settings, where the next start finds it.
    EXPECT_EQ(GetProfileString(kSettings.c_str(), "Profile", ""), profile);
    CPrintOptions& options = *GetPrintOptions();
    // Overwriting the options with defaults between Save and Load shows that the profile comes
    // back from storage, not memory. The managed print then runs on these reloaded options.
    options.Save();
    options = CPrintOptions();
    options.Load();
    EXPECT_EQ(options.GetTargetIcmProfile(), profile);

    const QImage managed = PrintPicture("managed");
    testsupport::ExpectTurnedThrough(managed, plain, linear);
    // The handle stays open until here because the comparison above still uses the profile.
    cmsCloseProfile(linear);
}

} // namespace
