// Imports arbitrary text as a class list into a new job: the first bytes
// choose the import's settings (fixed width or delimited, the delimiter, the
// first line skipped, the rule for subjects that exist, which columns hold
// what), the rest is the file. The text file reader gives well-formed UTF-8
// whatever the bytes, and the columns cut from it stay well-formed; the import
// ends or fails with the program's own error, and the job it made saves and
// opens again.
#include "FuzzModel.h"
#include "MyException.h"
#include "TextFile.h"
#include "TextFunctions.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/subjects/DetailsImportSettings.h"

#include <cstdlib>

namespace {

void CheckUtf8(const std::string& text)
{
    // A round trip through QString is no test: it drops a leading U+FEFF,
    // which is a well-formed character of a column.
    if (!IsValidUtf8(text))
        std::abort();
}

ColumnRef Column(bool fixed, std::uint8_t b, std::int32_t no)
{
    if (fixed)
        return {b & 31, (b & 31) + (b >> 5) * 3, 0};
    return {0, 0, no};
}

// The settings the header chooses.
void ChooseSettings(const std::uint8_t* h)
{
    DetailsImportSettings& s = GetDetailsImportSettings();
    s = {};
    const bool fixed = h[0] & 1;
    s.fileType = fixed ? 0 : 1;
    s.fieldDelimitedTab = h[0] & 2;
    s.skipFirstLine = h[0] & 4;
    s.importPose = h[0] & 8;
    s.importRetouch = h[0] & 16;
    s.formGroup = (h[0] >> 5) % 3;
    s.newLineSequence = (h[0] & 128) ? "\\n" : "";
    s.fieldDelimiter = char(h[1]);
    s.different = h[2] % 4;
    s.itemUniqueField = (h[2] & 4) ? "id" : "";
    s.fieldMapItem.Set("Lastname", Column(fixed, h[3], 1));
    s.fieldMapItem.Set("Firstname", Column(fixed, h[4], 2));
    s.fieldMapItem.Set("ID", Column(fixed, h[5], 3));
    s.fieldItem = Column(fixed, h[5], 3);
    s.fieldFolder = Column(fixed, h[6], 4);
    s.fieldLabel = Column(fixed, h[7], 5);
    s.fieldPose = Column(fixed, h[3] ^ h[7], 6);
    s.fieldRetouch = Column(fixed, h[4] ^ h[6], 7);
    s.fieldGroupRowAndPosition = Column(fixed, h[5] ^ h[6], 8);
    s.fieldGroupRow = Column(fixed, h[5] ^ h[7], 8);
    s.fieldGroupRowPosition = Column(fixed, h[6] ^ h[7], 9);
}

// Reads the file as the import does and cuts each line into columns.
void CheckColumns(const std::string& path)
{
    const DetailsImportSettings& s = GetDetailsImportSettings();
    TextFile file;
    if (!file.Open(path))
        std::abort();
    std::string line;
    while (ReadTextLine(file, line, 4096)) {
        CheckUtf8(line);
        for (const std::string& column : SplitDelimitedLine(line, s.Delimiter()))
            CheckUtf8(column);
        for (int from = 0; from < 12; from += 3)
            CheckUtf8(FixedColumnText(line, {from, from + 5, 0}));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzing::SetUpModel(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 8;
    if (size < kHeader)
        return 0;
    ChooseSettings(data);
    const std::string path = fuzzing::WriteModelFile("class.txt", data + kHeader, size - kHeader);
    CheckColumns(path);
    CTheDocument doc;
    if (!doc.NewJob())
        std::abort();
    try {
        ImportTextFile(doc, path);
    } catch (const CMyException&) {
    }
    // The job the import made is written whole (its Save as names it) and
    // reads back.
    if (!doc.SaveJob() || !doc.CloseJob())
        std::abort();
    CTheDocument again;
    if (!again.OpenJob(fuzzing::SavedJobPath(), true))
        std::abort();
    again.CloseJob();
    return 0;
}
