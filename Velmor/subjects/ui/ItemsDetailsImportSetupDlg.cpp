/*
 * Lets the user edit the import settings through a form and a grid of column positions. The
 * constructor builds the controls, Fill loads them from the settings, and UpdateControls enables
 * controls and shows or hides grid rows and columns to suit the current choices. Only accept
 * writes back, into the same settings object that m_Settings refers to, so Cancel leaves it as it
 * was. The grid's row numbers tie everything together: targets in rows 1 to 14, detail fields from
 * row 15, then the label row. The name, reference and flag tables must keep that order.
 */
#include "Velmor/subjects/ui/ItemsDetailsImportSetupDlg.h"

#include "TextFunctions.h"
#include "Velmor/controls/GridCtrl.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/subjects/SubjectsStrings.h"
#include "TextNoCase.h"
#include "Velmor/shell/ui/DialogControls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int IDD_IMPORT_SETUP = 621;

// The rows before the detail fields, from row 1.
constexpr const char* kTargetNames[] = {
    "Folder",
    "Group name row & position",
    "Group name row",
    "Group name position in row",
    "Image-id (number/tag/filename)",
    "Image-pose",
    "Image-primary",
    "Image-background",
    "Image-cropping",
    "Image-corrections",
    "Image-mask",
    "Image-chromakey",
    "Image-chromakey-protect",
    "Retouch-flag",
};

// The settings rows 1 to 14 edit, in row order.
std::array<ColumnRef*, 14> TargetRefs(DetailsImportSettings& s)
{
    // Entry i belongs to grid row i + 1 and to kTargetNames[i], so row 6 is entry 5, fieldPose. A
    // new target needs a change in both tables and in the row constants. The pointers lead into s
    // and are good only as long as s lives.
    return {&s.fieldFolder,        &s.fieldGroupRowAndPosition,
            &s.fieldGroupRow,      &s.fieldGroupRowPosition,
            &s.fieldImage,         &s.fieldPose,
            &s.fieldPrimary,       &s.fieldBackground,
            &s.fieldCropping,      &s.fieldCorrections,
            &s.fieldMask,          &s.fieldChromakey,
            &s.fieldChromaProtect, &s.fieldRetouch};
}

// The Import flag of image rows 6 to 14.
std::array<bool*, 9> ImportFlags(DetailsImportSettings& s)
{
    // Entry i belongs to row kFirstImageRow + i. The first six also pair with the check boxes in
    // m_Set, so importMask, entry 5, goes with row 11 and m_Set[5].
    return {&s.importPose,      &s.importPrimary,       &s.importBackground,
            &s.importCropping,  &s.importCorrections,   &s.importMask,
            &s.importChromakey, &s.importChromaProtect, &s.importRetouch};
}

// Reads an unsigned decimal number. One character that is not a digit, even a space or a minus
// sign, makes the whole cell 0, and an empty cell is 0 too.
std::int32_t CellNumber(const std::string& text)
{
    std::int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        // Checked before the multiplication so that it cannot overflow: the largest value let
        // through is 99999999, which grows to at most 999999999. For "1234567890" the value is
        // 123456789 when the tenth digit comes, so the result is 0.
        if (value > 99999999)
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The reverse of CellNumber: 0 means "not set" and shows as a blank cell, which reads back as 0.
std::string CellText(std::int32_t value)
{
    return value == 0 ? std::string() : std::to_string(value);
}

// Gives the checked id if it lies in 0 to count - 1. With no button checked Qt reports -1, which
// becomes 0, the first choice.
std::int32_t Choice(const QButtonGroup* group, std::int32_t count)
{
    const int id = group->checkedId();
    return id >= 0 && id < count ? id : 0;
}

// An id without a button checks nothing. A stored value out of range thus leaves the group without
// a choice, and Choice turns it into 0 on OK unless the user picks one.
void Choose(QButtonGroup* group, std::int32_t id)
{
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

// The delimiter's text in Windows-1252, the form it is stored in; false when
// the code page lacks one of its characters.
bool ToWindows1252(const QString& text, std::string& bytes)
{
    // Set when a character had to be replaced. Such a conversion counts as failed even though it
    // yields bytes.
    bool lost = false;
    return WideToMultiByte(CP_WINDOWS_1252, 0, reinterpret_cast<const char16_t*>(text.utf16()),
                           int(text.size()), nullptr, bytes, &lost) &&
           !lost;
}

// The delimiter box takes only characters that can be stored.
class Windows1252Validator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        std::string bytes;
        // Invalid, unlike Intermediate, makes the line edit refuse the input at once, so the user
        // cannot type such a character even for a moment.
        return ToWindows1252(input, bytes) ? Acceptable : Invalid;
    }
};

} // namespace

CItemsDetailsImportSetupDlg::CItemsDetailsImportSetupDlg(const CTheDocument& document,
                                                         QWidget* parent)
    : QDialog(parent), m_Settings(GetDetailsImportSettings())
{
    setObjectName(QString::number(IDD_IMPORT_SETUP));
    setWindowTitle(QStringLiteral("Setup subject details text file import"));
    // The names, in this order, fix the grid rows and the unique-field entries for as long as the
    // dialog lives. They must be gathered before Fill, which sizes the grid by their count.
    const DetailFieldTable fields = document.Subjects().GetSubjectFields();
    for (std::size_t i = 0; i < fields.GetCount(); ++i)
        m_FieldNames.push_back(fields.GetAt(i).name);

    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    outer->addLayout(left, 3);
    outer->addLayout(right, 2);

    auto* type = new QGroupBox(QStringLiteral("Type"), this);
    auto* typeLayout = new QGridLayout(type);
    auto* typeGroup = new QButtonGroup(this);
    m_Fixed = MakeRadio(type, typeGroup, 0, 2001, "Fi&xed");
    m_Delimited = MakeRadio(type, typeGroup, 1, 2002, "&Delimited");
    // The four radio buttons of this box share a parent. The second group keeps the delimiter
    // choice apart from the type choice, so that picking "by TAB" does not clear "Delimited".
    auto* delimiterGroup = new QButtonGroup(this);
    m_ByTab = MakeRadio(type, delimiterGroup, 1, 2004, "by T&AB");
    m_ByChar = MakeRadio(type, delimiterGroup, 0, 2005, "b&y:");
    m_Delimiter = new QLineEdit(type);
    m_Delimiter->setObjectName(QStringLiteral("2003"));
    // The settings hold the delimiter as a single byte, so one character is the most that can be
    // kept.
    m_Delimiter->setMaxLength(1);
    m_Delimiter->setValidator(new Windows1252Validator(m_Delimiter));
    typeLayout->addWidget(m_Fixed, 0, 0);
    typeLayout->addWidget(m_Delimited, 1, 0);
    typeLayout->addWidget(m_ByTab, 1, 1);
    typeLayout->addWidget(m_ByChar, 2, 1);
    typeLayout->addWidget(m_Delimiter, 2, 2);
    left->addWidget(type);
    m_SkipFirst = MakeCheck(this, 2006, "I&gnore first line");
    left->addWidget(m_SkipFirst);

    auto* mapLabel = new QLabel(QStringLiteral("Field &map"), this);
    left->addWidget(mapLabel);
    m_Grid = new CGridCtrl(this);
    mapLabel->setBuddy(m_Grid);
    m_Grid->SetDlgCtrlID(3126);
    m_Grid->SetEditable(true);
    // Rows are matched to their targets by number alone. Sorting would move them, and accept would
    // then store positions under the wrong targets.
    m_Grid->SetSortOnHeadingClick(false);
    m_Grid->SetTypingStartsEditing(true);
    m_Grid->setMinimumHeight(200);
    left->addWidget(m_Grid, 1);

    right->addWidget(new QLabel(
        QStringLiteral("Find the same subject if it already exists using this field:"), this));
    auto* uniqueRow = new QHBoxLayout;
    auto* uniqueLabel = new QLabel(QStringLiteral("Uni&que field:"), this);
    m_Unique = new QComboBox(this);
    m_Unique->setObjectName(QStringLiteral("3150"));
    uniqueLabel->setBuddy(m_Unique);
    uniqueRow->addWidget(uniqueLabel);
    uniqueRow->addWidget(m_Unique, 1);
    right->addLayout(uniqueRow);

    // The button ids are the values stored in the settings, here 0 to 3 in "different". The same
    // holds for the form, match-by and match-image groups below, so renumbering a button changes
    // what stored settings mean.
    m_Different = new QButtonGroup(this);
    right->addWidget(MakeRadio(this, m_Different, 0, 3129, "&Leave existing details"));
    right->addWidget(MakeRadio(this, m_Different, 1, 3130, "&Replace all existing details"));
    right->addWidget(
        MakeRadio(this, m_Different, 2, 3131, "Only replace existing fields if &blank"));
    right->addWidget(MakeRadio(this, m_Different, 3, 3132, "&Update existing fields"));

    auto* form = new QGroupBox(QStringLiteral("Form group names"), this);
    auto* formLayout = new QHBoxLayout(form);
    m_FormGroup = new QButtonGroup(this);
    formLayout->addWidget(MakeRadio(form, m_FormGroup, 0, 3156, "O&ff"));
    formLayout->addWidget(MakeRadio(form, m_FormGroup, 1, 3158, "from &1 field"));
    formLayout->addWidget(MakeRadio(form, m_FormGroup, 2, 3159, "from &2 fields"));
    right->addWidget(form);

    m_MatchImages = MakeCheck(this, 3149, "Match &with images as well");
    right->addWidget(m_MatchImages);
    m_MatchBy = new QButtonGroup(this);
    right->addWidget(
        MakeRadio(this, m_MatchBy, 0, 3239, "Match according to the &order in the file"));
    right->addWidget(
        MakeRadio(this, m_MatchBy, 1, 3240, "Match according to the (image-&id) field"));
    auto* imageRow = new QHBoxLayout;
    auto* imageLabel = new QLabel(QStringLiteral("image-id is the image:"), this);
    imageLabel->setObjectName(QStringLiteral("3151"));
    imageRow->addWidget(imageLabel);
    m_MatchImage = new QButtonGroup(this);
    imageRow->addWidget(MakeRadio(this, m_MatchImage, 0, 3152, "&number"));
    imageRow->addWidget(MakeRadio(this, m_MatchImage, 1, 3153, "&tag"));
    imageRow->addWidget(MakeRadio(this, m_MatchImage, 2, 3514, "sequence-code"));
    right->addLayout(imageRow);
    auto* setRow = new QGridLayout;
    setRow->addWidget(new QLabel(QStringLiteral("Set"), this), 0, 0);
    // The order must follow the first six entries of ImportFlags, since m_Set[i] is loaded from,
    // stored to and shown by index.
    const std::array<std::pair<int, const char*>, 6> sets{{{3515, "&pose"},
                                                           {3516, "primary"},
                                                           {3818, "bac&kground"},
                                                           {3709, "&cropping"},
                                                           {3710, "corrections"},
                                                           {3799, "mask"}}};
    for (std::size_t i = 0; i < sets.size(); ++i) {
        m_Set[i] = MakeCheck(this, sets[i].first, sets[i].second);
        setRow->addWidget(m_Set[i], int(i / 3), int(i % 3) + 1);
    }
    right->addLayout(setRow);
    m_Orders = MakeCheck(this, 3522, "Import ord&er (a blank field will delete order)");
    right->addWidget(m_Orders);
    right->addStretch(1);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(buttons);

    // Filled before the signals are connected, because setting a check box emits toggled and would
    // run UpdateControls on a grid that has no rows yet. The single call below then brings all
    // controls into line.
    Fill();
    // idClicked reports only the user's clicks. The groups for existing details and for the kind
    // of image-id are left out, as no other control depends on their choice.
    for (QButtonGroup* group : {typeGroup, delimiterGroup, m_FormGroup, m_MatchBy})
        connect(group, &QButtonGroup::idClicked, this, [this] { UpdateControls(); });
    for (QCheckBox* box : m_Set)
        connect(box, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(m_MatchImages, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    UpdateControls();
    resize(900, 560);
}

CItemsDetailsImportSetupDlg::~CItemsDetailsImportSetupDlg() = default;

std::int32_t CItemsDetailsImportSetupDlg::GetLabelRow() const
{
    // With 4 detail fields these take rows 15 to 18 and the label row is 19; without fields it is
    // row 15. It is the last row, so the grid has one row more than this number, counting the
    // header.
    return kFirstFieldRow + std::int32_t(m_FieldNames.size());
}

void CItemsDetailsImportSetupDlg::Fill()
{
    const DetailsImportSettings& s = m_Settings;
    (s.fileType == 0 ? m_Fixed : m_Delimited)->setChecked(true);
    (s.fieldDelimitedTab ? m_ByTab : m_ByChar)->setChecked(true);
    // The character is shown whichever choice is made.
    DetailsImportSettings character = s;
    // The flag is cleared on a copy, so the settings keep their own tab choice while the character
    // is fetched.
    character.fieldDelimitedTab = false;
    // A zero byte means no character and leaves the box empty. setText does not ask the validator,
    // so text that could not be typed can still appear here.
    m_Delimiter->setText(s.fieldDelimiter == 0 ? QString()
                                               : QString::fromStdString(character.Delimiter()));
    m_SkipFirst->setChecked(s.skipFirstLine);
    Choose(m_Different, s.different);
    Choose(m_FormGroup, s.formGroup);
    m_MatchImages->setChecked(s.itemMatchImage);
    Choose(m_MatchBy, s.matchBy);
    Choose(m_MatchImage, s.matchImage);
    const std::array<bool, 6> flags{s.importPose,     s.importPrimary,     s.importBackground,
                                    s.importCropping, s.importCorrections, s.importMask};
    for (std::size_t i = 0; i < flags.size(); ++i)
        m_Set[i]->setChecked(flags[i]);

    const QSize base = DialogBaseUnits(QApplication::font());
    CGridCtrl& grid = *m_Grid;
    grid.SetColumnCount(4);
    grid.SetRowCount(GetLabelRow() + 1);
    grid.SetFixedRowCount(1);
    const char* headings[] = {"Position", "From", "To", "Field#"};
    for (std::int32_t c = 0; c < 4; ++c) {
        grid.SetItemText(0, c, headings[c]);
        grid.SetItemFormat(0, c, (c == 0 ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE);
    }
    // TargetRefs needs settings it could change; the loop below only reads through the pointers.
    DetailsImportSettings& edited = m_Settings;
    const auto refs = TargetRefs(edited);
    for (std::int32_t row = 1; row < kFirstFieldRow; ++row) {
        grid.SetItemText(row, ColName, kTargetNames[row - 1]);
        ShowRow(row, *refs[std::size_t(row - 1)]);
    }
    for (std::size_t i = 0; i < m_FieldNames.size(); ++i) {
        const std::int32_t row = kFirstFieldRow + std::int32_t(i);
        grid.SetItemText(row, ColName, m_FieldNames[i].c_str());
        // Looked up by name, not by position, so a new order of the document's fields does not
        // shift the mapping.
        ShowRow(row, s.fieldMapItem.FindByName(m_FieldNames[i]));
    }
    grid.SetItemText(GetLabelRow(), ColName, "Label");
    ShowRow(GetLabelRow(), s.fieldLabel);
    for (std::int32_t row = 1; row <= GetLabelRow(); ++row) {
        // Only the names are locked; From, To and Field# remain editable.
        grid.SetItemState(row, ColName, GCS_READONLY);
        for (std::int32_t c = ColFrom; c <= ColNo; ++c)
            grid.SetItemFormat(row, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // A base unit is four horizontal dialog units wide, so this is 120 of them.
    grid.SetColumnWidth(ColName, base.width() * 30);
    grid.SetStretchColumn(ColName);

    m_Unique->addItem(
        QString::fromStdString(LoadString(IDS_SPECIAL_NONE) + " - " + LoadString(IDS_DONT_SEARCH)));
    // Entry 0 is "none", and field i is entry i + 1. The first name that matches wins. A stored
    // field that the document does not have leaves 0 selected, and OK then clears the setting.
    int selected = 0;
    for (std::size_t i = 0; i < m_FieldNames.size(); ++i) {
        m_Unique->addItem(QString::fromStdString(m_FieldNames[i]));
        if (selected == 0 && !s.itemUniqueField.empty() &&
            EqualNoCase(m_FieldNames[i], s.itemUniqueField))
            selected = int(i) + 1;
    }
    m_Unique->setCurrentIndex(selected);
}

void CItemsDetailsImportSetupDlg::ShowRow(std::int32_t row, const ColumnRef& ref)
{
    m_Grid->SetItemText(row, ColFrom, CellText(ref.from).c_str());
    m_Grid->SetItemText(row, ColTo, CellText(ref.to).c_str());
    m_Grid->SetItemText(row, ColNo, CellText(ref.no).c_str());
}

ColumnRef CItemsDetailsImportSetupDlg::ReadRow(std::int32_t row) const
{
    // The order follows the members of ColumnRef: from, to, no. Reading the cells in another order
    // would compile and swap the positions.
    return {CellNumber(m_Grid->GetItemText(row, ColFrom)),
            CellNumber(m_Grid->GetItemText(row, ColTo)),
            CellNumber(m_Grid->GetItemText(row, ColNo))};
}

void CItemsDetailsImportSetupDlg::ShowGridRow(std::int32_t row, bool shown)
{
    // A height of 0 hides the row but keeps it in the grid, so the row numbers hold and its
    // numbers are still there for accept.
    m_Grid->SetRowHeight(row, shown ? m_Grid->GetDefaultRowHeight() : 0);
}

// Works everything out afresh from the controls' present state, never from what has just changed,
// so it can serve every signal and be called again at will.
void CItemsDetailsImportSetupDlg::UpdateControls()
{
    const bool delimited = m_Delimited->isChecked();
    m_ByTab->setEnabled(delimited);
    m_ByChar->setEnabled(delimited);
    m_Delimiter->setEnabled(delimited && m_ByChar->isChecked());

    // Twenty dialog units, or more where a heading needs it ("Field#").
    const int narrow = DialogBaseUnits(QApplication::font()).width() * 5;
    const auto width = [&](std::int32_t column) {
        // For a base unit 6 wide the minimum is 30; a heading that measures 38 makes the column
        // 40.
        return std::max(narrow, int(m_Grid->GetCellExtent(0, column).cx) + 2);
    };
    // A fixed layout is described by From and To, a delimited one by Field#. The columns not in
    // use get width 0 and keep their text, so switching the type back and forth loses nothing.
    m_Grid->SetColumnWidth(ColFrom, delimited ? 0 : width(ColFrom));
    m_Grid->SetColumnWidth(ColTo, delimited ? 0 : width(ColTo));
    m_Grid->SetColumnWidth(ColNo, delimited ? width(ColNo) : 0);

    const bool images = m_MatchImages->isChecked();
    for (QAbstractButton* button : m_MatchBy->buttons())
        button->setEnabled(images);
    for (QCheckBox* box : m_Set)
        box->setEnabled(images);
    // Which kind of image-id is meant matters only when images are matched, and matched by that
    // field.
    const bool byId = images && m_MatchBy->checkedId() == 1;
    // The label has no member of its own and is found by the object name given in the constructor;
    // the two must stay the same.
    findChild<QLabel*>(QStringLiteral("3151"))->setEnabled(byId);
    for (QAbstractButton* button : m_MatchImage->buttons())
        button->setEnabled(byId);

    const std::int32_t form = m_FormGroup->checkedId();
    // One field for the group name uses the combined row 2, two fields use rows 3 and 4, and "Off"
    // shows none of them.
    ShowGridRow(2, form == 1);
    ShowGridRow(3, form == 2);
    ShowGridRow(4, form == 2);
    ShowGridRow(5, byId);
    // Rows 6 to 11 follow their check boxes; the chroma-key, protection and
    // retouch rows follow flags that have none.
    auto flags = ImportFlags(m_Settings);
    for (std::int32_t i = 0; i < 9; ++i) {
        // For i = 7 there is no box, so importChromaProtect decides about row 13. No row shows
        // while image matching is off, whatever its own flag says.
        const bool on = i < 6 ? m_Set[std::size_t(i)]->isChecked() : *flags[std::size_t(i)];
        ShowGridRow(kFirstImageRow + i, images && on);
    }
    // Comes after the changes of width and height, since the space left for the name column and
    // the scroll range depend on them.
    m_Grid->ApplyStretch();
    m_Grid->UpdateScrollBars();
    m_Grid->viewport()->update();
}

void CItemsDetailsImportSetupDlg::accept()
{
    // The rows are read from the grid's cells below, so a cell still being edited is closed first.
    if (m_Grid->IsEditing())
        m_Grid->EndEditing();
    DetailsImportSettings& s = m_Settings;
    s.fileType = m_Fixed->isChecked() ? 0 : m_Delimited->isChecked() ? 1 : 0;
    s.fieldDelimitedTab = m_ByTab->isChecked();
    // A character the code page lacks cannot be typed; one shown from an
    // odd stored byte that does not convert back keeps that byte.
    std::string delimiter;
    if (ToWindows1252(m_Delimiter->text().left(1), delimiter))
        s.fieldDelimiter = delimiter.empty() ? '\0' : delimiter.front();
    s.skipFirstLine = m_SkipFirst->isChecked();
    s.different = Choice(m_Different, 4);
    s.formGroup = Choice(m_FormGroup, 3);
    s.itemMatchImage = m_MatchImages->isChecked();
    s.matchBy = Choice(m_MatchBy, 2);
    s.matchImage = Choice(m_MatchImage, 3);
    auto flags = ImportFlags(s);
    // Covers the first six flags only. The chroma-key, protection and retouch flags keep the
    // values they had.
    for (std::size_t i = 0; i < m_Set.size(); ++i)
        *flags[i] = m_Set[i]->isChecked();
    const auto refs = TargetRefs(s);
    // Hidden rows are read as well, so positions entered for a choice now switched off are kept
    // for the next time.
    for (std::int32_t row = 1; row < kFirstFieldRow; ++row)
        *refs[std::size_t(row - 1)] = ReadRow(row);
    for (std::size_t i = 0; i < m_FieldNames.size(); ++i)
        s.fieldMapItem.Set(m_FieldNames[i], ReadRow(kFirstFieldRow + std::int32_t(i)));
    s.fieldLabel = ReadRow(GetLabelRow());
    const int unique = m_Unique->currentIndex();
    // Entry 2 is the field m_FieldNames[1], whose positions are in row 16. They are copied to
    // fieldItem from the same row as the field map's entry, so the two agree.
    if (unique > 0 && std::size_t(unique) <= m_FieldNames.size()) {
        s.itemUniqueField = m_FieldNames[std::size_t(unique - 1)];
        s.fieldItem = ReadRow(kFirstFieldRow + unique - 1);
    } else {
        // Without a unique field both settings are cleared together, so that no old position stays
        // behind without its name.
        s.itemUniqueField.clear();
        s.fieldItem = {};
    }
    // Comes last because it ends exec, and the caller may use the settings as soon as that
    // returns.
    QDialog::accept();
}
