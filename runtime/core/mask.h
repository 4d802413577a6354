// The mask rule: which pixels of a window a shape mask keeps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rt {

// A horizontal run of kept pixels on row y: x0 <= x < x1.
struct MaskRun {
    std::int32_t y;
    std::int32_t x0;
    std::int32_t x1;

    friend bool operator==(const MaskRun&, const MaskRun&) = default;
};

struct MaskResult {
    std::vector<MaskRun> runs;  // sorted by y (top row first), then x
    std::string error;          // non-empty: the mask was refused

    bool ok() const { return error.empty(); }
};

// Reads `bmp`, an uncompressed 24-bit BMP that must measure exactly
// width x height, and returns the runs of pixels whose colour differs from
// `cutColour` (0x00BBGGRR). The first stored row is the bottom row.
// Malformed input is refused with a one-line reason; nothing is read out of
// bounds.
MaskResult ComputeMaskRuns(std::span<const std::uint8_t> bmp, std::int32_t width,
                           std::int32_t height, std::uint32_t cutColour);

}  // namespace rt
