#pragma once
// The printable and displayable page of one group: the group's template
// filled with the group photo, the rows of names and the text fields of the
// group. It shows the group as it was when the page was made; later changes
// of the group need a new page. As an information source it answers the
// tokens of the template's texts.
#include "Velmor/designer/Design.h"
#include "Velmor/groups/Group.h"
#include "Velmor/render/Page.h"
#include "Velmor/subjects/InfoSource.h"
#include "engine/GroupNames.h"

#include <array>
#include <cstdint>
#include <string>

class CGroupPage : public CPage, public CInfoSource
{
public:
    // An unknown group fails with CMyException E_INVALIDARG.
    CGroupPage(CTheDocument* document, const std::string& groupId);

    // The names of the group's folder and its ancestors, top first, joined
    // with ", ".
    std::string GetCaption() override;
    // The group photo's number ("0" when the photo is not in the job).
    std::string GetImageNumberText() override;
    std::string GetImageFileName() override;
    // The photo's colour correction, e.g. "I+5/C-3/R0/G0/B0/S0": intensity,
    // contrast, the three balance values and saturation.
    std::string GetCorrectionText() override;
    // In inches, from the design's page for the photo's orientation; 0 x 0
    // when the design is not in the library.
    mzrImage::FrameSize GetPageSize() override;
    // The filled design of a kind: 0 with the photo's display bitmap of mode
    // 4, 1 with that of mode 2, 2 with the full-quality photo (printing),
    // read no larger than the holes draw it at the drawn resolution
    // (GetPageObjectAt; whole when that is not known). Made on first request
    // and kept, the printed one for the resolution it was made for (another
    // resolution makes it again); null (asked again next time) when the
    // design is not in the library or the photo has no picture; with empty
    // holes when the user chose to ignore a missing photo file (kept for
    // every resolution). Any other kind: CMyException E_UNEXPECTED.
    ComPtr<mzrImage::IImage> GetPageObject(std::int32_t kind) override;
    // The design's cut marks; default ones when it is not in the library.
    CutMarks GetCutMarks() override;

    // The template's tokens: a qualifier naming one subject by label asks
    // that subject; "folder", "folders" (up the folder chain) and "file"
    // ask those details. Without one: a subject by label, the group's
    // names, the folder chain, the file's and the photo's details, then the
    // job.
    bool LookupValue(const std::string* qualifier, const std::string& key, bool namesOnly,
                     Variant& out, int mode, int option) override;

    // The design is set and the library knows it: only then is there a page
    // to print or draw.
    bool HasContent() const;
    const std::string& GetDesignName() const { return m_Design; }
    // The group photo's image id; empty for a group without images.
    const std::string& GetPrimaryImage() const { return m_PrimaryImage; }

private:
    bool IsLandscapePhoto();
    ComPtr<mzrImage::IImage> MakePhoto(mzrImage::IBitmap* bitmap, bool final);
    ComPtr<mzrImage::IImage> ComposePage(std::int32_t kind);
    // The photo's picture for printing, read no larger than the holes of the
    // design's two orientations draw it at the drawn resolution; the design
    // of each orientation is handed out for the page.
    ComPtr<mzrImage::IBitmap> PrintedPhoto(bool* ignored, CompositePtr& wide, CompositePtr& tall);
    void FillNames(mzrImage::IGroupNamesSettings* names, const IID& iid);
    void PrepareLookup();
    // The one subject that the label names (in the group's folder when it
    // has one, else in the whole job); empty when none or several do.
    std::string FindSubjectByLabel(const std::string& label);
    bool AskSubject(const std::string& subject, const std::string& key, bool namesOnly,
                    Variant& out, int mode, int option);

    std::string m_GroupId;
    std::string m_Design;
    std::string m_PrimaryImage;
    GroupImages m_Images;
    GroupNames m_Names;
    std::array<ComPtr<mzrImage::IImage>, 3> m_EnginePages;
    // The drawn resolution the printed page was made for, and whether it was
    // made without its photo (the user ignored its missing file).
    double m_PrintedResolution = 0;
    bool m_PrintedWithoutPhoto = false;
    std::string m_Folder;
    DetailsData m_FolderDetails;
    DetailsData m_FileDetails;
    DetailsData m_ImageDetails;
    bool m_Loaded = false;
};
