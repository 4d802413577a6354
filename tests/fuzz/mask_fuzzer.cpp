// Fuzz target for rt::ComputeMaskRuns: arbitrary mask bytes, window size and
// cut colour, checked against a plain pixel-by-pixel reading of the same
// bytes.
//
// Input: a 13-byte parameter block, then the mask file.
//   byte 0      flags: bit 0 set = window size from bytes 5..12, else the
//               size the file's header claims; bits 1..2 = colour source:
//               0 black, 1 bytes 1..4, 2 the first stored pixel's colour
//               (bytes 1..4 give its unused top byte), 3 bytes 1..4
//   bytes 1..4  colour, little-endian 0x00BBGGRR (top byte is noise)
//   bytes 5..8  window width, little-endian signed
//   bytes 9..12 window height, little-endian signed
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mask.h"

namespace {

constexpr std::size_t kParams = 13;

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }

[[noreturn]] void Fail(const char* what, const rt::MaskResult& r) {
    std::fprintf(stderr, "mask rule fault: %s (error \"%s\", %zu runs)\n", what, r.error.c_str(),
                 r.runs.size());
    std::abort();
}

// What the header says, read with 64-bit arithmetic so that no field can
// overflow a computation.
struct Header {
    bool present = false;  // at least a file header and a 40-byte info header
    bool signature = false;
    std::uint32_t dataOffset = 0, infoSize = 0;
    std::int32_t width = 0, height = 0;
    std::uint32_t planes = 0, bits = 0, compression = 0;
};

Header ReadHeader(const std::vector<std::uint8_t>& f) {
    Header h;
    if (f.size() < 54) return h;
    h.present = true;
    h.signature = f[0] == 'B' && f[1] == 'M';
    h.dataOffset = Le32(&f[10]);
    h.infoSize = Le32(&f[14]);
    h.width = std::int32_t(Le32(&f[18]));
    h.height = std::int32_t(Le32(&f[22]));
    h.planes = Le16(&f[26]);
    h.bits = Le16(&f[28]);
    h.compression = Le32(&f[30]);
    return h;
}

// The row length in bytes, rows padded to 4 bytes.
std::uint64_t Stride(std::int32_t width) { return (std::uint64_t(width) * 3 + 3) / 4 * 4; }

// True when the pixel rows of a width x height mask lie inside the file.
bool PixelsFit(const Header& h, std::size_t size, std::int32_t width, std::int32_t height) {
    if (h.dataOffset > size) return false;
    // Both factors are below 2^33 and 2^31, so the product fits.
    return Stride(width) * std::uint64_t(height) <= size - h.dataOffset;
}

// The runs, one pixel at a time, top row first.
std::vector<rt::MaskRun> Reference(const std::vector<std::uint8_t>& f, const Header& h,
                                   std::uint32_t colour) {
    const std::uint8_t cb = std::uint8_t(colour >> 16), cg = std::uint8_t(colour >> 8),
                       cr = std::uint8_t(colour);
    std::vector<rt::MaskRun> runs;
    const std::uint64_t stride = Stride(h.width);
    for (std::int32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = f.data() + h.dataOffset + std::uint64_t(h.height - 1 - y) * stride;
        std::int32_t start = -1;
        for (std::int32_t x = 0; x <= h.width; ++x) {
            const bool kept = x < h.width && !(row[3 * x] == cb && row[3 * x + 1] == cg &&
                                               row[3 * x + 2] == cr);
            if (kept && start < 0) start = x;
            if (!kept && start >= 0) {
                runs.push_back({y, start, x});
                start = -1;
            }
        }
    }
    return runs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kParams) return 0;
    const std::uint8_t flags = data[0];
    const std::uint32_t paramColour = Le32(data + 1);
    // An exact-size copy, so a read past either end of the file is caught.
    const std::vector<std::uint8_t> file(data + kParams, data + size);
    const Header h = ReadHeader(file);

    std::int32_t width = h.width, height = h.height;
    if (flags & 1) {
        width = std::int32_t(Le32(data + 5));
        height = std::int32_t(Le32(data + 9));
    }
    std::uint32_t colour = 0;
    switch ((flags >> 1) & 3) {
    case 0: break;
    case 2:
        colour = paramColour & 0xff000000u;
        if (h.present && h.dataOffset <= file.size() && file.size() - h.dataOffset >= 3) {
            const std::uint8_t* px = file.data() + h.dataOffset;
            colour |= std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2];
        }
        break;
    default: colour = paramColour; break;
    }

    const rt::MaskResult r = rt::ComputeMaskRuns(file, width, height, colour);

    // Would any reader of uncompressed 24-bit bottom-up BMPs take this file
    // as a mask of this size?
    const bool usable = h.present && h.signature && h.planes == 1 && h.bits == 24 &&
                        h.compression == 0 && width > 0 && height > 0 && h.width == width &&
                        h.height == height && h.infoSize >= 40 &&
                        std::uint64_t(h.infoSize) + 14 <= h.dataOffset &&
                        PixelsFit(h, file.size(), width, height);

    if (!r.ok()) {
        if (!r.runs.empty()) Fail("a refused mask came with runs", r);
        if (r.error.find('\n') != std::string::npos) Fail("the diagnostic is not one line", r);
        if (usable) Fail("a well-formed mask of the window's size was refused", r);
        return 0;
    }
    if (!usable) Fail("a malformed or wrongly sized mask was accepted", r);
    if (r.runs != Reference(file, h, colour)) Fail("the runs differ from a plain reading", r);
    return 0;
}
