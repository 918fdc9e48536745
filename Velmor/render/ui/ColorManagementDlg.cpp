/*
 * Builds the colour management sheet with its three pages, and a smaller sheet with the printer
 * page alone. Two pages show a drop-down list backed by a list model; a change goes from the
 * widget to the model and then through a handler to the lines that explain the selected row. When
 * OK is pressed, the full sheet collects the choices from its pages and stores the printer
 * profile, the job's colour space and the global settings in that order, putting the former
 * profile back if the job's part fails. The default for bitmaps is stored apart from this, by its
 * own button.
 */
#include "Velmor/render/ui/ColorManagementDlg.h"

#include "ErrorReporters.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/print/PrintOptions.h"
#include "Velmor/print/PrintPlugins.h"
#include "Velmor/render/ColorCacheRefresh.h"
#include "Velmor/shell/ColorManagementSettings.h"
#include "platform/icm/ColorProfilePaths.h"
#include "platform/icm/ColorServices.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/document/ColorSpacePolicy.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <new>
#include <stdexcept>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The full path of a row's file, for the path line.
QString FullPath(const ColorSpaceChoice* row)
{
    // No row, or a row that names no file, leaves the path line empty.
    if (!row || row->file.empty())
        return {};
    std::string path = row->file;
    // If the path cannot be resolved, the row's own text is shown, whatever the call left in path.
    if (!ResolveColorProfilePath(path))
        path = row->file;
    return Q(path);
}

} // namespace

// The list of a page: a ColorChoiceList shown in a drop-down list.
class CColorChoiceCombo : public QComboBox
{
public:
    // The list model decides what is selected and the widget follows it. Widget rows and list
    // items share their indexes, separators included, so an index passes between the two
    // unchanged.
    CColorChoiceCombo(ProfileUse use, UINT refusedText, int id, QWidget* parent)
        : QComboBox(parent), m_List(use), m_RefusedText(refusedText)
    {
        setObjectName(QString::number(id));
        // The width follows the 30 characters set below and not the longest entry, so a long
        // profile name does not widen the sheet.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(30);
        // The signal also comes when code sets the index, so the methods here that do so block it;
        // OnChange is left for the user's changes.
        connect(this, &QComboBox::currentIndexChanged, this,
                [this](int index) { OnChange(index); });
    }

    ColorChoiceList& List() { return m_List; }

    // Shows the list's rows and its selection.
    void Refill()
    {
        const QSignalBlocker block(this);
        clear();
        for (const ColorSpaceChoice& row : m_List.Items()) {
            // A separator takes up an index in the widget too, which keeps the rows in step with
            // the list.
            if (row.IsSeparator())
                insertSeparator(count());
            else
                addItem(Q(row.Text()));
        }
        setCurrentIndex(m_List.Selection());
        m_Previous = m_List.Selection();
        // Called directly, because the blocked signal cannot lead to it; the lines below the list
        // would otherwise still describe the former row.
        if (m_OnSelection)
            m_OnSelection();
    }

    // The pages set the handler before their first Refill, which calls it and so fills their lines
    // at the start.
    void SetOnSelection(std::function<void()> handler) { m_OnSelection = std::move(handler); }

private:
    void OnChange(int index)
    {
        // The direction of the move decides where to look for a row that can be selected: going
        // from 3 down to a separator at 4, the search runs on towards 5, and going up it runs
        // towards lower rows.
        const int step = index > m_Previous ? 1 : -1;
        const int found = index < 0 ? -1 : m_List.FindSelectable(index, step);
        // Nothing can be selected in that direction, so the widget returns to the row it showed
        // before.
        if (index >= 0 && found < 0) {
            Restore();
            return;
        }
        // This row is an action and not a choice. It is not selected in the list, which still
        // holds the former row while a file is being picked.
        if (found >= 0 && m_List.Items()[std::size_t(found)].IsLoad()) {
            Load();
            return;
        }
        // found can differ from index, so Show moves the widget to the row the list has settled
        // on. An index of -1 clears the selection.
        m_List.Select(found);
        Show();
    }

    // "Load...": the chosen file becomes a row (or selects the row it has).
    void Load()
    {
        const ColorSpaceChoice* current = m_List.Selected();
        // Copied before the list can change, since current points to one of its rows.
        std::string path = current ? current->file : std::string();
        if (!BrowseForColorProfile(path)) {
            // The widget already shows the "Load..." row at this point, so a cancelled choice has
            // to move it back.
            Restore();
            return;
        }
        const int previous = m_List.Selection();
        const int result = m_List.SelectOrAdd(kColorSpaceProfile, path, true, false);
        if (result < 0) {
            // Undoes whatever the failed attempt did to the list's selection, so that list and
            // widget agree again.
            m_List.Select(previous);
            Restore();
            QApplication::beep();
            // Stays 0 for a failure without a message of its own, which is then told by the beep
            // alone.
            UINT text = 0;
            if (result == kProfileRefused)
                text = m_RefusedText;
            else if (result == kProfileNotIcc)
                text = IDS_CM_NOT_ICC;
            else if (result == kProfileNoAccess)
                text = IDS_CM_ACCESS_PROBLEM;
            if (text)
                AfxMessageBox(text, MB_ICONWARNING);
            return;
        }
        // A row may have been added, so the widget is filled again and not just moved to another
        // index.
        Refill();
    }

    void Restore()
    {
        const QSignalBlocker block(this);
        setCurrentIndex(m_Previous);
    }

    void Show()
    {
        const QSignalBlocker block(this);
        setCurrentIndex(m_List.Selection());
        m_Previous = m_List.Selection();
        if (m_OnSelection)
            m_OnSelection();
    }

    ColorChoiceList m_List;
    UINT m_RefusedText;
    // The row last shown as selected: the one to go back to, and the one that tells the direction
    // of a move. It is -1 until the first Refill.
    int m_Previous = -1;
    std::function<void()> m_OnSelection;
};

// --- Basics

CColorManagementBasicsPpg::CColorManagementBasicsPpg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    auto* layout = new QVBoxLayout(this);
    m_Enabled = Named(new QCheckBox(QStringLiteral("&Enable Color Management"), this), IDC_ENABLED);
    layout->addWidget(m_Enabled);
    m_Faithful = Named(new QRadioButton(QStringLiteral("&View the most faithful image reproduction "
                                                       "possible on the monitor, without regard "
                                                       "to the printer"),
                                        this),
                       IDC_FAITHFUL);
    m_SoftProof = Named(new QRadioButton(QStringLiteral("&Simulate on the monitor how the image "
                                                        "will look when printed (soft proofing)"),
                                         this),
                        IDC_SOFT_PROOF);
    layout->addWidget(m_Faithful);
    layout->addWidget(m_SoftProof);
    auto* intentRow = new QHBoxLayout;
    auto* intentLabel = new QLabel(QStringLiteral("Rendering &intent:"), this);
    m_Intent = Named(new QComboBox(this), IDC_INTENT);
    // The index of an entry is converted to and from an intent by IntentToStored and
    // IntentFromStored, so the order of the entries has to match the stored numbers.
    m_Intent->addItems({QStringLiteral("Perceptual (recommended)"), QStringLiteral("Saturation"),
                        QStringLiteral("Relative Colorimetric"),
                        QStringLiteral("Absolute Colorimetric")});
    intentLabel->setBuddy(m_Intent);
    intentRow->addWidget(intentLabel);
    intentRow->addWidget(m_Intent, 1);
    layout->addLayout(intentRow);
    layout->addStretch(1);

    const ColorManagementSettings& settings = ColorManagementSettings::Instance();
    m_Enabled->setChecked(settings.m_Enabled);
    (settings.m_SoftProofing ? m_SoftProof : m_Faithful)->setChecked(true);
    m_Intent->setCurrentIndex(ColorManagementSettings::IntentToStored(settings.m_Intent));
    connect(m_Enabled, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // The signal comes only when the box changes, so a box that starts unchecked needs this call
    // to disable the others.
    UpdateControls();
}

// Disabled controls keep their values, and ApplyAll stores them even when colour management is
// off, so the choices are still there when it is turned on again.
void CColorManagementBasicsPpg::UpdateControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_Faithful, m_SoftProof, m_Intent})
        w->setEnabled(m_Enabled->isChecked());
}

bool CColorManagementBasicsPpg::IsEnabledChecked() const
{
    return m_Enabled->isChecked();
}

bool CColorManagementBasicsPpg::IsSoftProofing() const
{
    return m_SoftProof->isChecked();
}

std::int32_t CColorManagementBasicsPpg::GetIntent() const
{
    // A combo box without a selection has index -1, which counts here as the first entry.
    return ColorManagementSettings::IntentFromStored(std::max(0, m_Intent->currentIndex()));
}

// --- the explanation and path lines both list pages show

namespace {

// Plain pointers to labels that the page owns, so the struct can be copied into a handler that is
// called after the page's constructor has ended.
struct ChoiceLines
{
    QLabel* explain;
    QLabel* path;
};

ChoiceLines AddChoiceLines(QWidget* page, QVBoxLayout* layout, int explainId, int pathId)
{
    ChoiceLines lines{Named(new QLabel(page), explainId), Named(new QLabel(page), pathId)};
    lines.explain->setWordWrap(true);
    // Without this a label guesses whether its text is rich text, and a path could be taken for
    // markup.
    lines.path->setTextFormat(Qt::PlainText);
    // Lets the layout make the label narrower than a long path; the tool tip still gives the whole
    // of it.
    lines.path->setMinimumWidth(1);
    layout->addWidget(lines.explain);
    layout->addWidget(lines.path);
    return lines;
}

// Without a row all texts are cleared, so nothing of the former selection stays on the page.
void ShowChoiceLines(const ChoiceLines& lines, const ColorSpaceChoice* row, bool printer)
{
    lines.explain->setText(row ? Q(ExplainColorSpace(*row, printer)) : QString());
    const QString path = FullPath(row);
    lines.path->setToolTip(path);
    lines.path->setText(path);
}

} // namespace

// --- Bitmaps

CColorManagementBitmapsPpg::CColorManagementBitmapsPpg(CTheDocument* doc, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Color space of the images in this job:"), this));
    m_Spaces = new CColorChoiceCombo(ProfileUse::BitmapSource, IDS_CM_BAD_SOURCE_PROFILE,
                                     IDC_SPACES, this);
    layout->addWidget(m_Spaces);
    const ChoiceLines lines = AddChoiceLines(this, layout, IDC_EXPLAIN, IDC_PATH);
    // The widgets of this row have to exist before the Refill below, whose handler calls
    // ShowStatus and uses them.
    auto* statusRow = new QHBoxLayout;
    m_StatusIcon = Named(new QLabel(this), IDC_STATUS_ICON);
    m_StatusIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_Status = Named(new QLabel(this), IDC_STATUS);
    m_Status->setWordWrap(true);
    m_SetDefault = MakeButton(this, IDC_SET_DEFAULT, QStringLiteral("Set Default"));
    statusRow->addWidget(m_StatusIcon);
    statusRow->addWidget(m_Status, 1);
    statusRow->addWidget(m_SetDefault);
    layout->addLayout(statusRow);
    layout->addStretch(1);

    const bool open = doc && doc->IsOpen();
    // A failed read is only remembered here; ShowStatus passes it on to choose the status text.
    if (open)
        m_LoadError = !ReadJobColorSpaceChoice(*doc, m_Initial);
    ColorChoiceList& list = m_Spaces->List();
    list.BuildBitmapList(m_Initial.code == kColorSpaceProfile ? &m_Initial : nullptr);
    if (!m_LoadError && m_Initial.code == kColorSpaceProfile) {
        // The index where the row of the job's own profile is expected. It is selected only if the
        // list is long enough and the row is a profile without a file, which tells it from a
        // profile loaded from disk.
        constexpr int kEmbeddedRow = 11;
        const auto& items = list.Items();
        if (int(items.size()) > kEmbeddedRow && items[kEmbeddedRow].code == kColorSpaceProfile &&
            items[kEmbeddedRow].file.empty())
            list.Select(kEmbeddedRow);
    } else if (!m_LoadError && m_Initial.code != 0) {
        // After a failed read, or when the job's code is 0, neither branch runs and the list keeps
        // the selection it was built with.
        list.SelectOrAdd(m_Initial.code, {}, false, false);
    }
    m_Spaces->SetOnSelection([this, lines] {
        ShowChoiceLines(lines, m_Spaces->List().Selected(), false);
        ShowStatus();
    });
    m_Spaces->Refill();
    connect(m_SetDefault, &QPushButton::clicked, this, [this] { OnSetDefault(); });
    // Without a job there is no colour space to choose.
    setEnabled(open);
}

void CColorManagementBitmapsPpg::ShowStatus()
{
    // The result depends on the settings as well as on the row, so a change of the default needs
    // this call again.
    const ColorSpaceStatus status = GetColorSpaceStatus(m_Spaces->List().Selected(), m_LoadError,
                                                        ColorManagementSettings::Instance());
    m_StatusIcon->setVisible(status.icon);
    m_Status->setText(status.text ? Q(LoadString(status.text)) : QString());
    m_SetDefault->setEnabled(status.canSetDefault);
}

void CColorManagementBitmapsPpg::OnSetDefault()
{
    const ColorSpaceChoice* row = m_Spaces->List().Selected();
    if (!row)
        return;
    ColorManagementSettings& settings = ColorManagementSettings::Instance();
    // Stored at once and not with OK, so closing the sheet with Cancel does not take the new
    // default back.
    settings.m_BitmapSpace = row->code;
    // For other codes the file setting keeps its former value.
    if (row->code == kColorSpaceProfile)
        settings.m_BitmapSpaceIccFile = row->file;
    ShowStatus();
}

std::int32_t CColorManagementBitmapsPpg::GetChosenCode() const
{
    const ColorSpaceChoice* row = m_Spaces->List().Selected();
    // ApplyAll takes 0 as no colour space chosen.
    return row ? row->code : 0;
}

std::string CColorManagementBitmapsPpg::GetChosenFile() const
{
    const ColorSpaceChoice* row = m_Spaces->List().Selected();
    return row ? row->file : std::string();
}

bool CColorManagementBitmapsPpg::IsChanged() const
{
    const ColorSpaceChoice* row = m_Spaces->List().Selected();
    if (!row)
        return false;
    // A profile row without a file is the profile the job already holds, so keeping it is no
    // change; a profile row with a file counts as one. Other rows are compared with the code read
    // from the job.
    return row->code == kColorSpaceProfile ? !row->file.empty() : row->code != m_Initial.code;
}

const ColorChoiceList& CColorManagementBitmapsPpg::GetList() const
{
    return m_Spaces->List();
}

// --- Printer

CColorManagementPrinterPpg::CColorManagementPrinterPpg(std::int32_t kind, const std::string& name,
                                                       const std::vector<std::string>& devices,
                                                       const std::string& profile, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    auto* layout = new QVBoxLayout(this);
    auto* header = Named(new QLabel(this), IDC_HEADER);
    auto* note = Named(new QLabel(this), IDC_NOTE);
    note->setWordWrap(true);
    // Both stay 0 for a kind not listed below, and the two labels are then empty.
    UINT headerText = 0;
    UINT noteText = 0;
    switch (kind) {
    case CPrintOptions::TargetPrinter:
    case CPrintOptions::TargetBmpDump:
        headerText = IDS_CM_PRINTING_TO;
        noteText = IDS_CM_PRINTING_TO_NOTE;
        break;
    case CPrintOptions::TargetScript:
        headerText = IDS_CM_PRINTING_TO_JOB_FILE;
        noteText = IDS_CM_PRINTING_TO_JOB_FILE_NOTE;
        break;
    case CPrintOptions::TargetBitmap:
        headerText = IDS_CM_PRINTING_TO_BITMAP;
        noteText = IDS_CM_PRINTING_TO_BITMAP_NOTE;
        break;
    default:
        break;
    }
    if (headerText) {
        header->setText(Q(FormatString(headerText, {name}) + ' '));
        note->setText(Q(LoadString(noteText)));
    }
    layout->addWidget(header);
    layout->addWidget(note);
    m_Profiles =
        new CColorChoiceCombo(ProfileUse::Printer, IDS_CM_BAD_PRINTER_PROFILE, IDC_PROFILES, this);
    layout->addWidget(m_Profiles);
    const ChoiceLines lines = AddChoiceLines(this, layout, IDC_EXPLAIN, IDC_PATH);
    layout->addStretch(1);

    ColorChoiceList& list = m_Profiles->List();
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor puts the cursor back, so this also happens when listing the profiles
        // throws.
        struct Restore
        {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        // The device profiles are used only for a printer; for the other targets devices is
        // ignored.
        if (kind == CPrintOptions::TargetPrinter)
            list.BuildPrinterList(devices, EnumerateColorProfiles());
        else
            list.BuildPrinterList(EnumerateColorProfiles());
    }
    // The current profile is listed even when it can no longer be read.
    list.SelectOrAdd(kColorSpaceProfile, profile, true, true);
    m_Profiles->SetOnSelection(
        [this, lines] { ShowChoiceLines(lines, m_Profiles->List().Selected(), true); });
    m_Profiles->Refill();
}

// An empty result means that no profile is chosen. The printer sheet refuses it on OK, the full
// sheet only while colour management is enabled.
std::string CColorManagementPrinterPpg::GetProfile() const
{
    const ColorSpaceChoice* row = m_Profiles->List().Selected();
    return row ? row->file : std::string();
}

const ColorChoiceList& CColorManagementPrinterPpg::GetList() const
{
    return m_Profiles->List();
}

// --- the sheet

namespace {

// Gives a sheet its caption, its tabs and OK and Cancel; the tabs to fill.
QTabWidget* MakeSheet(QDialog* sheet)
{
    sheet->setWindowTitle(Q(LoadString(IDS_CM_CAPTION)));
    auto* layout = new QVBoxLayout(sheet);
    auto* tabs = new QTabWidget(sheet);
    layout->addWidget(tabs);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    layout->addWidget(box);
    // accept is virtual, so OK reaches the override of the sheet at hand and its checks run before
    // the sheet closes.
    QObject::connect(box, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    return tabs;
}

} // namespace

// The former profile is read before anything is stored, so that ApplyAll can put it back. It is
// the chosen profile, asked for separately from the one the printer page starts with.
CColorManagementDlg::CColorManagementDlg(CTheDocument* doc, QWidget* parent)
    : QDialog(parent), m_Doc(doc), m_StoreProfile([](const std::string& profile) {
          // A refusal returned as false is turned into an exception, so ApplyAll handles it in the
          // same place as a failure that throws.
          if (!GetPrintOptions()->SetTargetIcmProfile(profile))
              throw std::runtime_error(LoadString(IDS_PLUGIN_KEEPS_NO_PROFILE));
      }),
      m_FormerProfile(GetPrintOptions()->GetChosenTargetIcmProfile())
{
    m_Tabs = MakeSheet(this);
    const CPrintOptions& options = *GetPrintOptions();
    std::string name;
    std::vector<std::string> devices;
    if (options.m_Target == CPrintOptions::TargetPrinter) {
        name = options.m_PrinterName;
        // An empty device profile is left out, so the page is not given a row without a file.
        if (std::string device = options.m_printer.GetDeviceIcmProfile(); !device.empty())
            devices.push_back(device);
    } else if (options.m_Target == CPrintOptions::TargetBmpDump) {
        name = options.m_BmpDump.m_Name;
    }
    m_Basics = new CColorManagementBasicsPpg(m_Tabs);
    m_Bitmaps = new CColorManagementBitmapsPpg(doc, m_Tabs);
    m_Printer = new CColorManagementPrinterPpg(options.m_Target, name, devices,
                                               options.GetTargetIcmProfile(), m_Tabs);
    m_Tabs->addTab(m_Basics, QStringLiteral("Basics"));
    m_Tabs->addTab(m_Bitmaps, QStringLiteral("Bitmaps"));
    m_Tabs->addTab(m_Printer, QStringLiteral("Printer"));
}

// Gives false when a check or a step fails, and accept then keeps the sheet open for another try.
bool CColorManagementDlg::ApplyAll()
{
    const bool enabled = m_Basics->IsEnabledChecked();
    const std::string profile = m_Printer->GetProfile();
    // With colour management off, an empty profile passes and is stored like any other.
    if (enabled && profile.empty()) {
        AfxMessageBox(IDS_CM_PROFILE_REQUIRED, MB_ICONWARNING);
        return false;
    }
    // All or nothing: first the target's profile, which can be put back,
    // then the job's colour space; the switches once both are done.
    try {
        m_StoreProfile(profile);
    } catch (...) {
        // Said once; the sheet stays open and nothing has changed.
        ReportException(std::current_exception());
        return false;
    }
    bool ok = true;
    bool defaultApplied = false;
    if (m_Doc && m_Doc->IsOpen()) {
        const std::int32_t code = m_Bitmaps->GetChosenCode();
        try {
            // A job whose own profile is kept has a code other than 0 but counts as unchanged, so
            // neither branch runs and the job is not written.
            if (m_Bitmaps->IsChanged() && code != 0) {
                ok = code == kColorSpaceProfile
                         ? m_Doc->SetJobColorProfileFile(m_Bitmaps->GetChosenFile())
                         : m_Doc->SetJobColorSpace(code);
            } else if (enabled && code == 0) {
                // Colour management is on but no colour space is chosen, so the job gets the
                // default. The user is told of it further down, once nothing can fail the sheet
                // any more.
                ok = ApplyDefaultColorSpace(*m_Doc, true);
                defaultApplied = true;
            }
        } catch (...) {
            // The failure is the message below.
            ok = false;
        }
    }
    // A job call that returned false and one that threw both end up here, with the new profile
    // already stored.
    if (!ok) {
        try {
            m_StoreProfile(m_FormerProfile);
        } catch (...) {
            // The profile chosen stays; said, beside the job's failure.
            ReportException(std::current_exception());
        }
        AfxMessageBox(IDS_CM_WRITE_FAILED, MB_ICONERROR);
        return false;
    }
    // Reached only when the profile and the job are both done, so a failure leaves the switches as
    // they were.
    ColorManagementSettings& settings = ColorManagementSettings::Instance();
    settings.m_Enabled = enabled;
    settings.m_SoftProofing = m_Basics->IsSoftProofing();
    settings.m_Intent = m_Basics->GetIntent();
    if (defaultApplied)
        AfxMessageBox(IDS_DEFAULT_COLOR_SPACE_SET, MB_ICONINFORMATION);
    // Comes after the settings are stored, so that the repaint works with the new values.
    RepaintAndFlushColorCache();
    return true;
}

void CColorManagementDlg::accept()
{
    // The base class closes the sheet, so it is called only once everything has been applied.
    if (ApplyAll())
        QDialog::accept();
}

CColorManagementPrinterSheet::CColorManagementPrinterSheet(std::int32_t kind,
                                                           const std::string& name,
                                                           const std::vector<std::string>& devices,
                                                           const std::string& profile,
                                                           QWidget* parent)
    : QDialog(parent)
{
    QTabWidget* tabs = MakeSheet(this);
    m_Printer = new CColorManagementPrinterPpg(kind, name, devices, profile, tabs);
    tabs->addTab(m_Printer, QStringLiteral("Printer"));
}

// Unlike the full sheet this one stores nothing. It just refuses an empty choice, whether or not
// colour management is enabled, and the chosen profile stays with the page.
void CColorManagementPrinterSheet::accept()
{
    if (m_Printer->GetProfile().empty()) {
        AfxMessageBox(IDS_CM_PROFILE_REQUIRED, MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

bool ShowColorManagementDialog(QWidget* parent, CTheDocument* doc)
{
    CColorManagementDlg dlg(doc, parent);
    // The sheet is modal and exec returns when it closes. Accepted is reached only through accept,
    // so true means that ApplyAll succeeded.
    return dlg.exec() == QDialog::Accepted;
}
