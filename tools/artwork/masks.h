// Shape masks derived from the background pictures, with the checks that
// keep the windows' geometry.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "raster.h"

namespace artwork {

// Pixels joined to the picture's edge through pixels for which `pass` holds;
// neighbours at a side only, or at a corner too.
std::vector<std::uint8_t> EdgeConnected(const Image& img, const std::function<bool(Rgb)>& pass, bool corners);

// Kept run of the game window's shape on row y, or false if the row is cut.
bool GameMaskRun(int y, int& x0, int& x1);

// Black where the frame's dark surround is; white elsewhere. Fails unless the
// result is the same for every bound 51..67 and both neighbourhoods and equals
// the fixed kept area of GameMaskRun.
Image DeriveGameMask(const Image& frame);

struct StartMaskReport {
    int cut = 0, kept = 0, nearBlack = 0, enclosedBlack = 0, pieces4 = 0, pieces8 = 0, runs = 0, runRows = 0,
        maxRunsPerRow = 0;
};

// Black where the start background is pure black and joined to the edge
// through pure black; a near-black background pixel that touches the cut
// area at a side keeps its colour; white elsewhere. Fails if the two
// neighbourhoods disagree, if the kept area leaves its bounds, or if the
// enter button (with its margin) is not inside the kept area.
Image DeriveStartMask(const Image& background, StartMaskReport& report);

// Turns pure-black pixels that reach the edge only through corner contacts
// into the darkest non-black shade, so that both neighbourhoods agree.
int SealCornerLeaks(Image& background);

}  // namespace artwork
