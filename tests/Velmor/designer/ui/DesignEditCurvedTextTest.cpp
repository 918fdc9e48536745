// The text dialog's curved-text form, alone and as the designer runs it when
// a curved text is made or edited.
#include "Velmor/designer/ui/DesignEditTextDlg.h"

#include "CurvedTextFixture.h"
#include "DesignerWindow.h"
#include "GoldenImage.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerResources.h"
#include "engine/ui/TextImageCtl.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace mzrImage;
using namespace designtest;

namespace {

using Dlg = CDesignEditTextDlg;

std::vector<TextRange> LabelRanges(const ComPtr<ICurvedText>& curved, const char16_t* name)
{
    return AllRanges(curved.as<ITextLabels>()->LabelRanges(0, -1, Bstr(name)));
}

// The edit of the golden picture, made with the dialog's controls: "Smith"
// typed over as "Jones", "2026" set in DejaVu Serif, kerning 140%.
void EditLikeAUser(Dlg& dialog)
{
    CMzrTextImageCtl& control = dialog.GetControl();
    control.SetSelection(14, 19);
    control.TypeText(u"Jones");
    control.SetSelection(9, 13);
    QComboBox& faces = dialog.GetFaceList();
    const int serif = faces.findText("DejaVu Serif");
    ASSERT_GE(serif, 0);
    faces.setCurrentIndex(serif);
    emit faces.activated(serif);
    dialog.GetKerningEdit().setText("140");
}

TEST(CurvedTextForm, ShowsTheKerningAndNoneOfTheBoxButtons)
{
    const auto curved = CurvedTextFixture();
    Dlg dialog;
    dialog.SetCurvedTextObject(curved.get(), 0);
    dialog.OnInitDialog();

    EXPECT_EQ(dialog.GetKerningEdit().text(), "115%");
    for (const int id : {Dlg::ID_KERNING_LABEL_PLACE, Dlg::ID_KERNING_PLACE}) {
        ASSERT_TRUE(dialog.GetCommand(id)) << id;
        EXPECT_TRUE(dialog.GetCommand(id)->isVisible()) << id;
    }
    for (const int id : {Dlg::ID_VALIGN_TOP, Dlg::ID_VALIGN_MIDDLE, Dlg::ID_VALIGN_BOTTOM})
        EXPECT_FALSE(dialog.GetCommand(id)) << id;
    for (const int id : {Dlg::ID_AUTOFIT, Dlg::ID_WORD_WRAP, Dlg::ID_ALIGN_CENTRE})
        EXPECT_FALSE(dialog.GetCommand(id)->isVisible()) << id;
    char16_t enter = u'\r';
    dialog.OnKeyPress(enter);
    EXPECT_EQ(enter, 0);

    // The control edits a text object standing for the curved text, which
    // has scale 1.0 while the dialog is open.
    const ComPtr<ITextBox> shown =
        ComPtr<IUnknown>(dialog.GetControl().GetTextObject()).query<ITextBox>();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(SameObject(shown, curved));
    EXPECT_EQ(shown->GetAutoFit(), 1);
    EXPECT_EQ(shown->GetVerticalAlignment(), ITextBox::AlignMiddle);
    EXPECT_EQ(curved->GetScale(), 1.0);
}

TEST(CurvedTextForm, OkWritesTheEditBackWithTheLabelsScaleAndKerning)
{
    const auto curved = CurvedTextFixture();
    EXPECT_TRUE(testsupport::MatchesGolden(CurvedTextPicture(curved),
                                           VELMOR_TEST_DATA "/designer/curved-edit-before.png",
                                           kCurvedTextTolerance, kCurvedTextEdgePixels));
    Dlg dialog;
    dialog.SetCurvedTextObject(curved.get(), 0);
    dialog.OnInitDialog();
    EditLikeAUser(dialog);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // "2026" changed its font and keeps its label; "Smith" was typed over.
    EXPECT_EQ(LabelRanges(curved, u"year"), (std::vector<TextRange>{{9, 4}}));
    EXPECT_TRUE(LabelRanges(curved, u"teacher").empty());
    EXPECT_EQ(curved->GetScale(), 0.9);
    EXPECT_DOUBLE_EQ(curved->GetKerning(), 1.4);
    EXPECT_EQ(curved->GetAlignment(), std::int32_t(ParaFormat::AlignRight));
    EXPECT_TRUE(testsupport::MatchesGolden(CurvedTextPicture(curved),
                                           VELMOR_TEST_DATA "/designer/curved-edit-after.png",
                                           kCurvedTextTolerance, kCurvedTextEdgePixels));
}

TEST(CurvedTextForm, KerningFieldGivesTheKerning)
{
    const struct
    {
        const char* typed;
        double kerning;
    } cases[] = {{"100%", 1.0}, {"100", 1.0}, {"12.5", 0.125}, {"-5", 0.0}, {"", 0.0}};
    for (const auto& c : cases) {
        const auto curved = CurvedTextFixture();
        Dlg dialog;
        dialog.SetCurvedTextObject(curved.get(), 0);
        dialog.OnInitDialog();
        dialog.GetKerningEdit().setText(c.typed);
        dialog.accept();
        EXPECT_DOUBLE_EQ(curved->GetKerning(), c.kerning) << c.typed;
    }
    // Stepping down below zero shows a negative figure, which OK puts as 0.
    const auto curved = CurvedTextFixture();
    Dlg dialog;
    dialog.SetCurvedTextObject(curved.get(), 0);
    dialog.OnInitDialog();
    dialog.GetKerningEdit().setText("5%");
    dialog.OnKerningDelta(-1);
    EXPECT_EQ(dialog.GetKerningEdit().text(), "10%");
    dialog.OnKerningDelta(1);
    dialog.OnKerningDelta(1);
    dialog.OnKerningDelta(1);
    EXPECT_EQ(dialog.GetKerningEdit().text(), "-5%");
    dialog.accept();
    EXPECT_EQ(curved->GetKerning(), 0.0);
}

// The designer: a new curved text and a double click open the form; OK is
// one undo step, Cancel changes nothing.
class CurvedTextInDesigner : public NewDesignWindow
{
protected:
    ComPtr<ICompositeDocument> Page() { return m_Frame->GetTemplate()->GetComposite(true); }
    // Works the next text dialog with work, then OK (or Cancel).
    void AnswerNextDialog(std::function<void(Dlg&)> work, bool ok)
    {
        QTimer::singleShot(0, [this, work, ok] {
            if (auto* dialog = dynamic_cast<Dlg*>(QApplication::activeModalWidget())) {
                ++m_Dialogs;
                work(*dialog);
                ok ? dialog->accept() : dialog->reject();
            }
        });
    }
    void Drag()
    {
        const QPoint a = PagePoint(0.2, 0.2), b = PagePoint(0.6, 0.5);
        Mouse(QEvent::MouseButtonPress, a);
        Mouse(QEvent::MouseMove, b);
        Mouse(QEvent::MouseButtonRelease, b);
    }
    int m_Dialogs = 0;
};

TEST_F(CurvedTextInDesigner, NewCurvedTextIsAddedOnlyAfterOk)
{
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_INSERT_CURVED_TEXT));
    AnswerNextDialog([](Dlg& d) { d.GetControl().TypeText(u"Gone"); }, false);
    Drag();
    EXPECT_EQ(m_Dialogs, 1);
    EXPECT_EQ(Page()->GetCount(), 0);

    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_INSERT_CURVED_TEXT));
    AnswerNextDialog([](Dlg& d) { d.GetControl().TypeText(u"Class of 2026"); }, true);
    Drag();
    EXPECT_EQ(m_Dialogs, 2);
    ASSERT_EQ(Page()->GetCount(), 1);
    const auto made = Page()->GetItemObject(Variant::FromI4(0)).as<ICurvedText>();
    Bstr text;
    made.as<ITextMerge>()->Range(0, -1, &text);
    EXPECT_EQ(text.Text(), u"Class of 2026\r");
    CharFormat format;
    EXPECT_EQ(made.as<ITextMerge>()->RangeFormat(0, -1, &format), S_OK);
    EXPECT_EQ(format.Face(), u"Times New Roman");
    EXPECT_EQ(made->GetScale(), 1.0);
}

TEST_F(CurvedTextInDesigner, EditIsOneUndoStepAndKeepsTheLabels)
{
    const ComPtr<IImage> original = CurvedTextFixture().as<IImage>();
    const TMzrFrame frame(UnitInch, 2, 2, 3, 2);
    ASSERT_EQ(Page()->AddItem(Variant(), Bstr(), &frame, nullptr, original.get()), S_OK);
    const ComPtr<IImage> before = original->Clone();
    Canvas().SelectItem(original.get());
    ui::CCmdUI attributes(ID_OBJECT_ATTRIBUTES);
    ui::UpdateCommandUI(*m_Frame, attributes);
    EXPECT_TRUE(attributes.IsEnabled());
    m_Frame->GetTemplate()->SetModified(false);

    AnswerNextDialog([](Dlg& d) { EditLikeAUser(d); }, false);
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_OBJECT_ATTRIBUTES));
    EXPECT_EQ(m_Dialogs, 1);
    EXPECT_TRUE(SameObject(Page()->GetItemObject(Variant::FromI4(0)), original));
    EXPECT_TRUE(SameText(original, before)) << "the dialog worked on a copy";
    EXPECT_FALSE(m_Frame->GetTemplate()->IsModified());

    AnswerNextDialog([](Dlg& d) { EditLikeAUser(d); }, true);
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_OBJECT_ATTRIBUTES));
    EXPECT_EQ(m_Dialogs, 2);
    const auto edited = Page()->GetItemObject(Variant::FromI4(0)).as<ICurvedText>();
    EXPECT_FALSE(SameObject(edited, original));
    EXPECT_EQ(LabelRanges(edited, u"year"), (std::vector<TextRange>{{9, 4}}));
    EXPECT_DOUBLE_EQ(edited->GetKerning(), 1.4);
    EXPECT_EQ(Page()->GetItemFrame(Variant::FromI4(0)), frame);
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());

    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    ASSERT_EQ(Page()->GetCount(), 1);
    EXPECT_TRUE(SameText(Page()->GetItemObject(Variant::FromI4(0)), before));
    // The step before it is the object's arrival.
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    EXPECT_EQ(Page()->GetCount(), 0);
}

} // namespace
