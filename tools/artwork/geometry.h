// The windows' fixed geometry that the pictures must keep.
#pragma once

namespace artwork {

struct Rect {
    int x, y, w, h;
};

inline constexpr int kStartWidth = 1120, kStartHeight = 797;
inline constexpr int kGameWidth = 996, kGameHeight = 622;

// The start window keeps nothing outside these bounds.
inline constexpr int kStartKeptLeft = 19, kStartKeptRight = 1066, kStartKeptTop = 35, kStartKeptBottom = 782;
inline constexpr Rect kEnterButton = {216, 547, 180, 86};
inline constexpr int kEnterMargin = 45;
// Channels at most this count as near black in the start mask.
inline constexpr int kNearBlack = 25;

inline constexpr Rect kCloseButton = {957, 22, 15, 15};
inline constexpr Rect kFrameCross = {960, 25, 9, 9};  // under the close button
inline constexpr Rect kFrameCaption = {28, 24, 51, 11};
inline constexpr Rect kViewport = {19, 46, 960, 560};

}  // namespace artwork
