// The mask rule on small hand-made BMPs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mask.h"

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// A 24-bit bottom-up BMP from rows given top row first.
std::vector<std::uint8_t> Bmp(const std::vector<std::vector<Rgb>>& rows) {
    const int h = int(rows.size()), w = int(rows[0].size());
    const int stride = (w * 3 + 3) & ~3;
    std::vector<std::uint8_t> f(54 + stride * h, 0);
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&](int at, std::uint16_t v) { std::memcpy(&f[at], &v, 2); };
    f[0] = 'B'; f[1] = 'M';
    put32(2, std::uint32_t(f.size())); put32(10, 54); put32(14, 40);
    put32(18, w); put32(22, h); put16(26, 1); put16(28, 24); put32(34, stride * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &f[54 + (h - 1 - y) * stride + 3 * x];
            p[0] = rows[y][x].b; p[1] = rows[y][x].g; p[2] = rows[y][x].r;
        }
    return f;
}

constexpr Rgb K{0, 0, 0}, W{255, 255, 255};

}  // namespace

TEST(MaskRule, OnlyPureBlackIsCutAndEveryPieceStays) {
    // Row 0: near-black shades stay. Row 1: a single kept pixel between cut
    // ones. Row 2: nothing kept. Row 3: kept at both edges. Width 5 exercises
    // row padding.
    auto bmp = Bmp({
        {{1, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, K},
        {K, K, W, K, K},
        {K, K, K, K, K},
        {W, K, K, K, W},
    });
    auto r = rt::ComputeMaskRuns(bmp, 5, 4, 0);
    ASSERT_TRUE(r.ok()) << r.error;
    const std::vector<rt::MaskRun> expected = {{0, 0, 4}, {1, 2, 3}, {3, 0, 1}, {3, 4, 5}};
    EXPECT_EQ(r.runs, expected);
}

TEST(MaskRule, RowsAreReadBottomUpAsStored) {
    auto bmp = Bmp({{W, K, K, K}, {K, K, K, W}});
    auto r = rt::ComputeMaskRuns(bmp, 4, 2, 0);
    ASSERT_TRUE(r.ok());
    // Read upside down, the top row would be kept at x 3 instead of x 0.
    EXPECT_EQ(r.runs, (std::vector<rt::MaskRun>{{0, 0, 1}, {1, 3, 4}}));
}

TEST(MaskRule, OtherCutColoursMatchAllThreeChannels) {
    auto bmp = Bmp({{{10, 20, 30}, {10, 20, 31}, {30, 20, 10}}});
    auto r = rt::ComputeMaskRuns(bmp, 3, 1, 0x1e140a);  // 0x00BBGGRR for (10, 20, 30)
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.runs, (std::vector<rt::MaskRun>{{0, 1, 3}}));
}

TEST(MaskRule, RefusesMalformedMasks) {
    const auto good = Bmp({{W, K, W}, {K, W, K}});
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        int w, h;
    };
    auto set32 = [](int at, std::uint32_t v) {
        return [=](std::vector<std::uint8_t>& f) { std::memcpy(&f[at], &v, 4); };
    };
    auto set16 = [](int at, std::uint16_t v) {
        return [=](std::vector<std::uint8_t>& f) { std::memcpy(&f[at], &v, 2); };
    };
    const Case cases[] = {
        {"empty", [](auto& f) { f.clear(); }, 3, 2},
        {"header only", [](auto& f) { f.resize(54); }, 3, 2},
        {"one byte short", [](auto& f) { f.pop_back(); }, 3, 2},
        {"no signature", [](auto& f) { f[0] = 'X'; }, 3, 2},
        {"32 bits", set16(28, 32), 3, 2},
        {"8 bits", set16(28, 8), 3, 2},
        {"compressed", set32(30, 1), 3, 2},
        {"two planes", set16(26, 2), 3, 2},
        {"wrong width", [](auto&) {}, 4, 2},
        {"wrong height", [](auto&) {}, 3, 3},
        {"negative height", set32(22, std::uint32_t(-2)), 3, 2},
        {"most negative height", set32(22, 0x80000000u), 3, 2},
        {"offset past the end", set32(10, 0xfffffff0u), 3, 2},
        {"offset into the header", set32(10, 20), 3, 2},
        {"huge header size", set32(14, 0x7fffffffu), 3, 2},
        {"tiny header size", set32(14, 12), 3, 2},
        {"window without area", [](auto&) {}, 0, 2},
    };
    for (const Case& c : cases) {
        auto f = good;
        c.damage(f);
        auto r = rt::ComputeMaskRuns(f, c.w, c.h, 0);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_TRUE(r.runs.empty()) << c.name;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name;
    }
    EXPECT_TRUE(rt::ComputeMaskRuns(good, 3, 2, 0).ok());
}

namespace {

// The rule pixel by pixel, as the oracle for the scanner's wide steps.
std::vector<rt::MaskRun> ReferenceRuns(const std::vector<std::vector<Rgb>>& rows, Rgb cut) {
    std::vector<rt::MaskRun> runs;
    for (int y = 0; y < int(rows.size()); ++y) {
        const auto& row = rows[y];
        for (int x = 0; x < int(row.size());) {
            auto isCut = [&](int i) {
                return row[i].r == cut.r && row[i].g == cut.g && row[i].b == cut.b;
            };
            if (isCut(x)) { ++x; continue; }
            const int start = x;
            while (x < int(row.size()) && !isCut(x)) ++x;
            runs.push_back({y, start, x});
        }
    }
    return runs;
}

}  // namespace

TEST(MaskRule, WideRowsMatchThePixelByPixelRule) {
    // Rows of every width around the scanner's 16- and 64-pixel steps, made
    // of runs of random lengths, some long, so that run ends fall at every
    // offset; kept runs carry pixels that share one or two bytes with the
    // cut colour, and a few rows are all cut or all kept.
    std::uint32_t seed = 12345;
    auto rnd = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const Rgb cuts[] = {K, {10, 20, 30}};
    for (const Rgb cut : cuts) {
        const std::uint32_t cutColour = cut.r | cut.g << 8 | std::uint32_t(cut.b) << 16;
        const Rgb lookalikes[] = {{cut.r, cut.g, std::uint8_t(cut.b + 1)},
                                  {std::uint8_t(cut.r + 1), cut.g, cut.b},
                                  {cut.r, std::uint8_t(cut.g + 7), std::uint8_t(cut.b + 7)},
                                  W};
        for (int width = 1; width <= 200; ++width) {
            std::vector<std::vector<Rgb>> rows;
            for (int y = 0; y < 6; ++y) {
                std::vector<Rgb> row;
                const int kind = int(rnd(8));  // 0: all cut, 1: all kept, else runs
                bool kept = rnd(2);
                while (int(row.size()) < width) {
                    const int len = int(rnd(4) == 0 ? 1 + rnd(130) : 1 + rnd(6));
                    for (int i = 0; i < len && int(row.size()) < width; ++i) {
                        const bool k = kind == 1 || (kind != 0 && kept);
                        row.push_back(!k ? cut : rnd(10) == 0 ? lookalikes[rnd(4)] : W);
                    }
                    kept = !kept;
                }
                rows.push_back(row);
            }
            auto r = rt::ComputeMaskRuns(Bmp(rows), width, int(rows.size()), cutColour);
            ASSERT_TRUE(r.ok()) << r.error;
            ASSERT_EQ(r.runs, ReferenceRuns(rows, cut)) << "width " << width << ", cut colour "
                                                        << cutColour;
        }
    }
}
