// The start icon: a gold medallion with the castle under the moon and a V,
// on a transparent surround.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "paint.h"

namespace artwork {

// Draws the medallion back to front with cairo's soft edges, then turns the result into hard-edged
// pixels with plain, not premultiplied, colour. The alpha is only ever 0 or 255, which EncodeIco64
// insists on.
std::vector<Bgra> PaintIcon() {
    constexpr int kSide = 64;
    constexpr double c = 32, kPi = 3.14159265358979;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(s);
    // Dark outer ring so the hard edge reads on any desktop.
    cairo_arc(cr, c, c, 31.4, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.2, 0.11, 0.05);
    cairo_fill(cr);
    cairo_arc(cr, c, c, 30, 0, 2 * kPi);
    FillLinear(cr, 0, 2, 0, 62, {{0, 1.0, 0.9, 0.6}, {0.5, 0.82, 0.58, 0.24}, {1, 0.55, 0.34, 0.12}});
    // Night sky inside.
    cairo_arc(cr, c, c, 25, 0, 2 * kPi);
    // The sky's circle is still needed after this fill, since the clip below takes it as its path.
    FillLinear(cr, 0, 8, 0, 56, {{0, 0.08, 0.09, 0.28}, {0.6, 0.4, 0.2, 0.42}, {1, 0.94, 0.58, 0.36}}, true);
    cairo_save(cr);
    cairo_clip(cr);
    // Crescent moon.
    cairo_set_source_rgb(cr, 1.0, 0.96, 0.86);
    cairo_arc(cr, 42, 20, 6, 0, 2 * kPi);
    cairo_fill(cr);
    // A second disc in a sky colour, shifted up and to the right, covers part of the first and
    // leaves the crescent.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.3);
    cairo_arc(cr, 45, 18, 5, 0, 2 * kPi);
    cairo_fill(cr);
    // Hills and a castle.
    cairo_set_source_rgb(cr, 0.12, 0.09, 0.18);
    cairo_move_to(cr, 4, 46);
    cairo_curve_to(cr, 16, 38, 24, 42, 32, 40);
    cairo_curve_to(cr, 42, 38, 50, 42, 60, 44);
    cairo_line_to(cr, 60, 64);
    cairo_line_to(cr, 4, 64);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Centre, width and height above y = 41. {31, 5, 18} gives walls from y 23 to 42 and a roof
    // whose tip is at 18.
    for (auto [x, w, h] : {std::array<double, 3>{26, 4, 12}, {31, 5, 18}, {37, 4, 10}}) {
        cairo_rectangle(cr, x - w / 2, 41 - h, w, h + 1);
        cairo_move_to(cr, x - w / 2 - 1, 41 - h);
        cairo_line_to(cr, x, 41 - h - 5);
        cairo_line_to(cr, x + w / 2 + 1, 41 - h);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 0.8, 0.45);
    cairo_rectangle(cr, 30, 29, 2, 2);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_new_path(cr);
    // The V.
    SetFont(cr, "EB Garamond", "Bold", 30);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "V", &ext);
    // Subtracting the bearing centres the visible ink on the medallion, not the glyph's advance
    // box.
    cairo_move_to(cr, c - ext.width / 2 - ext.x_bearing, 52);
    cairo_text_path(cr, "V");
    cairo_set_source_rgb(cr, 0.15, 0.07, 0.03);
    cairo_set_line_width(cr, 2.5);
    // The path is kept for the gold fill, which covers the inner half of the dark stroke and
    // leaves a rim about 1.25 wide.
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 1.0, 0.86, 0.5);
    cairo_fill(cr);
    cairo_destroy(cr);

    // Hard alpha: a pixel is either the medallion's or transparent.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<Bgra> px(kSide * kSide, Bgra{0, 0, 0, 0});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Cairo stores ARGB32 as one native-endian word with alpha on top, and rows are stride
            // bytes apart.
            const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride)[x];
            const std::uint32_t a = v >> 24;
            // Less than half covered counts as transparent.
            if (a < 128) continue;
            // Undoes the premultiplication, rounding to nearest: with a = 128, a stored 64 becomes
            // (16320 + 64) / 128 = 128.
            auto un = [a](std::uint32_t ch) { return std::uint8_t(std::min<std::uint32_t>(255, (ch * 255 + a / 2) / a)); };
            px[std::size_t(y) * kSide + x] = {un(v & 0xFF), un((v >> 8) & 0xFF), un((v >> 16) & 0xFF), 255};
        }
    cairo_surface_destroy(s);
    return px;
}

}  // namespace artwork
