// The game window's frame: a light title bar with caption and close cross,
// thin grey and light lines around the page area, on a dark shadow that the
// game shape cuts away.
#include <cairo.h>

#include <cmath>

#include "geometry.h"
#include "masks.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr Col kOuterLine{118, 124, 134};
constexpr Col kInnerLine{214, 218, 224};
constexpr Col kPage{40, 44, 52};
constexpr Col kCaption{58, 62, 72};
constexpr Col kCrossRest{131, 137, 144};
constexpr Col kCrossHot{77, 205, 243};

// Title bar ground on window row y (14..45): a faint top-to-bottom shade.
Col TitleBar(int y) {
    const float t = float(y - 14) / 31.f;
    return Mix(Col{246, 247, 250}, Col{236, 237, 240}, t);
}

// Coverage of a 9x9 diagonal cross at cell (i, j), by 8x8 supersampling of
// two strokes from corner to corner.
float CrossCoverage(int i, int j) {
    constexpr int kSamples = 8;
    constexpr float kHalfWidth = 0.85f;
    int hit = 0;
    for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
            const float x = i + (sx + 0.5f) / kSamples, y = j + (sy + 0.5f) / kSamples;
            const float d1 = std::fabs(x - y) / std::sqrt(2.f);
            const float d2 = std::fabs(x + y - 9.f) / std::sqrt(2.f);
            if (std::min(d1, d2) <= kHalfWidth) ++hit;
        }
    return float(hit) / (kSamples * kSamples);
}

bool Kept(int x, int y) {
    int x0, x1;
    return GameMaskRun(y, x0, x1) && x >= x0 && x <= x1;
}

// The dark surround: pure black, with a faint shadow below, right and above
// the frame; the left side stays pure black.
Rgb Surround(int x, int y) {
    if (x >= 16 && x <= 980 && y >= 13 && y <= 609) {
        // A trimmed corner: darker the fewer kept neighbours it has.
        int k = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) k += Kept(x + dx, y + dy);
        const std::uint8_t v = std::uint8_t(std::min(48, 14 * k));
        return {v, v, std::uint8_t(std::min(51, v + 3))};
    }
    if (x <= 15) return {};
    const int dx = x > 980 ? x - 980 : 0;
    const int dy = y < 13 ? 13 - y : y > 609 ? y - 609 : 0;
    const float d = std::sqrt(float(dx * dx + dy * dy));
    const float v = 16.f * std::exp(-(d - 1.f) / 1.6f);
    const std::uint8_t g = Clamp8(std::min(v, 15.f));
    return {std::uint8_t(g * 7 / 8), std::uint8_t(g * 7 / 8), g};
}

}  // namespace

Image PaintFrame() {
    Image img(kGameWidth, kGameHeight);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            Col c;
            if (!Kept(x, y)) {
                img.at(x, y) = Surround(x, y);
                continue;
            }
            if (y == 13 || x <= 17 || x == 980 || y >= 608)
                c = kOuterLine;
            else if (y <= 45)
                c = TitleBar(y);
            else if (x == 18 || x == 979 || y >= 606)
                c = kInnerLine;
            else if (x == 19 || y == 46)
                c = Mix(kInnerLine, kPage, 0.5f);
            else
                c = kPage;
            img.at(x, y) = ToRgb(c);
        }

    // The close cross, centred under the close button.
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) {
            const int x = kFrameCross.x + i, y = kFrameCross.y + j;
            img.at(x, y) = ToRgb(Mix(TitleBar(y), kCrossRest, CrossCoverage(i, j)));
        }

    // The caption, fitted into its box.
    const auto cov = Coverage(img.w, 46, [](cairo_t* cr) {
        const Rect box = kFrameCaption;
        SetFont(cr, "DejaVu Sans", "Bold", 100);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, "Vellmoor", &ext);
        const double scale = std::min((box.w - 0.6) / ext.width, (box.h - 0.6) / ext.height);
        cairo_set_font_size(cr, 100 * scale);
        cairo_text_extents(cr, "Vellmoor", &ext);
        cairo_rectangle(cr, box.x, box.y, box.w, box.h);
        cairo_clip(cr);
        cairo_move_to(cr, box.x + 0.3 - ext.x_bearing, box.y + (box.h - ext.height) / 2 - ext.y_bearing);
        cairo_show_text(cr, "Vellmoor");
    });
    for (int y = 14; y <= 45; ++y)
        for (int x = 18; x <= 979; ++x) {
            const float a = cov[std::size_t(y) * img.w + x];
            if (a > 0) img.at(x, y) = ToRgb(Mix(TitleBar(y), kCaption, a));
        }
    return img;
}

Image PaintCloseFace(bool highlighted) {
    const Rect b = kCloseButton;
    Image img(b.w, b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            const Col ground = TitleBar(b.y + y);
            const int i = x - (kFrameCross.x - b.x), j = y - (kFrameCross.y - b.y);
            const float a = (i >= 0 && i < 9 && j >= 0 && j < 9) ? CrossCoverage(i, j) : 0.f;
            img.at(x, y) = ToRgb(Mix(ground, highlighted ? kCrossHot : kCrossRest, a));
        }
    return img;
}

}  // namespace artwork
