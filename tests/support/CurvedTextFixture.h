#pragma once
// A curved text with several runs and labels, and its picture on a small
// page: the fixture of the tests that edit curved texts, in the model and
// through the text dialog, and their golden pictures
// (tests/data/designer/curved-edit-*.png).
#include "DesignTestSupport.h"
#include "RenderTestSupport.h"
#include "engine/DesignKinds.h"

#include <QImage>

namespace designtest {

inline CharFormat RunFormat(const char16_t* face, double height, COLORREF color = 0)
{
    CharFormat format;
    format.mask = CharFormat::MaskFace | CharFormat::MaskSize | CharFormat::MaskColor;
    format.SetFace(face);
    format.height = height;
    format.color = color;
    return format;
}

// "Class of 2026 Smith" in three runs (Arial 0.8, Times bold 1.2, Arial 0.8
// red), "2026" labelled "year" and "Smith" labelled "teacher", right-aligned,
// 5 mm reference, scale 0.9, kerning 1.15.
inline ComPtr<ICurvedText> CurvedTextFixture()
{
    auto curved = CreateObject<ICurvedText>(CLSID_CurvedText);
    auto merge = curved.as<ITextMerge>();
    auto labels = curved.as<ITextLabels>();
    EXPECT_EQ(merge->PutInsertionFormat(RunFormat(u"Arial", 0.8)), S_OK);
    EXPECT_EQ(merge->Insert(Bstr(u"Class of 2026 Smith"), -1), S_OK);
    CharFormat bold = RunFormat(u"Times New Roman", 1.2);
    bold.mask |= CharFormat::MaskBold;
    bold.effects = CharFormat::EffectBold;
    EXPECT_EQ(merge->PutRangeFormat(9, 4, bold), S_OK);
    EXPECT_EQ(merge->PutRangeFormat(14, 5, RunFormat(u"Arial", 0.8, RGB(200, 0, 0))), S_OK);
    EXPECT_EQ(labels->PutLabel(9, 4, Bstr(u"year")), S_OK);
    EXPECT_EQ(labels->PutLabel(14, 5, Bstr(u"teacher")), S_OK);
    EXPECT_EQ(merge->PutInsertionFormat(RunFormat(u"DejaVu Sans", 0.7, RGB(0, 0, 200))), S_OK);
    EXPECT_EQ(curved->PutAlignment(ParaFormat::AlignRight), S_OK);
    EXPECT_EQ(curved->PutReferenceLength({UnitMillimetre, 0, 5.0}), S_OK);
    EXPECT_EQ(curved->PutScale(0.9), S_OK);
    EXPECT_EQ(curved->PutKerning(1.15), S_OK);
    return curved;
}

// The curved text on a 3 x 2 inch page over a grey box, at 100 dpi.
inline QImage CurvedTextPicture(const ComPtr<ICurvedText>& curved)
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 3.0, 2.0));
    auto box = CreateObject<IFill>(CLSID_Fill);
    box->PutColors(RGB(230, 230, 230), 0);
    box->PutOpacity(1);
    const TMzrFrame frame(UnitInch, 1.5, 1.0, 2.6, 1.6);
    AddChild(page, box.as<IImage>(), frame);
    AddChild(page, curved.as<IImage>(), frame);
    std::vector<RenderFailure> failures;
    HRESULT hr = E_FAIL;
    const QImage image = Render(ImageOf(page).get(), 100, nullptr, &failures, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(failures.empty());
    return image;
}

// A channel may differ by 8, and a few hundred pixels (letter edges that
// another rasteriser smooths differently) by more.
inline constexpr int kCurvedTextTolerance = 8;
inline constexpr int kCurvedTextEdgePixels = 400;

} // namespace designtest
