/*
 * Implements four pages of the options sheet: general settings, folder search lists, group rows
 * and the keypad bindings for image correction. Each constructor only builds controls;
 * OnInitDialog() loads the values when the sheet first shows the page, and OnOK() stores them, so
 * OnOK() must not run on a page that was never initialised. Most values go to the sheet's copy of
 * the options and reach the program when the sheet is accepted. The search paths and the thumbnail
 * choice are read from and written to the program's own state directly.
 */
#include "Velmor/shell/ui/OptionsPages.h"

#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/ui/DialogControls.h"
#include "Velmor/shell/ui/FolderListEditor.h"
#include "Velmor/shell/ui/ShellDialogIds.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "platform/ui/StringTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

std::vector<std::string> ToVector(const SharedStringVector& list)
{
    return *list;
}

SharedStringVector FromVector(const std::vector<std::string>& texts)
{
    return SharedStringVector(texts);
}

} // namespace

// Rounds to the nearest whole millimetre: 8.5 in is 215.9 mm, and adding 0.5 and flooring gives
// 216.
int InchesToShownMillimetres(float inches)
{
    return int(std::floor(double(inches) * 25.4 + 0.5));
}

// Rounds to the nearest hundredth of an inch, the factor being 100 / 25.4. For 216 mm the product
// is 850.39, which becomes 850 and so 8.5 in. At page sizes the rounding shifts a value by about
// 0.13 mm at most, so whole millimetres convert back to themselves.
float MillimetresToInches(int millimetres)
{
    return float(std::floor(millimetres * 3.937007874015748 + 0.5) * 0.01);
}

// --- General ------------------------------------------------------------------

COptionsGeneralPpg::COptionsGeneralPpg(QWidget* sheet) : COptionsPage(sheet)
{
    auto* layout = new QVBoxLayout(this);
    auto* units = new QHBoxLayout;
    // Qt makes radio buttons with the same parent exclusive. The unit pair belongs to the page and
    // the thumbnail pair to its group box, so a choice in one pair leaves the other alone.
    m_Imperial =
        Named(new QRadioButton(QStringLiteral("&Imperial (inch)"), this), IDC_OPT_IMPERIAL);
    m_Metric = Named(new QRadioButton(QStringLiteral("&Metric (mm)"), this), IDC_OPT_METRIC);
    units->addWidget(m_Imperial);
    units->addWidget(m_Metric);
    units->addStretch(1);
    layout->addLayout(units);

    auto* view = new QGroupBox(QStringLiteral("View size"), this);
    auto* viewLayout = new QGridLayout(view);
    viewLayout->addWidget(new QLabel(QStringLiteral("Size when viewing pages is"), view), 0, 0, 1,
                          4);
    m_Width = Named(new QLineEdit(view), IDC_OPT_VIEW_WIDTH);
    m_Height = Named(new QLineEdit(view), IDC_OPT_VIEW_HEIGHT);
    auto* widthLabel = new QLabel(QStringLiteral("&width"), view);
    widthLabel->setBuddy(m_Width);
    auto* heightLabel = new QLabel(QStringLiteral("&height"), view);
    heightLabel->setBuddy(m_Height);
    viewLayout->addWidget(widthLabel, 1, 0);
    viewLayout->addWidget(m_Width, 1, 1);
    viewLayout->addWidget(heightLabel, 1, 2);
    viewLayout->addWidget(m_Height, 1, 3);
    layout->addWidget(view);

    auto* editor = new QGroupBox(QStringLiteral("Image &editing application (EXE filename)"), this);
    auto* editorLayout = new QHBoxLayout(editor);
    m_Editor = Named(new QLineEdit(editor), IDC_OPT_EDITOR);
    auto* browse = MakeButton(editor, IDC_OPT_EDITOR_BROWSE, QStringLiteral("..."));
    editorLayout->addWidget(m_Editor, 1);
    editorLayout->addWidget(browse);
    layout->addWidget(editor);

    auto* thumbs =
        new QGroupBox(QStringLiteral("When importing/refreshing image thumbnails"), this);
    auto* thumbsLayout = new QVBoxLayout(thumbs);
    m_Resize = Named(new QRadioButton(QStringLiteral("&Resize (faster)"), thumbs), IDC_OPT_RESIZE);
    m_Resample = Named(new QRadioButton(QStringLiteral("Re&sample (better quality)"), thumbs),
                       IDC_OPT_RESAMPLE);
    thumbsLayout->addWidget(m_Resize);
    thumbsLayout->addWidget(m_Resample);
    layout->addWidget(thumbs);
    layout->addStretch(1);

    // clicked, unlike toggled, is not emitted by setChecked(), so OnInitDialog() can set the unit
    // without converting size fields that are still empty.
    connect(m_Imperial, &QRadioButton::clicked, this, [this] { OnUnitClicked(); });
    connect(m_Metric, &QRadioButton::clicked, this, [this] { OnUnitClicked(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

void COptionsGeneralPpg::OnInitDialog()
{
    const CAppOptions& options = Sheet().m_Options;
    (options.m_UseMetricUnits ? m_Metric : m_Imperial)->setChecked(true);
    m_Editor->setText(QString::fromStdString(options.m_EditImageEXE));
    (CAppOptions::Instance().m_ResizeDraftOnly ? m_Resize : m_Resample)->setChecked(true);
    ShowSize(options.m_ViewWidth, options.m_ViewHeight, options.m_UseMetricUnits);
}

// Records the unit together with the text, so that ReadSize() knows how to parse the fields
// whatever the radio buttons say by then. Inches keep one decimal (3.94 shows as 3.9), millimetres
// none.
void COptionsGeneralPpg::ShowSize(float width, float height, bool metric)
{
    m_ShownMetric = metric;
    const auto show = [metric](float inches) {
        return metric ? QString::number(InchesToShownMillimetres(inches))
                      : QString::asprintf("%.1f", double(inches));
    };
    m_Width->setText(show(width));
    m_Height->setText(show(height));
}

// Returns inches whatever unit is shown. Text that does not parse gives 0, which OnOK() refuses;
// in metric that includes a fraction such as "21.5", because toInt() takes whole numbers only.
void COptionsGeneralPpg::ReadSize(float& width, float& height) const
{
    const auto read = [this](const QLineEdit* edit) {
        bool ok = false;
        if (m_ShownMetric) {
            const int mm = edit->text().trimmed().toInt(&ok);
            return ok ? MillimetresToInches(mm) : 0.0f;
        }
        const float inches = edit->text().trimmed().toFloat(&ok);
        return ok ? inches : 0.0f;
    };
    width = read(m_Width);
    height = read(m_Height);
}

void COptionsGeneralPpg::OnUnitClicked()
{
    float width = 0;
    float height = 0;
    // When this runs the radio button has already changed, but m_ShownMetric still names the old
    // unit. The text therefore has to be read before ShowSize() switches the unit: "8.5" is read
    // as inches and then shown as "216".
    ReadSize(width, height);
    ShowSize(width, height, m_Metric->isChecked());
}

void COptionsGeneralPpg::OnBrowse()
{
    ui::FileDialogQuestion question;
    question.title = LoadString(IDS_EDITOR_TITLE);
    // Pairs of description and pattern separated by bars, with a double bar as the end mark.
    question.filter = LoadString(IDS_EDITOR_FILTER) + " (*.exe)|*.exe||";
    question.initialFolder = m_Editor->text().toStdString();
    question.flags =
        ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR;
    const ui::ModalAnswer answer = ui::AskModal(question);
    // After Cancel or an answer without a file name the field keeps its text.
    if (answer.button == IDOK && !answer.texts.empty())
        m_Editor->setText(QString::fromStdString(answer.texts.front()));
}

bool COptionsGeneralPpg::OnOK()
{
    CAppOptions& options = Sheet().m_Options;
    options.m_UseMetricUnits = m_Metric->isChecked();
    float width = 0;
    float height = 0;
    ReadSize(width, height);
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    // If both fields are bad, the focus goes to the width first. The unit stored above does no
    // harm on a refusal, since it only reached the sheet's copy.
    if (!(width > 0) || !(height > 0)) {
        QApplication::beep();
        QLineEdit* bad = width > 0 ? m_Height : m_Width;
        bad->setFocus();
        bad->selectAll();
        return false;
    }
    options.m_ViewWidth = width;
    options.m_ViewHeight = height;
    options.m_EditImageEXE = m_Editor->text().toStdString();
    // This one is the program's own value, not the sheet's.
    CAppOptions::Instance().m_ResizeDraftOnly = m_Resize->isChecked();
    return true;
}

// --- Paths --------------------------------------------------------------------

COptionsPathsPpg::COptionsPathsPpg(QWidget* sheet) : COptionsPage(sheet)
{
    auto* layout = new QVBoxLayout(this);
    m_Tabs = Named(new QTabWidget(this), IDC_OPT_PATHS_TABS);
    layout->addWidget(m_Tabs);
    // The order is fixed: m_Children[0] holds the image folders, [1] the graphic folders and [2]
    // the template folders. OnInitDialog() and OnOK() use the same indexes, so a change here has
    // to be made in both.
    const UINT tabs[3] = {IDS_PATHS_IMAGE_FILES, IDS_PATHS_GRAPHIC_FILES, IDS_PATHS_TEMPLATE_FILES};
    for (int i = 0; i < 3; ++i) {
        auto* child = new QWidget(m_Tabs);
        auto* childLayout = new QVBoxLayout(child);
        // The three editors share one set of ids, so an id alone does not tell which list a
        // control belongs to.
        m_Children[std::size_t(i)] =
            new CFolderListEditor({IDC_OPT_PATHS_GRID, IDC_OPT_PATHS_NEW, IDC_OPT_PATHS_REMOVE,
                                   IDC_OPT_PATHS_UP, IDC_OPT_PATHS_DOWN, IDC_OPT_PATHS_BROWSE},
                                  child);
        childLayout->addWidget(m_Children[std::size_t(i)]);
        auto* hint = Named(new QLabel(child), IDC_OPT_PATHS_HINT);
        if (i == 0)
            hint->setText(QString::fromStdString(LoadString(IDS_PATHS_IMAGE_HINT)));
        childLayout->addWidget(hint);
        m_Tabs->addTab(child, QString::fromStdString(LoadString(tabs[i])));
    }
}

void COptionsPathsPpg::OnInitDialog()
{
    const SearchPaths& paths = GetSearchPaths();
    m_Children[0]->SetTexts(ToVector(paths.images.m_Folders));
    m_Children[1]->SetTexts(ToVector(paths.graphics.m_Folders));
    m_Children[2]->SetTexts(ToVector(paths.designs.m_Folders));
}

bool COptionsPathsPpg::OnOK()
{
    // Written to the live search paths, not to the sheet's copy. RunOptionsDialog() compares the
    // designs list with its earlier copy afterwards to decide whether the design library needs a
    // refresh.
    SearchPaths& paths = GetSearchPaths();
    paths.images.m_Folders = FromVector(m_Children[0]->Texts());
    paths.graphics.m_Folders = FromVector(m_Children[1]->Texts());
    paths.designs.m_Folders = FromVector(m_Children[2]->Texts());
    return true;
}

// --- Group Rows ---------------------------------------------------------------

COptionsGroupRowsPpg::COptionsGroupRowsPpg(QWidget* sheet) : COptionsPage(sheet)
{
    auto* layout = new QVBoxLayout(this);
    // Same editor as on the paths page, with 0 in the place of the browse button's id.
    m_List = new CFolderListEditor({IDC_OPT_ROWS_GRID, IDC_OPT_ROWS_NEW, IDC_OPT_ROWS_REMOVE,
                                    IDC_OPT_ROWS_UP, IDC_OPT_ROWS_DOWN, 0},
                                   this);
    layout->addWidget(m_List);
}

void COptionsGroupRowsPpg::OnInitDialog()
{
    m_List->SetTexts(ToVector(Sheet().m_Options.m_GroupRows));
}

bool COptionsGroupRowsPpg::OnOK()
{
    Sheet().m_Options.m_GroupRows = FromVector(m_List->Texts());
    return true;
}

// --- Image Correct ------------------------------------------------------------

COptionsImageCorrectPpg::COptionsImageCorrectPpg(QWidget* sheet) : COptionsPage(sheet)
{
    auto* layout = new QVBoxLayout(this);
    m_DirectionKeys = Named(new QCheckBox(QStringLiteral("&Arrow keys always select images"), this),
                            IDC_OPT_DIRECTION_KEYS);
    m_Spins = Named(new QCheckBox(QStringLiteral("Show +/- &buttons"), this), IDC_OPT_SPINS);
    m_UseKeypad =
        Named(new QCheckBox(QStringLiteral("Use numberic &keyboard to color correct"), this),
              IDC_OPT_USE_KEYPAD);
    layout->addWidget(m_DirectionKeys);
    layout->addWidget(m_Spins);
    layout->addWidget(m_UseKeypad);

    // Laid out as the numeric keypad: "/ * -" above 7 8 9 / 4 5 6 / 1 2 3 /
    // 0 ., with "+" at the right.
    auto* keypad = new QGridLayout;
    QStringList actions;
    // The texts are added from 0 upwards without gaps, so an entry's index in the combo box is the
    // action value itself. Loading and saving the bindings rely on this.
    for (std::int32_t value = 0; value <= 12; ++value)
        actions << QString::fromUtf8(CAppOptions::KeyActionText(value));
    // Indexed by key number, like kKeyComboIds, KeyNames() and m_KeyBindings, so all four must
    // keep the same order. Entries 0 to 9 are the digits: key 7 sits at row 1, column 0, and key 0
    // spans two columns of row 4. Then come "/", "*", "-", "+" (entry 13, two rows high) and the
    // decimal point.
    const struct
    {
        int row, column, rowSpan, columnSpan;
    } places[CAppOptions::kKeyCount] = {{4, 0, 1, 2}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1},
                                        {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}, {1, 0, 1, 1},
                                        {1, 1, 1, 1}, {1, 2, 1, 1}, {0, 1, 1, 1}, {0, 2, 1, 1},
                                        {0, 3, 1, 1}, {1, 3, 2, 1}, {4, 2, 1, 1}};
    for (std::size_t k = 0; k < CAppOptions::kKeyCount; ++k) {
        auto* combo = Named(new QComboBox(this), kKeyComboIds[k]);
        combo->addItems(actions);
        combo->setToolTip(QString::fromUtf8(CAppOptions::KeyNames()[k]));
        m_Keys[k] = combo;
        keypad->addWidget(combo, places[k].row, places[k].column, places[k].rowSpan,
                          places[k].columnSpan);
    }
    layout->addLayout(keypad);
    m_UseDevice = Named(new QCheckBox(QStringLiteral("Use Kodak &Digital Input Module"), this),
                        IDC_OPT_USE_DEVICE);
    m_UseChromaKey =
        Named(new QCheckBox(QStringLiteral("Use &chroma key"), this), IDC_OPT_USE_CHROMA_KEY);
    layout->addWidget(m_UseDevice);
    layout->addWidget(m_UseChromaKey);
    layout->addStretch(1);
    connect(m_UseKeypad, &QCheckBox::toggled, this, [this] { UpdateCombos(); });
}

void COptionsImageCorrectPpg::OnInitDialog()
{
    const CAppOptions& options = Sheet().m_Options;
    m_DirectionKeys->setChecked(options.m_ImagesCorrectDirectionKeys);
    m_Spins->setChecked(options.m_ImagesCorrectSpins);
    m_UseKeypad->setChecked(options.m_ImagesCorrectUseKbd);
    m_UseDevice->setChecked(options.m_ImagesCorrectUseDevice);
    m_UseChromaKey->setChecked(options.m_ImagesCorrectUseChromaKey);
    // A stored value outside 0 to 12 matches no entry and leaves the combo box without a
    // selection.
    for (std::size_t k = 0; k < CAppOptions::kKeyCount; ++k)
        m_Keys[k]->setCurrentIndex(options.m_KeyBindings[k]);
    // Needed even though toggled is connected: setChecked() emits nothing when the state stays the
    // same, so a box that starts and stays unchecked would leave the combo boxes enabled.
    UpdateCombos();
}

void COptionsImageCorrectPpg::UpdateCombos()
{
    for (QComboBox* combo : m_Keys)
        combo->setEnabled(m_UseKeypad->isChecked());
}

bool COptionsImageCorrectPpg::OnOK()
{
    CAppOptions& options = Sheet().m_Options;
    options.m_ImagesCorrectDirectionKeys = m_DirectionKeys->isChecked();
    options.m_ImagesCorrectSpins = m_Spins->isChecked();
    options.m_ImagesCorrectUseKbd = m_UseKeypad->isChecked();
    options.m_ImagesCorrectUseDevice = m_UseDevice->isChecked();
    options.m_ImagesCorrectUseChromaKey = m_UseChromaKey->isChecked();
    // currentIndex() is -1 when nothing is selected, and that is stored as action 0. Bindings are
    // saved even while the combo boxes are disabled, so switching the keypad off does not lose
    // them.
    for (std::size_t k = 0; k < CAppOptions::kKeyCount; ++k)
        options.m_KeyBindings[k] = std::max(0, m_Keys[k]->currentIndex());
    return true;
}

// For this and the three factories below, sheet has to be the COptionsDlg itself, because the
// pages reach the options through Sheet(). As the Qt parent it also owns the new page.
QWidget* MakeOptionsGeneralPage(QWidget* sheet)
{
    return new COptionsGeneralPpg(sheet);
}

QWidget* MakeOptionsPathsPage(QWidget* sheet)
{
    return new COptionsPathsPpg(sheet);
}

QWidget* MakeOptionsGroupRowsPage(QWidget* sheet)
{
    return new COptionsGroupRowsPpg(sheet);
}

QWidget* MakeOptionsImageCorrectPage(QWidget* sheet)
{
    return new COptionsImageCorrectPpg(sheet);
}
