/* Start-up floor under Wine: the start window's background picture in an
   unshaped popup window at the start window's place, drawn straight from the
   embedded BMP file. FLOOR_PICTURE names the file at build time. */
#include <windows.h>

/* Two levels are needed: # does not expand its operand, so STR2 alone would give the text
   __USER_LABEL_PREFIX__ instead of the prefix. */
#define STR2(x) #x
#define STR(x) STR2(x)
#define SYM(name) STR(__USER_LABEL_PREFIX__) #name

/* The label carries the compiler's symbol prefix so that it links with the C declaration below.
   The closing .text puts the assembler back in the code section for what follows. */
__asm__(".section .rdata,\"dr\"\n"
        ".global " SYM(floor_picture) "\n"
        ".balign 16\n" SYM(floor_picture) ":\n"
        ".incbin \"" FLOOR_PICTURE "\"\n"
        ".text\n");
extern const unsigned char floor_picture[];

/* Both point into the embedded file and must be set before the window is created, as WM_PAINT
   reads them unchecked. */
static const BITMAPINFO* info;
static const void* bits;

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        const LONG width = info->bmiHeader.biWidth, height = info->bmiHeader.biHeight;
        SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, bits, info, DIB_RGB_COLORS);
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    (void)previous;
    (void)command;
    (void)show;
    const BITMAPFILEHEADER* file = (const BITMAPFILEHEADER*)floor_picture;
    info = (const BITMAPINFO*)(floor_picture + sizeof(BITMAPFILEHEADER));
    /* bfOffBits counts from the start of the file, not from the end of the headers. */
    bits = floor_picture + file->bfOffBits;

    WNDCLASSW wc = {0};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = L"floor";
    RegisterClassW(&wc);
    CreateWindowExW(0, L"floor", L"floor", WS_POPUP | WS_VISIBLE, 50, 50,
                    info->bmiHeader.biWidth, info->bmiHeader.biHeight, NULL, NULL, instance, NULL);
    MSG msg;
    /* GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop. */
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
