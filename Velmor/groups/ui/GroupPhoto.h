#pragma once
// Drawing a group's photo as the job crops it, shared by the views and
// dialogs of the group modes: the photo's frame of the job's aspect ratio
// fitted into an area, the picture placed by the one crop meaning, clipped
// to the frame, through the display colour transform, with a sunken edge.
#include "platform/types.h"

#include <string>

class CTheDocument;
class QPainter;

// A one-pixel 3-D edge just inside r: topLeft on the top and left sides,
// bottomRight on the others.
void DrawGroupEdge(QPainter* dc, const Rect& r, COLORREF topLeft, COLORREF bottomRight);

// False when the image has no display bitmap or the area is empty.
bool DrawGroupPhoto(QPainter* dc, CTheDocument& doc, const std::string& image, const Rect& area);
