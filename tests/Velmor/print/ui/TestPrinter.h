#pragma once
// The virtual PDF printer of the tests' own CUPS scheduler, which the ctest
// fixture "velmor_cups" runs (tools/cups-env). The program's CUPS calls go to
// that scheduler from the start of the test program on.
#include <QFileInfo>
#include <QString>

#include <cstdlib>
#include <string>

namespace testsupport {

inline const std::string kCupsDir = VELMOR_CUPS_DIR;

// Points CUPS at the scheduler before anything asks it, and the client's
// own files (the destinations' options and instances of lpoptions) at the
// scheduler's folder, so that the machine's do not reach the tests; false
// when it is not running.
inline bool UseTestScheduler()
{
    const std::string socket = kCupsDir + "/cups.sock";
    if (!QFileInfo(QString::fromStdString(socket)).exists())
        return false;
    setenv("CUPS_SERVER", socket.c_str(), 1);
    setenv("CUPS_SERVERROOT", (kCupsDir + "/etc").c_str(), 1);
    return true;
}

inline const bool kHaveTestPrinter = UseTestScheduler();

// The printer's name; empty when the scheduler is not running.
inline std::string TestPrinter()
{
    return kHaveTestPrinter ? "VelmorPDF" : "";
}

// The folder where the printer writes its PDFs, one per job named by its title.
inline std::string TestPrinterOutput()
{
    return kCupsDir + "/out";
}

} // namespace testsupport
