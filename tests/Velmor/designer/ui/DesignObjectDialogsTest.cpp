// The labeled holder, barcode and fill dialogs on engine objects: what they
// show, what OK writes, what Cancel and refused entries leave, and barcodes
// set up in the dialog read back from the drawn page.
#include "Velmor/designer/ui/BarcodeDlg.h"
#include "Velmor/designer/ui/FillDlg.h"
#include "Velmor/designer/ui/LabeledHolderDlg.h"

#include "RenderTestSupport.h"
#include "Velmor/controls/ColourPicker.h"
#include "Velmor/controls/UpDownEdit.h"
#include "Velmor/designer/DesignObjectValues.h"
#include "engine/Composite.h"
#include "engine/EngineObject.h"
#include "platform/ui/ModalQuestion.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

// Decoded texts as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using namespace mzrImage;

namespace {

template <class I>
ComPtr<I> Make(const CLSID& clsid)
{
    return CreateObject<I>(clsid);
}

// A variant that is not a string gives a marker, so comparing the result with an expected text
// also checks the type: a label stored as the number 7 gives "<not text>", not "7".
std::string Text(const Variant& value)
{
    return value.vt() == VT_BSTR ? value.bstrVal().ToUtf8() : "<not text>";
}

// Keeps the order in which the boxes came up. Comparing the whole vector therefore checks the
// number of messages and their wording in one step.
std::vector<std::string> Messages(const ui::ModalHook& hook)
{
    std::vector<std::string> texts;
    for (const auto& box : hook.MessageBoxes())
        texts.push_back(box.text);
    return texts;
}

// --- labeled holder

TEST(LabeledHolderDlg, ShowsTheLabelAsTextAndOkWritesItWithItsBlanks)
{
    const struct
    {
        Variant stored;
        const char* shown;
        const char* typed;             // null: left as shown
        const char* written = nullptr; // null: as typed
    } cases[] = {
        {Variant::FromI4(7), "7", nullptr},
        {Variant::FromString("Portrait"), "Portrait", "  Team photo "},
        // Pasted into the edit: as typing enters it, on one line.
        {Variant::FromString("Portrait"), "Portrait", "Team\a\tphoto\r\n2", "Team photo 2"},
    };
    for (const auto& c : cases) {
        const ComPtr<ILabeledHolder> holder = Make<ILabeledHolder>(CLSID_LabeledHolder);
        ASSERT_EQ(holder->PutLabel(c.stored), S_OK);
        CDesignEditAttributeDlg dialog(holder);
        // The dialog reads the holder in its constructor, so the edit is already filled although
        // exec() was never called.
        EXPECT_EQ(dialog.GetLabelEdit()->text().toStdString(), c.shown);
        EXPECT_TRUE(dialog.GetOkButton()->isEnabled());
        if (c.typed)
            dialog.GetLabelEdit()->setText(QString::fromUtf8(c.typed));
        // Takes the first text that is given: written, then typed, then shown. The first case
        // expects "7", the second "  Team photo " with its outer blanks kept, the third "Team
        // photo 2": the bell character goes, the tab becomes a blank and the line break becomes a
        // single blank.
        const std::string expected = c.written ? c.written : c.typed ? c.typed : c.shown;
        // Called directly, without exec(), so no event loop runs and nothing can block the test.
        // The outcome is read from result() afterwards.
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        Variant label;
        ASSERT_EQ(holder->GetLabel(&label), S_OK);
        // For the first case this also shows that OK turns the stored number into a string, since
        // Text() accepts nothing but VT_BSTR.
        EXPECT_EQ(Text(label), expected);
        Bstr name;
        ASSERT_EQ(holder->GetName(&name), S_OK);
        // OK gives the holder's name the same text as its label, so the two must agree afterwards.
        EXPECT_EQ(name.ToUtf8(), expected);
    }
}

TEST(LabeledHolderDlg, EmptyLabelKeepsOkOffAndCancelChangesNothing)
{
    const ComPtr<ILabeledHolder> holder = Make<ILabeledHolder>(CLSID_LabeledHolder);
    CDesignEditAttributeDlg dialog(holder);
    EXPECT_TRUE(dialog.GetLabelEdit()->text().isEmpty());
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
    dialog.GetLabelEdit()->setText("x");
    EXPECT_TRUE(dialog.GetOkButton()->isEnabled());
    dialog.GetLabelEdit()->clear();
    EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
    // Enter with an empty label does not get past the disabled OK.
    dialog.accept();
    // accept() does not go through the button, so the dialog itself has to refuse an empty label
    // here.
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // A label that OK would take, so that reject() is the one reason why nothing is stored.
    dialog.GetLabelEdit()->setText("Portrait");
    dialog.reject();
    Variant label;
    ASSERT_EQ(holder->GetLabel(&label), S_OK);
    EXPECT_TRUE(label.IsEmpty());

    // A dialog without an object can be built, but exec() has to come back with Rejected by
    // itself: nobody is there to close it.
    CDesignEditAttributeDlg none(nullptr);
    EXPECT_EQ(none.exec(), QDialog::Rejected);
}

// ForcedResult makes one interface method return the given error while it is in scope, and
// ModalHook records message boxes. The blocks therefore decide which calls fail and which messages
// are counted.
TEST(LabeledHolderDlg, FailuresAreReportedReadingOpensEmptyWritingStillEndsOk)
{
    const ComPtr<ILabeledHolder> holder = Make<ILabeledHolder>(CLSID_LabeledHolder);
    ASSERT_EQ(holder->PutLabel(Variant::FromString("Portrait")), S_OK);
    {
        ui::ModalHook hook;
        // Has to stand before the dialog, because the constructor is what calls GetLabel.
        ForcedResult failing(ILabeledHolder::iid, ILabeledHolder::MethodGetLabel, E_FAIL);
        CDesignEditAttributeDlg dialog(holder);
        EXPECT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_TRUE(dialog.GetLabelEdit()->text().isEmpty());
        EXPECT_FALSE(dialog.GetOkButton()->isEnabled());
    }
    {
        // A value without a text form cannot be shown.
        const ComPtr<ILabeledHolder> other = Make<ILabeledHolder>(CLSID_LabeledHolder);
        ASSERT_EQ(other->PutLabel(Variant::Null()), S_OK);
        ui::ModalHook hook;
        CDesignEditAttributeDlg dialog(other);
        EXPECT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_TRUE(dialog.GetLabelEdit()->text().isEmpty());
    }
    // A hook of its own, created after the blocks above have ended, so the count below covers just
    // the messages of this dialog.
    ui::ModalHook hook;
    CDesignEditAttributeDlg dialog(holder);
    dialog.GetLabelEdit()->setText("Team");
    {
        // The block ends the forced failure right after accept(), before the results are read.
        ForcedResult failing(ILabeledHolder::iid, ILabeledHolder::MethodPutName, E_FAIL);
        dialog.accept();
    }
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    Variant label;
    ASSERT_EQ(holder->GetLabel(&label), S_OK);
    // The label is stored although PutName failed: a failed write is reported, but neither undoes
    // the label nor keeps the dialog open.
    EXPECT_EQ(Text(label), "Team");
}

// --- barcode

ComPtr<IBarcode> Barcode(std::int32_t symbology, const char* text, std::int32_t cpi,
                         COLORREF colour)
{
    const ComPtr<IBarcode> barcode = Make<IBarcode>(CLSID_Barcode);
    // EXPECT instead of ASSERT, because the ASSERT macros of GoogleTest return without a value and
    // so cannot be used in a function that returns one.
    EXPECT_EQ(barcode->PutSymbology(symbology), S_OK);
    EXPECT_EQ(barcode->PutText(Bstr::FromUtf8(text)), S_OK);
    EXPECT_EQ(barcode->PutCharsPerInch(cpi), S_OK);
    EXPECT_EQ(barcode->PutBarColor(colour), S_OK);
    return barcode;
}

TEST(BarcodeDlg, ShowsTheObjectAndOkWritesEveryField)
{
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red. The text must show up in the
    // edit unchanged, with its leading @.
    const ComPtr<IBarcode> barcode = Barcode(IBarcode::Code128, "@Last name", 12, 0x0000FF);
    CDesignEditBarcodeDlg dialog(barcode);
    EXPECT_EQ(dialog.GetTypeList().GetSelectedKey(), IBarcode::Code128);
    EXPECT_EQ(dialog.GetTypeList().GetCount(), 5);
    EXPECT_EQ(dialog.GetTypeList().GetItemText(IBarcode::Interleaved2of5), "Interleaved 2 of 5");
    EXPECT_EQ(dialog.GetTextEdit()->text(), "@Last name");
    EXPECT_EQ(dialog.GetCharsPerInchEdit()->text(), "12");
    EXPECT_EQ(dialog.GetColourPicker().GetColour(), COLORREF(0x0000FF));

    dialog.GetTypeList().SelectKey(IBarcode::Codabar);
    // Pasted with control characters: as typing enters it.
    dialog.GetTextEdit()->setText("@folders:\aTeacher\x1B");
    // The largest value the dialog accepts; 32768 is refused in the range test further down.
    dialog.GetCharsPerInchEdit()->setText("32767");
    dialog.GetColourPicker().SetColour(kDefaultColour);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(barcode->GetSymbology(), IBarcode::Codabar);
    // The control characters vanish without leaving a blank in their place, and the rest of the
    // text closes up.
    EXPECT_EQ(barcode->GetText().ToUtf8(), "@folders:Teacher");
    EXPECT_EQ(barcode->GetCharsPerInch(), 32767);
    // "Automatic" is black.
    EXPECT_EQ(barcode->GetBarColor(), COLORREF(0));

    // An unknown symbology shows nothing and goes back as it was; an empty
    // text is written as an empty string.
    const ComPtr<IBarcode> odd = Barcode(7, "x", 10, 0);
    CDesignEditBarcodeDlg second(odd);
    // The list has no item with key 7, so no key is selected. On OK the symbology has to stay 7
    // and must not become -1.
    EXPECT_EQ(second.GetTypeList().GetSelectedKey(), -1);
    second.GetTextEdit()->clear();
    second.accept();
    EXPECT_EQ(odd->GetSymbology(), 7);
    EXPECT_TRUE(odd->GetText().IsEmpty());
    // A Bstr tells a null string from an empty one; clearing the edit must give the empty one.
    EXPECT_FALSE(odd->GetText().IsNull());
}

TEST(BarcodeDlg, CharactersPerInchOutsideOneTo32767AreRefusedAndTheDialogStays)
{
    // 0 and 32768 lie just outside the range on either side. The last entry is too large even for
    // 64 bits, so it must be refused as out of range and not wrap round to some number that would
    // pass. An empty edit has a message of its own.
    const struct
    {
        const char* typed;
        const char* message;
    } cases[] = {
        {"", "Please enter an integer."},
        {"0", "Please enter an integer between 1 and 32767."},
        {"32768", "Please enter an integer between 1 and 32767."},
        {"40000", "Please enter an integer between 1 and 32767."},
        {"99999999999999999999", "Please enter an integer between 1 and 32767."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const ComPtr<IBarcode> barcode = Barcode(IBarcode::Code39, "A1", 10, 0);
        ui::ModalHook hook;
        CDesignEditBarcodeDlg dialog(barcode);
        // A valid change to another field. If accept() wrote anything before checking the number,
        // the text would no longer be "A1" at the end of the pass.
        dialog.GetTextEdit()->setText("B2");
        dialog.GetCharsPerInchEdit()->setText(c.typed);
        dialog.accept();
        EXPECT_EQ(Messages(hook), std::vector<std::string>{c.message});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // Nothing was written.
        EXPECT_EQ(barcode->GetCharsPerInch(), 10);
        EXPECT_EQ(barcode->GetText().ToUtf8(), "A1");
    }
    // Only digits can be typed.
    CDesignEditBarcodeDlg dialog(Barcode(IBarcode::Code39, "A1", 10, 0));
    QLineEdit* cpi = dialog.GetCharsPerInchEdit();
    cpi->clear();
    // insert() is subject to the edit's input check, as typing is, and is taken or refused as a
    // whole. The letter and the sign spoil the entry, so the edit stays empty and does not end up
    // with "12".
    cpi->insert("1a-2");
    EXPECT_EQ(cpi->text(), "");
}

TEST(BarcodeDlg, CancelChangesNothingAndFailuresAreReported)
{
    const ComPtr<IBarcode> barcode = Barcode(IBarcode::Code39, "A1", 10, 0x00FF00);
    {
        CDesignEditBarcodeDlg dialog(barcode);
        dialog.GetTypeList().SelectKey(IBarcode::Code128);
        dialog.GetTextEdit()->setText("B2");
        dialog.GetCharsPerInchEdit()->setText("20");
        dialog.reject();
    }
    // Symbology, text and characters per inch were all changed in the dialog, so any of them
    // written by reject() would show here.
    EXPECT_EQ(barcode->GetSymbology(), IBarcode::Code39);
    EXPECT_EQ(barcode->GetText().ToUtf8(), "A1");
    EXPECT_EQ(barcode->GetCharsPerInch(), 10);
    EXPECT_EQ(barcode->GetBarColor(), COLORREF(0x00FF00));

    CDesignEditBarcodeDlg none(nullptr);
    EXPECT_EQ(none.exec(), QDialog::Rejected);

    // Stays in place to the end of the test, so the counts add up: one message from the failed
    // read, a second from the failed write.
    ui::ModalHook hook;
    {
        // The reads stop at the failure; what came before shows.
        ForcedResult failing(IBarcode::iid, IBarcode::MethodGetCharsPerInch, E_FAIL);
        CDesignEditBarcodeDlg dialog(barcode);
        EXPECT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(dialog.GetTextEdit()->text(), "A1");
        // What the edit shows for a number that was not read; the object itself still holds 10.
        EXPECT_EQ(dialog.GetCharsPerInchEdit()->text(), "0");
    }
    CDesignEditBarcodeDlg dialog(barcode);
    dialog.GetTypeList().SelectKey(IBarcode::Code128);
    dialog.GetCharsPerInchEdit()->setText("20");
    {
        ForcedResult failing(IBarcode::iid, IBarcode::MethodPutText, E_FAIL);
        dialog.accept();
    }
    // One message for the write, on top of the one from reading. The dialog still ends as
    // accepted.
    EXPECT_EQ(hook.MessageBoxes().size(), 2u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Written up to the refused call.
    EXPECT_EQ(barcode->GetSymbology(), IBarcode::Code128);
    // The symbology goes in before the text and the characters per inch after it. With PutText
    // failing, the 20 from the edit never reaches the object.
    EXPECT_EQ(barcode->GetCharsPerInch(), 10);
}

// A value the dialog could not read keeps what the object holds, unless the
// user changed what its control showed; the values read go back as before.
TEST(BarcodeDlg, AValueNotReadIsWrittenOnlyWhenChanged)
{
    ui::ModalHook hook;
    const ComPtr<IBarcode> barcode = Barcode(IBarcode::Code39, "A1", 10, 0x00FF00);
    {
        // Held by pointer so that the dialog can be built while the read fails and then outlive
        // that block. By the time OK writes, the calls succeed again.
        std::unique_ptr<CDesignEditBarcodeDlg> dialog;
        {
            ForcedResult failing(IBarcode::iid, IBarcode::MethodGetCharsPerInch, E_FAIL);
            dialog = std::make_unique<CDesignEditBarcodeDlg>(barcode);
        }
        // Differs from what the edit showed for the unread number, so it counts as a change and is
        // written.
        dialog->GetCharsPerInchEdit()->setText("20");
        dialog->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(barcode->GetSymbology(), IBarcode::Code39);
    EXPECT_EQ(barcode->GetText().ToUtf8(), "A1");
    EXPECT_EQ(barcode->GetCharsPerInch(), 20);
    // Not touched in the dialog, so the object's own colour has to survive OK.
    EXPECT_EQ(barcode->GetBarColor(), COLORREF(0x00FF00));
    // Nothing read: only what the user set goes in.
    std::unique_ptr<CDesignEditBarcodeDlg> dialog;
    {
        // The symbology is read first, so failing here leaves all the other values unread too.
        ForcedResult failing(IBarcode::iid, IBarcode::MethodGetSymbology, E_FAIL);
        dialog = std::make_unique<CDesignEditBarcodeDlg>(barcode);
    }
    dialog->GetCharsPerInchEdit()->setText("12");
    dialog->GetColourPicker().SetColour(0x0000FF);
    dialog->accept();
    // Neither the type nor the text was touched after the failed read, so whatever those controls
    // showed must not replace the values in the object.
    EXPECT_EQ(barcode->GetSymbology(), IBarcode::Code39);
    EXPECT_EQ(barcode->GetText().ToUtf8(), "A1");
    EXPECT_EQ(barcode->GetCharsPerInch(), 12);
    EXPECT_EQ(barcode->GetBarColor(), COLORREF(0x0000FF));
    // One message for each of the two failed constructions; the writes add none.
    EXPECT_EQ(hook.MessageBoxes().size(), 2u);
}

// One symbology with a text it can carry and the format the decoder is told to look for.
struct SymbologyCase
{
    std::int32_t symbology;
    // Entered in the dialog and also expected back from the decoder.
    const char* typed;
    ZXing::BarcodeFormat format;
};

TEST(BarcodeDlg, BarcodesSetUpInTheDialogDecodeToTheTypedText)
{
    // Extended Code 39 is decoded with the plain Code39 format plus an extra hint. Interleaved 2
    // of 5 encodes digits in pairs, hence an even number of them, and its leading zeros have to
    // survive.
    const SymbologyCase cases[] = {
        {IBarcode::Code39, "VLX-0042", ZXing::BarcodeFormat::Code39},
        {IBarcode::Code39Extended, "Vlx-42a", ZXing::BarcodeFormat::Code39},
        {IBarcode::Code128, "Smith 1234", ZXing::BarcodeFormat::Code128},
        {IBarcode::Interleaved2of5, "00123456", ZXing::BarcodeFormat::ITF},
        {IBarcode::Codabar, "40156", ZXing::BarcodeFormat::Codabar},
    };
    for (const SymbologyCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Created bare, not through Barcode(), so that symbology, text and size can come from
        // nowhere but the dialog.
        const ComPtr<IBarcode> barcode = Make<IBarcode>(CLSID_Barcode);
        CDesignEditBarcodeDlg dialog(barcode);
        dialog.GetTypeList().SelectKey(c.symbology);
        dialog.GetTextEdit()->setText(QString::fromUtf8(c.typed));
        dialog.GetCharsPerInchEdit()->setText("8");
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);

        const ComPtr<ICompositeDocument> page = Make<ICompositeDocument>(CLSID_Composite);
        page.as<IImage>()->SetSize(FrameSize(UnitInch, 3, 1));
        const TMzrFrame frame(UnitInch, 1.5, 0.5, 2.6, 0.6);
        ASSERT_EQ(page->AddItem(Variant(), Bstr(), &frame, nullptr, barcode.as<IImage>().get()),
                  S_OK);
        // Grayscale8 has one byte for each pixel, which is the layout that ImageFormat::Lum below
        // stands for.
        const QImage image = designtest::Render(page.as<IImage>().get(), 300)
                                 .convertToFormat(QImage::Format_Grayscale8);
        // The view only points into the image, so the image must live until the barcode is read.
        // The row length is passed as well, because QImage pads rows to a multiple of four bytes:
        // 899 pixels would take 900 bytes.
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                    ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
        ZXing::DecodeHints hints;
        // Limits the reader to the expected format, so a page drawn in another symbology fails and
        // does not pass by chance.
        hints.setFormats(c.format);
        // Extended Code 39 writes a lower case letter as two characters, "a" as "+A". Without the
        // hint "Vlx-42a" would come back as "V+L+X-42+A".
        hints.setTryCode39ExtendedMode(c.symbology == IBarcode::Code39Extended);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        ASSERT_TRUE(result.isValid());
        EXPECT_EQ(result.text(), c.typed);
    }
}

// --- fill

ComPtr<IFill> Fill()
{
    const ComPtr<IFill> fill = Make<IFill>(CLSID_Fill);
    EXPECT_EQ(fill->PutType(IFill::Gradient), S_OK);
    // Chosen because a whole percentage cannot express it: a value that went through the edit's
    // text would come back as 0.33.
    EXPECT_EQ(fill->PutOpacity(0.333f), S_OK);
    EXPECT_EQ(fill->PutAngle(0.5f), S_OK);
    EXPECT_EQ(fill->PutColors(0x0000FF, 0xFF0000), S_OK);
    const ComPtr<IImage> image = fill.as<IImage>();
    SetImageAttribute(image.get(), kColor1FieldAttribute, Variant::FromString("Colour:1"));
    // A number where a field name belongs tells the tests what OK did with this attribute: still
    // VT_I4 means it was not written, empty means the empty edit was written over it.
    SetImageAttribute(image.get(), kColor2FieldAttribute, Variant::FromI4(5));
    return fill;
}

TEST(FillDlg, ShowsTheFillAndOkWithoutChangesKeepsItsValues)
{
    const ComPtr<IFill> fill = Fill();
    CDesignEditFillDlg dialog(fill);
    EXPECT_EQ(dialog.GetTypeList().GetSelectedKey(), IFill::Gradient);
    EXPECT_EQ(dialog.GetTypeList().GetItemText(0), "normal");
    EXPECT_EQ(dialog.GetTypeList().GetItemText(1), "fountain");
    // 0.333 is 33.3 percent, cut to whole percent.
    EXPECT_EQ(dialog.GetOpacityEdit()->text(), "33%");
    // Angles are held in turns and shown in degrees from -180 up to but not including 180, so half
    // a turn appears as -180.
    EXPECT_EQ(dialog.GetAngleEdit()->text(), QStringLiteral("-180\u00B0"));
    EXPECT_EQ(dialog.GetFromColour().GetColour(), COLORREF(0x0000FF));
    EXPECT_EQ(dialog.GetToColour().GetColour(), COLORREF(0xFF0000));
    EXPECT_EQ(dialog.GetFromField()->text(), "Colour:1");
    // A number is no field name.
    EXPECT_TRUE(dialog.GetToField()->text().isEmpty());
    EXPECT_TRUE(dialog.GetAngleEdit()->isEnabled());

    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(fill->GetType(), IFill::Gradient);
    // Shown truncated, but not changed: written back as they were.
    EXPECT_EQ(fill->GetOpacity(), 0.333f);
    EXPECT_EQ(fill->GetAngle(), 0.5f);
    EXPECT_EQ(fill->GetFromColor(), COLORREF(0x0000FF));
    EXPECT_EQ(fill->GetToColor(), COLORREF(0xFF0000));
    const ComPtr<IImage> image = fill.as<IImage>();
    EXPECT_EQ(Text(GetImageAttribute(image.get(), kColor1FieldAttribute)), "Colour:1");
    // This field was read and shown as an empty edit, so OK writes it back as no field and the 5
    // is gone.
    EXPECT_TRUE(GetImageAttribute(image.get(), kColor2FieldAttribute).IsEmpty());
}

TEST(FillDlg, OkWritesEachChangedGroupAlsoWhenDisabled)
{
    const ComPtr<IFill> fill = Fill();
    CDesignEditFillDlg dialog(fill);
    dialog.GetTypeList().SelectKey(IFill::Solid);
    // Hands the dialog the selection change directly, as picking a type in the list would. The
    // checks below look at the controls this switches off.
    dialog.OnMenuListNotify(dialog.GetTypeList(), CDesignEditFillDlg::IDC_TYPE, MLN_SELCHANGE);
    for (const char* name : {"3792", "3793", "3790", "3795", "3796", "3797", "3798"}) {
        // The controls are looked up by their QObject name. The ASSERT ends the test on a name
        // that is not found, before the null pointer is used.
        QWidget* control = dialog.findChild<QWidget*>(name);
        ASSERT_TRUE(control) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
    EXPECT_TRUE(dialog.GetFromField()->isEnabled());
    // This edit and the ones after it are set from code, which works on disabled controls too. OK
    // must write them although the type is now solid.
    dialog.GetOpacityEdit()->setText("75%");
    dialog.GetAngleEdit()->setText("-90");
    dialog.GetFromColour().SetColour(0x00FF00);
    dialog.GetToColour().SetColour(0x123456);
    dialog.GetFromField()->clear();
    // Pasted with control characters: the field is named as typing enters it.
    dialog.GetToField()->setText("Team\a colour\x1B");
    dialog.accept();
    EXPECT_EQ(fill->GetType(), IFill::Solid);
    EXPECT_EQ(fill->GetOpacity(), 0.75f);
    // -90 degrees is the same direction as 270, and 270 / 360 is 0.75 turns.
    EXPECT_EQ(fill->GetAngle(), 0.75f);
    EXPECT_EQ(fill->GetFromColor(), COLORREF(0x00FF00));
    EXPECT_EQ(fill->GetToColor(), COLORREF(0x123456));
    const ComPtr<IImage> image = fill.as<IImage>();
    // Clearing the edit removes the attribute; it does not leave an empty string behind.
    EXPECT_TRUE(GetImageAttribute(image.get(), kColor1FieldAttribute).IsEmpty());
    const Variant to = GetImageAttribute(image.get(), kColor2FieldAttribute);
    EXPECT_EQ(to.vt(), VT_BSTR);
    EXPECT_EQ(Text(to), "Team colour");
}

TEST(FillDlg, NumbersAreReadIntoTheirRanges)
{
    // Opacity is held between 0 and 100 percent: 150 gives 1.0 and -5 gives 0.0. Angles wrap round
    // instead: 200 - 360 is -160 and -181 + 360 is 179. Text without a number falls back to full
    // opacity and -45 degrees. Blanks, a plus sign and the unit are accepted.
    const struct
    {
        const char* opacity;
        const char* angle;
        // Given as products such as 40 * 0.01f, because the comparison is exact and the float
        // result may differ from a literal 0.4f in the last bit.
        float opacityWritten;
        float angleWritten;
    } cases[] = {
        {"abc", "", 1.0f, TurnsFromAngle(-45)},
        {"150", "200", 1.0f, TurnsFromAngle(-160)},
        {"-5", "-181", 0.0f, TurnsFromAngle(179)},
        {" 40 %", "+45\u00B0", 40 * 0.01f, TurnsFromAngle(45)},
        {"34", "-179", 34 * 0.01f, TurnsFromAngle(-179)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        const ComPtr<IFill> fill = Fill();
        CDesignEditFillDlg dialog(fill);
        dialog.GetOpacityEdit()->setText(QString::fromUtf8(c.opacity));
        dialog.GetAngleEdit()->setText(QString::fromUtf8(c.angle));
        dialog.accept();
        EXPECT_EQ(fill->GetOpacity(), c.opacityWritten);
        EXPECT_EQ(fill->GetAngle(), c.angleWritten);
    }
}

TEST(FillDlg, CancelChangesNothingAndFailuresAreReported)
{
    const ComPtr<IFill> fill = Fill();
    {
        CDesignEditFillDlg dialog(fill);
        dialog.GetTypeList().SelectKey(IFill::Solid);
        dialog.GetOpacityEdit()->setText("10");
        dialog.GetFromField()->clear();
        dialog.reject();
    }
    EXPECT_EQ(fill->GetType(), IFill::Gradient);
    EXPECT_EQ(fill->GetOpacity(), 0.333f);
    const ComPtr<IImage> image = fill.as<IImage>();
    EXPECT_EQ(Text(GetImageAttribute(image.get(), kColor1FieldAttribute)), "Colour:1");
    // Still the number 5: reject() did not write the empty edit over it.
    EXPECT_EQ(GetImageAttribute(image.get(), kColor2FieldAttribute).vt(), VT_I4);

    CDesignEditFillDlg none(nullptr);
    EXPECT_EQ(none.exec(), QDialog::Rejected);

    ui::ModalHook hook;
    CDesignEditFillDlg dialog(fill);
    dialog.GetOpacityEdit()->setText("10");
    dialog.GetAngleEdit()->setText("90");
    {
        ForcedResult failing(IFill::iid, IFill::MethodPutAngle, E_FAIL);
        dialog.accept();
    }
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The opacity is written before the angle, so it is already in when PutAngle fails.
    EXPECT_EQ(fill->GetOpacity(), 10 * 0.01f);
    EXPECT_EQ(fill->GetAngle(), 0.5f);
    // The fields come after the angle and were never reached. Otherwise the empty edit would have
    // removed the 5.
    EXPECT_EQ(GetImageAttribute(image.get(), kColor2FieldAttribute).vt(), VT_I4);
}

TEST(FillDlg, AValueNotReadIsWrittenOnlyWhenChanged)
{
    ui::ModalHook hook;
    const ComPtr<IFill> fill = Fill();
    std::unique_ptr<CDesignEditFillDlg> dialog;
    {
        // Type and opacity are read before the angle. The angle, both colours and both fields come
        // later and remain unread.
        ForcedResult failing(IFill::iid, IFill::MethodGetAngle, E_FAIL);
        dialog = std::make_unique<CDesignEditFillDlg>(fill);
    }
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    dialog->GetOpacityEdit()->setText("40");
    // Changes one colour of the pair while the other is still unknown to the dialog.
    dialog->GetToColour().SetColour(0x123456);
    dialog->accept();
    EXPECT_EQ(fill->GetType(), IFill::Gradient);
    EXPECT_EQ(fill->GetOpacity(), 40 * 0.01f);
    // Neither read nor edited, so the half turn stays.
    EXPECT_EQ(fill->GetAngle(), 0.5f);
    // The from colour was not read: the pair, set in one call, stays.
    EXPECT_EQ(fill->GetFromColor(), COLORREF(0x0000FF));
    EXPECT_EQ(fill->GetToColor(), COLORREF(0xFF0000));
    const ComPtr<IImage> image = fill.as<IImage>();
    EXPECT_EQ(Text(GetImageAttribute(image.get(), kColor1FieldAttribute)), "Colour:1");
    // Here the empty edit was never filled from the object and not touched by the user, so the 5
    // stays. After a full read, OK would have removed it.
    EXPECT_EQ(GetImageAttribute(image.get(), kColor2FieldAttribute).vt(), VT_I4);
}

} // namespace
