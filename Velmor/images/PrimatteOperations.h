#pragma once
// The chroma-key tool's keying operations, one table for every window that
// offers them: the command that chooses each (tool bar button and menu
// item), its number (PrimatteOp) and the keying engine's call that a pixel
// sample on an image makes with it.
#include "Velmor/shell/ShellResources.h"
#include "keyer/PrimatteKeyer.h"
#include "platform/com/Variant.h"

#include <cstdint>

struct PrimatteOperation
{
    UINT command;
    std::int32_t op;
    // What a sample does with this operation; null for the operations that
    // take no sample into the key (they preview, fine-tune or pick a colour).
    HRESULT (*apply)(keyer::IPrimatteKeyer& keyer, const Variant& sample);
};

inline constexpr PrimatteOperation kPrimatteOperations[] = {
    {ID_CHROMA_AUTO_COMPUTE, 1, nullptr},
    {ID_CHROMA_SELECT_BACKGROUND, 2,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.SelectBackgroundColor(s); }},
    {ID_CHROMA_CLEAN_BACKGROUND, 3,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.CleanBackground(s); }},
    {ID_CHROMA_CLEAN_FOREGROUND, 4,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.CleanForeground(s); }},
    {ID_CHROMA_SPILL_SPONGE, 5,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.SpillSponge(s); }},
    {ID_CHROMA_MATTE_SPONGE, 6,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.MatteSponge(s); }},
    {ID_CHROMA_MAKE_TRANSPARENT, 7,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.MakeForegroundTransparent(s); }},
    {ID_CHROMA_RESTORE_DETAIL, 8,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.RestoreDetail(s); }},
    {ID_CHROMA_FINE_TUNE, 9, nullptr},
    {ID_CHROMA_SPILL_PLUS, 10,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustSpill(s, 1); }},
    {ID_CHROMA_SPILL_MINUS, 11,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustSpill(s, 0); }},
    {ID_CHROMA_MATTE_PLUS, 12,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustMatte(s, 1); }},
    {ID_CHROMA_MATTE_MINUS, 13,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustMatte(s, 0); }},
    {ID_CHROMA_DETAIL_PLUS, 14,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustDetail(s, 1); }},
    {ID_CHROMA_DETAIL_MINUS, 15,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustDetail(s, 0); }},
    {ID_CHROMA_SPILL_PICK_COLOR, 16, nullptr},
    // The region operations draw a rubber band instead of sampling.
    {ID_CHROMA_PROTECT_AREA, 17, nullptr},
    {ID_CHROMA_GARBAGE_AREA, 18, nullptr},
};

// The table's entry for the operation; null for a number it does not hold.
inline const PrimatteOperation* FindPrimatteOperation(std::int32_t op)
{
    for (const PrimatteOperation& o : kPrimatteOperations)
        if (o.op == op)
            return &o;
    return nullptr;
}
