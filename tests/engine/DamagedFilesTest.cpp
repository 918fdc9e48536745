// Picture files read past damage are told: once in the process to the
// program's listener, and to every watch alive while they are read, by each
// load from a file (whole, and reduced on several cores where the split
// decoder refuses the file and libjpeg reads it).
#include "DamagedJpeg.h"
#include "TestSupport.h"
#include "engine/Bitmap.h"
#include "engine/DamagedFiles.h"
#include "engine/EngineObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace mzrImage;

// The program's listener for the test's lifetime.
struct Listened
{
    Listened()
        : former(SetDamagedFileListener([this](const DamagedFile& file) { told.push_back(file); }))
    {
    }
    ~Listened() { SetDamagedFileListener(former); }
    DamagedFileListener former;
    std::vector<DamagedFile> told;
};

ComPtr<IBitmap> NewBitmap()
{
    ComPtr<IBitmap> bitmap = CreateObject<IBitmap>(CLSID_Bitmap);
    bitmap->Initialize(nullptr);
    return bitmap;
}

TEST(DamagedFiles, AFileReadPastDamageIsToldOnceToTheProgramAndToEachWatch)
{
    testsupport::TempDir dir;
    const std::string damaged = dir.file("damaged.jpg");
    ASSERT_TRUE(testsupport::WriteDamagedPhotoJpeg(damaged));
    const std::string clean = dir.file("clean.jpg");
    testsupport::Photo(800, 600).save(QString::fromStdString(clean), "JPEG", 90);

    Listened listened;
    const DamagedFileWatch run;
    {
        // Reduced (the split's road, which falls back to libjpeg), then whole.
        const ComPtr<IBitmap> reduced = NewBitmap();
        ASSERT_EQ(reduced->LoadFileScaled(Bstr::FromUtf8(damaged), 400, 300, true), S_OK);
        EXPECT_EQ(reduced->GetWidth(), 400) << "the picture still comes";
        const ComPtr<IBitmap> whole = NewBitmap();
        ASSERT_EQ(whole->LoadFile(Bstr::FromUtf8(damaged), 24), S_OK);
        EXPECT_EQ(whole->GetWidth(), 1600);
        ASSERT_EQ(whole->LoadFile(Bstr::FromUtf8(clean), 24), S_OK);
    }
    ASSERT_EQ(listened.told.size(), 1u) << "once for the process";
    EXPECT_EQ(listened.told[0].path, damaged);
    EXPECT_EQ(listened.told[0].what.rfind("Corrupt JPEG data", 0), 0u) << listened.told[0].what;
    ASSERT_EQ(run.Files().size(), 1u) << "once for the run";
    EXPECT_EQ(run.Files()[0].path, damaged);

    // A later run hears of it again; the program does not.
    const DamagedFileWatch later;
    ASSERT_EQ(NewBitmap()->LoadFileScaled(Bstr::FromUtf8(damaged), 400, 300, false), S_OK);
    ASSERT_EQ(later.Files().size(), 1u);
    EXPECT_EQ(later.Files()[0].path, damaged);
    EXPECT_EQ(listened.told.size(), 1u);
    EXPECT_EQ(DamagedFileLines(later.Files()), damaged + ": " + later.Files()[0].what);
}

} // namespace
