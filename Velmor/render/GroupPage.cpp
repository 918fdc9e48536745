/*
 * Builds the page of one group by filling the group's design with its photo and its rows of names,
 * and answers the tokens in the design's texts. The design name, the image list and the names are
 * copied from the group in the constructor, while captions, correction values and pictures are
 * asked of the document at the time of the call. GetPageObject keeps one composed page per kind
 * and calls ComposePage when a slot is empty. For printing, ComposePage gets the picture through
 * PrintedPhoto, which also hands back the designs it measured, so that they are the ones filled.
 * Token lookups go through LookupValue, which loads the details on its first call and then tries
 * its sources in a fixed order.
 */
#include "Velmor/render/GroupPage.h"

#include "MyException.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/designer/DesignLibrary.h"
#include "Velmor/render/PageFill.h"
#include "TextNoCase.h"
#include "engine/DesignKinds.h"
#include "engine/EngineObject.h"
#include "engine/FrameMapping.h"
#include "Velmor/render/TextMerge.h"
#include "Velmor/document/JobSubjects.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

using namespace mzrImage;

namespace {

constexpr const char* kSource = "GroupPage";

// "%d" with "+" before a positive number.
std::string Signed(std::int32_t value)
{
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// Pairs a field table with its values in the form that MergeFrom takes, so PrepareLookup can load
// folder, file and image details the same way.
DetailsData DetailsOf(const DetailFieldTable& fields, const DetailValues& values)
{
    DetailsData details;
    details.fields = fields;
    details.values = values;
    return details;
}

} // namespace

CGroupPage::CGroupPage(CTheDocument* document, const std::string& groupId)
    : CPage(document), m_GroupId(groupId)
{
    const Group& group = document->GetGroup(groupId);
    m_Design = group.design;
    m_Images = group.images;
    m_Names = group.names;
    // The primary image is asked for only when the group has images. Otherwise the id stays empty,
    // and the methods that need a picture test ImageExists first.
    if (m_Images.HasImages())
        m_PrimaryImage = m_Images.GetPrimary().image;
}

std::string CGroupPage::GetCaption()
{
    return GetDocument()->Subjects().GetGroupFolderPath(m_GroupId);
}

std::string CGroupPage::GetImageNumberText()
{
    return std::to_string(GetDocument()->Images().GetImageNumber(m_PrimaryImage));
}

std::string CGroupPage::GetImageFileName()
{
    return GetDocument()->Images().GetImageFileName(m_PrimaryImage, false);
}

std::string CGroupPage::GetCorrectionText()
{
    // A group without a photo in the job has no correction: all zero.
    CTheDocument* doc = GetDocument();
    // ImageExists has to come first: the correction is read only for a photo the job knows, and a
    // default value object stands in for it otherwise.
    const ColorCorrectionValues c = doc->Images().ImageExists(m_PrimaryImage)
                                        ? doc->Images().GetImageColorCorrection(m_PrimaryImage)
                                        : ColorCorrectionValues();
    return "I" + Signed(c.intensity) + "/C" + Signed(c.contrast) + "/R" + Signed(c.redCyan) + "/G" +
           Signed(c.greenMagenta) + "/B" + Signed(c.blueYellow) + "/S" + Signed(c.saturation);
}

bool CGroupPage::HasContent() const
{
    return !m_Design.empty() && GetDesignLibrary().HasDesign(m_Design);
}

bool CGroupPage::IsLandscapePhoto()
{
    // A photo that is not in the job counts as upright, because the orientation is asked only
    // after ImageExists has said yes.
    CTheDocument* doc = GetDocument();
    return doc->Images().ImageExists(m_PrimaryImage) &&
           doc->Images().IsImageLandscape(m_PrimaryImage);
}

FrameSize CGroupPage::GetPageSize()
{
    // The library is asked for a design object only after HasDesign. Callers have to expect 0 x 0
    // here, and also below for a design measured in a unit other than inches or millimetres.
    if (!GetDesignLibrary().HasDesign(m_Design))
        return FrameSize(UnitInch, 0, 0, 0);
    const CompositePtr composite =
        GetDesignLibrary().GetDesignObject(m_Design, IsLandscapePhoto(), false);
    const FrameSize size = composite.as<IImage>()->GetSize();
    // The design's own size, to the last fraction of a millimetre: a page of
    // 203.2 mm is 8 inches, not the 203 mm of whole millimetres.
    if (size.unit != UnitInch && size.unit != UnitMillimetre)
        return FrameSize(UnitInch, 0, 0, 0);
    return FrameSize(UnitInch, ConvertLength(size.width, size.unit, UnitInch),
                     ConvertLength(size.height, size.unit, UnitInch), 0);
}

ComPtr<IImage> CGroupPage::GetPageObject(std::int32_t kind)
{
    // The kind doubles as the index into the three page slots, so it is checked before the array
    // is touched.
    if (kind != RenderPage::KindScreen && kind != RenderPage::KindDraft &&
        kind != RenderPage::KindPrint)
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, kSource, 142);
    ComPtr<IImage>& page = m_EnginePages[std::size_t(kind)];
    // The printed page holds its photo at the size it is drawn: a page made
    // for another resolution is made again, but for one without the photo.
    const bool printed = kind == RenderPage::KindPrint;
    // Example: a page printed at 300 is dropped when the drawn resolution is now 600, and is kept
    // when it is still 300. A page made without its photo holds no picture that depends on the
    // resolution, so keeping it also spares the user a second question.
    if (page && printed && !m_PrintedWithoutPhoto && m_PrintedResolution != GetDrawnResolution())
        page = nullptr;
    // A null result leaves the slot empty, so the next request composes again. The resolution is
    // noted after ComposePage, next to the page it belongs to.
    if (!page) {
        page = ComposePage(kind);
        if (printed)
            m_PrintedResolution = GetDrawnResolution();
    }
    return page;
}

CutMarks CGroupPage::GetCutMarks()
{
    if (!GetDesignLibrary().HasDesign(m_Design))
        return {};
    return GetDesignLibrary().GetCutMarks(m_Design);
}

// The group photo, as a render object over the photo's picture.
ComPtr<IImage> CGroupPage::MakePhoto(IBitmap* bitmap, bool final)
{
    // Mask, background and bitmap go into one renderer. The same final flag picks the mask and the
    // background, so both match the purpose the bitmap was read for.
    CTheDocument* doc = GetDocument();
    const ComPtr<IBitmap> mask = doc->Images().GetImageMaskBitmap(m_PrimaryImage, final);
    const ComPtr<IBitmap> background =
        doc->Images().GetImageBackgroundBitmap(m_PrimaryImage, final);
    const ComPtr<IBitmapRender> render = CreatePageRenderer(
        bitmap, mask.get(), background.get(), doc->Images().GetImageCropScale(m_PrimaryImage));
    const ComPtr<IImage> photo = render.as<IImage>();
    CheckHr(
        photo->SetAttribute(Bstr::FromUtf8("_Velmor_IcmTransform"),
                            Variant::FromI4(doc->Images().GetImageIcmTransform(m_PrimaryImage))),
        IImage::iid);
    // The printed photo names its job image, so that an output that can
    // use the image's own file (the PDF target) finds it.
    if (final)
        CheckHr(photo->SetAttribute(Bstr::FromUtf8("id"), Variant::FromString(m_PrimaryImage)),
                IImage::iid);
    return photo;
}

// Returns the photo for printing and hands out both versions of the design through wide and tall.
// On the early return those two stay as the caller passed them, which is null, and ComposePage
// then fetches the design itself.
ComPtr<IBitmap> CGroupPage::PrintedPhoto(bool* ignored, CompositePtr& wide, CompositePtr& tall)
{
    const double resolution = GetDrawnResolution();
    // Written as a negated comparison so that zero, a negative value and NaN all take the path
    // without hole sizes.
    if (!(resolution > 0) || g_bPrintUseDrafts)
        return GetImage(m_PrimaryImage, ignored);
    // The holes the photo goes into, of the version of the design that the
    // picture's orientation chooses (the same design when it has one).
    DesignLibrary& library = GetDesignLibrary();
    // Both versions are loaded because the picture's orientation is settled only by the bitmap,
    // which has not been read yet.
    wide = library.GetDesignObject(m_Design, true, true);
    tall = library.GetDesignObject(m_Design, false, true);
    // The same test as in ComposePage's loop: a holder that is not a labeled holder. The two have
    // to agree, or the photo would be read for other holes than the ones it is put into.
    const auto takesPhoto = [](IImage* object) {
        return ComPtr<IUnknown>(object).query<IHolder>() &&
               !ComPtr<IUnknown>(object).query<ILabeledHolder>();
    };
    std::vector<DrawnHole> holes;
    for (const auto& [design, takes] : {std::pair{&wide, DrawnHole::LandscapePicture},
                                        std::pair{&tall, DrawnHole::UprightPicture}})
        for (DrawnHole hole : DrawnHolesOf(design->as<IImage>().get(), resolution, takesPhoto)) {
            // The hole is marked with the picture orientation its design is meant for, so that a
            // landscape picture can be matched with the holes of the wide design and an upright
            // one with those of the tall design.
            hole.takes = takes;
            holes.push_back(hole);
        }
    return GetImage(m_PrimaryImage, ignored, holes);
}

ComPtr<IImage> CGroupPage::ComposePage(std::int32_t kind)
{
    DesignLibrary& library = GetDesignLibrary();
    if (!library.HasDesign(m_Design))
        return nullptr;
    CTheDocument* doc = GetDocument();
    const bool final = kind == RenderPage::KindPrint;
    // The flag describes the printed page only. It is cleared at the start of each printed
    // composition and left alone by screen and draft pages.
    if (final)
        m_PrintedWithoutPhoto = false;

    bool landscape = true;
    ComPtr<IImage> photo;
    CompositePtr wide, tall;
    if (doc->Images().ImageExists(m_PrimaryImage)) {
        bool ignored = false;
        const ComPtr<IBitmap> bitmap =
            kind == RenderPage::KindScreen
                ? doc->Images().GetImageBitmap(m_PrimaryImage, ImageBitmapMode::Display)
            : kind == RenderPage::KindDraft
                ? doc->Images().GetImageBitmap(m_PrimaryImage, ImageBitmapMode::Keyed)
                : PrintedPhoto(&ignored, wide, tall);
        // Only PrintedPhoto can set ignored, so a screen or draft page without a bitmap ends here.
        // Nothing is kept in that case and a later request tries again.
        if (!bitmap && !ignored)
            return nullptr;
        // When the user chose to print without the photo's missing file:
        // the page of the photo's orientation with empty holes, kept, so
        // that the question is not asked again for this page.
        if (bitmap)
            photo = MakePhoto(bitmap.get(), final);
        else
            m_PrintedWithoutPhoto = final;
        // The bitmap itself decides where there is one, and the job's record of the image only
        // when its file was ignored. The comparison is strict: 3000 x 2000 is landscape, while
        // 2000 x 2000 takes the upright design.
        landscape = bitmap ? bitmap->GetWidth() > bitmap->GetHeight()
                           : doc->Images().IsImageLandscape(m_PrimaryImage);
    }

    // The design that PrintedPhoto measured is used again when there is one. Screen and draft
    // pages, and prints that took its early return, find null here and load the version they need.
    CompositePtr composite = landscape ? wide : tall;
    if (!composite)
        composite = library.GetDesignObject(m_Design, landscape, final);
    const ComPtr<IImage> page = composite.as<IImage>();
    // The page passes itself along, since its LookupValue is what answers the tokens of this
    // group's texts.
    FillPageObjects(page.get(), *this, final ? 1 : 0);

    // The holes get the photo, the names objects the rows.
    const ComPtr<IPageItem> items = ParsePageItems(page.get());
    if (!items)
        THROW_MY_EXCEPTION_AT(E_NOINTERFACE, kSource, 297);
    const std::int32_t count = items->GetCount();
    for (std::int32_t i = 0; i < count; ++i) {
        // Labeled holders are passed over, so the group photo never goes into them. The others are
        // fetched through their parent document, and an item without a parent, image or object is
        // skipped.
        const ComPtr<IImageParseItem> item = items->GetItem(Variant::FromI4(i));
        const ComPtr<ICompositeDocument> parent = item->GetDocument();
        const ComPtr<IImage> found = item->GetImage();
        if (!parent || !found || found.query<ILabeledHolder>())
            continue;
        const ComPtr<IImage> object =
            parent->GetItemObject(Variant::FromUnknown(ComPtr<IUnknown>(found.get())));
        if (!object)
            continue;
        // The order of the tests matters: an object that is a hole gets the photo and is not asked
        // about names. The photo is null when it is not in the job or its file was ignored, and
        // the hole is then given null content.
        if (const auto hole = object.query<IHolder>())
            CheckHr(hole->SetContent(photo.get()), IHolder::iid);
        else if (const auto rows = object.query<IGroupNames>())
            FillNames(rows.get(), IGroupNames::iid);
        else if (const auto columns = object.query<IGroupNamesColumns>())
            FillNames(columns.get(), IGroupNamesColumns::iid);
    }
    return page;
}

void CGroupPage::FillNames(IGroupNamesSettings* names, const IID& iid)
{
    // Rows the object already has are removed first, so that it ends up with the group's rows
    // alone. AddRow reports the index that the following AddName calls need. A row with no entries
    // still gets its caption.
    CheckHr(names->RemoveAllRows(), iid);
    for (std::int32_t r = 0; r < m_Names.GetRowCount(); ++r) {
        std::int16_t row = 0;
        CheckHr(names->AddRow(Bstr::FromUtf8(m_Names.GetRowCaption(r)), &row), iid);
        for (std::int32_t e = 0; e < m_Names.GetEntryCount(r); ++e) {
            const std::string text = GetGroupNameEntryText(*GetDocument(), m_Names.GetEntry(r, e));
            std::int16_t position = 0;
            CheckHr(names->AddName(row, Bstr::FromUtf8(text), &position), iid);
        }
    }
}

// --- the template's tokens

void CGroupPage::PrepareLookup()
{
    // The details are read once per page, so every token of the page sees the values of the first
    // lookup. FindSubjectByLabel and LookupValue use m_Folder and rely on this having run.
    if (m_Loaded)
        return;
    m_Loaded = true;
    CTheDocument* doc = GetDocument();
    m_Folder = doc->Subjects().GetGroupFolder(m_GroupId);
    if (!m_Folder.empty())
        m_FolderDetails.MergeFrom(DetailsOf(doc->Subjects().GetFolderFields(),
                                            doc->Subjects().GetFolderValues(m_Folder)));
    m_FileDetails.MergeFrom(
        DetailsOf(doc->Subjects().GetFileFields(), doc->Subjects().GetFileValues()));
    // A photo that is not in the job (a damaged job) has no details.
    if (doc->Images().ImageExists(m_PrimaryImage)) {
        m_ImageDetails.MergeFrom(DetailsOf(doc->Subjects().GetImageFields(),
                                           doc->Images().GetImageValues(m_PrimaryImage)));
        m_ImageDetails.MergeFrom(doc->Images().GetImageDetails(m_PrimaryImage));
    }
}

std::string CGroupPage::FindSubjectByLabel(const std::string& label)
{
    CTheDocument* doc = GetDocument();
    const SharedStringVector found = m_Folder.empty()
                                         ? doc->Subjects().FindSubjectsByLabel(label)
                                         : doc->Subjects().FindSubjectsForText(m_Folder, label);
    // The same subject may be found more than once, so ids are counted after removing duplicates.
    // Found A and A gives A; found A and B is ambiguous and gives an empty string, and LookupValue
    // goes on to its other meanings.
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < found.GetCount(); ++i)
        distinct.insert(found.GetAt(i));
    return distinct.size() == 1 ? *distinct.begin() : std::string();
}

bool CGroupPage::AskSubject(const std::string& subject, const std::string& key, bool namesOnly,
                            Variant& out, int mode, int option)
{
    // Subjects answer text lookups only. LookupValue returns this answer directly, so in any other
    // mode a token that names a subject ends with false and no later source is tried.
    if (mode != kLookupText)
        return false;
    return CItemInfoSource(&GetDocument()->Subjects(), subject)
        .LookupValue(nullptr, key, namesOnly, out, mode, option);
}

bool CGroupPage::LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                             Variant& out, int mode, int option)
{
    PrepareLookup();
    CTheDocument* doc = GetDocument();
    // A subject label is tried before the fixed words, so a subject labelled "folder" hides the
    // folder's details. A qualified token never falls through to the unqualified search below: an
    // unknown qualifier ends with false.
    if (qualifier) {
        const std::string subject = FindSubjectByLabel(*qualifier);
        if (!subject.empty())
            return AskSubject(subject, key, namesOnly, out, mode, option);
        if (EqualNoCase(*qualifier, "folder"))
            return doc->ResolveDetailValue(m_FolderDetails, key, namesOnly, out, mode, option);
        if (EqualNoCase(*qualifier, "folders"))
            return AnsweredByFolderChain(doc->Subjects(), m_Folder, key, namesOnly, out, mode,
                                         option);
        if (EqualNoCase(*qualifier, "file"))
            return doc->ResolveDetailValue(m_FileDetails, key, namesOnly, out, mode, option);
        return false;
    }

    // Here the key itself is the label, so there is no separate key left to pass to the subject.
    const std::string subject = FindSubjectByLabel(key);
    if (!subject.empty())
        return AskSubject(subject, std::string(), namesOnly, out, mode, option);
    // These words are answered as text only. When the name turns out empty, or "folder" is asked
    // for a group without a folder, the search goes on through the details.
    if (mode == kLookupText) {
        std::string name;
        if (EqualNoCase(key, "name") || EqualNoCase(key, "group"))
            name = doc->Subjects().GetGroupFolderName(m_GroupId);
        else if (EqualNoCase(key, "folder") && !m_Folder.empty())
            name = doc->Subjects().GetFolderName(m_Folder);
        if (!name.empty()) {
            out = Variant::FromString(name);
            return true;
        }
    }
    // The order decides which value wins when several sources know the key: the folder chain hides
    // the file's details, these hide the photo's, and the document is asked last.
    if (AnsweredByFolderChain(doc->Subjects(), m_Folder, key, namesOnly, out, mode, option) ||
        AnsweredByDetails(doc->Subjects(), m_FileDetails, key, namesOnly, out, mode, option))
        return true;
    if (doc->Images().ImageExists(m_PrimaryImage) &&
        doc->ResolveDetailValue(m_ImageDetails, key, namesOnly, out, mode, option))
        return true;
    return doc->LookupValue(nullptr, key, namesOnly, out, mode, option);
}
