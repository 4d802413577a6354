// Writers for the picture files the launcher embeds, and PNG previews.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace artwork {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int32_t kPpm72 = 2834;  // 72 dpi
inline constexpr std::int32_t kPpm96 = 3779;  // 96 dpi

// Uncompressed 24-bit BMP, bottom row first, no palette. Width * 3 must be a
// multiple of 4 so rows need no padding.
Bytes EncodeBmp(const Image& img, std::int32_t pixelsPerMetre);

// Baseline JFIF 1.1 at 96 dpi; chroma 2x2 subsampled or full.
Bytes EncodeJpeg(const Image& img, bool subsample420, int quality);

// One 64x64 32-bit image; alpha must be 0 or 255.
struct Bgra {
    std::uint8_t b, g, r, a;
};
Bytes EncodeIco64(const std::vector<Bgra>& topDown);

void WriteFile(const std::string& path, const Bytes& bytes);
void WritePng(const std::string& path, const Image& img);

}  // namespace artwork
