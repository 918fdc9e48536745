#pragma once
// What the print code asks of a cutter output: a header page that starts
// every run, a batch per job with one line per printed panel, and the
// barcode band that a panel bitmap carries beside its content.
#include "platform/types.h"

#include "engine/Frame.h"

#include <string>

class CInfoSource;
class CPage;
class QPainter;

namespace CPrint {

class CCutter
{
public:
    virtual ~CCutter() = default;

    // The width of the barcode band in inches.
    virtual float GetBandWidth() = 0;
    // Whether the band goes on the opposite side of the content.
    virtual bool IsOppositeSide() = 0;
    virtual bool IsAvailable() { return false; }
    // The page that starts a run, width inches wide (0: the cutter's own
    // width); the cutter keeps it. Null for none.
    virtual CPage* GetHeaderPage(float /*width*/) { return nullptr; }
    // Whether a piece's text is its section's title, not its page's.
    virtual bool UseSectionTitle() { return true; }
    virtual bool BeginJob(const std::string& /*jobTitle*/) { return true; }
    // Where the last failed BeginJob or EndJob failed (errno tells why): the
    // cutter's file, or its folder (folder true); empty when it names none.
    virtual std::string FailedPath(bool& folder) const
    {
        folder = false;
        return {};
    }
    virtual bool EndJob(bool /*ok*/) { return true; }
    virtual bool BeginGroup(CInfoSource* /*source*/) { return true; }
    virtual bool BeginPage(const std::string& /*caption*/, int /*panels*/) { return true; }
    virtual void EndPage(bool /*ok*/) {}
    // One piece (panel) of length inches along the media, copies times.
    virtual bool AddPiece(const std::string& /*title*/, float /*length*/, int /*copies*/)
    {
        return true;
    }
    // Draws the barcode beside the content rectangle of a bitmap whose
    // content is size inches: position 6 left, 7 right, 8 above, 9 below.
    virtual void DrawMark(QPainter* dc, const Rect& content, const mzrImage::FrameSize& size,
                          int position) = 0;
};

} // namespace CPrint
