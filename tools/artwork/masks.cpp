/*
 * Decides which pixels of a picture belong to the window and which are surround, and draws the
 * answer as a mask. Everything rests on a flood fill from the picture's border: the game mask
 * checks that fill against a fixed table of rows, while the start mask takes it as the cut area.
 * Pictures and flag vectors share the index y * w + x. A start background whose pure black leaks
 * through corners has to be sealed before its mask is derived, because the derivation demands that
 * the side and corner fills agree.
 */
#include "masks.h"

#include <algorithm>
#include <string>

#include "geometry.h"

namespace artwork {

// Flood fill from all four borders with an explicit stack, so large areas cannot exhaust the call
// stack. The result holds 1 for a reached pixel and 0 otherwise.
std::vector<std::uint8_t> EdgeConnected(const Image& img, const std::function<bool(Rgb)>& pass, bool corners) {
    const int w = img.w, h = img.h;
    std::vector<std::uint8_t> in(std::size_t(w) * h, 0);
    std::vector<int> stack;
    auto visit = [&](int x, int y) {
        // Callers pass neighbours unchecked and rely on this test to drop those outside the
        // picture.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const std::size_t i = std::size_t(y) * w + x;
        if (in[i] || !pass(img.px[i])) return;
        // Marked when pushed rather than when popped, so a pixel enters the stack at most once.
        in[i] = 1;
        stack.push_back(int(i));
    };
    for (int x = 0; x < w; ++x) visit(x, 0), visit(x, h - 1);
    for (int y = 0; y < h; ++y) visit(0, y), visit(w - 1, y);
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w, y = i / w;
        visit(x - 1, y), visit(x + 1, y), visit(x, y - 1), visit(x, y + 1);
        if (corners) visit(x - 1, y - 1), visit(x + 1, y - 1), visit(x - 1, y + 1), visit(x + 1, y + 1);
    }
    return in;
}

// x0 and x1 are inclusive and stay untouched when the result is false. Row 300 falls in the
// 16..605 entry and gives 16..980, a run of 965 pixels.
bool GameMaskRun(int y, int& x0, int& x1) {
    struct Row {
        int first, last, x0, x1;
    };
    static constexpr Row kRows[] = {
        {13, 13, 18, 978}, {14, 14, 17, 979}, {15, 15, 16, 979}, {16, 605, 16, 980},
        {606, 606, 17, 980}, {607, 607, 18, 980}, {608, 608, 18, 979}, {609, 609, 20, 978},
    };
    for (const Row& r : kRows)
        if (y >= r.first && y <= r.last) {
            x0 = r.x0;
            x1 = r.x1;
            return true;
        }
    return false;
}

Image DeriveGameMask(const Image& frame) {
    Require(frame.w == kGameWidth && frame.h == kGameHeight, "frame picture has the wrong size");
    const auto cut = EdgeConnected(frame, [](Rgb c) { return c.max() <= 51; }, false);
    // 17 bounds times two neighbourhoods make 34 fills that must all match the first. This proves
    // a clear gap in brightness between the surround and the frame's outer line, so the shape does
    // not hang on one threshold.
    for (int bound = 51; bound <= 67; ++bound)
        for (bool corners : {false, true})
            Require(EdgeConnected(frame, [bound](Rgb c) { return c.max() <= bound; }, corners) == cut,
                    "frame surround depends on the bound or neighbourhood (bound " + std::to_string(bound) + ")");
    Image mask(frame.w, frame.h, {255, 255, 255});
    for (int y = 0; y < frame.h; ++y) {
        // An empty run by default, for rows that GameMaskRun leaves out.
        int x0 = 0, x1 = -1;
        const bool row = GameMaskRun(y, x0, x1);
        for (int x = 0; x < frame.w; ++x) {
            const bool kept = row && x >= x0 && x <= x1;
            const std::size_t i = std::size_t(y) * frame.w + x;
            // The kept run must be the exact complement of the fill, so a stray dark or light
            // pixel on either side stops the build.
            Require(kept == !cut[i], "frame surround differs from the game shape at (" + std::to_string(x) + ", " +
                                         std::to_string(y) + ")");
            Require(!kept || !frame.px[i].black(), "pure black inside the frame");
            if (!kept) mask.px[i] = {0, 0, 0};
        }
    }
    return mask;
}

// Returns how many pixels were changed in all, and ends on a pass that finds no difference between
// the two fills.
int SealCornerLeaks(Image& bg) {
    int changed = 0;
    for (;;) {
        const auto side = EdgeConnected(bg, [](Rgb c) { return c.black(); }, false);
        const auto corner = EdgeConnected(bg, [](Rgb c) { return c.black(); }, true);
        int now = 0;
        for (std::size_t i = 0; i < side.size(); ++i)
            if (corner[i] && !side[i]) bg.px[i] = {1, 1, 1}, ++now;
        if (now == 0) return changed;
        changed += now;
    }
}

namespace {

// Connected pieces of the pixels where `in` is 1.
int CountPieces(const std::vector<std::uint8_t>& in, int w, int h, bool corners) {
    std::vector<std::uint8_t> seen(in.size(), 0);
    std::vector<int> stack;
    int pieces = 0;
    // Scans for a pixel not yet seen, counts it as a new piece, then marks the whole piece so that
    // its other pixels are passed over later.
    for (std::size_t s = 0; s < in.size(); ++s) {
        if (!in[s] || seen[s]) continue;
        ++pieces;
        seen[s] = 1;
        stack.push_back(int(s));
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % w, y = i / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Skips the pixel itself and, for side contact only, the four diagonals.
                    if ((dx == 0 && dy == 0) || (!corners && dx != 0 && dy != 0)) continue;
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const std::size_t j = std::size_t(ny) * w + nx;
                    if (in[j] && !seen[j]) seen[j] = 1, stack.push_back(int(j));
                }
        }
    }
    return pieces;
}

}  // namespace

Image DeriveStartMask(const Image& bg, StartMaskReport& rep) {
    Require(bg.w == kStartWidth && bg.h == kStartHeight, "start background has the wrong size");
    const int w = bg.w, h = bg.h;
    const auto cut = EdgeConnected(bg, [](Rgb c) { return c.black(); }, false);
    Require(EdgeConnected(bg, [](Rgb c) { return c.black(); }, true) == cut,
            "start background: a pure-black pixel reaches the surround only at a corner");
    Image mask(w, h, {255, 255, 255});
    // Cleared so that counts from an earlier use of the report do not add up.
    rep = {};
    std::vector<std::uint8_t> kept(cut.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            kept[i] = !cut[i];
            const Rgb c = bg.px[i];
            if (cut[i]) {
                mask.px[i] = {0, 0, 0};
                ++rep.cut;
                continue;
            }
            ++rep.kept;
            Require(x >= kStartKeptLeft && x <= kStartKeptRight && y >= kStartKeptTop && y <= kStartKeptBottom,
                    "start artwork leaves its bounds at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            // Enclosed black stays white in the mask; copying its colour would make it look like
            // the cut area.
            if (c.black()) {
                ++rep.enclosedBlack;
                continue;
            }
            // The range tests come before the lookups, so a pixel at a row's end never takes the
            // next row's first pixel as its neighbour.
            const bool touches = (x > 0 && cut[i - 1]) || (x + 1 < w && cut[i + 1]) || (y > 0 && cut[i - w]) ||
                                 (y + 1 < h && cut[i + w]);
            if (c.max() <= kNearBlack && touches) {
                mask.px[i] = c;
                ++rep.nearBlack;
            }
        }
    const Rect b = kEnterButton;
    // Covers x 171..440 and y 502..677, the button with 45 pixels on all sides.
    for (int y = b.y - kEnterMargin; y < b.y + b.h + kEnterMargin; ++y)
        for (int x = b.x - kEnterMargin; x < b.x + b.w + kEnterMargin; ++x)
            Require(kept[std::size_t(y) * w + x], "the enter button's surroundings are cut at (" + std::to_string(x) +
                                                      ", " + std::to_string(y) + ")");
    // Pieces that touch only at a corner count separately here and together in pieces8, so the two
    // differ exactly when such contacts join pieces.
    rep.pieces4 = CountPieces(kept, w, h, false);
    rep.pieces8 = CountPieces(kept, w, h, true);
    for (int y = 0; y < h; ++y) {
        int runs = 0;
        for (int x = 0; x < w; ++x)
            if (kept[std::size_t(y) * w + x] && (x == 0 || !kept[std::size_t(y) * w + x - 1])) ++runs;
        rep.runs += runs;
        rep.runRows += runs > 0;
        rep.maxRunsPerRow = std::max(rep.maxRunsPerRow, runs);
    }
    return mask;
}

}  // namespace artwork
