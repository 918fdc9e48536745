/*
 * Checks CGroupPage, the page of one group, on the job that the GroupPageJob fixture builds: its
 * texts, size, composed objects, token answers and final picture. A page keeps the group as it was
 * when the page was made, so the tests change the job through m_Doc first and then make a new
 * page. GetPageObject() takes a kind from 0 to 2, where 2 is the printed page, and Item(),
 * TextOf() and RowsOf() read the composed result by item name.
 */
#include "Velmor/document/JobImages.h"
#include "Velmor/render/GroupPage.h"

#include "GoldenImage.h"
#include "GroupPageFixture.h"
#include "MyException.h"
#include "PhotoPictures.h"
#include "Velmor/subjects/NewObjectId.h"
#include "engine/Bitmap.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/document/JobSubjects.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace grouppagetest;

namespace {

// Expects a CMyException with the code and the site in its text.
template <class Call>
void ExpectMyException(HRESULT code, const char* site, Call&& call)
{
    // Only a CMyException is caught; another type leaves the helper and fails the test in
    // GoogleTest itself. The site needs to occur just somewhere in the text.
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), code);
        EXPECT_NE(std::strstr(e.what(), site), nullptr) << e.what();
    }
}

// The page's objects by their item names.
ComPtr<IImage> Item(const ComPtr<IImage>& page, const char* name)
{
    // The first item of that name wins. A missing one records a failure without ending the test,
    // and the caller gets null.
    const auto composite = page.as<ICompositeDocument>();
    for (std::int32_t i = 0; i < composite->GetCount(); ++i)
        if (composite->GetItemName(Variant::FromI4(i)).ToUtf8() == name)
            return composite->GetItemObject(Variant::FromI4(i));
    ADD_FAILURE() << "no item " << name;
    return nullptr;
}

std::string TextOf(const ComPtr<IImage>& object)
{
    // The range 0 to -1 takes the whole text with its closing paragraph mark, which is why the
    // expected strings end in "\r".
    Bstr text;
    object.as<IText>()->GetTextRange(0, -1, &text);
    return text.ToUtf8();
}

// Each row as its caption followed by its names, "|" between.
std::vector<std::string> RowsOf(const ComPtr<IImage>& page)
{
    const auto names = Item(page, "names").as<IGroupNames>();
    std::vector<std::string> rows;
    for (std::int32_t r = 0; r < names->GetRowCount(); ++r) {
        Bstr caption;
        std::vector<Bstr> row;
        EXPECT_EQ(names->GetRow(std::int16_t(r), &caption, &row), S_OK);
        std::string line = caption.ToUtf8();
        // The bar goes before each name, so an empty position still counts: a caption without
        // names has no bar, and one with a single empty name ends in a bar.
        for (const Bstr& name : row)
            line += "|" + name.ToUtf8();
        rows.push_back(line);
    }
    return rows;
}

// Callers fill only what the kind uses: the text for a free text, the subject's id for a pupil.
GroupNameEntry Entry(std::int32_t kind, const std::string& text = {},
                     const std::string& subject = {})
{
    GroupNameEntry entry;
    entry.kind = kind;
    entry.text = text;
    entry.subject = subject;
    return entry;
}

class GroupPage : public GroupPageJob
{
protected:
    // Makes a new folder and group at each call and leaves the fixture's m_Group alone. The group
    // gets the same design as the fixture's, so its page still has content and only the photo is
    // missing.
    std::string GroupWithoutImages()
    {
        const std::string folder = m_Doc.Subjects().NewFolder(m_School, "Class 4A", DetailValues());
        const std::string group = m_Doc.AddGroup(folder, GroupCopies(), GroupImages());
        m_Doc.SetGroupDesign(group, kDesign);
        return group;
    }
};

TEST_F(GroupPage, TextsOfTheGroupAndItsPhoto)
{
    m_Doc.Images().SetImageColorCorrection(m_Photo, {0, -2, 7, 5, -3, 0});
    CGroupPage page(&m_Doc, m_Group);
    EXPECT_EQ(page.GetCaption(), "Northfield School, Class 3B");
    EXPECT_EQ(page.GetImageNumberText(), "1");
    EXPECT_EQ(page.GetImageFileName(), m_Doc.Images().GetImageFileName(m_Photo, false));
    EXPECT_EQ(page.GetCorrectionText(), "I+5/C-3/R0/G-2/B+7/S0");
    EXPECT_EQ(page.GetExtraText(), "");
    EXPECT_EQ(page.GetDesignName(), kDesign);
    EXPECT_EQ(page.GetPrimaryImage(), m_Photo);
    EXPECT_TRUE(page.HasContent());
    const CutMarks marks = page.GetCutMarks();
    ASSERT_EQ(marks.GetMarks().size(), 1u);
    EXPECT_EQ(marks.GetMarks()[0].position, 5.0);
    EXPECT_FALSE(marks.GetMarks()[0].hard);

    // The page keeps the group as it was made.
    m_Doc.SetGroupDesign(m_Group, "");
    EXPECT_TRUE(page.HasContent());

    // A group without images: "0" and empty texts.
    CGroupPage bare(&m_Doc, GroupWithoutImages());
    EXPECT_EQ(bare.GetImageNumberText(), "0");
    EXPECT_EQ(bare.GetImageFileName(), "");
    EXPECT_EQ(bare.GetCorrectionText(), "I0/C0/R0/G0/B0/S0");
    EXPECT_EQ(bare.GetCaption(), "Northfield School, Class 4A");

    // The constructor itself refuses an unknown group, so no page object ever exists for it.
    ExpectMyException(E_INVALIDARG, "", [&] { CGroupPage unknown(&m_Doc, "{no such group}"); });
}

TEST_F(GroupPage, DesignsNotInTheLibraryGiveNoPage)
{
    for (const char* design : {"", "Missing Design"}) {
        SCOPED_TRACE(design);
        m_Doc.SetGroupDesign(m_Group, design);
        // Made inside the loop, after SetGroupDesign(), because a page does not follow later
        // changes of the group. No design and an unknown one end alike: a size of 0 x 0 inches, no
        // cut marks and a null object instead of an exception.
        CGroupPage page(&m_Doc, m_Group);
        EXPECT_FALSE(page.HasContent());
        const FrameSize size = page.GetPageSize();
        EXPECT_EQ(size.unit, UnitInch);
        EXPECT_EQ(size.width, 0);
        EXPECT_EQ(size.height, 0);
        EXPECT_TRUE(page.GetCutMarks() == CutMarks());
        EXPECT_FALSE(page.GetPageObject(RenderPage::KindPrint));
    }
}

TEST_F(GroupPage, PageSizesInInches)
{
    struct Case
    {
        const char* name;
        FrameSize size;
        double width, height;
    };
    // Inches pass through unchanged and millimetres are divided by 25.4, so the 210 mm of A4
    // become about 8.27 inches. A size in twips gives 0 x 0.
    const Case cases[] = {
        {"Inches", FrameSize(UnitInch, 7.5, 9.25), 7.5, 9.25},
        // The fractions of a millimetre count: 254 x 203.2 mm is 10 x 8 inches.
        {"Millimetres", FrameSize(UnitMillimetre, 254, 203.2), 10, 8},
        {"A4", FrameSize(UnitMillimetre, 210, 297), 210 / 25.4, 297 / 25.4},
        {"Twips", FrameSize(UnitTwip, 14400, 14400), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddTemplate(c.name, c.size);
        m_Doc.SetGroupDesign(m_Group, c.name);
        const FrameSize size = CGroupPage(&m_Doc, m_Group).GetPageSize();
        EXPECT_EQ(size.unit, UnitInch);
        // The division by 25.4 is not exact in binary, so the comparison allows a few units in the
        // last place.
        EXPECT_DOUBLE_EQ(size.width, c.width);
        EXPECT_DOUBLE_EQ(size.height, c.height);
        EXPECT_EQ(size.rotation, 0);
    }
}

TEST_F(GroupPage, OrientationOfTheSizeAndOfTheComposition)
{
    const FrameSize wide(UnitInch, 10, 8), tall(UnitInch, 8, 10);
    // The third argument adds an upright version to the design, so "Two Ways" holds 10 x 8 and 8 x
    // 10 inches and the page has to choose between them.
    AddTemplate("Two Ways", wide, &tall);
    m_Doc.SetGroupDesign(m_Group, "Two Ways");
    CGroupPage photo(&m_Doc, m_Group);
    EXPECT_EQ(photo.GetPageSize().width, 10);
    EXPECT_EQ(photo.GetPageObject(0)->GetSize().width, 10);

    // Without a photo the size is the upright version's, while the page is
    // composed from the landscape one.
    const std::string group = GroupWithoutImages();
    m_Doc.SetGroupDesign(group, "Two Ways");
    CGroupPage bare(&m_Doc, group);
    EXPECT_EQ(bare.GetPageSize().width, 8);
    EXPECT_EQ(bare.GetPageObject(0)->GetSize().width, 10);

    // An upright photo: both upright.
    m_Doc.Images().RotateImageLeft(m_Photo);
    // Turning the fixture's landscape photo changes the image in the job, not the group's entry. A
    // new page is needed to see it, as the page made earlier keeps its orientation.
    CGroupPage upright(&m_Doc, m_Group);
    EXPECT_EQ(upright.GetPageSize().width, 8);
    EXPECT_EQ(upright.GetPageObject(1)->GetSize().width, 8);
}

TEST_F(GroupPage, EnginePagesOfEachKind)
{
    CGroupPage page(&m_Doc, m_Group);
    for (std::int32_t kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        const ComPtr<IImage> object = page.GetPageObject(kind);
        ASSERT_TRUE(object);
        // The same pointer twice: the page composes an object once for each kind and then hands
        // out the one it kept.
        EXPECT_EQ(page.GetPageObject(kind).get(), object.get());
        EXPECT_EQ(TextOf(Item(object, "title")), "Class 3B\r");
        EXPECT_EQ(TextOf(Item(object, "teacher")), "Teacher: Ms Grey\r");

        const ComPtr<IImage> photo = Item(object, "photo").as<IHolder>()->GetContent();
        ASSERT_TRUE(photo);
        Variant icm;
        photo->GetAttribute(Bstr::FromUtf8("_Velmor_IcmTransform"), &icm);
        // The type is checked as well as the number, since lVal() means something only in a VT_I4
        // variant.
        EXPECT_EQ(icm.vt(), VT_I4);
        EXPECT_EQ(icm.lVal(), -1);
        const ComPtr<IBitmap> bitmap = photo.as<IBitmapRender>()->GetBitmap();
        ASSERT_TRUE(bitmap);
        // Kinds 0 and 1 are compared by pointer: the page holds the very bitmaps that the job
        // gives out for Display and Keyed, not copies. Kind 2 has a picture of its own, so only
        // its width is checked.
        if (kind == 0)
            EXPECT_EQ(bitmap.get(),
                      m_Doc.Images().GetImageBitmap(m_Photo, ImageBitmapMode::Display).get());
        else if (kind == 1)
            EXPECT_EQ(bitmap.get(),
                      m_Doc.Images().GetImageBitmap(m_Photo, ImageBitmapMode::Keyed).get());
        else
            EXPECT_EQ(bitmap->GetWidth(), 360); // the full-quality picture
    }
    EXPECT_NE(page.GetPageObject(0).get(), page.GetPageObject(2).get());
    // The values just outside the range 0 to 2 on either side; both throw instead of giving a null
    // object.
    for (std::int32_t kind : {-1, 3})
        ExpectMyException(E_UNEXPECTED, "GroupPage(142)", [&] { page.GetPageObject(kind); });
}

TEST_F(GroupPage, NamesInTheGroupsRowsAndOrder)
{
    CGroupPage page(&m_Doc, m_Group);
    const std::vector<std::string> rows = RowsOf(page.GetPageObject(0));
    ASSERT_EQ(rows.size(), std::size_t(kRows));
    for (int r = 0; r < kRows; ++r) {
        std::string expected = kRowCaptions[r];
        // The pupils fill the rows one after another: row r starts at kPupils[r * kPerRow], so the
        // second row begins right after the first kPerRow names.
        for (int i = 0; i < kPerRow; ++i)
            expected +=
                std::string("|") + kPupils[r * kPerRow + i][0] + " " + kPupils[r * kPerRow + i][1];
        EXPECT_EQ(rows[r], expected);
    }

    // Free texts, empty positions, pupils, missing pupils and unknown kinds,
    // and a row without names.
    GroupNames names;
    // Entries go to a row by its index from 0, so the row has to be appended first; index 2 below
    // is the third row, the one without a caption.
    names.AppendRow(GroupNameRow{"Staff:", 0, {}});
    names.AppendEntry(0, Entry(GroupNameEntry::Text, "Ms Grey"));
    names.AppendEntry(0, Entry(GroupNameEntry::Empty, "ignored"));
    names.AppendEntry(0, Entry(GroupNameEntry::Subject, {}, m_Pupils[3]));
    names.AppendEntry(0, Entry(GroupNameEntry::Subject, {}, "{gone}"));
    names.AppendEntry(0, Entry(7, "odd"));
    names.AppendRow(GroupNameRow{"Absent:", 0, {}});
    names.AppendRow(GroupNameRow{"", 0, {}});
    names.AppendEntry(2, Entry(GroupNameEntry::Text, "Last"));
    m_Doc.SetGroupNames(m_Group, names);
    // The first row has five entries and therefore five bars. The "ignored" text of the empty
    // position, the pupil "{gone}" and the unknown kind 7 all become empty names but keep their
    // places, so the names after them do not move up: "Dara Moss" stays third.
    EXPECT_EQ(RowsOf(CGroupPage(&m_Doc, m_Group).GetPageObject(2)),
              (std::vector<std::string>{"Staff:|Ms Grey||Dara Moss||", "Absent:", "|Last"}));
}

TEST_F(GroupPage, MissingPhotos)
{
    // No images: empty holes, the names still there.
    CGroupPage bare(&m_Doc, GroupWithoutImages());
    const ComPtr<IImage> object = bare.GetPageObject(2);
    ASSERT_TRUE(object);
    EXPECT_FALSE(Item(object, "photo").as<IHolder>()->GetContent());
    EXPECT_EQ(TextOf(Item(object, "title")), "Class 4A\r");

    // A photo removed from the job since the group took it: the same.
    m_Doc.Images().RemoveImage(m_Photo);
    CGroupPage removed(&m_Doc, m_Group);
    const ComPtr<IImage> page = removed.GetPageObject(0);
    ASSERT_TRUE(page);
    EXPECT_FALSE(Item(page, "photo").as<IHolder>()->GetContent());
    EXPECT_EQ(RowsOf(page).size(), std::size_t(kRows));

    // A photo that the job does not hold (a damaged job): the page without
    // it, its tokens answered.
    GroupImages lost;
    // A newly made id, which belongs to no image of the job, stands in the group's list.
    lost.Add(GroupImageEntry{NewObjectIdString(), {}, {}});
    m_Doc.SetGroupImages(m_Group, lost);
    CGroupPage unknown(&m_Doc, m_Group);
    const ComPtr<IImage> withoutPhoto = unknown.GetPageObject(2);
    ASSERT_TRUE(withoutPhoto);
    EXPECT_FALSE(Item(withoutPhoto, "photo").as<IHolder>()->GetContent());
    EXPECT_EQ(TextOf(Item(withoutPhoto, "title")), "Class 3B\r");
    Variant photographer;
    // The fixture's photo answers this key with "A. Lens" in the token test; without a photo the
    // call returns false and does not throw.
    EXPECT_FALSE(unknown.LookupValue(nullptr, "Photographer", false, photographer, kLookupText,
                                     kLookupDraft));

    // A photo without a picture gives no page, asked again each time.
    m_Doc.Images().InsertImage(-1, "", "", false, {});
    // Image numbers start at 1 and the image was inserted at the end, so the count is also the
    // number of the new image.
    const std::string blank = m_Doc.Images().GetImageIdByNumber(m_Doc.Images().GetImageCount());
    GroupImages images;
    images.Add(GroupImageEntry{blank, {}, {}});
    m_Doc.SetGroupImages(m_Group, images);
    CGroupPage empty(&m_Doc, m_Group);
    EXPECT_FALSE(empty.GetPageObject(0));
    EXPECT_FALSE(empty.GetPageObject(0));
}

TEST_F(GroupPage, PhotoFileMissingWhenPrinting)
{
    // The group's photo linked to its file, which is gone.
    const std::string file = m_Dir.file("linked.png");
    // The picture is 240 x 360, upright, so a page that knows its orientation must come out 8
    // inches wide even when the photo itself cannot be shown.
    ASSERT_TRUE(GroupPhoto(240, 360).save(QString::fromStdString(file), "PNG"));
    const std::string linked =
        m_Doc.Images()
            .StoreNewImage(testsupport::BitmapOf(GroupPhoto(240, 360)).get(), true, {})
            .id;
    m_Doc.Images().InsertImage(-1, linked, file, true, {});
    GroupImages images;
    images.Add(GroupImageEntry{linked, {}, {}});
    m_Doc.SetGroupImages(m_Group, images);
    const FrameSize wide(UnitInch, 10, 8), tall(UnitInch, 8, 10);
    AddTemplate("Two Ways", wide, &tall);
    m_Doc.SetGroupDesign(m_Group, "Two Ways");
    // Removed only after the job has stored its own picture and linked the file: the screen's page
    // can still show the photo, while the printed one looks for the file in vain.
    std::filesystem::remove(file);

    {
        // Ignore: the printed page without the photo, in the photo's
        // orientation, asked once.
        ui::ModalHook hook{IDIGNORE};
        CGroupPage page(&m_Doc, m_Group);
        const ComPtr<IImage> object = page.GetPageObject(2);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->GetSize().width, 8);
        EXPECT_FALSE(Item(object, "photo").as<IHolder>()->GetContent());
        EXPECT_EQ(RowsOf(object).size(), std::size_t(kRows));
        // The second request gets the object that was kept, without its photo, so the question is
        // not asked again and one message box stands for both calls.
        EXPECT_EQ(page.GetPageObject(2).get(), object.get());
        ASSERT_EQ(hook.MessageBoxes().size(), 1u);
        EXPECT_EQ(hook.MessageBoxes()[0].text,
                  "Cannot find bitmap image file " + m_Doc.Images().GetImageFilePath(linked));
        // The screen's page shows the job's own picture of the photo.
        EXPECT_TRUE(Item(page.GetPageObject(0), "photo").as<IHolder>()->GetContent());
        EXPECT_EQ(hook.MessageBoxes().size(), 1u);
    }
    {
        ui::ModalHook hook{IDABORT};
        // A new page is needed here, as the one above has kept its printed object and would not
        // ask. Abort turns the missing file into an exception for the caller.
        CGroupPage page(&m_Doc, m_Group);
        ExpectMyException(E_CANNOT_FIND_IMAGE_FILE, "", [&] { page.GetPageObject(2); });
    }
}

// The page's objects of another page, as that page makes them for an unknown
// resolution: the printed one with its photo read whole.
class WholePicturePage : public CPage
{
public:
    // Only GetPageObject() is passed on, not GetPageObjectAt(), so the wrapped page never learns a
    // resolution and gives its whole picture. It is held by reference and must outlive this
    // object.
    explicit WholePicturePage(CPage& page) : CPage(page.GetDocument()), m_Page(page) {}
    FrameSize GetPageSize() override { return m_Page.GetPageSize(); }
    ComPtr<IImage> GetPageObject(std::int32_t kind) override { return m_Page.GetPageObject(kind); }

private:
    CPage& m_Page;
};

TEST_F(GroupPage, PrintedPhotoIsReadAtTheSizeItsHoleDraws)
{
    // A linked 4000 x 3000 photo in the template's hole of 8 x 4.16 inches,
    // which shows it whole (inside): 277 x 208 device pixels of the hole's
    // 400 x 208 at 50 dpi, 1109 x 832 of 1600 x 832 at 200 dpi.
    const std::string file = m_Dir.file("large.jpg");
    ASSERT_TRUE(testsupport::Photo(4000, 3000).save(QString::fromStdString(file), "JPEG", 92));
    // The job's own picture is just 400 x 300 and the linked file 4000 x 3000, so a width above
    // 400 below can come only from the file.
    const std::string linked =
        m_Doc.Images()
            .StoreNewImage(testsupport::BitmapOf(testsupport::Photo(400, 300)).get(), true, {})
            .id;
    m_Doc.Images().InsertImage(-1, linked, file, true, {});
    GroupImages images;
    images.Add(GroupImageEntry{linked, {}, {}});
    m_Doc.SetGroupImages(m_Group, images);
    // An empty hole counts as width 0, which fails the lower limits below instead of calling into
    // a null photo.
    auto photoWidth = [](const ComPtr<IImage>& page) {
        const ComPtr<IImage> photo = Item(page, "photo").as<IHolder>()->GetContent();
        return photo ? photo.as<IBitmapRender>()->GetBitmap()->GetWidth() : 0;
    };

    CGroupPage page(&m_Doc, m_Group);
    const ComPtr<IImage> small = page.GetPageObjectAt(2, 50);
    ASSERT_TRUE(small);
    // The photo is 4:3 and 208 pixels high in the hole, so it is drawn 208 * 4 / 3 = 277 pixels
    // wide, and fewer would blur it. The upper limit, twice the hole's 400, shows that the 4000
    // pixels were not read whole. At 200 dpi the same sums give 1109 and 3200.
    EXPECT_GE(photoWidth(small), 277);
    EXPECT_LE(photoWidth(small), 800);
    EXPECT_EQ(page.GetPageObjectAt(2, 50).get(), small.get());
    // A larger draw gets its own picture, not the small one kept.
    const ComPtr<IImage> large = page.GetPageObjectAt(2, 200);
    EXPECT_NE(large.get(), small.get());
    EXPECT_GE(photoWidth(large), 1109);
    EXPECT_LE(photoWidth(large), 3200);
    // An unknown resolution: the whole picture; and back to the small one.
    EXPECT_EQ(photoWidth(page.GetPageObject(2)), 4000);
    // The whole picture was made just before, yet a draw at 50 dpi does not get it: the objects
    // are told apart by resolution as well as by kind.
    EXPECT_LE(photoWidth(page.GetPageObjectAt(2, 50)), 800);

    // Drawn at 50 dpi, the page is the page drawn from the whole picture:
    // within one level in 255 per channel on average where the photo shows.
    const QImage drawn = RenderPagePicture(page, 50);
    WholePicturePage whole(page);
    const QImage reference = RenderPagePicture(whole, 50);
    ASSERT_EQ(drawn.size(), QSize(500, 400));
    ASSERT_EQ(reference.size(), drawn.size());
    // The drawn photo is about 277.3 pixels wide in the middle of the 500-pixel page, from 111.3
    // to 388.7. The rectangle starts at 112 and is 276 wide, so the partly covered columns at both
    // edges stay out of the average.
    const QRect photo(112, 84, 276, 208);
    const double difference = testsupport::MeanDifference(drawn.copy(photo), reference.copy(photo));
    // Goes into the test report, so the measured value can be read there even when the limit
    // holds.
    RecordProperty("mean_difference", std::to_string(difference));
    EXPECT_LE(difference, 1.0);
}

TEST_F(GroupPage, TokensOfTheTemplate)
{
    // Two subjects with one label make the qualifier "Twin" ambiguous for the table below.
    const std::string twin1 = m_Doc.Subjects().NewSubject(m_Class, "Twin", DetailValues());
    const std::string twin2 = m_Doc.Subjects().NewSubject(m_Class, "Twin", DetailValues());
    (void)twin1;
    (void)twin2;
    // The class's own teacher field empty: the school's answers up the chain.
    const std::string folder =
        m_Doc.Subjects().NewFolder(m_Class, "Class 3B / Set 2", DetailValues());
    GroupImages images;
    images.Add(GroupImageEntry{m_Photo, {}, {}});
    const std::string set2 = m_Doc.AddGroup(folder, GroupCopies(), images);

    struct Case
    {
        const char* qualifier;
        const char* key;
        int mode;
        bool answered;
        const char* text;
    };
    // Qualifiers and keys match without regard to case, as "FOLDERS", "ada quill" and "GROUP"
    // show. The same label and key, "Ada Quill" and "Lastname", are answered in mode 0 but not in
    // mode 1. A qualifier that fits nothing ends the search: "photo" gives no photographer, though
    // the key alone does.
    const Case cases[] = {
        {nullptr, "name", 0, true, "Class 3B"},
        {nullptr, "GROUP", 0, true, "Class 3B"},
        {nullptr, "Folder", 0, true, "Class 3B"},
        {nullptr, "Teacher", 0, true, "Teacher: Ms Grey"},
        {"folder", "Teacher", 0, true, "Teacher: Ms Grey"},
        {"FOLDERS", "Teacher", 0, true, "Teacher: Ms Grey"},
        {"Ada Quill", "Lastname", 0, true, "Quill"},
        {"ada quill", "Firstname", 0, true, "Ada"},
        {"Ada Quill", "Lastname", 1, false, ""},
        // Two subjects of that label: no subject answers; nor does anything else.
        {"Twin", "Lastname", 0, false, ""},
        {"nobody", "Lastname", 0, false, ""},
        {"file", "School Year", 0, true, "2026-27"},
        {nullptr, "School Year", 0, true, "2026-27"},
        {nullptr, "Photographer", 0, true, "A. Lens"},
        {"photo", "Photographer", 0, false, ""},
        {nullptr, "no such field", 0, false, ""},
    };
    CGroupPage page(&m_Doc, m_Group);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.qualifier ? c.qualifier : "-") + ":" + c.key);
        // The lookup takes a pointer, and null means no qualifier at all, which is not the same as
        // an empty one. The string lives here so that the pointer stays valid during the call.
        const std::string qualifier = c.qualifier ? c.qualifier : "";
        Variant out;
        EXPECT_EQ(
            page.LookupValue(c.qualifier ? &qualifier : nullptr, c.key, false, out, c.mode, 0),
            c.answered);
        if (c.answered) {
            ASSERT_EQ(out.vt(), VT_BSTR);
            EXPECT_EQ(out.bstrVal().ToUtf8(), c.text);
        }
    }

    CGroupPage nested(&m_Doc, set2);
    // With "folders" the search goes on to the folders above when the group's own folder has no
    // teacher; with "folder" it stops there.
    const std::string folders = "folders";
    Variant out;
    ASSERT_TRUE(nested.LookupValue(&folders, "Teacher", false, out, kLookupText, kLookupDraft));
    EXPECT_EQ(out.bstrVal().ToUtf8(), "Teacher: Ms Grey");
    const std::string own = "folder";
    Variant none;
    // The result is left open on purpose: an unanswered token and one answered with an empty text
    // both pass. The type is tested first, so bstrVal() is read only from a string.
    nested.LookupValue(&own, "Teacher", false, none, kLookupText, kLookupDraft);
    EXPECT_TRUE(none.vt() != VT_BSTR || none.bstrVal().ToUtf8().empty());
    // The job's own fields answer last.
    Variant date;
    ASSERT_TRUE(page.LookupValue(nullptr, "date", false, date, kLookupText, kLookupDraft));
    EXPECT_FALSE(date.bstrVal().ToUtf8().empty());
}

TEST_F(GroupPage, PrintedPageMatchesTheGoldenPicture)
{
    CGroupPage page(&m_Doc, m_Group);
    const QImage picture = RenderPagePicture(page, 40);
    // The page is 10 x 8 inches, at 40 dpi 400 x 320 pixels. The size is asserted first, since the
    // spots below are fixed pixel positions in a picture of that size.
    ASSERT_EQ(picture.size(), QSize(400, 320));
    // The banner, and the photo in the hole: backdrop, front-row shirt, floor.
    const struct
    {
        QPoint at;
        QColor color;
    } spots[] = {{{10, 10}, QColor(30, 50, 110)},
                 {{200, 72}, QColor(150, 170, 200)},
                 {{88, 190}, QColor(230, 190, 40)},
                 {{200, 228}, QColor(120, 90, 60)}};
    // Each channel may be off by 6 levels of 255. A wrong spot reports its position and does not
    // end the test, so the comparison with the golden picture still runs.
    for (const auto& spot : spots) {
        const QColor got = picture.pixelColor(spot.at);
        EXPECT_NEAR(got.red(), spot.color.red(), 6) << spot.at.x() << "," << spot.at.y();
        EXPECT_NEAR(got.green(), spot.color.green(), 6) << spot.at.x() << "," << spot.at.y();
        EXPECT_NEAR(got.blue(), spot.color.blue(), 6) << spot.at.x() << "," << spot.at.y();
    }
    EXPECT_TRUE(testsupport::MatchesGolden(picture, VELMOR_TEST_DATA "/groups/class-group-page.png",
                                           24, 400));
}

} // namespace
