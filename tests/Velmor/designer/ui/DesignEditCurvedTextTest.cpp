// The text dialog's curved-text form (the designer's use of it is tested
// with the other kinds' creation and editing).
#include "Velmor/designer/ui/DesignEditTextDlg.h"

#include "CurvedTextDialogEdits.h"
#include "CurvedTextFixture.h"
#include "GoldenImage.h"
#include "engine/ui/TextImageCtl.h"

#include <QAction>
#include <QLineEdit>

#include <gtest/gtest.h>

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
    SerifYearAndWiderKerning(dialog);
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

} // namespace
