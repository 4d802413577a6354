/*
 * Generates smooth procedural noise and moves pixels between Image objects and cairo surfaces,
 * with gradient and font helpers for drawing on them. Painting over an image goes through a
 * temporary surface: the pixels are copied in, a callback draws through a cairo context, and the
 * result is copied back out. Coverage masks take the same route on an alpha-only surface and come
 * back as floats. Direct pixel access is bracketed by cairo's flush and mark-dirty calls, because
 * cairo may otherwise hold pending drawing or stale cached pixels.
 */
#include "raster.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>

namespace artwork {

// Blends the values of the four surrounding lattice corners, first along x, then along y.
// Neighbouring cells share corners, so the result is continuous across cell borders.
float ValueNoise(float x, float y, std::uint32_t seed) {
    // Floor, unlike an int cast, rounds negatives down, which keeps tx and ty in 0 to 1: x = -0.25
    // gives cell -1 and tx = 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    // Smoothstep flattens the slope at both cell edges, hiding the grid: 0.75 becomes 0.84375.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = Rand01(ix, iy, seed), b = Rand01(ix + 1, iy, seed);
    const float c = Rand01(ix, iy + 1, seed), d = Rand01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Sums octaves of halving weight and divides by the total weight, so three octaves divide by 0.5 +
// 0.25 + 0.125 = 0.875. Needs at least one octave, as norm would otherwise be zero.
float Fbm(float x, float y, int octaves, std::uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * ValueNoise(x, y, seed + 101u * std::uint32_t(i));
        norm += amp;
        // The offsets and the factor slightly above 2 keep the lattices of successive octaves from
        // lining up.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f - 9.7f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// The caller owns the returned surface and must destroy it.
cairo_surface_t* ToSurface(const Image& img) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.w, img.h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < img.w; ++x) {
            const Rgb c = img.at(x, y);
            // RGB24 pixels are native-endian 32-bit words with the top byte unused: r = 0x12, g =
            // 0x34, b = 0x56 packs to 0xFF123456.
            row[x] = 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

Image FromSurface(cairo_surface_t* s) {
    cairo_surface_flush(s);
    // The loop below reads 32-bit words, which would misread other pixel layouts.
    Require(cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24, "expected an RGB24 surface");
    Image img(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < img.w; ++x)
            img.at(x, y) = {std::uint8_t(row[x] >> 16), std::uint8_t(row[x] >> 8), std::uint8_t(row[x])};
    }
    return img;
}

// Expects an A8 surface, one byte per pixel. The result is packed w * h without row padding,
// whereas cairo rounds A8 rows up to 4 bytes, so a 5-pixel row occupies 8.
std::vector<float> Coverage(cairo_surface_t* a8) {
    cairo_surface_flush(a8);
    const int w = cairo_image_surface_get_width(a8), h = cairo_image_surface_get_height(a8);
    const unsigned char* data = cairo_image_surface_get_data(a8);
    const int stride = cairo_image_surface_get_stride(a8);
    std::vector<float> cov(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) cov[std::size_t(y) * w + x] = data[std::size_t(y) * stride + x] / 255.f;
    return cov;
}

// The surface starts fully transparent and stores only alpha, so the colours used by paint don't
// matter, just their opacity.
std::vector<float> Coverage(int w, int h, const std::function<void(cairo_t*)>& paint) {
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(a8);
    paint(cr);
    cairo_destroy(cr);
    std::vector<float> cov = Coverage(a8);
    cairo_surface_destroy(a8);
    return cov;
}

Image PaintedOver(const Image& img, const std::function<void(cairo_t*)>& paint) {
    cairo_surface_t* s = ToSurface(img);
    cairo_t* cr = cairo_create(s);
    paint(cr);
    cairo_destroy(cr);
    Image out = FromSurface(s);
    cairo_surface_destroy(s);
    return out;
}

namespace {

// Consumes the caller's reference to g. The context keeps its own reference, so the gradient also
// remains its current source afterwards. With preserve the path survives, for example for a later
// stroke.
void Fill(cairo_t* cr, cairo_pattern_t* g, std::initializer_list<Stop> stops, bool preserve) {
    for (const Stop& s : stops) cairo_pattern_add_color_stop_rgba(g, s.offset, s.r, s.g, s.b, s.a);
    cairo_set_source(cr, g);
    preserve ? cairo_fill_preserve(cr) : cairo_fill(cr);
    cairo_pattern_destroy(g);
}

}  // namespace

void FillLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops,
                bool preserve) {
    Fill(cr, cairo_pattern_create_linear(x0, y0, x1, y1), stops, preserve);
}

void FillRadial(cairo_t* cr, double cx, double cy, double r, std::initializer_list<Stop> stops) {
    // Both circles share a centre, so offset 0 falls there and offset 1 at distance r.
    Fill(cr, cairo_pattern_create_radial(cx, cy, 0, cx, cy, r), stops, false);
}

void SetFont(cairo_t* cr, const char* family, const char* style, double size) {
    cairo_font_face_t* face = LoadFont(family, style);
    cairo_set_font_face(cr, face);
    cairo_font_face_destroy(face);  // cr holds it
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    // Without hinting, outlines and advances scale with the size instead of snapping to whole
    // pixels.
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
    cairo_set_font_size(cr, size);
}

// Returns a new reference that the caller must destroy.
cairo_font_face_t* LoadFont(const char* family, const char* style) {
    // Listed rather than matched, so the face is this exact one or none.
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pat, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::string best;
    int bestIndex = 0;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        // Copied because the string belongs to the font set, which is freed before the path is
        // used.
        const std::string f = reinterpret_cast<const char*>(file);
        // TrueType only, the first by path: the same file on every machine
        // with the package.
        if (!f.ends_with(".ttf")) continue;
        // The index must change together with the path, since it selects a face within that file.
        if (best.empty() || f < best) best = f, bestIndex = index;
    }
    if (set) FcFontSetDestroy(set);
    Require(!best.empty(), std::string("font \"") + family + " " + style + "\" is not installed (see README.md)");
    FcPattern* exact = FcPatternCreate();
    FcPatternAddString(exact, FC_FILE, reinterpret_cast<const FcChar8*>(best.c_str()));
    FcPatternAddInteger(exact, FC_INDEX, bestIndex);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(exact);
    FcPatternDestroy(exact);
    return face;
}

}  // namespace artwork
