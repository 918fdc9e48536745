/*
 * Prints through Qt and CUPS: pages are drawn with a QPainter into a PDF, which is then either put
 * in place as the user's output file or handed to a CUPS queue. The system object looks queues up
 * by name, translates their papers and defaults into PrinterSettings, and opens a device for one
 * queue. A device is driven in the order Reset, StartDoc, StartPage and EndPage for the sheets,
 * then EndDoc or AbortDoc. Failing steps return false, mostly leaving the reason in the device's
 * last error. Paper codes tie the parts together: QueuePapers and the settings functions produce
 * them, and SettingsPageSize turns them back into a page size.
 */
#include "QtPrinterSystem.h"

#include "platform/storage/SafeSave.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Dots per inch where the settings give no positive print quality.
constexpr int kDefaultDpi = 300;
// Less room than this left on a disk is a full disk.
constexpr std::uint64_t kFullDiskBytes = 256 * 1024;

// An unknown name gives a null info rather than an error, so callers test isNull().
QPrinterInfo Queue(const std::string& name)
{
    return QPrinterInfo::printerInfo(QString::fromStdString(name));
}

// The paper code of a size: a standard size is its Qt id plus one, which keeps 0 free to mean no
// paper, so id 0 becomes code 1. A custom size is the base plus its place in the queue's list, so
// index must come from supportedPageSizes() of the same queue. SettingsPageSize reverses both
// forms, and the two must change together.
std::int16_t CodeOf(const QPageSize& size, int index)
{
    if (size.id() != QPageSize::Custom)
        return std::int16_t(int(size.id()) + 1);
    return std::int16_t(PrinterSettings::CustomPaperBase + index);
}

// Rounds to the nearest tenth of a millimetre: 215.9 mm gives 2159. Adding a half before the cut
// rounds properly only for sizes that are not negative.
std::int32_t Tenths(qreal millimetres)
{
    return std::int32_t(millimetres * 10.0 + 0.5);
}

// The job's "media": the paper's name when the queue lists it, else a custom
// size in millimetres.
std::string MediaOption(const QPrinterInfo& info, const QPageSize& size)
{
    // Sizes are compared by their dimensions, not by name, so a custom size that matches a listed
    // paper still gets that paper's name. A listed paper with an empty key is passed over, as CUPS
    // could not be told its name.
    for (const QPageSize& listed : info.supportedPageSizes())
        if (listed.isEquivalentTo(size) && !listed.key().isEmpty())
            return listed.key().toStdString();
    const QSizeF mm = size.size(QPageSize::Millimeter);
    char text[64];
    // Whole millimetres, rounded: 215.9 by 279.4 becomes "Custom.216x279mm".
    std::snprintf(text, sizeof text, "Custom.%dx%dmm", int(mm.width() + 0.5),
                  int(mm.height() + 0.5));
    return text;
}

// Whether the PDF at path was written to its end: Qt's writer does not say
// when a write failed (a full disk), but a PDF cut short lacks its last
// line.
bool WholePdf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 8)
        return false;
    // The end marker stands in the last bytes, so 32 are enough: a file of 1000 bytes is read from
    // 968, one of 20 bytes from its start.
    file.seek(std::max<qint64>(0, file.size() - 32));
    return file.readAll().contains("%%EOF");
}

// Why the printer's PDF at path was cut short: the writer ignores failed
// writes, so the file tells. A disk (or the user's share of it) that is full,
// or a file at the largest size the process may write, is a full disk; any
// other a write fault.
HRESULT WhyNotWhole(const QString& path)
{
    // The file must still exist here, so EndDoc asks for the reason before it drops the temporary
    // file.
    const std::string file = path.toStdString();
    struct statvfs disk
    {
    };
    // Counts the blocks open to ordinary users, widened to 64 bits before the product. With blocks
    // of 4096 bytes, 63 free ones (258048 bytes) are a full disk and 64 (262144) are not.
    if (::statvfs(file.c_str(), &disk) == 0 &&
        std::uint64_t(disk.f_bavail) * disk.f_frsize < kFullDiskBytes)
        return HResultFromErrno(ENOSPC);
    rlimit limit{};
    struct stat st
    {
    };
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        ::stat(file.c_str(), &st) == 0 && rlim_t(st.st_size) >= limit.rlim_cur)
        return HResultFromErrno(EFBIG);
    return STG_E_WRITEFAULT;
}

// Why CUPS did not take a job, as the spooler's number.
HRESULT CupsFailure()
{
    // Reads the status of the latest CUPS request, so it must be called before anything else talks
    // to CUPS.
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
        return HRESULT_FROM_WIN32(ERROR_PRINTER_DELETED);
    default:
        return HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE);
    }
}

// One open queue and at most one document on it. The QPrinter is only a PDF writer here and never
// prints by itself; the queue comes in through the paper sizes and, at the end, Submit. m_Temp or
// m_Save being set means that a document is open, while the painter is active only from the first
// page on.
class QtPrinterDevice final : public IPrinterDevice
{
public:
    QtPrinterDevice(const std::string& name, const QPrinterInfo& info)
        : m_Name(name), m_Info(info), m_Printer(QPrinter::HighResolution)
    {
        m_Printer.setOutputFormat(QPrinter::PdfFormat);
        // Puts the origin at the paper's corner instead of inside the margins.
        m_Printer.setFullPage(true);
        m_Printer.setResolution(kDefaultDpi);
    }
    // A device dropped in mid-document ends its painter here, while the QPrinter it draws on still
    // exists.
    ~QtPrinterDevice() override
    {
        if (m_Painter.isActive())
            AbortDoc();
    }

    // Takes the settings for the pages that follow. They are also kept for later: StartPage reads
    // the copies from them and Submit the extra job options, so the job gets the options of the
    // last Reset.
    bool Reset(const PrinterSettings& settings) override
    {
        if (!StillThere())
            return false;
        m_Settings = settings;
        const QPageLayout::Orientation orientation =
            settings.Has(PrinterSettings::Orientation) &&
                    settings.m_Orientation == PrinterSettings::Landscape
                ? QPageLayout::Landscape
                : QPageLayout::Portrait;
        QPageLayout layout(SettingsPageSize(m_Info, settings), orientation, QMarginsF());
        if (!layout.isValid() || !m_Printer.setPageLayout(layout)) {
            m_Error = HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE);
            return false;
        }
        // The resolution holds for a whole document.
        if (!m_Painter.isActive())
            m_Printer.setResolution(settings.m_PrintQuality > 0 ? settings.m_PrintQuality
                                                                : kDefaultDpi);
        return true;
    }

    PrinterMetrics Metrics() const override
    {
        // Paper and page are both measured in device pixels at the current resolution, so the
        // figures change with each Reset that alters paper, orientation or resolution. The last
        // two values are the page's offset from the paper's corner.
        const QRectF paper = m_Printer.paperRect(QPrinter::DevicePixel);
        const QRectF page = m_Printer.pageRect(QPrinter::DevicePixel);
        const int dpi = m_Printer.resolution();
        return {dpi,
                dpi,
                int(paper.width() + 0.5),
                int(paper.height() + 0.5),
                int(page.left() - paper.left() + 0.5),
                int(page.top() - paper.top() + 0.5)};
    }

    std::vector<PrinterPaper> Papers() override { return QueuePapers(m_Info); }

    std::pair<std::int32_t, std::int32_t> MaxExtent(const PrinterSettings&) override
    {
        QSizeF largest;
        if (m_Info.supportsCustomPageSizes() && m_Info.maximumPhysicalPageSize().isValid())
            largest = m_Info.maximumPhysicalPageSize().size(QPageSize::Millimeter);
        else
            for (const QPageSize& size : m_Info.supportedPageSizes()) {
                const QSizeF mm = size.size(QPageSize::Millimeter);
                // Width and height grow separately: papers of 297 by 420 and 330 by 200 give 330
                // by 420, an extent that no single paper need have.
                largest = largest.expandedTo(mm);
            }
        return {Tenths(largest.width()), Tenths(largest.height())};
    }

    bool TakesOrientation() const override { return true; }

    // Chooses where the PDF is written and clears what the last document left. An empty outputFile
    // means a job for the queue. Painting does not begin yet: the first StartPage does that, so
    // the paper can still be set by then.
    bool StartDoc(const std::string& name, const std::string& outputFile) override
    {
        if (m_Painter.isActive() || !StillThere())
            return false;
        m_DocName = name;
        m_Output = outputFile;
        m_Pages = 0;
        m_Copies.clear();
        m_Media.clear();
        DropTemp();
        // Only a whole document goes on: a file is saved as every file of
        // the program is, a job for the printer is written in the temporary
        // folder first.
        QString path;
        if (!m_Output.empty()) {
            m_Save = std::make_unique<storage::SafeSave>(m_Output);
            if (const int err = m_Save->Open()) {
                m_Error = HResultFromErrno(err);
                m_Save.reset();
                return false;
            }
            path = QString::fromStdString(m_Save->TempPath());
        } else {
            // The name keeps its .pdf ending because only the run of X's is replaced.
            m_Temp =
                std::make_unique<QTemporaryFile>(QDir::tempPath() + "/.velmor-print-XXXXXX.pdf");
            if (!m_Temp->open()) {
                m_Error = HResultFromErrno(EACCES);
                m_Temp.reset();
                return false;
            }
            // Closed so that the QPrinter can write it by name. The object is kept, since
            // destroying it deletes the file.
            m_Temp->close();
            path = m_Temp->fileName();
        }
        m_Printer.setDocName(QString::fromStdString(name));
        m_Printer.setOutputFileName(path);
        return true;
    }

    bool StartPage() override
    {
        if ((!m_Temp && !m_Save) || !StillThere())
            return false;
        // Beginning the painter already opens the first page; calling newPage() for it too would
        // put a blank page in front. Later pages need newPage() alone.
        if (m_Pages == 0) {
            if (!m_Painter.begin(&m_Printer)) {
                m_Error = HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE);
                return false;
            }
        } else if (!m_Printer.newPage()) {
            m_Error = HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE);
            return false;
        }
        ++m_Pages;
        // One entry per page, at least 1, for Submit to compare. The media, by contrast, is taken
        // from the first page alone and holds for the whole job.
        m_Copies.push_back(std::max<int>(1, m_Settings.m_Copies));
        if (m_Media.empty())
            m_Media = MediaOption(m_Info, m_Printer.pageLayout().pageSize());
        return true;
    }

    QPainter* Painter() override { return m_Painter.isActive() ? &m_Painter : nullptr; }

    // Nothing to finish: the next StartPage or EndDoc closes the page.
    bool EndPage() override { return m_Painter.isActive(); }

    // Finishes the PDF, checks it, then commits or submits it. The painter must end first, as that
    // writes the PDF's last lines, which WholePdf looks for. The document is closed on every path,
    // so a second call returns false.
    bool EndDoc() override
    {
        if (!m_Temp && !m_Save)
            return false;
        if (m_Painter.isActive() && !m_Painter.end()) {
            m_Error = HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_STATE);
            DropTemp();
            return false;
        }
        // Without a page no PDF was begun: the document is dropped and counts as done, with
        // neither a file saved nor a job sent.
        if (m_Pages == 0) {
            DropTemp();
            return true;
        }
        const QString written =
            m_Save ? QString::fromStdString(m_Save->TempPath()) : m_Temp->fileName();
        if (!WholePdf(written)) {
            m_Error = WhyNotWhole(written);
            DropTemp();
            return false;
        }
        if (m_Save) {
            const int err = m_Save->Commit();
            // Asked before the reset destroys the object. An error from Commit fails the document
            // only if the target was not replaced; once it was, the output is in place.
            const bool replaced = m_Save->Replaced();
            m_Save.reset();
            if (err && !replaced) {
                m_Error = HResultFromErrno(err);
                return false;
            }
            return true;
        }
        const bool ok = Submit(m_Temp->fileName().toStdString());
        // CUPS has been sent the file's contents when Submit returns, so the temporary file can go
        // whether the job was taken or not.
        DropTemp();
        return ok;
    }

    // Also does its work with no document open, which lets callers use it after any failure. The
    // printer is aborted before the painter ends, while there is still a run to abort.
    bool AbortDoc() override
    {
        if (m_Painter.isActive()) {
            m_Printer.abort();
            m_Painter.end();
        }
        DropTemp();
        return true;
    }

    HRESULT LastError() const override { return m_Error; }

private:
    // A queue removed while printing fails the sheet.
    bool StillThere()
    {
        // Looks the queue up anew, because m_Info was taken when the device was opened and would
        // not show a removal.
        if (!QPrinterInfo::printerInfo(QString::fromStdString(m_Name)).isNull())
            return true;
        m_Error = HRESULT_FROM_WIN32(ERROR_PRINTER_DELETED);
        return false;
    }

    void DropTemp()
    {
        m_Temp.reset();
        m_Save.reset();
    }

    // Sends the PDF as a CUPS job. The order of the options matters, as cupsAddOption replaces an
    // option of the same name: the settings' own options override media, scaling and copies set
    // before them. EndDoc calls this only after at least one page, so m_Copies is not empty and
    // front() is valid.
    bool Submit(const std::string& path)
    {
        cups_option_t* options = nullptr;
        int count = 0;
        count = cupsAddOption("media", m_Media.c_str(), count, &options);
        // The pages are drawn at the paper's size: nothing to scale.
        count = cupsAddOption("print-scaling", "none", count, &options);
        // Copies of the job when every sheet asks for the same number.
        if (std::all_of(m_Copies.begin(), m_Copies.end(),
                        [this](int c) { return c == m_Copies.front(); }) &&
            m_Copies.front() > 1)
            count =
                cupsAddOption("copies", std::to_string(m_Copies.front()).c_str(), count, &options);
        // With page copies of 2, 2, 2 the job has gained copies=2 by now; with 1, 2 it has no
        // copies option, since one number could not serve both sheets.
        for (const auto& [name, value] : m_Settings.m_Options)
            count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
        // A queue's instance ("queue/instance") prints on its queue; the
        // options the user keeps for the destination fill in what the job
        // does not set, as lp does.
        const std::size_t slash = m_Name.find('/');
        // "office/draft" gives queue "office" and instance "draft". Without a slash the whole name
        // is the queue and the instance is null.
        const std::string queue = m_Name.substr(0, slash);
        const char* instance = slash == std::string::npos ? nullptr : m_Name.c_str() + slash + 1;
        if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), instance)) {
            for (int i = 0; i < dest->num_options; ++i)
                if (!cupsGetOption(dest->options[i].name, count, options))
                    count = cupsAddOption(dest->options[i].name, dest->options[i].value, count,
                                          &options);
            // The options added above are copies, so the destination can be freed before the job
            // is sent.
            cupsFreeDests(1, dest);
        }
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), path.c_str(),
                                       m_DocName.c_str(), count, options);
        cupsFreeOptions(count, options);
        if (job <= 0) {
            // Taken before StillThere, whose lookup may itself ask CUPS and change the last error.
            const HRESULT failure = CupsFailure();
            // A queue removed meanwhile says so, whatever CUPS answered.
            if (StillThere())
                m_Error = failure;
            return false;
        }
        return true;
    }

    std::string m_Name;
    QPrinterInfo m_Info;
    QPrinter m_Printer;
    // Declared after m_Printer, so it is destroyed before the device it paints on.
    QPainter m_Painter;
    PrinterSettings m_Settings;
    // The document being written: for the printer, or for a file.
    std::unique_ptr<QTemporaryFile> m_Temp;
    std::unique_ptr<storage::SafeSave> m_Save;
    std::string m_DocName;
    std::string m_Output;
    std::string m_Media;
    std::vector<int> m_Copies;
    int m_Pages = 0;
    HRESULT m_Error = S_OK;
};

} // namespace

// Lists the papers with sizes in tenths of a millimetre. The codes of custom sizes are places in
// this list and mean nothing for another queue.
std::vector<PrinterPaper> QueuePapers(const QPrinterInfo& info)
{
    std::vector<PrinterPaper> papers;
    const QList<QPageSize> sizes = info.supportedPageSizes();
    for (int i = 0; i < int(sizes.size()); ++i) {
        const QSizeF mm = sizes[i].size(QPageSize::Millimeter);
        papers.push_back({CodeOf(sizes[i], i), sizes[i].key().toStdString(), Tenths(mm.width()),
                          Tenths(mm.height())});
    }
    return papers;
}

// Finds the paper by falling through: explicit width and length first, then the paper code, then
// the queue's default, and A4 if the queue has none. A code that fits neither a standard size nor
// a place in the queue's list is passed over without an error.
QPageSize SettingsPageSize(const QPrinterInfo& info, const PrinterSettings& settings)
{
    // Both measures must be set and positive. They are tenths, so 2100 and 2970 give 210 by 297
    // mm. ExactMatch keeps a size that is merely close to a standard one from being turned into
    // it.
    if (settings.Has(PrinterSettings::PaperWidth) && settings.Has(PrinterSettings::PaperLength) &&
        settings.m_PaperWidth > 0 && settings.m_PaperLength > 0)
        return QPageSize(QSizeF(settings.m_PaperWidth / 10.0, settings.m_PaperLength / 10.0),
                         QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    if (settings.Has(PrinterSettings::PaperSize) && settings.m_PaperSize > 0) {
        const int code = settings.m_PaperSize;
        if (code < PrinterSettings::CustomPaperBase && code - 1 <= int(QPageSize::LastPageSize))
            return QPageSize(QPageSize::PageSizeId(code - 1));
        const QList<QPageSize> sizes = info.supportedPageSizes();
        // Undoes CodeOf for custom sizes: base plus 2 is the third paper listed. Codes below the
        // base give a negative index and fall to the default.
        const int index = code - PrinterSettings::CustomPaperBase;
        if (index >= 0 && index < int(sizes.size()))
            return sizes[index];
    }
    const QPageSize own = info.defaultPageSize();
    return own.isValid() ? own : QPageSize(QPageSize::A4);
}

std::vector<std::string> QtPrinterSystem::Printers()
{
    std::vector<std::string> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    return names;
}

std::string QtPrinterSystem::DefaultPrinter()
{
    return QPrinterInfo::defaultPrinterName().toStdString();
}

std::optional<std::string> QtPrinterSystem::DriverName(const std::string& printer)
{
    const QPrinterInfo info = Queue(printer);
    if (info.isNull())
        return std::nullopt;
    return info.makeAndModel().toStdString();
}

// Builds the settings from what the queue reports, setting the flag of each field filled in. If
// the default paper matches no listed size, PaperSize stays unset, and SettingsPageSize then falls
// back to the queue's default itself.
std::optional<PrinterSettings> QtPrinterSystem::DefaultSettings(const std::string& printer)
{
    const QPrinterInfo info = Queue(printer);
    if (info.isNull())
        return std::nullopt;
    PrinterSettings s;
    s.m_DeviceName = printer;
    const QPageSize size = info.defaultPageSize();
    const QList<QPageSize> sizes = info.supportedPageSizes();
    for (int i = 0; i < int(sizes.size()); ++i)
        if (sizes[i].isEquivalentTo(size)) {
            s.m_PaperSize = CodeOf(sizes[i], i);
            s.m_FormName = sizes[i].key().toStdString();
            s.Set(PrinterSettings::PaperSize);
            break;
        }
    s.m_Orientation = PrinterSettings::Portrait;
    s.Set(PrinterSettings::Orientation);
    s.m_Copies = 1;
    s.Set(PrinterSettings::Copies);
    // The codes used here: 1 for one side, also taken for modes not named below, 2 for turning on
    // the long side, 3 for the short side.
    switch (info.defaultDuplexMode()) {
    case QPrinter::DuplexLongSide:
        s.m_Duplex = 2;
        break;
    case QPrinter::DuplexShortSide:
        s.m_Duplex = 3;
        break;
    default:
        s.m_Duplex = 1;
    }
    s.Set(PrinterSettings::Duplex);
    s.m_Color = info.defaultColorMode() == QPrinter::GrayScale ? 1 : 2;
    s.Set(PrinterSettings::Color);
    return s;
}

// Shows Qt's page set-up starting from the given settings and writes the chosen paper and
// orientation back on OK. On cancel, or for an unknown queue, settings stay as they were.
int QtPrinterSystem::DocumentProperties(const std::string& printer, PrinterSettings& settings)
{
    const QPrinterInfo info = Queue(printer);
    if (info.isNull())
        return IDCANCEL;
    QPrinter qprinter(info);
    qprinter.setPageLayout(QPageLayout(SettingsPageSize(info, settings),
                                       settings.m_Orientation == PrinterSettings::Landscape
                                           ? QPageLayout::Landscape
                                           : QPageLayout::Portrait,
                                       QMarginsF()));
    QPageSetupDialog dialog(&qprinter);
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    const QPageLayout layout = qprinter.pageLayout();
    const QPageSize size = layout.pageSize();
    const QList<QPageSize> sizes = info.supportedPageSizes();
    // All three flags go first, because SettingsPageSize prefers width and length: an old pair
    // left set would win over the paper just chosen.
    settings.Clear(PrinterSettings::PaperWidth);
    settings.Clear(PrinterSettings::PaperLength);
    settings.Clear(PrinterSettings::PaperSize);
    for (int i = 0; i < int(sizes.size()); ++i)
        if (sizes[i].isEquivalentTo(size)) {
            settings.m_PaperSize = CodeOf(sizes[i], i);
            settings.m_FormName = sizes[i].key().toStdString();
            settings.Set(PrinterSettings::PaperSize);
        }
    // A size the queue does not list has no code, so it is kept by its measures.
    if (!settings.Has(PrinterSettings::PaperSize)) {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        settings.m_PaperWidth = std::int16_t(Tenths(mm.width()));
        settings.m_PaperLength = std::int16_t(Tenths(mm.height()));
        settings.Set(PrinterSettings::PaperWidth);
        settings.Set(PrinterSettings::PaperLength);
    }
    settings.m_Orientation = layout.orientation() == QPageLayout::Landscape
                                 ? PrinterSettings::Landscape
                                 : PrinterSettings::Portrait;
    settings.Set(PrinterSettings::Orientation);
    return IDOK;
}

// Returns a device already set up with the settings, or null with the reason in error. On success
// error is not written, so callers should test the pointer.
std::unique_ptr<IPrinterDevice>
QtPrinterSystem::Open(const std::string& printer, const PrinterSettings& settings, HRESULT& error)
{
    const QPrinterInfo info = Queue(printer);
    if (printer.empty() || info.isNull()) {
        error = HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    auto device = std::make_unique<QtPrinterDevice>(printer, info);
    if (!device->Reset(settings)) {
        error = device->LastError();
        return nullptr;
    }
    return device;
}

std::string QtPrinterSystem::DeviceIcmProfile(const std::string&, const PrinterSettings&)
{
    // CUPS assigns no profile that the program could read.
    return {};
}

void InstallQtPrinterSystem()
{
    // Static because its address is handed over for use after this function returns. Calling again
    // installs the same object.
    static QtPrinterSystem system;
    SetPrinterSystem(&system);
}
