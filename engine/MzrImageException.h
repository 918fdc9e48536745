#pragma once
// The exceptions of the frame geometry and of allocations in engine calls:
// thrown by value, each with a fixed text.
#include <exception>
#include <new>

namespace mzrImage {

class mzrimage_exception : public std::exception
{
public:
    const char* what() const noexcept override { return "mzrImage exception"; }
};

// A mapping was asked for a rotated frame.
class IllegalMappingParameter : public mzrimage_exception
{
public:
    const char* what() const noexcept override { return "Illegal mapping parameter"; }
};

// The parent frame of a fit or of a point mapping is in relative units, or a
// physical-unit child is mapped into a unit-1 parent.
class IllegalParentFrameUnits : public mzrimage_exception
{
public:
    const char* what() const noexcept override { return "Illegal parent frame units"; }
};

// A point in unit 0 or 1 is mapped into a parent of another unit.
class IllegalChildFrameUnits : public mzrimage_exception
{
public:
    const char* what() const noexcept override { return "Illegal child frame units"; }
};

// An allocation that failed, with the text the user sees.
class bad_allocation : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

} // namespace mzrImage
