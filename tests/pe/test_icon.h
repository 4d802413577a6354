// Icon files made by the tests, and writing them out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace test_icon {

// A 64 x 64, 32-bit icon file whose pixels follow the seed; alpha is 0 on a
// checkerboard of 8 x 8 squares and 255 elsewhere, the AND mask set to match.
inline std::vector<std::uint8_t> Make(std::uint8_t seed) {
    std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0, 64, 64, 0, 0, 0, 0, 32, 0, 0x28, 0x42, 0, 0, 22, 0, 0, 0};
    const std::uint8_t header[40] = {40, 0, 0, 0, 64, 0, 0, 0, 128, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0,
                                     0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ico.insert(ico.end(), std::begin(header), std::end(header));
    std::vector<std::uint8_t> mask(512, 0);
    for (int y = 0; y < 64; ++y) {  // bottom row first
        for (int x = 0; x < 64; ++x) {
            const bool clear = ((x / 8) + (y / 8)) % 2 == 0;
            ico.push_back(static_cast<std::uint8_t>(x * 4 + seed));
            ico.push_back(static_cast<std::uint8_t>(y * 4 + seed));
            ico.push_back(static_cast<std::uint8_t>(seed * 7 + x + 2 * y));
            ico.push_back(clear ? 0 : 255);
            if (clear) mask[y * 8 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    ico.insert(ico.end(), mask.begin(), mask.end());
    return ico;
}

inline bool Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

}  // namespace test_icon
