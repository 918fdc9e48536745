#pragma once
// Command ids of the images view that no menu of the images mode lists: they
// come from its keys, its cells and the tool bars.
#include "platform/types.h"
#include "platform/ui/StringTable.h"

// Added to the document's command map at start-up.
constexpr UINT ID_EXPORT_IMAGES = 33002;

constexpr UINT ID_ACTIVATE_IMAGE_WINDOW = 32951;
constexpr UINT ID_IMAGES_OFF = 33008;
constexpr UINT ID_IMAGES_ON = 33009;
constexpr UINT ID_TAG_IMAGES = 33022;
constexpr UINT ID_UNTAG_IMAGES = 33023;
constexpr UINT ID_INSERT_BLANK_IMAGES = 33006;
constexpr UINT ID_ADD_BLANK_IMAGE = 33007;
constexpr UINT ID_REMOVE_IMAGES = 33010;
constexpr UINT ID_DELETE_IMAGES_AND_SUBJECT = 33026;
constexpr UINT ID_TOOL_CLONE = 33016;
constexpr UINT ID_VIEW_IMAGE_TAGGED = 33024;
constexpr UINT ID_DUPLICATE_IMAGE = 35310;
// The images view's context menu (a right click over the cells).
constexpr UINT IDR_IMAGES_VIEW_CONTEXT = 5110;
constexpr UINT ID_CROP_APPLY_TO_REST = 35272;
constexpr UINT ID_COLOR_APPLY_TO_REST = 35276;

// The images view's question before images leave the job.
constexpr UINT IDS_CONFIRM_DELETE_IMAGES = 833;
// The captions of the choice of a field for the background and the mask.
constexpr UINT IDS_BACKGROUND_FROM_FIELD = 1921;
constexpr UINT IDS_MASK_FROM_FIELD = 1922;

inline const StringTableRegistration kImagesViewStrings{
    {IDS_CONFIRM_DELETE_IMAGES, "Are you sure you want to delete these images?"},
    {IDS_BACKGROUND_FROM_FIELD, "Set Background From Field"},
    {IDS_MASK_FROM_FIELD, "Set Mask From Field"},
};
