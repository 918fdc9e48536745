// The report of library items and graphic files that pages had to leave out.
#include "Velmor/document/TheDocument.h"
#include "Velmor/images/ResourceLibrary.h"
#include "Velmor/images/ui/LibraryItemReport.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A graphic's file that pages ask for again and again is told once, from the
// event loop, naming the file and what is wrong with it.
TEST(LibraryItemReport, AGraphicFileIsToldOnceWithWhatIsWrong)
{
    CTheDocument doc;
    CLibraryItemReport report(doc);
    ui::ModalHook boxes{IDOK};
    for (int page = 0; page < 3; ++page) {
        doc.FireDocumentEvent(
            LibraryItemUnreadableEvent(kGraphicFilesLibrary, "/art/crest.png", "missing"));
        doc.FireDocumentEvent(
            LibraryItemUnreadableEvent(kGraphicFilesLibrary, "/art/seal.png", ""));
    }
    EXPECT_TRUE(boxes.MessageBoxes().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.MessageBoxes().size(), 2u);
    EXPECT_EQ(boxes.MessageBoxes()[0].text,
              "Cannot find bitmap image file /art/crest.png\n"
              "It is not found in the folders searched for graphics.\n\n"
              "The pages that take this graphic leave its place empty until the file is found.");
    EXPECT_EQ(boxes.MessageBoxes()[1].text,
              "Cannot open bitmap image file /art/seal.png\n\n"
              "The pages that take this graphic leave its place empty until the file is found.");
    EXPECT_EQ(boxes.MessageBoxes()[0].flags & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
}

} // namespace
