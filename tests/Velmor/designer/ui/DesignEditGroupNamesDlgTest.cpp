// The group names editors worked as a user does: opened on an object,
// changed, ended with OK or Cancel; and opened by the designer when a names
// object is made or edited.
#include "Velmor/designer/ui/DesignEditGroupNamesDlg.h"

#include "DesignerWindow.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/shell/ShellResources.h"
#include "GroupNamesFixture.h"
#include "engine/EngineObject.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace mzrImage;
using S = IGroupNamesSettings;
using Dlg = CDesignEditGroupNamesDlg;

namespace {

// What the object holds, to compare before and after.
struct Snapshot
{
    FontSpec label, names;
    COLORREF labelColor, namesColor;
    std::vector<std::int32_t> settings;
    std::int32_t rows;
    // The defaulted comparison goes through the fields one by one, so a field added here is
    // compared without more work, but it means nothing until Take fills it as well.
    bool operator==(const Snapshot&) const = default;
};

// Reads the object through its public interface only; the flag picks the label (false) or the
// names (true). The checks are EXPECT because ASSERT returns without a value and so can't stand in
// a function that returns one.
Snapshot Take(S* object)
{
    Snapshot s;
    EXPECT_EQ(object->GetFont(false, &s.label), S_OK);
    EXPECT_EQ(object->GetFont(true, &s.names), S_OK);
    s.labelColor = object->GetColor(false);
    s.namesColor = object->GetColor(true);
    // A setting's number is its place in the vector, which is why a test can compare the whole
    // vector with a plain list of numbers.
    for (int i = 0; i < S::SettingCount; ++i)
        s.settings.push_back(object->GetSetting(S::Setting(i)));
    s.rows = object->GetRowCount();
    return s;
}

// Works the next editor that opens; the editor must be ended by work.
void WhenOpen(std::function<void(Dlg&)> work)
{
    // The zero timer fires once an event loop runs, and that is the modal loop of the editor
    // itself. So this must be called before the call that opens the editor, which returns only
    // after the editor has ended. The function is captured by copy because the caller's temporary
    // is gone by then; what that function refers to must still live when the editor opens.
    QTimer::singleShot(0, [work] {
        // The cast gives null both when no modal window is open and when the open one is of
        // another class, so one check covers both.
        auto* dialog = dynamic_cast<Dlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        work(*dialog);
        // Reached with the editor still open when work forgot to end it, or when a failed ASSERT
        // in work returned early. Rejecting it ends the modal loop, so the test fails instead of
        // hanging.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the editor was left open";
            dialog->reject();
        }
    });
}

// Gives null when the form has no such list; the columns test relies on this to show that a
// control is absent.
QComboBox* List(Dlg& d, int id)
{
    return d.Item<QComboBox>(id);
}
// Asking for the common button class lets one helper serve check boxes and radio buttons. The
// result is used unchecked, so the id must exist on the form that is open.
bool Checked(Dlg& d, int id)
{
    return d.Item<QAbstractButton>(id)->isChecked();
}

} // namespace

TEST(GroupNamesEditor, OpensWithTheObjectsValuesAndOkWritesEveryGroup)
{
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    WhenOpen([&](Dlg& d) {
        EXPECT_FALSE(d.IsColumns());
        EXPECT_EQ(List(d, Dlg::IDC_LABEL_FACE)->currentText(), "Liberation Serif");
        EXPECT_EQ(List(d, Dlg::IDC_NAMES_FACE)->currentText(), "Liberation Sans");
        EXPECT_GT(List(d, Dlg::IDC_NAMES_FACE)->count(), 0);
        EXPECT_TRUE(Checked(d, Dlg::IDC_LABEL_BOLD) && !Checked(d, Dlg::IDC_LABEL_ITALIC) &&
                    Checked(d, Dlg::IDC_LABEL_UNDERLINE));
        EXPECT_TRUE(!Checked(d, Dlg::IDC_NAMES_BOLD) && Checked(d, Dlg::IDC_NAMES_ITALIC) &&
                    !Checked(d, Dlg::IDC_NAMES_UNDERLINE));
        EXPECT_FALSE(Checked(d, Dlg::IDC_SAME_FACE));
        EXPECT_FALSE(Checked(d, Dlg::IDC_SAME_COLOR));
        // A COLORREF keeps red in its lowest byte, so 0x0000FF is red for the label and 0x00FF00
        // is green for the names.
        EXPECT_EQ(d.LabelColor().GetColour(), 0x0000FFu);
        EXPECT_EQ(d.NamesColor().GetColour(), 0x00FF00u);
        EXPECT_EQ(d.Item<QLineEdit>(Dlg::IDC_SIZE)->text(), "14");
        EXPECT_TRUE(Checked(d, Dlg::IDC_SCALE_BOTH));
        EXPECT_EQ(d.Item<QLineEdit>(Dlg::IDC_FIRST_GAP)->text(), "20");
        EXPECT_EQ(d.Item<QLineEdit>(Dlg::IDC_SECOND_GAP)->text(), "30");
        EXPECT_TRUE(Checked(d, Dlg::IDC_ALIGN_ON));
        EXPECT_TRUE(List(d, Dlg::IDC_ALIGNMENT)->isEnabled());
        EXPECT_EQ(List(d, Dlg::IDC_ALIGNMENT)->currentIndex(), 3);
        EXPECT_EQ(List(d, Dlg::IDC_VERTICAL)->currentIndex(), 2);
        EXPECT_EQ(List(d, Dlg::IDC_LABELS_ALIGN)->currentIndex(), 1);
        EXPECT_EQ(List(d, Dlg::IDC_NAMES_ALIGN)->currentIndex(), 2);
        // The sample shows the sample rows from the start.
        EXPECT_EQ(d.WorkingCopy()->GetRowCount(), 4);

        // From here each group of controls gets a value different from the one it opened with, so
        // a group that OK failed to write would show up in the comparison at the end.
        List(d, Dlg::IDC_LABEL_FACE)->setEditText("DejaVu Sans");
        List(d, Dlg::IDC_NAMES_FACE)->setEditText("DejaVu Serif");
        // A click toggles. The label opened bold and underlined, so it ends only underlined; the
        // names opened italic, so the next click leaves them italic and underlined.
        d.Item<QAbstractButton>(Dlg::IDC_LABEL_BOLD)->click();
        d.Item<QAbstractButton>(Dlg::IDC_NAMES_UNDERLINE)->click();
        d.LabelColor().OnPopupAccept(0x123456);
        d.NamesColor().OnPopupAccept(0x654321);
        d.Item<QLineEdit>(Dlg::IDC_SIZE)->setText("9.5");
        d.Item<QRadioButton>(Dlg::IDC_SCALE_NAMES)->click();
        d.Item<QLineEdit>(Dlg::IDC_FIRST_GAP)->setText("4");
        // Counts on the first button of the spin control being the one that steps up: the 4 just
        // typed becomes 5, the value expected below in the working copy and, after OK, in the
        // object.
        d.Item<QWidget>(Dlg::IDC_FIRST_GAP_SPIN)->findChildren<QAbstractButton*>().front()->click();
        d.Item<QLineEdit>(Dlg::IDC_SECOND_GAP)->setText("1200");
        // Switching alignment off disables the list but must not drop its value. The index 1 set
        // two lines further on is still written by OK, next to the switch itself as 0.
        d.Item<QAbstractButton>(Dlg::IDC_ALIGN_ON)->click();
        EXPECT_FALSE(List(d, Dlg::IDC_ALIGNMENT)->isEnabled());
        List(d, Dlg::IDC_ALIGNMENT)->setCurrentIndex(1);
        List(d, Dlg::IDC_VERTICAL)->setCurrentIndex(0);
        List(d, Dlg::IDC_LABELS_ALIGN)->setCurrentIndex(2);
        List(d, Dlg::IDC_NAMES_ALIGN)->setCurrentIndex(0);
        // The sample follows; the object waits for OK.
        EXPECT_EQ(d.WorkingCopy()->GetSetting(S::FirstGap), 5);
        // The edits go to a separate working copy, so the object still has its old gap of 20 while
        // the editor shows 5. This is also why Cancel has nothing to restore.
        EXPECT_EQ(rows->GetSetting(S::FirstGap), 20);
        d.accept();
    });
    // The call blocks while the queued function works the editor, so everything below sees the
    // final state.
    EXPECT_EQ(Dlg::Edit(rows.get()), S_OK);

    const Snapshot after = Take(rows.get());
    // There is one size field for both fonts, so 9.5 must arrive in the label as well as in the
    // names.
    EXPECT_EQ(after.label, (FontSpec{u"DejaVu Sans", 9.5, false, false, true}));
    EXPECT_EQ(after.names, (FontSpec{u"DejaVu Serif", 9.5, false, true, true}));
    EXPECT_EQ(after.labelColor, 0x123456u);
    EXPECT_EQ(after.namesColor, 0x654321u);
    // In setting order: the 5 is the typed 4 plus one spin, 1200 the second gap, 1 the alignment
    // chosen while its list was disabled, and 2 the alignment of the labels.
    EXPECT_EQ(after.settings, (std::vector<std::int32_t>{0, 5, 1200, 0, 1, 0, 2, 0}));
    EXPECT_EQ(after.rows, 4);
}

TEST(GroupNamesEditor, CancelAfterChangesLeavesTheObjectAsItWas)
{
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    const Snapshot before = Take(rows.get());
    WhenOpen([&](Dlg& d) {
        List(d, Dlg::IDC_LABEL_FACE)->setEditText("DejaVu Sans");
        d.LabelColor().OnPopupAccept(0x123456);
        d.Item<QLineEdit>(Dlg::IDC_SIZE)->setText("30");
        d.Item<QLineEdit>(Dlg::IDC_FIRST_GAP)->setText("7");
        List(d, Dlg::IDC_VERTICAL)->setCurrentIndex(0);
        // Shows that a change really reached the working copy. Without it the comparison after
        // Cancel could pass just because the editor ignored the input.
        EXPECT_EQ(d.WorkingCopy()->GetSetting(S::Vertical), 0);
        d.reject();
    });
    // S_FALSE is a success code, so a caller has to compare with S_OK to tell OK from Cancel; a
    // plain test for success would take both.
    EXPECT_EQ(Dlg::Edit(rows.get()), S_FALSE);
    EXPECT_EQ(Take(rows.get()), before);
}

TEST(GroupNamesEditor, RefusedValuesKeepTheEditorOpenAndTheObjectUntouched)
{
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    const Snapshot before = Take(rows.get());
    WhenOpen([&](Dlg& d) {
        // Each entry spoils one field: an empty typeface for the names or the label, a size of
        // zero, a negative gap.
        const std::function<void()> refused[] = {
            [&] { List(d, Dlg::IDC_NAMES_FACE)->setEditText(""); },
            [&] { List(d, Dlg::IDC_LABEL_FACE)->setEditText(""); },
            [&] { d.Item<QLineEdit>(Dlg::IDC_SIZE)->setText("0"); },
            [&] { d.Item<QLineEdit>(Dlg::IDC_SECOND_GAP)->setText("-4"); },
        };
        for (const auto& refuse : refused) {
            // All four fields are set to acceptable values before one is spoiled, so a refusal can
            // only come from the field under test and not from the pass before.
            List(d, Dlg::IDC_LABEL_FACE)->setEditText("DejaVu Sans");
            List(d, Dlg::IDC_NAMES_FACE)->setEditText("DejaVu Sans");
            d.Item<QLineEdit>(Dlg::IDC_SIZE)->setText("12");
            d.Item<QLineEdit>(Dlg::IDC_SECOND_GAP)->setText("3");
            refuse();
            d.accept();
            // A refused OK must neither hide the editor nor leave an accepted result, and the next
            // pass needs the editor still open.
            EXPECT_TRUE(d.isVisible());
            EXPECT_NE(d.result(), QDialog::Accepted);
        }
        // Ends the editor after the last refusal; otherwise WhenOpen would report it as left open.
        d.reject();
    });
    EXPECT_EQ(Dlg::Edit(rows.get()), S_FALSE);
    EXPECT_EQ(Take(rows.get()), before);
}

TEST(GroupNamesEditor, SameTypefaceAndColorFollowAndTheSizeSpins)
{
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    WhenOpen([&](Dlg& d) {
        QComboBox* label = List(d, Dlg::IDC_LABEL_FACE);
        QComboBox* names = List(d, Dlg::IDC_NAMES_FACE);
        // Switching the option on takes the typeface from the label to the names: both now read
        // "Liberation Serif".
        d.Item<QAbstractButton>(Dlg::IDC_SAME_FACE)->click();
        EXPECT_EQ(names->currentText(), "Liberation Serif");
        // Every keystroke in one list shows in the other.
        label->setEditText("");
        for (QChar c : QStringLiteral("Ab")) {
            // The key goes straight to the inner line edit, where typing lands in an editable
            // list. It carries only text and no key code, which is enough to insert the character.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(label->lineEdit(), &key);
            EXPECT_EQ(names->currentText(), label->currentText());
        }
        EXPECT_EQ(names->currentText(), "Ab");

        // Switching on copies the label's red to the names. The colour picked next on the names'
        // side must then travel back to the label, so the link works in both directions.
        d.Item<QAbstractButton>(Dlg::IDC_SAME_COLOR)->click();
        EXPECT_EQ(d.NamesColor().GetColour(), 0x0000FFu);
        d.NamesColor().OnPopupAccept(0x00AA00);
        EXPECT_EQ(d.LabelColor().GetColour(), 0x00AA00u);

        QLineEdit* size = d.Item<QLineEdit>(Dlg::IDC_SIZE);
        // A step goes to the next whole number rather than adding one: 10.5 up gives 11, not 11.5.
        // The Down key on the field then steps from 11 to 10.
        size->setText("10.5");
        d.SpinSize(1);
        EXPECT_EQ(size->text(), "11");
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(size, &down);
        EXPECT_EQ(size->text(), "10");
        // The lower end is special. One step down from 1 gives 0.1, as 0 is a size the editor
        // refuses, and the step up from 0.1 returns to 1 rather than to 1.1.
        size->setText("1");
        d.SpinSize(-1);
        EXPECT_EQ(size->text(), "0.1");
        d.SpinSize(1);
        EXPECT_EQ(size->text(), "1");
        d.reject();
    });
    EXPECT_EQ(Dlg::Edit(rows.get()), S_FALSE);
}

TEST(GroupNamesEditor, ColumnsFormHasNoNamesAlignmentAndWritesTheColumnAlignment)
{
    const auto columns = GroupNamesFixture<IGroupNamesColumns>(CLSID_GroupNamesColumns);
    WhenOpen([&](Dlg& d) {
        EXPECT_TRUE(d.IsColumns());
        // The form carries its template id as object name, which tells the two layouts apart.
        EXPECT_EQ(d.objectName(), QString::number(Dlg::IDD_COLUMNS));
        EXPECT_FALSE(List(d, Dlg::IDC_NAMES_ALIGN));
        QStringList captions;
        for (const QLabel* label : d.findChildren<QLabel*>())
            captions.append(label->text());
        EXPECT_TRUE(captions.contains("Column alignment:"));
        EXPECT_TRUE(captions.contains("Column-Column horizontal extra gap:"));
        List(d, Dlg::IDC_LABELS_ALIGN)->setCurrentIndex(2);
        d.Item<QLineEdit>(Dlg::IDC_FIRST_GAP)->setText("40");
        d.accept();
    });
    // Opened through the columns editor's own entry, while WhenOpen casts to the common class; the
    // window must therefore be of that class or derived from it.
    EXPECT_EQ(CDesignEditGroupNamesVerticalDlg::Edit(columns.get()), S_OK);
    EXPECT_EQ(columns->GetSetting(S::LabelsAlign), 2);
    EXPECT_EQ(columns->GetSetting(S::FirstGap), 40);
    // This form has no list for the names alignment, so OK must leave the object's value alone
    // instead of writing a default.
    EXPECT_EQ(columns->GetSetting(S::NamesAlign), 2);
    EXPECT_EQ(columns->GetRowCount(), 4);
}

TEST(GroupNamesEditor, ObjectThatCannotBeCopiedOpensNoEditor)
{
    const auto rows = GroupNamesFixture<IGroupNames>(CLSID_GroupNamesRows);
    // While this object lives, Clone reports lack of memory. The working copy is a clone made
    // before the window opens, so Edit returns that very error. No WhenOpen is queued, because no
    // editor may appear.
    ForcedResult refuse(IImage::iid, IImage::MethodClone, E_OUTOFMEMORY);
    EXPECT_EQ(Dlg::Edit(rows.get()), E_OUTOFMEMORY);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

namespace {

class DesignNames : public NewDesignWindow
{
protected:
    ComPtr<ICompositeDocument> Page() { return m_Frame->GetTemplate()->GetComposite(true); }
    // Picks the insert tool and drags a rectangle from 20%, 20% to 60%, 50% of the page. The
    // editor opens within this call, so WhenOpen has to be queued first.
    void Insert(UINT command)
    {
        ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, command));
        const QPoint a = PagePoint(0.2, 0.2), b = PagePoint(0.6, 0.5);
        Mouse(QEvent::MouseButtonPress, a);
        Mouse(QEvent::MouseMove, b);
        Mouse(QEvent::MouseButtonRelease, b);
    }
};

} // namespace

TEST_F(DesignNames, NewNamesObjectIsSetUpInItsEditorAndCancelMakesNone)
{
    for (UINT command : {ID_INSERT_NAMES, ID_INSERT_VERTICAL_NAMES}) {
        SCOPED_TRACE(command);
        // The page isn't emptied between rounds: it holds no object in the first and one in the
        // second.
        const std::int32_t before = Page()->GetCount();
        WhenOpen([](Dlg& d) { d.reject(); });
        Insert(command);
        EXPECT_EQ(Page()->GetCount(), before);
        // Cancel also puts the tool away, so the second insertion has to run the command again.
        EXPECT_EQ(m_Frame->GetView()->GetTool(), CDesignImageView::ToolNone);

        WhenOpen([command](Dlg& d) {
            EXPECT_EQ(d.IsColumns(), command == ID_INSERT_VERTICAL_NAMES);
            d.Item<QLineEdit>(Dlg::IDC_FIRST_GAP)->setText("15");
            d.accept();
        });
        Insert(command);
        ASSERT_EQ(Page()->GetCount(), before + 1);
        // A new object goes on top, so its index equals the former count. The count is checked
        // with ASSERT just before, since this index would otherwise not exist.
        const ComPtr<IImage> object = Page()->GetItemObject(Variant::FromI4(before));
        ComPtr<S> made;
        // Each kind is reached through its own interface; both lead to the shared settings
        // interface, so one set of checks serves both.
        if (command == ID_INSERT_NAMES)
            made = object.query<IGroupNames>().get();
        else
            made = object.query<IGroupNamesColumns>().get();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetSetting(S::FirstGap), 15);
        EXPECT_EQ(made->GetRowCount(), 4);
        // Nothing is selected by the test itself, yet the attributes command must be available for
        // the object just made.
        ui::CCmdUI attributes(ID_OBJECT_ATTRIBUTES);
        ui::UpdateCommandUI(*m_Frame, attributes);
        EXPECT_TRUE(attributes.IsEnabled());
    }
}

TEST_F(DesignNames, EditingANamesObjectReplacesItOnOkAsOneUndoStep)
{
    WhenOpen([](Dlg& d) { d.accept(); });
    Insert(ID_INSERT_NAMES);
    ASSERT_EQ(Page()->GetCount(), 1);
    // Holding a reference keeps the original alive after it is replaced. Its address can't be
    // reused by the edited copy, and its settings can still be read further down.
    const ComPtr<IImage> original = Page()->GetItemObject(Variant::FromI4(0));
    // Inserting has already marked the template as modified; clearing that lets the later checks
    // speak for the edit alone.
    m_Frame->GetTemplate()->SetModified(false);
    ui::CCmdUI attributes(ID_OBJECT_ATTRIBUTES);
    ui::UpdateCommandUI(*m_Frame, attributes);
    EXPECT_TRUE(attributes.IsEnabled());

    // Cancel: the same object, unchanged, and nothing to undo.
    WhenOpen([](Dlg& d) {
        d.Item<QLineEdit>(Dlg::IDC_FIRST_GAP)->setText("99");
        d.reject();
    });
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_OBJECT_ATTRIBUTES));
    EXPECT_TRUE(SameObject(Page()->GetItemObject(Variant::FromI4(0)), original));
    EXPECT_EQ(original.as<IGroupNames>()->GetSetting(S::FirstGap), 0);
    EXPECT_FALSE(m_Frame->GetTemplate()->IsModified());

    // OK: an edited copy takes its place; one undo brings the original back.
    WhenOpen([](Dlg& d) {
        d.Item<QLineEdit>(Dlg::IDC_FIRST_GAP)->setText("99");
        d.accept();
    });
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_OBJECT_ATTRIBUTES));
    const ComPtr<IImage> edited = Page()->GetItemObject(Variant::FromI4(0));
    EXPECT_FALSE(SameObject(edited, original));
    EXPECT_EQ(edited.as<IGroupNames>()->GetSetting(S::FirstGap), 99);
    // OK must not write into the original, because undo depends on its old value of 0.
    EXPECT_EQ(original.as<IGroupNames>()->GetSetting(S::FirstGap), 0);
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    // The count stays 1: the undo took back the replacement only, not the insertion before it.
    ASSERT_EQ(Page()->GetCount(), 1);
    EXPECT_EQ(Page()->GetItemObject(Variant::FromI4(0)).as<IGroupNames>()->GetSetting(S::FirstGap),
              0);
}
