#include "Velmor/groups/ui/GroupNamesDataView.h"

#include "EventDispatch.h"
#include "TextCollate.h"
#include "TypedText.h"
#include "Velmor/controls/EditorKeys.h"
#include "Velmor/controls/FormLayout.h"
#include "Velmor/controls/GridClipboard.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/groups/GroupNamesImport.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/shell/AppEvents.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/ui/SplashWnd.h"
#include "Velmor/shell/ui/VelmorEXE.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/DetailTokens.h"
#include "Velmor/subjects/ItemsSort.h"
#include "Velmor/subjects/SubjectInitials.h"
#include "Velmor/document/JobSubjects.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

// Grey lies behind a name that stands for a subject and cannot be typed over; red text marks a
// subject that the working copy holds more than once.
constexpr COLORREF kSubjectBack = RGB(240, 240, 240);
constexpr COLORREF kTwiceText = RGB(255, 0, 0);
constexpr std::int32_t kCaptionColumn = 0;
constexpr std::int32_t kCountColumn = 1;
// The two grids number their columns separately: 0 is the caption in the rows grid but the
// position number in the names grid.
constexpr std::int32_t kPositionColumn = 0;
constexpr std::int32_t kNameColumn = 1;

// The form as designed, in pixels: the two grids and the "Add name" box
// with its three children.
const QSize kDesign(480, 160);
// resizeEvent takes its margins, gaps and width shares from these rectangles, so moving one here
// changes the layout at other sizes too.
const QRect kRowsRect(6, 6, 150, 148);
const QRect kNamesRect(162, 6, 150, 148);
const QRect kBoxRect(318, 2, 156, 152);
const QRect kViaLabelRect(326, 18, 30, 20);
const QRect kViaRect(358, 18, 108, 20);
const QRect kFindLabelRect(326, 44, 30, 20);
const QRect kFindRect(358, 44, 108, 20);
const QRect kPickRect(326, 70, 140, 78);

// How a subject is listed and found in the "Add name" panel.
class CItemText
{
public:
    virtual ~CItemText() = default;
    // Called once before the texts are read, with the ids of the folder's subjects; a maker that
    // needs nothing from the job keeps the empty body.
    virtual void Prepare(const CTheDocument&, const std::vector<std::string>&) {}
    // False limits the search to the folder's subjects, for texts that exist for them alone.
    virtual bool ListsOthers() const { return true; }
    virtual std::string GetText(const SubjectRecord& subject) const = 0;
};

class CItemTextName : public CItemText
{
public:
    void Prepare(const CTheDocument& doc, const std::vector<std::string>&) override
    {
        // A job may lack a last or first name field; its id then stays unset and GetText leaves
        // that part out.
        m_Fields = doc.Subjects().GetSubjectFields();
        const DetailField* last = m_Fields.FindBySpecial(dskLastName);
        const DetailField* first = m_Fields.FindBySpecial(dskFirstName);
        m_Last = last ? std::optional<std::string>(last->id) : std::nullopt;
        m_First = first ? std::optional<std::string>(first->id) : std::nullopt;
        m_Middle.emplace(m_Fields, NamePart::Middle);
    }
    // The blanks are written even where a part is missing. Last "Berg", first "Anna" and middle
    // "Lou" give "Berg Anna Lou"; without a first name field the two blanks stand side by side.
    std::string GetText(const SubjectRecord& subject) const override
    {
        // Made in one string: a season's job makes 200,000 of them at once.
        std::string text;
        text.reserve(48);
        if (m_Last)
            AppendDetailValueText(subject.values, *m_Last, text);
        text += ' ';
        if (m_First)
            AppendDetailValueText(subject.values, *m_First, text);
        text += ' ';
        if (m_Middle)
            text += m_Middle->Read(subject.values);
        return text;
    }

private:
    DetailFieldTable m_Fields;
    std::optional<std::string> m_Last, m_First;
    std::optional<NamePartReader> m_Middle;
};

// Codes are made for the given subjects as one set, so they hold for one folder only and must be
// made again when the folder changes; FindFolderSubjects sees to that.
class CItemTextInitials : public CItemText
{
public:
    void Prepare(const CTheDocument& doc, const std::vector<std::string>& subjects) override
    {
        m_Codes =
            MakeUniqueInitials(doc.Subjects().GetSubjectsList(), doc.Subjects().GetSubjectFields(),
                               SharedStringVector(subjects));
    }
    bool ListsOthers() const override { return false; }
    std::string GetText(const SubjectRecord& subject) const override
    {
        // A subject that got no code has an empty text, not an error.
        const auto found = m_Codes.find(subject.id);
        return found == m_Codes.end() ? std::string() : found->second;
    }

private:
    std::map<std::string, std::string> m_Codes;
};

class CItemTextField : public CItemText
{
public:
    explicit CItemTextField(std::string field) : m_Field(std::move(field)) {}
    std::string GetText(const SubjectRecord& subject) const override
    {
        std::string text;
        AppendDetailValueText(subject.values, m_Field, text);
        return text;
    }

private:
    std::string m_Field;
};

// The subject's tag as the job shows it (JobSubjects::GetSubjectTag), made
// from the record at hand with the job's default pattern: a list of a
// season's size is not looked up again by id for each subject.
std::string TagOf(const JobSubjects& subjects, const SubjectRecord& subject)
{
    if (subjects.GetSubjectTagSet().tags[1].text.empty())
        return ExpandDetailsPattern("@<>[, ]", subjects.GetSubjectFields(), subject.values);
    return subjects.GetSubjectTag(subject.id);
}

// The searched texts of people made before from the job's list; false,
// the finder left empty, where the list is no longer theirs.
bool AddTexts(PrefixFinder& finder, const std::shared_ptr<const PrefixFinder::People>& people,
              const std::vector<std::size_t>& unshown, const CItemsList& list,
              const CItemText& maker, const std::vector<std::string>& folder)
{
    // Walks the job's list and the kept people side by side. The person index counts list places,
    // including skipped ones, because it is also the index into people.
    finder.Start(people);
    // Only the class's people, where the texts are the class's own.
    std::unordered_set<std::string_view> only;
    if (!maker.ListsOthers())
        only.insert(folder.begin(), folder.end());
    std::size_t person = 0;
    // MakePeople adds these indexes in list order, so they rise and one iterator is enough: with
    // {2, 5} it waits at 2, passes over person 2, then waits at 5.
    auto skipped = unshown.begin();
    for (ListPosition pos = list.Begin(0); pos.valid; pos = list.Next(pos), ++person) {
        const SubjectRecord& subject = list.GetAt(pos);
        // Ids are compared one by one, so an added, removed or reordered subject is noticed even
        // where the number of subjects is unchanged. The first half of the test catches a list
        // that has grown longer than the people.
        if (person == people->GetCount() || people->GetId(person) != subject.id) {
            finder.Clear();
            return false;
        }
        if (skipped != unshown.end() && *skipped == person) {
            ++skipped;
            continue;
        }
        if (!maker.ListsOthers() && !only.count(subject.id))
            continue;
        try {
            finder.AddText(person, maker.GetText(subject));
        } catch (const std::exception&) {
            // A subject whose text cannot be made is not offered.
        }
    }
    // The list ended before the people did, so somebody was removed at its end.
    if (person != people->GetCount()) {
        finder.Clear();
        return false;
    }
    finder.Finish();
    return true;
}

std::vector<std::string> ToVector(const SharedStringVector& ids)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ids.GetCount(); ++i)
        out.push_back(ids.GetAt(i));
    return out;
}

// Serves both grids. The one marked as names has a fixed number column and a wide name column; the
// other has a wide caption and a narrow count.
void SetUpGrid(CGridCtrl& grid, const char* captions, bool names, const QFont& font, int header)
{
    grid.setFont(font);
    grid.SetEditable(true);
    grid.SetListMode(true);
    // Names can be selected several at a time, since deleting and emptying work on many positions;
    // rows are handled one by one.
    grid.SetSingleSelection(!names);
    grid.SetSortOnHeadingClick(false);
    grid.SetColumnCount(2);
    // The single row made here is the heading, which is also the fixed row; DeleteNonFixedRows
    // later brings the grid back to this state.
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(names ? 1 : 0);
    grid.SetRowHeight(0, header);
    const QStringList texts = QString::fromLatin1(captions).split(QLatin1Char('|'));
    for (int c = 0; c < 2; ++c)
        grid.SetItemText(0, c, texts.value(c).toUtf8().constData());
    // The narrow column is on the left for names and on the right for rows. It is sized to its
    // content, and the other takes the width that is left.
    const std::int32_t narrow = names ? 0 : 1;
    const std::int32_t wide = names ? 1 : 0;
    grid.SetItemFormat(0, narrow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    grid.SetItemFormat(0, wide, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    GridItem item;
    item.mask = GIM_FORMAT;
    item.format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (!names) {
        // A row's count is a whole number: typed, pasted or dropped, it
        // takes what reads whole as one and keeps its value otherwise.
        item.mask |= GIM_KIND;
        item.kind = GCK_INTEGER;
    }
    grid.SetColumnTemplate(narrow, item);
    grid.AutoSizeColumn(narrow);
    grid.SetColumnWidth(narrow, grid.GetColumnWidth(narrow) + 2);
    grid.SetStretchColumn(wide);
}

} // namespace

CGroupNamesDataView::CGroupNamesDataView(CTheDocument* document, QWidget* parent)
    : QWidget(parent), CTheDocumentUser(document)
{
    // Both sounds are kept as replaceable functions and are tested before the call, so either may
    // be empty.
    m_Beep = [] { QApplication::beep(); };
    // The sleep holds the calling thread for 200 ms before the sound, so this must not be called
    // in a loop.
    m_BarcodeBeep = [] {
        QThread::msleep(200);
        QApplication::beep();
    };
    // One parent for the controls lets resizeEvent hide or show them together when the view gets
    // too small.
    m_Content = new QWidget(this);
    m_Rows = new CGridCtrl(m_Content);
    m_Rows->SetDlgCtrlID(IDC_ROWS);
    m_Rows->SetOwner(this);
    m_Names = new CGridCtrl(m_Content);
    m_Names->SetDlgCtrlID(IDC_NAMES);
    m_Names->SetOwner(this);
    m_Box = new QGroupBox(QStringLiteral("Add name"), m_Content);
    m_ViaLabel = new QLabel(QStringLiteral("Via"), m_Content);
    m_Via = new CMenuListCtrl(m_Content, IDC_VIA);
    m_Via->SetNotifySink(this);
    m_FindLabel = new QLabel(QStringLiteral("Find"), m_Content);
    m_Find = new QLineEdit(m_Content);
    m_Find->installEventFilter(this);
    // Its keys (Ctrl+D among them where it deletes) before the mode's.
    ClaimLineEditKeys(*m_Find);
    // Clearing the box from code also comes through here when it held text; FillPickList then
    // finds nothing typed and just empties the list.
    QObject::connect(m_Find, &QLineEdit::textChanged, this, [this] { FillPickList(); });
    m_Pick = new CPickListCtrl(m_Content);
    m_Pick->SetNotifySink(this);
    // The box is a sibling of the controls that appear inside it, not their parent, so it has to
    // lie at the bottom of the stack to leave them visible and clickable.
    m_Box->lower();

    // Sizes follow the height of the application's font. With a base of 16 the grid font is
    // int(7.2 * 16 / 8) = 14 pixels and the heading 16 * 9 / 8 = 18.
    const int baseY = DialogBaseUnits(QApplication::font()).height();
    QFont font(QString::fromUtf8(GetUIFontFace()));
    font.setPixelSize(std::max(1, int(7.2 * baseY / 8)));
    font.setWeight(QFont::Normal);
    SetUpGrid(*m_Rows, "Row|Count", false, font, baseY * 9 / 8);
    SetUpGrid(*m_Names, "Position|Name", true, font, baseY * 9 / 8);
    // Text dropped on a row's caption or count is taken as a paste of it.
    m_Rows->EnableDragAndDrop(true);
    // The caption column offers the row names from the options. They are read once, when the view
    // is built.
    GridChoiceList rows;
    const SharedStringVector& rowNames = CAppOptions::Instance().m_GroupRows;
    for (std::size_t i = 0; i < rowNames.GetCount(); ++i)
        AppendChoiceItem(rows, Variant(rowNames.GetAt(i).c_str()), rowNames.GetAt(i));
    m_Rows->SetColumnChoices(kCaptionColumn, rows);
    m_Pick->setFont(font);
    m_Pick->SetRowHeight(baseY);

    // Paired with Unadvise in the destructor; without that the application would go on sending
    // events to a view that is gone.
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Advise(this);

    // The mode's keys for cut, copy and paste act on the texts of whichever
    // grid has the focus; what they change arrives as the end of a cell edit.
    m_Clipboard = std::make_unique<CGridClipboard>([this]() -> CGridCtrl* {
        if (m_Rows->hasFocus())
            return m_Rows;
        // With the focus in neither grid the answer is null, so the clipboard has no grid to act
        // on.
        return m_Names->hasFocus() ? m_Names : nullptr;
    });
    OnCommand(ID_NAMES_INSERT_POSITION, [this] { OnInsertPosition(); });
    OnCommand(ID_NAMES_DELETE_POSITION, [this] { OnDeletePositions(); });
    OnCommand(ID_NAMES_EMPTY_POSITION, [this] { OnEmptyPositions(); });
    OnCommand(ID_NAMES_REMOVE_ROW, [this] { OnRemoveRow(); });
    OnCommand(ID_NAMES_MOVE_NAME_UP, [this] { OnMoveName(-1); });
    OnCommand(ID_NAMES_MOVE_NAME_DOWN, [this] { OnMoveName(1); });
    OnCommand(ID_NAMES_MOVE_ROW_UP, [this] { OnMoveRow(-1); });
    OnCommand(ID_NAMES_MOVE_ROW_DOWN, [this] { OnMoveRow(1); });
    OnCommand(ID_NAMES_FILL_ROW, [this] { OnFillRow(); });
    // Copied into the handlers below, so they do not depend on this local variable after the
    // constructor has ended.
    const auto open = [this] { return GetDocument() && GetDocument()->IsOpen(); };
    OnUpdateCommand(ID_NAMES_INSERT_POSITION, [this, open](ui::CCmdUI& ui) {
        ui.Enable(open() && m_ShownRow >= 0 && m_Names->GetSelectedRows().size() == 1);
    });
    // Shared by deleting and emptying, which need the same thing: at least one real position in
    // the selection.
    const auto positions = [this, open](ui::CCmdUI& ui) {
        ui.Enable(open() && m_ShownRow >= 0 && NamesSelectionHasPosition());
    };
    OnUpdateCommand(ID_NAMES_DELETE_POSITION, positions);
    OnUpdateCommand(ID_NAMES_EMPTY_POSITION, positions);
    // A row that still has positions is not offered for removal, so names cannot vanish along with
    // it.
    OnUpdateCommand(ID_NAMES_REMOVE_ROW, [this, open](ui::CCmdUI& ui) {
        const std::int32_t row = FocusRowIndex();
        ui.Enable(open() && row >= 0 && row < m_Copy.GetRowCount() &&
                  m_Copy.GetEntryCount(row) == 0);
    });
    // The name changes places with the one above, so position 0 is left out; the upper limit
    // leaves out the empty line at the end, which is no entry yet.
    OnUpdateCommand(ID_NAMES_MOVE_NAME_UP, [this, open](ui::CCmdUI& ui) {
        const std::int32_t p = FocusPositionLine() - 1;
        ui.Enable(open() && m_ShownRow >= 0 && m_Names->GetSelectedRows().size() == 1 && p >= 1 &&
                  p < m_Copy.GetEntryCount(m_ShownRow));
    });
    // There must be a neighbour below: with 3 entries, positions 0 and 1 may move down and
    // position 2 may not.
    OnUpdateCommand(ID_NAMES_MOVE_NAME_DOWN, [this, open](ui::CCmdUI& ui) {
        const std::int32_t p = FocusPositionLine() - 1;
        ui.Enable(open() && m_ShownRow >= 0 && m_Names->GetSelectedRows().size() == 1 && p >= 0 &&
                  p + 1 < m_Copy.GetEntryCount(m_ShownRow));
    });
    OnUpdateCommand(ID_NAMES_MOVE_ROW_UP, [this, open](ui::CCmdUI& ui) {
        const std::int32_t r = FocusRowIndex();
        ui.Enable(open() && m_Rows->GetSelectedRows().size() == 1 && r >= 1 &&
                  r < m_Copy.GetRowCount());
    });
    OnUpdateCommand(ID_NAMES_MOVE_ROW_DOWN, [this, open](ui::CCmdUI& ui) {
        const std::int32_t r = FocusRowIndex();
        ui.Enable(open() && m_Rows->GetSelectedRows().size() == 1 && r >= 0 &&
                  r + 1 < m_Copy.GetRowCount());
    });
    // Filling takes its subjects from the group's folder, so without a folder there is nothing to
    // offer.
    OnUpdateCommand(ID_NAMES_FILL_ROW, [this, open](ui::CCmdUI& ui) {
        const std::int32_t r = FocusRowIndex();
        ui.Enable(open() && m_Rows->GetSelectedRows().size() == 1 && r >= 0 &&
                  r < m_Copy.GetRowCount() && !m_Folder.empty());
    });

    // Comes after the controls are made, because it clears and disables each of them.
    Reset();
    // For a view made when a job is already open: the open event has passed, so its work is done
    // here.
    if (document && document->IsOpen()) {
        FillVia();
        m_Via->setEnabled(true);
    }
}

CGroupNamesDataView::~CGroupNamesDataView()
{
    if (CVelmorEXE* app = CVelmorEXE::Instance())
        app->Unadvise(this);
}

bool CGroupNamesDataView::OnCmdMsg(UINT id, ui::CommandCode code, ui::CCmdUI* ui)
{
    // The view's own commands are tried first; the clipboard gets what they do not take.
    return CCmdTarget::OnCmdMsg(id, code, ui) || m_Clipboard->OnCmdMsg(id, code, ui);
}

void CGroupNamesDataView::Beep() const
{
    if (m_Beep)
        m_Beep();
}

// --- layout -----------------------------------------------------------------

void CGroupNamesDataView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Below 480 pixels wide or 120 high the controls give way to a message. Between 120 and 160
    // they stay, and dh is negative and shortens the grids and the list.
    m_TooSmall = width() < kDesign.width() || height() < kDesign.height() * 3 / 4;
    m_Content->setVisible(!m_TooSmall);
    m_Content->setGeometry(rect());
    if (m_TooSmall) {
        update();
        return;
    }
    const int dh = height() - kDesign.height();
    // QRect::right() is the last pixel inside, hence the extra 1 here and below. The box ends at
    // 473, so the right margin is 480 - 473 - 1 = 6 and both margins make 12.
    const int margins = kRowsRect.left() + (kDesign.width() - kBoxRect.right() - 1);
    const int gaps =
        (kNamesRect.left() - kRowsRect.right() - 1) + (kBoxRect.left() - kNamesRect.right() - 1);
    const int sum = kRowsRect.width() + kNamesRect.width() + kBoxRect.width();
    const int available = width() - margins - gaps;
    // The three parts grow in proportion. At a width of 936, 936 - 12 - 12 = 912 pixels are shared
    // over a design sum of 456, so the rows grid doubles from 150 to 300.
    const int rowsWidth = kRowsRect.width() * available / sum;
    const int namesWidth = kNamesRect.width() * available / sum;
    const QRect rows(kRowsRect.left(), kRowsRect.top(), rowsWidth, kRowsRect.height() + dh);
    const int namesLeft = rows.right() + 1 + (kNamesRect.left() - kRowsRect.right() - 1);
    const QRect names(namesLeft, kNamesRect.top(), namesWidth, kNamesRect.height() + dh);
    const int boxLeft = names.right() + 1 + (kBoxRect.left() - kNamesRect.right() - 1);
    // The box runs to the right margin instead of having its own share worked out, so pixels lost
    // by the two integer divisions end up in it.
    const int boxRight = width() - (kDesign.width() - kBoxRect.right() - 1);
    const QRect box(boxLeft, kBoxRect.top(), boxRight - boxLeft, kBoxRect.height() + dh);
    m_Rows->setGeometry(rows);
    m_Names->setGeometry(names);
    m_Box->setGeometry(box);
    const int dx = box.left() - kBoxRect.left();
    const int dw = box.width() - kBoxRect.width();
    // Labels and fields move along with the box but keep their size; the pick list below takes up
    // the change in width and height.
    for (auto [widget, design] : {std::pair<QWidget*, QRect>{m_ViaLabel, kViaLabelRect},
                                  {m_Via, kViaRect},
                                  {m_FindLabel, kFindLabelRect},
                                  {m_Find, kFindRect}})
        widget->setGeometry(design.translated(dx, 0));
    m_Pick->setGeometry(kPickRect.left() + dx, kPickRect.top(), kPickRect.width() + dw,
                        kPickRect.height() + dh);
}

void CGroupNamesDataView::paintEvent(QPaintEvent*)
{
    // The message is drawn on the view itself, which shows through only while m_Content is hidden.
    if (!m_TooSmall)
        return;
    QPainter painter(this);
    QFont font(QString::fromUtf8(GetUIFontFace()));
    font.setPixelSize(std::max(1, 7 * DialogBaseUnits(QApplication::font()).height() / 8));
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(LoadString(IDS_ENLARGE_TO_VIEW)));
}

// --- group and reload ----------------------------------------------------------

void CGroupNamesDataView::SelectGroup(const std::string& group)
{
    // The edits belong to the group shown so far, so they are written before m_Group names another
    // one. An empty id is allowed and leaves the view without a group.
    CommitNames();
    m_Group = group;
    m_Folder = group.empty() ? std::string() : GetDocument()->Subjects().GetGroupFolder(group);
    Reload();
}

void CGroupNamesDataView::CommitNames()
{
    // Ending an edit sends its text through OnGridNotify into m_Copy. That must happen before the
    // modified flag is read, or the last typed text would be missed.
    if (m_Rows->IsEditing())
        m_Rows->EndEditing();
    if (m_Names->IsEditing())
        m_Names->EndEditing();
    if (m_Group.empty() || !m_Copy.IsModified())
        return;
    GetDocument()->SetGroupNames(m_Group, m_Copy.Build());
    // Cleared once the names are handed over, so a second commit without new edits does not write
    // to the job again.
    m_Copy.SetModified(false);
}

// The Via list is left out, because it depends on an open job and not on a row being shown.
void CGroupNamesDataView::EnablePanel(bool on)
{
    m_Find->setEnabled(on);
    m_Pick->setEnabled(on);
}

// Brings the view to its state without a job. The working copy is cleared and not written, so
// edits that are to be kept must be committed before.
void CGroupNamesDataView::Reset()
{
    // While this is set OnGridNotify ignores the grids; otherwise changes made by code would be
    // taken for edits or row changes by the user.
    m_Filling = true;
    m_Rows->SetAppendRow(false);
    m_Rows->DeleteNonFixedRows();
    m_Names->SetAppendRow(false);
    m_Names->DeleteNonFixedRows();
    m_Filling = false;
    m_Via->RemoveAllItems();
    m_Find->clear();
    ClearPickList();
    m_Rows->setEnabled(false);
    m_Names->setEnabled(false);
    m_Via->setEnabled(false);
    EnablePanel(false);
    m_Group.clear();
    m_GroupBeforeImport.clear();
    m_Folder.clear();
    m_Copy.Clear();
    m_ShownRow = -1;
}

// Loads the names of m_Group afresh and drops what the working copy held. Callers commit first, or
// clear m_Group when there is nothing left to write to.
void CGroupNamesDataView::Reload()
{
    m_Filling = true;
    m_Rows->SetAppendRow(false);
    m_Rows->DeleteNonFixedRows();
    m_Names->SetAppendRow(false);
    m_Names->DeleteNonFixedRows();
    m_Filling = false;
    m_Find->clear();
    ClearPickList();
    m_Copy.Clear();
    m_ShownRow = -1;
    if (m_Group.empty()) {
        m_Rows->setEnabled(false);
        m_Names->setEnabled(false);
        EnablePanel(false);
        // Still needed without a group: it empties the list of the folder's subjects, so nobody
        // from the former folder is listed first.
        FindFolderSubjects();
        return;
    }
    m_Rows->setEnabled(true);
    m_Names->setEnabled(true);
    m_Copy.Load(GetDocument()->GetGroup(m_Group).names);
    // The former drawing state is kept and put back, so a caller that had switched drawing off is
    // not overruled.
    const bool redraw = m_Rows->SetRedraw(false);
    m_Filling = true;
    for (std::int32_t r = 0; r < m_Copy.GetRowCount(); ++r) {
        m_Rows->InsertRow("");
        ShowRowsLine(r);
    }
    m_Rows->SetAppendRow(true);
    m_Filling = false;
    m_Rows->SetRedraw(redraw, true);
    // No row is shown yet, so a subject would have no place to go; ShowRow turns the panel on once
    // a row is chosen.
    EnablePanel(false);
    FindFolderSubjects();
    // The copy now equals what the job holds, so a commit has nothing to write until the next
    // edit.
    m_Copy.SetModified(false);
}

void CGroupNamesDataView::ShowRowsLine(std::int32_t row)
{
    m_Rows->SetItemText(row + 1, kCaptionColumn, m_Copy.GetRow(row).caption.c_str());
    ShowCount(row);
}

void CGroupNamesDataView::ShowCount(std::int32_t row)
{
    // Takes an index out of range quietly, since RefillNames passes m_ShownRow even when it is -1.
    if (row < 0 || row >= m_Copy.GetRowCount() || row + 1 >= m_Rows->GetRowCount(true))
        return;
    const std::int32_t count = m_Copy.GetEntryCount(row);
    // A count of 0 is shown as an empty cell, which OnRowsEndChange reads back as 0.
    m_Rows->SetItemText(row + 1, kCountColumn, count ? std::to_string(count).c_str() : "");
    m_Rows->RedrawCell(row + 1, kCountColumn);
}

// Writes one line of the names grid from the working copy. It needs a shown row and an existing
// line; the number shown is the position counted from 1.
void CGroupNamesDataView::ShowPosition(std::int32_t position)
{
    const std::int32_t line = position + 1;
    m_Names->SetItemText(line, kPositionColumn, std::to_string(position + 1).c_str());
    const GroupNameEntry& entry = m_Copy.GetEntry(m_ShownRow, position);
    CGridModel& grid = *m_Names;
    if (entry.kind == GroupNameEntry::Subject) {
        const std::string subject = entry.subject.Text();
        grid.SetItemText(line, kNameColumn,
                         GetDocument()->Subjects().GetSubjectTag(subject).c_str());
        // A subject's name comes from the job, so its cell is locked; it is replaced by placing
        // another subject or by emptying the position.
        grid.SetItemReadOnly(line, kNameColumn, true);
        grid.SetItemBkColour(line, kNameColumn, kSubjectBack);
        grid.SetItemFgColour(line, kNameColumn,
                             m_Copy.PlacedCount(subject) > 1 ? kTwiceText : GRID_DEFAULT_COLOUR);
    } else {
        grid.SetItemText(line, kNameColumn,
                         entry.kind == GroupNameEntry::Text ? entry.text.c_str() : "");
        // The line may have shown a subject before, as after a swap, so the lock and both colours
        // are taken back here.
        grid.SetItemReadOnly(line, kNameColumn, false);
        grid.SetItemBkColour(line, kNameColumn, GRID_DEFAULT_COLOUR);
        grid.SetItemFgColour(line, kNameColumn, GRID_DEFAULT_COLOUR);
    }
    m_Names->RedrawRow(line);
}

// Rebuilds the names grid from the working copy. The focus may equal the number of entries, which
// is the empty line at the end; a position with no line leaves the focus alone.
void CGroupNamesDataView::RefillNames(std::int32_t focusPosition)
{
    m_Filling = true;
    const bool redraw = m_Names->SetRedraw(false);
    m_Names->SetAppendRow(false);
    m_Names->DeleteNonFixedRows();
    if (m_ShownRow >= 0) {
        for (std::int32_t p = 0; p < m_Copy.GetEntryCount(m_ShownRow); ++p) {
            m_Names->InsertRow("");
            ShowPosition(p);
        }
        m_Names->SetAppendRow(true);
    }
    m_Filling = false;
    m_Names->SetRedraw(redraw, true);
    if (m_ShownRow >= 0)
        FocusPosition(focusPosition);
    // Inserting, deleting and filling change the number of positions, so the count in the other
    // grid is brought up to date along with them.
    ShowCount(m_ShownRow);
}

void CGroupNamesDataView::ShowRow(std::int32_t row)
{
    // Also reached for the empty line at the end of the rows grid: it has no row behind it until
    // something is typed there, so no names are shown and the panel is off.
    if (row < 0 || row >= m_Copy.GetRowCount()) {
        m_ShownRow = -1;
        RefillNames(-1);
        EnablePanel(false);
        return;
    }
    m_ShownRow = row;
    // The focus goes to the first empty position, or to the line after the last when there is
    // none. For text, empty, subject that is position 1; for three filled ones it is 3.
    std::int32_t focus = m_Copy.GetEntryCount(row);
    for (std::int32_t p = 0; p < m_Copy.GetEntryCount(row); ++p)
        if (m_Copy.GetEntry(row, p).kind == GroupNameEntry::Empty) {
            focus = p;
            break;
        }
    RefillNames(focus);
    EnablePanel(true);
}

void CGroupNamesDataView::FocusRow(std::int32_t row)
{
    const std::int32_t line = row + 1;
    if (line < 1 || line >= m_Rows->GetRowCount(true))
        return;
    m_Rows->SetFocusCell(line, kCaptionColumn);
    m_Rows->SetSelectedRows({line, -1, line, -1});
    // If moving the focus has already shown the row through the grid's notification, the names are
    // not filled a second time.
    if (row != m_ShownRow)
        ShowRow(row);
}

void CGroupNamesDataView::FocusPosition(std::int32_t position)
{
    const std::int32_t line = position + 1;
    if (line < 1 || line >= m_Names->GetRowCount(true))
        return;
    m_Names->SetFocusCell(line, kNameColumn);
    m_Names->SetSelectedRows({line, -1, line, -1});
    m_Names->EnsureVisible(line, kNameColumn);
}

void CGroupNamesDataView::SelectPositions(const std::vector<std::int32_t>& positions)
{
    if (positions.empty())
        return;
    m_Names->ClearSelection();
    for (const std::int32_t p : positions)
        m_Names->SetRowSelected(p + 1, true);
    m_Names->SetFocusCell(positions.back() + 1, kNameColumn);
}

// The red colour depends on how often a subject is placed in the whole group, so a change in one
// place can alter other lines. Rows that are not shown need nothing, because ShowRow draws them
// afresh.
void CGroupNamesDataView::RedrawSubject(const std::string& subject)
{
    if (m_ShownRow < 0 || subject.empty())
        return;
    for (const auto& [row, position] : m_Copy.PlacesOf(subject))
        if (row == m_ShownRow && position + 1 < m_Names->GetRowCount(true))
            ShowPosition(position);
}

// --- grid notifications ----------------------------------------------------------

LRESULT CGroupNamesDataView::OnGridNotify(const GridNotifyInfo& info)
{
    if (m_Filling)
        return 0;
    if (info.id == IDC_ROWS && (info.code == GN_SELCHANGED || info.code == GN_ROWCHANGED)) {
        const std::int32_t row = m_Rows->GetFocusCell().row - 1;
        // Two notification codes lead here, and a single move may bring both; the names are
        // refilled only if the row really differs.
        if (row != m_ShownRow)
            ShowRow(row);
    } else if (info.code == GN_ENDCHANGE) {
        if (info.id == IDC_ROWS)
            OnRowsEndChange(info.row, info.column);
        else if (info.id == IDC_NAMES)
            OnNamesEndChange(info.row, info.column);
    }
    return 0;
}

void CGroupNamesDataView::OnRowsEndChange(std::int32_t line, std::int32_t column)
{
    const std::int32_t r = line - 1;
    std::string text = m_Rows->GetItemText(line, column);
    // Leaving the line at the end empty does not create a row.
    if (r < 0 || (r >= m_Copy.GetRowCount() && text.empty()))
        return;
    if (column != kCaptionColumn) {
        // The count reads whole as a number, as typing enters one; other
        // text, and a count below 0 (even -0), keeps the count the row has,
        // with a beep. An empty count is 0.
        text = std::string(TrimTypedBlanks(text));
        if (!text.empty() &&
            (!ReadsWholeAsTypedNumber(text, TypedNumber::Integer) || text.front() == '-')) {
            Beep();
            if (r < m_Copy.GetRowCount())
                ShowCount(r);
            else
                m_Rows->SetItemText(line, column, "");
            return;
        }
    }
    // Text typed on the line at the end refers to a row that does not exist yet, so it is made
    // before its caption or count is set.
    m_Copy.EnsureRow(r);
    if (column == kCaptionColumn) {
        m_Copy.SetCaption(r, text);
    } else {
        // A count beyond what a row may hold, or below its last name, is
        // answered with the count the row gets and a beep.
        const long long typed = std::strtoll(text.c_str(), nullptr, 10);
        // strtoll stops at the largest long long on overflow, and the clamp brings that into
        // range: 99999999999 becomes 2147483647. An empty text reads as 0.
        const std::int32_t n =
            std::int32_t(std::clamp<long long>(typed, 0, std::numeric_limits<std::int32_t>::max()));
        const std::int32_t count = m_Copy.ApplyCount(r, n);
        if (count != n)
            Beep();
        m_Rows->SetItemText(line, kCountColumn, count ? std::to_string(count).c_str() : "");
    }
    m_Copy.SetModified(true);
    // The second test covers a row just made on the line at the end: it has the focus but was not
    // the shown row, so it becomes that now and the panel is turned on.
    if (r == m_ShownRow || m_Rows->GetFocusCell().row == line) {
        m_ShownRow = r;
        RefillNames(m_Names->GetFocusCell().row - 1);
        EnablePanel(true);
    }
}

// Emptying a cell leaves its position in place, so the names after it keep their numbers. Typed
// text is stored as text even if it matches a subject's name.
void CGroupNamesDataView::OnNamesEndChange(std::int32_t line, std::int32_t column)
{
    const std::int32_t p = line - 1;
    if (m_ShownRow < 0 || column != kNameColumn || p < 0)
        return;
    const std::string text = m_Names->GetItemText(line, column);
    const bool append = p >= m_Copy.GetEntryCount(m_ShownRow);
    if (append && text.empty())
        return;
    GroupNameEntry entry;
    if (!text.empty()) {
        entry.kind = GroupNameEntry::Text;
        entry.text = text;
    }
    m_Copy.SetEntry(m_ShownRow, p, entry);
    m_Copy.SetModified(true);
    // Only a new entry needs its number written and the row's count raised; an existing line has
    // both already.
    if (append) {
        m_Names->SetItemText(line, kPositionColumn, std::to_string(p + 1).c_str());
        ShowCount(m_ShownRow);
    }
}

// --- edit commands -------------------------------------------------------------

std::int32_t CGroupNamesDataView::FocusRowIndex() const
{
    return m_Rows->GetFocusCell().row - 1;
}

std::int32_t CGroupNamesDataView::FocusPositionLine() const
{
    return m_Names->GetFocusCell().row;
}

// Gives positions counted from 0 and leaves out the heading and the empty line at the end, so the
// result can be used as indexes into the shown row.
std::vector<std::int32_t> CGroupNamesDataView::SelectedPositions() const
{
    std::vector<std::int32_t> positions;
    if (m_ShownRow < 0)
        return positions;
    for (const std::int32_t line : m_Names->GetSelectedRows())
        if (line >= 1 && line - 1 < m_Copy.GetEntryCount(m_ShownRow))
            positions.push_back(line - 1);
    return positions;
}

bool CGroupNamesDataView::NamesSelectionHasPosition() const
{
    // There is one empty line at the end, so of two or more selected lines at least one is a real
    // position.
    return m_Names->GetSelectedRows().size() > 1 || !SelectedPositions().empty();
}

void CGroupNamesDataView::OnInsertPosition()
{
    if (m_ShownRow < 0)
        return;
    // An open edit has to end while its line still stands for the same position; after the
    // insertion its text would land on the wrong one.
    m_Names->EndEditing();
    const std::int32_t p = std::max(0, FocusPositionLine() - 1);
    m_Copy.InsertPosition(m_ShownRow, p);
    RefillNames(p);
}

void CGroupNamesDataView::OnDeletePositions()
{
    if (m_ShownRow < 0)
        return;
    m_Names->EndEditing();
    const std::vector<std::int32_t> positions = SelectedPositions();
    if (positions.empty())
        return;
    m_Copy.DeletePositions(m_ShownRow, positions);
    // The focus goes to where the first deleted name was, or to the line at the end if nothing
    // follows. Deleting positions 3 and 4 of 5 leaves 3 entries, and min(3, 3) is that line.
    RefillNames(std::min(*std::min_element(positions.begin(), positions.end()),
                         m_Copy.GetEntryCount(m_ShownRow)));
}

void CGroupNamesDataView::OnEmptyPositions()
{
    if (m_ShownRow < 0)
        return;
    m_Names->EndEditing();
    const std::vector<std::int32_t> positions = SelectedPositions();
    std::set<std::string> touched;
    for (const std::int32_t p : positions) {
        const GroupNameEntry& entry = m_Copy.GetEntry(m_ShownRow, p);
        if (entry.kind == GroupNameEntry::Subject)
            touched.insert(entry.subject.Text());
    }
    // Kept because refilling and selecting both move the focus; it is put back last.
    const GridCellRef focus = m_Names->GetFocusCell();
    m_Copy.EmptyPositions(m_ShownRow, positions);
    RefillNames(focus.row - 1);
    // The refill loses the selection, so it is restored and another command can act on the same
    // positions.
    SelectPositions(positions);
    m_Names->SetFocusCell(focus.row, focus.column);
}

void CGroupNamesDataView::OnRemoveRow()
{
    const std::int32_t r = FocusRowIndex();
    // The working copy decides: if it refuses the row or the index, the grid is left as it is.
    if (!m_Copy.RemoveRow(r))
        return;
    m_Filling = true;
    m_Rows->DeleteRow(r + 1);
    m_Filling = false;
    // The row below moves up to the same index, so FocusRow would believe it was already shown and
    // keep the old names; -1 forces the refill.
    m_ShownRow = -1;
    // Removing row 1 of 4 focuses the new row 1, removing row 3 focuses row 2, and removing the
    // only row gives -1, which empties the names grid.
    const std::int32_t next = std::min(r, m_Copy.GetRowCount() - 1);
    if (next >= 0)
        FocusRow(next);
    else
        ShowRow(-1);
}

void CGroupNamesDataView::OnMoveName(std::int32_t delta)
{
    if (m_ShownRow < 0)
        return;
    m_Names->EndEditing();
    const std::int32_t p = FocusPositionLine() - 1;
    const std::int32_t q = p + delta;
    if (p < 0 || q < 0 || q >= m_Copy.GetEntryCount(m_ShownRow) ||
        p >= m_Copy.GetEntryCount(m_ShownRow))
        return;
    const std::int32_t column = m_Names->GetFocusCell().column;
    // A swap leaves the number of entries alone, so redrawing two lines is enough and the row's
    // count stays valid.
    m_Copy.SwapPositions(m_ShownRow, p, q);
    ShowPosition(p);
    ShowPosition(q);
    // The focus goes with the name, so repeating the command carries it further.
    m_Names->SetFocusCell(q + 1, column);
    m_Names->SetSelectedRows({q + 1, -1, q + 1, -1});
    m_Names->EnsureVisible(q + 1, column);
}

void CGroupNamesDataView::OnMoveRow(std::int32_t delta)
{
    m_Rows->EndEditing();
    const std::int32_t r = FocusRowIndex();
    const std::int32_t s = r + delta;
    if (r < 0 || s < 0 || r >= m_Copy.GetRowCount() || s >= m_Copy.GetRowCount())
        return;
    const std::int32_t column = m_Rows->GetFocusCell().column;
    m_Copy.SwapRows(r, s);
    // Without this the focus change would make OnGridNotify refill the names. They are still the
    // right ones: the shown row has only got another index, which is set at the end.
    m_Filling = true;
    ShowRowsLine(r);
    ShowRowsLine(s);
    m_Rows->SetFocusCell(s + 1, column);
    m_Rows->SetSelectedRows({s + 1, -1, s + 1, -1});
    m_Filling = false;
    m_Rows->EnsureVisible(s + 1, column);
    m_ShownRow = s;
}

void CGroupNamesDataView::OnFillRow()
{
    const std::int32_t r = FocusRowIndex();
    if (r < 0 || r >= m_Copy.GetRowCount() || m_Folder.empty())
        return;
    CTheDocument& doc = *GetDocument();
    // Subjects already placed in some row of the group are left out, so filling places nobody
    // twice.
    const std::vector<std::string> missing =
        m_Copy.Unplaced(ToVector(doc.Subjects().GetFolderSubjects(m_Folder)));
    if (missing.empty())
        return;
    const SharedStringVector sorted =
        doc.Subjects().SortSubjects(SharedStringVector(missing), CItemsSort());
    m_Copy.AppendSubjects(r, ToVector(sorted));
    // FocusRow brings up the names of a row not yet shown; for the shown one they are refilled
    // here, with the focus after the last name.
    if (r != m_ShownRow)
        FocusRow(r);
    else
        RefillNames(m_Copy.GetEntryCount(r));
}

// --- the "Add name" panel ------------------------------------------------------------

void CGroupNamesDataView::FillVia()
{
    // Lists what can be searched: name, initials, then one entry for each subject field. The keys
    // of the fields are indexes into m_Fields, so both are always renewed together.
    m_Via->RemoveAllItems();
    m_Via->AddItem(ViaName, LoadString(IDS_VIA_NAME));
    m_Via->AddItem(ViaInitials, LoadString(IDS_VIA_INITIALS));
    m_Fields = GetDocument()->Subjects().GetSubjectFields();
    std::int32_t select = -1;
    if (m_ViaChoice == ViaName || m_ViaChoice == ViaInitials)
        select = m_ViaChoice;
    // An earlier choice of a field is found again by its id, as its key moves with its index: a
    // field added in front turns ViaFirstField + 2 into ViaFirstField + 3.
    for (std::size_t i = 0; i < m_Fields.GetCount(); ++i) {
        const std::int32_t key = ViaFirstField + std::int32_t(i);
        m_Via->AddItem(key, m_Fields.GetAt(i).name);
        if (m_ViaChoice >= ViaFirstField && m_Fields.GetAt(i).id == m_ViaField)
            select = key;
    }
    // The chosen field is gone. The typed text was meant for that field, so it is cleared when the
    // choice falls back to the name.
    if (select < 0) {
        select = ViaName;
        m_Find->clear();
        ClearPickList();
    }
    m_ViaChoice = select;
    m_Via->SelectKey(select);
    BuildTextMaps(true);
}

void CGroupNamesDataView::RefreshCandidates(bool pickList)
{
    // During a run of subject changes the work is put off and done once at its end by the callback
    // in OnEvent. One held call that wanted the pick list filled is enough to have it filled then.
    if (m_CandidatesRun.Hold()) {
        m_HeldPickList = m_HeldPickList || pickList;
        return;
    }
    BuildTextMaps(true);
    FindFolderSubjects();
    if (pickList)
        FillPickList();
}

void CGroupNamesDataView::FindFolderSubjects()
{
    // Without an open job or a group the list stays empty. While the texts are stale the finder is
    // not told, because MakeTextMaps reads this list itself.
    m_FolderSubjects.clear();
    CTheDocument& doc = *GetDocument();
    if (doc.IsOpen() && !m_Group.empty()) {
        const std::string folder = doc.Subjects().GetGroupFolder(m_Group);
        if (!folder.empty())
            m_FolderSubjects = ToVector(doc.Subjects().GetFolderSubjects(folder));
    }
    // The initials are the class's own: made again for another class.
    if (m_Via->GetSelectedKey() == ViaInitials)
        BuildTextMaps(false);
    else if (!m_MapsStale)
        m_Finder->SetFirst(m_FolderSubjects);
}

// The finder is replaced instead of emptied, because the pick list's items share the old one and
// go on reading their texts from it.
void CGroupNamesDataView::BuildTextMaps(bool people)
{
    // Made when the pick list needs them, or once the mode is shown and idle;
    // the texts of the whole job do not depend on the group, so another
    // group only says which come first. The people and their shown texts
    // are kept through another choice of what is searched.
    m_Finder = std::make_shared<PrefixFinder>();
    if (people) {
        m_People.reset();
        m_Unshown.clear();
    }
    m_MapsStale = true;
    MakeTextMapsWhenIdle();
}

void CGroupNamesDataView::SetActive(bool active)
{
    m_Active = active;
    MakeTextMapsWhenIdle();
}

void CGroupNamesDataView::MakeTextMapsWhenIdle()
{
    // The queued flag keeps a series of changes down to one pending call.
    if (!m_Active || !m_MapsStale || m_MapsQueued)
        return;
    m_MapsQueued = true;
    // With the view as its context, Qt drops the call if the view is destroyed first. The
    // conditions are tested again because they may change while it waits; if they fail, the texts
    // stay stale for the next search or request.
    QTimer::singleShot(0, this, [this] {
        m_MapsQueued = false;
        // Within a run of subject changes they would be made again at its end.
        if (m_Active && !m_CandidatesRun.IsInRun() && GetDocument()->IsOpen())
            MakeTextMaps();
    });
}

void CGroupNamesDataView::MakeTextMaps()
{
    if (!m_MapsStale)
        return;
    // Cleared before the early returns below: without a usable choice the new empty finder is the
    // valid result and is not made again for each search.
    m_MapsStale = false;
    m_Finder = std::make_shared<PrefixFinder>();
    const std::int32_t key = m_Via->GetSelectedKey();
    if (key < 0 || !GetDocument()->IsOpen())
        return;
    std::unique_ptr<CItemText> maker;
    if (key == ViaName)
        maker = std::make_unique<CItemTextName>();
    else if (key == ViaInitials)
        maker = std::make_unique<CItemTextInitials>();
    else if (std::size_t(key - ViaFirstField) < m_Fields.GetCount())
        maker =
            std::make_unique<CItemTextField>(m_Fields.GetAt(std::size_t(key - ViaFirstField)).id);
    // No entry matches the key, so the finder stays empty and searches find nothing.
    if (!maker)
        return;
    maker->Prepare(*GetDocument(), m_FolderSubjects);
    // The people and their shown texts are the same whatever is searched:
    // made again when the job's people changed, or when they are found to
    // differ from the list (a change within a run of changes).
    const CItemsList& list = GetDocument()->Subjects().GetSubjectsList();
    // Kept people are tried first. If they no longer match the list they are made again from it,
    // and the second pass then runs against the same list.
    if (!m_People || !AddTexts(*m_Finder, m_People, m_Unshown, list, *maker, m_FolderSubjects)) {
        MakePeople();
        AddTexts(*m_Finder, m_People, m_Unshown, list, *maker, m_FolderSubjects);
    }
    m_Finder->SetFirst(m_FolderSubjects);
}

// Makes the ids and shown texts in list order. A subject without a shown text still takes its
// place with an empty one, so both vectors and the list share one index.
void CGroupNamesDataView::MakePeople()
{
    const JobSubjects& subjects = GetDocument()->Subjects();
    const CItemsList& list = subjects.GetSubjectsList();
    std::vector<std::string> ids;
    std::vector<std::string> shown;
    ids.reserve(std::size_t(list.GetCount()));
    shown.reserve(std::size_t(list.GetCount()));
    m_Unshown.clear();
    // The whole job, in its stored order.
    for (ListPosition pos = list.Begin(0); pos.valid; pos = list.Next(pos)) {
        const SubjectRecord& subject = list.GetAt(pos);
        try {
            shown.push_back(TagOf(subjects, subject));
        } catch (const std::exception&) {
            // A subject whose shown text cannot be made is not offered.
            shown.emplace_back();
            // The size before the id is added is this subject's own index; AddTexts relies on
            // these being in rising order.
            m_Unshown.push_back(ids.size());
        }
        ids.push_back(subject.id);
    }
    m_People = std::make_shared<const PrefixFinder::People>(std::move(ids), std::move(shown));
}

// The pick list's items: what a key found, read from the finder as they are
// drawn. The class's people, an empty line, then the others.
class CGroupNamesDataView::CFoundItems : public IPickListItems
{
public:
    // The finder is shared, so it lives as long as the items do. The working copy is held by
    // reference and must outlive them.
    CFoundItems(std::shared_ptr<const PrefixFinder> finder, PrefixFinder::Found found,
                const GroupNamesWorkingCopy& copy)
        : m_Finder(std::move(finder)), m_Found(std::move(found)), m_Copy(copy)
    {
    }
    std::size_t GetCount() const override
    {
        // The empty line is counted even when one side is empty. With 2 of the class and 3 others
        // there are 6 items: 0 and 1 are the class, 2 is the line and 3 is the first of the
        // others.
        return m_Found.first.size() + 1 + m_Found.others.size();
    }
    std::string_view GetText(std::size_t index) const override
    {
        const std::size_t item = ItemAt(index);
        return item == kSeparator ? std::string_view() : m_Finder->GetShown(item);
    }
    bool IsGreyed(std::size_t index) const override
    {
        // Looked up at the time of asking, so placing a subject greys it without filling the list
        // again.
        const std::size_t item = ItemAt(index);
        return item != kSeparator && m_Copy.IsPlaced(m_Finder->GetId(item));
    }
    // Empty for the line between the class and the others.
    const std::string& GetId(std::size_t index) const
    {
        static const std::string none;
        const std::size_t item = ItemAt(index);
        return item == kSeparator ? none : m_Finder->GetId(item);
    }
    std::size_t GetFirstCount() const { return m_Found.first.size(); }
    std::size_t GetOthersCount() const { return m_Found.others.size(); }

private:
    // The largest value of the type, which no index of a person can reach.
    static constexpr std::size_t kSeparator = std::numeric_limits<std::size_t>::max();
    std::size_t ItemAt(std::size_t index) const
    {
        const std::size_t first = m_Found.first.size();
        if (index < first)
            return m_Found.first[index];
        return index == first ? kSeparator : m_Found.others[index - first - 1];
    }

    std::shared_ptr<const PrefixFinder> m_Finder;
    PrefixFinder::Found m_Found;
    const GroupNamesWorkingCopy& m_Copy;
};

std::vector<std::string> CGroupNamesDataView::GetPickIds() const
{
    std::vector<std::string> ids;
    if (m_Found)
        for (std::size_t i = 0; i < m_Found->GetCount(); ++i)
            ids.push_back(m_Found->GetId(i));
    return ids;
}

// An index out of range and the empty line both give an empty id, so callers need just one test.
const std::string& CGroupNamesDataView::PickId(std::int32_t index) const
{
    static const std::string none;
    return m_Found && index >= 0 && std::size_t(index) < m_Found->GetCount()
               ? m_Found->GetId(std::size_t(index))
               : none;
}

void CGroupNamesDataView::ClearPickList()
{
    m_Pick->RemoveAllItems();
    m_Found.reset();
}

void CGroupNamesDataView::FillPickList()
{
    const std::string typed = m_Find->text().toStdString();
    ClearPickList();
    // Tested on the folded text, so input that leaves nothing to search for shows an empty list
    // and not the whole job.
    if (FoldForSearch(typed).empty())
        return;
    // A search cannot wait for the idle call; this does nothing if the texts are up to date.
    MakeTextMaps();
    m_Found = std::make_shared<const CFoundItems>(m_Finder, m_Finder->Find(typed), m_Copy);
    m_Pick->SetRedraw(false);
    m_Pick->SetItems(m_Found);
    // A single hit is selected at once, so Enter places it. With nobody from the class, index 0 is
    // the empty line and the one other person is at 1.
    if (m_Found->GetFirstCount() == 1)
        m_Pick->SetSelectionQuietly(0);
    else if (m_Found->GetFirstCount() == 0 && m_Found->GetOthersCount() == 1)
        m_Pick->SetSelectionQuietly(1);
    m_Pick->SetRedraw(true);
}

void CGroupNamesDataView::MovePickSelection(std::int32_t step)
{
    const std::int32_t count = m_Pick->GetCount();
    std::int32_t i = m_Pick->GetSelection();
    // With nothing selected the search starts just outside the list, so Down begins at the first
    // item and Up at the last.
    if (i < 0)
        i = step > 0 ? -1 : count;
    // The empty line is stepped over: with 2 of the class, Down from 1 passes 2 and stops at 3. At
    // either end the selection stays where it is.
    for (i += step; i >= 0 && i < count; i += step)
        if (!PickId(i).empty()) {
            m_Pick->SetSelection(i);
            m_Pick->EnsureVisible(i);
            return;
        }
}

void CGroupNamesDataView::PlaceSelection()
{
    const std::int32_t i = m_Pick->GetSelection();
    // Taken as a copy, since PlaceSubject clears the pick list and may thereby free the items that
    // own the id.
    const std::string subject = PickId(i);
    if (subject.empty()) {
        Beep();
        return;
    }
    PlaceSubject(subject);
}

void CGroupNamesDataView::PlaceSubject(const std::string& subject)
{
    const std::int32_t r = FocusRowIndex();
    // The position comes from the names grid, so it means something only if that grid shows the
    // focused row.
    if (r < 0 || r >= m_Copy.GetRowCount() || r != m_ShownRow)
        return;
    std::int32_t line = FocusPositionLine();
    // Without a focused line the subject goes to the last line, the empty one at the end.
    if (line < 1)
        line = m_Names->GetRowCount(true) - 1;
    const std::int32_t p = line - 1;
    const bool added = p >= m_Copy.GetEntryCount(r);
    // Copied before the entry is overwritten; the former subject is needed below to redraw its
    // other places.
    const GroupNameEntry old =
        p < m_Copy.GetEntryCount(r) ? m_Copy.GetEntry(r, p) : GroupNameEntry();
    GroupNameEntry entry;
    entry.kind = GroupNameEntry::Subject;
    entry.subject = CObjectID(subject);
    m_Copy.SetEntry(r, p, entry);
    if (added) {
        m_Filling = true;
        // Turns the empty line at the end into a real one by setting the count that already
        // includes it.
        m_Names->SetRowCount(m_Names->GetRowCount(true));
        m_Filling = false;
        ShowCount(r);
    }
    ShowPosition(p);
    // A subject now placed twice turns red in its other places as well, and the one it replaced
    // may lose its red where it is still listed.
    RedrawSubject(subject);
    if (old.kind == GroupNameEntry::Subject)
        RedrawSubject(old.subject.Text());
    // A second placing is allowed; the sound and the red text merely point it out.
    if (m_Copy.PlacedCount(subject) > 1)
        Beep();
    // Moves on to the next line, so several subjects can be placed one after another from the Find
    // box.
    FocusPosition(p + 1);
    m_Find->clear();
    ClearPickList();
    m_Find->setFocus();
}

void CGroupNamesDataView::OnBarcode(const std::string& text)
{
    // The pick list is enabled only while a row is shown, so this also makes sure that there is a
    // row to place into.
    if (!m_Active || !m_Pick->isEnabled())
        return;
    const SharedStringVector found = GetDocument()->Subjects().FindSubjectsByUniqueValue(text);
    // The value must lead to exactly one subject; none or several give the sound and change
    // nothing.
    if (found.GetCount() != 1) {
        if (m_BarcodeBeep)
            m_BarcodeBeep();
        return;
    }
    const std::string subject = found.GetAt(0);
    PlaceSubject(subject);
    // Sent after placing, so listeners that react to the selection find the subject already in the
    // working copy.
    if (!subject.empty())
        GetDocument()->FireDocumentEvent(ItemSelectEvent(0, subject));
}

bool CGroupNamesDataView::eventFilter(QObject* watched, QEvent* event)
{
    // A key the Find box acts on with Ctrl, Alt or Meta is the box's.
    if (watched == m_Find && event->type() == QEvent::KeyPress &&
        !IsModifiedLineEditKey(*static_cast<QKeyEvent*>(event))) {
        // Focus stays in the Find box while these keys work the pick list. Returning true keeps
        // them from the box; other keys go on to it.
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            PlaceSelection();
            return true;
        case Qt::Key_Down:
            MovePickSelection(1);
            return true;
        case Qt::Key_Up:
            MovePickSelection(-1);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CGroupNamesDataView::OnPickListNotify(CPickListCtrl&, std::int32_t, std::int32_t code)
{
    if (code == PLN_DBLCLK)
        PlaceSelection();
}

void CGroupNamesDataView::OnMenuListNotify(CMenuListCtrl&, std::int32_t, std::int32_t code)
{
    if (code != MLN_SELCHANGE)
        return;
    // The field's id is remembered beside the key, so FillVia can find the choice again when the
    // fields have changed.
    m_ViaChoice = m_Via->GetSelectedKey();
    if (m_ViaChoice >= ViaFirstField &&
        std::size_t(m_ViaChoice - ViaFirstField) < m_Fields.GetCount())
        m_ViaField = m_Fields.GetAt(std::size_t(m_ViaChoice - ViaFirstField)).id;
    // The shown texts do not depend on what is searched, so the people are kept, and the typed
    // text is looked up again at once.
    BuildTextMaps(false);
    FillPickList();
}

// --- events -----------------------------------------------------------------------

std::int32_t CGroupNamesDataView::OnEvent(EventSource*, const Event& event)
{
    // Events that the run takes care of end here. When a run is over the callback refreshes once,
    // and the exchange hands over the remembered wish for the pick list and resets it.
    if (m_CandidatesRun.Follow(event,
                               [this] { RefreshCandidates(std::exchange(m_HeldPickList, false)); }))
        return 0;
    // FileFreezeEvent and PrePrintEvent write pending edits to the job, so code that reads the
    // group's names afterwards finds them there.
    Dispatch<FileNewEvent, FileOpenEvent, FileClosingEvent, FileFreezeEvent, PrePrintEvent,
             RemoveGroupEvent, GroupNameMultipleBeginEvent, GroupNameMultipleEndEvent, AddItemEvent,
             RemoveItemEvent, ChangeItemEvent, DetailItemsFieldsChangedEvent, BCSubjectEvent>(
        event,
        [this](const FileNewEvent&) {
            FillVia();
            m_Via->setEnabled(true);
        },
        [this](const FileOpenEvent&) {
            FillVia();
            m_Via->setEnabled(true);
        },
        [this](const FileClosingEvent&) { Reset(); },
        [this](const FileFreezeEvent&) { CommitNames(); },
        [this](const PrePrintEvent&) { CommitNames(); },
        [this](const RemoveGroupEvent& e) {
            // A group removed while it is set aside must not be selected again when the import
            // ends.
            if (e.m_Group == m_GroupBeforeImport)
                m_GroupBeforeImport.clear();
            if (e.m_Group == m_Group) {
                // Cleared before the reload, and without a commit, since the group that the edits
                // belonged to is gone.
                m_Group.clear();
                m_Folder.clear();
                Reload();
            }
        },
        [this](const GroupNameMultipleBeginEvent&) {
            // The import starts from what was typed here; the group is set
            // aside while the import changes the names under it.
            CommitNames();
            // Remembered after the commit, which needs m_Group, and before it is cleared; the end
            // event takes it from here.
            m_GroupBeforeImport = m_Group;
            m_Group.clear();
            m_Folder.clear();
            Reload();
        },
        [this](const GroupNameMultipleEndEvent&) {
            // The group comes back with the names the import placed.
            const std::string group = std::exchange(m_GroupBeforeImport, std::string());
            // m_Group is empty at this point, so the commit inside SelectGroup writes nothing over
            // the imported names.
            if (!group.empty() && GetDocument()->GetGroupsList().HasGroup(group))
                SelectGroup(group);
        },
        [this](const AddItemEvent&) { RefreshCandidates(true); },
        [this](const RemoveItemEvent& e) {
            // The subject may be on screen in the names grid, so its lines are redrawn apart from
            // the panel's lists.
            RedrawSubject(e.m_Subject);
            RefreshCandidates(true);
        },
        [this](const ChangeItemEvent& e) {
            RedrawSubject(e.m_Subject);
            RefreshCandidates(true);
        },
        [this](const DetailItemsFieldsChangedEvent&) { FillVia(); },
        [this](const BCSubjectEvent& e) { OnBarcode(e.m_Text); });
    return 0;
}
