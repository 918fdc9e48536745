/*
 * Runs the image export behind a dialog and shows how it goes. The constructor builds the controls
 * from the stored settings and asks the document which images are selected and shown. OnStart
 * stores the settings, lists the chosen images and hands them to RunImagesExport with the dialog
 * itself as host. The run then calls back: FetchImage supplies each picture, Starting and Done
 * note the progress, Pump lets clicks through, and SourceFailed and WriteFailed turn a failure
 * into retry, ignore or abort. Since clicks arrive while OnStart is still on the stack, stopping
 * and closing only set m_Stop and m_Closing, and OnStart acts on them once the run has returned.
 */
#include "Velmor/images/ui/ImagesExportDlg.h"

#include "ErrorReporters.h"
#include "MyException.h"
#include "PathFunctions.h"
#include "Placement.h"
#include "ShellFunctions.h"
#include "TextFunctions.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/ExportImages.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/ImageViewEvents.h"
#include "Velmor/images/ImagesExportStrings.h"
#include "Velmor/images/ui/ImagesExportSetupDlg.h"
#include "Velmor/render/IcmDocument.h"
#include "Velmor/render/ImageFileQuestion.h"
#include "Velmor/render/PageFill.h"
#include "Velmor/render/Render.h"
#include "Velmor/shell/FailureWords.h"
#include "Velmor/shell/ShellResources.h"
#include "engine/Bitmap.h"
#include "engine/BitmapAccess.h"
#include "platform/ui/FormatMessage.h"
#include "engine/DamagedFiles.h"
#include "platform/ui/MessageBox.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <optional>

using mzrImage::IBitmap;

namespace {

// A null bitmap gives empty data, so callers can pass a mask that does not exist without testing
// for it first.
mzrImage::BitmapData DataOf(IBitmap* bitmap)
{
    return bitmap ? mzrImage::BitmapDataOf(bitmap, IBitmap::iid) : mzrImage::BitmapData();
}

// The picture cropped by its crop and scale and laid over its background,
// with its mask: what MakeExportBitmap takes.
bool MakeSource(IBitmap* bitmap, IBitmap* mask, IBitmap* background, const CropScale& cropScale,
                ImageExportSource& source)
{
    // The crop comes before the background, so the page below is rendered at the cropped picture's
    // size.
    ComPtr<IBitmap> picture = ApplyCropScale(bitmap, cropScale);
    if (!picture)
        return false;
    if (background) {
        // The picture is already cropped here. The renderer gets a default CropScale because
        // passing cropScale again would apply the crop twice.
        const ComPtr<mzrImage::IBitmapRender> render =
            CreatePageRenderer(picture.get(), nullptr, background, CropScale{});
        picture = RenderPageToImage(render.as<mzrImage::IImage>().get(), picture->GetWidth(),
                                    picture->GetHeight());
        if (!picture)
            return false;
    }
    // Both results are written even when the picture turns out empty. The return value, not the
    // content of source, tells the caller whether it can be used.
    source.image = DataOf(picture.get());
    source.mask = DataOf(mask);
    return !source.image.IsEmpty();
}

} // namespace

// --- the preview

CImagesExportPreview::CImagesExportPreview(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(120, 120);
}

// A null image empties the preview: paintEvent then draws only the outer frame. OnStart uses this
// to clear the last run's picture.
void CImagesExportPreview::SetImage(QImage image)
{
    m_Image = std::move(image);
    update();
}

void CImagesExportPreview::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect whole = rect();
    dc.fillRect(whole, palette().button());
    const QColor light = palette().light().color();
    const QColor shadow = palette().dark().color();
    // The bottom and right lines are drawn last, so the two corners they share with the top and
    // left lines take the bottomRight colour. Light before dark makes a frame look raised, and
    // swapping the two makes it look sunken.
    auto frame = [&dc](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        dc.setPen(topLeft);
        dc.drawLine(r.topLeft(), r.topRight());
        dc.drawLine(r.topLeft(), r.bottomLeft());
        dc.setPen(bottomRight);
        dc.drawLine(r.bottomLeft(), r.bottomRight());
        dc.drawLine(r.topRight(), r.bottomRight());
    };
    frame(whole, light, shadow);
    if (m_Image.isNull())
        return;
    // Whole-number division: a 150 by 120 widget gives dx 10 and dy 8, which leaves an inner area
    // of 130 by 104 for the picture.
    const int dx = whole.width() / 15, dy = whole.height() / 15;
    const QRect inner = whole.adjusted(dx, dy, -dx, -dy);
    const PlacementRect fit = FitSizeInRect({inner.x(), inner.y(), inner.width(), inner.height()},
                                            m_Image.width(), m_Image.height());
    const QRect target(fit.x, fit.y, fit.width, fit.height);
    dc.drawImage(target, m_Image);
    // Drawn after the picture. QRect's right and bottom lie on the last pixel inside, so the top
    // and left lines fall one pixel outside the picture and the other two on its last column and
    // row.
    frame(target.adjusted(-1, -1, 0, 0), shadow, light);
}

// --- the dialog

CImagesExportDlg::CImagesExportDlg(CTheDocument& doc, QWidget* parent) : QDialog(parent), m_Doc(doc)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Export images"));
    auto* layout = new QGridLayout(this);

    auto* pathRow = new QHBoxLayout;
    auto* pathLabel = new QLabel(QStringLiteral("&Path:"), this);
    m_Path = Named(new QLineEdit(this), IDC_PATH);
    pathLabel->setBuddy(m_Path);
    m_Browse = Named(new QPushButton(QStringLiteral("&Browse..."), this), IDC_BROWSE);
    m_Setup = Named(new QPushButton(QStringLiteral("Set&up..."), this), IDC_SETUP);
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(m_Path, 1);
    pathRow->addWidget(m_Browse);
    pathRow->addWidget(m_Setup);
    layout->addLayout(pathRow, 0, 0, 1, 2);

    auto* choice = new QHBoxLayout;
    m_All = Named(new QRadioButton(QStringLiteral("&All"), this), IDC_ALL);
    // The template holds the captions of the selection and of the primary
    // image; this dialog shows the first.
    std::string captions = "S&elected|P&rimary";
    m_Selected = Named(new QRadioButton(QString::fromStdString(SplitField(captions, '|')), this),
                       IDC_SELECTED);
    m_Filtered = Named(new QRadioButton(QStringLiteral("&Filtered"), this), IDC_FILTERED);
    m_IncludeOff = Named(new QCheckBox(QStringLiteral("Include &off"), this), IDC_INCLUDE_OFF);
    choice->addWidget(m_All);
    choice->addWidget(m_Selected);
    choice->addWidget(m_Filtered);
    choice->addWidget(m_IncludeOff);
    choice->addStretch(1);
    layout->addLayout(choice, 1, 0, 1, 2);

    auto* current = new QGroupBox(QStringLiteral("Current file"), this);
    auto* currentLayout = new QVBoxLayout(current);
    m_File = Named(new QLabel(QStringLiteral("File"), current), IDC_FILE);
    m_FileProgress = Named(new QProgressBar(current), IDC_FILE_PROGRESS);
    currentLayout->addWidget(m_File);
    currentLayout->addWidget(m_FileProgress);
    layout->addWidget(current, 2, 0);

    auto* status = new QGroupBox(QStringLiteral("Export Status"), this);
    auto* statusLayout = new QVBoxLayout(status);
    m_Status = Named(new QLabel(status), IDC_STATUS);
    m_StatusProgress = Named(new QProgressBar(status), IDC_STATUS_PROGRESS);
    m_Result = Named(new QLabel(QStringLiteral("Previous"), status), IDC_RESULT);
    statusLayout->addWidget(m_Status);
    statusLayout->addWidget(m_StatusProgress);
    statusLayout->addWidget(m_Result);
    layout->addWidget(status, 3, 0);
    // Both bars count in percent: ShowProgress sets the file's bar to 0 or 100 and the run's bar
    // to the value Done worked out.
    for (QProgressBar* bar : {m_FileProgress, m_StatusProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }

    auto* last = new QGroupBox(QStringLiteral("Last Image"), this);
    auto* lastLayout = new QVBoxLayout(last);
    m_Preview = Named(new CImagesExportPreview(last), IDC_PREVIEW);
    lastLayout->addWidget(m_Preview);
    layout->addWidget(last, 2, 1, 2, 1);

    auto* buttons = new QHBoxLayout;
    m_Start = Named(new QPushButton(QStringLiteral("&Start"), this), IDC_START);
    m_Start->setDefault(true);
    m_StopButton = Named(new QPushButton(QStringLiteral("S&top"), this), IDC_STOP);
    m_Exit = Named(new QPushButton(QStringLiteral("Exit"), this), 2);
    buttons->addStretch(1);
    buttons->addWidget(m_Start);
    buttons->addWidget(m_StopButton);
    buttons->addWidget(m_Exit);
    layout->addLayout(buttons, 4, 0, 1, 2);

    connect(m_Browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_Setup, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(m_Start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_StopButton, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_Exit, &QPushButton::clicked, this, [this] { reject(); });

    const ImagesExportSettings& settings = GetImagesExportSettings();
    m_Path->setText(QString::fromStdString(settings.path));

    // The event object carries the answer back: whoever handles it fills in its fields before
    // FireDocumentEvent returns. With no answer, or one image with an empty id, m_SelectedIds
    // stays empty and the Selected choice is disabled. Both lists are taken once, here, and do not
    // follow later changes in the view.
    ImageSelectionRequestEvent selection;
    m_Doc.FireDocumentEvent(selection);
    if (selection.m_Answered && selection.m_Kind == ImageSelectionRequestEvent::KindOne &&
        !selection.m_Id.empty())
        m_SelectedIds = {selection.m_Id};
    else if (selection.m_Answered && selection.m_Kind == ImageSelectionRequestEvent::KindSeveral)
        m_SelectedIds = *selection.m_Ids;
    ImageSetRequestEvent shown(ImageSetRequestEvent::ScopeAll);
    m_Doc.FireDocumentEvent(shown);
    if (shown.m_Answered)
        m_FilteredIds = *shown.m_Ids;

    // The order decides when several settings are on: filtered wins over selected, and selected
    // counts only if something is selected now. With doSelected stored but nothing selected, the
    // dialog opens on All.
    if (settings.doFiltered)
        m_Filtered->setChecked(true);
    else if (!m_SelectedIds.empty() && settings.doSelected)
        m_Selected->setChecked(true);
    else
        m_All->setChecked(true);
    m_IncludeOff->setChecked(settings.doOff);
    m_Filtered->hide();
    EnableControls(false);
}

// The settings are kept however the dialog ends, even if no run was started. The controls can
// still be read here because Qt deletes child widgets later, in the base class destructor.
CImagesExportDlg::~CImagesExportDlg()
{
    StoreSettings();
}

// Gives 0 for all, 1 for selected and 2 for filtered. StoreSettings and ChosenIds rely on these
// same numbers, so change them together.
std::int32_t CImagesExportDlg::GetChoice() const
{
    if (m_Filtered->isChecked())
        return 2;
    return m_Selected->isChecked() ? 1 : 0;
}

void CImagesExportDlg::StoreSettings()
{
    ImagesExportSettings& settings = GetImagesExportSettings();
    settings.path = m_Path->text().toStdString();
    settings.doSelected = GetChoice() == 1;
    settings.doFiltered = GetChoice() == 2;
    settings.doOff = m_IncludeOff->isChecked();
}

// Stop is the one button that works during a run. Exit is off then, but Escape and the window's
// close button still reach reject(). Selected also needs a selection, so it stays disabled after a
// run if there was none when the dialog opened.
void CImagesExportDlg::EnableControls(bool running)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_Path, m_Browse, m_Setup, m_All,
                                                      m_IncludeOff, m_Start, m_Exit})
        w->setEnabled(!running);
    m_Selected->setEnabled(!running && !m_SelectedIds.empty());
    m_Filtered->setEnabled(!running);
    m_StopButton->setEnabled(running);
}

void CImagesExportDlg::OnBrowse()
{
    const std::string path =
        BrowseForFolder(this, m_Path->text().toStdString(), LoadString(IDS_EXPORT_FOLDER_TITLE));
    m_Path->setText(QString::fromStdString(path));
}

// OnStart reads the shared settings again for each run, so whatever the setup dialog changes in
// them counts from the next start.
void CImagesExportDlg::OnSetup()
{
    CImagesExportSetupDlg setup(GetImagesExportSettings(), this);
    setup.exec();
}

// Only asks for the end: RunImagesExport was given m_Stop and returns in its own time. The flag
// stays set afterwards, because OnStart reads it to choose between the stopped and finished
// messages.
void CImagesExportDlg::OnStop()
{
    m_Stop = true;
}

// OnStart is still running further up the stack and goes on using the controls, so the dialog must
// not close under it. The request is remembered and OnStart carries it out.
void CImagesExportDlg::reject()
{
    if (m_Running) {
        // Closing during a run ends the run first; the dialog closes after.
        m_Closing = true;
        m_Stop = true;
        return;
    }
    QDialog::reject();
}

// The same guard for callers that end the dialog without going through reject(). QDialog::reject()
// also ends up here, so the close at the end of OnStart works only because m_Running has been
// cleared by then.
void CImagesExportDlg::done(int result)
{
    if (m_Running) {
        m_Closing = true;
        m_Stop = true;
        return;
    }
    QDialog::done(result);
}

std::vector<std::string> CImagesExportDlg::ChosenIds() const
{
    std::vector<std::string> ids;
    switch (GetChoice()) {
    case 1:
        ids = m_SelectedIds;
        break;
    case 2:
        ids = m_FilteredIds;
        break;
    default:
        // A copy of the document's list, so the filter below removes ids from this result alone.
        ids = *m_Doc.Images().GetImageIds();
    }
    const bool includeOff = m_IncludeOff->isChecked();
    // The filter applies to all three choices, so a selected image that is off is left out too.
    // With A normal, B blank and C off, the result is A, or A and C when off images are included;
    // B is dropped either way.
    std::erase_if(ids, [&](const std::string& id) {
        return m_Doc.Images().IsImageBlank(id) || (!includeOff && m_Doc.Images().IsImageOff(id));
    });
    return ids;
}

void CImagesExportDlg::OnStart()
{
    // Must come first: the shape and the namer below are made from the shared settings, not from
    // the controls.
    StoreSettings();
    const std::string path = m_Path->text().toStdString();
    // Cleared so that the message cannot report an error number left over from some earlier call.
    errno = 0;
    if (!CreateFolderTree(path)) {
        AfxMessageBox(CannotCreateFolderMessage(path, errno), MB_OK);
        return;
    }
    // From here the cursor, the controls and m_Running are all switched to the running state, and
    // the end of this method switches each of them back. The early return above comes before any
    // of that.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnableControls(true);
    m_Running = true;
    m_Preview->SetImage({});
    m_Status->clear();
    m_Result->clear();
    m_StatusProgress->setValue(0);

    // The list is fixed before the run starts, so a change of the selected radio button or the
    // document's list cannot alter which images this run goes through.
    std::vector<ImageExportItem> items;
    for (const std::string& id : ChosenIds()) {
        ImageExportItem item;
        item.id = id;
        item.number = m_Doc.Images().GetImageNumber(id);
        item.linked = m_Doc.Images().IsImageFileLinked(id);
        item.filePath = m_Doc.Images().GetImageFilePath(id);
        items.push_back(std::move(item));
    }
    const ImagesExportSettings& settings = GetImagesExportSettings();
    // Kept in a member because FetchImage needs the same shape for the preview, the deferred
    // sources and the read size.
    m_Shape = ImageExportShape::FromSettings(settings);
    // The files name the colour space the job's pixels are in.
    if (std::vector<std::uint8_t> profile = JobColorProfileBytes(m_Doc); !profile.empty())
        m_Shape.profile = std::make_shared<const std::vector<std::uint8_t>>(std::move(profile));
    ImageExportNamer namer(settings);
    // Without this reset, a Stop from an earlier run would still be set when the new one begins.
    // Invalidating m_ShownAt below makes ShowDue true at once, so the first image gets a preview
    // without a wait.
    m_Stop = false;
    m_File->clear();
    m_Unshown = {};
    m_ShownAt.invalidate();
    ImagesExportResult result;
    // The picture files read past damage on the way (here or on the
    // export's workers): the run's end says so, however it ends.
    const mzrImage::DamagedFileWatch damaged;
    // A run that failed (told) or was aborted at a failure ended early: it
    // says stopped, not finished.
    const bool ran = RunReportingErrors(
        [&] { result = RunImagesExport(items, path, namer, m_Shape, *this, m_Stop); });

    // Shows what the last Done left waiting because the interval had not passed. It must come
    // before the next two lines, as it can write a file name and set the file's bar to 0.
    ShowProgress();
    m_File->clear();
    m_FileProgress->setValue(100);
    // A Stop pressed at any time in the run gives the stopped message, even if the last file had
    // already been written.
    std::string said =
        FormatString(m_Stop || !ran || result.aborted ? IDS_EXPORT_STOPPED : IDS_EXPORT_FINISHED,
                     {result.written});
    const std::vector<mzrImage::DamagedFile> damagedFiles = damaged.Files();
    // The finished or stopped sentence becomes the first part of a longer one that adds the number
    // of damaged files. The list of files itself follows in the message box below.
    if (!damagedFiles.empty())
        said = FormatString(IDS_EXPORT_DAMAGED_COUNT, {said, std::int32_t(damagedFiles.size())});
    m_Result->setText(QString::fromStdString(said));
    // Cleared before the message box and the final reject(), since done() refuses to close the
    // dialog while it is set.
    m_Running = false;
    EnableControls(false);
    QApplication::restoreOverrideCursor();
    // Over a dialog that shows the run ended.
    if (!damagedFiles.empty())
        AfxMessageBox(
            FormatString(IDS_EXPORT_DAMAGED_FILES, {mzrImage::DamagedFileLines(damagedFiles)}),
            MB_OK | MB_ICONWARNING);
    // Carries out a close that was asked for during the run and held back by reject() or done().
    if (m_Closing)
        QDialog::reject();
}

namespace {

// The question about an image's file that cannot be found or read, as the
// run's answer; none for any other failure.
std::optional<IImagesExportHost::Answer> AskAboutFile(const CMyException& e,
                                                      const std::string& path)
{
    // No button means that the failure is not about the file, and the caller has to report it. Any
    // button other than Retry and Ignore counts as Abort.
    const std::optional<int> button = AskAboutImageFile(e, path);
    if (!button)
        return std::nullopt;
    if (*button == IDRETRY)
        return IImagesExportHost::Answer::Retry;
    if (*button == IDIGNORE)
        return IImagesExportHost::Answer::Ignore;
    return IImagesExportHost::Answer::Abort;
}

} // namespace

// No exception from the reading leaves this method: a failure that is not answered by the user is
// reported by the outer handler and aborts the run. Skip passes over this one image. The crop,
// mask, background and preview are read before the retry loop, so a failure there goes straight to
// the outer handler without a question.
IImagesExportHost::Fetch CImagesExportDlg::FetchImage(const ImageExportItem& item,
                                                      ImageExportSource& source)
{
    try {
        const CropScale cropScale = m_Doc.Images().GetImageCropScale(item.id);
        const ComPtr<IBitmap> mask = m_Doc.Images().GetImageMaskBitmap(item.id, true);
        const ComPtr<IBitmap> background = m_Doc.Images().GetImageBackgroundBitmap(item.id, true);
        // The preview is made only when it is shown.
        if (ShowDue()) {
            // The preview is built from the display bitmap, not from the output picture that is
            // exported, but with the same crop, mask, background and shape. If it cannot be made,
            // the old preview stays and the export goes on.
            const ComPtr<IBitmap> display =
                m_Doc.Images().GetImageBitmap(item.id, ImageBitmapMode::Display);
            ImageExportSource preview;
            if (display &&
                MakeSource(display.get(), mask.get(), background.get(), cropScale, preview))
                m_Preview->SetImage(
                    mzrImage::ComposeImage(MakeExportBitmap(std::move(preview), m_Shape, false)));
        }
        for (;;) {
            try {
                // An image without a background is read and cropped on the
                // export's workers; one with a background is laid over it
                // here, where the page renderer draws.
                if (!background) {
                    // Little can fail here, as the picture file is read later. A failure in that
                    // later step comes back through SourceFailed, which asks the same question as
                    // the handler below.
                    std::optional<OutputImageSource> output =
                        m_Doc.Images().TakeOutputImageSource(item.id);
                    if (!output)
                        return Fetch::Skip;
                    source = DeferredImageExportSource(std::move(*output), cropScale,
                                                       DataOf(mask.get()), m_Shape);
                    return Fetch::Ok;
                }
                // Laid over its background at the picture's size, then made
                // the export's size: read no larger than that needs.
                const std::optional<OutputImageSource> taken =
                    m_Doc.Images().TakeOutputImageSource(item.id);
                const ComPtr<IBitmap> output =
                    taken
                        ? MakeOutputImageBitmap(*taken, ExportReadSize(*taken, cropScale, m_Shape))
                        : nullptr;
                if (!output)
                    return Fetch::Skip;
                return MakeSource(output.get(), mask.get(), background.get(), cropScale, source)
                           ? Fetch::Ok
                           : Fetch::Skip;
            } catch (const CMyException& e) {
                // Retry is the answer that falls through both tests and goes round the loop again.
                // With no answer, the rethrow lands in the outer handler, which reports it and
                // aborts.
                const auto answer = AskAboutFile(e, item.filePath);
                if (!answer)
                    throw;
                if (*answer == Answer::Ignore)
                    return Fetch::Skip;
                if (*answer != Answer::Retry)
                    return Fetch::Abort;
            }
        }
    } catch (...) {
        ReportException(std::current_exception());
        return Fetch::Abort;
    }
}

// The counterpart of FetchImage's handler for a picture that failed after it was handed over. The
// error arrives as an exception_ptr, which must not be null, and is rethrown here so that its type
// can be told apart. Failures that are not about the file are reported and end in Abort.
IImagesExportHost::Answer CImagesExportDlg::SourceFailed(const ImageExportItem& item,
                                                         std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CMyException& e) {
        if (const auto answer = AskAboutFile(e, item.filePath))
            return *answer;
        ReportException(std::current_exception());
    } catch (...) {
        ReportException(std::current_exception());
    }
    return Answer::Abort;
}

// The cause is added as a second line only when FailureCause has words for it; otherwise the
// message just names the path. Closing the box without choosing Retry or Ignore counts as Abort.
IImagesExportHost::Answer CImagesExportDlg::WriteFailed(const std::string& path, int error)
{
    std::string text = FormatString(IDS_EXPORT_UNABLE_TO_WRITE, {path});
    if (const std::string cause = FailureCause(error, path, false, FileUse::Replace);
        !cause.empty())
        text += "\n" + cause;
    switch (AfxMessageBox(text, MB_ICONWARNING | MB_ABORTRETRYIGNORE)) {
    case IDRETRY:
        return Answer::Retry;
    case IDIGNORE:
        return Answer::Ignore;
    default:
        return Answer::Abort;
    }
}

// Only notes the file and draws nothing. The fields are set one by one so that a percentage from
// an earlier Done that has not been shown yet is kept.
void CImagesExportDlg::Starting(std::int32_t index, std::int32_t count, const std::string& fileName)
{
    m_Unshown.file = fileName;
    m_Unshown.index = index;
    m_Unshown.count = count;
    m_Unshown.fileDone = false;
}

void CImagesExportDlg::Done(std::int32_t index, std::int32_t count)
{
    m_Unshown.fileDone = true;
    // The index counts from 0, so 1 is added: image 2 of 8 gives 3 * 100 / 8 = 37, and image 7
    // gives 100. A count of 0 would divide by zero and leaves the bar as it was.
    if (count > 0)
        m_Unshown.done = (index + 1) * 100 / count;
    if (ShowDue())
        ShowProgress();
}

// True before anything has been shown in this run, then again from 100 milliseconds after the last
// ShowProgress. Asking does not restart the clock; only ShowProgress does.
bool CImagesExportDlg::ShowDue() const
{
    return !m_ShownAt.isValid() || m_ShownAt.elapsed() >= kShowEvery;
}

void CImagesExportDlg::ShowProgress()
{
    m_ShownAt.start();
    // Taking the state resets it, and the -1 values then mean nothing new. A second call with no
    // Starting or Done in between therefore leaves the labels and bars alone, and a Done without a
    // new Starting moves only the run's bar.
    const Unshown shown = std::exchange(m_Unshown, {});
    if (shown.index >= 0) {
        m_File->setText(QString::fromStdString(shown.file));
        m_Status->setText(QString::fromStdString(
            FormatString(IDS_EXPORT_IMAGE_OF, {shown.index + 1, shown.count})));
        m_FileProgress->setValue(shown.fileDone ? 100 : 0);
    }
    if (shown.done >= 0)
        m_StatusProgress->setValue(shown.done);
}

// Handling events here is what lets a click on Stop or a close request arrive during the run, so
// OnStop, reject() and done() can all run inside this call. The result is false only once closing
// was asked for; a plain Stop reaches the run through m_Stop instead.
bool CImagesExportDlg::Pump()
{
    QApplication::processEvents();
    return !m_Closing;
}
