/*
 * Checks how a picture is turned into a render object and how the objects of a page are filled
 * from a source of texts, graphics and page images. The small tests build a page with the helpers,
 * fill it with FillPageObjects and look at the items afterwards, often also at the questions the
 * source recorded. ClassSwap and ForcedResult change engine behaviour only for their own scope, so
 * the blocks around them matter. FilledGroupPage goes the whole way: it makes a job and a saved
 * template, fills clones of the template and compares a dump of the result with a stored fixture.
 */
#include "Velmor/render/PageFill.h"

#include "DesignTestSupport.h"
#include "EngineBitmaps.h"
#include "PageDump.h"
#include "RenderTestSupport.h"

#include "JobOptionsScope.h"
#include "MyException.h"
#include "TestSupport.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "engine/MzrImageException.h"
#include "platform/storage/Storage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace designtest;
using rendertest::PageSource;
using rendertest::TableSource;
using testsupport::BlankBitmap;

namespace {

// In the middle of the page and half its size. The tests that use it do not look at positions, so
// their items may lie on top of each other.
const TMzrFrame kHalf(UnitRelative, 0.5, 0.5, 0.5, 0.5);

// Expects a CMyException with the code and the site in its text.
template <class Call>
void ExpectMyException(HRESULT code, const char* site, Call&& call)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const CMyException& e) {
        EXPECT_EQ(e.GetCode(), code);
        // The site is looked for anywhere in the text, so the words around it are free to change.
        // An exception of another type is not caught here and fails the test by itself.
        EXPECT_NE(std::strstr(e.what(), site), nullptr) << e.what();
    }
}

// While it lives, the class id makes objects of another class.
class ClassSwap
{
public:
    // The class id must already be registered, since the result of Find is used without a test.
    // The old entry is copied before the new one is registered in the body; the other way round,
    // the destructor would put back the replacement.
    ClassSwap(const CLSID& clsid, ClassFactory factory)
        : m_Saved(*ClassRegistry::Instance().Find(clsid))
    {
        ClassRegistry::Instance().Register({clsid, "", "test stand-in", {}, std::move(factory)});
    }
    ~ClassSwap() { ClassRegistry::Instance().Register(m_Saved); }

private:
    // Held by value, so that the old entry outlives its replacement in the registry.
    ClassInfo m_Saved;
};

// A render object with its own interface only.
class BareRender : public ComObject<IBitmapRender>
{
public:
    // Offers no crop, mask, background or aspect interface, which lets a test see that a render
    // object can be made without them.
    ComPtr<IBitmap> GetBitmap() override { return m_Bitmap; }
    HRESULT SetBitmap(IBitmap* bitmap) override
    {
        m_Bitmap = bitmap;
        return S_OK;
    }
    ComPtr<IBitmap> m_Bitmap;
};

// A page of a physical size (a relative one cannot be parsed).
ComPtr<ICompositeDocument> NewPage()
{
    auto page = NewComposite();
    ImageOf(page)->SetSize(FrameSize(UnitInch, 8, 10));
    return page;
}

ComPtr<IImage> NewObject(const CLSID& clsid)
{
    return CreateObject<IImage>(clsid);
}

ComPtr<IImage> Labeled(const char* label)
{
    auto holder = CreateObject<ILabeledHolder>(CLSID_LabeledHolder);
    // An empty label is still put as a string. That is not the same as a holder whose label was
    // never put, and the label test uses both.
    holder->PutLabel(Variant::FromString(label));
    return holder.as<IImage>();
}

ComPtr<IImage> ContentOf(const ComPtr<IImage>& holder)
{
    return holder.as<IHolder>()->GetContent();
}

// Fetch the item anew after a fill: a filled barcode is a copy in the original's place, so a
// pointer kept from building the page may show the old object.
ComPtr<IImage> ItemOf(const ComPtr<ICompositeDocument>& page, int i)
{
    return page->GetItemObject(Index(i));
}

} // namespace

TEST(PageRenderer, FixedAspectLiesAlongTheImage)
{
    struct Case
    {
        int width, height;
        std::int32_t aspectWidth, aspectHeight;
        std::uint32_t expectWidth, expectHeight;
    };
    // The pair is swapped when it does not lie the way the image does: 200x300 with 3:2 gives 2:3,
    // and 300x200 with 2:3 gives 3:2. A square image counts as upright, so 200x200 with 3:2 gives
    // 2:3.
    const Case cases[] = {
        {200, 300, 3, 2, 2, 3}, {300, 200, 3, 2, 3, 2}, {200, 200, 3, 2, 2, 3},
        {300, 200, 2, 3, 3, 2}, {200, 300, 2, 3, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CropScale crop;
        crop.fixedAspect = true;
        crop.aspectWidth = c.aspectWidth;
        crop.aspectHeight = c.aspectHeight;
        auto render =
            CreatePageRenderer(BlankBitmap(c.width, c.height).get(), nullptr, nullptr, crop);
        auto aspect = render.as<IBitmapAspect>();
        EXPECT_NE(aspect->GetFixedAspect(), 0);
        EXPECT_EQ(aspect->GetAspectWidth(), c.expectWidth);
        EXPECT_EQ(aspect->GetAspectHeight(), c.expectHeight);
    }
}

TEST(PageRenderer, CropMaskAndBackground)
{
    auto image = BlankBitmap(30, 20), mask = BlankBitmap(30, 20), background = BlankBitmap(8, 8);
    CropScale crop{0.25, -0.125, 1.5, false, 3, 2};
    {
        // No aspect call at all while the flag is off, nor without an image.
        ForcedResult w(IBitmapAspect::iid, IBitmapAspect::MethodPutAspectWidth, E_FAIL);
        ForcedResult h(IBitmapAspect::iid, IBitmapAspect::MethodPutAspectHeight, E_FAIL);
        ForcedResult on(IBitmapAspect::iid, IBitmapAspect::MethodPutFixedAspect, E_FAIL);
        auto render = CreatePageRenderer(image.get(), mask.get(), background.get(), crop);
        EXPECT_EQ(render->GetBitmap().get(), image.get());
        EXPECT_EQ(render.as<IMaskable>()->GetMask().get(), mask.get());
        EXPECT_EQ(render.as<IBitmapBackground>()->GetBackground().get(), background.get());
        auto c = render.as<IBitmapCrop>();
        EXPECT_EQ(c->GetCropX(), 0.25);
        EXPECT_EQ(c->GetCropY(), -0.125);
        EXPECT_EQ(c->GetScale(), 1.5);
        EXPECT_EQ(render.as<IBitmapAspect>()->GetFixedAspect(), 0);

        // The flag is now on but there is no image. The three forced failures are still in force,
        // so getting a render object at all shows that no aspect value was put.
        crop.fixedAspect = true;
        auto empty = CreatePageRenderer(nullptr, nullptr, nullptr, crop);
        EXPECT_EQ(empty->GetBitmap().get(), nullptr);
        EXPECT_EQ(empty.as<IMaskable>()->GetMask().get(), nullptr);
    }
    // A refused value is the engine's error.
    crop.scale = 0;
    // The forced results ended with the block above, so the zero scale is the refusal met here,
    // and the error names the crop interface.
    ExpectError(E_INVALIDARG, IBitmapCrop::iid,
                [&] { CreatePageRenderer(image.get(), nullptr, nullptr, crop); });
}

TEST(PageRenderer, OptionalInterfacesAndTheMissingOne)
{
    auto image = BlankBitmap(30, 20);
    const CropScale crop{0.1, 0.1, 2.0, true, 3, 2};
    {
        // The crop, mask, background and aspect are all asked for, yet the object can take only
        // the bitmap. The bitmap must still arrive and nothing may be thrown.
        ClassSwap swap(CLSID_BitmapRender, [] {
            return ComPtr<IUnknown>(static_cast<IBitmapRender*>(new BareRender));
        });
        auto render =
            CreatePageRenderer(image.get(), BlankBitmap(1, 1).get(), BlankBitmap(1, 1).get(), crop);
        EXPECT_EQ(render->GetBitmap().get(), image.get());
    }
    // The first swap has ended, so this one saves the real entry and puts that back. A leaf lacks
    // IBitmapRender itself, the one interface that cannot be done without.
    ClassSwap swap(CLSID_BitmapRender, [] { return ComPtr<IUnknown>(NewLeaf().get()); });
    ExpectMyException(E_NOINTERFACE, "Render(298)",
                      [&] { CreatePageRenderer(image.get(), nullptr, nullptr, crop); });
}

TEST(PageFill, LabelsEqualButForCaseAreAskedOnce)
{
    auto page = NewPage();
    AddChild(page, Labeled("Crest"), kHalf);
    AddChild(page, Labeled("CREST"), kHalf);
    AddChild(page, Labeled("Mascot"), kHalf);
    AddChild(page, Labeled("mascot"), kHalf);
    AddChild(page, Labeled(""), kHalf);
    // This holder never gets a label, unlike the one before it, whose label is an empty string.
    auto none = NewObject(CLSID_LabeledHolder);
    AddChild(page, none, kHalf);
    TableSource texts;
    PageSource source(texts);
    // The key is in lower case on purpose: the label "Crest" has to find it all the same.
    source.graphics["crest"] = NewLeaf();
    // A page image is on offer too, so the empty holders below also show that a labeled holder
    // does not fall back on it.
    source.pageImage = NewLeaf();
    FillPageObjects(ImageOf(page).get(), source, 2);

    // The pointers are compared: both holders get the very object of the source, not copies of it.
    EXPECT_EQ(ContentOf(ItemOf(page, 0)).get(), source.graphics["crest"].get());
    EXPECT_EQ(ContentOf(ItemOf(page, 1)).get(), source.graphics["crest"].get());
    for (int i = 2; i < 6; ++i)
        EXPECT_FALSE(ContentOf(ItemOf(page, i))) << i;
    // "Crest" once; "Mascot" by name, then as a token, once for both; the
    // empty labels never.
    std::vector<std::string> keys;
    for (const auto& q : source.imageQuestions) {
        keys.push_back(q.key);
        EXPECT_EQ(q.kind, 2);
    }
    // Keys are compared with their case, so the first spelling met on the page is the one asked
    // for: "Crest", not "CREST".
    EXPECT_EQ(keys, (std::vector<std::string>{"Crest", "Mascot", "Mascot"}));
}

TEST(PageFill, LabelExpandedWhenNotANameItself)
{
    auto page = NewPage();
    AddChild(page, Labeled("Logo @class"), kHalf);
    TableSource texts;
    texts.values["class"] = Variant::FromString("3B");
    PageSource source(texts);
    // Only the expanded name exists: "Logo @class" finds nothing as it stands, then becomes "Logo
    // 3B" through the value of class.
    source.graphics["Logo 3B"] = NewLeaf();
    FillPageObjects(ImageOf(page).get(), source, 0);
    EXPECT_EQ(ContentOf(ItemOf(page, 0)).get(), source.graphics["Logo 3B"].get());
}

TEST(PageFill, HolesTakeThePageImage)
{
    auto page = NewPage();
    auto hole = AddChild(page, NewObject(CLSID_ImageHole), kHalf);
    // The hole's attributes travel with its question as a map. An attribute with an empty value
    // has to arrive as an entry too, which is why the map is expected to hold two.
    hole->SetAttribute(Bstr::FromUtf8("image"), Variant());
    hole->SetAttribute(Bstr::FromUtf8("pose"), Variant::FromI4(2));
    auto kept = AddChild(page, NewObject(CLSID_ImageHole), kHalf);
    kept.as<IHolder>()->SetContent(NewLeaf().get());
    TableSource texts;
    PageSource source(texts);
    source.pageImage = NewLeaf();

    FillPageObjects(ImageOf(page).get(), source, 1);
    EXPECT_EQ(ContentOf(ItemOf(page, 0)).get(), source.pageImage.get());
    // One question for each hole, the one that already had content included.
    ASSERT_EQ(source.imageQuestions.size(), 2u);
    const ObjectPropertyMap& map = source.imageQuestions[0].properties;
    EXPECT_EQ(source.imageQuestions[0].key, "");
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.at("image").IsEmpty());
    EXPECT_EQ(map.at("pose").lVal(), 2);

    // No image for the page: the holes keep what they hold.
    const ComPtr<IImage> before = ContentOf(ItemOf(page, 1));
    source.pageImage = nullptr;
    FillPageObjects(ImageOf(page).get(), source, 1);
    EXPECT_TRUE(ContentOf(ItemOf(page, 0)));
    ASSERT_TRUE(ContentOf(ItemOf(page, 1)));
    // Compares the trees rather than the pointers, so a copy of the content would do as well.
    EXPECT_TRUE(SameTree(ContentOf(ItemOf(page, 1)), before));
}

TEST(PageFill, FillColoursFromFields)
{
    struct Case
    {
        const char* field1;
        const char* field2;
        COLORREF from, to;
    };
    // Six different numbers, so that a swapped pair or a mixed-up channel shows.
    const COLORREF from = RGB(1, 2, 3), to = RGB(4, 5, 6);
    // A value may be three bare numbers, the word none for black, or a //C code, also behind
    // another code: "//B//C 255 0 0" gives red. An unknown field, an empty value, a value without
    // a colour such as "//B" and an empty field name all leave the colour as it was.
    const Case cases[] = {
        {"Colour", nullptr, RGB(0, 0, 255), to},
        {nullptr, "none", from, RGB(0, 0, 0)},
        {"folder:Colour", "Style", RGB(9, 9, 9), RGB(255, 0, 0)},
        {"Missing", "Empty", from, to},
        {"Bold", nullptr, from, to},
        {"", nullptr, from, to},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field1 ? c.field1 : "-") + " " + (c.field2 ? c.field2 : "-"));
        // A new page for each case, because filling changes the page it is given.
        auto page = NewPage();
        auto fill = AddChild(page, NewObject(CLSID_Fill), kHalf);
        fill.as<IFill>()->PutColors(from, to);
        // A null field means that the attribute is not set at all; the last case sets it to an
        // empty string instead.
        if (c.field1)
            fill->SetAttribute(Bstr::FromUtf8("color1field"), Variant::FromString(c.field1));
        if (c.field2)
            fill->SetAttribute(Bstr::FromUtf8("color2field"), Variant::FromString(c.field2));
        TableSource texts;
        texts.values = {{"Colour", Variant::FromString("0 0 255")},
                        {"none", Variant::FromString("none")},
                        {"folder:Colour", Variant::FromString("//C 9 9 9")},
                        {"Style", Variant::FromString("//B//C 255 0 0")},
                        {"Empty", Variant::FromString("")},
                        {"Bold", Variant::FromString("//B")}};
        PageSource source(texts);
        FillPageObjects(ImageOf(page).get(), source, 0);
        auto filled = ItemOf(page, 0).as<IFill>();
        EXPECT_EQ(filled->GetFromColor(), c.from);
        EXPECT_EQ(filled->GetToColor(), c.to);
    }
}

TEST(PageFill, BarcodesAndNestedObjects)
{
    auto page = NewPage();
    auto group = NewComposite();
    auto barcode = CreateObject<IBarcode>(CLSID_Barcode);
    // @code becomes 0042, with its leading zeros since the value is text, and the doubled sign
    // becomes a single @: the result is ID0042@.
    barcode->PutText(Bstr::FromUtf8("ID@code@@"));
    AddChild(group, barcode.as<IImage>(), kHalf);
    AddChild(page, ImageOf(group), kHalf);
    TableSource texts;
    texts.values["code"] = Variant::FromString("0042");
    PageSource source(texts);
    FillPageObjects(ImageOf(page).get(), source, 0);
    // The barcode sits in a composite inside the page, so it is reached only if filling goes down
    // into nested composites.
    auto filled = ItemOf(page, 0).as<ICompositeDocument>()->GetItemObject(Index(0));
    EXPECT_EQ(filled.as<IBarcode>()->GetText().ToUtf8(), "ID0042@");
    // The filled barcode is a copy put in the original's place.
    EXPECT_EQ(barcode->GetText().ToUtf8(), "ID@code@@");
    EXPECT_NE(filled.get(), barcode.as<IImage>().get());
}

TEST(PageFill, ErrorSites)
{
    TableSource texts;
    PageSource source(texts);
    ExpectMyException(E_UNEXPECTED, "Render(1806)",
                      [&] { AttachObjectToDocument(nullptr, NewLeaf().get()); });

    auto page = NewPage();
    AddChild(page, NewObject(CLSID_Barcode), kHalf);
    {
        // Swapped only after the page is built, so the wrong class meets just the page items made
        // during the fill.
        ClassSwap swap(CLSID_PageItem, [] { return ComPtr<IUnknown>(NewLeaf().get()); });
        ExpectMyException(E_NOINTERFACE, "Render(1477)",
                          [&] { FillPageObjects(ImageOf(page).get(), source, 0); });
    }
    // A page size with a quarter turn cannot be mapped and is refused before the objects are
    // filled.
    ImageOf(page)->SetSize(FrameSize(UnitInch, 8, 10, 0.25));
    EXPECT_THROW(FillPageObjects(ImageOf(page).get(), source, 0), IllegalMappingParameter);

    // The upright size is put back first; otherwise the mapping error would come again and the
    // forced barcode failure would never be reached.
    ImageOf(page)->SetSize(FrameSize(UnitInch, 8, 10));
    ForcedResult fail(IBarcode::iid, IBarcode::MethodPutText, E_FAIL);
    ExpectError(E_FAIL, IBarcode::iid, [&] { FillPageObjects(ImageOf(page).get(), source, 0); });
}

namespace {

ComPtr<IImage> NewText(const char16_t* text)
{
    auto object = CreateObject<IText>(CLSID_TextObject);
    object->SetText(Bstr(std::u16string(text)), -1);
    return object.as<IImage>();
}

// A job with one subject in a folder, with accented names, and a saved group
// template whose page has every kind that filling touches.
class FilledGroupPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sizes are kept outside the fixture, so they are cleared and loaded afresh before a
        // design is made.
        ClearDesignSizes();
        LoadDesignSizes();
        const std::string job = m_Dir.file("job.hvj");
        ComPtr<IStorage> root;
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on an
        // attached job and a saved template.
        ASSERT_EQ(StgCreateDocfile(
                      job, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                      root.put()),
                  S_OK);
        m_Doc.AttachJob(root, job, false);
        DefaultDetailSetup setup;
        // The first string is the key that values are stored under, the second the name that
        // templates use: "N" holds Zoë and @Firstname reads it. Folder fields are a set of their
        // own, reached as folder:Teacher and the like.
        setup.subjectFields.Add({"N", "Firstname", dftText, "", "", dskFirstName});
        setup.subjectFields.Add({"L", "Lastname", dftText, "", "", dskLastName});
        setup.subjectFields.Add({"C", "Code", dftText, "", "", dskUnique});
        setup.subjectFields.Add({"G", "Crest", dftText, "", "", dskNone});
        setup.folderFields.Add({"T", "Teacher", dftText, "", "", dskNone});
        setup.folderFields.Add({"K", "Colour", dftText, "", "", dskNone});
        setup.folderFields.Add({"S", "Style", dftText, "", "", dskNone});
        m_Doc.Subjects().SetDetailSetup(setup);
        DetailValues folderValues;
        folderValues.SetValue("T", Variant("Mme Bérénice Ångström"));
        folderValues.SetValue("K", Variant("0 0 255"));
        folderValues.SetValue("S", Variant("//B//C 200 0 0"));
        // The folder comes first, because the subject is made under the identifier returned here.
        const std::string folder = m_Doc.Subjects().NewFolder("", "Classe 3B", folderValues);
        DetailValues values;
        values.SetValue("N", Variant("Zoë"));
        values.SetValue("L", Variant("Ødegård-Núñez"));
        values.SetValue("C", Variant("A-1207"));
        values.SetValue("G", Variant("crest-blue"));
        m_Subject = m_Doc.Subjects().NewSubject(folder, "Zoë", values);

        m_TemplatePath = m_Dir.file("group.hgt");
        std::unique_ptr<CDesignTemplate> design(CreateNewDesign(DesignGroup));
        ASSERT_TRUE(design);
        BuildPage(design->GetComposite(true));
        ASSERT_TRUE(design->SaveAsPath(m_TemplatePath));
    }

    // The order of the AddChild calls is the order of the items in the dump, so moving one changes
    // the fixture.
    static void BuildPage(const CompositePtr& page)
    {
        auto hole = NewObject(CLSID_ImageHole);
        hole->SetAttribute(Bstr::FromUtf8("image"), Variant());
        AddChild(page, hole, TMzrFrame(UnitRelative, 0.25, 0.3, 0.4, 0.5), "portrait");
        // @Crest and @CREST name the same field, whose value is crest-blue, while @Mascot names no
        // field of this job.
        AddChild(page, Labeled("@Crest"), TMzrFrame(UnitRelative, 0.7, 0.1, 0.1, 0.1), "crest");
        AddChild(page, Labeled("@CREST"), TMzrFrame(UnitRelative, 0.9, 0.1, 0.1, 0.1));
        AddChild(page, Labeled("@Mascot"), TMzrFrame(UnitRelative, 0.8, 0.3, 0.1, 0.1));
        // Three paragraphs: plain fields, a choice on Nickname, which is no field of this job, and
        // a style taken from a folder field followed by folder texts.
        auto text = NewText(u"Dear @Firstname @Lastname,\r"
                            u"{@Nickname|called @Nickname|no nickname}\r"
                            u"^folder:Style^@folder:Teacher, @folder");
        ParaFormat centre;
        // The mask names the alignment as the one setting to be put.
        centre.mask = ParaFormat::MaskAlignment;
        centre.alignment = ParaFormat::AlignCentre;
        // The first paragraph takes 27 characters with its return, positions 0 to 26, so position
        // 28 lies in the second and centres that one. Filling changes the lengths, and the
        // alignment has to move with its paragraph.
        text.as<ITextParagraphs>()->PutParagraphFormat(28, 1, centre);
        AddChild(page, text, TMzrFrame(UnitRelative, 0.7, 0.6, 0.5, 0.3), "greeting");
        auto barcode = CreateObject<IBarcode>(CLSID_Barcode);
        barcode->PutText(Bstr::FromUtf8("@Code"));
        AddChild(page, barcode.as<IImage>(), TMzrFrame(UnitRelative, 0.7, 0.9, 0.5, 0.1));
        auto fill = NewObject(CLSID_Fill);
        // The first colour is replaced by the folder's "0 0 255", dumped as FF0000 because blue is
        // the high byte. The second has no field and stays RGB(10, 20, 30), dumped as 1E140A.
        fill.as<IFill>()->PutColors(RGB(255, 255, 255), RGB(10, 20, 30));
        fill->SetAttribute(Bstr::FromUtf8("color1field"), Variant::FromString("folder:Colour"));
        AddChild(page, fill, TMzrFrame(UnitRelative, 0.5, 0.5, 1, 1), "backdrop");
        auto group = NewComposite();
        // Frames inside the group are relative to the group: the text takes its upper half, the
        // hole its lower half.
        AddChild(group, NewText(u"@Lastname"), TMzrFrame(UnitRelative, 0.5, 0.25, 1, 0.5));
        AddChild(group, NewObject(CLSID_ImageHole), TMzrFrame(UnitRelative, 0.5, 0.75, 1, 0.5));
        AddChild(page, ImageOf(group), TMzrFrame(UnitRelative, 0.25, 0.8, 0.4, 0.3), "group");
        auto names = CreateObject<IGroupNames>(CLSID_GroupNamesRows);
        std::int16_t row = 0;
        names->AddRow(Bstr::FromUtf8("Front row:"), &row);
        AddChild(page, names.as<IImage>(), TMzrFrame(UnitRelative, 0.5, 0.95, 1, 0.1), "names");
    }

    // What the design library hands a page: a private copy of the cached
    // template, filled from the subject as the group page fills it.
    ComPtr<IImage> FillPage(const ComPtr<IImage>& cached)
    {
        // FillPageObjects changes the page it is given. Without the clone the second fill would
        // start from filled texts, and the template would not stay as it was.
        ComPtr<IImage> page = cached->Clone();
        CItemInfoSource subject(&m_Doc.Subjects(), m_Subject);
        PageSource source(subject);
        source.pageImage = m_PageImage;
        // Spelt differently from the subject's value crest-blue, so the graphic is found only if
        // case does not count.
        source.graphics["Crest-Blue"] = m_Graphic;
        FillPageObjects(page.get(), source, 1);
        return page;
    }

    testsupport::TempDir m_Dir;
    // Must stay below m_Dir, whose path it takes. The document comes after both and is therefore
    // destroyed before the folder goes.
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::string m_Subject;
    std::string m_TemplatePath;
    // Both are null until the test sets them, which has to happen before FillPage is called.
    ComPtr<IImage> m_PageImage;
    ComPtr<IImage> m_Graphic;
};

} // namespace

TEST_F(FilledGroupPage, DumpMatchesTheFixtureAndTheTemplateStays)
{
    // The job image as the group page makes it, and a job graphic.
    auto render = CreatePageRenderer(BlankBitmap(60, 40).get(), BlankBitmap(60, 40).get(), nullptr,
                                     CropScale{0.1, 0, 1.25, true, 3, 2});
    render.as<IImage>()->SetAttribute(Bstr::FromUtf8("_Velmor_IcmTransform"), Variant::FromI4(-1));
    m_PageImage = render.as<IImage>();
    m_Graphic =
        CreatePageRenderer(BlankBitmap(4, 4).get(), nullptr, nullptr, CropScale{}).as<IImage>();

    std::unique_ptr<CDesignTemplate> design(OpenDesignReadOnly(m_TemplatePath));
    ASSERT_TRUE(design);
    const ComPtr<IImage> cached = ImageOf(design->GetComposite(false));
    // A copy from before the fills, to compare the template with afterwards.
    const ComPtr<IImage> before = cached->Clone();

    const ComPtr<IImage> first = FillPage(cached);
    const ComPtr<IImage> second = FillPage(cached);
    // Two fills from one template must agree, which they would not if the first had left anything
    // behind in it.
    EXPECT_TRUE(SameTree(first, second));
    // The design must still hand out the same object, and that object must be unchanged.
    EXPECT_EQ(ImageOf(design->GetComposite(false)).get(), cached.get());
    EXPECT_TRUE(SameTree(cached, before));

    const std::string dump = rendertest::Dump(first);
    const std::string fixture =
        testsupport::ReadFileBytes(VELMOR_TEST_DATA "/render/filled-group-page.txt");
    // Compared byte for byte, line breaks included. On a difference the new dump is written to the
    // build folder, where it can be set beside the fixture.
    if (dump != fixture) {
        testsupport::WriteFileBytes(VELMOR_BINARY_DIR "/filled-group-page.txt", dump);
        ADD_FAILURE() << "the dump differs from the fixture; it was written to " VELMOR_BINARY_DIR
                         "/filled-group-page.txt";
    }
}
