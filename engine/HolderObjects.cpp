// Image holes, labeled image holders, bitmap and metafile render objects,
// and the image objects made of a job's graphics.
#include "engine/DesignKinds.h"

#include "engine/DesignStore.h"
#include "engine/EngineClasses.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace mzrImage {

namespace {

// Checks a pointer argument before it is used. The getters call it ahead of their first write, and
// MetafileRenderObject::Draw uses it for its painter.
void Out(void* p)
{
    if (!p)
        ThrowEngineError(E_POINTER, GUID_NULL);
}

// The mask of objects that accept one.
template <class... Interfaces>
class MaskableObject : public DesignObjectBase<IMaskable, Interfaces...>
{
public:
    // Hands out the bitmap the object holds, not a clone, so a caller that draws into it changes
    // this object's mask too. Null means there is no mask.
    ComPtr<IBitmap> GetMask() override
    {
        return EngineValue(IMaskable::iid, IMaskable::MethodGetMask, [&] { return m_Mask; });
    }
    HRESULT SetMask(IBitmap* mask) override
    {
        return EngineCall(IMaskable::iid, IMaskable::MethodSetMask, [&] {
            m_Mask = mask;
            return S_OK;
        });
    }

protected:
    ComPtr<IBitmap> m_Mask;
};

// What holes and labeled holders share: the record, the content and the
// mask. Stored: the record's 60 own bytes, the content (an optional object)
// and the mask (an optional bitmap); the fit mode is the shared part's.
template <class... Interfaces>
class HolderObject : public MaskableObject<IHolder, Interfaces...>
{
public:
    ComPtr<IImage> GetContent() override
    {
        return EngineValue(IHolder::iid, IHolder::MethodGetContent, [&] { return m_Content; });
    }
    // The holder shares the content with the caller until CopyHolder clones it, so later changes
    // to that object show through the holder. Null empties the holder.
    HRESULT SetContent(IImage* content) override
    {
        return EngineCall(IHolder::iid, IHolder::MethodSetContent, [&] {
            m_Content = content;
            return S_OK;
        });
    }
    HRESULT GetRecord(HolderRecord* record) override
    {
        return EngineCall(IHolder::iid, IHolder::MethodGetRecord, [&] {
            Out(record);
            *record = m_Record;
            // The fit mode lives in the shared state, and the field in m_Record can be out of
            // date, for instance after ReadHolder, which fills only rest. It is therefore
            // overwritten on the way out.
            record->fitMode = this->DesignObject::FitMode();
            return S_OK;
        });
    }
    HRESULT SetRecord(const HolderRecord& record) override
    {
        return EngineCall(IHolder::iid, IHolder::MethodSetRecord, [&] {
            // The fit mode goes to the shared state first; should that call throw, m_Record has
            // not been touched yet.
            this->SetFitModeValue(record.fitMode);
            m_Record = record;
            return S_OK;
        });
    }

protected:
    // Gives a new object the state of another. Content and mask are cloned rather than shared, so
    // the two holders can be edited apart. Inherited members need this-> because the base class
    // depends on the template's parameters, where plain names are not looked up.
    void CopyHolder(const HolderObject& other)
    {
        this->CopySharedState(other);
        m_Record = other.m_Record;
        m_Content = CloneObject(other.m_Content.get());
        this->m_Mask = CloneBitmap(other.m_Mask.get());
    }
    // ReadHolder takes the three parts back in this same order. Changing the order or adding a
    // part needs the same change there, and data stored earlier would then be misread.
    void WriteHolder(StoreWriter& out) const
    {
        out.Bytes(m_Record.rest);
        out.OptionalObject(m_Content.get());
        out.Bitmap(this->m_Mask.get());
    }
    void ReadHolder(StoreReader& in)
    {
        // The length asked for is the array's own size, so the copy below fits it. The record's
        // fitMode is not part of these bytes.
        const auto rest = in.Bytes(m_Record.rest.size());
        std::memcpy(m_Record.rest.data(), rest.data(), rest.size());
        m_Content = in.OptionalObject();
        this->m_Mask = in.Bitmap();
    }

    // Only rest is reliable here. The fitMode field is a leftover of the last SetRecord or clone;
    // read the mode through GetRecord or the shared state instead.
    HolderRecord m_Record;
    ComPtr<IImage> m_Content;
};

// A holder with nothing beyond the shared part, so cloning and storing go straight to
// HolderObject's helpers.
class ImageHoleObject : public HolderObject<>
{
public:
    CLSID ClassId() const override { return CLSID_ImageHole; }
    ComPtr<IImage> MakeClone() const override
    {
        // The clone is built under its concrete type because CopyHolder is a protected helper that
        // IImage does not offer; it becomes an IImage only on return.
        ComPtr<ImageHoleObject> copy(new ImageHoleObject);
        copy->CopyHolder(*this);
        return ComPtr<IImage>(copy.get());
    }
    void WriteKindData(StoreWriter& out) const override { WriteHolder(out); }
    void ReadKindData(StoreReader& in) override { ReadHolder(in); }
};

class LabeledHolderObject : public HolderObject<ILabeledHolder>
{
public:
    CLSID ClassId() const override { return CLSID_LabeledHolder; }
    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<LabeledHolderObject> copy(new LabeledHolderObject);
        copy->CopyHolder(*this);
        copy->m_Label = m_Label;
        copy->m_Name = m_Name;
        return ComPtr<IImage>(copy.get());
    }
    // After the holder's part: the label (a value) and the second text.
    void WriteKindData(StoreWriter& out) const override
    {
        WriteHolder(out);
        out.Value(m_Label);
        out.String(m_Name);
    }
    // Reads in the order WriteKindData writes. The label goes through a local variable, so a
    // refused one does not replace m_Label.
    void ReadKindData(StoreReader& in) override
    {
        ReadHolder(in);
        Variant label = in.Value();
        // A by-reference variant holds an address instead of a value, and an address from stored
        // data means nothing in this process. VT_BYREF is a flag combined with the type, so it is
        // tested with & and not with ==.
        if (label.vt() & (VT_BYREF))
            StoreReader::Damaged("a label is a reference");
        m_Label = std::move(label);
        m_Name = in.String();
    }

    HRESULT GetLabel(Variant* label) override
    {
        return EngineCall(ILabeledHolder::iid, MethodGetLabel, [&] {
            Out(label);
            // The caller gets its own copy, so changing it does not alter the object's label.
            CheckHr(label->Copy(m_Label));
            return S_OK;
        });
    }
    HRESULT PutLabel(const Variant& label) override
    {
        return EngineCall(ILabeledHolder::iid, MethodPutLabel, [&] {
            Variant value;
            // CopyInd follows a by-reference variant to the value behind it, so the label does not
            // depend on the caller's variable staying alive. A VT_BYREF | VT_I4 that points at 7
            // is kept as a plain VT_I4 of 7, which also passes the check in ReadKindData.
            CheckHr(value.CopyInd(label));
            StoreWriter probe; // only what the store can keep
            // The probe's output is thrown away. A value the writer refuses by throwing fails
            // here, while m_Label still has its old value, and not later when the design is
            // stored.
            probe.Value(value);
            m_Label = std::move(value);
            return S_OK;
        });
    }
    HRESULT GetName(Bstr* name) override
    {
        return EngineCall(ILabeledHolder::iid, MethodGetName, [&] {
            Out(name);
            *name = m_Name;
            return S_OK;
        });
    }
    HRESULT PutName(const Bstr& name) override
    {
        return EngineCall(ILabeledHolder::iid, MethodPutName, [&] {
            m_Name = name;
            return S_OK;
        });
    }

private:
    Variant m_Label;
    Bstr m_Name;
};

// Zero and negative values pass; NaN and both infinities do not. The text in what goes into the
// error.
void CheckFinite(double v, const char* what)
{
    if (!std::isfinite(v))
        ThrowEngineError(E_INVALIDARG, GUID_NULL, what);
}

void CheckScale(double scale)
{
    // The isfinite test is needed beside the comparison: NaN <= 0 is false, so NaN would slip
    // through, as would plus infinity. A scale of 0.5 passes; 0 and -1 are refused.
    if (!std::isfinite(scale) || scale <= 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "The scale is a positive number");
}

void CheckAspectSide(std::uint32_t side)
{
    if (side == 0)
        ThrowEngineError(E_INVALIDARG, GUID_NULL, "A side of the aspect is not 0");
}

// The fit mode of an object that draws a job's graphic. The program sets it
// to 0 before it hands the object to a template, whose holder then places it:
// that call succeeds with S_FALSE and changes nothing.
HRESULT SetGraphicFitMode(DesignObject& o, std::int32_t mode)
{
    // An object whose fit mode is 2 still has 2 after a call with 0. A caller that compares the
    // result with S_OK, rather than testing for success, will take this for a failure.
    if (mode == 0)
        return EngineCall(IImage::iid, IImage::MethodSetFitMode, [] { return S_FALSE; });
    return ImageOperations::SetFitMode(o, mode);
}

// Keeps a bitmap with its mask, background, crop, scale and aspect. The class's own code checks,
// clones and stores these settings but does not apply them to pixels.
class BitmapRenderObject
    : public MaskableObject<IBitmapRender, IBitmapCrop, IBitmapAspect, IBitmapBackground>
{
public:
    HRESULT SetFitMode(std::int32_t mode) override { return SetGraphicFitMode(*this, mode); }

    CLSID ClassId() const override { return CLSID_BitmapRender; }
    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<BitmapRenderObject> copy(new BitmapRenderObject);
        // The values were checked on their way into this object, so they are copied without
        // further checks. A new field has to be added here as well as in WriteKindData and
        // ReadKindData.
        copy->CopySharedState(*this);
        copy->m_Bitmap = CloneBitmap(m_Bitmap.get());
        copy->m_Mask = CloneBitmap(m_Mask.get());
        copy->m_Background = CloneBitmap(m_Background.get());
        copy->m_CropX = m_CropX;
        copy->m_CropY = m_CropY;
        copy->m_Scale = m_Scale;
        copy->m_FixedAspect = m_FixedAspect;
        copy->m_AspectWidth = m_AspectWidth;
        copy->m_AspectHeight = m_AspectHeight;
        return ComPtr<IImage>(copy.get());
    }
    // The bitmap, the mask and the background (optional bitmaps), f64 crop
    // x, crop y and scale, u8 fixed aspect, u32 aspect width and height.
    void WriteKindData(StoreWriter& out) const override
    {
        out.Bitmap(m_Bitmap.get());
        out.Bitmap(m_Mask.get());
        out.Bitmap(m_Background.get());
        out.F64(m_CropX);
        out.F64(m_CropY);
        out.F64(m_Scale);
        out.U8(m_FixedAspect);
        out.U32(m_AspectWidth);
        out.U32(m_AspectHeight);
    }
    void ReadKindData(StoreReader& in) override
    {
        m_Bitmap = in.Bitmap();
        m_Mask = in.Bitmap();
        m_Background = in.Bitmap();
        // Declarators in one declaration are evaluated from left to right, so x, y and scale are
        // read in the order they were written. Reading them as arguments of a single call would
        // not guarantee that.
        const double x = in.F64(), y = in.F64(), scale = in.F64();
        const std::uint8_t fixed = in.U8();
        const std::uint32_t w = in.U32(), h = in.U32();
        // Stored numbers must meet the same rules as the setters' arguments. The checks work on
        // locals, so a bad number does not reach the fields.
        try {
            CheckFinite(x, "The crop is a finite number");
            CheckFinite(y, "The crop is a finite number");
            CheckScale(scale);
            CheckAspectSide(w);
            CheckAspectSide(h);
        } catch (const ComError& e) {
            // The setters' argument error is turned into the store's own, since here the data is
            // at fault and not a caller.
            StoreReader::Damaged(e.what());
        }
        // Must come before the value is put into a bool, which would turn a damaged 2 into true
        // unnoticed.
        if (fixed > 1)
            StoreReader::Damaged("the fixed aspect is neither on nor off");
        m_CropX = x;
        m_CropY = y;
        m_Scale = scale;
        m_FixedAspect = fixed;
        m_AspectWidth = w;
        m_AspectHeight = h;
    }

    // --- IBitmapRender
    ComPtr<IBitmap> GetBitmap() override
    {
        return EngineValue(IBitmapRender::iid, IBitmapRender::MethodGetBitmap,
                           [&] { return m_Bitmap; });
    }
    HRESULT SetBitmap(IBitmap* bitmap) override
    {
        return EngineCall(IBitmapRender::iid, IBitmapRender::MethodSetBitmap, [&] {
            m_Bitmap = bitmap;
            return S_OK;
        });
    }

    // --- IBitmapCrop
    double GetCropX() override
    {
        return EngineValue(IBitmapCrop::iid, IBitmapCrop::MethodGetCropX, [&] { return m_CropX; });
    }
    HRESULT PutCropX(double x) override
    {
        return EngineCall(IBitmapCrop::iid, IBitmapCrop::MethodPutCropX, [&] {
            // The check stands before the assignment, so a refused value leaves the old one in
            // place. The other checked setters of this class keep the same order.
            CheckFinite(x, "The crop is a finite number");
            m_CropX = x;
            return S_OK;
        });
    }
    double GetCropY() override
    {
        return EngineValue(IBitmapCrop::iid, IBitmapCrop::MethodGetCropY, [&] { return m_CropY; });
    }
    HRESULT PutCropY(double y) override
    {
        return EngineCall(IBitmapCrop::iid, IBitmapCrop::MethodPutCropY, [&] {
            CheckFinite(y, "The crop is a finite number");
            m_CropY = y;
            return S_OK;
        });
    }
    double GetScale() override
    {
        return EngineValue(IBitmapCrop::iid, IBitmapCrop::MethodGetScale, [&] { return m_Scale; });
    }
    HRESULT PutScale(double scale) override
    {
        return EngineCall(IBitmapCrop::iid, IBitmapCrop::MethodPutScale, [&] {
            CheckScale(scale);
            m_Scale = scale;
            return S_OK;
        });
    }

    // --- IBitmapAspect
    std::int32_t GetFixedAspect() override
    {
        return EngineValue(IBitmapAspect::iid, IBitmapAspect::MethodGetFixedAspect,
                           [&] { return std::int32_t(m_FixedAspect); });
    }
    HRESULT PutFixedAspect(std::int32_t on) override
    {
        return EngineCall(IBitmapAspect::iid, IBitmapAspect::MethodPutFixedAspect, [&] {
            // Any value but 0 switches it on, and the getter then answers 1: putting -1 reads back
            // as 1.
            m_FixedAspect = on != 0;
            return S_OK;
        });
    }
    std::uint32_t GetAspectWidth() override
    {
        return EngineValue(IBitmapAspect::iid, IBitmapAspect::MethodGetAspectWidth,
                           [&] { return m_AspectWidth; });
    }
    HRESULT PutAspectWidth(std::uint32_t width) override
    {
        return EngineCall(IBitmapAspect::iid, IBitmapAspect::MethodPutAspectWidth, [&] {
            // The sides are set one at a time, so a change from 4:5 to 16:9 passes through 16:5
            // between the two calls.
            CheckAspectSide(width);
            m_AspectWidth = width;
            return S_OK;
        });
    }
    std::uint32_t GetAspectHeight() override
    {
        return EngineValue(IBitmapAspect::iid, IBitmapAspect::MethodGetAspectHeight,
                           [&] { return m_AspectHeight; });
    }
    HRESULT PutAspectHeight(std::uint32_t height) override
    {
        return EngineCall(IBitmapAspect::iid, IBitmapAspect::MethodPutAspectHeight, [&] {
            CheckAspectSide(height);
            m_AspectHeight = height;
            return S_OK;
        });
    }

    // --- IBitmapBackground
    ComPtr<IBitmap> GetBackground() override
    {
        return EngineValue(IBitmapBackground::iid, IBitmapBackground::MethodGetBackground,
                           [&] { return m_Background; });
    }
    HRESULT SetBackground(IBitmap* background) override
    {
        return EngineCall(IBitmapBackground::iid, IBitmapBackground::MethodSetBackground, [&] {
            m_Background = background;
            return S_OK;
        });
    }

private:
    ComPtr<IBitmap> m_Bitmap;
    ComPtr<IBitmap> m_Background;
    double m_CropX = 0;
    double m_CropY = 0;
    // The starting scale and aspect sides must satisfy CheckScale and CheckAspectSide, or an
    // untouched object could be written but not read back.
    double m_Scale = 1.0;
    bool m_FixedAspect = false;
    std::uint32_t m_AspectWidth = 4;
    std::uint32_t m_AspectHeight = 5;
};

// Holds a vector graphic and, unlike BitmapRenderObject, draws it itself, placed by the shared fit
// mode.
class MetafileRenderObject : public DesignObjectBase<IMetafileRender>
{
public:
    CLSID ClassId() const override { return CLSID_MetafileRender; }
    ComPtr<IImage> MakeClone() const override
    {
        ComPtr<MetafileRenderObject> copy(new MetafileRenderObject);
        copy->CopySharedState(*this);
        copy->m_Graphic = CloneGraphic(m_Graphic.get());
        return ComPtr<IImage>(copy.get());
    }
    // The graphic (StoreWriter::Graphic).
    void WriteKindData(StoreWriter& out) const override { out.Graphic(m_Graphic.get()); }
    void ReadKindData(StoreReader& in) override { m_Graphic = in.Graphic(); }

    HRESULT SetFitMode(std::int32_t mode) override { return SetGraphicFitMode(*this, mode); }

    // --- IMetafileRender
    ComPtr<IVectorGraphic> GetContent() override
    {
        return EngineValue(IMetafileRender::iid, MethodGetContent, [&] { return m_Graphic; });
    }
    HRESULT SetContent(IVectorGraphic* graphic) override
    {
        return EngineCall(IMetafileRender::iid, MethodSetContent, [&] {
            m_Graphic = graphic;
            return S_OK;
        });
    }
    HRESULT Draw(QPainter* painter, const Rect& dest) override
    {
        return EngineCall(IMetafileRender::iid, MethodDraw, [&] {
            Out(painter);
            // Tested before the size of dest, so an object without a graphic fails even when there
            // is nothing to draw.
            if (!m_Graphic)
                ThrowEngineError(E_UNEXPECTED, GUID_NULL, "The metafile object holds no graphic");
            if (dest.Width() <= 0 || dest.Height() <= 0)
                return S_OK;
            const QRectF frame(dest.left, dest.top, dest.Width(), dest.Height());
            const QRectF placed = FitRect(QSizeF(m_Graphic->GetWidth(), m_Graphic->GetHeight()),
                                          frame, DesignObject::FitMode());
            // Rounds outwards to whole units: a placed rectangle from 10.3 to 30.7 becomes 10 to
            // 31, a width of 21.
            const QRect target = placed.toAlignedRect();
            painter->save();
            // The rounded target, or a fit that overfills, can reach past the frame. Intersecting
            // keeps the drawing inside it and also respects a clip the painter already had.
            painter->setClipRect(frame, Qt::IntersectClip);
            HRESULT hr = S_OK;
            try {
                // The far edges are summed because QRect::right() gives left + width - 1: for left
                // 10 and width 21 it would answer 30 instead of 31.
                hr = m_Graphic->Draw(painter, Rect{target.left(), target.top(),
                                                   target.left() + target.width(),
                                                   target.top() + target.height()});
            } catch (...) {
                // Undoes the save above before the exception goes on; otherwise the caller's
                // painter would keep this clip.
                painter->restore();
                throw;
            }
            painter->restore();
            return hr;
        });
    }

private:
    ComPtr<IVectorGraphic> m_Graphic;
};

// The object of the class as its render interface (E_POINTER when it lacks
// it), handed the picture, as IImage.
template <class Render, class Picture>
ComPtr<IImage> MakeImageObject(const CLSID& clsid, Picture* picture,
                               HRESULT (Render::*hand)(Picture*))
{
    // Render and Picture are deduced from the method pointer, so one body serves both SetBitmap
    // and SetContent.
    ComPtr<Render> render = TryCreateObject<Render>(clsid);
    if (!render)
        ThrowEngineError(E_POINTER, GUID_NULL, "The image object has no render interface");
    ((*render).*hand)(picture);
    return render.template query<IImage>();
}

} // namespace

// The new object refers to the caller's bitmap itself, not to a copy.
ComPtr<IImage> MakeBitmapImageObject(IBitmap* bitmap)
{
    return MakeImageObject(CLSID_BitmapRender, bitmap, &IBitmapRender::SetBitmap);
}

// A null graphic is not refused here; it shows up when Draw is called, as E_UNEXPECTED.
ComPtr<IImage> MakeMetafileImageObject(IVectorGraphic* graphic)
{
    return MakeImageObject(CLSID_MetafileRender, graphic, &IMetafileRender::SetContent);
}

// The CLSID is the one ClassId answers and MakeMetafileImageObject asks for, so these places must
// stay in step.
ClassInfo MetafileRenderClass()
{
    return DesignKindClass<MetafileRenderObject, IMetafileRender>(
        CLSID_MetafileRender, "mzrImage.MetafileRender.1", "Metafile render object");
}

ClassInfo ImageHoleClass()
{
    return DesignKindClass<ImageHoleObject, IHolder>(CLSID_ImageHole, "mzrImage.ImageHole.1",
                                                     "Image hole");
}

ClassInfo LabeledHolderClass()
{
    return DesignKindClass<LabeledHolderObject, ILabeledHolder>(
        CLSID_LabeledHolder, "mzrImage.LabeledHolder.1", "Labeled image holder");
}

// Names IBitmapRender, the interface MakeBitmapImageObject asks for when it creates this class by
// its CLSID.
ClassInfo BitmapRenderClass()
{
    return DesignKindClass<BitmapRenderObject, IBitmapRender>(
        CLSID_BitmapRender, "mzrImage.BitmapRender.1", "Bitmap render object");
}

} // namespace mzrImage
