// Shared pieces of the Win32 backend. Included only by the files in this folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "backend.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The backend interface has a method of this name.
#undef CreateWindow

namespace rt::detail::win32 {

// UTF-8 to UTF-16.
std::wstring Widen(std::string_view text);

// A decoded picture held as a 32-bit DIB section of exactly its size.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(HBITMAP handle, int width, int height) : handle_(handle), width_(width), height_(height) {}
    Bitmap(Bitmap&& other) noexcept { *this = std::move(other); }
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap();

    bool empty() const { return handle_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Copies the whole picture to `dc` with its top-left corner at (0, 0).
    void Draw(HDC dc) const;

private:
    HBITMAP handle_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Decodes a BMP or JPEG file with the system's picture loader. An empty
// picture gives an empty bitmap; a failure prints why and does the same.
Bitmap DecodePicture(std::span<const std::uint8_t> file, const char* what);

// Builds an icon of `size` pixels (0: the image's own size) from the first
// image of an ICO file, or returns null after printing why.
HICON DecodeIcon(std::span<const std::uint8_t> file, int size);

}  // namespace rt::detail::win32
