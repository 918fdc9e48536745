// The effects dialog on a set of effects, and the designer's effects
// commands (Set, Copy, Paste) on a page, each change one undo step.
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignEffectsDlg.h"
#include "Velmor/designer/ui/DesignFrame.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/shell/ShellResources.h"

#include "DesignTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mzrImage;

namespace {

template <class T>
T* Control(QWidget& page, int id)
{
    // Controls are found by object name, which is the decimal form of their id. The result is null
    // both when the id is absent and when the widget is of another type than T.
    return page.findChild<T*>(QString::number(id));
}

void CountApply(void* context)
{
    // The context has to be the address of an int that outlives the dialog, as the callback can
    // run with any change.
    ++*static_cast<int*>(context);
}

// Works the next modal dialog, the effects dialog, then ends it.
void WithNextEffectsDialog(std::function<void(CDesignEffectsDlg&)> work, bool ok)
{
    // Call this before the code that opens the dialog. That code blocks in the dialog's event
    // loop, and the zero timer fires from inside that loop. The lambda holds copies of work and ok
    // because this function has returned by then.
    QTimer::singleShot(0, [work, ok] {
        auto* dialog = dynamic_cast<CDesignEffectsDlg*>(QApplication::activeModalWidget());
        // The assertion leaves only the lambda, and keeps work from being handed a null dialog.
        ASSERT_TRUE(dialog);
        work(*dialog);
        ok ? dialog->accept() : dialog->reject();
    });
}

} // namespace

TEST(DesignEffectsDlg, PagesShowTheRecordsAndWriteEachChange)
{
    CDesignEffects set(FrameSize(UnitInch, 4, 2));
    set.dropShadow.opacity = 0.8f;
    int applied = 0;
    // The dialog works on set itself, not on a copy, which is why the checks below read the
    // records right after a change and without OK.
    CDesignEffectsDlg dialog(set, nullptr, &CountApply, &applied);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Effects"));
    ASSERT_EQ(dialog.GetPageCount(), 4);
    const QString titles[] = {"Drop shadow", "Outer glow", "Inner glow", "Outine"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog.GetPage(i).GetTitle(), titles[i]);
    // Only the page shown is read.
    EXPECT_TRUE(dialog.GetPage(0).IsInitialised());
    EXPECT_FALSE(dialog.GetPage(1).IsInitialised());

    QWidget& page = dialog.GetPage(0);
    auto* on = Control<QCheckBox>(page, IDC_EFFECT_ON);
    auto* opacity = Control<CSliderButton>(page, IDC_EFFECT_OPACITY);
    auto* angle = Control<CSliderButton>(page, IDC_EFFECT_ANGLE);
    auto* distance = Control<CSliderButton>(page, IDC_EFFECT_DISTANCE);
    auto* size = Control<CSliderButton>(page, IDC_EFFECT_SIZE);
    auto* units = Control<CMenuListCtrl>(page, IDC_EFFECT_UNITS);
    auto* colour = Control<CColourPicker>(page, IDC_EFFECT_COLOR);
    // Each control is dereferenced below, so one that is missing stops the test here.
    ASSERT_TRUE(on && opacity && angle && distance && size && units && colour);
    // Fields show scaled values: opacity 0.8 as 80 percent, the stored angle of -0.125 turns as
    // -45 degrees, lengths in hundredths of the unit. The distance limit of 400 equals the page's
    // 4 inch width in hundredths, and the size limit is a tenth of that.
    EXPECT_EQ(opacity->text(), QStringLiteral("80%"));
    EXPECT_EQ(angle->text(), QString::fromUtf8("-45\u00B0"));
    EXPECT_EQ(distance->text(), QStringLiteral("15"));
    EXPECT_EQ(distance->GetMaximum(), 400);
    EXPECT_EQ(size->GetMaximum(), 40);
    EXPECT_EQ(units->GetSelectedKey(), UnitInch);
    EXPECT_EQ(units->GetCount(), 2);
    // Off: every control but the box is greyed, labels too.
    EXPECT_FALSE(distance->isEnabled());
    EXPECT_FALSE(units->isEnabled());
    for (QLabel* label : page.findChildren<QLabel*>())
        EXPECT_FALSE(label->isEnabled()) << label->text().toStdString();
    // Filling the controls must not count as a change, or opening the dialog would already apply
    // something.
    EXPECT_EQ(applied, 0);

    on->click();
    EXPECT_TRUE(set.dropShadow.on);
    EXPECT_TRUE(distance->isEnabled());
    EXPECT_TRUE(units->isEnabled());
    EXPECT_EQ(applied, 1);

    // An unrelated change keeps the lengths as stored; a typed one is
    // written from the field.
    colour->SetColour(RGB(0, 0, 200));
    // The handler is called directly, with the picker already set to the same colour, so it finds
    // the new value whether it reads the argument or the control.
    dialog.GetPage(0).OnColourPickerNotify(*colour, IDC_EFFECT_COLOR, CPN_SELCHANGE,
                                           RGB(0, 0, 200));
    EXPECT_EQ(set.dropShadow.colour, RGB(0, 0, 200));
    // The field shows 15 while the record holds 0.16. Writing all fields back on a change of
    // colour would turn the distance into 0.15, so a length is written only when its own field was
    // edited.
    EXPECT_EQ(set.dropShadow.distance, 0.16f);
    size->setText(QStringLiteral("20"));
    EXPECT_FLOAT_EQ(set.dropShadow.size, 0.2f);
    EXPECT_EQ(set.dropShadow.distance, 0.16f);
    EXPECT_EQ(set.dropShadow.angle, -0.125f);
    // No number: the value shown when the page opened.
    opacity->setText(QStringLiteral("x"));
    EXPECT_FLOAT_EQ(set.dropShadow.opacity, 0.8f);
    // The tick, the colour, the size and the unreadable opacity make four: an entry that is no
    // number still calls the callback, with the opening value in the record.
    EXPECT_EQ(applied, 4);

    on->click();
    EXPECT_FALSE(set.dropShadow.on);
    EXPECT_FALSE(size->isEnabled());

    dialog.SetActivePage(2);
    EXPECT_TRUE(dialog.GetPage(2).IsInitialised());
    EXPECT_EQ(Control<CSliderButton>(dialog.GetPage(2), IDC_EFFECT_CHOKE)->GetMaximum(), 20);
    // The page for inner glow has no angle, so the lookup gives null.
    EXPECT_EQ(Control<CSliderButton>(dialog.GetPage(2), IDC_EFFECT_ANGLE), nullptr);
}

TEST(DesignEffectsDlg, RelativeEffectKeepsItsUnitListDisabled)
{
    CDesignEffects set(FrameSize(UnitAbstract, 1, 1));
    CDesignEffectsDlg dialog(set, nullptr, nullptr, nullptr);
    // Showing a page reads its record and can already change it: the outline's unit becomes
    // UnitRelative here without any edit, while the outer glow, whose page stays closed, keeps
    // UnitAbstract.
    dialog.SetActivePage(3);
    QWidget& page = dialog.GetPage(3);
    auto* units = Control<CMenuListCtrl>(page, IDC_EFFECT_UNITS);
    EXPECT_EQ(set.outline.unit, UnitRelative);
    EXPECT_EQ(set.outerGlow.unit, UnitAbstract); // its page was not shown
    EXPECT_EQ(units->GetCount(), 1);
    EXPECT_EQ(units->GetItemText(UnitRelative), "relative");
    Control<QCheckBox>(page, IDC_EFFECT_ON)->click();
    EXPECT_TRUE(set.outline.on);
    // Ticking the box enables the page's other controls, but a list with a single unit offers no
    // choice and stays disabled.
    EXPECT_FALSE(units->isEnabled());
    EXPECT_TRUE(Control<CSliderButton>(page, IDC_EFFECT_SIZE)->isEnabled());
    EXPECT_EQ(Control<CSliderButton>(page, IDC_EFFECT_SIZE)->GetMaximum(), 10);
}

TEST(DesignEffectsDlg, EditTellsOkFromCancel)
{
    for (const bool ok : {true, false}) {
        // A fresh set for each pass, since the tick flips the box and the first pass leaves the
        // shadow on.
        CDesignEffects set(FrameSize(UnitInch, 1, 1));
        // Has to be armed first: EditDesignEffects returns only when the dialog has been closed.
        WithNextEffectsDialog(
            [](CDesignEffectsDlg& d) { Control<QCheckBox>(d.GetPage(0), IDC_EFFECT_ON)->click(); },
            ok);
        EXPECT_EQ(EditDesignEffects(set, nullptr, nullptr, nullptr), ok);
        // The record changed either way; Cancel is undone by the caller.
        EXPECT_TRUE(set.dropShadow.on);
    }
}

namespace {

// A designer frame in a real window, showing a page with three plain objects. Tests select objects
// by their index on the page, run commands by id as a menu would, and read the effects back from
// the page itself.
class DesignEffectsCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are global to the process. They are reset both here and in TearDown, so
        // values neither come in from an earlier test nor leak into a later one.
        GetDesignerSettings() = DesignerSettings();
        m_Top = std::make_unique<QWidget>();
        m_Top->resize(900, 600);
        m_Frame = new CDesignFrame(nullptr, DesignGroup);
        m_Frame->CreateChild(m_Top.get(), QRect(0, 0, 900, 600), ModeFrameId(ID_MODE_DESIGNER));
        m_Frame->Activate();
        m_Top->show();
        CDesignTemplate* design = CreateNewDesign(DesignGroup);
        ASSERT_TRUE(design);
        const CompositePtr page = design->GetComposite(true);
        // An object in the abstract unit needs a page in that unit.
        ASSERT_EQ(page.as<IImage>()->SetSize(FrameSize(UnitAbstract, 4, 2)), S_OK);
        // Objects 0 and 1 are placed in relative units, object 2 in the abstract unit. The paste
        // test depends on this split, because copied effects are kept apart by the kind of unit.
        const TMzrFrame frames[] = {TMzrFrame(UnitRelative, 0.2, 0.4, 0.15, 0.3),
                                    TMzrFrame(UnitRelative, 0.5, 0.4, 0.15, 0.3),
                                    TMzrFrame(UnitAbstract, 3.2, 1.0, 0.4, 0.4)};
        for (const TMzrFrame& f : frames)
            ASSERT_EQ(page->AddItem(Variant(), Bstr(), &f, nullptr,
                                    CreateObject<IImage>(CLSID_Fill).get()),
                      S_OK);
        // The design is handed over only once its objects are in place, so adding them is no undo
        // step; later checks rely on Undo being disabled before the first command.
        m_Frame->SetTemplate(design);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        m_Top.reset();
        GetDesignerSettings() = DesignerSettings();
    }

    CImageCompositeCtrl& Canvas() { return m_Frame->GetView()->GetCanvas(); }
    CompositePtr Page() { return m_Frame->GetTemplate()->GetComposite(true); }
    ComPtr<IEffects> EffectsOf(int index)
    {
        // Asked from the page on each call rather than kept, so the result after an undo or redo
        // belongs to the object the page holds now.
        return Page()->GetItemObject(Variant::FromI4(index)).as<IEffects>();
    }
    std::vector<CLSID> Classes(int index)
    {
        // The order is kept on purpose: callers compare the whole list, so effects in another
        // order fail the test.
        std::vector<CLSID> classes;
        const ComPtr<IEffects> e = EffectsOf(index);
        for (std::int32_t i = 0; i < e->GetEffectCount(); ++i)
            classes.push_back(e->GetEffect(i)->GetClassId());
        return classes;
    }
    void Select(std::initializer_list<int> indexes)
    {
        ParseItemArray selection;
        // The canvas list starts with the page itself at index 0, so object i of the page is item
        // i + 1.
        for (const int i : indexes)
            selection.Add(Canvas().GetItemList()->GetItem(Variant::FromI4(i + 1)).get());
        Canvas().SetSelection(&selection);
    }
    void Run(UINT id)
    {
        ui::ExecuteCommand(*m_Frame, id);
        // Lets updates queued by the command finish before the caller looks at the result.
        QApplication::processEvents();
    }
    bool Enabled(UINT id)
    {
        ui::CCmdUI state(id);
        ui::UpdateCommandUI(*m_Frame, state);
        return state.IsEnabled();
    }

    std::unique_ptr<QWidget> m_Top;
    // A plain pointer: the frame is created as a child of m_Top, and TearDown releases only m_Top.
    CDesignFrame* m_Frame = nullptr;
};

// Ticks On of a page and of the outline page.
void TickShadowAndOutline(CDesignEffectsDlg& d)
{
    Control<QCheckBox>(d.GetPage(0), IDC_EFFECT_ON)->click();
    // The outline page is initialised only when shown, so it is made active before its box is
    // clicked. Page 0 is active from the start.
    d.SetActivePage(3);
    Control<QCheckBox>(d.GetPage(3), IDC_EFFECT_ON)->click();
}

} // namespace

TEST_F(DesignEffectsCommands, EnablingFollowsTheSelection)
{
    Select({});
    for (const UINT id : {ID_EFFECTS_SET, ID_EFFECTS_COPY, ID_EFFECTS_PASTE})
        EXPECT_FALSE(Enabled(id)) << id;
    Select({0});
    for (const UINT id : {ID_EFFECTS_SET, ID_EFFECTS_COPY, ID_EFFECTS_PASTE})
        EXPECT_TRUE(Enabled(id)) << id;
    Select({0, 1});
    // Set and Copy work from the effects of one object, while Paste can write to several.
    EXPECT_FALSE(Enabled(ID_EFFECTS_SET));
    EXPECT_FALSE(Enabled(ID_EFFECTS_COPY));
    EXPECT_TRUE(Enabled(ID_EFFECTS_PASTE));
}

TEST_F(DesignEffectsCommands, SetIsOneUndoStepAndCancelRestores)
{
    Select({0});
    WithNextEffectsDialog(TickShadowAndOutline, true);
    Run(ID_EFFECTS_SET);
    EXPECT_EQ(Classes(0), (std::vector<CLSID>{CLSID_DropShadow, CLSID_Outline}));
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());

    Run(ID_EDIT_UNDO);
    // Both ticks go with a single undo, and none is left after it, so the dialog's changes were
    // recorded as one step and not one for each tick.
    EXPECT_TRUE(Classes(0).empty());
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    Run(ID_EDIT_REDO);
    EXPECT_EQ(Classes(0), (std::vector<CLSID>{CLSID_DropShadow, CLSID_Outline}));

    // Cancel after changes: the object's effects as they were, no step.
    Select({0});
    // The shadow is already on, so this click turns it off, and the second one adds an outer glow.
    // Cancel therefore has both a removal and an addition to take back.
    WithNextEffectsDialog(
        [](CDesignEffectsDlg& d) {
            Control<QCheckBox>(d.GetPage(0), IDC_EFFECT_ON)->click();
            d.SetActivePage(1);
            Control<QCheckBox>(d.GetPage(1), IDC_EFFECT_ON)->click();
        },
        false);
    Run(ID_EFFECTS_SET);
    EXPECT_EQ(Classes(0), (std::vector<CLSID>{CLSID_DropShadow, CLSID_Outline}));
    // The step undone here is the earlier Set. Had Cancel recorded a step of its own, this undo
    // would have left the two effects in place.
    Run(ID_EDIT_UNDO);
    EXPECT_TRUE(Classes(0).empty());
}

TEST_F(DesignEffectsCommands, CancelKeepsTheEffectsTheDialogDoesNotShow)
{
    // An order other than the dialog's and a second drop shadow, which the
    // dialog shows as one record.
    const ComPtr<IEffects> effects = EffectsOf(0);
    const ComPtr<IEffect> outline = CreateObject<IEffect>(CLSID_Outline);
    const ComPtr<IEffect> first = CreateObject<IEffect>(CLSID_DropShadow);
    const ComPtr<IEffect> second = CreateObject<IEffect>(CLSID_DropShadow);
    // Added straight to the object and not through a command, so no undo step exists when the
    // dialog opens, and the last check can expect none.
    for (const ComPtr<IEffect>& e : {outline, first, second})
        ASSERT_EQ(effects->AddEffect(e.get()), S_OK);
    Select({0});
    WithNextEffectsDialog(
        [](CDesignEffectsDlg& d) {
            d.SetActivePage(1);
            Control<QCheckBox>(d.GetPage(1), IDC_EFFECT_ON)->click();
        },
        false);
    Run(ID_EFFECTS_SET);
    ASSERT_EQ(EffectsOf(0)->GetEffectCount(), 3);
    // Pointers are compared, not classes: Cancel has to leave the very same effect objects in
    // their old order. Rebuilding them from the dialog's records would merge the two shadows and
    // put the outline last.
    EXPECT_EQ(EffectsOf(0)->GetEffect(0).get(), outline.get());
    EXPECT_EQ(EffectsOf(0)->GetEffect(1).get(), first.get());
    EXPECT_EQ(EffectsOf(0)->GetEffect(2).get(), second.get());
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
}

TEST_F(DesignEffectsCommands, PasteGivesEachObjectTheEffectsOfItsUnitClass)
{
    Select({0});
    WithNextEffectsDialog(TickShadowAndOutline, true);
    Run(ID_EFFECTS_SET);
    Run(ID_EFFECTS_COPY);

    // The object in the abstract unit gets the other copy, never filled:
    // no effects.
    EffectsOf(2)->AddEffect(CreateObject<IOuterGlow>(CLSID_OuterGlow).get());
    // The selection mixes both kinds of unit, so one Paste has to pick a source for each object
    // separately.
    Select({1, 2});
    Run(ID_EFFECTS_PASTE);
    EXPECT_EQ(Classes(1), (std::vector<CLSID>{CLSID_DropShadow, CLSID_Outline}));
    // Paste replaces and does not add: the outer glow given to this object before is gone,
    // although there was nothing to put in its place.
    EXPECT_TRUE(Classes(2).empty());

    Run(ID_EDIT_UNDO);
    EXPECT_TRUE(Classes(1).empty());
    // Only the paste is taken back. The effects of object 0 came from the Set before it, which is
    // a step of its own.
    EXPECT_EQ(Classes(0), (std::vector<CLSID>{CLSID_DropShadow, CLSID_Outline}));
}
