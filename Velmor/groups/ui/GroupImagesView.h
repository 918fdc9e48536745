#pragma once
// The images mode's thumbnails: the images view showing a set of the job's
// images. Mode 1 shows every image in the job's order; mode 0 shows none.
#include "Velmor/images/ui/ImagesView.h"

class CGroupImagesView : public CImagesView
{
public:
    enum Mode : std::int32_t
    {
        ModeNone = 0,
        ModeAll = 1,
    };

    explicit CGroupImagesView(CTheDocument* document, QWidget* parent = nullptr);

    std::int32_t GetMode() const { return m_Mode; }
    // Shows another set of images (refilling the cells).
    void SetMode(std::int32_t mode);

    SharedStringVector GetImageIds() override;
    bool IsImageInView(const std::string& id) override;
    // A job opens on all its images: there is no other choice of set yet.
    void OnFileOpen() override;
    void OnFileClose() override;

private:
    std::int32_t m_Mode = ModeNone;
};
