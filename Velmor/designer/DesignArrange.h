#pragma once
// The geometry of the designer's arrangement commands: aligning an object's
// frame to a reference frame and giving it the reference's width, height or
// angle. The reference is measured in the object's unit (through the page's
// size when the two units differ), so objects in lengths and objects
// relative to the page line up where they show.
#include "engine/Frame.h"

// Where an edge lines up: not at all, the left or top edges (the turned
// top-left corners), the right or bottom edges (the turned corners at
// +width/2, +height/2), or the centres.
enum class AlignTo
{
    None = 0,
    Start = 1,
    End = 2,
    Centre = 3,
};

mzrImage::TMzrFrame AlignFrame(const mzrImage::TMzrFrame& frame,
                               const mzrImage::TMzrFrame& reference, AlignTo horizontal,
                               AlignTo vertical, const mzrImage::FrameSize& page);

// Width and height grow to the right and down (an unturned frame keeps its
// left and top edges); the angle is the rotation alone.
mzrImage::TMzrFrame MakeSameFrame(const mzrImage::TMzrFrame& frame,
                                  const mzrImage::TMzrFrame& reference, bool width, bool height,
                                  bool angle, const mzrImage::FrameSize& page);
