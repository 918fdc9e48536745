/*
 * Builds the shipped group designs from a few parameters and saves each as a template file. A list
 * of descriptions is made once; for each entry a new group template gets its page laid out, then
 * its description and identity, and is saved last. Failures surface as exceptions, so a run stops
 * at the first design that cannot be written and leaves the earlier files in place.
 */
#include "Velmor/designer/StarterDesigns.h"

#include "Velmor/designer/DesignTemplate.h"
#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "engine/EngineObject.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

using namespace mzrImage;

namespace {

constexpr COLORREF kBannerColor = RGB(30, 50, 110);
constexpr COLORREF kTitleColor = RGB(255, 255, 255);

// The text in what completes the sentence "cannot ...", so callers pass a phrase beginning with a
// verb.
void Check(HRESULT hr, const char* what)
{
    if (FAILED(hr))
        throw std::runtime_error(std::string("starter designs: cannot ") + what);
}

void Add(const CompositePtr& page, const ComPtr<IImage>& object, const TMzrFrame& frame,
         const char* name)
{
    Check(page->AddItem(Variant(), Bstr::FromUtf8(name), &frame, nullptr, object.get()),
          "add an object to the page");
}

// The group's name, white on the banner, centred.
ComPtr<IImage> Title()
{
    auto text = CreateObject<IText>(CLSID_TextObject);
    Check(text->SetText(Bstr(u"@name"), -1), "set the title");
    CharFormat format;
    format.mask = CharFormat::MaskColor | CharFormat::MaskSize;
    format.color = kTitleColor;
    // Sizes are multiples of the reference length: 36 / 12 = 3 makes the title 36 points high.
    format.height = 36.0 / 12; // of the 12-point reference length
    Check(text->SetCharFormat(0, -1, format), "format the title");
    ParaFormat centre;
    centre.mask = ParaFormat::MaskAlignment;
    centre.alignment = ParaFormat::AlignCentre;
    Check(text->SetParaFormat(0, -1, centre), "centre the title");
    return text.as<IImage>();
}

// The rows of names, with sample rows that show the layout in the designer
// (a printed page takes the group's own rows).
ComPtr<IImage> NameRows(int rows)
{
    auto names = CreateObject<IGroupNames>(CLSID_GroupNamesRows);
    FontSpec font;
    // Four rows get a smaller font than three.
    font.points = rows > 3 ? 9 : 10;
    Check(names->PutFont(true, font), "set the names' font");
    // The same FontSpec is used again with bold turned on, so the names must get their font before
    // this line.
    font.bold = true;
    Check(names->PutFont(false, font), "set the captions' font");
    for (int r = 0; r < rows; ++r) {
        std::int16_t row = 0;
        Check(names->AddRow(Bstr::FromUtf8("Row " + std::to_string(r + 1) + ":"), &row),
              "add a sample row");
        for (int i = 0; i < 3; ++i) {
            std::int16_t position = 0;
            Check(names->AddName(row, Bstr(u"Name"), &position), "add a sample name");
        }
    }
    return names.as<IImage>();
}

// A banner with the title across the top, the photo's hole and the rows of
// names beneath it; four rows take more of the page than three.
void BuildPage(const CompositePtr& page, const StarterDesign& design)
{
    Check(page.as<IImage>()->SetSize(design.pageSize), "size the page");
    // In fractions of the page height: three rows take 0.05 * 3 + 0.06 = 0.21, four take 0.26.
    const double namesHeight = 0.05 * design.nameRows + 0.06;
    // The names end at 0.96, with a gap of 0.02 between them and the photo. For three rows the
    // photo runs from 0.14 to 0.73, for four to 0.68; more rows shrink the photo, not the banner.
    const double photoTop = 0.14, photoBottom = 0.96 - namesHeight - 0.02;
    auto banner = CreateObject<IFill>(CLSID_Fill);
    Check(banner->PutColors(kBannerColor, kBannerColor), "colour the banner");
    // Frames give the centre first and then width and height: a centre at 0.05 with height 0.10
    // covers the top tenth of the page.
    Add(page, banner.as<IImage>(), TMzrFrame(UnitRelative, 0.5, 0.05, 1.0, 0.10), "banner");
    Add(page, Title(), TMzrFrame(UnitRelative, 0.5, 0.05, 0.9, 0.08), "title");
    // With three rows the hole is centred at 0.435 and is 0.59 high.
    Add(page, CreateObject<IImage>(CLSID_ImageHole),
        TMzrFrame(UnitRelative, 0.5, (photoTop + photoBottom) / 2, 0.9, photoBottom - photoTop),
        "photo");
    Add(page, NameRows(design.nameRows),
        TMzrFrame(UnitRelative, 0.5, 0.96 - namesHeight / 2, 0.9, namesHeight), "names");
}

// A design's identity made from its name (a name-based UUID in a space of
// the starter designs' own), so that each keeps one from build to build.
GUID Identity(const StarterDesign& design)
{
    // Changing this value would give every starter design a new identity.
    static const GUID space = MakeGuid("6f1c2a0e-5b7d-4e38-9a41-2d8c3f5e7b90");
    return GUID::FromName(space, design.name);
}

// The name made here is also the file title and the source of the identity, so a change in its
// wording changes both. Example: 3 rows, A4, landscape gives "Group 3 rows A4 landscape" at 297 by
// 210 millimetres.
StarterDesign Make(int rows, bool a4, bool landscape)
{
    const char* paper = a4 ? "A4" : "Letter";
    const char* orientation = landscape ? "landscape" : "portrait";
    double w = a4 ? 210 : 8.5, h = a4 ? 297 : 11;
    if (landscape)
        std::swap(w, h);
    StarterDesign design;
    design.name = "Group " + std::to_string(rows) + " rows " + paper + " " + orientation;
    // Any count other than 3 is described as "four", so another row count needs its own word here.
    design.description = std::string("Group photo, ") + (rows == 3 ? "three" : "four") +
                         " rows of names, " + paper + " " + orientation;
    design.pageSize = FrameSize(a4 ? UnitMillimetre : UnitInch, w, h);
    design.nameRows = rows;
    return design;
}

} // namespace

const std::vector<StarterDesign>& StarterDesigns()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    // The nesting gives eight designs: three rows before four, Letter before A4, portrait before
    // landscape.
    static const std::vector<StarterDesign> designs = [] {
        std::vector<StarterDesign> all;
        for (int rows : {3, 4})
            for (bool a4 : {false, true})
                for (bool landscape : {false, true})
                    all.push_back(Make(rows, a4, landscape));
        return all;
    }();
    return designs;
}

std::string StarterDesignFileName(const StarterDesign& design)
{
    return design.name + ".hgt";
}

void WriteStarterDesign(const StarterDesign& design, const std::string& path)
{
    struct Deleter
    {
        void operator()(CDesignTemplate* d) const { delete d; }
    };
    // The pointer owns the template from here on, so it is deleted also when laying out the page
    // or saving throws.
    std::unique_ptr<CDesignTemplate, Deleter> file(CreateNewDesign(DesignGroup));
    if (!file)
        throw std::runtime_error("starter designs: no group template can be made");
    BuildPage(file->GetComposite(true), design);
    file->m_Description = design.description;
    file->SetIdentity(Identity(design));
    if (!file->SaveAsPath(path))
        throw std::runtime_error("starter designs: cannot write " + path);
}

void WriteStarterDesigns(const std::string& folder)
{
    std::error_code error;
    // A folder that already exists sets no error. The error code form lets the failure be reported
    // with the folder's name, as a runtime_error like the others.
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("starter designs: cannot make " + folder + ": " + error.message());
    for (const StarterDesign& design : StarterDesigns())
        WriteStarterDesign(
            design, (std::filesystem::path(folder) / StarterDesignFileName(design)).string());
}
