// Entry point shared by every test executable: an offscreen application object
// (widgets need one), settings and user data kept in a private temporary folder,
// and GoogleTest.
// Executables that link the engine register its classes first, as the program
// does.
#ifdef VELMOR_TEST_ENGINE_CLASSES
#include "engine/EngineClasses.h"
#endif

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QTemporaryDir settingsDir;
    if (!std::getenv("VELMOR_SETTINGS"))
        setenv("VELMOR_SETTINGS", (settingsDir.path() + "/settings.conf").toUtf8().constData(), 1);
    // The user's data (the kept jobs a start names among them) is private too.
    if (!std::getenv("XDG_DATA_HOME"))
        setenv("XDG_DATA_HOME", (settingsDir.path() + "/data").toUtf8().constData(), 1);

#ifdef VELMOR_TEST_ENGINE_CLASSES
    mzrImage::RegisterEngineClasses();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName("Clasmont");
    QApplication::setOrganizationName("Harrowick");
    const int result = RUN_ALL_TESTS();
    // ctest runs a whole test suite in one process: a run in which every test
    // skipped (and none failed) gives the code it counts as skipped.
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (const char* skipCode = std::getenv("VELMOR_TEST_SKIP_CODE");
        skipCode && result == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0)
        return std::atoi(skipCode);
    return result;
}
