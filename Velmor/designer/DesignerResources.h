#pragma once
// Resource ids of the template designer: its commands, in the order of its
// menus. The edit commands are the framework's, in the shell's resources.
#include "platform/types.h"

// File.
constexpr UINT ID_DESIGN_NEW = 33605;
constexpr UINT ID_DESIGN_OPEN = 33606;
constexpr UINT ID_DESIGN_SAVE = 33607;
constexpr UINT ID_DESIGN_SAVE_AS = 33608;
constexpr UINT ID_DESIGN_OPTIONS = 33645;
// The orientation versions and the file's properties.
constexpr UINT ID_DESIGN_MAKE_VERSIONS = 33619;
constexpr UINT ID_DESIGN_KEEP_VERSION = 33620;
constexpr UINT ID_DESIGN_VERSION1 = 33621;
constexpr UINT ID_DESIGN_VERSION2 = 33622;
constexpr UINT ID_DESIGN_PROPERTIES = 33623;

// Insert.
constexpr UINT ID_INSERT_HOLE = 33612;
constexpr UINT ID_INSERT_NAMES = 33624;
constexpr UINT ID_INSERT_VERTICAL_NAMES = 33651;
constexpr UINT ID_INSERT_GRAPHIC = 33609;
constexpr UINT ID_INSERT_TEXT = 33610;
constexpr UINT ID_INSERT_CURVED_TEXT = 33652;
constexpr UINT ID_INSERT_BARCODE = 33611;
constexpr UINT ID_INSERT_LABELED_IMAGE = 33613;
constexpr UINT ID_INSERT_FILL = 33653;

// Object, with its effects, order, align, size and fit pop-ups.
constexpr UINT ID_OBJECT_ATTRIBUTES = 33636;
constexpr UINT ID_SET_MASK = 33633;
constexpr UINT ID_EFFECTS_SET = 34720;
constexpr UINT ID_EFFECTS_COPY = 34721;
constexpr UINT ID_EFFECTS_PASTE = 34722;
constexpr UINT ID_ORDER_UP = 33617;
constexpr UINT ID_ORDER_DOWN = 33616;
constexpr UINT ID_ORDER_TO_TOP = 33615;
constexpr UINT ID_ORDER_TO_BOTTOM = 33614;
constexpr UINT ID_ALIGN_LEFT = 33664;
constexpr UINT ID_ALIGN_CENTERED_VERTICALLY = 33668;
constexpr UINT ID_ALIGN_RIGHT = 33665;
constexpr UINT ID_ALIGN_TOP = 33666;
constexpr UINT ID_ALIGN_CENTERED_HORIZONTALLY = 33669;
constexpr UINT ID_ALIGN_BOTTOM = 33667;
constexpr UINT ID_SAME_WIDTH = 33670;
constexpr UINT ID_SAME_HEIGHT = 33671;
constexpr UINT ID_SAME_SIZE = 33672;
constexpr UINT ID_SAME_ANGLE = 33673;
constexpr UINT ID_FIT_FILL = 33628;
constexpr UINT ID_FIT_FIT = 33629;
constexpr UINT ID_FIT_STRETCH = 33630;
constexpr UINT ID_CUT_MARKS = 33631;

// View.
constexpr UINT ID_VIEW_RULERS = 33643;
constexpr UINT ID_VIEW_CUT_MARKS = 33644;
constexpr UINT ID_VIEW_GRID = 33641;
constexpr UINT ID_VIEW_SNAP_TO_GRID = 33642;
