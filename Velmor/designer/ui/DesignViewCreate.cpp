// The designer view's insertion tools: arming a tool, making the object of
// its kind in the dragged rectangle, and editing an object by a double click.
#include "ErrorReporters.h"
#include "MyException.h"
#include "PathFunctions.h"
#include "Velmor/designer/DesignerGeometry.h"
#include "Velmor/designer/DesignerResources.h"
#include "Velmor/designer/ui/BarcodeDlg.h"
#include "Velmor/designer/ui/DesignEditGroupNamesDlg.h"
#include "Velmor/designer/ui/DesignEditTextDlg.h"
#include "Velmor/designer/ui/DesignImageView.h"
#include "Velmor/designer/ui/FillDlg.h"
#include "Velmor/designer/ui/LabeledHolderDlg.h"
#include "Velmor/shell/FileDialogStrings.h"
#include "engine/DesignKinds.h"
#include "engine/EngineObject.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <QGuiApplication>

#include <cstring>

using namespace mzrImage;

namespace {

// The source named in the exceptions built here, beside the number of the place that throws.
constexpr char kSource[] = "DesignImageView";

// The folder of the last graphic file chosen, for this run only.
std::string& LastGraphicFolder()
{
    static std::string folder;
    return folder;
}

// The object of the class with the kind's interface and its image; null
// (and no message) when it lacks either.
template <class I>
ComPtr<I> MakeKind(const CLSID& clsid, ComPtr<IImage>& image)
{
    ComPtr<I> object = TryCreateObject<I>(clsid);
    // Assigned on both paths, so that a caller who gets null for the object never finds an image
    // left from an earlier use.
    image = object ? object.template query<IImage>() : nullptr;
    return image ? object : nullptr;
}

// The engine object that loads or wraps a graphic file; a class that cannot
// be made fails with E_FAIL at the line given.
template <class I>
ComPtr<I> MakeGraphicPart(const CLSID& clsid, int line)
{
    // Stays null when CreateObject throws a ComError, and the check after the catch turns that
    // into E_FAIL. Other exceptions pass through unchanged.
    ComPtr<I> object;
    try {
        object = CreateObject<I>(clsid);
    } catch (const ComError&) {
        // Reported below as the site's own failure.
    }
    if (!object)
        throw CMyException(E_FAIL, "E_FAIL", kSource, line);
    return object;
}

// The object's image; E_NOINTERFACE at the line given when it has none.
template <class I>
ComPtr<IImage> ImageOf(const ComPtr<I>& object, int line)
{
    ComPtr<IImage> image = object.template query<IImage>();
    if (!image)
        throw CMyException(E_NOINTERFACE, "E_NOINTERFACE", kSource, line);
    return image;
}

// A new text's face: "Times New Roman", nothing else set.
CharFormat NewTextFormat()
{
    CharFormat format;
    // The mask names the one field that counts, so the zeros elsewhere are not taken as values.
    // Clearing has to come first, or it would wipe the size and the mask.
    std::memset(&format, 0, sizeof format);
    format.size = sizeof format;
    format.mask = CharFormat::MaskFace;
    format.SetFace(u"Times New Roman");
    return format;
}

void SetFitInside(IHolder* holder)
{
    // The whole record is read first, so that writing it back changes the fit mode and nothing
    // else.
    HolderRecord record;
    CheckHr(holder->GetRecord(&record));
    record.fitMode = IImage::FitInside;
    CheckHr(holder->SetRecord(record));
}

// The calls a text takes after its dialog ended with OK.
void FinishTextEdit(IImage* object)
{
    // An object of neither text kind passes through untouched, so EditObject can call this for any
    // tool.
    if (ComPtr<IText> text = ComPtr<IImage>(object).query<IText>()) {
        CheckHr(text->EndEdit(0));
        CheckHr(text->Refresh(0));
    } else if (ComPtr<ICurvedText> curved = ComPtr<IImage>(object).query<ICurvedText>()) {
        CheckHr(curved->EndEdit(0));
        CheckHr(curved->Refresh(0));
    }
}

// The tool whose kind the object is, in the order a double click asks;
// ToolNone for holes, graphics and anything else.
std::int32_t EditableKindOf(const ComPtr<IImage>& object)
{
    // An object that answers to several of these interfaces counts as the first one asked, so the
    // order of the tests decides which dialog it gets.
    if (object.query<IText>())
        return CDesignImageView::ToolText;
    if (object.query<ICurvedText>())
        return CDesignImageView::ToolCurvedText;
    if (object.query<IBarcode>())
        return CDesignImageView::ToolBarcode;
    if (object.query<ILabeledHolder>())
        return CDesignImageView::ToolLabeledImage;
    if (object.query<IGroupNames>())
        return CDesignImageView::ToolNames;
    if (object.query<IGroupNamesColumns>())
        return CDesignImageView::ToolVerticalNames;
    if (object.query<IFill>())
        return CDesignImageView::ToolFill;
    return CDesignImageView::ToolNone;
}

// Runs a creation inside the catch chain: its object, or null.
template <class Work>
ComPtr<IImage> Creating(Work&& work)
{
    // Assigned only when the work returns, so an exception leaves it null and the caller sees the
    // same as after a Cancel.
    ComPtr<IImage> made;
    // A failure (told) makes nothing.
    RunReportingErrorsAndGoOn([&] { made = work(); });
    return made;
}

} // namespace

void CDesignImageView::AddCreateCommands()
{
    // Ties each command to its tool. A further tool needs a row here and a case in
    // OnRubberBandDone, which otherwise makes nothing for it.
    const struct
    {
        UINT id;
        std::int32_t tool;
    } tools[] = {
        {ID_INSERT_HOLE, ToolHole},
        {ID_INSERT_NAMES, ToolNames},
        {ID_INSERT_VERTICAL_NAMES, ToolVerticalNames},
        {ID_INSERT_GRAPHIC, ToolGraphic},
        {ID_INSERT_TEXT, ToolText},
        {ID_INSERT_CURVED_TEXT, ToolCurvedText},
        {ID_INSERT_BARCODE, ToolBarcode},
        {ID_INSERT_LABELED_IMAGE, ToolLabeledImage},
        {ID_INSERT_FILL, ToolFill},
    };
    for (const auto& entry : tools) {
        // A copy for the handlers to capture by value: they run long after this local table is
        // gone.
        const std::int32_t tool = entry.tool;
        OnCommand(entry.id, [this, tool] { SetTool(tool); });
        OnUpdateCommand(entry.id, [this, tool](ui::CCmdUI& state) {
            const CDesignInstance* design = GetDesign();
            // The design is dereferenced below only when this holds, so IsEditable has to answer
            // false while there is no design.
            bool enable = IsEditable();
            if (enable && tool == ToolHole)
                enable = design->CanHaveHoles();
            // Barcodes are offered only in a design that does not use abstract units.
            if (enable && tool == ToolBarcode)
                enable = design->UsesAbstractUnits() == 0;
            state.Enable(enable);
            // The armed tool shows as checked, and choosing it again disarms it through SetTool.
            state.SetCheck(m_Tool == tool ? 1 : 0);
        });
    }

    // Takes the path of a double click, so Shift held while the command runs opens the mask of a
    // bitmap graphic here too.
    OnCommand(ID_OBJECT_ATTRIBUTES, [this] { OnDoubleClick(); });
    OnUpdateCommand(ID_OBJECT_ATTRIBUTES, [this](ui::CCmdUI& state) {
        const ComPtr<IImage> object = GetDesign() ? GetSingleImage() : nullptr;
        state.Enable(object && (object.query<IBitmapRender>() || object.query<IText>() ||
                                object.query<ICurvedText>() || object.query<IBarcode>() ||
                                object.query<ILabeledHolder>() || object.query<IGroupNames>() ||
                                object.query<IGroupNamesColumns>() || object.query<IFill>()));
    });
    OnCommand(ID_SET_MASK, [this] { OnSetMask(); });
    OnUpdateCommand(ID_SET_MASK, [this](ui::CCmdUI& state) {
        const ComPtr<IImage> object = GetSingleImage();
        state.Enable(object && (object.query<IMaskable>() || object.query<IBitmapRender>()));
    });
    OnCommand(ID_CUT_MARKS, [this] { OnCutMarks(); });
    OnUpdateCommand(ID_CUT_MARKS, [this](ui::CCmdUI& state) {
        const CDesignInstance* design = GetDesign();
        state.Enable(design && design->HasCutMarks());
    });
}

void CDesignImageView::SetTool(std::int32_t tool)
{
    // Asking for the tool already armed falls to the second branch and disarms it: ToolText twice
    // ends at ToolNone. Another tool replaces the armed one directly, and ToolNone with nothing
    // armed does nothing.
    if (tool != ToolNone && tool != m_Tool) {
        m_Canvas->SetInsertMode(1);
        // Reset before it is shown, so that the new tool does not begin with the rectangle of the
        // last drag.
        m_Canvas->ResetRubberBand();
        m_Canvas->ShowRubberBand(true);
        m_Tool = tool;
    } else if (m_Tool != ToolNone) {
        m_Canvas->SetInsertMode(0);
        m_Canvas->ShowRubberBand(false);
        m_Tool = ToolNone;
    }
}

void CDesignImageView::OnRubberBandDone()
{
    TMzrFrame frame = m_Canvas->GetRubberBandFrame();
    AdjustFrame(frame, 0);
    // A click without a drag keeps the tool armed.
    if (frame.width == 0 || frame.height == 0)
        return;
    ComPtr<IImage> made;
    switch (m_Tool) {
    case ToolGraphic:
        made = CreateGraphic(frame);
        break;
    case ToolText:
        made = CreateText(frame);
        break;
    case ToolCurvedText:
        made = CreateCurvedText(frame);
        break;
    case ToolBarcode:
        made = CreateBarcode(frame);
        break;
    case ToolHole:
        made = CreateHole(frame);
        break;
    case ToolLabeledImage:
        made = CreateLabeledImage(frame);
        break;
    case ToolNames:
        made = CreateNames(frame);
        break;
    case ToolVerticalNames:
        made = CreateVerticalNames(frame);
        break;
    case ToolFill:
        made = CreateFill(frame);
        break;
    default:
        // With no tool armed nothing is made, and the selection and the focus stay where they are.
        return;
    }
    // Disarms whether or not an object came out: after a Cancel or a reported failure the user has
    // to choose the tool again.
    SetTool(ToolNone);
    if (made)
        m_Canvas->SelectItem(made.get());
    // A dialog may have taken the focus; the canvas needs it back to receive keys.
    m_Canvas->setFocus();
}

ComPtr<IImage> CDesignImageView::AddToPage(IImage* object, const TMzrFrame& frame,
                                           const PlacementRecord& placement)
{
    const CompositePtr page = GetShownPage();
    // Thrown inside the reporter that Creating sets up, so the missing page is told to the user
    // and the new object is released.
    if (!page)
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, kSource, 1);
    CheckHr(page->AddItem(Variant(), Bstr(), &frame, &placement, object));
    return ComPtr<IImage>(object);
}

bool CDesignImageView::RunObjectDialog(std::int32_t tool, IImage* object, bool creating)
{
    // False makes the caller drop the new object or the edited copy. The creating flag matters
    // only to kinds without a dialog; the cases below leave it unused.
    switch (tool) {
    case ToolText:
        return EditTextObject(object, this);
    case ToolCurvedText:
        return EditCurvedTextObject(object, this);
    case ToolNames:
    case ToolVerticalNames:
        return EditGroupNamesObject(object, this);
    case ToolLabeledImage:
        return EditLabeledHolder(object, this);
    case ToolBarcode:
        return EditBarcode(object, this);
    case ToolFill:
        return EditFill(object, this);
    default:
        break;
    }
    // The other kinds have no set-up dialog: a new object keeps its
    // defaults, and an edit changes nothing.
    return creating;
}

ComPtr<IImage> CDesignImageView::CreateHole(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        ComPtr<IImage> image;
        const ComPtr<IHolder> holder = MakeKind<IHolder>(CLSID_ImageHole, image);
        // A missing class or interface ends the creation without a message, whereas a failed call
        // further down throws and is reported.
        if (!holder)
            return nullptr;
        // The hole is set up completely before it is added, so a failure in between leaves nothing
        // half made on the page.
        SetFitInside(holder.get());
        CheckHr(image->SetAttribute(Bstr::FromUtf8("image"), Variant()));
        return AddToPage(image.get(), frame, PlacementRecord(frame));
    });
}

ComPtr<IImage> CDesignImageView::CreateLabeledImage(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        ComPtr<IImage> image;
        const ComPtr<ILabeledHolder> labeled = MakeKind<ILabeledHolder>(CLSID_LabeledHolder, image);
        // The fit mode is set through IHolder, so a labeled object without that interface is given
        // up as well.
        const ComPtr<IHolder> holder = labeled ? labeled.query<IHolder>() : nullptr;
        if (!holder)
            return nullptr;
        SetFitInside(holder.get());
        // The object joins the page only after OK, so Cancel has nothing to undo: the last
        // reference goes and the object with it.
        if (!RunObjectDialog(ToolLabeledImage, image.get(), true))
            return nullptr;
        return AddToPage(image.get(), frame, PlacementRecord(frame));
    });
}

ComPtr<IImage> CDesignImageView::CreateGraphic(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        // Null stands for a cancelled choice, a file that neither reader takes and a mask that was
        // not accepted; all of them add nothing.
        const ComPtr<IImage> image = ChooseGraphicFile();
        if (!image)
            return nullptr;
        return AddToPage(image.get(), frame, PlacementRecord(frame));
    });
}

ComPtr<IImage> CDesignImageView::CreateText(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        ComPtr<IImage> image;
        const ComPtr<IText> text = MakeKind<IText>(CLSID_TextObject, image);
        if (!text)
            return nullptr;
        // Set before the dialog opens, so the dialog already finds the face in the object.
        CheckHr(text->SetCharFormat(0, -1, NewTextFormat()));
        // The layout is optional: a text without this interface keeps its own scale and is still
        // made.
        if (const ComPtr<ITextLayout> layout = text.query<ITextLayout>())
            CheckHr(layout->PutScale(0.85));
        if (!RunObjectDialog(ToolText, image.get(), true))
            return nullptr;
        // The edit ends after OK and before the text is added, so the page receives it finished.
        FinishTextEdit(image.get());
        // Unlike the other kinds, a text takes its placement from the default frame and 0. The
        // dragged rectangle still becomes its frame.
        return AddToPage(image.get(), frame, PlacementRecord(DefaultFrame(), 0));
    });
}

ComPtr<IImage> CDesignImageView::CreateCurvedText(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        ComPtr<IImage> image;
        const ComPtr<ICurvedText> curved = MakeKind<ICurvedText>(CLSID_CurvedText, image);
        // The face is set through ITextMerge here, not through the text's own interface, so a
        // curved text without it is not made.
        const ComPtr<ITextMerge> merge = curved ? curved.query<ITextMerge>() : nullptr;
        if (!merge)
            return nullptr;
        CheckHr(merge->PutRangeFormat(0, -1, NewTextFormat()));
        if (!RunObjectDialog(ToolCurvedText, image.get(), true))
            return nullptr;
        FinishTextEdit(image.get());
        return AddToPage(image.get(), frame, PlacementRecord(frame));
    });
}

namespace {

// The kinds that need nothing but their dialog.
template <class I>
ComPtr<IImage> MakeForDialog(const CLSID& clsid)
{
    ComPtr<IImage> image;
    // The typed pointer serves only as a test; the image holds its own reference and keeps the
    // object alive.
    return MakeKind<I>(clsid, image) ? image : nullptr;
}

} // namespace

ComPtr<IImage> CDesignImageView::CreateBarcode(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        const ComPtr<IImage> image = MakeForDialog<IBarcode>(CLSID_Barcode);
        // The test for null comes first, so the dialog never runs without an object.
        if (!image || !RunObjectDialog(ToolBarcode, image.get(), true))
            return nullptr;
        return AddToPage(image.get(), frame, PlacementRecord(frame));
    });
}

ComPtr<IImage> CDesignImageView::CreateNames(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        const ComPtr<IImage> image = MakeForDialog<IGroupNames>(CLSID_GroupNamesRows);
        if (!image || !RunObjectDialog(ToolNames, image.get(), true))
            return nullptr;
        return AddToPage(image.get(), frame, PlacementRecord(frame));
    });
}

ComPtr<IImage> CDesignImageView::CreateVerticalNames(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        // Columns have a class and an interface of their own, but RunObjectDialog opens the same
        // group names dialog for them as for rows.
        const ComPtr<IImage> image = MakeForDialog<IGroupNamesColumns>(CLSID_GroupNamesColumns);
        if (!image || !RunObjectDialog(ToolVerticalNames, image.get(), true))
            return nullptr;
        return AddToPage(image.get(), frame, PlacementRecord(frame));
    });
}

ComPtr<IImage> CDesignImageView::CreateFill(const TMzrFrame& frame)
{
    return Creating([&]() -> ComPtr<IImage> {
        // Null when the class or its IFill is missing, which ends the creation as quietly as a
        // Cancel in the dialog.
        const ComPtr<IImage> image = MakeForDialog<IFill>(CLSID_Fill);
        if (!image || !RunObjectDialog(ToolFill, image.get(), true))
            return nullptr;
        return AddToPage(image.get(), frame, PlacementRecord(frame));
    });
}

ComPtr<IImage> CDesignImageView::ChooseGraphicFile()
{
    ui::FileDialogQuestion question;
    question.title = LoadString(IDS_OPEN_FILE);
    question.filter = GraphicFileFilter();
    question.flags = ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_NOCHANGEDIR |
                     ui::OFN_OVERWRITEPROMPT;
    // Empty until a file has been chosen in this run.
    question.initialFolder = LastGraphicFolder();
    const ui::ModalAnswer answer = ui::AskModal(question);
    // The list is tested before its first entry is read, since front() on an empty vector is
    // undefined.
    if (answer.button != IDOK || answer.texts.empty() || answer.texts.front().empty())
        return nullptr;
    const std::string& path = answer.texts.front();
    // Remembered before the file is read, so the next dialog opens in this folder even when
    // loading fails.
    LastGraphicFolder() = GetFolderPart(path);
    // Null means that the vector reader refused the file, and only then is the bitmap reader
    // tried. A failure after the file was taken is thrown and does not lead on to the bitmap.
    if (ComPtr<IImage> vector = LoadVectorGraphic(path))
        return vector;
    return LoadBitmapGraphic(path);
}

ComPtr<IImage> CDesignImageView::LoadVectorGraphic(const std::string& path)
{
    // The number is the one reported when the class cannot be made; each such call in the two
    // loaders passes a different one, which tells the places apart.
    const ComPtr<IVectorGraphic> graphic =
        MakeGraphicPart<IVectorGraphic>(CLSID_VectorGraphic, 754);
    HRESULT loaded = E_FAIL;
    try {
        loaded = graphic->LoadFile(Bstr::FromUtf8(path));
    } catch (...) {
        // A file the vector reader refuses is tried as a bitmap next.
    }
    // Anything but S_OK counts as a refusal, other success codes included, and so does an
    // exception, which leaves the E_FAIL set above.
    if (loaded != S_OK)
        return nullptr;
    const ComPtr<IMetafileRender> render =
        MakeGraphicPart<IMetafileRender>(CLSID_MetafileRender, 767);
    // The graphic itself is not placed: the render object wraps it, and the image of that object
    // goes on the page.
    CheckHr(render->SetContent(graphic.get()));
    return ImageOf(render, 773);
}

ComPtr<IImage> CDesignImageView::LoadBitmapGraphic(const std::string& path)
{
    const ComPtr<IBitmap> bitmap = MakeGraphicPart<IBitmap>(CLSID_Bitmap, 721);
    HRESULT loaded = E_FAIL;
    try {
        loaded = bitmap->LoadFile(Bstr::FromUtf8(path), 24);
    } catch (...) {
        // A file that no reader takes makes no graphic, without a message.
    }
    // The mask is asked for only once the bitmap has loaded, and a false answer there gives up the
    // graphic as well.
    if (loaded != S_OK || !EditBitmapMask(bitmap.get()))
        return nullptr;
    CheckHr(bitmap->SetStorageOptions(1, 0));
    const ComPtr<IBitmapRender> render = MakeGraphicPart<IBitmapRender>(CLSID_BitmapRender, 740);
    CheckHr(render->SetBitmap(bitmap.get()));
    return ImageOf(render, 746);
}

// --- editing

ComPtr<IImage> CDesignImageView::GetSingleImage() const
{
    const ComPtr<IImageParseItem> item = GetSingleObject();
    return item ? item->GetImage() : nullptr;
}

void CDesignImageView::ReplaceObject(IImageParseItem* item, IImage* replacement)
{
    // The document finds the entry by the old object itself. The reference keeps that object alive
    // while the document puts the new one in its place.
    const ComPtr<IImage> object = item->GetImage();
    CheckHr(item->GetDocument()->ReplaceItem(Variant::FromUnknown(ComPtr<IUnknown>(object.get())),
                                             replacement));
    // Reached only when the replacement succeeded, so the canvas is not told to select an object
    // the page does not hold.
    m_Canvas->SelectItem(replacement);
}

void CDesignImageView::OnDoubleClick()
{
    // Read before any dialog opens, so it is the key's state at the click that counts and not at a
    // later moment.
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    RunReportingErrorsAndGoOn([&] {
        if (const ComPtr<IImageParseItem> item = GetSingleObject())
            EditObject(item.get(), shift);
    });
    // Runs after a reported failure too, since the reporter above goes on.
    m_Canvas->setFocus();
}

void CDesignImageView::EditObject(IImageParseItem* item, bool shift)
{
    const ComPtr<IImage> image = item->GetImage();
    IImage* object = image.get();
    const bool bitmapGraphic = bool(image.query<IBitmapRender>());
    // Shift leads to the mask alone: when that gives nothing, the function returns and does not go
    // on to the file dialog.
    if (bitmapGraphic && shift) {
        if (const ComPtr<IImage> masked = EditGraphicMask(object))
            ReplaceObject(item, masked.get());
        return;
    }
    // A graphic is edited by choosing another file for it; without a new graphic the old one
    // stays.
    if (bitmapGraphic || image.query<IMetafileRender>()) {
        if (const ComPtr<IImage> chosen = ChooseGraphicFile())
            ReplaceObject(item, chosen.get());
        return;
    }
    const std::int32_t tool = EditableKindOf(image);
    if (tool == ToolNone)
        return;
    // The dialog works on a copy, so that Cancel leaves the object as it was.
    const ComPtr<IImage> copy = object->Clone();
    // The copy has to be of the same kind, because the dialog is picked by the original's tool and
    // works on that interface.
    if (!copy || EditableKindOf(copy) != tool || !RunObjectDialog(tool, copy.get(), false))
        return;
    FinishTextEdit(copy.get());
    // The copy goes in last, when nothing before it can fail any more, so an earlier exception
    // leaves the original on the page.
    ReplaceObject(item, copy.get());
}
