// Pictures decoded by the system: OleLoadPicture for BMP and JPEG files,
// CreateIconFromResourceEx for the image of an ICO file.
#include <cstdio>
#include <cstring>

#include "win32.h"

#include <ocidl.h>
#include <olectl.h>

namespace rt::detail::win32 {

// The first call only measures, the second converts. The length is explicit, so n counts no
// terminator: the two bytes of é give n = 1. Empty text returns early because the system call
// rejects a length of 0.
std::wstring Widen(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Frees its own bitmap, takes the other's handle and nulls it there, so that one object deletes
// it. The move constructor also comes through here, relying on handle_ starting as null.
Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        if (handle_) DeleteObject(handle_);
        handle_ = other.handle_;
        width_ = other.width_;
        height_ = other.height_;
        other.handle_ = nullptr;
    }
    return *this;
}

Bitmap::~Bitmap() {
    if (handle_) DeleteObject(handle_);
}

void Bitmap::Draw(HDC dc) const {
    if (!handle_) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, handle_);
    BitBlt(dc, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
    // The bitmap has to leave this device context before it can be deleted or selected into
    // another.
    SelectObject(source, old);
    DeleteDC(source);
}

namespace {

// Ten characters and the terminator fit the buffer; E_FAIL, for one, prints as 0x80004005.
std::string HexResult(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

// A top-down 32-bit DIB section; `bits` receives its pixels.
HBITMAP CreateDib(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

}  // namespace

Bitmap DecodePicture(std::span<const std::uint8_t> file, const char* what) {
    if (file.empty()) return {};
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, file.size());
    if (!memory) {
        Diagnose("picture", std::string(what) + ": out of memory");
        return {};
    }
    std::memcpy(GlobalLock(memory), file.data(), file.size());
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, which frees it on its last Release; only when no stream
    // came about is it freed here.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        Diagnose("picture", std::string(what) + ": no stream");
        return {};
    }
    IPicture* picture = nullptr;
    HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(file.size()), FALSE, IID_IPicture,
                                reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(hr) || !picture) {
        Diagnose("picture", std::string(what) + ": cannot be decoded (" + HexResult(hr) + ")");
        return {};
    }

    Bitmap result;
    short type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    BITMAP info{};
    if (SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP &&
        SUCCEEDED(picture->get_Handle(&handle)) &&
        GetObjectW(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), sizeof info, &info)) {
        // The handle belongs to the picture and goes with its Release, so the pixels are copied
        // into a section that result owns.
        if (HBITMAP dib = CreateDib(info.bmWidth, info.bmHeight)) {
            HDC source = CreateCompatibleDC(nullptr);
            HDC target = CreateCompatibleDC(nullptr);
            HGDIOBJ oldSource = SelectObject(source, reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)));
            HGDIOBJ oldTarget = SelectObject(target, dib);
            BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, oldSource);
            SelectObject(target, oldTarget);
            DeleteDC(source);
            DeleteDC(target);
            result = Bitmap(dib, info.bmWidth, info.bmHeight);
        }
    }
    picture->Release();
    // A picture of another type, such as a metafile, ends up here with result still empty, as does
    // a failed query or a section that could not be created.
    if (result.empty()) Diagnose("picture", std::string(what) + ": not a bitmap picture");
    return result;
}

HICON DecodeIcon(std::span<const std::uint8_t> file, int size) {
    // ICONDIR (6 bytes), then ICONDIRENTRY: bytes in resource at +8, offset at +12.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(file[at] | file[at + 1] << 8); };
    auto u32 = [&](std::size_t at) {
        return static_cast<std::size_t>(file[at]) | static_cast<std::size_t>(file[at + 1]) << 8 |
               static_cast<std::size_t>(file[at + 2]) << 16 | static_cast<std::size_t>(file[at + 3]) << 24;
    };
    // The 22 bytes are the header's 6 and one entry's 16. The size is tested first because the
    // readers above check no bounds.
    if (file.size() < 22 || u16(0) != 0 || u16(2) != 1 || u16(4) < 1) {
        Diagnose("icon", "not an icon file");
        return nullptr;
    }
    // The entry starts at 6, so its length field is at 6 + 8 = 14 and its offset field at 6 + 12 =
    // 18.
    const std::size_t length = u32(14);
    const std::size_t offset = u32(18);
    // The offset is tested first so that the subtraction cannot wrap. In a file of 1000 bytes,
    // offset 900 allows a length of 1 to 100.
    if (offset > file.size() || length > file.size() - offset || length == 0) {
        Diagnose("icon", "the icon's image lies outside the file");
        return nullptr;
    }
    HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(file.data() + offset), static_cast<DWORD>(length),
                                          TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
    if (!icon) Diagnose("icon", "the icon's image cannot be decoded");
    return icon;
}

}  // namespace rt::detail::win32
