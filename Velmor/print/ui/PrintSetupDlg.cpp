/*
 * Edits where and how a job is printed: the target, printer or plug-in, colour profile, paper
 * handling and file naming. The constructor fills the controls from m_Data, and accept() writes
 * them back. In between, the profile texts for script and bitmap output and the list of printers
 * are working values held by the dialog. The name list holds printers followed by plug-ins, and
 * the destination buttons together with the chosen line decide, through DestinationCode(), which
 * controls are enabled. Bitmap set-up, plug-in set-up and a plug-in's profile are stored by their
 * own steps, before OK of this dialog.
 */
#include "Velmor/print/ui/PrintSetupDlg.h"

#include "Velmor/print/ui/PrintBitmapSetupDlg.h"
#include "Velmor/print/ui/SCRCutterSetupDlg.h"

#include "Velmor/print/PrinterResources.h"
#include "Velmor/print/PrintPlugins.h"
#include "Velmor/print/PrintTo.h"
#include "Velmor/print/PrintToBitmap.h"
#include "Velmor/print/PrinterSystem.h"
#include "Velmor/render/ColorCacheRefresh.h"
#include "Velmor/render/ui/ColorManagementDlg.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/IndexLineSetupDlg.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The destination buttons' ids in their group.
enum DestinationButton
{
    // These ids are neither the stored targets nor the numbers of DestinationCode(); the switches
    // in the constructor and in accept() translate between ids and targets.
    DestScript = 0,
    DestPrinter = 1,
    DestBitmap = 2,
    DestPdf = 3,
};

// The order is part of the stored setting: m_Align is the position here plus 1, so 1 is "centered"
// and 9 is "bottom centered". Moving an entry would change what saved options mean.
constexpr const char* kAlignTexts[] = {
    "centered",      "top/left",       "bottom/left",  "top/right",       "bottom/right",
    "left centered", "right centered", "top centered", "bottom centered",
};

// The numbering list's keys and texts, in the list's order.
constexpr std::pair<int, const char*> kNumbering[] = {
    {2, "Sequential number"},
    {0, "Image number"},
    {1, "Image tag"},
    {3, "Name"},
};

} // namespace

// Creates the controls, loads m_Data into them, and connects most signals afterwards so that
// loading does not set off their handlers. The colour-management flag is fixed for the life of the
// dialog.
CPrintSetupDlg::CPrintSetupDlg(CPrintOptions& printOptions, bool colorManagement, QWidget* parent)
    : QDialog(parent), m_Data(printOptions), m_ColorManagement(colorManagement)
{
    setObjectName(QString::number(IDD_PRINT_SETUP));
    setWindowTitle(QStringLiteral("Print setup"));
    auto* outer = new QVBoxLayout(this);

    auto* destination = new QGroupBox(QStringLiteral("Output"), this);
    auto* destLayout = new QGridLayout(destination);
    // A button group is exclusive unless told otherwise, so one destination is checked at a time
    // and checkedId() names it.
    m_Destination = new QButtonGroup(this);
    destLayout->addWidget(MakeRadio(destination, m_Destination, DestScript, IDC_SETUP_DEST_SCRIPT,
                                    "Harrowick Print &Job file"),
                          0, 0);
    destLayout->addWidget(
        MakeRadio(destination, m_Destination, DestPrinter, IDC_SETUP_DEST_PRINTER, "&Printer"), 1,
        0);
    destLayout->addWidget(
        MakeRadio(destination, m_Destination, DestBitmap, IDC_SETUP_DEST_BITMAP, "&Bitmap file"), 2,
        0);
    m_Pdf = MakeRadio(destination, m_Destination, DestPdf, IDC_SETUP_DEST_PDF, "&PDF file");
    destLayout->addWidget(m_Pdf, 3, 0);
    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), destination);
    destLayout->addWidget(nameLabel, 1, 1);
    m_Name = Named(new QComboBox(destination), IDC_SETUP_NAME);
    nameLabel->setBuddy(m_Name);
    destLayout->addWidget(m_Name, 1, 2);
    m_Properties =
        Named(new QPushButton(QStringLiteral("Pr&operties"), destination), IDC_SETUP_PROPERTIES);
    destLayout->addWidget(m_Properties, 1, 3);
    m_BitmapSetup =
        Named(new QPushButton(QStringLiteral("Set&up"), destination), IDC_SETUP_BITMAP_SETUP);
    destLayout->addWidget(m_BitmapSetup, 2, 3);
    auto* profileLabel = new QLabel(QStringLiteral("&Color Profile:"), destination);
    destLayout->addWidget(profileLabel, 4, 0);
    m_Profile = Named(new QLineEdit(destination), IDC_SETUP_PROFILE);
    profileLabel->setBuddy(m_Profile);
    m_Profile->setReadOnly(true);
    destLayout->addWidget(m_Profile, 4, 1, 1, 2);
    m_ProfileBrowse =
        Named(new QPushButton(QStringLiteral("..."), destination), IDC_SETUP_PROFILE_BROWSE);
    destLayout->addWidget(m_ProfileBrowse, 4, 3);
    outer->addWidget(destination);

    auto* options = new QGroupBox(QStringLiteral("Printer options"), this);
    auto* optLayout = new QGridLayout(options);
    m_ToFile = MakeCheck(options, IDC_SETUP_TO_FILE, "Print to &file");
    m_Individual = MakeCheck(options, IDC_SETUP_INDIVIDUAL, "&Individual file for each page");
    m_Separate = MakeCheck(options, IDC_SETUP_SEPARATE, "S&eparate pages (don't batch)");
    optLayout->addWidget(m_ToFile, 0, 0);
    optLayout->addWidget(m_Individual, 1, 0);
    optLayout->addWidget(m_Separate, 2, 0);
    auto* paper = new QGroupBox(QStringLiteral("Paper size selection"), options);
    auto* paperLayout = new QVBoxLayout(paper);
    // The ids 0, 1 and 2 are the very values stored in m_PickBestSize, so loading and saving need
    // no translation.
    m_PaperSize = new QButtonGroup(this);
    paperLayout->addWidget(
        MakeRadio(paper, m_PaperSize, 0, IDC_SETUP_SIZE_DEFAULT, "Use &default size"));
    paperLayout->addWidget(
        MakeRadio(paper, m_PaperSize, 1, IDC_SETUP_SIZE_PICK, "Pick the best from defined si&zes"));
    paperLayout->addWidget(MakeRadio(paper, m_PaperSize, 2, IDC_SETUP_SIZE_CUT, "Cut to &size"));
    m_CustomOnly = MakeCheck(paper, IDC_SETUP_CUSTOM_ONLY, "Use custom paper sizes onl&y");
    paperLayout->addWidget(m_CustomOnly);
    optLayout->addWidget(paper, 0, 1, 4, 1);
    auto* alignLabel = new QLabel(QStringLiteral("&Align"), options);
    optLayout->addWidget(alignLabel, 3, 0);
    m_Align = Named(new QComboBox(options), IDC_SETUP_ALIGN);
    alignLabel->setBuddy(m_Align);
    for (const char* text : kAlignTexts)
        m_Align->addItem(QString::fromUtf8(text));
    optLayout->addWidget(m_Align, 4, 0);
    m_Mirror = MakeCheck(options, IDC_SETUP_MIRROR, "Mirror");
    m_CutMarks = MakeCheck(options, IDC_SETUP_CUT_MARKS, "Honor cut &marks (if defined)");
    m_Cutter = MakeCheck(options, IDC_SETUP_CUTTER, "Output cutter information (SCR cutter)");
    optLayout->addWidget(m_Mirror, 5, 0);
    optLayout->addWidget(m_CutMarks, 6, 0);
    optLayout->addWidget(m_Cutter, 7, 0);
    auto* cutterSetup =
        Named(new QPushButton(QStringLiteral("Setup"), options), IDC_SETUP_CUTTER_SETUP);
    optLayout->addWidget(cutterSetup, 7, 1);
    connect(cutterSetup, &QPushButton::clicked, this,
            [this] { CSCRCutterSetupDlg(m_Data.GetCutter()->GetSettings(), this).DoModal(); });
    m_IndexLine = MakeCheck(options, IDC_SETUP_INDEX_LINE, "Print &index line");
    m_IndexLineSetup =
        MakeButton(options, IDC_SETUP_INDEX_LINE_SETUP, QStringLiteral("Index &line ..."));
    optLayout->addWidget(m_IndexLine, 8, 0);
    optLayout->addWidget(m_IndexLineSetup, 8, 1);
    connect(m_IndexLine, &QCheckBox::toggled, m_IndexLineSetup, &QPushButton::setEnabled);
    connect(m_IndexLineSetup, &QPushButton::clicked, this,
            [this] { CIndexLineSetupDlg(this).exec(); });
    outer->addWidget(options);

    auto* naming = new QGroupBox(QStringLiteral("Output files"), this);
    auto* nameLayout = new QGridLayout(naming);
    m_CopiesAsFiles =
        MakeCheck(naming, IDC_SETUP_COPIES_AS_FILES, "Make copies of file for multiple copies");
    nameLayout->addWidget(m_CopiesAsFiles, 0, 0, 1, 4);
    m_NamingLabel = Named(new QLabel(QStringLiteral("Format: prefix#(copies).ext"), naming),
                          IDC_SETUP_NAMING_LABEL);
    nameLayout->addWidget(m_NamingLabel, 1, 0, 1, 4);
    auto* prefixLabel = new QLabel(QStringLiteral("p&refix:"), naming);
    nameLayout->addWidget(prefixLabel, 2, 0);
    m_Prefix = Named(new QLineEdit(naming), IDC_SETUP_PREFIX);
    prefixLabel->setBuddy(m_Prefix);
    nameLayout->addWidget(m_Prefix, 2, 1);
    auto* extLabel = new QLabel(QStringLiteral("e&xt:"), naming);
    nameLayout->addWidget(extLabel, 2, 2);
    m_Ext = Named(new QLineEdit(naming), IDC_SETUP_EXT);
    extLabel->setBuddy(m_Ext);
    nameLayout->addWidget(m_Ext, 2, 3);
    nameLayout->addWidget(new QLabel(QStringLiteral("for # use:"), naming), 3, 0);
    m_Numbering = Named(new QComboBox(naming), IDC_SETUP_NUMBERING);
    for (const auto& [key, text] : kNumbering)
        m_Numbering->addItem(QString::fromUtf8(text), key);
    nameLayout->addWidget(m_Numbering, 3, 1, 1, 3);
    outer->addWidget(naming);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrintSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrintSetupDlg::reject);

    // The dialog's start.
    m_Pdf->setVisible(m_Data.m_PdfOn);
    // The name list must be filled before the updates below, since they ask which printer or
    // plug-in is selected.
    FillDestinations();
    // Plug-ins have no button of their own. A stored plug-in target falls to the default, where
    // the printer button is checked and the plug-in is a line in the name list.
    switch (m_Data.m_Target) {
    case CPrintOptions::TargetScript:
        m_Destination->button(DestScript)->setChecked(true);
        break;
    case CPrintOptions::TargetBitmap:
        m_Destination->button(DestBitmap)->setChecked(true);
        break;
    case CPrintOptions::TargetPdf:
        m_Destination->button(DestPdf)->setChecked(true);
        break;
    default:
        m_Destination->button(DestPrinter)->setChecked(true);
    }
    // Destinations whose target the program does not build are not offered;
    // one stored from before goes back to the printer.
    const std::pair<int, PrintTargetKind> offered[] = {{DestScript, PrintTargetKind::Script},
                                                       {DestBitmap, PrintTargetKind::Bitmap}};
    // Runs after the stored target's button is checked, so an unavailable one can be noticed.
    // Checking the printer button then unchecks it through the exclusive group.
    for (const auto& [id, kind] : offered) {
        QAbstractButton* button = m_Destination->button(id);
        button->setEnabled(IsPrintTargetAvailable(kind));
        if (!button->isEnabled() && button->isChecked())
            m_Destination->button(DestPrinter)->setChecked(true);
    }
    if (m_ColorManagement) {
        // Browsing changes these copies; m_Data receives them in accept(), so Cancel drops a newly
        // chosen script or bitmap profile.
        m_ProfileHPJ = m_Data.m_IcmProfileHPJ;
        m_ProfileBitmap = m_Data.m_IcmProfileBitmap;
    } else {
        // This notice stays in the box, because UpdateProfileText() returns at once when colour
        // management is off.
        m_Profile->setText(QString::fromStdString(LoadString(IDS_CM_NOT_ENABLED)));
        m_Profile->setEnabled(false);
        m_ProfileBrowse->setEnabled(false);
    }
    // The group returns null for an id it does not have, so a stored value outside 0 to 2 falls
    // back to the default size.
    if (QAbstractButton* b = m_PaperSize->button(m_Data.m_PickBestSize))
        b->setChecked(true);
    else
        m_PaperSize->button(0)->setChecked(true);
    m_CustomOnly->setChecked(m_Data.m_UseCustomSizesOnly);
    m_Separate->setChecked(m_Data.m_SendSeparatePages);
    m_Align->setCurrentIndex(m_Data.m_Align >= 1 && m_Data.m_Align <= 9 ? m_Data.m_Align - 1 : 0);
    m_CutMarks->setChecked(m_Data.m_CutMarksOn);
    m_IndexLine->setChecked(m_Data.m_IndexLineOn);
    // Needed beside the toggled connection: setting an unchecked box to unchecked emits nothing,
    // and the button would then stay enabled.
    m_IndexLineSetup->setEnabled(m_Data.m_IndexLineOn);
    // One setting with three values is shown as two boxes; neither checked means output to the
    // printer port.
    m_ToFile->setChecked(m_Data.m_ToFile == CPrintOptions::ToFileOnePerRun);
    m_Individual->setChecked(m_Data.m_ToFile == CPrintOptions::ToFileOnePerPage);
    m_CopiesAsFiles->setChecked(m_Data.m_ToFileCopies);
    m_Prefix->setText(QString::fromStdString(m_Data.m_FilenamePre));
    m_Ext->setText(QString::fromStdString(m_Data.m_FilenameExt));
    // findData gives -1 for a key the list lacks, which leaves no line chosen; accept() then
    // stores 2.
    m_Numbering->setCurrentIndex(m_Numbering->findData(m_Data.m_FilenameUse));
    m_Mirror->setChecked(m_Data.m_Mirror);
    m_Cutter->setChecked(m_Data.m_PrintCutter);
    // The connections follow below, so the first state has to be worked out by explicit calls.
    UpdateProfileText();
    UpdateEnabled();

    connect(m_Destination, &QButtonGroup::idClicked, this, [this] {
        UpdateProfileText();
        UpdateEnabled();
    });
    // Moving between a printer and a plug-in line changes the profile and also what may be edited,
    // even though the destination button stays the same.
    connect(m_Name, &QComboBox::currentIndexChanged, this, [this] {
        UpdateProfileText();
        UpdateEnabled();
    });
    connect(m_PaperSize, &QButtonGroup::idClicked, this, [this] {
        // Testing the destination button is enough here: UpdateEnabled() disables the paper
        // buttons for plug-in lines, so they cannot be clicked then.
        m_CustomOnly->setEnabled(m_Destination->checkedId() == DestPrinter &&
                                 m_PaperSize->checkedId() == 1);
    });
    // Print to file and one file per page exclude each other.
    connect(m_ToFile, &QCheckBox::clicked, this, [this](bool on) {
        // The clicked signal is not raised by setChecked(), so clearing the other box does not
        // call its handler in turn. Clicking a checked box off leaves both clear.
        if (on)
            m_Individual->setChecked(false);
        UpdateFileControls();
    });
    connect(m_Individual, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            m_ToFile->setChecked(false);
        UpdateFileControls();
    });
    connect(m_Properties, &QPushButton::clicked, this, &CPrintSetupDlg::OnProperties);
    connect(m_ProfileBrowse, &QPushButton::clicked, this, &CPrintSetupDlg::OnProfileBrowse);
    connect(m_BitmapSetup, &QPushButton::clicked, this, &CPrintSetupDlg::OnBitmapSetup);
}

// The bitmap dialog works on m_Data directly, so its choices are in place once its own OK is
// pressed. The extension box is this dialog's and is stored by accept().
void CPrintSetupDlg::OnBitmapSetup()
{
    // Must be read before the dialog runs, which may overwrite it. With an unchanged format the
    // function returns early and an extension the user typed survives.
    const std::int32_t before = m_Data.m_BitmapFormat;
    CPrintBitmapSetupDlg dialog(m_Data, this);
    if (dialog.DoModal() != QDialog::Accepted || m_Data.m_BitmapFormat == before)
        return;
    // The files take the extension of the new format.
    const BitmapFileFormat* format = FindBitmapFileFormat(m_Data.m_BitmapFormat);
    // A format that is not found empties the extension.
    m_Ext->setText(format ? QString::fromUtf8(format->extension) : QString());
}

void CPrintSetupDlg::FillDestinations()
{
    m_Printers.clear();
    m_Name->clear();
    int selected = -1;
    for (const std::string& name : PrinterSystem().Printers()) {
        if (name == m_Data.m_printer.GetName()) {
            // The stored printer's entry is taken from m_Data so that it brings its settings and
            // profile along; the others start from their name.
            m_Printers.push_back(m_Data.m_printer);
            if (m_Data.m_Target != CPrintOptions::TargetBmpDump)
                selected = int(m_Printers.size()) - 1;
        } else {
            m_Printers.emplace_back(name);
        }
        m_Name->addItem(QString::fromStdString(name));
    }
    // Then the print plug-ins, by name (or programmatic name).
    m_Plugins.clear();
    for (const PrintPluginEntry& entry : ListPrintPlugins()) {
        // A plug-in is the current one when the stored record is valid and has the same class id;
        // the name is not compared.
        const bool current = m_Data.m_BmpDump.m_Valid && m_Data.m_BmpDump.m_Clsid == entry.id;
        BmpDumpServerInfo info = BmpDumpServerInfoFromClsid(entry.id);
        m_Plugins.push_back(info);
        m_Name->addItem(QString::fromStdString(info.m_Name.empty() ? info.m_ProgID : info.m_Name));
        // Every target but the printer lets the stored plug-in take the selection, even over a
        // printer found above, since this runs later.
        if (current && m_Data.m_Target != CPrintOptions::TargetPrinter)
            selected = m_Name->count() - 1;
    }
    // Adding the first item to an empty combo box selects it by itself. Setting the index here
    // restores "nothing selected" (-1) when neither the stored printer nor the stored plug-in was
    // found.
    m_Name->setCurrentIndex(selected);
}

const BmpDumpServerInfo* CPrintSetupDlg::SelectedPlugin() const
{
    const int line = m_Name->currentIndex() - int(m_Printers.size());
    return line >= 0 && line < int(m_Plugins.size()) ? &m_Plugins[std::size_t(line)] : nullptr;
}

// Returns the entry itself and not a copy, so changes made by Properties or the profile button
// stay with that line until accept() takes it. The destination button is not looked at.
CPrinterChoice* CPrintSetupDlg::SelectedPrinter()
{
    const int line = m_Name->currentIndex();
    return line >= 0 && line < int(m_Printers.size()) ? &m_Printers[line] : nullptr;
}

// Sums up button and list line in one number for the enabling rules: 0 printer, 1 script, 2
// bitmap, 3 plug-in, 4 PDF, and -1 for the printer button with no line chosen.
int CPrintSetupDlg::DestinationCode() const
{
    switch (m_Destination->checkedId()) {
    case DestScript:
        return 1;
    case DestBitmap:
        return 2;
    case DestPdf:
        return 4;
    default:
        // The plug-in is asked about first; any other valid line must then be a printer.
        return SelectedPlugin() ? 3 : m_Name->currentIndex() >= 0 ? 0 : -1;
    }
}

// Applies the enabling rules for the present destination. It changes no checks or texts, so a
// disabled control keeps its value and accept() still stores it.
void CPrintSetupDlg::UpdateEnabled()
{
    const int code = DestinationCode();
    const bool printerButton = m_Destination->checkedId() == DestPrinter;
    m_Name->setEnabled(printerButton);
    // Printers and plug-ins both have properties, so any chosen line will do.
    m_Properties->setEnabled(printerButton && m_Name->currentIndex() >= 0);
    m_BitmapSetup->setEnabled(code == 2);
    for (QAbstractButton* b : m_PaperSize->buttons())
        b->setEnabled(code == 0);
    m_ToFile->setEnabled(code == 0);
    m_Individual->setEnabled(code == 0);
    // Custom sizes matter just for picking the best of the defined sizes, which is paper button 1.
    m_CustomOnly->setEnabled(code == 0 && m_PaperSize->checkedId() == 1);
    m_CutMarks->setEnabled(code != 1);
    m_NamingLabel->setEnabled(code != 1);
    m_Mirror->setEnabled(code != 1);
    m_Align->setEnabled(code == 0 || code == 1 || code == 3);
    // The profile button, where it opens something: not for a PDF file, nor
    // for the printer button without a line.
    if (m_ColorManagement)
        m_ProfileBrowse->setEnabled(m_Destination->checkedId() != DestPdf &&
                                    (!printerButton || m_Name->currentIndex() >= 0));
    // The file controls also depend on the two file boxes, so their rules sit in a function of
    // their own that those boxes can call.
    UpdateFileControls();
}

// Sets the controls for file naming, file copies and separate pages. It runs after a change of
// destination and after a click on either file box.
void CPrintSetupDlg::UpdateFileControls()
{
    const bool bitmap = m_Destination->checkedId() == DestBitmap;
    const bool printerLine = DestinationCode() == 0;
    m_CopiesAsFiles->setEnabled(bitmap);
    // Prefix, extension and numbering are open for bitmap files and for a printer writing one file
    // per page. Printing a whole run to one file does not open them.
    const bool naming = bitmap || (printerLine && m_Individual->isChecked());
    m_Prefix->setEnabled(naming);
    m_Ext->setEnabled(naming);
    m_Numbering->setEnabled(naming);
    // Sending pages separately applies to a real printer line with neither file box checked.
    m_Separate->setEnabled(printerLine && !m_ToFile->isChecked() && !m_Individual->isChecked());
}

// Shows the profile belonging to the current destination. The box is more than display: accept()
// tests its text for being empty and OnProfileBrowse() hands it to the sheet as the starting
// profile.
void CPrintSetupDlg::UpdateProfileText()
{
    if (!m_ColorManagement)
        return;
    std::string text;
    switch (m_Destination->checkedId()) {
    case DestScript:
        text = m_ProfileHPJ;
        break;
    case DestBitmap:
        text = m_ProfileBitmap;
        break;
    case DestPdf:
        // A PDF file is written without a profile of its own: the printer
        // line's would promise what the file does not take.
        break;
    default:
        // Without a chosen line neither branch applies and the text stays empty.
        if (const CPrinterChoice* printer = SelectedPrinter())
            text = printer->GetIcmProfile();
        else if (const BmpDumpServerInfo* plugin = SelectedPlugin())
            text = GetPrintPluginIcmProfile(*plugin);
    }
    m_Profile->setText(QString::fromStdString(text));
}

// Opens the properties of the chosen line, whether plug-in or printer.
void CPrintSetupDlg::OnProperties()
{
    if (const BmpDumpServerInfo* plugin = SelectedPlugin()) {
        OnPluginProperties(*plugin);
        return;
    }
    CPrinterChoice* printer = SelectedPrinter();
    if (!printer)
        return;
    // On Cancel the profile is left alone. After OK it has to be cleared before the text is
    // refreshed, or the box would go on showing the one chosen for the old settings.
    if (printer->ShowProperties() == IDOK) {
        // The printer's own profile for its new settings.
        printer->ClearIcmProfile();
        UpdateProfileText();
    }
}

// Creates the plug-in for the length of this call, loads its stored settings, shows its set-up and
// saves the result.
void CPrintSetupDlg::OnPluginProperties(const BmpDumpServerInfo& info)
{
    HRESULT code = S_OK;
    const auto plugin = CreatePrintPlugin(info.m_Clsid, &code);
    if (!plugin) {
        AfxMessageBox("Cannot create printer plug-in.", MB_OK);
        return;
    }
    const char* section = CPrintOptions::GetBmpDumpSection();
    // Loading comes before the set-up so that the user starts from the stored settings.
    LoadComponentSettings(section, info.m_Clsid, plugin.get());
    // Saved at once: Cancel of this dialog keeps them, and the profile they
    // may hold stands in the print options and here.
    printplugin::IPrintPluginSettings* settings = plugin->GetSettings();
    // The conditions run in order: saving is tried just when the plug-in has settings and its
    // set-up ended with OK. If any of them fails, the print options and the profile box are not
    // touched.
    if (!settings || settings->ShowSetup(static_cast<QWidget*>(this)) != printplugin::kOk ||
        !SaveComponentSettings(section, info.m_Clsid, plugin.get()))
        return;
    // The print options are told first, so that the text below is worked out from what was just
    // saved.
    m_Data.PluginSettingsSaved(info);
    UpdateProfileText();
    // The next drawing takes the profile the plug-in holds now.
    RepaintAndFlushPrinterProfiles();
}

// Lets the user choose a profile for the present destination, then stores it where that
// destination keeps its own: the dialog's copy for script or bitmap, the plug-in's settings, or
// the printer's entry.
void CPrintSetupDlg::OnProfileBrowse()
{
    const int button = m_Destination->checkedId();
    CPrinterChoice* printer = SelectedPrinter();
    const BmpDumpServerInfo* plugin = SelectedPlugin();
    // Past this point a checked printer button means that a printer or a plug-in is selected. The
    // last branches below use the printer pointer without a test because of it.
    if (button == DestPdf || (button == DestPrinter && !printer && !plugin))
        return;
    // The colour-management sheet's Printer page, alone, for this destination.
    std::int32_t kind = CPrintOptions::TargetPrinter;
    std::string name;
    std::vector<std::string> devices;
    // The script and bitmap buttons are tested before the plug-in, because a plug-in line can stay
    // selected in the list while one of those buttons is checked.
    if (button == DestScript) {
        kind = CPrintOptions::TargetScript;
    } else if (button == DestBitmap) {
        kind = CPrintOptions::TargetBitmap;
    } else if (plugin) {
        kind = CPrintOptions::TargetBmpDump;
        name = plugin->m_Name.empty() ? plugin->m_ProgID : plugin->m_Name;
    } else {
        name = printer->GetName();
        // The device's own profile is offered to the sheet when the printer has one; otherwise the
        // list stays empty.
        if (std::string device = printer->GetDeviceIcmProfile(); !device.empty())
            devices.push_back(device);
    }
    CColorManagementPrinterSheet sheet(kind, name, devices, m_Profile->text().toStdString(), this);
    if (sheet.exec() != QDialog::Accepted)
        return;
    const std::string profile = sheet.GetProfile();
    if (button == DestScript) {
        m_ProfileHPJ = profile;
    } else if (button == DestBitmap) {
        m_ProfileBitmap = profile;
    } else if (plugin) {
        // Saved in the plug-in's settings at once, as its set-up is; the
        // print options' copy follows, whatever this dialog's answer.
        if (!m_Data.SetPluginIcmProfile(*plugin, profile)) {
            AfxMessageBox(IDS_PLUGIN_KEEPS_NO_PROFILE, MB_OK | MB_ICONEXCLAMATION);
            // Leaving here keeps the old profile in the box, matching what the plug-in still
            // holds.
            return;
        }
        RepaintAndFlushPrinterProfiles();
    } else {
        // Kept in the list's printer entry; accept() carries it into m_Data with the rest of that
        // printer.
        printer->SetIcmProfile(profile);
    }
    m_Profile->setText(QString::fromStdString(profile));
}

// Checks that a needed profile is there, then copies the controls to m_Data, closes the dialog and
// has the view redrawn.
void CPrintSetupDlg::accept()
{
    const int button = m_Destination->checkedId();
    // Comes before the first write, so a refused OK leaves m_Data as it was and the dialog open.
    // PDF output is let through because its profile box is empty by design.
    if (button != DestPdf && m_ColorManagement && m_Profile->text().isEmpty()) {
        AfxMessageBox(IDS_CM_NEEDS_PROFILE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    switch (button) {
    case DestScript:
        m_Data.m_Target = CPrintOptions::TargetScript;
        break;
    case DestBitmap:
        m_Data.m_Target = CPrintOptions::TargetBitmap;
        break;
    case DestPdf:
        m_Data.m_Target = CPrintOptions::TargetPdf;
        break;
    default:
        // With the printer button checked but no line chosen, the target keeps its earlier value.
        if (SelectedPlugin())
            m_Data.m_Target = CPrintOptions::TargetBmpDump;
        else if (m_Name->currentIndex() >= 0)
            m_Data.m_Target = CPrintOptions::TargetPrinter;
    }
    // A plug-in line: that plug-in, and no printer.
    if (const BmpDumpServerInfo* plugin = SelectedPlugin()) {
        // The chosen line is stored for the other destinations too, not just under the printer
        // button. A line is either a plug-in or a printer, so one of these two blocks runs at
        // most; with no line, the stored printer and plug-in both remain.
        m_Data.SetBmpDumpServer(*plugin);
        m_Data.m_printer = CPrinterChoice();
        m_Data.m_PrinterName.clear();
        m_Data.m_PrinterDriver.clear();
    }
    // A printer line: that printer, and no print plug-in.
    if (const CPrinterChoice* printer = SelectedPrinter()) {
        m_Data.m_printer = *printer;
        m_Data.SetBmpDumpServer(BmpDumpServerInfo());
        m_Data.m_PrinterName = printer->GetName();
        // A printer whose driver name cannot be found is stored with an empty one.
        m_Data.m_PrinterDriver = PrinterSystem().DriverName(printer->GetName()).value_or("");
    }
    // With colour management off the copies were never loaded, and writing them would wipe the
    // stored profiles.
    if (m_ColorManagement) {
        m_Data.m_IcmProfileHPJ = m_ProfileHPJ;
        m_Data.m_IcmProfileBitmap = m_ProfileBitmap;
    }
    // checkedId() is -1 when no button is checked, which becomes 0, the default size.
    m_Data.m_PickBestSize = std::max(0, m_PaperSize->checkedId());
    m_Data.m_UseCustomSizesOnly = m_CustomOnly->isChecked();
    m_Data.m_SendSeparatePages = m_Separate->isChecked();
    const int align = m_Align->currentIndex() + 1;
    m_Data.m_Align = align >= 1 && align <= 9 ? align : 1;
    m_Data.m_CutMarksOn = m_CutMarks->isChecked();
    m_Data.m_IndexLineOn = m_IndexLine->isChecked();
    // Rebuilds the three-way setting from the two boxes, with the single file per run taking
    // precedence.
    m_Data.m_ToFile = m_ToFile->isChecked()       ? CPrintOptions::ToFileOnePerRun
                      : m_Individual->isChecked() ? CPrintOptions::ToFileOnePerPage
                                                  : CPrintOptions::ToPrinterPort;
    m_Data.m_ToFileCopies = m_CopiesAsFiles->isChecked();
    // Parts of file names: as typing enters them, without control characters.
    m_Data.m_FilenamePre = EditTextAsTyped(*m_Prefix);
    m_Data.m_FilenameExt = EditTextAsTyped(*m_Ext);
    // An invalid value would convert to 0, which is the key of "Image number". The test turns "no
    // line" into -1 instead, and that is stored as 2, the sequential number.
    const int use = m_Numbering->currentData().isValid() ? m_Numbering->currentData().toInt() : -1;
    m_Data.m_FilenameUse = use >= 0 && use <= 4 ? use : 2;
    m_Data.m_Mirror = m_Mirror->isChecked();
    m_Data.m_PrintCutter = m_Cutter->isChecked();
    QDialog::accept();
    // The next drawing takes the profile of the new destination.
    RepaintAndFlushPrinterProfiles();
}
