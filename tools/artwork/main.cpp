// Paints the launcher's built-in pictures and derives both shape masks.
//
//   vellmoor_artwork <assets folder> [<preview folder>]
//
// Writes the eleven pictures (nine files) into the assets folder and, if a
// preview folder is given, PNG copies of each for viewing. The output is the
// same byte for byte on every run.
#include <cstdio>
#include <exception>
#include <string>

#include "geometry.h"
#include "masks.h"
#include "paint.h"

using namespace artwork;

namespace {

// The size is printed after the write, so a line in the listing stands for a file that has been
// saved.
void Emit(const std::string& dir, const char* name, const Bytes& bytes) {
    WriteFile(dir + "/" + name, bytes);
    std::printf("%-22s %9zu bytes\n", name, bytes.size());
}

// An empty dir means that no preview folder was given, and the call then does nothing.
void Preview(const std::string& dir, const char* name, const Image& img) {
    if (!dir.empty()) WritePng(dir + "/" + name + ".png", img);
}

Image IconPreview(const std::vector<Bgra>& px) {
    // Over a checkerboard, four times the size.
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Dividing by 4 repeats an icon pixel over a 4x4 block: x = 255 reads column 63, the
            // last one.
            const Bgra& p = px[std::size_t(y / 4) * 64 + x / 4];
            // Squares are 16 preview pixels wide, which is 4 icon pixels.
            const std::uint8_t check = ((x / 16 + y / 16) % 2) ? 200 : 150;
            img.at(x, y) = p.a ? Rgb{p.r, p.g, p.b} : Rgb{check, check, check};
        }
    return img;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a picture fails its checks or cannot be written, and 0 on
// success. Files emitted before a failure stay in the folder.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <assets folder> [<preview folder>]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1], preview = argc > 2 ? argv[2] : "";
    try {
        const Image frame = PaintFrame();
        // Derived before anything is written, so a frame that breaks the fixed game shape produces
        // no files at all.
        const Image gameMask = DeriveGameMask(frame);
        Emit(out, "frame.bmp", EncodeBmp(frame, kPpm96));
        Emit(out, "game_mask.bmp", EncodeBmp(gameMask, kPpm96));
        Preview(preview, "frame", frame);
        Preview(preview, "game_mask", gameMask);

        const Image close1 = PaintCloseFace(false), close2 = PaintCloseFace(true);
        // The resting face is stored with 2x2 subsampled chroma, the highlighted one with full
        // chroma.
        Emit(out, "close_face1.jpg", EncodeJpeg(close1, true, 92));
        Emit(out, "close_face2.jpg", EncodeJpeg(close2, false, 92));
        Preview(preview, "close_face1", close1);
        Preview(preview, "close_face2", close2);

        Image background = PaintStartBackground();
        // Edits the background in place, so it must come before both the mask and the encoding:
        // DeriveStartMask rejects corner leaks, and the saved picture has to be the one the mask
        // was derived from.
        const int sealed = SealCornerLeaks(background);
        StartMaskReport rep;
        const Image startMask = DeriveStartMask(background, rep);
        Emit(out, "start_background.bmp", EncodeBmp(background, kPpm72));
        Emit(out, "start_mask.bmp", EncodeBmp(startMask, kPpm72));
        Preview(preview, "start_background", background);
        Preview(preview, "start_mask", startMask);
        std::printf("start mask: %d cut, %d kept (%d near black), %d enclosed black, %d corner leaks sealed\n",
                    rep.cut, rep.kept, rep.nearBlack, rep.enclosedBlack, sealed);
        std::printf("start mask: %d pieces (%d joining at corners), %d runs on %d rows, at most %d a row\n",
                    rep.pieces4, rep.pieces8, rep.runs, rep.runRows, rep.maxRunsPerRow);

        // The faces copy their ground from the sealed background, so their pixels around the plate
        // match the picture they are laid on.
        const Image enter1 = PaintEnterFace(background, false), enter2 = PaintEnterFace(background, true);
        Emit(out, "enter_face1.bmp", EncodeBmp(enter1, kPpm72));
        Emit(out, "enter_face2.bmp", EncodeBmp(enter2, kPpm96));
        Preview(preview, "enter_face1", enter1);
        Preview(preview, "enter_face2", enter2);

        const auto icon = PaintIcon();
        Emit(out, "start_icon.ico", EncodeIco64(icon));
        // The icon has no Image of its own, so the preview shows an enlarged copy with its
        // transparent pixels made visible.
        Preview(preview, "start_icon", IconPreview(icon));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellmoor_artwork: %s\n", e.what());
        return 1;
    }
    return 0;
}
