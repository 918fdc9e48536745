/*
 * Runs a modeless dialog that collects image files in a list and imports the ticked ones into the
 * open document. Files from a folder, a mask or a selection pass through AddFiles into m_Rows and
 * the grid, which hold the same file at the same row index. OnStart hands the ticked files to
 * m_Run, which reports back through the On... callbacks; OnResult puts each image into the job.
 * The callbacks gather most of their display changes in m_Unshown, and a timer draws them together
 * in ShowRunState. Pausing goes through the shared import flags and a document event, which
 * OnEvent answers by resuming a held run.
 */
#include "Velmor/images/ui/ImagesFromDiskDlg.h"

#include "ErrorReporters.h"
#include "EventDispatch.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/shell/FileDialogStrings.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/images/DiskImportStrings.h"
#include "Velmor/images/ImageEvents.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "Velmor/images/ImportFlags.h"
#include "Velmor/images/ui/ImagesFromDiskMaskedDlg.h"
#include "Velmor/images/ui/ImagesFromDiskSetupDlg.h"
#include "engine/Bitmap.h"
#include "platform/com/Variant.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/FailureWords.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows are black on white at rest; the pair is swapped for the file being read.
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;

// The range is a percentage, as OnFileDone computes it and as the 0 and 100 set for the current
// file expect.
QProgressBar* Bar(QWidget* parent, int control)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::number(control));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// The last image read, scaled to fit inside a raised frame less a fifteenth
// of each side, framed sunken.
class PreviewCtl : public QWidget
{
public:
    PreviewCtl(QWidget* parent, const QImage& image) : QWidget(parent), m_Image(image)
    {
        setObjectName(QString::number(CImagesFromDiskDlg::IDC_PREVIEW));
        setMinimumSize(120, 90);
    }

protected:
    // Example for a 120 x 90 widget: outer is 119 x 89, the margins are 1 + 119 / 15 = 8 and 1 +
    // 89 / 15 = 6, so inner is 103 x 77. A 400 x 300 image is then scaled to 102 x 77 and centred.
    // Without an image only the raised frame is drawn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPalette& p = palette();
        painter.fillRect(rect(), p.button());
        const QRect outer = rect().adjusted(0, 0, -1, -1);
        // The two colours decide the look: light at the top left and dark at the bottom right
        // seems raised, the reverse sunken.
        const auto frame = [&](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
            painter.setPen(topLeft);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(bottomRight);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        };
        frame(outer, p.light().color(), p.dark().color());
        if (m_Image.isNull())
            return;
        const QRect inner = outer.adjusted(1 + outer.width() / 15, 1 + outer.height() / 15,
                                           -1 - outer.width() / 15, -1 - outer.height() / 15);
        const QSize size = m_Image.size().scaled(inner.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(inner.center());
        painter.drawImage(target, m_Image);
        // Drawn after the image, because the bottom and right lines fall on the image's own last
        // row and column; the top and left lines lie one pixel outside it.
        frame(target.adjusted(-1, -1, 0, 0), p.dark().color(), p.light().color());
    }

private:
    // Refers to the dialog's m_PreviewImage and is no copy, so ShowPreview needs only to assign
    // that member and ask for a repaint. It must not be bound to a temporary.
    const QImage& m_Image;
};

} // namespace

CImagesFromDiskDlg::CImagesFromDiskDlg(CTheDocument& document, QWidget* parent)
    : QDialog(parent), m_Doc(document), m_Settings(GetImagesFromDiskSettings()), m_Run(*this)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Images From Disk"));
    // The rest of the program stays usable during a run, so the document can be closed under it;
    // OnEvent handles that.
    setModal(false);

    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    outer->addLayout(left, 3);
    outer->addLayout(right, 1);

    auto* files = new QGroupBox(QStringLiteral("&Files to import"), this);
    auto* filesLayout = new QVBoxLayout(files);
    m_Grid = new CGridCtrl(files);
    m_Grid->SetDlgCtrlID(IDC_FILES);
    m_Grid->SetOwner(this);
    m_Grid->setObjectName(QString::number(IDC_FILES));
    m_Grid->SetEditable(false);
    // Sorting in the grid alone would move its rows away from the matching indexes in m_Rows.
    m_Grid->SetSortOnHeadingClick(false);
    m_Grid->SetDefaultRowHeight(fontMetrics().height() + 2);
    SetUpColumns();
    m_Grid->setMinimumHeight(160);
    filesLayout->addWidget(m_Grid, 1);
    auto* add = new QHBoxLayout;
    add->addWidget(new QLabel(QStringLiteral("Add:"), files));
    m_Directory = MakeButton(files, IDC_DIRECTORY, "&directory ...");
    m_Mask = MakeButton(files, IDC_MASK, "using &mask ...");
    m_Selected = MakeButton(files, IDC_SELECTED, "se&lected ...");
    m_Empty = MakeButton(files, IDC_EMPTY, "&Empty list");
    for (QPushButton* b : {m_Directory, m_Mask, m_Selected, m_Empty})
        add->addWidget(b);
    filesLayout->addLayout(add);
    auto* order = new QHBoxLayout;
    m_Numeric = new QRadioButton(QStringLiteral("&numeric order"), files);
    m_Numeric->setObjectName(QString::number(IDC_NUMERIC));
    m_Alphabetic = new QRadioButton(QStringLiteral("&alphabetic order"), files);
    m_Alphabetic->setObjectName(QString::number(IDC_ALPHABETIC));
    order->addWidget(m_Numeric);
    order->addWidget(m_Alphabetic);
    m_Exif = new QCheckBox(QStringLiteral("Use E&XIF information (if available)"), files);
    m_Exif->setObjectName(QString::number(IDC_EXIF));
    order->addWidget(m_Exif);
    filesLayout->addLayout(order);
    left->addWidget(files, 1);

    auto* status = new QGroupBox(QStringLiteral("Import Status"), this);
    auto* statusLayout = new QVBoxLayout(status);
    m_Overall = Bar(status, IDC_OVERALL);
    m_Status = MakeLabel(status, IDC_STATUS);
    m_Result = MakeLabel(status, IDC_RESULT);
    statusLayout->addWidget(m_Overall);
    statusLayout->addWidget(m_Status);
    statusLayout->addWidget(m_Result);
    left->addWidget(status);
    auto* current = new QGroupBox(QStringLiteral("Current file"), this);
    auto* currentLayout = new QVBoxLayout(current);
    m_Current = Bar(current, IDC_CURRENT);
    m_FileText = MakeLabel(current, IDC_FILE_TEXT);
    currentLayout->addWidget(m_Current);
    currentLayout->addWidget(m_FileText);
    left->addWidget(current);

    m_Start = MakeButton(this, IDC_START, "&Start");
    m_Stop = MakeButton(this, IDC_STOP, "S&top");
    m_Pause = new QCheckBox(QStringLiteral("&Pause importing"), this);
    m_Pause->setObjectName(QString::number(IDC_PAUSE));
    auto* hideButton = MakeButton(this, IDC_HIDE, "Hide");
    m_Setup = MakeButton(this, IDC_SETUP, "Set&up ...");
    right->addWidget(m_Start);
    right->addWidget(m_Stop);
    right->addWidget(m_Pause);
    right->addWidget(hideButton);
    right->addWidget(m_Setup);
    auto* last = new QGroupBox(QStringLiteral("Last Image"), this);
    auto* lastLayout = new QVBoxLayout(last);
    m_Preview = new PreviewCtl(last, m_PreviewImage);
    lastLayout->addWidget(m_Preview);
    right->addWidget(last, 1);

    connect(m_Start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_Stop, &QPushButton::clicked, this, [this] { OnStop(); });
    // clicked is sent for the user's own clicks and not for setChecked(), so OnEvent can correct
    // the box without calling OnPause again.
    connect(m_Pause, &QCheckBox::clicked, this, [this] { OnPause(); });
    connect(hideButton, &QPushButton::clicked, this, [this] { hide(); });
    connect(m_Setup, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(m_Empty, &QPushButton::clicked, this, [this] { OnEmptyList(); });
    connect(m_Directory, &QPushButton::clicked, this, [this] { OnDirectory(); });
    connect(m_Mask, &QPushButton::clicked, this, [this] { OnMask(); });
    connect(m_Selected, &QPushButton::clicked, this, [this] { OnSelected(); });
    // The order takes effect the next time files are added; rows already listed are not sorted
    // again.
    connect(m_Numeric, &QRadioButton::clicked, this, [this] { m_Settings.order = 0; });
    connect(m_Alphabetic, &QRadioButton::clicked, this, [this] { m_Settings.order = 1; });
    connect(m_Exif, &QCheckBox::clicked, this,
            [this](bool on) { GetImportFlags().useExif = on ? 1 : 0; });

    // A single-shot timer that ShowRunStateSoon starts when there is something to draw, so it is
    // idle between runs.
    m_ShowTimer = new QTimer(this);
    m_ShowTimer->setSingleShot(true);
    m_ShowTimer->setInterval(kShowEvery);
    connect(m_ShowTimer, &QTimer::timeout, this, [this] { ShowRunState(); });

    (m_Settings.order == 1 ? m_Alphabetic : m_Numeric)->setChecked(true);
    m_Pause->setChecked(GetImportFlags().go == 0);
    m_Exif->setChecked(GetImportFlags().useExif != 0);
    // Comes after the widgets are built, since an event leads to UpdateControls, which uses them.
    // The destructor takes it back with Unadvise.
    m_Doc.Advise(this);
    UpdateControls();
}

// The run is stopped first, while the widgets and members that its callbacks use still exist.
CImagesFromDiskDlg::~CImagesFromDiskDlg()
{
    StopImport();
    m_Doc.Unadvise(this);
}

bool CImagesFromDiskDlg::IsImporting() const
{
    return m_Run.IsRunning();
}

// Called after anything that changes whether a run is going or the document is usable. What could
// change the list or the import options is greyed during a run; Pause and Hide stay available.
// Start also needs an open document that can be written.
void CImagesFromDiskDlg::UpdateControls()
{
    const bool importing = IsImporting();
    for (QWidget* w : {static_cast<QWidget*>(m_Setup), static_cast<QWidget*>(m_Empty),
                       static_cast<QWidget*>(m_Directory), static_cast<QWidget*>(m_Mask),
                       static_cast<QWidget*>(m_Selected), static_cast<QWidget*>(m_Exif)})
        w->setEnabled(!importing);
    m_Start->setEnabled(!importing && m_Doc.IsOpen() && !m_Doc.IsReadOnly());
    m_Stop->setEnabled(importing);
}

// Also run after the grid was emptied. The zero width of the reason column is a state of its own:
// ShowReason takes it to mean that no reason has been shown yet.
void CImagesFromDiskDlg::SetUpColumns()
{
    m_Grid->SetColumnCount(ColumnCount);
    m_Grid->SetFixedRowCount(0);
    m_Grid->SetFixedColumnCount(0);
    m_Grid->SetColumnWidth(ColumnTick, 2 * fontMetrics().averageCharWidth() + 8);
    m_Grid->SetColumnWidth(ColumnReason, 0);
    m_Grid->SetStretchColumn(ColumnPath);
}

void CImagesFromDiskDlg::ColourRow(std::int32_t row, COLORREF text, COLORREF back)
{
    for (std::int32_t column = 0; column < ColumnCount; ++column) {
        m_Grid->SetItemFgColour(row, column, text);
        m_Grid->SetItemBkColour(row, column, back);
    }
    m_Grid->RedrawRow(row);
}

void CImagesFromDiskDlg::AddFileRow(const std::string& path, std::int32_t number)
{
    // Asked before Add, because afterwards the path would be found in any case. A path that is
    // already listed gets no second grid row; its existing row is ticked again and takes the new
    // number.
    const bool listed = m_Rows.Find(path) >= 0;
    const std::int32_t row = m_Rows.Add(path, number);
    if (!listed) {
        m_Grid->InsertRow("");
        m_Grid->SetItemKind(row, ColumnTick, GCK_CHECKBOX);
        ColourRow(row, kBlack, kWhite);
    }
    m_Grid->SetItemText(row, ColumnPath, path.c_str());
    m_Grid->SetItemValue(row, ColumnTick, Variant(true));
    m_Grid->SetRowData(row, Variant(number));
    m_Grid->RedrawRow(row);
}

void CImagesFromDiskDlg::RemoveFileRow(const std::string& path)
{
    RemoveFileRows({path});
}

void CImagesFromDiskDlg::RemoveFileRows(const std::vector<std::string>& paths)
{
    // The rows leave m_Rows first and their former indexes come back for the grid. The loop below
    // relies on these being in ascending order.
    const std::vector<std::int32_t> rows = m_Rows.Remove(paths);
    if (rows.empty())
        return;
    // From the last run of neighbouring rows up, so that the rows above each
    // run keep their places.
    for (std::size_t end = rows.size(); end > 0;) {
        // For rows 2, 3, 4 and 7 the first pass deletes one row at 7. The second walks back from 4
        // to 2 and deletes three rows at 2, and end reaches 0.
        std::size_t first = end - 1;
        while (first > 0 && rows[first - 1] + 1 == rows[first])
            --first;
        m_Grid->DeleteRows(rows[first], std::int32_t(end - first));
        end = first;
    }
    m_Grid->viewport()->update();
}

// Sorts only the files of this call among themselves, not together with those already listed.
// Drawing is off while rows are added, so a long list is painted once.
void CImagesFromDiskDlg::AddFiles(std::vector<ImportFileName> files, bool byFolder)
{
    SortImportFiles(files, m_Settings.order == 0, byFolder);
    m_Grid->SetRedraw(false);
    for (const ImportFileName& file : files)
        AddFileRow(file.Path(), file.number);
    m_Grid->SetRedraw(true, true);
}

// The tick lives both in m_Rows, which OnStart reads, and in the grid cell, which the user sees,
// so both change together. During a run nothing is toggled, as the files were handed over at the
// start.
void CImagesFromDiskDlg::ToggleRow(std::int32_t row)
{
    if (IsImporting() || row < 0 || row >= m_Rows.Count())
        return;
    ImportFileRows::Row& r = m_Rows.At(row);
    r.checked = !r.checked;
    m_Grid->SetItemValue(row, ColumnTick, Variant(r.checked));
    m_Grid->RedrawRow(row);
}

LRESULT CImagesFromDiskDlg::OnGridNotify(const GridNotifyInfo& info)
{
    if (info.id != IDC_FILES)
        return 0;
    // A click toggles in the tick column, a double click in the others. A double click on the tick
    // itself is left out, so that it does not toggle on top of its clicks.
    if ((info.code == GN_CLICK && info.column == ColumnTick) ||
        (info.code == GN_DBLCLK && info.column != ColumnTick))
        ToggleRow(info.row);
    return 0;
}

void CImagesFromDiskDlg::OnEmptyList()
{
    // Both halves of the list are emptied, or the row indexes would no longer agree.
    m_Rows.Clear();
    m_Grid->DeleteAllItems();
    SetUpColumns();
    m_Grid->viewport()->update();
}

void CImagesFromDiskDlg::OnDirectory()
{
    ui::FolderQuestion question;
    question.title = LoadString(IDS_IMPORT_FOLDER_TITLE);
    question.initialFolder = m_Settings.path;
    const ui::ModalAnswer answer = ui::AskModal(question);
    if (answer.button != IDOK || answer.texts.empty() || answer.texts[0].empty())
        return;
    // Remembered as the folder in which the next folder or file question opens.
    m_Settings.path = answer.texts[0];
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AddFiles(ScanImportFolder(m_Settings.path));
    QApplication::restoreOverrideCursor();
}

void CImagesFromDiskDlg::OnSelected()
{
    ui::FileDialogQuestion question;
    question.title = LoadString(IDS_IMPORT_SELECTED_TITLE);
    question.filter = LoadString(IDS_BITMAP_FILES) +
                      " (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|" +
                      LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
    question.initialFolder = m_Settings.path;
    question.flags = ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_HIDEREADONLY |
                     ui::OFN_NOCHANGEDIR | ui::OFN_ALLOWMULTISELECT;
    const ui::ModalAnswer answer = ui::AskModal(question);
    if (answer.button != IDOK || answer.texts.empty())
        return;
    std::vector<ImportFileName> files;
    for (const std::string& path : answer.texts) {
        // Splits after the last slash: "scans/a/007.png" gives the folder "scans/a/" and the name
        // "007.png". Without a slash the folder is empty and the whole path is the name.
        const std::size_t cut = path.find_last_of('/');
        const std::string folder =
            cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
        const std::string name = path.substr(folder.size());
        files.push_back({folder, name, FileNameNumber(name)});
    }
    // Must come before files is moved from below. There is a first element, because an empty
    // answer returned earlier.
    m_Settings.path = files.front().folder;
    AddFiles(std::move(files));
}

void CImagesFromDiskDlg::OnMask()
{
    CImagesFromDiskMaskedDlg masked(m_Settings, this);
    if (masked.exec() != QDialog::Accepted)
        return;
    // When the document's images are indexed, a mask with a number width of 0 is refused with a
    // message and no file is added.
    if (m_Doc.HasIndexedImages() && m_Settings.numberWidth == 0) {
        AfxMessageBox(IDS_IMPORT_MASK_NEEDS_WIDTH, MB_ICONWARNING);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AddFiles(MaskedImportFiles(m_Settings), false);
    QApplication::restoreOverrideCursor();
}

void CImagesFromDiskDlg::OnSetup()
{
    CImagesFromDiskSetupDlg setup(m_Settings, this);
    setup.exec();
    UpdateControls();
}

// The flag is changed before the event is fired, because OnEvent looks at the flag to set the box
// and to decide whether a held image can go on.
void CImagesFromDiskDlg::OnPause()
{
    ImportFlags& flags = GetImportFlags();
    flags.go = flags.go ? 0 : 1;
    m_Doc.FireDocumentEvent(ImageImportGoEvent(m_Pause->isChecked() ? 1 : 0));
}

void CImagesFromDiskDlg::OnStart()
{
    // Checked again here although UpdateControls greys the button under the same conditions.
    if (IsImporting() || !m_Doc.IsOpen() || m_Doc.IsReadOnly())
        return;
    std::vector<DiskImportFile> files = m_Rows.CheckedFiles();
    // Nothing ticked (an empty list, or only files left in red): said, and
    // the dialog stays as it is.
    if (files.empty()) {
        AfxMessageBox(IDS_IMPORT_NOTHING_TICKED, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The selection colours are switched off for the run, so that they don't cover the row
    // colours; OnEnded switches them back on.
    m_Grid->SetNoSelectionHighlight(true);
    m_Grid->viewport()->update();
    ShowPreview({});
    m_Status->clear();
    m_Result->clear();
    m_Overall->setValue(0);
    m_FileText->clear();
    // What the previous run left behind is dropped here: its undrawn state, its counts and the
    // note that a storing failure was already told.
    m_Unshown = {};
    m_Imported.clear();
    m_Failed = 0;
    m_Damaged = 0;
    m_DamageTold.clear();
    m_AddFailureTold = false;
    m_Doc.FireDocumentEvent(ImageImportStartEvent());

    // The options are gathered once, at the start. Settings changed later count for the next run.
    DiskImportOptions options;
    options.indexed = m_Doc.HasIndexedImages();
    options.reference = m_Settings.reference;
    options.keepPath = m_Settings.keepPath;
    options.readCodes = GetImportFlags().useExif != 0;
    options.processing = m_Settings.MakeProcessing();
    options.draftBudget = m_Doc.GetDraftImageBudget();
    CTheDocument* doc = &m_Doc;
    // The prepared bitmaps travel inside a std::any, and AddImportedImage casts them back to
    // JobImages::PreparedImageBitmaps, so the two types must agree. The lambda holds a plain
    // pointer to the document, which therefore has to outlast the run; closing the file stops the
    // run for that reason.
    options.prepare = [doc](const DiskImportResult& r) {
        return std::any(doc->Images().PrepareImageBitmaps(r.image.get(), r.reference, r.processing,
                                                          r.draft.get()));
    };
    m_Run.Start(std::move(files), std::move(options));
    UpdateControls();
}

void CImagesFromDiskDlg::OnStop()
{
    StopImport();
    UpdateControls();
}

// Shared by the Stop button, the closing of the file and the destructor; it does nothing when no
// run is going. The display is cleared before m_Run.Stop(), because OnEnded draws whatever
// m_Unshown still holds and then writes the result text.
void CImagesFromDiskDlg::StopImport()
{
    if (!IsImporting())
        return;
    // The rows of images taken still go; the rest of the run's state is
    // cleared.
    m_Unshown = {std::move(m_Unshown.rowsTaken)};
    ShowPreview({});
    m_Status->clear();
    m_Result->clear();
    m_Overall->setValue(0);
    m_Holding = false;
    // Ends the run: what is in hand is dropped, OnEnded tells the count.
    m_Run.Stop();
}

void CImagesFromDiskDlg::ShowPreview(const QImage& image)
{
    // An empty image blanks the preview, as OnStart and StopImport use it.
    m_PreviewImage = image;
    m_Preview->update();
}

void CImagesFromDiskDlg::OnFileStarted(std::int32_t index, std::int32_t count,
                                       const std::string& path)
{
    // Only noted here. If several files start before the timer fires, the last one is the one
    // shown.
    m_Unshown.started = path;
    m_Unshown.index = index;
    m_Unshown.count = count;
    m_Unshown.current = 0;
    ShowRunStateSoon();
}

void CImagesFromDiskDlg::ShowRunStateSoon()
{
    // A running timer is not restarted. Otherwise files arriving faster than the interval would
    // keep pushing the drawing back.
    if (!m_ShowTimer->isActive())
        m_ShowTimer->start();
}

// Takes the gathered state and leaves an empty one, so nothing is drawn twice. The timer is
// stopped because OnEnded also calls this directly. Negative numbers mean that nothing new was
// reported for that part.
void CImagesFromDiskDlg::ShowRunState()
{
    m_ShowTimer->stop();
    RunShown shown = std::exchange(m_Unshown, {});
    if (!shown.rowsTaken.empty()) {
        m_Grid->SetRedraw(false);
        // Done before the started file is looked up, since removing rows shifts the indexes of
        // those below.
        RemoveFileRows(shown.rowsTaken);
        m_Grid->SetRedraw(true);
    }
    if (shown.index >= 0) {
        // The file being read is drawn white on black while it stays listed;
        // one that failed keeps its red.
        if (const std::int32_t row = m_Rows.Find(shown.started); row >= 0 && !m_Rows.At(row).failed)
            ColourRow(row, kWhite, kBlack);
        m_FileText->setText(QString::fromStdString(shown.started));
        // The index counts from 0, so index 0 of 12 files is shown as 1 and 12.
        m_Status->setText(QString::fromStdString(
            FormatString(IDS_IMPORT_FILE_OF, {shown.index + 1, shown.count})));
    }
    if (shown.current >= 0)
        m_Current->setValue(shown.current);
    if (shown.overall >= 0)
        m_Overall->setValue(shown.overall);
    // Needs a flag of its own, because a null preview is also news: it blanks the picture.
    if (shown.previewChanged)
        ShowPreview(shown.preview ? shown.preview->ToImage() : QImage());
}

void CImagesFromDiskDlg::OnFileSkipped(std::int32_t, const std::string& path,
                                       const std::string& reason)
{
    MarkFileFailed(path, reason);
}

// Serves files that could not be read and images the job did not take. Unticking keeps the file
// out of the next run unless the user ticks it again, and the failed mark stops ShowRunState from
// painting over the red.
void CImagesFromDiskDlg::MarkFileFailed(const std::string& path, const std::string& reason)
{
    const std::int32_t row = m_Rows.Find(path);
    if (row < 0)
        return;
    m_Rows.At(row).checked = false;
    m_Rows.At(row).failed = true;
    m_Rows.At(row).reason = reason;
    ++m_Failed;
    m_Grid->SetItemValue(row, ColumnTick, Variant(false));
    ShowReason(row, reason);
    ColourRow(row, kFailedText, kWhite);
}

void CImagesFromDiskDlg::ShowReason(std::int32_t row, const std::string& reason)
{
    m_Grid->SetItemText(row, ColumnReason, reason.c_str());
    // The reasons get a third of the list at the first one; a longer one
    // shows whole in the cell's tip.
    if (m_Grid->GetColumnWidth(ColumnReason) == 0) {
        // A list 600 wide with characters 7 wide gives max(200, 112) = 200; at a width of 240 it
        // gives max(80, 112) = 112, so the column keeps room for about 16 characters.
        m_Grid->SetColumnWidth(ColumnReason, std::max(m_Grid->GetClientRect().Width() / 3,
                                                      16 * fontMetrics().averageCharWidth()));
        m_Grid->SetStretchColumn(ColumnPath);
    }
}

void CImagesFromDiskDlg::OnFileDamaged(std::int32_t, const std::string&, const std::string& reason)
{
    // Told with the file's image, which comes next.
    m_DamageTold = reason;
}

// The return value tells the run what became of the image: held during a pause, failed, or added.
// A held image is expected here again once OnEvent has called Resume().
DiskImportRun::Owner::Taken CImagesFromDiskDlg::OnResult(std::int32_t, DiskImportResult& result)
{
    m_Unshown.current = 100;
    // While an image is held its preview is already on screen, so it is not queued a second time.
    if (!m_Holding) {
        m_Unshown.preview = result.preview;
        m_Unshown.previewChanged = true;
    }
    ShowRunStateSoon();
    if (!GetImportFlags().go) {
        // The file keeps its row while its image waits: a stop drops the
        // image, and the file stays listed for the next run.
        m_Holding = true;
        return Taken::Held;
    }
    m_Holding = false;
    // The row goes only once the image is in the job: a file whose image the
    // job could not take (a full disk) stays listed in red, as a file that
    // could not be read does.
    std::string failure;
    // Taken only after the pause check, so a held image still has its damage text when it comes
    // back. Emptying the member keeps the text from sticking to the next file.
    const std::string damage = std::exchange(m_DamageTold, {});
    if (!AddImportedImage(result, failure)) {
        MarkFileFailed(result.path, failure);
        return Taken::Failed;
    }
    // A damaged file's row stays, unticked, with what is wrong: its image is
    // in the job as far as the file could be read.
    if (const std::int32_t row = damage.empty() ? -1 : m_Rows.Find(result.path); row >= 0) {
        m_Rows.At(row).checked = false;
        m_Rows.At(row).reason = damage;
        m_Grid->SetItemValue(row, ColumnTick, Variant(false));
        ShowReason(row, damage);
        // Counted so that OnEnded mentions the file and keeps the dialog open.
        ++m_Damaged;
    } else {
        // The row is not deleted at once; ShowRunState removes the collected rows in one go.
        m_Unshown.rowsTaken.push_back(result.path);
    }
    return Taken::Added;
}

bool CImagesFromDiskDlg::AddImportedImage(DiskImportResult& result, std::string& reason)
{
    // Marks the time in which an ImageAddedEvent belongs to this import. OnEvent then records the
    // new image's id together with the codes read from the file.
    m_Adding = &result;
    std::exception_ptr failure;
    try {
        const auto& prepared =
            std::any_cast<const JobImages::PreparedImageBitmaps&>(result.prepared);
        m_Doc.Images().ImportPreparedImage(
            result.number, prepared,
            ImportedImageName(result.path, result.reference, result.keepPath), result.reference,
            result.processing);
    } catch (...) {
        // Kept for later, so that m_Adding is cleared on both paths before the message box opens
        // and other events can arrive.
        failure = std::current_exception();
    }
    m_Adding = nullptr;
    if (!failure)
        return true;
    // The failure text is worded for the place being written to: the temporary path if there is
    // one, else the job path.
    const std::string& job = m_Doc.GetTempPath().empty() ? m_Doc.GetJobPath() : m_Doc.GetTempPath();
    reason = FailureText(failure, job, FileUse::Write);
    // The first failure of a run is told with its cause; the files after it
    // most likely fail for the same one and only turn red.
    if (!m_AddFailureTold) {
        m_AddFailureTold = true;
        AfxMessageBox(FormatString(IDS_IMPORT_NOT_STORED, {result.path, job, reason}),
                      MB_OK | MB_ICONERROR);
    }
    return false;
}

void CImagesFromDiskDlg::OnFileDone(std::int32_t index, std::int32_t count)
{
    // After the third of 8 files, index 2, this gives 3 * 100 / 8 = 37; the last file gives 100.
    // The product is taken in 64 bits because a large count times 100 could overflow 32. A count
    // of 0 gives 0.
    m_Unshown.overall = count > 0 ? int((std::int64_t(index) + 1) * 100 / count) : 0;
    ShowRunStateSoon();
}

void CImagesFromDiskDlg::OnEnded(bool finished, std::int32_t count)
{
    // Draws what is still waiting before the fields below are reset; done later, it would write
    // the last file's name and progress back into them.
    ShowRunState();
    m_Holding = false;
    m_Current->setValue(0);
    m_FileText->clear();
    std::string result = FormatString(finished ? IDS_IMPORT_FINISHED : IDS_IMPORT_STOPPED, {count});
    if (m_Failed > 0)
        result += ", " + FormatString(IDS_IMPORT_FAILED_FILES, {m_Failed});
    if (m_Damaged > 0)
        result += ", " + FormatString(IDS_IMPORT_DAMAGED_FILES, {m_Damaged});
    m_Result->setText(QString::fromStdString(result));
    m_Grid->SetNoSelectionHighlight(false);
    m_Grid->viewport()->update();
    UpdateControls();
    // Fired when list, result text and buttons are already in their final state. The value is 1
    // for a run that finished and 0 for one that was stopped.
    ImageImportStopEvent stop;
    stop.m_Value = finished ? 1 : 0;
    m_Doc.FireDocumentEvent(stop);
    // A run that left files behind, or took damaged ones, stays on screen
    // with them listed.
    if (finished && m_Failed == 0 && m_Damaged == 0)
        hide();
}

std::int32_t CImagesFromDiskDlg::OnEvent(EventSource*, const Event& event)
{
    Dispatch<FileNewEvent, FileOpenEvent, FileCloseEvent, ImageImportGoEvent, ImageAddedEvent>(
        event, [&](const FileNewEvent&) { UpdateControls(); },
        [&](const FileOpenEvent&) { UpdateControls(); },
        [&](const FileCloseEvent&) {
            // The run writes into this document, so it has to end before the buttons are set for a
            // closed one.
            StopImport();
            UpdateControls();
        },
        [&](const ImageImportGoEvent&) {
            // The box follows the shared flag and not the event's own value, so it is also right
            // when the pause was changed elsewhere. Resume is called only for a run that really
            // holds an image.
            m_Pause->setChecked(GetImportFlags().go == 0);
            if (GetImportFlags().go && m_Holding)
                m_Run.Resume();
        },
        [&](const ImageAddedEvent& e) {
            // Images added by other means while m_Adding is null are passed over.
            if (m_Adding)
                m_Imported.push_back({e.m_Id, m_Adding->codes.subject, m_Adding->codes.codes});
        });
    return 0;
}

void CImagesFromDiskDlg::closeEvent(QCloseEvent* event)
{
    // The window's close box hides the dialog, as Hide does.
    event->ignore();
    hide();
}

// Escape arrives here. Hiding does not stop a run, which goes on in the background.
void CImagesFromDiskDlg::reject()
{
    hide();
}
