// The mask rule on the built-in masks, from BMP bytes to a cairo region,
// against a floor (one read of every mask byte) and two common other ways.
// Prints medians of repeated runs with min and max, as ratios to the floor.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mask.h"
#include "windows/pictures.h"

namespace {

// The size is written by hand and must match the BMP, because row offsets are worked out from it.
struct MaskCase {
    const char* name;
    rt::ShapeMask mask;
    int width, height;
};

const MaskCase kMasks[] = {
    {"StartMask", vellmoor::pictures::kStartMask, 1120, 797},
    {"GameMask", vellmoor::pictures::kGameMask, 996, 622},
};

// The run time's way: the mask rule, then the runs as one rectangle list.
cairo_region_t* RegionFromRuns(const std::vector<rt::MaskRun>& runs) {
    std::vector<cairo_rectangle_int_t> rects;
    rects.reserve(runs.size());
    for (const rt::MaskRun& r : runs) rects.push_back({r.x0, r.y, r.x1 - r.x0, 1});
    // Handing over the whole list at once lets cairo build the region in one go; PerRectangle pays
    // for an update per run instead.
    return cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
}

// Gives nullptr if the rule fails; otherwise the caller owns the region and must destroy it.
cairo_region_t* Ours(const MaskCase& m) {
    rt::MaskResult r = rt::ComputeMaskRuns(m.mask.bytes(), m.width, m.height, 0);
    if (!r.ok()) return nullptr;
    return RegionFromRuns(r.runs);
}

// The same rule, its runs unioned into a region one rectangle at a time.
cairo_region_t* PerRectangle(const MaskCase& m) {
    rt::MaskResult r = rt::ComputeMaskRuns(m.mask.bytes(), m.width, m.height, 0);
    cairo_region_t* region = cairo_region_create();
    for (const rt::MaskRun& run : r.runs) {
        const cairo_rectangle_int_t rect{run.x0, run.y, run.x1 - run.x0, 1};
        cairo_region_union_rectangle(region, &rect);
    }
    return region;
}

// The mask as an image surface for the toolkit's helper: opaque where kept,
// transparent where cut. Made once, outside the timing.
cairo_surface_t* MaskSurface(const MaskCase& m) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m.width, m.height);
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const std::uint8_t* pixels = m.mask.first + 54;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes and is rounded up
    // to 16. 1120 and 996 pixels take 3360 and 2988 bytes, which need no padding.
    const int bmpStride = (m.width * 3 + 3) & ~3;
    for (int y = 0; y < m.height; ++y) {
        // The file stores the bottom row first, so screen row 0 is read from row height - 1.
        const std::uint8_t* src = pixels + std::size_t(m.height - 1 - y) * bmpStride;
        auto* dst = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < m.width; ++x) {
            const std::uint8_t* p = src + 3 * x;
            // Only pure black is cut; one non-zero channel is enough to keep a pixel.
            const bool kept = p[0] | p[1] | p[2];
            // BMP bytes run blue, green, red, while ARGB32 is a native-endian word with alpha on
            // top, so p[2] goes into the red bits.
            dst[x] = kept ? 0xff000000u | p[2] << 16 | p[1] << 8 | p[0] : 0u;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// The memory-read limit of any mask rule: every pixel byte read once.
std::uint64_t ReadEveryByte(const std::uint8_t* p, std::size_t n) {
    // Eight separate accumulators keep the loads independent of one another, so that the loop is
    // held back by memory and not by a chain of ORs.
    std::uint64_t acc[8] = {};
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        for (int k = 0; k < 8; ++k) {
            std::uint64_t w;
            // memcpy allows the unaligned reads that a start at byte 54 brings.
            std::memcpy(&w, p + i + 8 * k, 8);
            acc[k] |= w;
        }
    std::uint64_t r = 0;
    // Picks up what is left after the 64-byte blocks: the 1120 x 797 x 3 = 2677920 bytes of
    // StartMask's pixels leave 32.
    for (; i < n; ++i) r |= p[i];
    for (std::uint64_t a : acc) r |= a;
    return r;
}

void BM_Floor(benchmark::State& state, const MaskCase* m) {
    const std::uint8_t* pixels = m->mask.first + 54;
    const std::size_t n = m->mask.size() - 54;
    for (auto _ : state) {
        // Hiding the pointer and using the result keeps the compiler from dropping the read or
        // moving it out of the loop.
        benchmark::DoNotOptimize(pixels);
        benchmark::DoNotOptimize(ReadEveryByte(pixels, n));
    }
}

void BM_Ours(benchmark::State& state, const MaskCase* m) {
    for (auto _ : state) {
        cairo_region_t* r = Ours(*m);
        benchmark::DoNotOptimize(r);
        cairo_region_destroy(r);
    }
}

// Ours without the region: the mask rule alone.
void BM_RuleOnly(benchmark::State& state, const MaskCase* m) {
    for (auto _ : state) {
        // The result is destroyed inside the loop, so freeing the runs counts towards the time, as
        // it does in BM_Ours.
        rt::MaskResult r = rt::ComputeMaskRuns(m->mask.bytes(), m->width, m->height, 0);
        benchmark::DoNotOptimize(r.runs.data());
    }
}

void BM_PerRectangle(benchmark::State& state, const MaskCase* m) {
    for (auto _ : state) {
        cairo_region_t* r = PerRectangle(*m);
        benchmark::DoNotOptimize(r);
        cairo_region_destroy(r);
    }
}

void BM_GdkHelper(benchmark::State& state, const MaskCase* m) {
    cairo_surface_t* s = MaskSurface(*m);
    for (auto _ : state) {
        cairo_region_t* r = gdk_cairo_region_create_from_surface(s);
        benchmark::DoNotOptimize(r);
        cairo_region_destroy(r);
    }
    cairo_surface_destroy(s);
}

// Before timing anything: all three ways give the same region, and ours
// keeps the expected number of pixels.
bool RegionsAgree(const MaskCase& m) {
    cairo_region_t* ours = Ours(m);
    cairo_region_t* per = PerRectangle(m);
    cairo_surface_t* s = MaskSurface(m);
    cairo_region_t* gdk = gdk_cairo_region_create_from_surface(s);
    long area = 0;
    // A null region counts no rectangles here, and `ok` below tests it before any comparison.
    for (int i = 0, n = ours ? cairo_region_num_rectangles(ours) : 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(ours, i, &r);
        // Cairo merges equal spans of neighbouring rows, so a rectangle can be taller than the
        // one-pixel runs it came from.
        area += long(r.width) * r.height;
    }
    long kept = 0;
    const std::uint8_t* px = m.mask.first + 54;
    // Counts straight from the bytes as a check that does not depend on the rule. Stepping by 3
    // across row ends works only because neither mask has row padding.
    for (std::size_t i = 0; i + 3 <= m.mask.size() - 54; i += 3)
        kept += (px[i] | px[i + 1] | px[i + 2]) != 0;
    const bool ok =
        ours && cairo_region_equal(ours, per) && cairo_region_equal(ours, gdk) && area == kept;
    std::printf("%-9s %ld kept pixels; regions of all three ways %s\n", m.name, area,
                ok ? "agree" : "DIFFER");
    if (ours) cairo_region_destroy(ours);
    cairo_region_destroy(per);
    cairo_region_destroy(gdk);
    cairo_surface_destroy(s);
    return ok;
}

// Keeps every repetition's time per benchmark; prints nothing itself.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    // Repetitions also yield aggregate runs such as the mean; they are skipped so that they don't
    // pass for samples. The key is the bare function name, without the suffixes for minimum time
    // and repetitions, so main can look up "StartMask/floor".
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
    }
    std::map<std::string, std::vector<double>> times;  // microseconds
};

struct Stats {
    double median = 0, min = 0, max = 0;
};

// Takes a copy, since it sorts. An empty list gives all zeros, which main uses to notice a mask
// without floor figures.
Stats Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    Stats s;
    if (v.empty()) return s;
    s.min = v.front();
    s.max = v.back();
    const std::size_t n = v.size();
    // An odd count has a middle value, v[10] of 21; an even one takes the mean of the middle two,
    // v[1] and v[2] of 4.
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool agree = true;
    // RegionsAgree stands before the && so that every mask is checked and printed even after one
    // has failed.
    for (const MaskCase& m : kMasks) agree = RegionsAgree(m) && agree;
    if (!agree) return 1;

    struct Way {
        const char* name;
        void (*fn)(benchmark::State&, const MaskCase*);
    };
    const Way ways[] = {{"floor", BM_Floor},
                        {"ours", BM_Ours},
                        {"ours: rule only", BM_RuleOnly},
                        {"per-rectangle", BM_PerRectangle},
                        {"gdk-helper", BM_GdkHelper}};
    // The benchmarks keep the address of `m`, which stays valid because it refers to an element of
    // the static kMasks.
    for (const MaskCase& m : kMasks)
        for (const Way& w : ways)
            benchmark::RegisterBenchmark((std::string(m.name) + "/" + w.name).c_str(), w.fn, &m)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.02)
                ->Repetitions(21);

    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\n%-9s %-16s %10s %10s %10s %8s %8s %8s\n", "mask", "way", "median us", "min us",
                "max us", "x floor", "min x", "max x");
    for (const MaskCase& m : kMasks) {
        const Stats floor = Summarise(collector.times[std::string(m.name) + "/floor"]);
        // Without floor times, for instance when a command-line filter left them out, there is
        // nothing to divide by.
        if (floor.median <= 0) continue;
        std::map<std::string, Stats> by;
        for (const Way& w : ways) {
            const Stats s = Summarise(collector.times[std::string(m.name) + "/" + w.name]);
            by[w.name] = s;
            // Minimum and maximum are also divided by the floor's median, so the three ratios
            // share one denominator.
            std::printf("%-9s %-16s %10.1f %10.1f %10.1f %8.2f %8.2f %8.2f\n", m.name, w.name,
                        s.median, s.min, s.max, s.median / floor.median, s.min / floor.median,
                        s.max / floor.median);
        }
        const double ours = by["ours"].median;
        std::printf("%-9s ours: %.2fx the floor (target <= 1.5x); %.1fx faster than per-rectangle "
                    "(target >= 5x); %.1fx faster than the gdk helper\n",
                    m.name, ours / floor.median, by["per-rectangle"].median / ours,
                    by["gdk-helper"].median / ours);
    }
    benchmark::Shutdown();
    return 0;
}
