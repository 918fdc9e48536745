// Making objects on a new group template with the insertion tools (a drag on
// the canvas), the graphic file choice, editing a graphic by a double click,
// and the reports of failures.
#include "Velmor/designer/ui/DesignImageView.h"

#include "CurvedTextDialogEdits.h"
#include "CurvedTextFixture.h"
#include "DesignerWindow.h"
#include "EngineBitmaps.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/DesignerSettings.h"
#include "Velmor/designer/ui/DesignEditTextDlg.h"
#include "Velmor/designer/ui/DesignFrame.h"
#include "engine/ui/TextImageCtl.h"
#include "Velmor/shell/ShellResources.h"
#include "Velmor/shell/AppOptions.h"
#include "engine/DesignKinds.h"
#include "engine/Fonts.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QDialog>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mzrImage;

namespace {

// Drives the designer window with commands and mouse events, as a user would. A modal dialog
// blocks the call that opens it, so its answer is queued before the command or drag: EndNextDialog
// and AnswerTextDialog use a timer for Qt dialogs, while ui::ModalHook answers file dialogs and
// message boxes. The counters then prove that a dialog really opened.
class DesignCreate : public NewDesignWindow
{
protected:
    CDesignImageView& View() { return *m_Frame->GetView(); }
    ComPtr<ICompositeDocument> Page() { return m_Frame->GetTemplate()->GetComposite(true); }
    // New objects are appended, so the highest index is the newest. On an empty page the index
    // would be -1; check the count first.
    ComPtr<IImage> Last() { return Page()->GetItemObject(Variant::FromI4(Page()->GetCount() - 1)); }
    // Arms the command's tool and drags from one point of the page to the
    // other (fractions of the page).
    void Insert(UINT command, QPointF from = {0.2, 0.2}, QPointF to = {0.5, 0.4})
    {
        // The text dialog opens during the drag below, so its answer has to be waiting already. A
        // test that queues its own answer clears m_AnswerTextDialogs, or two answers would be
        // queued for one dialog.
        if ((command == ID_INSERT_TEXT || command == ID_INSERT_CURVED_TEXT) && m_AnswerTextDialogs)
            AnswerTextDialog(true);
        ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, command));
        const QPoint a = PagePoint(from.x(), from.y());
        const QPoint b = PagePoint(to.x(), to.y());
        Mouse(QEvent::MouseButtonPress, a);
        // The move goes by way of the midpoint, so the view sees a real drag; a press and release
        // on one spot inserts nothing.
        Mouse(QEvent::MouseMove, (a + b) / 2);
        Mouse(QEvent::MouseMove, b);
        Mouse(QEvent::MouseButtonRelease, b);
    }
    std::string File(const char* name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = m_Dir.file(name);
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes reach the disk when the local QFile is destroyed on return, before the caller
        // can use the path.
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    std::string Picture()
    {
        const std::string path = m_Dir.file("photo.png");
        // The width of 8 is checked again on the bitmap of the graphic made from this file.
        QImage image(8, 6, QImage::Format_RGB888);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    // Answers the graphic file dialog with path (empty: Cancel).
    static ui::ModalHandler ChooseFile(std::string path)
    {
        // The path is captured by value because the handler outlives this call. Returning nullopt
        // leaves questions other than a file dialog unanswered by this handler.
        return [path](const ui::ModalQuestion& q) -> std::optional<ui::ModalAnswer> {
            if (!std::holds_alternative<ui::FileDialogQuestion>(q))
                return std::nullopt;
            if (path.empty())
                return ui::ModalAnswer{IDCANCEL, {}};
            return ui::ModalAnswer{IDOK, {path}};
        };
    }

    // Ends the next modal dialog with OK or Cancel, after set-up has filled
    // it in; counts the dialogs ended.
    void EndNextDialog(bool ok, std::function<void(QDialog&)> setUp = {})
    {
        // A zero timer fires once an event loop runs, which is the dialog's own loop when the
        // answer is queued just before the dialog opens. The captures are copies, since this
        // function has returned by then; the fixture itself must still exist.
        QTimer::singleShot(0, [this, ok, setUp] {
            // With no modal dialog open the timer does nothing and the count stays, so a dialog
            // that failed to appear shows up as a wrong m_DialogsEnded.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++m_DialogsEnded;
                if (setUp)
                    setUp(*dialog);
                ok ? dialog->accept() : dialog->reject();
            }
        });
    }
    // Ends the next object dialog with OK, giving a labeled holder a label.
    void AcceptObjectDialog()
    {
        // Controls are found by their number as object name. Dialogs without a 3044 edit give null
        // here and are accepted as they are, so the same helper serves the barcode and the fill.
        EndNextDialog(true, [](QDialog& dialog) {
            if (auto* label = dialog.findChild<QLineEdit*>("3044"))
                label->setText("Portrait");
        });
    }

    // Ends the next text dialog with OK or Cancel, after the edit.
    void AnswerTextDialog(bool ok, std::function<void(CDesignEditTextDlg&)> edit = {})
    {
        // Answers only a text dialog. Any other modal dialog is left open and uncounted, so use
        // EndNextDialog for those.
        QTimer::singleShot(0, [this, ok, edit] {
            auto* dialog = dynamic_cast<CDesignEditTextDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++m_TextDialogs;
            if (edit)
                edit(*dialog);
            ok ? dialog->accept() : dialog->reject();
        });
    }

    testsupport::TempDir m_Dir;
    int m_DialogsEnded = 0;
    int m_TextDialogs = 0;
    // Insert answers the text dialog with OK unless a test does it.
    bool m_AnswerTextDialogs = true;
};

// A plain function for each interface, so that the case table can hold it as a pointer. It uses
// query, which gives an empty pointer when the object lacks the interface.
template <class I>
bool Is(const ComPtr<IImage>& object)
{
    return bool(object.query<I>());
}

std::int32_t HolderFitMode(const ComPtr<IImage>& object)
{
    HolderRecord record;
    EXPECT_EQ(object.as<IHolder>()->GetRecord(&record), S_OK);
    return record.fitMode;
}

// Runs each tool on the same page, one after another, so every pass adds one object to those
// already there.
TEST_F(DesignCreate, EachToolMakesItsKindInTheDraggedFrameAndSelectsIt)
{
    struct Case
    {
        UINT command;
        bool (*isKind)(const ComPtr<IImage>&);
        bool text;   // placed by the default frame with mode 0
        bool dialog; // set up in its dialog
    };
    const Case cases[] = {
        {ID_INSERT_HOLE, Is<IHolder>, false, false},
        {ID_INSERT_LABELED_IMAGE, Is<ILabeledHolder>, false, true},
        {ID_INSERT_TEXT, Is<IText>, true, false},
        {ID_INSERT_CURVED_TEXT, Is<ICurvedText>, false, false},
        {ID_INSERT_BARCODE, Is<IBarcode>, false, true},
        {ID_INSERT_NAMES, Is<IGroupNames>, false, false},
        {ID_INSERT_VERTICAL_NAMES, Is<IGroupNamesColumns>, false, false},
        {ID_INSERT_FILL, Is<IFill>, false, true},
    };
    const std::int32_t pageUnit = Page().as<IImage>()->GetSize().unit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Doubles as the new object's index: with three objects on the page, the fourth is
        // appended at index 3.
        const std::int32_t before = Page()->GetCount();
        ui::ModalHook hook;
        // The two name tools show a dialog as well, although their table rows say false; it is
        // accepted without being filled in.
        if (c.command == ID_INSERT_NAMES || c.command == ID_INSERT_VERTICAL_NAMES)
            EndNextDialog(true);
        else if (c.dialog)
            AcceptObjectDialog();
        Insert(c.command);
        // The hook collects message boxes and file dialogs, so an empty list means the insertion
        // raised neither.
        EXPECT_TRUE(hook.Questions().empty());
        ASSERT_EQ(Page()->GetCount(), before + 1);
        const ComPtr<IImage> made = Last();
        EXPECT_TRUE(c.isKind(made));
        // The canvas keeps the frame of the last drag after the button is released, which gives
        // the expected place without working it out from pixels.
        const TMzrFrame dragged = Canvas().GetRubberBandFrame();
        EXPECT_EQ(dragged.unit, pageUnit);
        EXPECT_GT(dragged.width, 0);
        EXPECT_GT(dragged.height, 0);
        const Variant key = Variant::FromI4(before);
        EXPECT_EQ(Page()->GetItemFrame(key), dragged);
        const PlacementRecord placement = Page()->GetItemPlacement(key);
        EXPECT_EQ(placement.mode, c.text ? 0 : 1);
        // Text keeps a relative frame of 0, 0, 1, 1 in its placement while the others store the
        // dragged frame itself. GetItemFrame gives the dragged frame for both, so the difference
        // shows only in the placement record.
        EXPECT_EQ(placement.frame, c.text ? TMzrFrame(UnitRelative, 0, 0, 1, 1, 0) : dragged);
        // The tool is used up, and the new object is the selection.
        EXPECT_EQ(View().GetTool(), CDesignImageView::ToolNone);
        ASSERT_EQ(Canvas().GetSelection().GetSize(), 1u);
        EXPECT_TRUE(SameObject(Canvas().GetSelection().GetAt(0)->GetImage(), made));
    }
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
}

TEST_F(DesignCreate, NewObjectsCarryTheirKindsDefaults)
{
    Insert(ID_INSERT_HOLE);
    const ComPtr<IImage> hole = Last();
    EXPECT_EQ(HolderFitMode(hole), IImage::FitInside);
    // Starts out as a number, so finding it empty afterwards proves that the call wrote to it.
    Variant image = Variant::FromI4(1);
    EXPECT_EQ(hole->GetAttribute(Bstr::FromUtf8("image"), &image), S_OK);
    EXPECT_TRUE(image.IsEmpty());

    AcceptObjectDialog();
    Insert(ID_INSERT_LABELED_IMAGE);
    EXPECT_EQ(HolderFitMode(Last()), IImage::FitInside);

    Insert(ID_INSERT_TEXT);
    const ComPtr<IText> text = Last().as<IText>();
    CharFormat format;
    // The range 0 to -1 stands for the whole text.
    EXPECT_EQ(text->GetCharFormat(0, -1, &format), S_OK);
    EXPECT_TRUE(format.mask & CharFormat::MaskFace);
    EXPECT_EQ(format.Face(), u"Times New Roman");
    EXPECT_DOUBLE_EQ(text.as<ITextLayout>()->GetScale(), 0.85);

    Insert(ID_INSERT_CURVED_TEXT);
    CharFormat curved;
    EXPECT_EQ(Last().as<ITextMerge>()->RangeFormat(0, -1, &curved), S_OK);
    EXPECT_EQ(curved.Face(), u"Times New Roman");
}

TEST_F(DesignCreate, ANewTextShowsTheDefaultFaceAndItsSizeInTheChosenUnit)
{
    CAppOptions& options = CAppOptions::Instance();
    // The options object is shared by the whole process. The old value is put back at the end, and
    // the loop uses only EXPECT in its own body so that a failed check does not skip that.
    const bool metric = options.m_UseMetricUnits;
    m_AnswerTextDialogs = false;
    for (const bool inMillimetres : {true, false}) {
        SCOPED_TRACE(inMillimetres);
        options.m_UseMetricUnits = inMillimetres;
        QString face, size;
        // Capturing locals by reference works here because the dialog opens and closes inside the
        // Insert below, within the same pass of the loop.
        AnswerTextDialog(true, [&](CDesignEditTextDlg& dialog) {
            dialog.GetControl().TypeText(u"Hi");
            face = dialog.findChild<QComboBox*>(QString::number(CDesignEditTextDlg::IDC_FACE))
                       ->currentText();
            size =
                dialog.findChild<QLineEdit*>(QString::number(CDesignEditTextDlg::IDC_SIZE))->text();
        });
        Insert(ID_INSERT_TEXT);
        // The face the stored default is drawn with, never an empty list.
        EXPECT_FALSE(face.isEmpty());
        // Compared with the family installed in place of Times New Roman, as a machine may lack
        // that font and draw with a substitute.
        EXPECT_EQ(face.compare(InstalledFontFamily(u"Times New Roman"), Qt::CaseInsensitive), 0)
            << face.toStdString();
        EXPECT_TRUE(size.endsWith(inMillimetres ? "mm" : "\"")) << size.toStdString();
    }
    options.m_UseMetricUnits = metric;
}

TEST_F(DesignCreate, ClickWithoutDragKeepsTheToolAndTheCommandAgainDisarmsIt)
{
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_INSERT_HOLE));
    ui::CCmdUI hole(ID_INSERT_HOLE);
    ui::UpdateCommandUI(*m_Frame, hole);
    EXPECT_TRUE(hole.IsChecked());
    const QPoint at = PagePoint(0.3, 0.3);
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
    // Press and release on the same point drag out no area: nothing is made and the tool stays
    // armed for another try.
    EXPECT_EQ(Page()->GetCount(), 0);
    EXPECT_EQ(View().GetTool(), CDesignImageView::ToolHole);

    // Giving the command of the armed tool a second time works as a switch and turns the tool off.
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_INSERT_HOLE));
    EXPECT_EQ(View().GetTool(), CDesignImageView::ToolNone);
    ui::UpdateCommandUI(*m_Frame, hole);
    EXPECT_FALSE(hole.IsChecked());
    // A drag now selects instead of inserting.
    Mouse(QEvent::MouseButtonPress, PagePoint(0.2, 0.2));
    Mouse(QEvent::MouseMove, PagePoint(0.5, 0.5));
    Mouse(QEvent::MouseButtonRelease, PagePoint(0.5, 0.5));
    EXPECT_EQ(Page()->GetCount(), 0);
    // Arming, clicking and disarming leave the template unmodified.
    EXPECT_FALSE(m_Frame->GetTemplate()->IsModified());
}

TEST_F(DesignCreate, GraphicFileBecomesAVectorOrABitmapGraphic)
{
    const std::string wmf = File("art.wmf", testsupport::TinyWmf());
    const std::string png = Picture();
    // The name says PNG but the bytes are plain text, so the choice has to fail on the content.
    const std::string junk = File("notes.png", {'n', 'o', 't', ' ', 'a', 'n', 'y'});
    {
        ui::ModalHook hook(ChooseFile(wmf));
        Insert(ID_INSERT_GRAPHIC);
        ASSERT_EQ(hook.FileDialogs().size(), 1u);
        const ui::FileDialogQuestion q = hook.FileDialogs().front();
        EXPECT_EQ(q.filter,
                  "Graphic Files (*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf)|*.bmp;*.png;*.jpg;"
                  "*.tif;*.wmf;*.emf|Bitmap Files (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;"
                  "*.jpg;*.tif|Vector Files (*.wmf;*.emf)|*.wmf;*.emf|All Files (*.*)|*.*||");
        EXPECT_EQ(q.flags, DWORD(0x180A));
        EXPECT_FALSE(q.save);
        EXPECT_TRUE(q.defaultExtension.empty());
    }
    ASSERT_EQ(Page()->GetCount(), 1);
    EXPECT_TRUE(Last().query<IMetafileRender>());
    EXPECT_EQ(m_DialogsEnded, 0); // no mask dialog for a vector graphic
    {
        // A bitmap goes through the mask dialog first: Cancel there makes
        // nothing.
        ui::ModalHook hook(ChooseFile(png));
        // Queued before the drag, because the mask dialog opens inside Insert once the hook has
        // supplied the file. The first answer cancels and the page keeps its one object; the
        // second accepts and adds the bitmap.
        EndNextDialog(false);
        Insert(ID_INSERT_GRAPHIC);
        EXPECT_EQ(m_DialogsEnded, 1);
        EXPECT_EQ(Page()->GetCount(), 1);
        EndNextDialog(true);
        Insert(ID_INSERT_GRAPHIC);
        EXPECT_EQ(m_DialogsEnded, 2);
        // The next file dialog starts in the folder of the last file.
        EXPECT_EQ(hook.FileDialogs().back().initialFolder, m_Dir.path());
    }
    ASSERT_EQ(Page()->GetCount(), 2);
    const ComPtr<IBitmapRender> bitmap = Last().query<IBitmapRender>();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetBitmap()->GetWidth(), 8);
    // A file no reader takes, and Cancel, make nothing, without a message.
    for (const std::string& path : {junk, std::string()}) {
        ui::ModalHook hook(ChooseFile(path));
        // No dialog answer is queued here, as neither path gets as far as the mask dialog.
        Insert(ID_INSERT_GRAPHIC);
        EXPECT_TRUE(hook.MessageBoxes().empty());
        EXPECT_EQ(Page()->GetCount(), 2);
        EXPECT_EQ(View().GetTool(), CDesignImageView::ToolNone);
    }
}

TEST_F(DesignCreate, DoubleClickReplacesAGraphicInItsPlaceAndLeavesHolesAlone)
{
    {
        ui::ModalHook hook(ChooseFile(Picture()));
        // Two dialogs follow one drag: the hook answers the file choice and this timer accepts the
        // mask dialog after it.
        EndNextDialog(true);
        Insert(ID_INSERT_GRAPHIC);
    }
    Insert(ID_INSERT_HOLE, {0.6, 0.6}, {0.9, 0.9});
    ASSERT_EQ(Page()->GetCount(), 2);
    const TMzrFrame graphicFrame = Page()->GetItemFrame(Variant::FromI4(0));

    // The hole is selected: a double click does nothing.
    {
        ui::ModalHook hook;
        // The hole was inserted last and so is the selection already. The empty question list
        // shows that no file dialog was offered for it.
        View().OnDoubleClick();
        EXPECT_TRUE(hook.Questions().empty());
    }
    ui::CCmdUI attributes(ID_OBJECT_ATTRIBUTES);
    ui::UpdateCommandUI(*m_Frame, attributes);
    EXPECT_FALSE(attributes.IsEnabled());

    // Takes a raw pointer. The temporary that holds the reference lives until the end of the
    // statement, and the page keeps the object beyond that.
    Canvas().SelectItem(Page()->GetItemObject(Variant::FromI4(0)).get());
    ui::UpdateCommandUI(*m_Frame, attributes);
    EXPECT_TRUE(attributes.IsEnabled());
    const std::string wmf = File("art.wmf", testsupport::TinyWmf());
    {
        // The replacement is a vector file, so there is no mask dialog to answer on this path.
        ui::ModalHook hook(ChooseFile(wmf));
        View().OnDoubleClick();
        EXPECT_EQ(hook.FileDialogs().size(), 1u);
    }
    ASSERT_EQ(Page()->GetCount(), 2);
    const ComPtr<IImage> replaced = Page()->GetItemObject(Variant::FromI4(0));
    EXPECT_TRUE(replaced.query<IMetafileRender>());
    // Only the object changes; the frame at index 0 is the one the first graphic was dragged to.
    EXPECT_EQ(Page()->GetItemFrame(Variant::FromI4(0)), graphicFrame);
    ASSERT_EQ(Canvas().GetSelection().GetSize(), 1u);
    EXPECT_TRUE(SameObject(Canvas().GetSelection().GetAt(0)->GetImage(), replaced));

    // The replacement was one step, and so was each new object.
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    EXPECT_TRUE(Page()->GetItemObject(Variant::FromI4(0)).query<IBitmapRender>());
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    // The first undo brought the bitmap back and the second took the hole away, which leaves the
    // graphic alone on the page.
    EXPECT_EQ(Page()->GetCount(), 1);
}

TEST_F(DesignCreate, SetMaskEditsACopyThatTakesTheObjectsPlaceAsOneStep)
{
    Insert(ID_INSERT_HOLE);
    const ComPtr<IImage> hole = Last();
    // Inserting the hole has marked the template modified. The flag is cleared so that the checks
    // below speak only of the mask command.
    m_Frame->GetTemplate()->SetModified(false);
    ui::CCmdUI mask(ID_SET_MASK);
    ui::UpdateCommandUI(*m_Frame, mask);
    EXPECT_TRUE(mask.IsEnabled());

    EndNextDialog(false);
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_SET_MASK));
    EXPECT_EQ(m_DialogsEnded, 1);
    // Identity is compared, not content: after Cancel the page must still hold the very same
    // object.
    EXPECT_TRUE(SameObject(Last(), hole));
    EXPECT_FALSE(m_Frame->GetTemplate()->IsModified());

    EndNextDialog(true);
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_SET_MASK));
    EXPECT_EQ(m_DialogsEnded, 2);
    // OK puts in a new object even though nothing was changed in the dialog.
    EXPECT_FALSE(SameObject(Last(), hole));
    EXPECT_TRUE(Last().query<IHolder>());
    // The last drag was the one that made the hole, so its frame is still where the replacement
    // has to be.
    EXPECT_EQ(Page()->GetItemFrame(Variant::FromI4(0)), Canvas().GetRubberBandFrame());
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
    // One step: undone, the hole is there; undone again, the page is empty.
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    EXPECT_EQ(Page()->GetCount(), 1);
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    EXPECT_EQ(Page()->GetCount(), 0);
}

std::u16string TextOf(const ComPtr<IImage>& object)
{
    // The text comes back with its closing carriage return, so typing "Hi" reads here as "Hi\r".
    Bstr text;
    EXPECT_EQ(object.as<IText>()->GetTextRange(0, -1, &text), S_OK);
    return text.Text();
}

TEST_F(DesignCreate, TextDialogMakesTheTextAndEditsACopyOnDoubleClick)
{
    m_AnswerTextDialogs = false;
    // Builds an edit for AnswerTextDialog. Only the pointer is captured, so pass a string literal
    // or something else that lives until the dialog has run.
    const auto type = [](const char* typed) {
        return [typed](CDesignEditTextDlg& dialog) {
            // Selects all but the final paragraph mark, so that typing replaces the words and
            // keeps the mark. For "Hi\r" the length is 3 and the selection runs from 0 to 2.
            dialog.GetControl().SetSelection(0, dialog.GetControl().Editing().Length() - 1);
            QTest::keyClicks(&dialog.GetControl(), typed);
        };
    };
    // Cancel: no object.
    AnswerTextDialog(false, type("Gone"));
    Insert(ID_INSERT_TEXT);
    EXPECT_EQ(m_TextDialogs, 1);
    EXPECT_EQ(Page()->GetCount(), 0);

    AnswerTextDialog(true, type("Hi"));
    Insert(ID_INSERT_TEXT);
    ASSERT_EQ(Page()->GetCount(), 1);
    const ComPtr<IImage> made = Last();
    EXPECT_EQ(TextOf(made), u"Hi\r");
    EXPECT_DOUBLE_EQ(made.as<ITextLayout>()->GetScale(), 0.85);

    // Cancel on a double click leaves the object as it was.
    Canvas().SelectItem(made.get());
    m_Frame->GetTemplate()->SetModified(false);
    AnswerTextDialog(false, type("Changed"));
    View().OnDoubleClick();
    // Without this count, a double click that opened no dialog would pass the checks below just as
    // well.
    EXPECT_EQ(m_TextDialogs, 3);
    EXPECT_TRUE(SameObject(Last(), made));
    EXPECT_EQ(TextOf(made), u"Hi\r");
    EXPECT_DOUBLE_EQ(made.as<ITextLayout>()->GetScale(), 0.85);
    EXPECT_FALSE(m_Frame->GetTemplate()->IsModified());

    // OK replaces it with the edited copy, as one step.
    AnswerTextDialog(true, [&](CDesignEditTextDlg& dialog) {
        // Calls the edit built by type at once, then selects the five letters of "Hello" and makes
        // them bold through the dialog's own command.
        type("Hello")(dialog);
        dialog.GetControl().SetSelection(0, 5);
        dialog.GetCommand(CDesignEditTextDlg::ID_BOLD)->trigger();
    });
    View().OnDoubleClick();
    EXPECT_EQ(m_TextDialogs, 4);
    const ComPtr<IImage> edited = Last();
    EXPECT_FALSE(SameObject(edited, made));
    EXPECT_EQ(TextOf(edited), u"Hello\r");
    CharFormat format;
    // Covers the same five characters that were made bold and leaves out the paragraph mark after
    // them.
    ASSERT_EQ(edited.as<IText>()->GetCharFormat(0, 5, &format), S_OK);
    EXPECT_TRUE(format.effects & CharFormat::EffectBold);
    EXPECT_DOUBLE_EQ(edited.as<ITextLayout>()->GetScale(), 0.85);
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    ASSERT_EQ(Page()->GetCount(), 1);
    EXPECT_EQ(TextOf(Last()), u"Hi\r");
}

TEST_F(DesignCreate, FailureWhileCreatingIsReportedAndAddsNothing)
{
    // Supplies OK for the one message box expected, which would otherwise wait for an answer.
    ui::ModalHook hook({IDOK});
    {
        // The dialog is accepted as usual and the failure comes only afterwards, when the finished
        // fill is added to the page. The block ends the forced result before the page is checked.
        ForcedResult failing(ICompositeDocument::iid, ICompositeDocument::MethodAddItem,
                             E_OUTOFMEMORY);
        AcceptObjectDialog();
        Insert(ID_INSERT_FILL);
    }
    EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    EXPECT_EQ(Page()->GetCount(), 0);
    // The tool is used up even though nothing was made; another attempt needs the command again.
    EXPECT_EQ(View().GetTool(), CDesignImageView::ToolNone);
}

TEST_F(DesignCreate, CurvedTextDialogMakesTheCurvedText)
{
    m_AnswerTextDialogs = false;
    AnswerTextDialog(false, [](CDesignEditTextDlg& d) { d.GetControl().TypeText(u"Gone"); });
    Insert(ID_INSERT_CURVED_TEXT);
    EXPECT_EQ(m_TextDialogs, 1);
    // Cancel in the dialog drops the curved text, although the drag itself was complete.
    EXPECT_EQ(Page()->GetCount(), 0);

    AnswerTextDialog(true,
                     [](CDesignEditTextDlg& d) { d.GetControl().TypeText(u"Class of 2026"); });
    Insert(ID_INSERT_CURVED_TEXT);
    EXPECT_EQ(m_TextDialogs, 2);
    ASSERT_EQ(Page()->GetCount(), 1);
    const auto made = Last().as<ITextMerge>();
    Bstr text;
    EXPECT_EQ(made->Range(0, -1, &text), S_OK);
    EXPECT_EQ(text.Text(), u"Class of 2026\r");
    CharFormat format;
    EXPECT_EQ(made->RangeFormat(0, -1, &format), S_OK);
    EXPECT_EQ(format.Face(), u"Times New Roman");
    // Curved text starts at full scale, unlike plain text, which starts at 0.85.
    EXPECT_EQ(made.as<ICurvedText>()->GetScale(), 1.0);
}

// The edit of a curved text with labels: one run's font and the kerning.
TEST_F(DesignCreate, CurvedTextEditKeepsItsLabelsAndIsOneStep)
{
    m_AnswerTextDialogs = false;
    const ComPtr<IImage> original = designtest::CurvedTextFixture().as<IImage>();
    const TMzrFrame frame(UnitInch, 2, 2, 3, 2);
    ASSERT_EQ(Page()->AddItem(Variant(), Bstr(), &frame, nullptr, original.get()), S_OK);
    // The page holds the original itself, so an edit made on it directly would change both sides
    // of a comparison. The clone keeps the text as it was, for the check after Cancel and the one
    // after undo.
    const ComPtr<IImage> before = original->Clone();
    Canvas().SelectItem(original.get());
    ui::CCmdUI attributes(ID_OBJECT_ATTRIBUTES);
    ui::UpdateCommandUI(*m_Frame, attributes);
    EXPECT_TRUE(attributes.IsEnabled());
    // Adding the object counts as a change, so the flag is cleared before the dialogs are tried.
    m_Frame->GetTemplate()->SetModified(false);
    const auto edit = designtest::SerifYearAndWiderKerning;

    AnswerTextDialog(false, edit);
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_OBJECT_ATTRIBUTES));
    EXPECT_EQ(m_TextDialogs, 1);
    EXPECT_TRUE(SameObject(Last(), original));
    EXPECT_TRUE(designtest::SameText(original, before)) << "the dialog worked on a copy";
    EXPECT_FALSE(m_Frame->GetTemplate()->IsModified());

    AnswerTextDialog(true, edit);
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_OBJECT_ATTRIBUTES));
    EXPECT_EQ(m_TextDialogs, 2);
    const ComPtr<IImage> edited = Last();
    EXPECT_FALSE(SameObject(edited, original));
    CharFormat format;
    // The arguments are a start and a length: 9 and 4 cover characters 9 to 12, the same range the
    // "year" label marks.
    EXPECT_EQ(edited.as<ITextMerge>()->RangeFormat(9, 4, &format), S_OK);
    EXPECT_EQ(format.Face(), u"DejaVu Serif");
    const auto labels = edited.as<ITextLabels>();
    EXPECT_EQ(designtest::AllRanges(labels->LabelRanges(0, -1, Bstr(u"year"))),
              (std::vector<TextRange>{{9, 4}}));
    // The label on text the edit did not touch has to keep its range as well.
    EXPECT_EQ(designtest::AllRanges(labels->LabelRanges(0, -1, Bstr(u"teacher"))),
              (std::vector<TextRange>{{14, 5}}));
    EXPECT_DOUBLE_EQ(edited.as<ICurvedText>()->GetKerning(), 1.4);
    EXPECT_EQ(edited.as<ICurvedText>()->GetScale(), 0.9);
    EXPECT_EQ(Page()->GetItemFrame(Variant::FromI4(0)), frame);
    EXPECT_TRUE(m_Frame->GetTemplate()->IsModified());

    // One step: undone, the curved text is as it was; the step before it is
    // the object's arrival.
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    ASSERT_EQ(Page()->GetCount(), 1);
    EXPECT_TRUE(designtest::SameText(Last(), before));
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    // The object was added straight to the page rather than with a tool, and that too was recorded
    // as a step that can be undone.
    EXPECT_EQ(Page()->GetCount(), 0);
}

TEST_F(DesignCreate, ObjectDialogsSetUpNewObjectsAndEditCopiesAsOneStep)
{
    // Cancel at creation makes no object.
    for (const UINT command : {ID_INSERT_LABELED_IMAGE, ID_INSERT_BARCODE, ID_INSERT_FILL}) {
        SCOPED_TRACE(command);
        EndNextDialog(false);
        Insert(command);
        EXPECT_EQ(Page()->GetCount(), 0);
        EXPECT_EQ(View().GetTool(), CDesignImageView::ToolNone);
    }
    // One cancelled dialog for each of the three commands. The count runs on through the test and
    // is checked twice more.
    EXPECT_EQ(m_DialogsEnded, 3);

    EndNextDialog(
        true, [](QDialog& dialog) { dialog.findChild<QLineEdit*>("3042")->setText("@Last name"); });
    Insert(ID_INSERT_BARCODE);
    ASSERT_EQ(Page()->GetCount(), 1);
    const ComPtr<IImage> made = Last();
    EXPECT_EQ(made.as<IBarcode>()->GetText().ToUtf8(), "@Last name");

    // Double click: Cancel keeps the object; OK puts the edited copy in its
    // place, undone in one step.
    ui::CCmdUI attributes(ID_OBJECT_ATTRIBUTES);
    ui::UpdateCommandUI(*m_Frame, attributes);
    EXPECT_TRUE(attributes.IsEnabled());
    EndNextDialog(
        false, [](QDialog& dialog) { dialog.findChild<QLineEdit*>("3042")->setText("changed"); });
    // The new barcode is already selected after its insertion, so the double click needs no
    // selection first.
    View().OnDoubleClick();
    EXPECT_TRUE(SameObject(Last(), made));
    EXPECT_EQ(made.as<IBarcode>()->GetText().ToUtf8(), "@Last name");

    EndNextDialog(true, [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("3042")->setText("@folders:Teacher");
    });
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_OBJECT_ATTRIBUTES));
    // Three cancelled creations, the barcode's creation, its cancelled edit and its accepted edit
    // make 6.
    EXPECT_EQ(m_DialogsEnded, 6);
    ASSERT_EQ(Page()->GetCount(), 1);
    EXPECT_FALSE(SameObject(Last(), made));
    EXPECT_EQ(Last().as<IBarcode>()->GetText().ToUtf8(), "@folders:Teacher");
    // The old object keeps its text because the dialog worked on a copy; that is what lets undo
    // bring it back unchanged.
    EXPECT_EQ(made.as<IBarcode>()->GetText().ToUtf8(), "@Last name");
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    EXPECT_EQ(Last().as<IBarcode>()->GetText().ToUtf8(), "@Last name");
    ASSERT_TRUE(ui::ExecuteCommand(*m_Frame, ID_EDIT_UNDO));
    EXPECT_EQ(Page()->GetCount(), 0);

    // A fill opens its dialog on a double click too.
    AcceptObjectDialog();
    Insert(ID_INSERT_FILL);
    ASSERT_EQ(Page()->GetCount(), 1);
    // Object attributes does what a double click does, on a fill as well.
    ui::UpdateCommandUI(*m_Frame, attributes);
    EXPECT_TRUE(attributes.IsEnabled());
    EndNextDialog(true,
                  [](QDialog& dialog) { dialog.findChild<QLineEdit*>("3794")->setText("Colour"); });
    View().OnDoubleClick();
    Variant field;
    // The attribute arrives as a string once the dialog's edit has been filled in and accepted,
    // which shows that the edited copy is the one on the page.
    EXPECT_EQ(Last()->GetAttribute(Bstr::FromUtf8("color1field"), &field), S_OK);
    EXPECT_EQ(field.vt(), VT_BSTR);
    // The 6 from before, plus the fill's creation and its edit.
    EXPECT_EQ(m_DialogsEnded, 8);
}

} // namespace
