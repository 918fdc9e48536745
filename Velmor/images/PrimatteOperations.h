#pragma once
// The chroma-key tool's keying operations, one table for every window that
// offers them: the command that chooses each (tool bar button and menu
// item), its operation (PrimatteOp) and the keying engine's call that a pixel
// sample on an image makes with it.
#include "Velmor/images/PrimatteState.h"
#include "Velmor/shell/ShellResources.h"
#include "keyer/Operation.h"
#include "keyer/PrimatteKeyer.h"
#include "platform/com/Variant.h"

#include <cstdint>

struct PrimatteOperation
{
    UINT command;
    keyer::Operation op;
    // What a sample does with this operation; null for the operations that
    // take no sample into the key (they preview, fine-tune or pick a colour).
    HRESULT (*apply)(keyer::IPrimatteKeyer& keyer, const Variant& sample);
};

inline constexpr PrimatteOperation kPrimatteOperations[] = {
    {ID_CHROMA_AUTO_COMPUTE, keyer::OpAutoCompute, nullptr},
    {ID_CHROMA_SELECT_BACKGROUND, keyer::OpSelectBackground,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.SelectBackgroundColor(s); }},
    {ID_CHROMA_CLEAN_BACKGROUND, keyer::OpCleanBackground,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.CleanBackground(s); }},
    {ID_CHROMA_CLEAN_FOREGROUND, keyer::OpCleanForeground,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.CleanForeground(s); }},
    {ID_CHROMA_SPILL_SPONGE, keyer::OpSpillSponge,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.SpillSponge(s); }},
    {ID_CHROMA_MATTE_SPONGE, keyer::OpMatteSponge,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.MatteSponge(s); }},
    {ID_CHROMA_MAKE_TRANSPARENT, keyer::OpMakeForegroundTransparent,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.MakeForegroundTransparent(s); }},
    {ID_CHROMA_RESTORE_DETAIL, keyer::OpRestoreDetail,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.RestoreDetail(s); }},
    {ID_CHROMA_FINE_TUNE, keyer::OpFineTune, nullptr},
    {ID_CHROMA_SPILL_PLUS, keyer::OpSpillMore,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustSpill(s, 1); }},
    {ID_CHROMA_SPILL_MINUS, keyer::OpSpillLess,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustSpill(s, 0); }},
    {ID_CHROMA_MATTE_PLUS, keyer::OpMatteMore,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustMatte(s, 1); }},
    {ID_CHROMA_MATTE_MINUS, keyer::OpMatteLess,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustMatte(s, 0); }},
    {ID_CHROMA_DETAIL_PLUS, keyer::OpDetailMore,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustDetail(s, 1); }},
    {ID_CHROMA_DETAIL_MINUS, keyer::OpDetailLess,
     [](keyer::IPrimatteKeyer& k, const Variant& s) { return k.AdjustDetail(s, 0); }},
    {ID_CHROMA_SPILL_PICK_COLOR, keyer::OpPickSpillColor, nullptr},
    // The region operations draw a rubber band instead of sampling.
    {ID_CHROMA_PROTECT_AREA, keyer::OpProtectArea, nullptr},
    {ID_CHROMA_GARBAGE_AREA, keyer::OpGarbageArea, nullptr},
};

// The table's entry for the operation; null for a number it does not hold.
inline const PrimatteOperation* FindPrimatteOperation(keyer::Operation op)
{
    for (const PrimatteOperation& o : kPrimatteOperations)
        if (o.op == op)
            return &o;
    return nullptr;
}

// The display views and the commands that choose them, in the views' order.
struct PrimatteViewCommand
{
    UINT command;
    ChromaKeyView view;
};

inline constexpr PrimatteViewCommand kPrimatteViews[] = {
    {ID_CHROMA_VIEW_UNKEYED, ChromaViewUnkeyed},
    {ID_CHROMA_VIEW_MATTE, ChromaViewMatte},
    {ID_CHROMA_VIEW_KEYED, ChromaViewKeyed},
    {ID_CHROMA_VIEW_ON_BACKGROUND, ChromaViewOnBackground},
};
