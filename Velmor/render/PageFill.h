#pragma once
// Filling a page: the objects of a template design (a composite) receive one
// subject's or one group's data before the page is drawn. Image holes get
// the page's job image, labeled holders the image their label names,
// barcodes the text their pattern expands to, fills the colours their colour
// fields name, and texts the values of the fields they reference
// (TextMerge.h). Also the render object that shows a job image in a hole.
//
// Filling puts a copy of each filled object in its place in the composite,
// so the composite given must be the page's own copy: a cached template is
// never handed to FillPageObjects itself.
#include "Velmor/images/ImageRecord.h"
#include "engine/Bitmap.h"
#include "engine/Composite.h"
#include "engine/DesignKinds.h"

#include <map>
#include <string>

class CInfoSource;

// The named attributes of an object, as the information source receives
// them with every image request (the context of CInfoSource::Evaluate).
using ObjectPropertyMap = std::map<std::string, Variant>;

// A bitmap render object showing the image (may be null) cropped and scaled
// as the crop record says, with a fixed aspect whose long side lies along
// the image's long side, on the mask and the background when given. Optional
// interfaces the object lacks are skipped. Throws CMyException E_NOINTERFACE
// when the render object lacks its interface, ComError for engine failures.
ComPtr<mzrImage::IBitmapRender> CreatePageRenderer(mzrImage::IBitmap* image,
                                                   mzrImage::IBitmap* mask,
                                                   mzrImage::IBitmap* background,
                                                   const CropScale& cropScale);

// Fills every object of the composite, nested ones included, from the
// source. kind: the page kind (0, 1 or 2) handed to the source with every
// image request; reserved: 0. Equal labels (without regard to case) are
// asked for once per call. Throws ComError for engine failures,
// IllegalMappingParameter for a turned page and CMyException E_NOINTERFACE
// when no page item can be made.
void FillPageObjects(mzrImage::IImage* composite, CInfoSource& source, int kind, int reserved = 0);

// The composite's page items, nested ones included, parsed onto a unit
// frame in the engine's order; null when no page item can be made. Throws
// IllegalMappingParameter for a turned page, ComError for engine failures.
ComPtr<mzrImage::IPageItem> ParsePageItems(mzrImage::IImage* composite);

// The object's attributes; empty names are skipped.
ObjectPropertyMap ReadObjectProperties(mzrImage::IImage* object);

// Puts a copy of the object in its place in the document and gives the copy.
// Throws CMyException E_UNEXPECTED without a document.
ComPtr<mzrImage::IImage> AttachObjectToDocument(mzrImage::ICompositeDocument* document,
                                                mzrImage::IImage* object);
