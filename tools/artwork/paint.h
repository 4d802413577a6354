// The painters of the built-in pictures.
#pragma once

#include "files.h"
#include "raster.h"

namespace artwork {

// Frame picture of the game window, 996 x 622.
Image PaintFrame();
// Close button faces, 15 x 15: at rest (grey cross) or highlighted.
Image PaintCloseFace(bool highlighted);

// Start background, 1120 x 797.
Image PaintStartBackground();
// Enter button faces, 180 x 86, drawn over the piece of the background
// under the button.
Image PaintEnterFace(const Image& background, bool highlighted);

// Start icon, 64 x 64, top row first.
std::vector<Bgra> PaintIcon();

}  // namespace artwork
