#pragma once
// Command ids of the images view that no menu of the images mode lists yet.
#include "platform/types.h"
#include "platform/ui/StringTable.h"

// Added to the document's command map at start-up.
constexpr UINT ID_EXPORT_IMAGES = 33002;

constexpr UINT ID_ACTIVATE_IMAGE_WINDOW = 32951;
constexpr UINT ID_IMAGES_OFF = 33008;
constexpr UINT ID_IMAGES_ON = 33009;
constexpr UINT ID_TAG_IMAGES = 33022;
constexpr UINT ID_UNTAG_IMAGES = 33023;
constexpr UINT ID_CROP_APPLY_TO_REST = 35272;
constexpr UINT ID_COLOR_APPLY_TO_REST = 35276;

// The images view's question before images leave the job.
constexpr UINT IDS_CONFIRM_DELETE_IMAGES = 833;

inline const StringTableRegistration kImagesViewStrings{
    {IDS_CONFIRM_DELETE_IMAGES, "Are you sure you want to delete these images?"},
};
