#pragma once
// The program's first page, kept for the tests of everything that prints or
// shows group pages: a job (file field "School Year", image field
// "Photographer") with a school folder holding the class "Class 3B" of 30
// pupils (folder field "Teacher" on both folders), its group with a photo (drawn here: three rows
// of ten coloured heads) and three rows of ten names, and the group template "Class Group" in a
// template folder that the design library scans. The template is a 10 x 8 inch page: a title
// "@name" over "@folders:Teacher", the photo's hole, the rows of names beneath, and one soft cut
// mark. RenderPagePicture draws a page onto a white picture through the page's own drawing.
#include "Velmor/designer/DesignLibrary.h"
#include "Velmor/designer/DesignLibraryScan.h"
#include "Velmor/designer/DesignSizes.h"
#include "Velmor/designer/DesignTemplate.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/render/Page.h"
#include "Velmor/shell/AppOptions.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/subjects/DefaultDetailSetup.h"
#include "engine/Composite.h"
#include "engine/DesignKinds.h"
#include "engine/GroupNames.h"
#include "engine/Text.h"

#include "EngineBitmaps.h"
#include "JobOptionsScope.h"
#include "TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace grouppagetest {

using namespace mzrImage;

inline constexpr char kDesign[] = "Class Group";
inline constexpr int kRows = 3;
inline constexpr int kPerRow = 10;

// The pupils, row by row from the back: first and last names.
inline const char* const kPupils[kRows * kPerRow][2] = {
    {"Ada", "Quill"}, {"Ben", "Ortiz"},   {"Cai", "Nakamura"}, {"Dara", "Moss"}, {"Eli", "Lund"},
    {"Fay", "Kerr"},  {"Gus", "Jansen"},  {"Hana", "Ito"},     {"Ivo", "Hale"},  {"Jo", "Grant"},
    {"Kim", "Fox"},   {"Lea", "Egan"},    {"Max", "Diaz"},     {"Nia", "Cole"},  {"Oz", "Brandt"},
    {"Pia", "Ames"},  {"Quin", "Zeller"}, {"Rae", "Young"},    {"Sol", "Xu"},    {"Tia", "Wolfe"},
    {"Uma", "Vance"}, {"Vic", "Ueda"},    {"Wes", "Tate"},     {"Xia", "Stone"}, {"Yuri", "Reyes"},
    {"Zoe", "Price"}, {"Abe", "Olsen"},   {"Bea", "Nash"},     {"Cy", "Marsh"},  {"Di", "Lowe"},
};
inline const char* const kRowCaptions[kRows] = {"Back row:", "Middle row:", "Front row:"};

// The group photo: a blue-grey backdrop, a floor, and three rows of ten
// heads, each row its own colour, wider than high.
inline QImage GroupPhoto(int width = 360, int height = 240)
{
    QImage photo(width, height, QImage::Format_RGB888);
    photo.fill(QColor(150, 170, 200));
    QPainter p(&photo);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, height * 3 / 4, width, height - height * 3 / 4, QColor(120, 90, 60));
    const QColor shirts[kRows] = {QColor(200, 40, 40), QColor(40, 150, 60), QColor(230, 190, 40)};
    for (int row = 0; row < kRows; ++row) {
        const int y = height * (3 + 2 * row) / 12;
        const int r = height / 16;
        for (int i = 0; i < kPerRow; ++i) {
            const int x = width * (2 * i + 1) / (2 * kPerRow);
            p.setPen(Qt::NoPen);
            p.setBrush(shirts[row]);
            p.drawRect(x - r, y + r, 2 * r, 3 * r);
            p.setBrush(QColor(240, 200, 170));
            p.drawEllipse(QPoint(x, y), r, r);
        }
    }
    p.end();
    return photo;
}

inline ComPtr<IImage> NewDesignObject(const CLSID& clsid)
{
    return CreateObject<IImage>(clsid);
}

inline void AddToPage(const CompositePtr& page, const ComPtr<IImage>& object,
                      const TMzrFrame& frame, const char* name)
{
    ASSERT_EQ(page->AddItem(Variant(), Bstr::FromUtf8(name), &frame, nullptr, object.get()), S_OK);
}

// A text object of the given text, size in points and colour, centred.
inline ComPtr<IImage> CentredText(const std::u16string& text, double points, COLORREF color)
{
    auto object = CreateObject<IText>(CLSID_TextObject);
    object->SetText(Bstr(text), -1);
    CharFormat format;
    format.mask = CharFormat::MaskColor | CharFormat::MaskSize;
    format.color = color;
    format.height = points / 12; // of the 12-point reference length
    object->SetCharFormat(0, -1, format);
    ParaFormat centre;
    centre.mask = ParaFormat::MaskAlignment;
    centre.alignment = ParaFormat::AlignCentre;
    object->SetParaFormat(0, -1, centre);
    return object.as<IImage>();
}

// Fills a template's page: title, teacher, hole and names, on a size.
inline void BuildGroupTemplatePage(const CompositePtr& page, const FrameSize& size)
{
    ASSERT_EQ(page.as<IImage>()->SetSize(size), S_OK);
    auto banner = NewDesignObject(CLSID_Fill);
    banner.as<IFill>()->PutColors(RGB(30, 50, 110), RGB(30, 50, 110));
    AddToPage(page, banner, TMzrFrame(UnitRelative, 0.5, 0.07, 1.0, 0.14), "banner");
    AddToPage(page, CentredText(u"@name", 40, RGB(255, 255, 255)),
              TMzrFrame(UnitRelative, 0.5, 0.06, 0.9, 0.1), "title");
    AddToPage(page, CentredText(u"@folders:Teacher", 18, RGB(30, 50, 110)),
              TMzrFrame(UnitRelative, 0.5, 0.17, 0.9, 0.06), "teacher");
    auto hole = NewDesignObject(CLSID_ImageHole);
    AddToPage(page, hole, TMzrFrame(UnitRelative, 0.5, 0.47, 0.8, 0.52), "photo");
    auto names = CreateObject<IGroupNames>(CLSID_GroupNamesRows);
    FontSpec font;
    font.points = 10;
    names->PutFont(true, font);
    font.bold = true;
    names->PutFont(false, font);
    AddToPage(page, names.as<IImage>(), TMzrFrame(UnitRelative, 0.5, 0.86, 0.9, 0.2), "names");
}

// Writes a group template of the page size to path; with a second size, a
// template of two versions: the first (horizontal) of size, the second
// (vertical) of that one.
inline void WriteGroupTemplate(const std::string& path, const FrameSize& size,
                               const FrameSize* vertical = nullptr)
{
    struct Deleter
    {
        void operator()(CDesignTemplate* d) const { delete d; }
    };
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::unique_ptr<CDesignTemplate, Deleter> design(CreateNewDesign(DesignGroup));
    ASSERT_TRUE(design);
    if (vertical) {
        design->MakeVersions();
        BuildGroupTemplatePage(design->GetCompositeVersion1(true), size);
        BuildGroupTemplatePage(design->GetCompositeVersion2(true), *vertical);
    } else {
        BuildGroupTemplatePage(design->GetComposite(true), size);
    }
    CutMarks marks;
    marks.SetUnit(UnitInch);
    marks.EditMarks().push_back(CutMark{5.0, false, false});
    design->SetCutMarks(marks);
    ASSERT_TRUE(design->SaveAsPath(path));
}

// The page drawn onto a white picture at dpi, through CPage::Render: kind
// 2 as printing draws it (the print transform), others as the screen does.
inline QImage RenderPagePicture(CPage& page, double dpi, std::int32_t kind = RenderPage::KindPrint)
{
    const FrameSize size = page.GetPageSize();
    const int w = int(std::lround(size.width * dpi)), h = int(std::lround(size.height * dpi));
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter dc(&picture);
    const Rect device{0, 0, w, h};
    const TMzrFrame frame(size.unit, size.width / 2, size.height / 2, size.width, size.height);
    RenderTarget target(device, device);
    target.mapping.FitFrame(frame, device);
    page.Render(&dc, kind, target, frame, FrameList(frame),
                kind == RenderPage::KindPrint ? RenderPage::FlagPrint : 0, 0);
    return picture;
}

class GroupPageJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        constexpr DWORD kWritable = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        const std::string job = m_Dir.file("class.hvj");
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(job, kWritable | STGM_CREATE, 0, root.put()), S_OK);
        m_Doc.AttachJob(root, job, false);

        DefaultDetailSetup setup;
        setup.subjectFields.Add({"N", "Firstname", dftText, "", "", dskFirstName});
        setup.subjectFields.Add({"L", "Lastname", dftText, "", "", dskLastName});
        setup.folderFields.Add({"T", "Teacher", dftText, "", "", dskNone});
        setup.fileFields.Add({"Y", "School Year", dftText, "", "", dskNone});
        setup.imageFields.Add({"P", "Photographer", dftText, "", "", dskNone});
        m_Doc.Subjects().SetDetailSetup(setup);
        DetailValues fileValues;
        fileValues.SetValue("Y", Variant("2026-27"));
        m_Doc.Subjects().SetFileValues(fileValues);

        DetailValues schoolValues;
        schoolValues.SetValue("T", Variant("Head: Mr Hall"));
        m_School = m_Doc.Subjects().NewFolder("", "Northfield School", schoolValues);
        DetailValues classValues;
        classValues.SetValue("T", Variant("Teacher: Ms Grey"));
        m_Class = m_Doc.Subjects().NewFolder(m_School, "Class 3B", classValues);

        GroupNames names;
        for (int row = 0; row < kRows; ++row) {
            names.AppendRow(GroupNameRow{kRowCaptions[row], 0, {}});
            for (int i = 0; i < kPerRow; ++i) {
                const auto& pupil = kPupils[row * kPerRow + i];
                DetailValues values;
                values.SetValue("N", Variant(pupil[0]));
                values.SetValue("L", Variant(pupil[1]));
                const std::string subject = m_Doc.Subjects().NewSubject(
                    m_Class, std::string(pupil[0]) + " " + pupil[1], values);
                m_Pupils.push_back(subject);
                GroupNameEntry entry;
                entry.kind = GroupNameEntry::Subject;
                entry.subject = subject;
                names.AppendEntry(row, entry);
            }
        }

        m_Photo =
            m_Doc.Images().StoreNewImage(testsupport::BitmapOf(GroupPhoto()).get(), false, {}).id;
        m_Doc.Images().InsertImage(-1, m_Photo, m_Dir.file("class-3b.jpg"), false, {});
        DetailValues photoValues;
        photoValues.SetValue("P", Variant("A. Lens"));
        m_Doc.Images().SetImageValues(m_Photo, photoValues);
        GroupImages images;
        images.Add(GroupImageEntry{m_Photo, {}, {}});
        m_Group = m_Doc.AddGroup(m_Class, GroupCopies(), images);
        m_Doc.SetGroupNames(m_Group, names);
        m_Doc.SetGroupDesign(m_Group, kDesign);

        WriteGroupTemplate(m_Dir.file("templates/groups/Class Group.hgt"),
                           FrameSize(UnitInch, 10, 8));
        ClearDesignSizes();
        LoadDesignSizes();
        CAppOptions::Instance().m_MonitorTemplatePaths = false;
        GetSearchPaths().designs.m_Folders = SharedStringVector();
        StartDesignsFolderWatch();
        SetDesignsFolder(m_Dir.file("templates"));
        ASSERT_TRUE(GetDesignLibrary().HasDesign(kDesign));
    }
    // Another template in the scanned folder.
    void AddTemplate(const std::string& name, const FrameSize& size,
                     const FrameSize* vertical = nullptr)
    {
        WriteGroupTemplate(m_Dir.file("templates/" + name + ".hgt"), size, vertical);
        RescanDesignLibrary(true);
        ASSERT_TRUE(GetDesignLibrary().HasDesign(name));
    }
    void TearDown() override
    {
        StopDesignsFolderWatch();
        CAppOptions::Instance().m_MonitorTemplatePaths = true;
    }

    testsupport::TempDir m_Dir;
    testsupport::JobOptionsScope m_Options{m_Dir.path()};
    CTheDocument m_Doc;
    std::string m_School, m_Class, m_Photo, m_Group;
    std::vector<std::string> m_Pupils; // row by row
};

} // namespace grouppagetest
