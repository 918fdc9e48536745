#pragma once
// The images mode's thumbnails: the images view showing one set of the job's
// images, as the folder tree picks it: none, every image in the job's order,
// the images in no group, or the images of one group with its primary image
// first. In a group's set Delete takes images out of the group only, and the
// view can make the selected image the group's primary one.
#include "Velmor/images/ui/ImagesView.h"

class CGroupImagesView : public CImagesView
{
public:
    enum Mode : std::int32_t
    {
        ModeNone = 0,
        ModeAll = 1,
        ModeUngrouped = 2,
        ModeGroup = 3,
    };

    explicit CGroupImagesView(CTheDocument* document, QWidget* parent = nullptr);

    std::int32_t GetMode() const { return m_Mode; }
    // The group shown in ModeGroup, else empty.
    const std::string& GetGroup() const { return m_Group; }
    // The group's first image while it is shown, else empty.
    const std::string& GetPrimary() const { return m_Primary; }
    // Shows another set of images (refilling the cells); group only for
    // ModeGroup.
    void SetMode(std::int32_t mode, const std::string& group = {});

    SharedStringVector GetImageIds() override;
    bool IsImageInView(const std::string& id) override;
    std::string GetDragSourceId() override;
    bool RemoveImagesFromView(const SharedStringVector& ids) override;
    // The group's primary image first, the others by number.
    std::int64_t GetImageOrderKey(const std::string& id) override;
    void OnFileClose() override;
    std::int32_t OnEvent(EventSource* source, const Event& event) override;

    // Whether the selected image can become the group's primary one: a
    // group shown, one cell of several selected, and not the first.
    bool CanMakePrimary();
    void MakeSelectedPrimary();

private:
    std::int32_t m_Mode = ModeNone;
    std::string m_Group;
    std::string m_Primary;
};
