// The built-in pictures as the launcher embeds them: file formats, the two
// shape masks against the pictures they are cut from, and the geometry the
// windows' controls rely on. Pictures are read here by a reader of our own;
// the run time's mask rule appears only as the thing under test.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mask.h"
#include "windows/definitions.h"
#include "windows/ids.h"
#include "windows/pictures.h"

using namespace vellmoor;
namespace pic = vellmoor::pictures;

namespace {

// Channels are ints rather than bytes, so the sums, differences and offsets such as `r + 100` in
// the tests cannot wrap.
struct Rgb {
    int r, g, b;
    bool black() const { return r == 0 && g == 0 && b == 0; }
    int max() const { return std::max({r, g, b}); }
    // The plain mean of the three channels with no weighting for the eye, on a scale of 0 to 255;
    // the brightness limits in the tests are in these units.
    double luminance() const { return (r + g + b) / 3.0; }
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Put together byte by byte, lowest first, so the field need not be aligned and the host's byte
// order does not matter. The top byte is made unsigned before the shift, because a value of 0x80
// or more shifted by 24 would not fit a signed int.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// A 24-bit bottom-up BMP, read into rows top first.
struct Bitmap {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    // Row-major and without a bounds check, so callers test coordinates first. In a picture 996
    // wide, (18, 13) is element 13 * 996 + 18 = 12966.
    const Rgb& at(int x, int y) const { return px[std::size_t(y) * w + x]; }
};

// Takes the size and the pixel offset from the header without checking them; the header test below
// pins those fields. Rows are read with no padding, which holds when the width times 3 is a
// multiple of 4: 1120 gives 3360, 996 gives 2988 and 180 gives 540.
Bitmap ReadBmp(const rt::Picture& p) {
    const std::uint8_t* d = p.first;
    Bitmap b;
    b.w = int(U32(d + 18));
    b.h = int(U32(d + 22));
    const std::uint32_t offset = U32(d + 10);
    b.px.resize(std::size_t(b.w) * b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) {
            // The file's first row is the picture's bottom one, so with a height of 797 the top
            // row, y = 0, is read from file row 796. Bytes are stored blue, green, red, hence the
            // reversed indices on the next line.
            const std::uint8_t* q = d + offset + (std::size_t(b.h - 1 - y) * b.w + x) * 3;
            b.px[std::size_t(y) * b.w + x] = {q[2], q[1], q[0]};
        }
    return b;
}

// Decoded JPEG, rows top first.
Bitmap ReadJpeg(const rt::Picture& p) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // Has to be in place before the decompressor is created, because creation already reports its
    // errors through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, p.first, static_cast<unsigned long>(p.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Belongs between these two calls: reading the header sets a default output colour space, and
    // starting the decompression fixes the choice. RGB output gives the three bytes per pixel that
    // the row buffer is sized for.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    Bitmap b;
    b.w = int(cinfo.output_width);
    b.h = int(cinfo.output_height);
    std::vector<JSAMPLE> row(std::size_t(b.w) * 3);
    // jpeg_read_scanlines moves output_scanline forward, which is what ends this loop. Rows come
    // top first, so appending their pixels gives the same layout as ReadBmp.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < b.w; ++x) b.px.push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
    }
    // Valid here because the loop has taken all scanlines; finishing earlier is an error in
    // libjpeg.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return b;
}

// Pixels joined to the picture's edge through pixels for which `pass` holds.
std::vector<bool> FromEdge(const Bitmap& b, const std::function<bool(const Rgb&)>& pass, bool corners) {
    std::vector<bool> in(b.px.size(), false);
    std::vector<std::pair<int, int>> todo;
    // Marks a pixel when it is queued, not when it is taken out, so it enters the list at most
    // once however many neighbours reach it. The bounds test comes first because the index of a
    // point past the right edge would land in the next row.
    auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= b.w || y >= b.h) return;
        const std::size_t i = std::size_t(y) * b.w + x;
        if (!in[i] && pass(b.px[i])) in[i] = true, todo.push_back({x, y});
    };
    // Seeds the fill with the whole border. The corner pixels are offered twice, and the mark
    // makes the second offer do nothing.
    for (int x = 0; x < b.w; ++x) push(x, 0), push(x, b.h - 1);
    for (int y = 0; y < b.h; ++y) push(0, y), push(b.w - 1, y);
    // An explicit list instead of recursion: the start window's pictures have 1120 * 797 = 892,640
    // pixels, and a fill that deep could exhaust the stack.
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        // With `corners` false a step where both dx and dy are non-zero is dropped, leaving the
        // four side neighbours; with it true all eight are tried.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && (corners || !(dx && dy))) push(x + dx, y + dy);
    }
    return in;
}

// Uses the same pixel order as FromEdge, so the two results can be compared directly with ==.
std::vector<bool> BlackOf(const Bitmap& b) {
    std::vector<bool> black(b.px.size());
    for (std::size_t i = 0; i < b.px.size(); ++i) black[i] = b.px[i].black();
    return black;
}

// An unknown id records a failure but still returns the first control, so the caller can go on
// with a valid reference. This needs a window with at least one control.
const rt::ControlDefinition& Control(const rt::WindowDefinition& w, rt::UnitId id) {
    for (const rt::ControlDefinition& c : w.controls)
        if (c.identifier == id) return c;
    ADD_FAILURE() << "no control " << id;
    return w.controls[0];
}

// A control's rectangle in its window (one level of nesting at most here).
struct Box {
    // Because both ends belong to the box, its width is x1 - x0 + 1: a control 15 pixels wide has
    // a difference of 14.
    int x0, y0, x1, y1;  // inclusive
};
// A child's left and top count from its parent, so the parent's position is added once. A control
// that ends up at x = 957 with width 15 covers columns 957 to 971.
Box InWindow(const rt::WindowDefinition& w, const rt::ControlDefinition& c) {
    int x = c.left, y = c.top;
    if (c.parent) {
        const rt::ControlDefinition& p = Control(w, *c.parent);
        x += p.left, y += p.top;
    }
    return {x, y, x + c.width - 1, y + c.height - 1};
}

const rt::PictureButtonProperties& Faces(const rt::ControlDefinition& c) {
    return std::get<rt::PictureButtonProperties>(c.properties);
}

// The size test must come first: std::equal takes its length from `a` alone and would read past
// the end of a shorter `b`.
bool SameBytes(const rt::Picture& a, const rt::Picture& b) {
    return a.size() == b.size() && std::equal(a.first, a.last, b.first);
}

// Decodes the four large pictures once for the whole suite instead of once per test. The tests
// share them, so they must treat them as read-only.
class BuiltInPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        startMask = new Bitmap(ReadBmp(pic::kStartMask));
        background = new Bitmap(ReadBmp(pic::kStartBackground));
        gameMask = new Bitmap(ReadBmp(pic::kGameMask));
        frame = new Bitmap(ReadBmp(pic::kFrame));
    }
    static void TearDownTestSuite() {
        delete startMask;
        delete background;
        delete gameMask;
        delete frame;
    }
    static Bitmap *startMask, *background, *gameMask, *frame;
};
Bitmap *BuiltInPictures::startMask, *BuiltInPictures::background, *BuiltInPictures::gameMask, *BuiltInPictures::frame;

}  // namespace

// --- File formats -----------------------------------------------------------

TEST(PictureFiles, BmpHeadersAreExactlyTheStandardUncompressedForm) {
    struct Case {
        const char* name;
        rt::Picture picture;
        int w, h;
        // Pixels per metre, expected in both the horizontal and the vertical field. 2834 is about
        // 72 dots per inch and 3779 about 96 (96 / 0.0254 = 3779.5).
        std::uint32_t ppm;
    };
    const Case cases[] = {
        {"start mask", pic::kStartMask, 1120, 797, 2834},
        {"start background", pic::kStartBackground, 1120, 797, 2834},
        {"game mask", pic::kGameMask, 996, 622, 3779},
        {"frame", pic::kFrame, 996, 622, 3779},
        {"enter face 1", pic::kEnterFace1, 180, 86, 2834},
        {"enter faces 2 and 3", pic::kEnterFace2, 180, 86, 3779},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* d = c.picture.first;
        const std::uint32_t pixels = std::uint32_t(c.w * c.h * 3);
        // Stops the test here on a wrong size, since the checks below read fixed header offsets.
        // For the enter faces the size is 180 * 86 * 3 = 46,440 pixel bytes plus 54, or 46,494.
        ASSERT_EQ(c.picture.size(), 54 + pixels);
        EXPECT_EQ(d[0], 'B');
        EXPECT_EQ(d[1], 'M');
        EXPECT_EQ(U32(d + 2), 54 + pixels);
        EXPECT_EQ(U32(d + 6), 0u);  // both reserved words
        // Pixels follow directly after the 14-byte file header and the 40-byte info header, with
        // no palette between them.
        EXPECT_EQ(U32(d + 10), 54u);
        EXPECT_EQ(U32(d + 14), 40u);
        EXPECT_EQ(std::int32_t(U32(d + 18)), c.w);
        EXPECT_EQ(std::int32_t(U32(d + 22)), c.h);  // positive: bottom row first
        EXPECT_EQ(U16(d + 26), 1);
        EXPECT_EQ(U16(d + 28), 24);
        // Compression 0 means plain uncompressed pixels, which is the one form ReadBmp
        // understands.
        EXPECT_EQ(U32(d + 30), 0u);
        EXPECT_EQ(U32(d + 34), pixels);
        EXPECT_EQ(U32(d + 38), c.ppm);
        EXPECT_EQ(U32(d + 42), c.ppm);
        EXPECT_EQ(U32(d + 46), 0u);
        EXPECT_EQ(U32(d + 50), 0u);
    }
}

TEST(PictureFiles, IconHoldsOneHardEdged64x64Image) {
    const rt::Picture& ico = pic::kStartIcon;
    const std::uint8_t* d = ico.first;
    // A 6-byte file header and one 16-byte directory entry make 22, and the image takes 16,936: a
    // 40-byte header, 64 * 64 * 4 = 16,384 bytes of colour and 64 * 64 / 8 = 512 bytes of AND
    // mask.
    ASSERT_EQ(ico.size(), 16958u);
    EXPECT_EQ(U16(d), 0);
    EXPECT_EQ(U16(d + 2), 1);
    EXPECT_EQ(U16(d + 4), 1);
    // Directory entry: 64x64, no palette, planes 0, 32 bits, 16,936 bytes at 22.
    EXPECT_EQ(d[6], 64);
    EXPECT_EQ(d[7], 64);
    EXPECT_EQ(d[8], 0);
    EXPECT_EQ(d[9], 0);
    EXPECT_EQ(U16(d + 10), 0);
    EXPECT_EQ(U16(d + 12), 32);
    EXPECT_EQ(U32(d + 14), 16936u);
    EXPECT_EQ(U32(d + 18), 22u);
    const std::uint8_t* bih = d + 22;
    EXPECT_EQ(U32(bih), 40u);
    EXPECT_EQ(U32(bih + 4), 64u);
    // Twice the visible height, because an icon's header counts the colour rows and the AND mask
    // rows together.
    EXPECT_EQ(U32(bih + 8), 128u);
    EXPECT_EQ(U16(bih + 12), 1);
    EXPECT_EQ(U16(bih + 14), 32);
    EXPECT_EQ(U32(bih + 16), 0u);
    // Counts the colour pixels alone; the 512 bytes of AND mask are not included.
    EXPECT_EQ(U32(bih + 20), 16384u);
    for (int at = 24; at < 40; at += 4) EXPECT_EQ(U32(bih + at), 0u) << "header byte " << at;

    const std::uint8_t* pixels = bih + 40;
    const std::uint8_t* andMask = pixels + 16384;
    int clear = 0, solid = 0;
    for (int i = 0; i < 64 * 64; ++i) {
        const int alpha = pixels[4 * i + 3];
        ASSERT_TRUE(alpha == 0 || alpha == 255) << "pixel " << i << " alpha " << alpha;
        // The highest bit is the leftmost pixel: pixel 9 is bit 0x40 of byte 1. A mask row of 64
        // pixels is 8 bytes and needs no padding, so one running index serves both arrays. A set
        // bit means transparent, hence the comparison with alpha 0.
        const bool bit = andMask[i / 8] & (0x80 >> (i % 8));
        EXPECT_EQ(bit, alpha == 0) << "AND mask at pixel " << i;
        (alpha ? solid : clear)++;
    }
    EXPECT_GT(clear, 0) << "no transparent surround";
    EXPECT_GT(solid, 64 * 64 / 2) << "the emblem fills too little of the icon";
    // The four corners are transparent: the emblem sits on nothing.
    for (int i : {0, 63, 63 * 64, 64 * 64 - 1}) EXPECT_EQ(pixels[4 * i + 3], 0) << "corner " << i;
}

TEST(PictureFiles, CloseFacesAreBaselineJfif11At96Dpi) {
    struct Case {
        const char* name;
        rt::Picture picture;
        int lumaSampling;  // h and v factor of Y; chroma is 1x1
    };
    for (const Case& c : {Case{"close face 1", pic::kCloseFace1, 2}, Case{"close faces 2 and 3", pic::kCloseFace2, 1}}) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* d = c.picture.first;
        const std::size_t n = c.picture.size();
        // Covers the fixed offsets read below, up to byte 17, and the two bytes at the end.
        ASSERT_GT(n, 200u);
        ASSERT_EQ(d[0], 0xFF);
        ASSERT_EQ(d[1], 0xD8);
        EXPECT_EQ(d[n - 2], 0xFF);
        EXPECT_EQ(d[n - 1], 0xD9);
        // APP0 directly after SOI.
        ASSERT_EQ(d[2], 0xFF);
        ASSERT_EQ(d[3], 0xE0);
        EXPECT_EQ(std::memcmp(d + 6, "JFIF\0", 5), 0);
        EXPECT_EQ(d[11], 1);  // version 1.1
        EXPECT_EQ(d[12], 1);
        EXPECT_EQ(d[13], 1);  // dots per inch
        // JPEG stores its numbers high byte first, so U16, which reads the low byte first, does
        // not fit here.
        EXPECT_EQ(d[14] << 8 | d[15], 96);
        EXPECT_EQ(d[16] << 8 | d[17], 96);
        // Walk the segments up to the scan; exactly one frame, baseline.
        int frames = 0;
        // Starts behind the two-byte start marker, at the APP0 segment checked above.
        std::size_t at = 2;
        while (at + 4 <= n && d[at] == 0xFF && d[at + 1] != 0xDA) {
            const int marker = d[at + 1];
            // The length counts its own two bytes but not the marker's two, so the step to the
            // next segment is 2 + len. A segment at offset 2 with length 16 is followed by one at
            // offset 20.
            const std::size_t len = std::size_t(d[at + 2] << 8 | d[at + 3]);
            // Markers C0 to CF are frame headers except for C4 (Huffman tables), C8 (reserved) and
            // CC (arithmetic coding conditions).
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                ++frames;
                EXPECT_EQ(marker, 0xC0) << "not a baseline frame";
                // Past marker and length come the sample depth, height, width and component count,
                // then three bytes per component. The middle byte of each three holds the sampling
                // factors, which puts them at 7, 10 and 13.
                const std::uint8_t* f = d + at + 4;
                EXPECT_EQ(f[0], 8);  // bits per sample
                EXPECT_EQ(f[1] << 8 | f[2], 15);
                EXPECT_EQ(f[3] << 8 | f[4], 15);
                // Fatal on a mismatch, because the next checks read entries for three components.
                ASSERT_EQ(f[5], 3);
                // The horizontal factor sits in the high four bits and the vertical in the low: 2
                // gives 0x22 and 1 gives 0x11.
                EXPECT_EQ(f[7], c.lumaSampling << 4 | c.lumaSampling);
                EXPECT_EQ(f[10], 0x11);
                EXPECT_EQ(f[13], 0x11);
            }
            at += 2 + len;
        }
        EXPECT_EQ(frames, 1);
        ASSERT_LT(at + 1, n);
        EXPECT_EQ(d[at + 1], 0xDA) << "no scan found";
    }
}

TEST(PictureFiles, FacesTwoAndThreeAreOnePictureAndNoOtherTwoAlike) {
    const rt::ControlDefinition& enter = Control(kStartWindowDefinition, kEnterButton);
    const rt::ControlDefinition& close = Control(kGameWindowDefinition, kCloseButton);
    for (const rt::ControlDefinition* c : {&enter, &close}) {
        const auto& f = Faces(*c).faces;
        EXPECT_TRUE(SameBytes(f[1], f[2])) << "button " << c->identifier;
        EXPECT_FALSE(SameBytes(f[0], f[1])) << "button " << c->identifier;
        EXPECT_TRUE(f[3].empty());
    }
    EXPECT_TRUE(kGameWindowDefinition.icon.empty());
    EXPECT_TRUE(SameBytes(kStartWindowDefinition.icon, pic::kStartIcon));
    // Faces 2 and 3 are the same bytes, as checked above, so one of them stands for both here;
    // listing both would make the comparison fail.
    const rt::Picture all[] = {pic::kStartMask, pic::kGameMask,  pic::kStartBackground,
                               pic::kStartIcon, pic::kEnterFace1, pic::kEnterFace2,
                               pic::kFrame,     pic::kCloseFace1, pic::kCloseFace2};
    // Starting j after i compares each of the 36 pairs once and no picture with itself.
    for (std::size_t i = 0; i < std::size(all); ++i)
        for (std::size_t j = i + 1; j < std::size(all); ++j)
            EXPECT_FALSE(SameBytes(all[i], all[j])) << "pictures " << i << " and " << j;
}

// --- The game window's mask and frame ---------------------------------------

TEST_F(BuiltInPictures, GameMaskKeepsOneRunOnEachRowOfItsRoundedRectangle) {
    // Both rows and columns are inclusive.
    struct Rows {
        int first, last, x0, x1;
    };
    const Rows table[] = {
        {13, 13, 18, 978}, {14, 14, 17, 979}, {15, 15, 16, 979}, {16, 605, 16, 980},
        {606, 606, 17, 980}, {607, 607, 18, 980}, {608, 608, 18, 979}, {609, 609, 20, 978},
    };
    const Bitmap& m = *gameMask;
    int black = 0;
    for (int y = 0; y < m.h; ++y) {
        // A row that is not in the table keeps this empty range, so its pixels must all be black.
        int x0 = -1, x1 = -2;
        for (const Rows& r : table)
            if (y >= r.first && y <= r.last) x0 = r.x0, x1 = r.x1;
        for (int x = 0; x < m.w; ++x) {
            const Rgb c = m.at(x, y);
            ASSERT_TRUE(c.black() || c == (Rgb{255, 255, 255})) << x << "," << y;
            ASSERT_EQ(!c.black(), x >= x0 && x <= x1) << "at (" << x << ", " << y << ")";
            black += c.black();
        }
    }
    // Follows from the table: 590 rows of 965 kept pixels and seven shorter rows with 6,736
    // together make 576,086, and 996 * 622 = 619,512 less that is 43,426.
    EXPECT_EQ(black, 43426);

    // The trimmed corners, pixel by pixel on either side of each cut.
    struct Point {
        int x, y;
        bool kept;
    };
    for (Point p : {Point{17, 13, false}, {18, 13, true}, {16, 14, false}, {17, 14, true}, {980, 15, false},
                    {980, 16, true}, {19, 609, false}, {20, 609, true}, {979, 609, false}, {978, 609, true}})
        EXPECT_EQ(!m.at(p.x, p.y).black(), p.kept) << "(" << p.x << ", " << p.y << ")";
}

TEST_F(BuiltInPictures, GameMaskCutsExactlyTheFramesDarkSurround) {
    const std::vector<bool> cut = BlackOf(*gameMask);
    // The fill must give the same area at all 17 limits, with and without corner neighbours. That
    // proves a clear gap in brightness: the surround is reachable at 51 already, and at 67 the
    // fill still does not leak through the frame's outer line.
    for (int bound = 51; bound <= 67; ++bound)
        for (bool corners : {false, true}) {
            const auto surround = FromEdge(*frame, [bound](const Rgb& c) { return c.max() <= bound; }, corners);
            EXPECT_TRUE(surround == cut) << "bound " << bound << (corners ? ", corner neighbours" : "");
        }
    // A kept pixel of pure black would be frame artwork that a plain test for black could not tell
    // from the surround.
    int pureBlackKept = 0;
    for (std::size_t i = 0; i < cut.size(); ++i) pureBlackKept += !cut[i] && frame->px[i].black();
    EXPECT_EQ(pureBlackKept, 0);
    for (int y = 0; y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x) {
            const Rgb c = frame->at(x, y);
            // The left margin has to be exactly black, while the other three sides may hold shades
            // up to 17.
            if (x <= 15) {
                ASSERT_TRUE(c.black()) << "column " << x << " row " << y;
            }
            if (x <= 15 || x >= 981 || y <= 12 || y >= 610) {
                ASSERT_LE(c.max(), 17) << "(" << x << ", " << y << ")";
            }
        }
}

TEST_F(BuiltInPictures, FrameLaysOutTitleBarCaptionCrossAndPage) {
    const Bitmap& f = *frame;
    auto lum = [&](int x, int y) { return f.at(x, y).luminance(); };
    // Grey outer line: darker than the bar, far lighter than the surround.
    for (auto [x, y] : {std::pair{500, 13}, {16, 300}, {17, 300}, {980, 300}, {500, 608}, {500, 609}}) {
        EXPECT_GT(lum(x, y), 67) << x << "," << y;
        EXPECT_LT(lum(x, y), lum(500, 20) - 40) << x << "," << y;
    }
    // Light inner lines.
    for (auto [x, y] : {std::pair{18, 300}, {979, 300}, {500, 606}, {500, 607}}) EXPECT_GT(lum(x, y), 180);
    // The title bar is light and plain outside the caption and the cross.
    auto inBox = [](int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    int captionInk = 0, crossInk = 0;
    for (int y = 14; y <= 45; ++y)
        for (int x = 18; x <= 979; ++x) {
            const bool caption = inBox(x, y, 28, 24, 78, 34), cross = inBox(x, y, 960, 25, 968, 33);
            // Measured against column 500 of the same row, which lies outside both boxes, so a
            // shading from top to bottom of the bar does not count as ink.
            const bool ink = lum(x, y) < lum(500, y) - 30;
            if (caption) captionInk += ink;
            else if (cross) crossInk += ink;
            else ASSERT_GT(lum(x, y), 200) << "title bar at (" << x << ", " << y << ")";
        }
    // The caption box holds 51 * 11 = 561 pixels and the cross box 81, so these limits ask for
    // visible strokes, not for a particular drawing.
    EXPECT_GT(captionInk, 40);
    EXPECT_GT(crossInk, 20);
    // The cross fills its 9x9 box from corner to corner.
    for (auto [x, y] : {std::pair{960, 25}, {968, 25}, {960, 33}, {968, 33}, {964, 29}})
        EXPECT_LT(lum(x, y), lum(964, 26) - 30) << x << "," << y;
    // The blends and the page area are darker than the frame's lines.
    EXPECT_LT(lum(500, 300), 100);
    // Column 19 and row 46 are the first past the light inner line and the title bar, so these two
    // checks pin where the page area begins.
    EXPECT_LT(lum(19, 300), lum(18, 300));
    EXPECT_LT(lum(500, 46), lum(500, 45));
}

TEST_F(BuiltInPictures, CloseFacesCrossLiesOverTheFramesCross) {
    const Box b = InWindow(kGameWindowDefinition, Control(kGameWindowDefinition, kCloseButton));
    ASSERT_EQ(b.x1 - b.x0, 14);
    ASSERT_EQ(b.y1 - b.y0, 14);
    // Bounding box of pixels that stand out from a face's ground.
    auto crossBox = [](const std::function<Rgb(int, int)>& at, Rgb ground) {
        // Starts inside out so that the first pixel found sets all four sides. If none stands out,
        // the box stays at 99 and -1 and the checks against 3 and 11 fail.
        Box box{99, 99, -1, -1};
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 15; ++x) {
                const Rgb c = at(x, y);
                // The differences of the three channels are added up: a pixel off by 19 in each
                // gives 57 and counts as ground, one off by 20 gives 60 and counts as cross.
                if (std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b) < 60) continue;
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
            }
        return box;
    };
    // The button's top-left pixel serves as the ground colour; the cross starts three pixels
    // further in.
    const Rgb frameGround = frame->at(b.x0, b.y0);
    const Box under = crossBox([&](int x, int y) { return frame->at(b.x0 + x, b.y0 + y); }, frameGround);
    EXPECT_EQ(under.x0, 3);
    EXPECT_EQ(under.y0, 3);
    EXPECT_EQ(under.x1, 11);
    EXPECT_EQ(under.y1, 11);
    // The cross spans 3 to 11 in both directions, so its strokes meet at 7.
    const Rgb frameCross = frame->at(b.x0 + 7, b.y0 + 7);

    struct Case {
        const char* name;
        rt::Picture picture;
        bool grey;
    };
    for (const Case& c : {Case{"face 1", pic::kCloseFace1, true}, Case{"faces 2 and 3", pic::kCloseFace2, false}}) {
        SCOPED_TRACE(c.name);
        const Bitmap face = ReadJpeg(c.picture);
        ASSERT_EQ(face.w, 15);
        ASSERT_EQ(face.h, 15);
        const Rgb ground = face.at(0, 0);
        EXPECT_NEAR(ground.luminance(), frameGround.luminance(), 8) << "ground unlike the frame's";
        const Box box = crossBox([&](int x, int y) { return face.at(x, y); }, ground);
        EXPECT_EQ(box.x0, 3);
        EXPECT_EQ(box.y0, 3);
        EXPECT_EQ(box.x1, 11);
        EXPECT_EQ(box.y1, 11);
        const Rgb centre = face.at(7, 7);
        if (c.grey) {
            // The first face has to repeat the colour of the cross painted in the frame, so that
            // showing it over the frame changes little.
            EXPECT_NEAR(centre.r, frameCross.r, 12);
            EXPECT_NEAR(centre.g, frameCross.g, 12);
            EXPECT_NEAR(centre.b, frameCross.b, 12);
        } else {
            EXPECT_GT(centre.b, centre.r + 100) << "highlight cross is not light blue";
            EXPECT_GT(centre.g, centre.r + 60);
        }
    }
}

// --- The start window's mask and background ---------------------------------

TEST_F(BuiltInPictures, StartMaskIsTheEdgeConnectedPureBlackOfTheBackground) {
    const auto bySide = FromEdge(*background, [](const Rgb& c) { return c.black(); }, false);
    const auto byCorner = FromEdge(*background, [](const Rgb& c) { return c.black(); }, true);
    ASSERT_TRUE(bySide == byCorner) << "a black pixel joins the surround only at a corner";
    // Equality in both directions: the mask cuts no black that the artwork encloses, and misses
    // none that reaches the edge.
    const std::vector<bool> cut = BlackOf(*startMask);
    ASSERT_TRUE(cut == bySide);

    const int w = startMask->w;
    int nearBlack = 0, tinted = 0, enclosedBlack = 0;
    for (int y = 0; y < startMask->h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const Rgb m = startMask->px[i];
            if (cut[i]) continue;
            // Pure black in the background that the mask keeps. The mask must be white there:
            // another colour would have to equal the background below, and black would have been
            // cut.
            enclosedBlack += background->px[i].black();
            if (m == Rgb{255, 255, 255}) continue;
            // Any other colour is a near-black shade of the background taken
            // over where it borders the cut area.
            ++nearBlack;
            ASSERT_LE(m.max(), 25) << "(" << x << ", " << y << ")";
            ASSERT_EQ(m, background->px[i]) << "(" << x << ", " << y << ")";
            // Looks at the four side neighbours. The tests on x and y come before the index, since
            // i - 1 in column 0 would be the last pixel of the row above.
            const bool touches = (x > 0 && cut[i - 1]) || (x + 1 < w && cut[i + 1]) ||
                                 (y > 0 && cut[i - w]) || (y + 1 < startMask->h && cut[i + w]);
            ASSERT_TRUE(touches) << "(" << x << ", " << y << ")";
            tinted += !(m.r == m.g && m.g == m.b);
        }
    EXPECT_GT(nearBlack, 100);
    EXPECT_GT(tinted, 0) << "near-black shades are all grey";
    EXPECT_GT(enclosedBlack, 0) << "no pure black inside the artwork";
}

TEST_F(BuiltInPictures, RunTimeKeepsNearBlackAndEnclosedBlackAndCutsOnlySurround) {
    // Feeds the embedded file to the run time's own rule, then compares the outcome with a fill of
    // the background, so the mask picture is not checked merely against itself.
    const auto result = rt::ComputeMaskRuns(pic::kStartMask.bytes(), 1120, 797, 0);
    ASSERT_TRUE(result.ok()) << result.error;
    std::vector<bool> kept(std::size_t(1120) * 797, false);
    // A run's x1 is the first column after it, unlike the inclusive x1 of Box.
    for (const rt::MaskRun& r : result.runs)
        for (int x = r.x0; x < r.x1; ++x) kept[std::size_t(r.y) * 1120 + x] = true;
    const auto surround = FromEdge(*background, [](const Rgb& c) { return c.black(); }, false);
    int nearBlackKept = 0, enclosedKept = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i], !surround[i]) << "pixel (" << i % 1120 << ", " << i / 1120 << ")";
        const Rgb m = startMask->px[i];
        // A near-black pixel is not pure black, so it must survive the cut; a rule that treated
        // dark shades as black would bring this count down.
        nearBlackKept += kept[i] && !m.black() && m.max() <= 25;
        enclosedKept += kept[i] && background->px[i].black();
    }
    EXPECT_GT(nearBlackKept, 100);
    EXPECT_GT(enclosedKept, 0);

    // Read upside down the mask would cut coloured artwork: row order matters.
    int wronglyCut = 0;
    // Row 796 - y turns the mask upside down: y = 0 looks at its last row. Each hit is a pixel
    // that a flipped mask would cut although the background has colour there.
    for (int y = 0; y < 797; ++y)
        for (int x = 0; x < 1120; ++x)
            wronglyCut += startMask->at(x, 796 - y).black() && !background->at(x, y).black();
    EXPECT_GT(wronglyCut, 10000);
}

TEST_F(BuiltInPictures, StartShapeStaysInBoundsWithoutHolesAndHasSmallPieces) {
    const Bitmap& m = *startMask;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (!m.at(x, y).black()) {
                ASSERT_TRUE(x >= 19 && x <= 1066 && y >= 35 && y <= 782) << "kept at (" << x << ", " << y << ")";
            }
    // Every cut pixel reaches the edge through cut pixels at a side.
    const auto outside = FromEdge(m, [](const Rgb& c) { return c.black(); }, false);
    // The fill passes through black pixels alone, so any difference is black that the kept area
    // encloses.
    EXPECT_TRUE(outside == BlackOf(m)) << "the shape has a hole";

    // Pieces of the kept area, joined at sides.
    std::vector<int> piece(m.px.size(), -1);
    // Indexed by the piece numbers stored in `piece`, where -1 means cut or not visited yet.
    std::vector<int> sizes;
    for (std::size_t s = 0; s < m.px.size(); ++s) {
        if (m.px[s].black() || piece[s] >= 0) continue;
        const int id = int(sizes.size());
        sizes.push_back(0);
        std::vector<std::size_t> todo{s};
        // Numbered before the loop, as neighbours are when queued, so a pixel is counted once even
        // if several neighbours reach it.
        piece[s] = id;
        while (!todo.empty()) {
            const std::size_t i = todo.back();
            todo.pop_back();
            ++sizes[id];
            const int x = int(i % m.w), y = int(i / m.w);
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= m.w || ny >= m.h) continue;
                const std::size_t j = std::size_t(ny) * m.w + nx;
                if (!m.px[j].black() && piece[j] < 0) piece[j] = id, todo.push_back(j);
            }
        }
    }
    ASSERT_GT(sizes.size(), 10u) << "no small separate pieces";
    const Box b = InWindow(kStartWindowDefinition, Control(kStartWindowDefinition, kEnterButton));
    // The piece under the button's top-left pixel. A cut pixel would give -1, so the check below
    // has to come before `sizes` is indexed with it.
    const int main = piece[std::size_t(b.y0) * m.w + b.x0];
    ASSERT_GE(main, 0);
    EXPECT_EQ(sizes[main], *std::max_element(sizes.begin(), sizes.end())) << "the button is not on the main piece";
    EXPECT_GT(sizes[main], 400000);
}

TEST_F(BuiltInPictures, NoPixelUnderAControlIsCut) {
    struct Case {
        const char* name;
        const Bitmap* mask;
        const rt::WindowDefinition* window;
        rt::UnitId control;
        // Extra pixels checked on all four sides: with 45, a control of 180 by 86 is checked over
        // an area of 270 by 176.
        int margin;
    };
    const Case cases[] = {
        {"enter button and 45 pixels around it", startMask, &kStartWindowDefinition, kEnterButton, 45},
        {"close button", gameMask, &kGameWindowDefinition, kCloseButton, 0},
        {"browser viewport", gameMask, &kGameWindowDefinition, kBrowserViewport, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mask and window must be the same size, because window coordinates are used below as mask
        // coordinates without scaling.
        ASSERT_EQ(c.mask->w, c.window->width);
        ASSERT_EQ(c.mask->h, c.window->height);
        const Box b = InWindow(*c.window, Control(*c.window, c.control));
        ASSERT_GE(b.x0 - c.margin, 0);
        ASSERT_LT(b.y1 + c.margin, c.mask->h);
        for (int y = b.y0 - c.margin; y <= b.y1 + c.margin; ++y)
            for (int x = b.x0 - c.margin; x <= b.x1 + c.margin; ++x)
                ASSERT_FALSE(c.mask->at(x, y).black()) << "cut at (" << x << ", " << y << ")";
    }
}

TEST(EnterFaces, HighlightIsABrighterVariantOfTheRestingFace) {
    const Bitmap rest = ReadBmp(pic::kEnterFace1), hot = ReadBmp(pic::kEnterFace2);
    // Both pictures are walked with one index, so unequal sizes must end the test here.
    ASSERT_EQ(rest.px.size(), hot.px.size());
    int differ = 0;
    double lumRest = 0, lumHot = 0;
    for (std::size_t i = 0; i < rest.px.size(); ++i) {
        differ += !(rest.px[i] == hot.px[i]);
        lumRest += rest.px[i].luminance();
        lumHot += hot.px[i].luminance();
    }
    // With 180 * 86 = 15,480 pixels, more than 10,320 have to differ, so a change to the lettering
    // or the rim alone would not be enough.
    EXPECT_GT(differ, int(rest.px.size()) * 2 / 3);
    // Compares mean brightness per pixel: the highlighted face must be more than 10 of 255 levels
    // lighter, though single pixels may be darker.
    EXPECT_GT(lumHot / rest.px.size(), lumRest / rest.px.size() + 10);
}
