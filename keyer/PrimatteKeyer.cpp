// The keying engine's object of class CLSID_PrimatteKeyer.
#include "keyer/PrimatteKeyer.h"

#include "keyer/ChromaKeyer.h"
#include "keyer/KeySettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace keyer {

namespace {

// At most this many colours of a sample are used, taken evenly.
constexpr std::size_t MaxSampleColors = 1 << 16;

// Takes red from the low byte, green from the next and blue from the third, each scaled to 0 to 1;
// the top byte is ignored. 0x000080FF gives red 1, green 128/255 (about 0.502) and blue 0.
Color ColorOf(std::uint32_t c)
{
    return {float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float((c >> 16) & 0xFF) / 255};
}

// Brings both forms of a sample to one list that holds at least one colour, or throws
// E_INVALIDARG. A single colour returns at once; an array is checked for type and size before its
// bytes are read.
std::vector<Color> SampleColorsOf(const Variant& sample)
{
    if (sample.vt() == VT_I4 || sample.vt() == VT_UI4)
        return {ColorOf(sample.vt() == VT_I4 ? std::uint32_t(sample.lVal()) : sample.ulVal())};
    const SafeArray* array = sample.Array();
    // VT_BYREF is masked off, so an array passed by reference is accepted too. The element type
    // the VARIANT states must still agree with the one the array reports.
    if (!array || (sample.vt() & ~VT_BYREF) != (VT_ARRAY | array->VarType()) ||
        (array->VarType() != VT_I4 && array->VarType() != VT_UI4))
        ThrowKeyerError(E_INVALIDARG, "A sample is a colour or an array of colours");
    const std::size_t count = array->ElementCount();
    // Four bytes must be present for each element, as the loop below copies straight from the byte
    // buffer.
    if (count == 0 || array->Data().size() < count * 4)
        ThrowKeyerError(E_INVALIDARG, "The sample holds no colour");
    // The division rounds up, so the limit is never exceeded: 65536 elements give step 1, 65537
    // give step 2 (32769 colours kept), and 200000 give step 4 (50000 kept).
    const std::size_t step = (count + MaxSampleColors - 1) / MaxSampleColors;
    std::vector<Color> colors;
    colors.reserve(count / step + 1);
    for (std::size_t i = 0; i < count; i += step) {
        std::uint32_t c = 0;
        // The signed and unsigned element types have the same 32 bits, so one copy serves both.
        std::memcpy(&c, array->Data().data() + i * 4, 4);
        colors.push_back(ColorOf(c));
    }
    return colors;
}

std::uint8_t ToByte(float v)
{
    // Clamping comes first so that a value outside 0 to 1 saturates instead of wrapping in the
    // cast: 1.2 gives 255, -0.1 gives 0, and 0.5 gives 127.5, rounded to 128.
    return std::uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255));
}

// Holds one key's settings and changes them one operation at a time. The operations that compute a
// key work on a copy of m_State and move it back only when they succeed, so a throw leaves the old
// key whole. Bodies run inside Call, which gives failures their common form; the sampling methods
// differ only in the Operation they pass to Sample.
class PrimatteKeyer : public ComObject<IPrimatteKeyer>
{
public:
    HRESULT SetSettings(const Bstr& text) override
    {
        // The assignment happens only after parsing has returned, which is what keeps the old
        // state when the text cannot be read.
        return Call(MethodSetSettings, [&] { m_State = ParseKeySettings(text.ToUtf8()); });
    }
    HRESULT GetSettings(Bstr* text) override
    {
        return Call(MethodGetSettings, [&] {
            NeedPointer(text);
            *text = Bstr::FromUtf8(FormatKeySettings(m_State));
        });
    }
    HRESULT AutoCompute(IKeyerImage* image, float bgFactor, float fgFactor) override
    {
        return Call(MethodAutoCompute, [&] {
            NeedPointer(image);
            // Written as a negated "within range" test so that NaN, for which every such
            // comparison is false, is refused as well.
            if (!(std::abs(bgFactor) <= 0.5f && std::abs(fgFactor) <= 0.5f))
                ThrowKeyerError(E_INVALIDARG, "The auto compute factors are -0.5 to 0.5");
            QImage pixels;
            CheckHr(image->GetKeyerPixels(&pixels), IKeyerImage::iid);
            if (pixels.isNull())
                ThrowKeyerError(E_INVALIDARG, "The picture to compute a key from is empty");
            KeySettings next = m_State;
            // The namespace must be spelled out: inside the class the plain name finds the member
            // function, which hides the free one. The same holds in FineTune.
            keyer::AutoCompute(next, pixels, bgFactor, fgFactor);
            m_State = std::move(next);
        });
    }
    HRESULT SelectBackgroundColor(const Variant& sample) override
    {
        return Sample(MethodSelectBackgroundColor, OpSelectBackground, sample);
    }
    HRESULT CleanBackground(const Variant& sample) override
    {
        return Sample(MethodCleanBackground, OpCleanBackground, sample);
    }
    HRESULT CleanForeground(const Variant& sample) override
    {
        return Sample(MethodCleanForeground, OpCleanForeground, sample);
    }
    HRESULT MatteSponge(const Variant& sample) override
    {
        return Sample(MethodMatteSponge, OpMatteSponge, sample);
    }
    HRESULT SpillSponge(const Variant& sample) override
    {
        return Sample(MethodSpillSponge, OpSpillSponge, sample);
    }
    HRESULT MakeForegroundTransparent(const Variant& sample) override
    {
        return Sample(MethodMakeForegroundTransparent, OpMakeForegroundTransparent, sample);
    }
    HRESULT RestoreDetail(const Variant& sample) override
    {
        return Sample(MethodRestoreDetail, OpRestoreDetail, sample);
    }
    HRESULT AdjustMatte(const Variant& sample, std::int32_t more) override
    {
        // Adjust runs while the arguments are evaluated, before Sample and therefore outside Call;
        // a bad "more" is thrown before the sample is looked at.
        return Sample(MethodAdjustMatte, Adjust(more, OpMatteMore, OpMatteLess), sample);
    }
    HRESULT AdjustSpill(const Variant& sample, std::int32_t more) override
    {
        return Sample(MethodAdjustSpill, Adjust(more, OpSpillMore, OpSpillLess), sample);
    }
    HRESULT AdjustDetail(const Variant& sample, std::int32_t more) override
    {
        return Sample(MethodAdjustDetail, Adjust(more, OpDetailMore, OpDetailLess), sample);
    }
    HRESULT FineTune(const Variant& color, float l, float m, float s, COLORREF* keyed,
                     float* alpha) override
    {
        return Call(MethodFineTune, [&] {
            NeedPointer(keyed);
            NeedPointer(alpha);
            // Only a single colour passed by value is taken here; an array, which the sampling
            // methods accept, is refused.
            if (color.vt() != VT_I4 && color.vt() != VT_UI4)
                ThrowKeyerError(E_INVALIDARG, "The colour to fine-tune is a VT_I4 colour");
            KeySettings next = m_State;
            const Keyed k = keyer::FineTune(
                next, ColorOf(color.vt() == VT_I4 ? std::uint32_t(color.lVal()) : color.ulVal()), l,
                m, s);
            m_State = std::move(next);
            *keyed = RGB(ToByte(k.color[0]), ToByte(k.color[1]), ToByte(k.color[2]));
            *alpha = std::clamp(k.alpha, 0.f, 1.f);
        });
    }
    HRESULT SetAlgorithm(std::int32_t algorithm) override
    {
        return Call(MethodSetAlgorithm, [&] {
            // The range test relies on AlgorithmShells being the lowest number and
            // AlgorithmDifference the highest; a new algorithm must keep that true.
            if (algorithm < AlgorithmShells || algorithm > AlgorithmDifference)
                ThrowKeyerError(E_INVALIDARG, "The algorithm is 0, 1 or 2");
            m_State.algorithm = algorithm;
        });
    }
    HRESULT SpillReplaceSolid(COLORREF color) override
    {
        return Call(MethodSpillReplaceSolid, [&] {
            // A colour uses the low three bytes only, so 0x01FF0000 is refused. The all-ones value
            // is let through because it stands for no colour.
            if (color != 0xFFFFFFFF && (color >> 24) != 0)
                ThrowKeyerError(E_INVALIDARG, "Not a colour");
            // The mode becomes solid even when the colour is "none", which is stored as -1. The
            // other two replacement modes leave spillColor as it is.
            m_State.spillMode = SpillSolid;
            m_State.spillColor = std::int32_t(color);
        });
    }
    HRESULT SpillReplaceComplement() override
    {
        return Call(MethodSpillReplaceComplement, [&] { m_State.spillMode = SpillComplement; });
    }
    HRESULT SpillReplaceDefocus() override
    {
        return Call(MethodSpillReplaceDefocus, [&] { m_State.spillMode = SpillDefocus; });
    }
    HRESULT GetSpillReplaceMode(std::int32_t* mode) override
    {
        return Call(MethodGetSpillReplaceMode, [&] {
            NeedPointer(mode);
            *mode = m_State.spillMode;
        });
    }

private:
    // Runs an operation's body in the keyer's error convention: failures
    // throw ComError naming this interface; no memory is E_OUTOFMEMORY and any
    // other exception E_FAIL with its text.
    template <class Body>
    HRESULT Call(int /*method*/, Body&& body)
    {
        // The handlers go from special to general: bad_alloc is itself a std::exception and would
        // end as E_FAIL if the last handler came before it.
        try {
            body();
            return S_OK;
        } catch (const ComError& e) {
            // An error that names no interface yet is thrown anew with this one's id, keeping its
            // code, source and text. One that already names an interface passes on unchanged.
            if (e.Interface() == GUID_NULL)
                throw ComError(e.Error(), iid, e.Source(), e.Description());
            throw;
        } catch (const std::bad_alloc&) {
            throw ComError(E_OUTOFMEMORY, iid, KeyerErrorSource);
        } catch (const std::exception& e) {
            throw ComError(E_FAIL, iid, KeyerErrorSource, e.what());
        }
    }
    // Common path of the sampling operations: converts the sample, applies it to a copy of the
    // settings and keeps the copy. A sample that cannot be read throws before m_State is touched.
    HRESULT Sample(int method, Operation op, const Variant& sample)
    {
        return Call(method, [&] {
            KeySettings next = m_State;
            ApplySample(next, op, SampleColorsOf(sample));
            m_State = std::move(next);
        });
    }
    static Operation Adjust(std::int32_t more, Operation plus, Operation minus)
    {
        // Thrown with the interface id already filled in, since no Call surrounds this function to
        // add it.
        if (more != 0 && more != 1)
            throw ComError(E_INVALIDARG, iid, KeyerErrorSource, "More is 1, less is 0");
        return more ? plus : minus;
    }
    template <class T>
    static void NeedPointer(T* p)
    {
        if (!p)
            ThrowKeyerError(E_POINTER, "A null pointer");
    }

    KeySettings m_State;
};

} // namespace

ClassInfo PrimatteKeyerClass()
{
    return ClassInfo{CLSID_PrimatteKeyer, "Keyer.PrimatteKeyer.1", "Keying engine", {}, [] {
                         return ComPtr<IUnknown>(static_cast<IPrimatteKeyer*>(new PrimatteKeyer));
                     }};
}

void RegisterKeyerClasses()
{
    ClassRegistry::Instance().Register(PrimatteKeyerClass());
}

} // namespace keyer
