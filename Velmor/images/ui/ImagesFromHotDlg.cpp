#include "Velmor/images/ui/ImagesFromHotDlg.h"
#include "Velmor/shell/FailureWords.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "MyException.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/DiskImportStrings.h"
#include "Velmor/images/HotSourceStrings.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImagesFromHotSettings.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/ui/ImagesExportDlg.h"
#include "Velmor/images/ui/LUTsDlg.h"
#include "engine/Bitmap.h"
#include "platform/ui/FormatMessage.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/ToolWindows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

using mzrImage::IBitmap;

namespace {
// How often pictures the job could not store are tried again.
constexpr int kRetryMs = 5000;
// How many pictures that could not be read the window names.
constexpr std::size_t kUnreadShown = 3;

std::function<HRESULT(std::int32_t)>& MakeFailure()
{
    static std::function<HRESULT(std::int32_t)> fail;
    return fail;
}

// Whether a make failed for want of memory: then it may work later.
bool IsWantOfMemory(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const ComError& e) {
        return e.Error() == E_OUTOFMEMORY;
    } catch (const CMyException& e) {
        return e.GetCode() == E_OUTOFMEMORY;
    } catch (...) {
    }
    return false;
}

std::int32_t LittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    if (bytes.size() < at + 4)
        return 0;
    return std::int32_t(std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                        std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24);
}
} // namespace

void CImagesFromHotDlg::SetMakeFailureForTests(std::function<HRESULT(std::int32_t taken)> fail)
{
    MakeFailure() = std::move(fail);
}

// --- set-up

struct CImagesFromHotSetupDlg::Parts
{
    QButtonGroup* rotation = nullptr;
    QCheckBox* flipVertical = nullptr;
    QCheckBox* flipHorizontal = nullptr;
    QComboBox* lut = nullptr;
    QCheckBox* sharpen = nullptr;
    QComboBox* kernel = nullptr;
    QLineEdit* strength = nullptr;
};

CImagesFromHotSetupDlg::CImagesFromHotSetupDlg(ImagesFromHotSettings& settings, QWidget* parent)
    : QDialog(parent), m_Parts(std::make_shared<Parts>()), m_Settings(settings)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images From Hot Source Setup"));
    Parts& p = *m_Parts;
    auto* layout = new QVBoxLayout(this);
    auto* after = new QGroupBox(QStringLiteral("After import"), this);
    auto* afterLayout = new QGridLayout(after);
    p.rotation = new QButtonGroup(this);
    const struct
    {
        int control, value;
        const char* text;
    } turns[] = {{1622, 0, "&0\u00b0"},
                 {1623, 1, "&90\u00b0"},
                 {1625, 2, "&180\u00b0"},
                 {1624, 3, "2&70\u00b0"}};
    int column = 0;
    for (const auto& t : turns) {
        auto* radio = Named(new QRadioButton(QString::fromUtf8(t.text), after), t.control);
        p.rotation->addButton(radio, t.value);
        afterLayout->addWidget(radio, 0, column++);
    }
    p.flipVertical = Named(new QCheckBox(QStringLiteral("&Vertical"), after), 1702);
    p.flipHorizontal = Named(new QCheckBox(QStringLiteral("&Horizontal"), after), 1703);
    afterLayout->addWidget(p.flipVertical, 1, 0, 1, 2);
    afterLayout->addWidget(p.flipHorizontal, 1, 2, 1, 2);
    layout->addWidget(after);

    auto* lutRow = new QHBoxLayout;
    auto* lutLabel = new QLabel(QStringLiteral("Apply &LUT:"), this);
    p.lut = Named(new QComboBox(this), 1813);
    lutLabel->setBuddy(p.lut);
    auto* lutList = MakeButton(this, 1814, QStringLiteral("LUTs ..."));
    lutRow->addWidget(lutLabel);
    lutRow->addWidget(p.lut, 1);
    lutRow->addWidget(lutList);
    layout->addLayout(lutRow);

    auto* sharpenRow = new QHBoxLayout;
    p.sharpen = Named(new QCheckBox(QStringLiteral("&Sharpen"), this), 1824);
    p.kernel = Named(new QComboBox(this), 1825);
    p.kernel->addItems({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7")});
    p.strength = Named(new QLineEdit(this), 1826);
    SetUnsignedNumberValidator(p.strength, 32767);
    sharpenRow->addWidget(p.sharpen);
    sharpenRow->addWidget(p.kernel);
    sharpenRow->addWidget(p.strength);
    layout->addLayout(sharpenRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto fillLut = [this](const std::string& name) {
        m_Parts->lut->clear();
        for (const std::string& text :
             LutChoiceTexts(m_Settings.luts, LoadString(IDS_LUT_NO_TABLE)))
            m_Parts->lut->addItem(QString::fromStdString(text));
        m_Parts->lut->setCurrentIndex(LutChoiceItem(m_Settings.luts, name));
    };
    auto enable = [this] {
        m_Parts->kernel->setEnabled(m_Parts->sharpen->isChecked());
        m_Parts->strength->setEnabled(m_Parts->sharpen->isChecked());
    };
    connect(p.sharpen, &QCheckBox::toggled, this, enable);
    connect(lutList, &QPushButton::clicked, this, [this, fillLut] {
        CLUTsDlg luts(m_Settings.luts, false,
                      LutChoiceName(m_Settings.luts, m_Parts->lut->currentIndex()), this);
        if (luts.exec() == QDialog::Accepted)
            fillLut(luts.GetChosenName());
    });

    const int rotation = settings.rotation >= 0 && settings.rotation <= 3 ? settings.rotation : 0;
    p.rotation->button(rotation)->setChecked(true);
    p.flipVertical->setChecked(settings.flipVertical);
    p.flipHorizontal->setChecked(settings.flipHorizontal);
    fillLut(settings.lutName);
    p.sharpen->setChecked(settings.sharpen.m_On);
    const int kernel = p.kernel->findText(QString::number(settings.sharpen.m_Kernel));
    p.kernel->setCurrentIndex(kernel < 0 ? 0 : kernel);
    p.strength->setText(QString::number(settings.sharpen.m_Strength));
    enable();
}

void CImagesFromHotSetupDlg::accept()
{
    const Parts& p = *m_Parts;
    const std::optional<std::int32_t> strength =
        ReadNumberInRange(*p.strength, m_Settings.sharpen.m_Strength);
    if (!strength)
        return;
    const int rotation = p.rotation->checkedId();
    m_Settings.rotation = rotation >= 0 && rotation <= 3 ? rotation : 0;
    m_Settings.flipVertical = p.flipVertical->isChecked();
    m_Settings.flipHorizontal = p.flipHorizontal->isChecked();
    m_Settings.lutName = LutChoiceName(m_Settings.luts, p.lut->currentIndex());
    m_Settings.sharpen.m_On = p.sharpen->isChecked();
    m_Settings.sharpen.m_Kernel = std::int16_t(p.kernel->currentText().toInt());
    m_Settings.sharpen.m_Strength = std::int16_t(*strength);
    QDialog::accept();
}

// --- the dialog

CImagesFromHotDlg::CImagesFromHotDlg(CTheDocument& doc, QWidget* parent)
    : QDialog(parent), m_Doc(doc),
      m_Receiver(
          [this](HotPicture&& picture) {
              // On a receiving thread: the answer goes back to the sender
              // before the picture is made into an image.
              Incoming incoming;
              incoming.number = picture.number;
              incoming.dib = std::move(picture.dib);
              return Enqueue(std::move(incoming), true);
          },
          [](const std::string& why) { std::fprintf(stderr, "hot source: %s\n", why.c_str()); })
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images From Hot Source"));
    auto* layout = new QVBoxLayout(this);
    m_Clipboard = Named(new QCheckBox(QStringLiteral("&Clipboard"), this), IDC_CLIPBOARD);
    m_Devices = Named(new QCheckBox(QStringLiteral("&Tavelin bitmap devices"), this), IDC_DEVICES);
    m_Pause = Named(new QCheckBox(QStringLiteral("&Pause importing"), this), IDC_PAUSE);
    m_Note = Named(new QLabel(QStringLiteral("Note: The current file has indexed images. Images "
                                             "will not import unless the source provides an "
                                             "image number."),
                              this),
                   IDC_INDEXED_NOTE);
    m_Note->setWordWrap(true);
    // Why the devices box hears nothing, while it is on and no socket could
    // be made.
    m_SocketNote = Named(new QLabel(this), IDC_SOCKET_NOTE);
    m_SocketNote->setWordWrap(true);
    m_SocketNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_SocketNote->hide();
    // Pictures the job could not store: how many wait and why, while they do.
    m_WaitNote = Named(new QLabel(this), IDC_WAIT_NOTE);
    m_WaitNote->setWordWrap(true);
    m_WaitNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_WaitNote->hide();
    // Pictures the engine could not read: the last few, by their numbers.
    m_UnreadNote = Named(new QLabel(this), IDC_UNREAD_NOTE);
    m_UnreadNote->setWordWrap(true);
    m_UnreadNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_UnreadNote->hide();
    m_TryAgain = Named(new QPushButton(QStringLiteral("&Try again"), this), IDC_TRY_AGAIN);
    m_TryAgain->hide();
    m_Retry = new QTimer(this);
    m_Retry->setInterval(kRetryMs);
    layout->addWidget(m_Clipboard);
    layout->addWidget(m_Devices);
    layout->addWidget(m_SocketNote);
    layout->addWidget(m_WaitNote);
    layout->addWidget(m_TryAgain, 0, Qt::AlignLeft);
    layout->addWidget(m_UnreadNote);
    layout->addWidget(m_Pause);
    layout->addWidget(m_Note);
    auto* last = new QGroupBox(QStringLiteral("Last Image"), this);
    auto* lastLayout = new QVBoxLayout(last);
    m_Preview = Named(new CImagesExportPreview(last), IDC_PREVIEW);
    lastLayout->addWidget(m_Preview);
    layout->addWidget(last, 1);
    auto* buttons = new QHBoxLayout;
    auto* setup = Named(new QPushButton(QStringLiteral("Set&up..."), this), IDC_SETUP);
    auto* hideButton = Named(new QPushButton(QStringLiteral("Hide"), this), IDC_HIDE);
    buttons->addWidget(setup);
    buttons->addStretch(1);
    buttons->addWidget(hideButton);
    layout->addLayout(buttons);

    connect(m_Clipboard, &QCheckBox::clicked, this, [this] { OnSources(); });
    connect(m_Devices, &QCheckBox::clicked, this, [this] { OnSources(); });
    connect(m_Pause, &QCheckBox::clicked, this, [this] {
        ImportFlags& flags = GetImportFlags();
        flags.go = flags.go ? 0 : 1;
        m_Doc.FireDocumentEvent(ImageImportGoEvent(m_Pause->isChecked() ? 1 : 0));
    });
    connect(setup, &QPushButton::clicked, this, [this] {
        CImagesFromHotSetupDlg dialog(GetImagesFromHotSettings(), this);
        if (dialog.exec() == QDialog::Accepted)
            TakeProcessing();
    });
    connect(hideButton, &QPushButton::clicked, this, [this] { QDialog::hide(); });
    connect(m_TryAgain, &QPushButton::clicked, this, [this] { AddWaiting(); });
    connect(m_Retry, &QTimer::timeout, this, [this] {
        // Not while the job is being saved or closed, nor while paused.
        if (m_Doc.GetFreezeCount() == 0 && GetImportFlags().go != 0)
            AddWaiting();
    });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { OnClipboardChanged(); });

    m_Worker = std::thread([this] { Work(); });
    m_Doc.Advise(this);
    const ImagesFromHotSettings& settings = GetImagesFromHotSettings();
    m_Clipboard->setChecked(settings.clipboard);
    m_Devices->setChecked(settings.devices);
    UpdateState();
    TakeProcessing();
    // The sockets' start waits for the event loop, so that a test or the
    // frame may name another path first.
    QMetaObject::invokeMethod(
        this, [this] { OnSources(); }, Qt::QueuedConnection);
}

CImagesFromHotDlg::~CImagesFromHotDlg()
{
    m_Closing = true;
    m_Receiver.Stop();
    // What was taken goes into a job that can still take it.
    if (m_Doc.IsOpen() && !m_Doc.IsReadOnly())
        AddTakenNow();
    {
        std::lock_guard lock(m_Mutex);
        m_Ending = true;
        m_Queue.clear();
        m_Made.clear();
        m_Waiting.clear();
    }
    m_Wake.notify_all();
    m_Worker.join();
    m_Doc.Unadvise(this);
}

void CImagesFromHotDlg::UpdateState()
{
    m_Writable = m_Doc.IsOpen() && !m_Doc.IsReadOnly();
    m_Indexed = m_Doc.IsOpen() && m_Doc.HasIndexedImages();
    m_DevicesOn = m_Devices->isChecked();
    m_Paused = GetImportFlags().go == 0;
    m_Note->setVisible(m_Indexed);
    FitNotes();
}

void CImagesFromHotDlg::TakeProcessing()
{
    ImageImportProcessing processing = GetImagesFromHotSettings().MakeProcessing();
    std::lock_guard lock(m_Mutex);
    m_Processing = std::move(processing);
}

bool CImagesFromHotDlg::Accepts(std::int32_t number) const
{
    return !m_Holding && !m_Paused && !m_AddFailing && m_Writable && (!m_Indexed || number > 0);
}

void CImagesFromHotDlg::OnSources()
{
    ImagesFromHotSettings& settings = GetImagesFromHotSettings();
    settings.clipboard = m_Clipboard->isChecked();
    settings.devices = m_Devices->isChecked();
    UpdateState();
    std::string problem;
    if (settings.devices && !m_Receiver.IsRunning()) {
        // Looked up until one is found: a runtime folder set right since works.
        if (m_SocketPath.empty())
            m_SocketPath = HotSourceSocketPath();
        const int err = m_SocketPath.empty() ? ENOENT : m_Receiver.Start(m_SocketPath);
        if (err != 0) {
            problem = DescribeHotSourceProblem(m_SocketPath, err);
            std::fprintf(stderr, "hot source: %s\n", problem.c_str());
        }
    } else if (!settings.devices) {
        m_Receiver.Stop();
    }
    m_SocketNote->setText(QString::fromStdString(problem));
    m_SocketNote->setVisible(!problem.empty());
    FitNotes();
    // Hidden, the window would say it to no one (the devices box is read
    // from the settings at start): it shows itself with its note, above the
    // main window once that is shown.
    if (!problem.empty())
        ShowToolWindowWithMainWindow(*this);
}

void CImagesFromHotDlg::OnClipboardChanged()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !m_Clipboard->isChecked())
        return;
    UpdateState();
    if (m_Indexed)
        return;
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasImage())
        return;
    if (!m_Writable) {
        clipboard->clear(); // no job to take it: the picture is dropped
        return;
    }
    Incoming incoming;
    incoming.image = clipboard->image();
    // A picture that is not taken now (paused, or the job is being saved)
    // stays on the clipboard.
    if (!incoming.image.isNull() && Enqueue(std::move(incoming), false))
        clipboard->clear();
}

int CImagesFromHotDlg::Pending() const
{
    std::lock_guard lock(m_Mutex);
    return int(m_Queue.size() + m_Made.size() + m_Waiting.size()) + (m_Making ? 1 : 0);
}

int CImagesFromHotDlg::Waiting() const
{
    std::lock_guard lock(m_Mutex);
    return int(m_Waiting.size());
}

void CImagesFromHotDlg::SetRetryInterval(int ms)
{
    m_Retry->setInterval(ms);
}

bool CImagesFromHotDlg::Enqueue(Incoming incoming, bool fromDevices)
{
    {
        std::lock_guard lock(m_Mutex);
        if ((fromDevices && !m_DevicesOn) || !Accepts(incoming.number))
            return false;
        incoming.taken = ++m_Taken;
        m_Queue.push_back(std::move(incoming));
    }
    m_Wake.notify_all();
    return true;
}

CImagesFromHotDlg::Made CImagesFromHotDlg::Make(Incoming incoming,
                                                const ImageImportProcessing& processing)
{
    Made made;
    made.number = incoming.number;
    made.taken = incoming.taken;
    made.processing = processing;
    // The colour planes, and a plane of alpha for a clipboard picture with
    // one, as the engine stores them.
    const bool fromDib = !incoming.dib.empty();
    const std::uint64_t width = std::uint64_t(
        std::max(0, fromDib ? LittleEndian32(incoming.dib, 4) : incoming.image.width()));
    const std::uint64_t height = std::uint64_t(
        std::max(0, fromDib ? LittleEndian32(incoming.dib, 8) : incoming.image.height()));
    made.pixelBytes = width * height * (!fromDib && incoming.image.hasAlphaChannel() ? 4 : 3);
    try {
        if (MakeFailure())
            CheckHr(MakeFailure()(incoming.taken), IBitmap::iid);
        // The check of a DIB's header refused one as large when it arrived.
        if (width * height > kMaxHotPicturePixels)
            throw ComError(E_INVALIDARG, IBitmap::iid, {},
                           "A picture of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels is too large");
        made.image = mzrImage::CreateObject<IBitmap>(mzrImage::CLSID_Bitmap);
        if (fromDib)
            CheckHr(made.image->LoadDib(incoming.dib), IBitmap::iid);
        else
            CheckHr(made.image->AdoptImage(incoming.image), IBitmap::iid);
        made.preview = MakeImportPreview(made.image.get());
        if (made.preview)
            RotateImageForImport(made.preview.get(), processing);
    } catch (...) {
        // The picture was answered as taken: it is never dropped in silence.
        // Made for want of memory, it waits with its bytes to be made again;
        // one whose data the engine cannot read is said.
        made.image = nullptr;
        made.preview = nullptr;
        const std::exception_ptr error = std::current_exception();
        if (IsWantOfMemory(error)) {
            made.why = DescribeException(error);
            made.source = std::move(incoming);
        } else {
            made.unreadable = DescribeException(error);
        }
    }
    return made;
}

void CImagesFromHotDlg::Work()
{
    for (;;) {
        Incoming incoming;
        ImageImportProcessing processing;
        {
            std::unique_lock lock(m_Mutex);
            // One picture at a time is made and waits to be added.
            m_Wake.wait(lock, [this] {
                return m_Ending || (!m_Queue.empty() && !m_Making && m_Made.empty());
            });
            if (m_Ending)
                return;
            incoming = std::move(m_Queue.front());
            m_Queue.pop_front();
            processing = m_Processing;
            m_Making = true;
        }
        Made made = Make(std::move(incoming), processing);
        {
            std::lock_guard lock(m_Mutex);
            m_Made.push_back(std::move(made));
            m_Making = false;
        }
        m_Wake.notify_all();
        QMetaObject::invokeMethod(
            this, [this] { AddMade(false); }, Qt::QueuedConnection);
    }
}

void CImagesFromHotDlg::AddMade(bool always)
{
    {
        std::lock_guard lock(m_Mutex);
        if (!always && GetImportFlags().go == 0)
            return;
        // In order behind those that wait: the turn below adds them all.
        while (!m_Made.empty()) {
            m_Waiting.push_back(std::move(m_Made.front()));
            m_Made.pop_front();
        }
    }
    m_Wake.notify_all();
    AddWaiting();
}

int CImagesFromHotDlg::AddWaiting()
{
    int added = 0;
    for (;;) {
        Made made;
        {
            std::lock_guard lock(m_Mutex);
            if (m_Waiting.empty())
                break;
            made = std::move(m_Waiting.front());
            m_Waiting.pop_front();
        }
        if (!Add(made)) {
            std::lock_guard lock(m_Mutex);
            m_Waiting.push_front(std::move(made));
            m_AddFailing = true;
            break;
        }
        if (made.image)
            ++added;
    }
    ShowWaiting();
    return added;
}

bool CImagesFromHotDlg::Add(Made& made)
{
    // A picture the engine cannot read has nothing to add: it is said.
    if (!made.image && !made.source) {
        TellUnreadable(made);
        return true;
    }
    if (!m_Doc.IsOpen() || m_Doc.IsReadOnly()) {
        m_WaitForMemory = false;
        m_WaitWhy = LoadString(IDS_HOT_NO_WRITABLE_JOB);
        return false;
    }
    // One there was no memory for is made again: there may be now.
    if (!made.image) {
        const ImageImportProcessing processing = made.processing;
        made = Make(std::move(*made.source), processing);
        if (!made.image && made.source) {
            m_WaitForMemory = true;
            m_WaitWhy = made.why;
            return false;
        }
        if (!made.image) {
            TellUnreadable(made);
            return true;
        }
    }
    m_WaitForMemory = false;
    if (made.preview)
        m_Preview->SetImage(made.preview->ToImage());
    try {
        m_Doc.Images().ImportImageFile(made.number, made.image.get(), "", false, made.processing);
        return true;
    } catch (...) {
        // The cause, at the job's file that refused the picture.
        const std::string& file =
            m_Doc.GetTempPath().empty() ? m_Doc.GetJobPath() : m_Doc.GetTempPath();
        m_WaitWhy = file + ": " + WriteFailureText(std::current_exception(), file);
        return false;
    }
}

void CImagesFromHotDlg::ShowWaiting()
{
    const int waiting = Waiting();
    if (waiting == 0) {
        m_WaitSaid = 0;
        m_AddFailing = false;
        m_Retry->stop();
        m_WaitNote->hide();
        m_TryAgain->hide();
        return;
    }
    const bool first = !m_WaitNote->isVisible() && !m_Retry->isActive();
    m_WaitNote->setText(QString::fromStdString(
        !m_WaitForMemory ? FormatString(IDS_HOT_PICTURES_WAIT, {waiting, m_WaitWhy})
        : waiting == 1   ? FormatString(IDS_HOT_PICTURE_WAITS_MEMORY, {m_WaitWhy})
                         : FormatString(IDS_HOT_PICTURES_WAIT_MEMORY, {waiting, m_WaitWhy})));
    m_WaitNote->show();
    m_TryAgain->show();
    FitNotes();
    if (!m_Retry->isActive())
        m_Retry->start();
    // Said when the first picture waits, and again whenever more wait than
    // were said (those taken before the first was refused, or taken in as a
    // file operation or an end begins): the last line counts them all.
    if (waiting > m_WaitSaid) {
        std::fprintf(stderr, "hot source: %d %s to go into the job: %s\n", waiting,
                     waiting == 1 ? "picture waits" : "pictures wait", m_WaitWhy.c_str());
        m_WaitSaid = waiting;
    }
    // Said in the window, once: a hidden window shows itself with it.
    if (first && !isVisible())
        ShowToolWindow(*this);
}

void CImagesFromHotDlg::TellUnreadable(const Made& made)
{
    const std::string number =
        made.number > 0 ? " (image number " + std::to_string(made.number) + ")" : std::string();
    const std::string text =
        FormatString(IDS_HOT_PICTURE_UNREADABLE, {made.taken, number, made.unreadable});
    std::fprintf(stderr, "hot source: %s\n", text.c_str());
    m_Unread.push_back(text);
    if (m_Unread.size() > kUnreadShown)
        m_Unread.erase(m_Unread.begin());
    std::string note;
    for (const std::string& line : m_Unread)
        note += (note.empty() ? "" : "\n") + line;
    m_UnreadNote->setText(QString::fromStdString(note));
    m_UnreadNote->show();
    FitNotes();
    // Said in the window: a hidden window shows itself with it (not while
    // it goes).
    if (!isVisible() && !m_Closing)
        ShowToolWindow(*this);
}

void CImagesFromHotDlg::FitNotes()
{
    // A top-level window keeps its size when a note grows or is shown, and
    // its minimum size does not follow a label's height for its width.
    QLayout* box = layout();
    if (!box || !isVisible())
        return;
    box->activate();
    const int needed = box->hasHeightForWidth() ? box->totalHeightForWidth(width())
                                                : box->totalSizeHint().height();
    if (needed > height())
        resize(width(), needed);
}

void CImagesFromHotDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitNotes();
}

void CImagesFromHotDlg::DropWaiting()
{
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Waiting.empty())
            std::fprintf(stderr,
                         "hot source: the job is closed; %d %s that waited to go into it %s "
                         "dropped\n",
                         int(m_Waiting.size()), m_Waiting.size() == 1 ? "picture" : "pictures",
                         m_Waiting.size() == 1 ? "is" : "are");
        m_Waiting.clear();
    }
    ShowWaiting();
}

void CImagesFromHotDlg::AddTakenNow()
{
    std::deque<Incoming> waiting;
    ImageImportProcessing processing;
    {
        std::unique_lock lock(m_Mutex);
        m_Holding = true;
        m_Wake.wait(lock, [this] { return !m_Making; });
        waiting.swap(m_Queue);
        processing = m_Processing;
    }
    {
        std::lock_guard lock(m_Mutex);
        while (!m_Made.empty()) {
            m_Waiting.push_back(std::move(m_Made.front()));
            m_Made.pop_front();
        }
    }
    for (Incoming& incoming : waiting) {
        Made made = Make(std::move(incoming), processing);
        std::lock_guard lock(m_Mutex);
        m_Waiting.push_back(std::move(made));
    }
    m_Wake.notify_all();
    AddWaiting();
}

std::int32_t CImagesFromHotDlg::OnEvent(EventSource*, const Event& event)
{
    Dispatch<FileNewEvent, FileOpenEvent, FileCloseEvent, FileSavingAsEvent, FileFreezeEvent,
             FileUnfreezeEvent, PropertiesChangeEvent, ImageImportGoEvent, PicturesWaitingEvent,
             JobInNewFileEvent, WaitingPicturesLostEvent>(
        event, [&](const FileNewEvent&) { UpdateState(); },
        [&](const FileOpenEvent&) { UpdateState(); },
        // The document asked before it left them behind, but where a failed
        // save as closes the job (its file cannot be opened again).
        [&](const FileCloseEvent&) {
            UpdateState();
            DropWaiting();
        },
        // A read-only job saved under another name is writable there.
        [&](const FileSavingAsEvent&) { UpdateState(); },
        // Saving or closing: what was taken goes in first.
        [&](const FileFreezeEvent&) { AddTakenNow(); },
        // Taking again waits until the file operation is over, also when
        // another follows at once (Exit saves, then closes).
        [&](const FileUnfreezeEvent&) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_Doc.GetFreezeCount() != 0)
                        return;
                    {
                        std::lock_guard lock(m_Mutex);
                        m_Holding = false;
                    }
                    // The job may be in a file that takes them now (Save as).
                    if (Waiting() > 0 && GetImportFlags().go != 0)
                        AddWaiting();
                },
                Qt::QueuedConnection);
        },
        [&](const PropertiesChangeEvent&) { UpdateState(); },
        [&](const ImageImportGoEvent&) {
            const bool go = GetImportFlags().go != 0;
            m_Pause->setChecked(!go);
            UpdateState();
            if (go)
                AddMade(false);
        },
        [&](const PicturesWaitingEvent& asked) {
            std::lock_guard lock(m_Mutex);
            if (m_Waiting.empty())
                return;
            asked.m_Count += std::int32_t(m_Waiting.size());
            asked.m_Why = m_WaitWhy;
            // Each stored whole and as its draft, with room for its records.
            const std::uint64_t draft = m_Doc.GetDraftImageBudget();
            for (const Made& made : m_Waiting)
                asked.m_Bytes += made.pixelBytes +
                                 (draft > 0 ? std::min(made.pixelBytes, draft) : made.pixelBytes) +
                                 8192;
        },
        // The job is in another file now (Save as, the kept copy at an end):
        // what waited goes in there.
        [&](const JobInNewFileEvent& moved) { moved.m_Added += AddWaiting(); },
        // The end said which did not go into the kept copy.
        [&](const WaitingPicturesLostEvent&) {
            {
                std::lock_guard lock(m_Mutex);
                m_Waiting.clear();
            }
            ShowWaiting();
        });
    return 0;
}
