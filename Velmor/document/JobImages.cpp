// The images' part of the job: what it is made of, and the engine's progress
// callbacks of its bitmap work. Its operations are in DocumentImages.cpp,
// DocumentImageOps.cpp, DocumentImageBitmaps.cpp, DocumentImageEdit.cpp,
// DocumentLibraries.cpp and DocumentGraphics.cpp.
#include "Velmor/document/JobImages.h"

#include "Velmor/document/BitmapWork.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/shell/UiServices.h"

// The engine's progress callbacks of the job images' bitmap work. Every
// operation goes on; showing progress is the shell's part.
class JobImages::XBitmapEventsSink : public ComObject<mzrImage::IBitmapEvents>
{
public:
    explicit XBitmapEventsSink(const JobImages& images) : m_Images(images) {}

    std::int16_t OnStart(std::int32_t) override { return 1; }
    std::int16_t OnRegion(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int64_t) override
    {
        return 1;
    }
    std::int16_t OnProgress(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                            std::int64_t) override
    {
        if (BitmapWork* work = m_Images.m_BitmapWork)
            work->Turn();
        else
            UiServices().PumpUserInterface();
        return 1;
    }

private:
    const JobImages& m_Images;
};

void JobImages::SetBitmapWorkTurnInterval(std::int32_t milliseconds)
{
    BitmapWork::s_TurnEvery = std::chrono::milliseconds(milliseconds);
}

mzrImage::IBitmapEvents* JobImages::WorkEvents() const
{
    const BitmapWork* work = m_BitmapWork;
    return work && work->OnItsThread() ? m_BitmapEvents.get() : nullptr;
}

JobImages::JobImages(CTheDocument& document)
    : m_Doc(document), m_BitmapEvents(MakeCom<XBitmapEventsSink>(*this))
{
}

JobImages::~JobImages() = default;
