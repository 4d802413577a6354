// The built-in pictures, embedded byte for byte from assets/.
#pragma once

#include "runtime/definitions.h"

// Declares the two labels that bracket one embedded file. C linkage keeps the names unmangled, so
// they match the symbols that the assembler blocks in pictures.cpp define. The arrays have no
// bound here, so sizeof cannot give the length of a picture.
#define VELLMOOR_DECLARE_PICTURE(name) \
    extern "C" const std::uint8_t name##_begin[]; \
    extern "C" const std::uint8_t name##_end[];

VELLMOOR_DECLARE_PICTURE(vellmoor_start_mask)
VELLMOOR_DECLARE_PICTURE(vellmoor_game_mask)
VELLMOOR_DECLARE_PICTURE(vellmoor_start_background)
VELLMOOR_DECLARE_PICTURE(vellmoor_start_icon)
VELLMOOR_DECLARE_PICTURE(vellmoor_enter_face1)
VELLMOOR_DECLARE_PICTURE(vellmoor_enter_face2)
VELLMOOR_DECLARE_PICTURE(vellmoor_frame)
VELLMOOR_DECLARE_PICTURE(vellmoor_close_face1)
VELLMOOR_DECLARE_PICTURE(vellmoor_close_face2)

#undef VELLMOOR_DECLARE_PICTURE

namespace vellmoor::pictures {

// Pairs the labels as begin and one past the end, so a picture is end minus begin bytes long. The
// zero byte that pictures.cpp emits after the end label is not counted.
#define VELLMOOR_PICTURE(name) rt::Picture{name##_begin, name##_end}

inline constexpr rt::ShapeMask kStartMask = VELLMOOR_PICTURE(vellmoor_start_mask);
inline constexpr rt::ShapeMask kGameMask = VELLMOOR_PICTURE(vellmoor_game_mask);
inline constexpr rt::Picture kStartBackground = VELLMOOR_PICTURE(vellmoor_start_background);
inline constexpr rt::Picture kStartIcon = VELLMOOR_PICTURE(vellmoor_start_icon);
inline constexpr rt::Picture kEnterFace1 = VELLMOOR_PICTURE(vellmoor_enter_face1);
// Faces 2 and 3 of each button are one picture, stored once.
inline constexpr rt::Picture kEnterFace2 = VELLMOOR_PICTURE(vellmoor_enter_face2);
inline constexpr rt::Picture kFrame = VELLMOOR_PICTURE(vellmoor_frame);
inline constexpr rt::Picture kCloseFace1 = VELLMOOR_PICTURE(vellmoor_close_face1);
inline constexpr rt::Picture kCloseFace2 = VELLMOOR_PICTURE(vellmoor_close_face2);

#undef VELLMOOR_PICTURE

}  // namespace vellmoor::pictures
