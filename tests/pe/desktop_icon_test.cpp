// The Linux desktop icon: the start window's icon file made into a PNG by
// the build's converter.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "pe_reader.h"
#include "test_icon.h"

namespace {

// The PNG shows the icon's 64 x 64 image top row first: where the icon's
// alpha is 255 the colour is the icon's, where it is 0 the PNG is clear.
void ExpectPngShowsIcon(const std::filesystem::path& png, const pe::Bytes& ico) {
    // A failed ASSERT here ends only this helper, so callers keep it as their last check.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS) << png;
    ASSERT_EQ(cairo_image_surface_get_width(surface), 64);
    ASSERT_EQ(cairo_image_surface_get_height(surface), 64);
    // An ICO file opens with a 6-byte header and one 16-byte directory entry, 22 bytes together.
    // The image is a 40-byte bitmap header, 64 * 64 * 4 = 16384 colour bytes and a 64 * 8 =
    // 512-byte mask, 16936 in all. The exact size also keeps the pixel reads below within the
    // file.
    ASSERT_EQ(ico.size(), 22u + 16936u);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Icon rows are stored bottom-up: y = 0 reads stored row 63, which starts at 62 + 63 *
            // 256 = 16190.
            const std::uint8_t* bgra = ico.data() + 22 + 40 + ((63 - y) * 64 + x) * 4;
            // Cairo's pixels are premultiplied, so this plain packing is right only for alpha 0
            // and 255.
            const std::uint32_t want =
                bgra[3] == 0 ? 0 : std::uint32_t{bgra[3]} << 24 | bgra[2] << 16 | bgra[1] << 8 | bgra[0];
            const std::uint32_t got = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
            // The counter moves only on a mismatch; the first five are named and the rest just
            // counted.
            if (got != want && wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels differ";
    cairo_surface_destroy(surface);
}

// Returns the shell's status, 0 on success. The quotes let paths hold spaces.
int Convert(const std::filesystem::path& ico, const std::filesystem::path& png) {
    const std::string command = std::string("\"") + VELLMOOR_ICO_TO_PNG + "\" \"" + ico.string() + "\" \"" +
                                png.string() + "\" 2>/dev/null";
    return std::system(command.c_str());
}

// Emptied first, so that a PNG left by an earlier run cannot satisfy a test.
std::filesystem::path WorkDir(const char* name) {
    const auto dir = std::filesystem::path(VELLMOOR_TEST_WORK_DIR) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(DesktopIcon, BuiltPngIsTheStartIcon) {
    ExpectPngShowsIcon(VELLMOOR_ICON_PNG, pe::ReadFile(VELLMOOR_START_ICON_FILE));
}

TEST(DesktopIcon, ConverterKeepsRowsColoursAndTransparency) {
    const auto dir = WorkDir("ico_to_png");
    const pe::Bytes ico = test_icon::Make(42);
    ASSERT_TRUE(test_icon::Write(dir / "in.ico", ico));
    ASSERT_EQ(Convert(dir / "in.ico", dir / "out.png"), 0);
    ExpectPngShowsIcon(dir / "out.png", ico);
}

TEST(DesktopIcon, ConverterRefusesWhatIsNotA32BitIcon) {
    const auto dir = WorkDir("ico_to_png_bad");
    const pe::Bytes good = test_icon::Make(3);
    // Both headers stay whole, but only 100 of the 16384 colour bytes remain.
    pe::Bytes truncated(good.begin(), good.begin() + 22 + 40 + 100);
    pe::Bytes bits24 = good;
    bits24[22 + 14] = 24;
    pe::Bytes pastEnd = good;
    // Raising the offset from 22 to 255 makes a 16936-byte image end at 17191, past the file's
    // 16958 bytes.
    pastEnd[18] = 0xff;  // image offset beyond the file
    const struct {
        const char* name;
        pe::Bytes bytes;
    } cases[] = {
        {"zeros", pe::Bytes(good.size(), 0)},
        {"truncated", truncated},
        {"24-bit image", bits24},
        {"image past the end", pastEnd},
    };
    for (const auto& c : cases) {
        // Each case has a PNG name of its own, so a file found below came from that case.
        const auto png = dir / (std::string(c.name) + ".png");
        ASSERT_TRUE(test_icon::Write(dir / "in.ico", c.bytes));
        EXPECT_NE(Convert(dir / "in.ico", png), 0) << c.name;
        EXPECT_FALSE(std::filesystem::exists(png)) << c.name;
    }
}

}  // namespace
