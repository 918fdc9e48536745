/*
 * Runs the print steps without a printer: each step logs its name and may fail on request, and
 * PrintPage also renders the page into a picture that is kept. All the steps go through Step,
 * which writes the log and sets off a failure planned with FailAt. Log, pages and run count grow
 * over the object's whole life, so a second run adds to the first.
 */
#include "Velmor/print/PrintToMemory.h"

#include "Velmor/render/Page.h"
#include "Velmor/print/PrintOptions.h"
#include "engine/BitmapData.h"

#include <QPainter>

#include <cerrno>
#include <cmath>
#include <stdexcept>

CPrintToMemory::CPrintToMemory(CTheDocument* doc, double dpi) : CPrintTo(doc), m_Dpi(dpi) {}

void CPrintToMemory::FailAt(const std::string& step, long code, bool thrown)
{
    m_FailStep = step;
    m_FailCode = code;
    m_FailThrows = thrown;
}

bool CPrintToMemory::Step(const std::string& name, bool ok)
{
    // A failure planned here leaves no mark in the log: "!" comes only from the ok that the caller
    // passed in. After FailAt("PrintPage", 5) the log still reads "PrintPage", and the step
    // returns SetError(5).
    m_Steps += m_Steps.empty() ? "" : " ";
    m_Steps += ok ? name : name + "!";
    if (name != m_FailStep)
        return true;
    // Cleared before the throw or return, so the failure happens once and the same step works when
    // it is tried again.
    m_FailStep.clear();
    if (m_FailThrows)
        throw std::runtime_error("The target failed at " + name);
    return SetError(m_FailCode);
}

bool CPrintToMemory::Begin()
{
    ++m_Run;
    return Step("Begin");
}

bool CPrintToMemory::StartDoc(IPrintProgress* /*progress*/)
{
    return Step("StartDoc");
}

bool CPrintToMemory::PrePage(IPrintProgress* /*progress*/, CPage* /*page*/, int /*copies*/,
                             int /*panel*/)
{
    return Step("PrePage");
}

bool CPrintToMemory::PrintPage(IPrintProgress* /*progress*/, CPage* page, int copies, int panel)
{
    if (!Step("PrintPage"))
        return false;
    PrintedPage printed;
    printed.run = m_Run;
    printed.title = MakePageTitle(TextsOf(*page), 0, -1, -1);
    printed.copies = copies;
    printed.panel = panel;
    const mzrImage::FrameSize size = page->GetPageSize();
    // At least one pixel each way, so that a very small page still gets a picture.
    const int width = std::max(1, PixelsOfInches(size.width, m_Dpi));
    const int height = std::max(1, PixelsOfInches(size.height, m_Dpi));
    try {
        printed.picture = mzrImage::NewImageOf(width, height, QImage::Format_RGB32);
    } catch (const ComError&) {
        return SetError(ENOMEM);
    }
    // RGB32 has no transparency, so whatever the page leaves undrawn must be given the paper's
    // white first.
    printed.picture.fill(Qt::white);
    {
        // The block ends the painter before the picture is moved into the list; a QImage must not
        // be moved while it is being painted on.
        QPainter painter(&printed.picture);
        RenderPageToDC(&painter, Rect{0, 0, width, height}, *page,
                       mzrImage::FrameSize(mzrImage::UnitInch, size.width, size.height),
                       GetPrintOptions()->m_Mirror, GetPrintOptions()->m_Align, false, nullptr);
    }
    // Added only once drawn, so a page that failed or threw is not in the list.
    m_Pages.push_back(std::move(printed));
    return true;
}

bool CPrintToMemory::EndPage(IPrintProgress* /*progress*/, bool ok)
{
    return Step("EndPage", ok);
}

bool CPrintToMemory::EndDoc(IPrintProgress* /*progress*/, bool ok)
{
    return Step("EndDoc", ok);
}

bool CPrintToMemory::Close(bool ok)
{
    return Step("Close", ok);
}
