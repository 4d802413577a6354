// Pixel buffers, deterministic noise and cairo interop for the artwork tool.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace artwork {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    bool black() const { return r == 0 && g == 0 && b == 0; }
    int max() const { return std::max(r, std::max(g, b)); }
};

// An opaque picture, top row first.
struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> px;

    Image() = default;
    Image(int width, int height, Rgb fill = {}) : w(width), h(height), px(std::size_t(width) * height, fill) {}
    Rgb& at(int x, int y) { return px[std::size_t(y) * w + x]; }
    const Rgb& at(int x, int y) const { return px[std::size_t(y) * w + x]; }
};

// Colours as floats 0..255 for painting.
struct Col {
    float r = 0, g = 0, b = 0;
};
inline Col operator+(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Col operator*(Col a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Col operator*(Col a, Col b) { return {a.r * b.r / 255.f, a.g * b.g / 255.f, a.b * b.b / 255.f}; }
inline Col Mix(Col a, Col b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
inline std::uint8_t Clamp8(float v) { return std::uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : std::lround(v)); }
inline Rgb ToRgb(Col c) { return {Clamp8(c.r), Clamp8(c.g), Clamp8(c.b)}; }
inline Col ToCol(Rgb c) { return {float(c.r), float(c.g), float(c.b)}; }

inline float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline float Smooth(float e0, float e1, float v) {
    float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Deterministic hashing and value noise; the same numbers on every run.
inline std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
inline float Rand01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    return float(Hash(x, y, seed) & 0xFFFFFF) / float(0x1000000);
}
float ValueNoise(float x, float y, std::uint32_t seed);
// Fractal sum of value noise in 0..1.
float Fbm(float x, float y, int octaves, std::uint32_t seed);

// A small sequential generator for placing things.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    std::uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        std::uint32_t x = std::uint32_t(((state_ >> 18) ^ state_) >> 27);
        std::uint32_t rot = std::uint32_t(state_ >> 59);
        return (x >> rot) | (x << ((32 - rot) & 31));
    }
    float Uniform(float lo, float hi) { return lo + (hi - lo) * float(Next() >> 8) / float(1 << 24); }

private:
    std::uint64_t state_;
};

// cairo image surfaces (RGB24) to and from Image.
cairo_surface_t* ToSurface(const Image& img);
Image FromSurface(cairo_surface_t* s);
// Coverage 0..1 per pixel of an A8 surface.
std::vector<float> Coverage(cairo_surface_t* a8);
// Coverage 0..1 per pixel of what `paint` draws on a clear w x h A8 surface.
std::vector<float> Coverage(int w, int h, const std::function<void(cairo_t*)>& paint);
// `img` with `paint` drawn over it.
Image PaintedOver(const Image& img, const std::function<void(cairo_t*)>& paint);

// A colour stop of a gradient.
struct Stop {
    double offset, r, g, b, a = 1;
};
// Fills the current path with a linear gradient from (x0, y0) to (x1, y1);
// `preserve` keeps the path.
void FillLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops,
                bool preserve = false);
// Fills the current path with a radial gradient from (cx, cy) out to radius r.
void FillRadial(cairo_t* cr, double cx, double cy, double r, std::initializer_list<Stop> stops);

// Fails the run with a one-line reason.
[[noreturn]] inline void Fail(const std::string& why) { throw std::runtime_error(why); }
inline void Require(bool ok, const std::string& why) {
    if (!ok) Fail(why);
}

// The installed outline font of `family` in `style`; fails if there is none.
cairo_font_face_t* LoadFont(const char* family, const char* style);
// Selects that font at `size` on `cr`, grey-antialiased, with no hinting of
// outlines or metrics.
void SetFont(cairo_t* cr, const char* family, const char* style, double size);

}  // namespace artwork
