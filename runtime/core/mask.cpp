#include "mask.h"

#include <cstring>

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
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    const std::size_t need = stride * std::size_t(height);
    if (dataOffset < kFileHeader + infoSize || dataOffset > bmp.size() ||
        bmp.size() - dataOffset < need)
        return Refuse("mask pixel data is truncated or misplaced (offset " +
                      std::to_string(dataOffset) + ", " + std::to_string(bmp.size()) + " bytes)");

    const std::uint8_t cr = cutColour & 0xff, cg = (cutColour >> 8) & 0xff,
                       cb = (cutColour >> 16) & 0xff;
    MaskResult result;
    const std::uint8_t* pixels = p + dataOffset;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + std::size_t(height - 1 - y) * stride;
        std::int32_t x = 0;
        while (x < width) {
            // Skip cut pixels, then take the run of kept ones.
            while (x < width && row[3 * x] == cb && row[3 * x + 1] == cg && row[3 * x + 2] == cr)
                ++x;
            if (x == width) break;
            const std::int32_t start = x;
            while (x < width && !(row[3 * x] == cb && row[3 * x + 1] == cg && row[3 * x + 2] == cr))
                ++x;
            result.runs.push_back({y, start, x});
        }
    }
    return result;
}

}  // namespace rt
