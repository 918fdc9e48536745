#pragma once
// The default page size of a new design of each kind, kept in the settings
// section "Design" as "Size<kind>" = "<unit> <width> <height>".
#include "Velmor/designer/Design.h"
#include "engine/Frame.h"

using DesignSize = mzrImage::FrameSize;

// A side a page (or an object on it) may have: a finite number greater than
// zero.
bool IsUsablePageSide(double side);

// Reads the group size (kind 4); 10 x 8 inch when none is stored or the
// stored one cannot be taken, a side of zero or less included.
void LoadDesignSizes();
// Writes every kind's size, in ascending kind order.
void SaveDesignSizes();
// The kind's size in the user's measuring system (a size in abstract units
// as it is); a kind without one gets 1 x 1, which is kept.
DesignSize GetDesignSize(DesignKind kind);
void SetDesignSize(DesignKind kind, const DesignSize& size);
// Forgets every size (for tests).
void ClearDesignSizes();
