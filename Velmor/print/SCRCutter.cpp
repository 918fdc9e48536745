/*
 * Writes the batch file of a cutting job and supplies the header page and the barcodes that go
 * with it. A job runs BeginJob, then BeginGroup before the pieces of each group, AddPiece once per
 * piece, and EndJob. The line counter m_nLine links the two outputs: AddPiece moves it on, and
 * DrawMark encodes it, so a mark drawn after its AddPiece carries the number of the line in the
 * file. The first piece of a job is taken to be the header page and writes no line.
 */
#include "Velmor/print/SCRCutter.h"

#include "PathFunctions.h"
#include "TextFunctions.h"
#include "Velmor/designer/CutMarks.h"
#include "Velmor/render/Page.h"
#include "Velmor/subjects/InfoSource.h"
#include "engine/Composite.h"
#include "engine/EngineObject.h"
#include "engine/Text.h"
#include "platform/registry/Profile.h"

#include <QPainter>

#include <cerrno>
#include <unistd.h>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kHeaderHeight = 3.5f;
constexpr std::size_t kEnvelopeLineLength = 80;

// The first count characters of UTF-8 text, never half a character.
std::string FirstCharacters(const std::string& text, std::size_t count)
{
    // Each step takes one lead byte and then its continuation bytes (10xxxxxx). For "aéb" and a
    // count of 2, i goes to 1 and then to 3, which gives "aé".
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (std::uint8_t(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return text.substr(0, i);
}

} // namespace

// The header page: a composite of the page's size holding "Batch <n>" in
// Courier New, answered for every kind of page object.
class CSCRCutter::CHeaderPage : public CPage
{
public:
    CHeaderPage(float width, float height, int batch)
        : CPage(nullptr), m_size(mzrImage::UnitInch, width, height)
    {
        using namespace mzrImage;
        m_cutMarks.SetOrientation(false);
        m_pComposite = CreateObject<IImage>(CLSID_Composite);
        CheckHr(m_pComposite->SetSize(m_size), IImage::iid);
        auto text = CreateObject<IText>(CLSID_TextObject);
        const std::u16string caption =
            u"Batch " + std::u16string(QString::number(batch).toStdU16String());
        CheckHr(text->SetText(Bstr(caption), -1), IText::iid);
        CharFormat format;
        format.mask = CharFormat::MaskFace;
        const std::u16string face = u"Courier New";
        std::copy(face.begin(), face.end(), format.face);
        CheckHr(text->SetCharFormat(0, -1, format), IText::iid);
        const TMzrFrame frame(UnitRelative, 0.5, 0.5, 0.2, 0.75);
        CheckHr(m_pComposite.as<ICompositeDocument>()->AddItem(Variant(), Bstr(), &frame, nullptr,
                                                               text.as<IImage>().get()),
                ICompositeDocument::iid);
    }

    mzrImage::FrameSize GetPageSize() override { return m_size; }
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t /*kind*/) override { return m_pComposite; }
    CutMarks GetCutMarks() override { return m_cutMarks; }

private:
    mzrImage::FrameSize m_size;
    ComPtr<mzrImage::IImage> m_pComposite;
    CutMarks m_cutMarks;
};

void CSCRCutter::Settings::Load()
{
    // Path, the batch numbers and the side fall back to the value held, Lines to empty text and
    // the header width to 5.0.
    path = GetProfileString(kSection, "Path", path.c_str());
    from = GetProfileInt(kSection, "Batch From", INT(from));
    to = GetProfileInt(kSection, "Batch To", INT(to));
    next = GetProfileInt(kSection, "Batch Next", INT(next));
    otherSide = GetProfileInt(kSection, "Other Side", otherSide ? 1 : 0) != 0;
    std::string joined = GetProfileString(kSection, "Lines", "");
    for (std::string& line : lines)
        line = SplitField(joined, '\t');
    headerWidth =
        float(StrtodC(GetProfileString(kSection, "Header Width", "5.0").c_str(), nullptr));
}

void CSCRCutter::Settings::Save() const
{
    WriteProfileString(kSection, "Path", path.c_str());
    WriteProfileInt(kSection, "Batch From", INT(from));
    WriteProfileInt(kSection, "Batch To", INT(to));
    WriteProfileInt(kSection, "Batch Next", INT(next));
    WriteProfileInt(kSection, "Other Side", otherSide ? 1 : 0);
    const std::string joined = lines[0] + "\t" + lines[1] + "\t" + lines[2] + "\t" + lines[3];
    WriteProfileString(kSection, "Lines", joined.c_str());
}

CSCRCutter::CSCRCutter()
{
    m_Settings.Load();
}

CSCRCutter::~CSCRCutter() = default;

// The cutter owns the page: the pointer holds until the next call, EndJob or the cutter's end. A
// width of 0 takes the one from the settings. The caption shows m_nBatch, so BeginJob has to come
// first.
CPage* CSCRCutter::GetHeaderPage(float width)
{
    m_pHeaderPage.reset();
    m_pHeaderPage = std::make_unique<CHeaderPage>(width != 0 ? width : m_Settings.headerWidth,
                                                  kHeaderHeight, m_nBatch);
    return m_pHeaderPage.get();
}

bool CSCRCutter::BeginJob(const std::string& /*jobTitle*/)
{
    // The number is taken before the folder and file are tried, so a job that fails to start uses
    // it up too. With a range of 32767 to 65530, the job that gets 65530 sets the next one back to
    // 32767. The new value reaches the profile only through SaveSettings.
    m_nBatch = int(m_Settings.next);
    if (++m_Settings.next > m_Settings.to)
        m_Settings.next = m_Settings.from;
    m_strBatchFile = AppendBackslash(m_Settings.path) + std::to_string(m_nBatch) + ".TXT";
    m_file.reset();
    m_FailedPath.clear();
    // Cleared so that a failure which sets no errno can be told apart and reported as ENOENT, not
    // as some older error.
    errno = 0;
    if (!CreateFolderTree(m_Settings.path)) {
        if (errno == 0)
            errno = ENOENT;
        m_FailedPath = m_Settings.path;
        m_FailedIsFolder = true;
        return false;
    }
    auto file = std::make_unique<storage::SafeSave>(m_strBatchFile);
    if (const int error = file->Open()) {
        // The job's lines would be lost: it does not start. A file that
        // cannot be made in a folder the user may not write names the folder.
        const std::string folder = storage::FolderOfPath(m_strBatchFile);
        const bool atFolder = (error == EACCES || error == EPERM || error == EROFS) &&
                              ::access(folder.c_str(), W_OK | X_OK) != 0;
        m_FailedPath = atFolder ? folder : m_strBatchFile;
        m_FailedIsFolder = atFolder;
        // Set last, because access() above may have changed errno.
        errno = error;
        return false;
    }
    m_file = std::move(file);
    m_nGroup = 0;
    // Marks that the header page is still to come.
    m_nLine = -1;
    return true;
}

bool CSCRCutter::EndJob(bool ok)
{
    bool kept = true;
    if (m_file) {
        if (ok) {
            const int error = m_file->Commit();
            // A commit that reports an error still counts as kept once the file has been replaced.
            // Without a file, as after a failed BeginJob, EndJob answers true.
            kept = error == 0 || m_file->Replaced();
            if (!kept) {
                m_FailedPath = m_strBatchFile;
                m_FailedIsFolder = false;
                errno = error;
            }
        } else {
            m_file->Discard();
        }
        m_file.reset();
    }
    m_pHeaderPage.reset();
    return kept;
}

bool CSCRCutter::BeginGroup(CInfoSource* source)
{
    ++m_nGroup;
    m_nGroupLines = 0;
    for (std::size_t i = 0; i < m_groupLines.size(); ++i) {
        // Without a source the lines are used as typed, with nothing expanded.
        std::string line = source ? source->Expand(m_Settings.lines[i]) : m_Settings.lines[i];
        line = FirstCharacters(line, kEnvelopeLineLength);
        // A comma would start a new field in the batch file: "Smith, Ltd" becomes "Smith_ Ltd".
        // The replacement is one byte for one, so the cut above still holds.
        for (char& c : line)
            if (c == ',')
                c = '_';
        m_groupLines[i] = line;
    }
    return true;
}

bool CSCRCutter::AddPiece(const std::string& /*title*/, float length, int copies)
{
    // The header page takes the counter from -1 to 0, and the first panel from 0 to 1, so lines
    // count from 1.
    if (m_nLine++ == -1)
        return true; // the header page
    // For the first panel of group 1 with a length of 12.25, two copies and empty envelope lines,
    // this gives "1,1,1225,0,1,0,0,0,0,0,0,2,,,,". Adding 0.5 before the cut rounds to the nearest
    // hundredth.
    std::string line = std::to_string(m_nLine) + "," + std::to_string(m_nGroup) + "," +
                       std::to_string(long(std::trunc(double(length) * 100 + 0.5))) +
                       ",0,1,0,0,0,0,0,0," + std::to_string(copies);
    // Later lines of a group keep the four commas with nothing after them, so every line has 16
    // fields.
    for (const std::string& envelope : m_groupLines)
        line += "," + (m_nGroupLines == 0 ? envelope : std::string());
    line += "\r\n";
    if (m_file)
        m_file->Write(line.data(), line.size());
    ++m_nGroupLines;
    return true;
}

// Bit 15 goes to element 8 and bit 0 to element 23, and a 0 bit is black. For 5 (binary 101)
// elements 21 and 23 are white and the other data elements black. Higher bits are dropped;
// kHighest, 65530, still fits in sixteen.
std::array<bool, 32> CSCRCutter::MarkElements(int value)
{
    std::array<bool, 32> black{};
    for (int i = 0; i < 8; ++i) {
        black[std::size_t(i)] = i % 2 == 0;      // start: black first
        black[std::size_t(24 + i)] = i % 2 == 1; // stop: white first
    }
    for (int bit = 15; bit >= 0; --bit)
        black[std::size_t(8 + 15 - bit)] = ((value >> bit) & 1) == 0;
    return black;
}

void CSCRCutter::DrawMark(QPainter* dc, const Rect& content, const mzrImage::FrameSize& size,
                          int position)
{
    // Only positions 6 to 9 have a mark: left, right, top and bottom of the content. The size test
    // keeps the divisions below from dividing by zero.
    if (position < 6 || position > 9 || size.width <= 0 || size.height <= 0)
        return;
    // The counter is 0 on the header page, which therefore carries the batch number.
    const int value = m_nLine != 0 ? m_nLine : m_nBatch;
    // Pixels per unit of size, taken for each axis because the two resolutions may differ. Content
    // 3000 pixels wide for a width of 10 gives 300, and so elements 15 pixels wide; 0.05 is also
    // the width GetBandWidth answers.
    const int across = int(std::trunc((content.right - content.left) / size.width));
    const int down = int(std::trunc((content.bottom - content.top) / size.height));
    const int w = int(std::trunc(across * 0.05));
    const int h = int(std::trunc(down * 0.05));
    int x = 0, y = 0, dx = 0, dy = 0;
    // The bar lies just outside the content, centred on its side. It runs down on the left,
    // rightwards at the bottom, up on the right and leftwards at the top, so it is read in one
    // sense around the panel.
    switch (position) {
    case 6:
        x = content.left - w;
        y = (content.top + content.bottom) / 2 - 32 * h / 2;
        dy = h;
        break;
    case 7:
        x = content.right;
        // Running upwards, the first element is the lowest. With the centre at 1000 and h at 15 it
        // starts at 1225, and the 32nd lies at 760, which is 1000 - 16 * 15.
        y = (content.top + content.bottom) / 2 + 32 * h / 2 - h;
        dy = -h;
        break;
    case 8:
        x = (content.left + content.right) / 2 + 32 * w / 2 - w;
        y = content.top - h;
        dx = -w;
        break;
    default:
        x = (content.left + content.right) / 2 - 32 * w / 2;
        y = content.bottom;
        dx = w;
        break;
    }
    for (bool black : MarkElements(value)) {
        if (black)
            dc->fillRect(x, y, w, h, Qt::black);
        x += dx;
        y += dy;
    }
}
