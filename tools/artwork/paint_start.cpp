// The start window's artwork: a moorland at dusk with a lake, a castle on a
// crag and the game's name, cut out of a pure-black surround along a ragged
// outline with embers and rock shards floating beside it; and the enter
// button's faces.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "geometry.h"
#include "masks.h"
#include "paint.h"

namespace artwork {
namespace {

// Layer buffers in this part are W * H long and indexed y * W + x.
constexpr int W = kStartWidth, H = kStartHeight;
constexpr float kHorizon = 455;  // the lake's far edge
constexpr float kCastleX = 840;
constexpr float kPi = 3.14159265f;

float Sq(float v) { return v * v; }

// Ridge lines, window y of each layer's top at column x.
float FarRidge(float x) { return 246 + 140 * Fbm(x / 190.f, 0.37f, 6, 11); }
// A bump with a broad top and steep flanks, due to the fourth power: 26 columns from the centre it
// is still 0.94, at 104 columns practically 0.
float CragShape(float x) { return std::exp(-Sq(Sq((x - kCastleX) / 52.f))); }
// Window y grows downwards, so subtracting the bump raises the crag. The castle and its arrow
// slits take their height from this curve at kCastleX, so a change here moves them too.
float MidRidge(float x) {
    return 372 + 80 * Fbm(x / 130.f, 1.1f, 5, 23) - 118 * CragShape(x) * (0.92f + 0.16f * Fbm(x / 9.f, 4.f, 3, 5));
}
float NearRidge(float x) { return 430 + 22 * Fbm(x / 70.f, 2.2f, 4, 31); }
float MoorRidge(float x) { return 522 + 30 * Fbm(x / 150.f, 0.7f, 4, 41) + 14 * std::sin(x / 170.f + 1); }
// Two rises over a base of 668. At x = 300 the first lifts the ground to 540 before noise, close
// to the top of the enter button at 547.
float FrontRidge(float x) {
    return 668 - 128 * std::exp(-Sq((x - 300) / 250.f)) - 70 * std::exp(-Sq((x - 1000) / 130.f)) +
           16 * Fbm(x / 60.f, 5.5f, 4, 43);
}

Col SkyGradient(float y) {
    struct Stop {
        float y;
        Col c;
    };
    static constexpr Stop kStops[] = {
        {40, {10, 12, 40}},   {170, {34, 26, 84}},   {290, {96, 50, 112}},
        {380, {190, 90, 104}}, {kHorizon, {250, 166, 98}},
    };
    // The stops must stay in ascending order, because the search takes the first one at or below
    // y. Rows outside the table get the nearest end colour.
    if (y <= kStops[0].y) return kStops[0].c;
    for (std::size_t i = 1; i < std::size(kStops); ++i)
        if (y <= kStops[i].y) {
            const float t = (y - kStops[i - 1].y) / (kStops[i].y - kStops[i - 1].y);
            // Eased rather than linear, so no band shows at a stop: a quarter of the way between
            // two stops mixes in only 0.16 of the second.
            return Mix(kStops[i - 1].c, kStops[i].c, t * t * (3 - 2 * t));
        }
    return kStops[std::size(kStops) - 1].c;
}

constexpr float kSunX = 420, kMoonX = 942, kMoonY = 238, kMoonR = 32;

// The sky without stars, moon disc or clouds: also the haze colour of the
// mountains in front of it.
Col SkyAt(float x, float y) {
    Col c = SkyGradient(y);
    // Differences in y weigh more than those in x, so the glow spreads wider than it is tall.
    const float sun = std::hypot((x - kSunX) * 0.8f, (y - kHorizon) * 1.4f);
    c = c + Col{255, 150, 80} * (0.5f * std::exp(-sun / 170.f));
    const float moon = std::hypot(x - kMoonX, y - kMoonY);
    // The halo starts at the moon's rim and falls to about a third 55 pixels further out; inside
    // the rim nothing is added, as the disc is painted there.
    if (moon > kMoonR) c = c + Col{200, 190, 220} * (0.32f * std::exp(-(moon - kMoonR) / 55.f));
    return c;
}

// The upper scene: sky, moon, clouds and three mountain layers, down to the
// lake's far edge.
void PaintUpper(std::vector<Col>& px) {
    // Fills rows 0..455 and no more. PaintLower continues from row 456 and mirrors these rows, so
    // this has to run first. Within a pixel the layers go from back to front.
    for (int y = 0; y < int(kHorizon) + 1; ++y)
        for (int x = 0; x < W; ++x) {
            const float fx = float(x), fy = float(y);
            Col c = SkyAt(fx, fy);
            // Stars, thinning towards the horizon.
            const float star = Rand01(x, y, 7);
            // The threshold is full down to row 110 and reaches zero at row 330.
            const float density = 0.0035f * Clamp01((330 - fy) / 220.f);
            // Dividing by the threshold spreads brightness from 0.35 to 1 over the pixels that
            // pass. With a threshold of zero no pixel passes, so the division is never made.
            if (star < density) c = c + Col{235, 235, 255} * (0.35f + 0.65f * star / density);
            // Moon with faint maria.
            const float dm = std::hypot(fx - kMoonX, fy - kMoonY);
            // One pixel more than the radius leaves room for the soft edge, where the disc's share
            // is 0.5 at the rim and 0 half a pixel beyond.
            if (dm < kMoonR + 1) {
                const float maria = 1 - 0.16f * Smooth(0.45f, 0.7f, Fbm(fx / 14.f, fy / 14.f, 4, 9));
                // Slightly darker towards the rim: 1 at the centre, 0.9 at the edge.
                const float limb = 0.9f + 0.1f * std::sqrt(Clamp01(1 - Sq(dm / kMoonR)));
                c = Mix(c, Col{252, 244, 222} * (maria * limb), Clamp01(kMoonR + 0.5f - dm));
            }
            // Clouds: a high thin band over the moon and a warm bank low down.
            const float n = Fbm(fx / 280.f, fy / 46.f, 6, 3);
            // Two bell-shaped bands, the weaker one around row 215 and the stronger around row
            // 330. They raise the noise over the cloud threshold and also limit the opacity, so
            // rows far from both stay clear.
            const float band = 0.55f * std::exp(-Sq((fy - 215) / 36.f)) + std::exp(-Sq((fy - 330) / 52.f));
            const float a = Smooth(0.5f, 0.78f, n * (0.72f + 0.45f * band)) * Clamp01(band * 1.3f);
            if (a > 0) {
                const float warm = Smooth(230, 400, fy);
                Col cloud = Mix(Col{80, 58, 118}, Col{246, 150, 118}, warm);
                cloud = cloud + Col{40, 30, 30} * Smooth(0.6f, 0.9f, Fbm(fx / 60.f, fy / 18.f, 3, 4));
                c = Mix(c, cloud, a * 0.85f);
            }
            // Far range in haze, lit at its crest.
            const float far = FarRidge(fx);
            const float depthF = Clamp01((fy - 290) / 120.f);
            const float face = Fbm(fx / 34.f + fy / 60.f, fy / 22.f, 4, 15) - 0.5f;
            // The range takes in the sky colour behind the same pixel, so it seems to stand in
            // haze and shifts with the sun's and moon's glow.
            Col farCol = Mix(Mix(SkyAt(fx, fy), Col{128, 84, 136}, 0.55f), Col{92, 62, 112}, depthF);
            farCol = farCol * (1 + 0.16f * face);
            farCol = farCol + Col{60, 34, 30} * Clamp01(1 - (fy - far) / 3.f);
            // The clamp gives the ridge a soft edge about one pixel high. With the crest at
            // 300.25, row 299 gets 0, row 300 gets a quarter and row 301 is covered fully. The
            // other ridges use the same form.
            c = Mix(c, farCol, Clamp01(fy + 0.5f - far));
            // Middle range with the crag, textured.
            const float mid = MidRidge(fx);
            const float tex = Fbm(fx / 22.f, fy / 10.f, 4, 13) - 0.5f;
            Col midCol = Mix(Col{74, 48, 94}, Col{44, 34, 70}, Clamp01((fy - 330) / 120.f)) + Col{1, 1, 1} * (22 * tex);
            const float slope = MidRidge(fx + 2) - MidRidge(fx - 2);
            midCol = midCol + Col{70, 40, 36} * (Clamp01(1 - (fy - mid) / 4.f) * Clamp01(0.4f + slope * 0.15f));
            c = Mix(c, midCol, Clamp01(fy + 0.5f - mid));
            // Dark near hills on the far shore.
            const float nearR = NearRidge(fx);
            const Col nearCol = Col{38, 30, 58} + Col{1, 1, 1} * (14 * tex);
            c = Mix(c, nearCol, Clamp01(fy + 0.5f - nearR));
            px[std::size_t(y) * W + x] = c;
        }
}

void RoundedBox(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Starts a separate piece of path, otherwise cairo would draw a line from the current point to
    // the first arc. The straight sides come from cairo joining one arc to the next, so r must not
    // exceed half of the shorter side.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A square on its corner, its corners r from (cx, cy).
void Diamond(cairo_t* cr, double cx, double cy, double r) {
    cairo_move_to(cr, cx, cy - r);
    cairo_line_to(cr, cx + r, cy);
    cairo_line_to(cr, cx, cy + r);
    cairo_line_to(cr, cx - r, cy);
    cairo_close_path(cr);
}

// A tower with a pointed roof; its base on `base`.
void Tower(cairo_t* cr, double cx, double base, double w, double h, double roof) {
    cairo_move_to(cr, cx - w / 2, base);
    cairo_line_to(cr, cx - w / 2, base - h);
    // The roof overhangs the walls by 3 on either side.
    cairo_line_to(cr, cx - w / 2 - 3, base - h);
    cairo_line_to(cr, cx, base - h - roof);
    cairo_line_to(cr, cx + w / 2 + 3, base - h);
    cairo_line_to(cr, cx + w / 2, base - h);
    cairo_line_to(cr, cx + w / 2, base);
    cairo_close_path(cr);
}

// Crenellated wall from x0 to x1 with its top at `top`.
void Wall(cairo_t* cr, double x0, double x1, double top, double base) {
    cairo_move_to(cr, x0, base);
    cairo_line_to(cr, x0, top);
    // A period is 4 up and 4 down, with notches 4 deep. The std::min calls cut the last period at
    // x1: from 728 to 852 there are 15 full ones and a half. The 0.1 keeps rounding from starting
    // a further period at x1 itself.
    for (double x = x0; x < x1 - 0.1; x += 8) {
        cairo_line_to(cr, x + 4, top);
        cairo_line_to(cr, x + 4, top + 4);
        cairo_line_to(cr, std::min(x + 8, x1), top + 4);
        cairo_line_to(cr, std::min(x + 8, x1), top);
    }
    cairo_line_to(cr, x1, base);
    cairo_close_path(cr);
}

struct Light {
    double x, y, w, h;
};
// Top left corner and size in the castle's own drawing coordinates, before it is moved onto the
// crag.
constexpr Light kWindows[] = {
    {783, 200, 3, 6}, {783, 214, 3, 5}, {758, 232, 3, 5}, {822, 226, 3, 5},
    {770, 250, 4, 4}, {801, 248, 4, 4}, {812, 250, 3, 4}, {741, 256, 3, 4},
};

// The castle is drawn about (790, 300) and moved onto the crag's top.
constexpr double kCastleBase = 300;
// The 6 sinks the castle's foot below the crest so that no gap shows. Rounding down to a whole
// number keeps windows and arrow slits on the pixel grid: a crest at 250.4 gives -43.6, hence -44.
double CastleShiftY() { return std::floor(MidRidge(kCastleX) + 6 - kCastleBase); }

void PaintCastle(cairo_t* cr) {
    // Stays in force for the rest of the painter, so all coordinates below are unshifted. The
    // horizontal move is 840 - 790 = 50.
    cairo_translate(cr, kCastleX - 790, CastleShiftY());
    const double base = kCastleBase;
    cairo_set_source_rgb(cr, 30 / 255.0, 24 / 255.0, 46 / 255.0);
    // Wall and towers form one path with a single fill. They all run the same way round, so under
    // cairo's default winding rule their overlaps stay solid.
    Wall(cr, 728, 852, base - 34, base + 4);
    Tower(cr, 736, base, 14, 58, 20);
    Tower(cr, 846, base, 14, 52, 18);
    Tower(cr, 760, base, 18, 72, 26);
    Tower(cr, 822, base, 16, 80, 28);
    Tower(cr, 785, base, 20, 112, 40);
    cairo_fill(cr);
    // Sunset light on the towers' left sides.
    cairo_set_source_rgba(cr, 1.0, 0.62, 0.45, 0.28);
    // Repeats centre, width and height of the five Tower calls above, and has to be changed along
    // with them.
    for (auto [cx, w, h] : {std::array<double, 3>{736, 14, 58}, {760, 18, 72}, {785, 20, 112}, {822, 16, 80},
                            {846, 14, 52}}) {
        cairo_rectangle(cr, cx - w / 2, base - h, 2, h - 2);
        cairo_fill(cr);
    }
    // Lit windows with a warm glow.
    for (const Light& l : kWindows) {
        const double cx = l.x + l.w / 2, cy = l.y + l.h / 2;
        cairo_arc(cr, cx, cy, 9, 0, 2 * kPi);
        FillRadial(cr, cx, cy, 9, {{0, 1.0, 0.75, 0.4, 0.45}, {1, 1.0, 0.6, 0.3, 0}});
        cairo_set_source_rgb(cr, 1.0, 0.8, 0.45);
        cairo_rectangle(cr, l.x, l.y, l.w, l.h);
        cairo_fill(cr);
    }
    // Banner on the keep.
    cairo_set_source_rgb(cr, 0.55, 0.1, 0.14);
    // The tip of the middle tower's roof, at 148: base 300 less 112 of wall and 40 of roof.
    const double top = base - 112 - 40;
    cairo_move_to(cr, 785, top);
    cairo_line_to(cr, 785, top - 14);
    cairo_line_to(cr, 799, top - 11);
    cairo_line_to(cr, 785, top - 8);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 30 / 255.0, 24 / 255.0, 46 / 255.0);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 785.5, top + 2);
    cairo_line_to(cr, 785.5, top - 15);
    cairo_stroke(cr);
}

void PaintBirds(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.12, 0.08, 0.2);
    cairo_set_line_width(cr, 1.3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Body position and half the wingspan. Two curves run from the left wingtip to the body and on
    // to the right one.
    for (auto [x, y, s] : {std::array<double, 3>{612, 262, 7}, {630, 252, 5}, {646, 270, 6}, {598, 281, 4}}) {
        cairo_move_to(cr, x - s, y - s * 0.4);
        cairo_curve_to(cr, x - s * 0.5, y - s * 0.7, x - s * 0.2, y - s * 0.3, x, y);
        cairo_curve_to(cr, x + s * 0.2, y - s * 0.3, x + s * 0.5, y - s * 0.7, x + s, y - s * 0.4);
        cairo_stroke(cr);
    }
}

// Lake with the upper scene mirrored in it, and the moorland in front.
void PaintLower(std::vector<Col>& px) {
    // The first row below the part painted earlier. The loop reads only rows above this one, so it
    // never mirrors its own output.
    const int top = int(kHorizon) + 1;
    for (int y = top; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float fx = float(x), fy = float(y);
            const float depth = fy - kHorizon;
            // A sideways shift whose swing grows with nearness, from about 2 pixels at the far
            // shore to about 6 a hundred rows down.
            const float ripple = (2.2f + depth * 0.04f) * std::sin(fy * 0.9f + 6 * Fbm(fx / 40.f, fy / 3.f, 2, 17));
            // The shift can point past the picture's sides, so the column is held within 0..W - 1.
            const int sx = std::clamp(int(std::lround(fx + ripple)), 0, W - 1);
            // Mirrors about the far shore: row 456 reads row 454, row 500 reads 410, and the last
            // row, 796, reads 114.
            const int sy = std::clamp(int(2 * kHorizon - fy), 0, top - 1);
            // The reflection keeps two thirds of the light and gains a little blue.
            Col c = px[std::size_t(sy) * W + sx] * 0.66f + Col{6, 10, 26};
            const float glint = Smooth(0.66f, 0.8f, Fbm(fx / 50.f, fy / 1.6f, 3, 19));
            c = c + Col{90, 70, 60} * (glint * 0.5f * std::exp(-depth / 50.f));
            // The moon's streak lies under the moon and widens towards the viewer, from 14 at the
            // far shore to 44 a hundred rows down. It shows only where there is a glint.
            const float moonCol = std::exp(-Sq((fx - kMoonX) / (14 + depth * 0.3f)));
            c = c + Col{120, 115, 110} * (moonCol * glint * 1.2f);
            // Mist on the far shore and along the moor's edge.
            const float moor = MoorRidge(fx);
            // Two belts of mist, one on the far shore and one centred 6 rows above the moor's
            // crest. The noise below breaks both up.
            const float mist = 0.45f * std::exp(-Sq(depth / 9.f)) + 0.4f * std::exp(-Sq((fy - moor + 6) / 10.f));
            c = Mix(c, Col{210, 170, 180}, mist * Fbm(fx / 90.f, fy / 12.f, 3, 21));
            // Heather on the moor.
            const float tex = Fbm(fx / 7.f, fy / 3.5f, 3, 47) - 0.5f;
            const float dMoor = fy - moor;
            Col moorCol = Mix(Col{96, 58, 88}, Col{56, 36, 60}, Clamp01(dMoor / 70.f)) + Col{1, 1, 1} * (26 * tex);
            // Scattered single pixels take a heather tint that is strongest near the crest and
            // gone 120 rows below it.
            if (Rand01(x, y, 77) > 0.955f) moorCol = moorCol + Col{70, 24, 56} * Clamp01(1 - dMoor / 120.f);
            moorCol = moorCol + Col{50, 34, 28} * Clamp01(1 - dMoor / 3.f);
            // Below the crest the moor replaces the lake completely, so the water remains visible
            // only above this line.
            c = Mix(c, moorCol, Clamp01(dMoor + 0.5f));
            // The nearest rise: dark grass and stones.
            const float front = FrontRidge(fx);
            const float dFront = fy - front;
            const float grass = Fbm(fx / 2.2f, fy / 13.f, 3, 53) - 0.5f;
            // Darkens over 110 rows, then the grass noise, stretched vertically by its larger y
            // divisor, adds upright streaks.
            Col frontCol = Mix(Col{58, 44, 58}, Col{28, 22, 34}, Clamp01(dFront / 110.f)) + Col{1, 1, 1} * (30 * grass);
            if (Rand01(x, y, 79) > 0.975f) frontCol = frontCol + Col{60, 22, 50} * Clamp01(1 - dFront / 90.f);
            frontCol = frontCol + Col{46, 32, 30} * Clamp01(1 - dFront / 3.f);
            c = Mix(c, frontCol, Clamp01(dFront + 0.5f));
            px[std::size_t(y) * W + x] = c;
        }
}

// A pine: tiers of ragged boughs narrowing upwards.
void PineShape(cairo_t* cr, double x, double base, double height, double width, std::uint32_t seed) {
    // The same seed gives the same tree, which Pine relies on when it draws the shape twice.
    // Adding or removing a draw from the generator changes all teeth that come after it.
    Random rnd(seed);
    cairo_rectangle(cr, x - width * 0.05, base - height * 0.2, width * 0.1, height * 0.2 + 4);
    const int tiers = 9;
    for (int t = 0; t < tiers; ++t) {
        const double f = double(t) / tiers;
        // Tiers are about 0.09 of the height apart but 0.22 tall, so neighbours overlap and the
        // trunk does not show between them. The topmost tip ends near 1.05 times the given height.
        const double yb = base - height * (0.12 + 0.8 * f);
        const double half = width * 0.5 * (1 - f) + 2;
        const double yt = yb - height * 0.22;
        cairo_move_to(cr, x, yt);
        const int teeth = 5;
        for (int k = 1; k <= teeth; ++k) {
            const double u = double(k) / teeth;
            cairo_line_to(cr, x + half * u + rnd.Uniform(-1, 2), yt + (yb - yt) * u + rnd.Uniform(-2, 2));
            // Pulls back inwards between two teeth, which makes the edge ragged. The last tooth
            // has no such step, as the outline turns to the underside there.
            if (k < teeth) cairo_line_to(cr, x + half * u * 0.8, yt + (yb - yt) * u * 0.9);
        }
        cairo_line_to(cr, x, yb - 3);
        // The left side is walked upwards, so the tier closes at its tip.
        for (int k = teeth; k >= 1; --k) {
            const double u = double(k) / teeth;
            if (k < teeth) cairo_line_to(cr, x - half * u * 0.8, yt + (yb - yt) * u * 0.9);
            cairo_line_to(cr, x - half * u + rnd.Uniform(-2, 1), yt + (yb - yt) * u + rnd.Uniform(-2, 2));
        }
        cairo_close_path(cr);
    }
}

// A pine lit from the sunset's side (lit < 0: from the left).
void Pine(cairo_t* cr, double x, double base, double height, double width, std::uint32_t seed, double lit) {
    // The tiers overlap within one path; the even-odd rule would punch holes where they do.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_save(cr);
    // A lighter copy goes down first, moved by lit sideways and half a pixel up. The dark tree
    // then covers all but a thin rim on that side, so 1.5 lights the right edge and -1.5 the left.
    cairo_translate(cr, lit, -0.5);
    PineShape(cr, x, base, height, width, seed);
    cairo_set_source_rgb(cr, 96 / 255.0, 60 / 255.0, 80 / 255.0);
    cairo_fill(cr);
    cairo_restore(cr);
    PineShape(cr, x, base, height, width, seed);
    cairo_set_source_rgb(cr, 14 / 255.0, 18 / 255.0, 26 / 255.0);
    cairo_fill(cr);
}

// A worn track from the slab down to the lake shore.
void PaintTrack(cairo_t* cr) {
    cairo_move_to(cr, 330, 800);
    cairo_curve_to(cr, 420, 720, 520, 700, 600, 640);
    cairo_curve_to(cr, 660, 596, 700, 566, 690, 548);
    cairo_line_to(cr, 700, 548);
    cairo_curve_to(cr, 716, 570, 690, 604, 640, 650);
    cairo_curve_to(cr, 570, 716, 500, 744, 470, 800);
    cairo_close_path(cr);
    // Fainter at the lake end than near the viewer, so the track fades with distance.
    FillLinear(cr, 0, 548, 0, 800, {{0, 0.62, 0.5, 0.5, 0.35}, {1, 0.36, 0.28, 0.3, 0.75}});
    // Stones along it.
    Random rnd(77);
    for (int i = 0; i < 26; ++i) {
        // 0 is the near end and 1 the lake end. At 0 a stone lies within 60 of x = 400 with a
        // radius of 4.5 to 6; at 1 it lies at x = 690 with a radius of 1 to 2.5.
        const double t = rnd.Uniform(0, 1);
        const double x = 400 + 290 * t + rnd.Uniform(-60, 60) * (1 - t), y = 790 - 240 * t + rnd.Uniform(-8, 8);
        const double r = 3.5 * (1 - t) + 1 + rnd.Uniform(0, 1.5);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, 1.6, 1);
        cairo_arc(cr, 0, 0, r, 0, 2 * kPi);
        // Restored before the fill: the path is already fixed as an ellipse, and the gradient that
        // follows needs the unscaled coordinates.
        cairo_restore(cr);
        FillLinear(cr, 0, y - r, 0, y + r, {{0, 0.44, 0.38, 0.42}, {1, 0.2, 0.17, 0.22}});
    }
}

// The stone slab the enter button stands on.
void PaintPlinth(cairo_t* cr) {
    // The track comes first so that the slab covers it where they meet.
    PaintTrack(cr);
    const Rect b = kEnterButton;
    // The slab reaches 16 beyond the button left, right and below, and 14 above: x 200 to 412, y
    // 533 to 649. Grain repeats these limits and must follow any change.
    const double x = b.x - 16, y = b.y - 14, w = b.w + 32, h = b.h + 30;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    RoundedBox(cr, x + 5, y + 9, w, h, 12);
    cairo_fill(cr);
    RoundedBox(cr, x, y, w, h, 12);
    FillLinear(cr, 0, y, 0, y + h, {{0, 0.46, 0.42, 0.44}, {1, 0.22, 0.2, 0.24}});
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 1, 0.85, 0.7, 0.25);
    RoundedBox(cr, x + 1, y + 1, w - 2, h - 2, 11);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0.08, 0.06, 0.1, 0.6);
    RoundedBox(cr, x + 6, y + 6, w - 12, h - 12, 8);
    cairo_stroke(cr);
}

// Stone grain over the slab, in place.
void Grain(std::vector<Col>& px) {
    const Rect b = kEnterButton;
    for (int y = b.y - 14; y < b.y + b.h + 16; ++y)
        for (int x = b.x - 16; x < b.x + b.w + 16; ++x) {
            const float n = Fbm(x / 6.f, y / 6.f, 4, 61) - 0.5f;
            // Scales the colour already there, so it has to run after the slab is painted and
            // before the pines that may stand in front.
            px[std::size_t(y) * W + x] = px[std::size_t(y) * W + x] * (1 + 0.22f * n);
        }
}

std::vector<Col> ToCols(const Image& img) {
    std::vector<Col> c(img.px.size());
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = ToCol(img.px[i]);
    return c;
}
Image ToImage(const std::vector<Col>& c) {
    // Expects a buffer of the window's full size, as the picture's dimensions are fixed here.
    Image img(W, H);
    for (std::size_t i = 0; i < c.size(); ++i) img.px[i] = ToRgb(c[i]);
    return img;
}

// The outline of the artwork: a rounded rectangle whose edge is displaced by
// noise, cloud-soft at the top and rocky at the bottom.
void Outline(cairo_t* cr) {
    constexpr double x0 = 86, y0 = 150, x1 = 1004, y1 = 758, r = 110;
    const int n = 1600;
    // Lengths of the sides between the corners: 698 across, 388 down and about 173 for a quarter
    // arc. The whole way round is about 2863, so the 1600 points lie less than 2 pixels apart.
    const double straightW = x1 - x0 - 2 * r, straightH = y1 - y0 - 2 * r, arc = kPi * r / 2;
    const double perimeter = 2 * straightW + 2 * straightH + 4 * arc;
    for (int i = 0; i < n; ++i) {
        double s = perimeter * i / n, px, py, nx, ny;
        auto corner = [&](double cx, double cy, double a0, double t) {
            // Distance along the arc divided by the radius is the angle travelled from a0.
            const double a = a0 + t / r;
            nx = std::cos(a), ny = std::sin(a);
            px = cx + r * nx, py = cy + r * ny;
        };
        // Goes clockwise from the left end of the top side. A failed test has already taken the
        // finished stretch off s, so the order of the branches matters: s = 750 leaves 52 after
        // the top side's 698, which falls in the top right corner.
        if (s < straightW) px = x0 + r + s, py = y0, nx = 0, ny = -1;
        else if ((s -= straightW) < arc) corner(x1 - r, y0 + r, -kPi / 2, s);
        else if ((s -= arc) < straightH) px = x1, py = y0 + r + s, nx = 1, ny = 0;
        else if ((s -= straightH) < arc) corner(x1 - r, y1 - r, 0, s);
        else if ((s -= arc) < straightW) px = x1 - r - s, py = y1, nx = 0, ny = 1;
        else if ((s -= straightW) < arc) corner(x0 + r, y1 - r, kPi / 2, s);
        else if ((s -= arc) < straightH) px = x0, py = y1 - r - s, nx = -1, ny = 0;
        else corner(x0 + r, y0 + r, kPi, s - straightH);
        const double u = double(i) / n * 40;
        const double soft = 26 * (Fbm(float(u), 0.3f, 3, 71) - 0.5);
        const double rough = 16 * (Fbm(float(u * 6), 1.7f, 4, 73) - 0.5);
        // The normal points outwards, so ny is -1 along the top and 1 along the bottom; these
        // weights fade from one to the other round the corners.
        const double top = Clamp01(float(-ny)), bottom = Clamp01(float(ny));
        const double bump = top * 12 * std::fabs(std::sin(u * 3.1));
        // Moves the point along the outward normal, positive being outwards. Soft noise counts
        // most at the top, rough noise at the bottom, and the humps, which are never negative,
        // appear only where the edge faces up.
        const double d = soft * (0.6 + top) + rough * (0.35 + 0.9 * bottom) + bump;
        const double qx = px + nx * d, qy = py + ny * d;
        i == 0 ? cairo_move_to(cr, qx, qy) : cairo_line_to(cr, qx, qy);
    }
    cairo_close_path(cr);
}

void PaintTitle(cairo_t* cr) {
    SetFont(cr, "EB Garamond", "Bold", 142);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "Vellmoor", &ext);
    // Centres the ink on x = 508, the same axis the ornament below uses.
    const double bx = 508 - ext.width / 2 - ext.x_bearing, by = 214;
    cairo_new_path(cr);
    cairo_move_to(cr, bx, by);
    cairo_text_path(cr, "Vellmoor");
    // Strokes and fills use up the current path, so a copy is kept and appended again for the
    // layers that follow.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Warm glow, shadow, dark rim, gold face.
    for (auto [width, alpha] : {std::array<double, 2>{22, 0.10}, {14, 0.14}, {9, 0.2}}) {
        cairo_append_path(cr, path);
        cairo_set_source_rgba(cr, 1.0, 0.66, 0.3, alpha);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 3, 6);
    // Appended while the move is in force, so the whole outline lands 3 to the right and 6 down.
    cairo_append_path(cr, path);
    cairo_set_source_rgba(cr, 0.04, 0.02, 0.06, 0.7);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_append_path(cr, path);
    cairo_set_source_rgb(cr, 0.2, 0.1, 0.05);
    // Half of this width lies inside the letters and is covered by the gold, which leaves a rim of
    // 3.
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    cairo_append_path(cr, path);
    // The gradient runs from the top of the ink, as y_bearing is negative, to the baseline. The
    // path has to outlast this fill for the thin highlight stroked next.
    FillLinear(cr, 0, by + ext.y_bearing, 0, by,
               {{0.0, 1.0, 0.95, 0.74}, {0.45, 0.95, 0.76, 0.36}, {0.55, 0.78, 0.52, 0.2}, {1.0, 0.98, 0.8, 0.42}},
               true);
    cairo_set_source_rgba(cr, 1, 0.98, 0.86, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_path_destroy(path);
    // An ornament under the name.
    const double oy = by + 26;
    cairo_rectangle(cr, 328, oy - 1, 360, 2);
    FillLinear(cr, 328, 0, 688, 0, {{0, 0.95, 0.78, 0.4, 0}, {0.5, 0.98, 0.85, 0.5, 1}, {1, 0.95, 0.78, 0.4, 0}});
    cairo_set_source_rgb(cr, 0.98, 0.85, 0.5);
    Diamond(cr, 508, oy, 7);
    cairo_fill(cr);
}

// Embers and rock shards just outside the outline: small pieces of their own.
void PaintStrays(cairo_t* cr, const Image& img) {
    // True when the whole square around the point is pure black and inside the picture. The
    // picture is the one before any stray was drawn, so strays do not keep clear of one another.
    auto clearAround = [&](int cx, int cy, int r) {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x)
                if (x < 0 || y < 0 || x >= W || y >= H || !img.at(x, y).black()) return false;
        return true;
    };
    Random rnd(2024);
    int embers = 0;
    // The limit on tries ends the search even if too few places fit.
    for (int tries = 0; tries < 4000 && embers < 70; ++tries) {
        // An ember's radius is at most 2.4 * 1.8 = 4.3, so this range keeps it within the bounds
        // that DeriveStartMask enforces.
        const int x = int(rnd.Uniform(28, 1058)), y = int(rnd.Uniform(44, 774));
        const float size = rnd.Uniform(0.9f, 2.4f);
        // Accepts a place with at least 8 clear pixels around it but some artwork within 34, so
        // embers stay detached and yet close to the outline.
        if (!clearAround(x, y, 8) || clearAround(x, y, 34)) continue;
        ++embers;
        cairo_arc(cr, x, y, size * 1.8, 0, 2 * kPi);
        FillRadial(cr, x, y, size * 1.8, {{0, 1.0, 0.9, 0.6, 1}, {0.5, 1.0, 0.62, 0.25, 1}, {1, 0.95, 0.4, 0.12, 0.6}});
    }
    int shards = 0;
    for (int tries = 0; tries < 4000 && shards < 24; ++tries) {
        const int x = int(rnd.Uniform(60, 1030)), y = int(rnd.Uniform(700, 776));
        const float size = rnd.Uniform(2.5f, 5.5f);
        if (!clearAround(x, y, 9) || clearAround(x, y, 22)) continue;
        ++shards;
        const int corners = 5;
        const float turn = rnd.Uniform(0, 2 * kPi);
        for (int k = 0; k < corners; ++k) {
            // Five corners at even angles but uneven distances, which gives an irregular chip of
            // stone.
            const float a = turn + 2 * kPi * k / corners, rr = size * rnd.Uniform(0.6f, 1.1f);
            k == 0 ? cairo_move_to(cr, x + rr * std::cos(a), y + rr * std::sin(a))
                   : cairo_line_to(cr, x + rr * std::cos(a), y + rr * std::sin(a));
        }
        cairo_close_path(cr);
        FillLinear(cr, 0, y - size, 0, y + size, {{0, 0.42, 0.33, 0.38}, {1, 0.16, 0.12, 0.16}});
    }
}

// Pure-black pixels inside the artwork: arrow slits in the castle's towers
// and cracks in the slab. They stay part of the window.
void PaintDeepShadows(Image& img) {
    // The same offsets that PaintCastle moves by, so the slits stay on the towers at 760, 822 and
    // 785.
    const int dx = int(kCastleX) - 790, base = int(kCastleBase + CastleShiftY());
    const int slits[][2] = {{760 + dx, base - 50}, {822 + dx, base - 56}, {785 + dx, base - 84}};
    for (auto [x, y] : slits)
        for (int k = 0; k < 3; ++k) img.at(x, y + k) = {0, 0, 0};
    const Rect b = kEnterButton;
    // All lie on the slab but outside the button's rectangle, so the button's faces do not cover
    // them.
    const int cracks[][2] = {{b.x - 9, b.y + 20}, {b.x - 9, b.y + 21}, {b.x - 10, b.y + 22}, {b.x + b.w + 8, b.y + 60},
                             {b.x + b.w + 9, b.y + 61}, {b.x + 40, b.y + b.h + 8}, {b.x + 41, b.y + b.h + 8},
                             {b.x + 130, b.y - 8}};
    for (auto [x, y] : cracks) img.at(x, y) = {0, 0, 0};
}

// A transparent ARGB layer of the window's size with `paint` drawn on it.
struct Layer {
    // Created before the constructor's body runs, so paint always has a surface to draw on. The
    // layer owns it until destruction.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    explicit Layer(void (*paint)(cairo_t*)) {
        cairo_t* cr = cairo_create(surface);
        paint(cr);
        cairo_destroy(cr);
    }
    ~Layer() { cairo_surface_destroy(surface); }
    // A copy would hold the same surface, and both destructors would then release it.
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    // Premultiplied colour and alpha of pixel i.
    void At(std::size_t i, Col& c, float& a) const {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const std::uint32_t v =
            reinterpret_cast<const std::uint32_t*>(data + (i / W) * stride)[i % W];
        a = float(v >> 24) / 255.f;
        c = {float((v >> 16) & 0xFF), float((v >> 8) & 0xFF), float(v & 0xFF)};
    }
    // Layer over px, with weight w per pixel (nullptr: everywhere).
    void Over(std::vector<Col>& px, const std::vector<float>* weight = nullptr) const {
        // Pending drawing must reach memory before At reads the pixels directly.
        cairo_surface_flush(surface);
        for (std::size_t i = 0; i < px.size(); ++i) {
            Col c;
            float a;
            At(i, c, a);
            // Nothing was drawn here, so the pixel keeps its exact value.
            if (a == 0) continue;
            const float k = weight ? (*weight)[i] : 1.f;
            // The layer's colour already includes its alpha, so only the ground is scaled: alpha
            // 0.5 with a stored 50 over 200 gives 150. The weight then blends between the old
            // value and that result.
            px[i] = Mix(px[i], px[i] * (1 - a) + c, k);
        }
    }
};

// Passes through an 8-bit picture, so the buffer loses its fractions each time this is used.
void Draw(std::vector<Col>& px, void (*paint)(cairo_t*)) { px = ToCols(PaintedOver(ToImage(px), paint)); }

void PaintPines(cairo_t* cr) {
    // Position, foot, height, width, seed and rim side. The left group is lit from the right and
    // the right group from the left, both towards the middle of the scene.
    Pine(cr, 82, 712, 380, 104, 1, 1.5);
    Pine(cr, 140, 690, 280, 80, 2, 1.5);
    Pine(cr, 178, 676, 190, 60, 3, 1.5);
    Pine(cr, 1000, 700, 350, 96, 4, -1.5);
    Pine(cr, 950, 680, 250, 72, 5, -1.5);
    Pine(cr, 1034, 664, 210, 60, 6, -1.5);
}

// The enter button's plate and label, in button pixels.
void PaintPlate(cairo_t* cr, bool highlighted) {
    const Rect b = kEnterButton;
    // Switches the highlight on in the colours below: the rim's top red goes from 0.9 to 1.0, for
    // instance.
    const double k = highlighted ? 1.0 : 0.0;
    // Glow or shadow around the plate.
    if (highlighted) {
        // Four rings, each one pixel further out and fainter, with alpha from 0.22 down to 0.10.
        // The outermost stroke just reaches the face's edge.
        for (int i = 0; i < 4; ++i) {
            RoundedBox(cr, 4 - i, 4 - i, b.w - 8 + 2 * i, b.h - 8 + 2 * i, 15 + i);
            cairo_set_source_rgba(cr, 1.0, 0.72, 0.35, 0.22 - 0.04 * i);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
    } else {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        RoundedBox(cr, 7, 9, b.w - 12, b.h - 12, 14);
        cairo_fill(cr);
    }
    // Bronze rim.
    RoundedBox(cr, 5, 5, b.w - 10, b.h - 10, 14);
    FillLinear(cr, 0, 5, 0, b.h - 5,
               {{0, 0.9 + 0.1 * k, 0.76 + 0.14 * k, 0.46 + 0.2 * k},
                {0.5, 0.6 + 0.2 * k, 0.42 + 0.16 * k, 0.2 + 0.1 * k},
                {1, 0.36 + 0.2 * k, 0.24 + 0.12 * k, 0.1 + 0.06 * k}});
    // Crimson plate.
    RoundedBox(cr, 11, 11, b.w - 22, b.h - 22, 9);
    FillLinear(cr, 0, 11, 0, b.h - 11,
               {{0, 0.52 + 0.2 * k, 0.12 + 0.12 * k, 0.14 + 0.08 * k},
                {1, 0.24 + 0.16 * k, 0.04 + 0.06 * k, 0.08 + 0.04 * k}});
    // Sheen on the plate's upper half.
    RoundedBox(cr, 12, 12, b.w - 24, b.h / 2 - 10, 8);
    FillLinear(cr, 0, 11, 0, b.h / 2, {{0, 1, 0.9, 0.85, 0.22 + 0.1 * k}, {1, 1, 0.9, 0.85, 0}});
    cairo_set_source_rgba(cr, 0.1, 0.02, 0.03, 0.8);
    cairo_set_line_width(cr, 1.5);
    RoundedBox(cr, 11.5, 11.5, b.w - 23, b.h - 23, 9);
    cairo_stroke(cr);

    // Label.
    SetFont(cr, "EB Garamond", "Bold", 34);
    const char* label = "ENTER";
    cairo_text_extents_t ext;
    cairo_text_extents(cr, label, &ext);
    // Centres the ink in both directions; ty is the baseline, hence the subtraction of the
    // negative y_bearing.
    const double tx = (b.w - ext.width) / 2 - ext.x_bearing, ty = (b.h - ext.height) / 2 - ext.y_bearing;
    cairo_move_to(cr, tx + 1.5, ty + 2);
    cairo_set_source_rgba(cr, 0.08, 0.0, 0.02, 0.8);
    cairo_show_text(cr, label);
    if (highlighted) {
        // The glow goes between the label's shadow and its face, so the face stays sharp on top.
        cairo_move_to(cr, tx, ty);
        cairo_text_path(cr, label);
        cairo_set_source_rgba(cr, 1.0, 0.8, 0.45, 0.35);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, tx, ty);
    cairo_set_source_rgb(cr, 0.97 + 0.03 * k, 0.85 + 0.12 * k, 0.56 + 0.3 * k);
    cairo_show_text(cr, label);
    // Diamonds either side.
    for (double cx : {tx - 16.0, tx + ext.x_bearing + ext.width + 16}) {
        // The vertical term works out as half the button's height, so the diamonds sit level with
        // the middle of the label.
        Diamond(cr, cx, ty + ext.y_bearing + ext.height / 2, 5);
        cairo_fill(cr);
    }
}

}  // namespace

// Builds the scene in a float buffer, cuts it to the outline, then finishes in 8 bits. The steps
// depend on their order: the lake mirrors what is above it, the strays look for black left by the
// cut, and the deep shadows come last.
Image PaintStartBackground() {
    std::vector<Col> px(std::size_t(W) * H);
    PaintUpper(px);
    // The castle and the pines rise over the outline, so they live on layers
    // that are laid again outside it.
    Layer castle(PaintCastle), pines(PaintPines);
    // Castle and birds go in before the lower half is painted, so that the lake reflects them.
    castle.Over(px);
    Draw(px, PaintBirds);
    PaintLower(px);
    Draw(px, PaintPlinth);
    Grain(px);
    // Laid after the lower half and the slab, so the pines stand in front and are not mirrored in
    // the lake.
    pines.Over(px);

    // Vignette towards the outline.
    std::vector<float> vignette(px.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Elliptical distance from the scene's middle. Up to 0.6 the brightness is unchanged,
            // and from 1.15 outwards it is down to 0.55.
            const float r = std::hypot((x - 545) / 520.f, (y - 450) / 360.f);
            vignette[std::size_t(y) * W + x] = 1 - 0.45f * Smooth(0.6f, 1.15f, r);
        }
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = px[i] * vignette[i];

    // Cut the scene out along the outline; castle and pines reach beyond it.
    const std::vector<float> inside = Coverage(W, H, [](cairo_t* cr) {
        Outline(cr);
        cairo_fill(cr);
    });
    std::vector<float> outside(inside.size());
    for (std::size_t i = 0; i < px.size(); ++i) {
        // Pixels outside the outline become pure black here, which is what later marks them as
        // surround.
        px[i] = px[i] * inside[i];
        outside[i] = 1 - inside[i];
    }
    // Starts black, so it holds castle and pines alone, without the scene behind them.
    std::vector<Col> over(px.size());
    castle.Over(over);
    pines.Over(over);
    // Weighted by the part outside, so nothing is counted twice: at a quarter coverage the scene
    // gives 0.25 and the layers 0.75. The layers are freshly drawn and need the vignette again.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = px[i] + over[i] * (outside[i] * vignette[i]);

    // The name goes over the outline; strays float beside it all.
    Draw(px, PaintTitle);
    Image img = ToImage(px);
    img = PaintedOver(img, [&img](cairo_t* cr) { PaintStrays(cr, img); });
    // Black that the painting happens to enclose (inside a letter, between
    // boughs) becomes the darkest shade; only the deep shadows stay black.
    const auto surround = EdgeConnected(img, [](Rgb c) { return c.black(); }, true);
    for (std::size_t i = 0; i < img.px.size(); ++i)
        if (img.px[i].black() && !surround[i]) img.px[i] = {1, 1, 1};
    // Must come after the loop above, which would otherwise lift these pixels out of pure black.
    PaintDeepShadows(img);
    return img;
}

Image PaintEnterFace(const Image& background, bool highlighted) {
    const Rect b = kEnterButton;
    Image piece(b.w, b.h);
    // Copies the button's piece out of window coordinates, because PaintPlate draws with the
    // button's own corner as the origin.
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) piece.at(x, y) = background.at(b.x + x, b.y + y);
    return PaintedOver(piece, [highlighted](cairo_t* cr) { PaintPlate(cr, highlighted); });
}

}  // namespace artwork
