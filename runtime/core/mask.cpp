#include "mask.h"

#include <cstring>

#if defined(__SSE2__) && !defined(RT_MASK_PORTABLE)
#include <emmintrin.h>
#endif

namespace rt {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

MaskResult Refuse(std::string why) { return MaskResult{{}, std::move(why)}; }

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kMinInfoHeader = 40;

// Rows are scanned 16 pixels (48 bytes) at a time. A chunk of only cut or
// only kept pixels is passed with one test; only a chunk where a run starts
// or ends, or with a kept pixel that shares a byte with the cut colour, is
// examined pixel by pixel, through a mask with bit 3i set for cut pixel i.
constexpr std::int32_t kChunkPixels = 16;
constexpr std::size_t kChunkBytes = 3 * kChunkPixels;
constexpr std::uint64_t kPixelBits = 0x249249249249;  // bit 3i for i < 16

// The cut colour's blue, green, red bytes repeated over one chunk.
struct Pattern {
    alignas(16) std::uint8_t bytes[kChunkBytes];
};

Pattern MakePattern(std::uint32_t cutColour) {
    Pattern k;
    for (std::size_t i = 0; i < kChunkBytes; i += 3) {
        k.bytes[i] = std::uint8_t(cutColour >> 16);
        k.bytes[i + 1] = std::uint8_t(cutColour >> 8);
        k.bytes[i + 2] = std::uint8_t(cutColour);
    }
    return k;
}

bool IsCut(const std::uint8_t* px, const Pattern& k) {
    return px[0] == k.bytes[0] && px[1] == k.bytes[1] && px[2] == k.bytes[2];
}

#if defined(__SSE2__) && !defined(RT_MASK_PORTABLE)
// A chunk's bytes XOR the pattern: a cut pixel is three zero bytes. With a
// black cut colour (kBlack) the bytes are taken as they are.
template <bool kBlack>
struct Chunk {
    __m128i v[3];
    Chunk(const std::uint8_t* p, const Pattern& k) {
        for (int i = 0; i < 3; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i);
            if (!kBlack)
                v[i] = _mm_xor_si128(
                    v[i], _mm_load_si128(reinterpret_cast<const __m128i*>(k.bytes) + i));
        }
    }
    __m128i Any() const { return _mm_or_si128(_mm_or_si128(v[0], v[1]), v[2]); }
    __m128i Least() const { return _mm_min_epu8(_mm_min_epu8(v[0], v[1]), v[2]); }
    static bool AllZero(__m128i a) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xffff;
    }
    static bool NoZero(__m128i a) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0;
    }
    bool AllCut() const { return AllZero(Any()); }
    // No byte matches the cut colour's, so no pixel is cut.
    bool NoneCut() const { return NoZero(Least()); }
    // The same tests over four chunks from p.
    static bool AllCut(const std::uint8_t* p, const Pattern& k) {
        const Chunk a(p, k), b(p + kChunkBytes, k), c(p + 2 * kChunkBytes, k),
            d(p + 3 * kChunkBytes, k);
        return AllZero(
            _mm_or_si128(_mm_or_si128(a.Any(), b.Any()), _mm_or_si128(c.Any(), d.Any())));
    }
    static bool NoneCut(const std::uint8_t* p, const Pattern& k) {
        const Chunk a(p, k), b(p + kChunkBytes, k), c(p + 2 * kChunkBytes, k),
            d(p + 3 * kChunkBytes, k);
        return NoZero(
            _mm_min_epu8(_mm_min_epu8(a.Least(), b.Least()), _mm_min_epu8(c.Least(), d.Least())));
    }
    // Bit j set when byte j matches.
    std::uint64_t MatchingBytes() const {
        std::uint64_t m = 0;
        for (int i = 0; i < 3; ++i)
            m |= std::uint64_t(unsigned(
                     _mm_movemask_epi8(_mm_cmpeq_epi8(v[i], _mm_setzero_si128()))))
                 << (16 * i);
        return m;
    }
};
#else
// The same chunk as six words, for targets without SSE2.
template <bool kBlack>
struct Chunk {
    std::uint64_t w[6];
    Chunk(const std::uint8_t* p, const Pattern& k) {
        std::memcpy(w, p, sizeof w);
        if (!kBlack) {
            std::uint64_t pattern[6];
            std::memcpy(pattern, k.bytes, sizeof pattern);
            for (int i = 0; i < 6; ++i) w[i] ^= pattern[i];
        }
    }
    bool AllCut() const { return (w[0] | w[1] | w[2] | w[3] | w[4] | w[5]) == 0; }
    // No zero byte in any word.
    bool NoneCut() const {
        constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
        std::uint64_t zero = 0;
        for (std::uint64_t x : w) zero |= (x - ones) & ~x & highs;
        return zero == 0;
    }
    static bool AllCut(const std::uint8_t* p, const Pattern& k) {
        for (std::size_t i = 0; i < 4; ++i)
            if (!Chunk(p + i * kChunkBytes, k).AllCut()) return false;
        return true;
    }
    static bool NoneCut(const std::uint8_t* p, const Pattern& k) {
        for (std::size_t i = 0; i < 4; ++i)
            if (!Chunk(p + i * kChunkBytes, k).NoneCut()) return false;
        return true;
    }
    std::uint64_t MatchingBytes() const {
        std::uint8_t b[kChunkBytes];
        std::memcpy(b, w, sizeof b);
        std::uint64_t m = 0;
        for (std::size_t i = 0; i < kChunkBytes; ++i)
            if (b[i] == 0) m |= std::uint64_t(1) << i;
        return m;
    }
};
#endif

// Appends the runs of kept pixels of one stored row as window row y.
template <bool kBlack>
void ScanRow(const std::uint8_t* row, std::int32_t width, std::int32_t y, const Pattern& k,
             std::vector<MaskRun>& runs) {
    bool inRun = false;
    std::int32_t start = 0;
    std::int32_t x = 0;
    const std::int32_t lastChunk = width - kChunkPixels;
    while (x <= lastChunk) {
        // Pass whole chunks that keep the current state, four at a time
        // while there are four.
        const std::uint8_t* at = row + 3 * std::size_t(x);
        if (inRun) {
            while (x + 3 * kChunkPixels <= lastChunk && Chunk<kBlack>::NoneCut(at, k)) {
                x += 4 * kChunkPixels;
                at += 4 * kChunkBytes;
            }
            while (x <= lastChunk && Chunk<kBlack>(at, k).NoneCut()) {
                x += kChunkPixels;
                at += kChunkBytes;
            }
        } else {
            while (x + 3 * kChunkPixels <= lastChunk && Chunk<kBlack>::AllCut(at, k)) {
                x += 4 * kChunkPixels;
                at += 4 * kChunkBytes;
            }
            while (x <= lastChunk && Chunk<kBlack>(at, k).AllCut()) {
                x += kChunkPixels;
                at += kChunkBytes;
            }
        }
        if (x > lastChunk) break;
        const std::uint64_t m = Chunk<kBlack>(at, k).MatchingBytes();
        const std::uint64_t cut = m & m >> 1 & m >> 2 & kPixelBits;
        // A pixel where the state flips differs from the one before it.
        std::uint64_t flips = (cut ^ (cut << 3 | (inRun ? 0 : 1))) & kPixelBits;
        while (flips) {
            const std::int32_t at = x + __builtin_ctzll(flips) / 3;
            flips &= flips - 1;
            if (inRun)
                runs.push_back({y, start, at});
            else
                start = at;
            inRun = !inRun;
        }
        x += kChunkPixels;
    }
    for (; x < width; ++x) {
        const bool cut = IsCut(row + 3 * std::size_t(x), k);
        if (inRun && cut) runs.push_back({y, start, x});
        if (!inRun && !cut) start = x;
        inRun = !cut;
    }
    if (inRun) runs.push_back({y, start, width});
}

}  // namespace

MaskResult ComputeMaskRuns(std::span<const std::uint8_t> bmp, std::int32_t width,
                           std::int32_t height, std::uint32_t cutColour) {
    if (width <= 0 || height <= 0) return Refuse("window has no area");
    if (bmp.size() < kFileHeader + kMinInfoHeader)
        return Refuse("mask is not a BMP (" + std::to_string(bmp.size()) + " bytes)");
    const std::uint8_t* p = bmp.data();
    if (p[0] != 'B' || p[1] != 'M') return Refuse("mask is not a BMP (no BM signature)");
    const std::uint32_t dataOffset = Le32(p + 10);
    const std::uint32_t infoSize = Le32(p + 14);
    if (infoSize < kMinInfoHeader || infoSize > bmp.size() - kFileHeader)
        return Refuse("mask has an unsupported BMP header size " + std::to_string(infoSize));
    const std::int32_t bmpWidth = static_cast<std::int32_t>(Le32(p + 18));
    const std::int32_t bmpHeight = static_cast<std::int32_t>(Le32(p + 22));
    const std::uint16_t planes = Le16(p + 26);
    const std::uint16_t bits = Le16(p + 28);
    const std::uint32_t compression = Le32(p + 30);
    if (planes != 1 || bits != 24 || compression != 0)
        return Refuse("mask is not an uncompressed 24-bit BMP (" + std::to_string(bits) +
                      " bits, compression " + std::to_string(compression) + ")");
    // A shape mask is stored bottom row first; a top-down BMP is no mask.
    if (bmpHeight <= 0)
        return Refuse("mask height " + std::to_string(bmpHeight) + " is not positive");
    if (bmpWidth != width || bmpHeight != height)
        return Refuse("mask is " + std::to_string(bmpWidth) + "x" + std::to_string(bmpHeight) +
                      ", window is " + std::to_string(width) + "x" + std::to_string(height));
    // In 64 bits even in a 32-bit build, where a huge width or height could
    // wrap the product to a size that the file seems to hold.
    const std::uint64_t stride = (std::uint64_t(width) * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t need = stride * std::uint64_t(height);
    if (dataOffset < kFileHeader + infoSize || dataOffset > bmp.size() ||
        bmp.size() - dataOffset < need)
        return Refuse("mask pixel data is truncated or misplaced (offset " +
                      std::to_string(dataOffset) + ", " + std::to_string(bmp.size()) + " bytes)");

    MaskResult result;
    const std::uint8_t* pixels = p + dataOffset;
    const Pattern cut = MakePattern(cutColour);
    const auto scan = (cutColour & 0xffffff) == 0 ? ScanRow<true> : ScanRow<false>;
    for (std::int32_t y = 0; y < height; ++y)
        scan(pixels + std::size_t(height - 1 - y) * stride, width, y, cut, result.runs);
    return result;
}

}  // namespace rt
