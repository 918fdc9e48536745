// Entry point shared by every test executable: an offscreen application object
// (widgets need one), settings kept in a private temporary file, and GoogleTest.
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

#ifdef VELMOR_TEST_ENGINE_CLASSES
    mzrImage::RegisterEngineClasses();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName("Clasmont");
    QApplication::setOrganizationName("Harrowick");
    return RUN_ALL_TESTS();
}
