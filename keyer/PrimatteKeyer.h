#pragma once
// The keying engine's object and interfaces. Every use makes a new instance
// (through the class registry, for IUnknown, run, then queried), hands it the
// image's settings text, applies one operation and reads the text back: the
// whole state lives in that text (KeySettings.h).
//
// Operations follow the engine's convention: success answers S_OK; a failure
// throws ComError with its code, the interface's id and source "Keyer" (a
// settings text that cannot be read: KEYER_E_BADSETTINGS; a bad argument:
// E_INVALIDARG).
//
// A sample is a VARIANT of sampled pixels: one colour as VT_I4 or VT_UI4, or
// an array of them (COLORREF byte order, low byte red).
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "platform/types.h"

#include <QImage>

#include <cstdint>

namespace keyer {

constexpr CLSID CLSID_PrimatteKeyer = Guid("F72E8A50-0066-44AA-A6C4-59F1E0DB8889");

// The picture a key is computed from; the imaging engine's bitmaps offer it.
struct IKeyerImage : IUnknown
{
    static constexpr IID iid = Guid("6643C860-5C77-49EF-A0BA-63B50CE33852");
    enum Method
    {
        MethodGetKeyerPixels = 3,
    };
    // The pixels as RGB888 (shared, not copied); E_UNEXPECTED when empty.
    virtual HRESULT GetKeyerPixels(QImage* pixels) = 0;
};

struct IPrimatteKeyer : IUnknown
{
    static constexpr IID iid = Guid("F72E8A52-0066-44AA-A6C4-59F1E0DB8889");

    // Method numbers, IUnknown's three counted as 0 to 2.
    enum Method
    {
        MethodSetSettings = 3,
        MethodGetSettings,
        MethodAutoCompute,
        MethodSelectBackgroundColor,
        MethodCleanBackground,
        MethodCleanForeground,
        MethodMatteSponge,
        MethodSpillSponge,
        MethodMakeForegroundTransparent,
        MethodRestoreDetail,
        MethodAdjustMatte,
        MethodAdjustSpill,
        MethodAdjustDetail,
        MethodFineTune,
        MethodSetAlgorithm,
        MethodSpillReplaceSolid,
        MethodSpillReplaceComplement,
        MethodSpillReplaceDefocus,
        MethodGetSpillReplaceMode,
    };

    // Replaces the state by the text's; "" is the fresh state. A text that
    // cannot be read leaves the state as it was.
    virtual HRESULT SetSettings(const Bstr& text) = 0;
    virtual HRESULT GetSettings(Bstr* text) = 0;
    // The automatic key of the image; factors -0.5 to 0.5: bgFactor cleans
    // the background harder, fgFactor makes the foreground more solid.
    virtual HRESULT AutoCompute(IKeyerImage* image, float bgFactor, float fgFactor) = 0;
    virtual HRESULT SelectBackgroundColor(const Variant& sample) = 0;
    virtual HRESULT CleanBackground(const Variant& sample) = 0;
    virtual HRESULT CleanForeground(const Variant& sample) = 0;
    virtual HRESULT MatteSponge(const Variant& sample) = 0;
    virtual HRESULT SpillSponge(const Variant& sample) = 0;
    virtual HRESULT MakeForegroundTransparent(const Variant& sample) = 0;
    virtual HRESULT RestoreDetail(const Variant& sample) = 0;
    // more: 1 more (of matte, spill left, fine detail), 0 less.
    virtual HRESULT AdjustMatte(const Variant& sample, std::int32_t more) = 0;
    virtual HRESULT AdjustSpill(const Variant& sample, std::int32_t more) = 0;
    virtual HRESULT AdjustDetail(const Variant& sample, std::int32_t more) = 0;
    // Adjusts the key around a colour (VT_I4): l the spill removal, m the
    // transparency, s the detail, each -1 to 1; gives what the key then makes
    // of the colour and its opacity (0 to 1).
    virtual HRESULT FineTune(const Variant& color, float l, float m, float s, COLORREF* keyed,
                             float* alpha) = 0;
    // 0 shells, 1 shells keeping the pixels' colours, 2 colour difference.
    virtual HRESULT SetAlgorithm(std::int32_t algorithm) = 0;
    // A solid replacement colour, or 0xFFFFFFFF (-1) for none.
    virtual HRESULT SpillReplaceSolid(COLORREF color) = 0;
    virtual HRESULT SpillReplaceComplement() = 0;
    virtual HRESULT SpillReplaceDefocus() = 0;
    // 0 complement, 1 solid colour, 2 defocus.
    virtual HRESULT GetSpillReplaceMode(std::int32_t* mode) = 0;
};

// The keyer's entry in the class registry.
ClassInfo PrimatteKeyerClass();
// Registers the keyer's classes; calling it again changes nothing.
void RegisterKeyerClasses();

} // namespace keyer
