// Writes the image of a one-image, 32-bit icon file as a PNG of the same
// size, for the desktop's icon theme.
//   vellmoor-ico-to-png <in.ico> <out.png>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads a little-endian number by going from the highest byte down: the bytes 16 00 (hex) give
// 0x0016 = 22. It checks no bounds, so callers test the size first.
std::uint32_t Read(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

int Fail(const char* path, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", path, why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <in.ico> <out.png>\n", argv[0]);
        return 2;
    }
    const char* in = argv[1];
    std::ifstream file(in, std::ios::binary);
    if (!file) return Fail(in, "cannot open");
    const std::vector<std::uint8_t> ico(std::istreambuf_iterator<char>(file), {});

    if (ico.size() < 22 || Read(ico, 0, 2) != 0 || Read(ico, 2, 2) != 1 || Read(ico, 4, 2) < 1) {
        return Fail(in, "not an icon file");
    }
    const std::size_t size = Read(ico, 14, 4);
    const std::size_t offset = Read(ico, 18, 4);
    // At least 40 bytes are required so that the header fields read next lie inside the image.
    if (offset > ico.size() || size > ico.size() - offset || size < 40) return Fail(in, "image outside the file");
    const std::size_t image = offset;
    const std::uint32_t width = Read(ico, image + 4, 4);
    // An image of 32 rows states 64 here.
    const std::uint32_t height = Read(ico, image + 8, 4) / 2;  // colour rows, then mask rows
    if (Read(ico, image, 4) != 40 || Read(ico, image + 14, 2) != 32 || Read(ico, image + 16, 4) != 0) {
        return Fail(in, "image is not an uncompressed 32-bit bitmap");
    }
    // A 16 by 16 image needs 40 + 16 * 16 * 4 = 1064 bytes. The mask rows are neither counted nor
    // read.
    if (width == 0 || height == 0 || width > 256 || height > 256 || 40 + std::size_t{width} * height * 4 > size) {
        return Fail(in, "image size does not fit its data");
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Icon rows run bottom row first; cairo wants premultiplied native-endian ARGB.
        const std::uint8_t* src = ico.data() + image + 40 + std::size_t{height - 1 - y} * width * 4;
        // The step between rows is the stride cairo reports, not one worked out from the width.
        auto* dst = reinterpret_cast<std::uint32_t*>(pixels + std::size_t(y) * stride);
        for (std::uint32_t x = 0; x < width; ++x, src += 4) {
            const std::uint32_t a = src[3];
            // Adding 127 rounds to the nearest value: c = 200 with a = 128 gives 25727 / 255 =
            // 100. Alpha 255 keeps c as it is, and alpha 0 gives 0.
            const auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            dst[x] = a << 24 | pre(src[2]) << 16 | pre(src[1]) << 8 | pre(src[0]);
        }
    }
    // Tells cairo that the pixels were changed directly, so that it does not go on using cached
    // content.
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    // Freed before the status is tested, so that success and failure both release it.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) return Fail(argv[2], cairo_status_to_string(status));
    return 0;
}
