/*
 * Turns finished pictures into file bytes and puts them on disk. The encoders build a whole file
 * in memory as a byte vector and WriteFile saves such a vector, so nothing is written until
 * encoding has finished. BMP and icon output share the little-endian Put helpers and one info
 * header, while JPEG goes through libjpeg and PNG through cairo, which writes its file itself.
 */
#include "files.h"

#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace artwork {
namespace {

// Low byte first whatever the host's byte order, as BMP and ICO require: 0x1234 goes out as 34 12.
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, std::uint16_t(v));
    Put16(b, std::uint16_t(v >> 16));
}

// The 40-byte header that a BMP and an icon's image have in common. A positive h declares the rows
// bottom up, which is why both callers walk y downwards.
void PutInfoHeader(Bytes& b, std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t imageSize,
                   std::int32_t ppm) {
    Put32(b, 40);
    Put32(b, std::uint32_t(w));
    Put32(b, std::uint32_t(h));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, 0);  // no compression
    Put32(b, imageSize);
    Put32(b, std::uint32_t(ppm));
    Put32(b, std::uint32_t(ppm));
    Put32(b, 0);  // colours used
    Put32(b, 0);  // colours important
}

}  // namespace

Bytes EncodeBmp(const Image& img, std::int32_t ppm) {
    // As 3 and 4 share no factor, this holds only for widths divisible by 4: 180 gives rows of 540
    // bytes and passes, 15 gives 45 and fails.
    Require(img.w * 3 % 4 == 0, "BMP width needs row padding");
    const std::uint32_t imageSize = std::uint32_t(img.w) * img.h * 3;
    Bytes b;
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // first pixel.
    b.reserve(54 + imageSize);
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + imageSize);
    Put32(b, 0);
    Put32(b, 54);
    PutInfoHeader(b, img.w, img.h, 24, imageSize, ppm);
    for (int y = img.h - 1; y >= 0; --y)
        for (int x = 0; x < img.w; ++x) {
            const Rgb c = img.at(x, y);
            b.push_back(c.b);
            b.push_back(c.g);
            b.push_back(c.r);
        }
    return b;
}

Bytes EncodeJpeg(const Image& img, bool subsample420, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With out null, libjpeg allocates and grows the buffer itself; it belongs to the caller
    // afterwards, hence the std::free at the end.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(img.w);
    cinfo.image_height = JDIMENSION(img.h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that comes first; the settings below must follow,
    // or this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = 96;
    cinfo.Y_density = 96;
    // Factors are relative: luma 2x2 against chroma 1x1 stores one chroma sample for four pixels,
    // while 1x1 throughout keeps full chroma.
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = subsample420 ? 2 : 1;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(img.w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < img.w; ++x) {
            const Rgb c = img.at(x, int(cinfo.next_scanline));
            row[3 * x] = c.r;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.b;
        }
        JSAMPROW rows[1] = {row.data()};
        // This call advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Finishing flushes the last bytes and settles out and outSize, so the copy has to sit between
    // that call and the free.
    Bytes b(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return b;
}

Bytes EncodeIco64(const std::vector<Bgra>& px) {
    constexpr int kSide = 64;
    Require(px.size() == kSide * kSide, "icon must be 64x64");
    // 40 header + 16384 colour + 512 mask = 16936 bytes. A mask row is 8 bytes, already a multiple
    // of 4, so it needs no padding.
    constexpr std::uint32_t kImageBytes = 40 + kSide * kSide * 4 + kSide * kSide / 8;
    Bytes b;
    Put16(b, 0);  // reserved
    Put16(b, 1);  // icon
    Put16(b, 1);  // one image
    b.push_back(kSide);
    b.push_back(kSide);
    b.push_back(0);  // colour count
    b.push_back(0);  // reserved
    Put16(b, 0);     // planes
    Put16(b, 32);    // bits per pixel
    Put32(b, kImageBytes);
    // The image starts after the 6-byte directory and its single 16-byte entry.
    Put32(b, 22);
    // The height is doubled to 128 because the format counts the mask's rows as well as the colour
    // rows.
    PutInfoHeader(b, kSide, 2 * kSide, 32, kSide * kSide * 4, 0);
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; ++x) {
            const Bgra& p = px[std::size_t(y) * kSide + x];
            Require(p.a == 0 || p.a == 255, "icon alpha must be 0 or 255");
            b.insert(b.end(), {p.b, p.g, p.r, p.a});
        }
    // AND mask: one bit a pixel, most significant first; set where transparent.
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; x += 8) {
            std::uint8_t bits = 0;
            for (int i = 0; i < 8; ++i)
                if (px[std::size_t(y) * kSide + x + i].a == 0) bits |= std::uint8_t(0x80 >> i);
            b.push_back(bits);
        }
    Require(b.size() == 22 + kImageBytes, "icon size");
    return b;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr, "cannot write " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // so that an error in the final flush counts too.
    Require(std::fclose(f) == 0 && ok, "cannot write " + path);
}

void WritePng(const std::string& path, const Image& img) {
    cairo_surface_t* s = ToSurface(img);
    const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    // Released before the status is checked, so a failed write does not leak the surface.
    cairo_surface_destroy(s);
    Require(st == CAIRO_STATUS_SUCCESS, "cannot write " + path);
}

}  // namespace artwork
