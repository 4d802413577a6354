// The Win32 backend: frameless top-level windows painted by their background
// picture, picture buttons, clipping picture boxes, the hosted browser, the
// message loop.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "browser_host.h"
#include "win32.h"

namespace rt::detail {

using win32::Bitmap;

namespace {

constexpr wchar_t kWindowClass[] = L"VellmoorWindow";
constexpr wchar_t kButtonClass[] = L"VellmoorPictureButton";
constexpr wchar_t kBoxClass[] = L"VellmoorPictureBox";

// A standard cursor by its system number; 0 and unknown numbers give the arrow.
HCURSOR StandardCursor(std::int32_t number) {
    HCURSOR cursor = nullptr;
    if (number != kDefaultCursor) cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(number));
    return cursor ? cursor : LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
}

// Sets `cursor` when the pointer is over `hwnd` itself; over a child, the
// child decides.
bool SetCursorFor(HWND hwnd, WPARAM wParam, LPARAM lParam, HCURSOR cursor) {
    if (reinterpret_cast<HWND>(wParam) != hwnd || LOWORD(lParam) != HTCLIENT) return false;
    SetCursor(cursor);
    return true;
}

struct Control {
    NativeWindow* window;
    const ControlDefinition* def;
    HWND hwnd = nullptr;
    HCURSOR cursor = nullptr;
    // Picture buttons only: face i is drawn from faces[source[i]]; an empty
    // face is drawn from face 1.
    std::array<Bitmap, 4> faces;
    std::array<std::uint8_t, 4> source{0, 0, 0, 0};
    bool hover = false;     // the pointer is over the button
    bool pressed = false;   // the left button went down on it and is held
    bool tracking = false;  // a leave notice is requested
};

}  // namespace

struct NativeWindow {
    const WindowDefinition* def;
    EventSink* sink;
    HWND hwnd = nullptr;
    HCURSOR cursor = nullptr;
    Bitmap background;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::vector<std::unique_ptr<Control>> controls;
    std::vector<win32::BrowserHost*> browsers;
};

namespace {

template <typename T>
T* DataOf(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* data = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
        return data;
    }
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void PaintWith(HWND hwnd, const Bitmap& picture) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    picture.Draw(dc);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    NativeWindow* window = DataOf<NativeWindow>(hwnd, message, lParam);
    if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        window->hwnd = hwnd;
        break;
    case WM_ERASEBKGND:
        return 1;  // the background picture covers the whole window
    case WM_PAINT:
        PaintWith(hwnd, window->background);
        return 0;
    case WM_SETCURSOR:
        if (SetCursorFor(hwnd, wParam, lParam, window->cursor)) return TRUE;
        if (reinterpret_cast<HWND>(wParam) != hwnd) return FALSE;
        break;
    case WM_CLOSE:
        // The core decides; it destroys the window through the backend.
        window->sink->OnCloseRequested(window->def->identifier);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

const Bitmap& ButtonFace(const Control& button) {
    std::size_t face = 0;
    if (button.pressed) {
        if (button.hover) face = 2;
    } else if (button.hover) {
        face = 1;
    }
    return button.faces[button.source[face]];
}

void SetButtonState(Control& button, bool hover, bool pressed) {
    if (button.hover == hover && button.pressed == pressed) return;
    const Bitmap* before = &ButtonFace(button);
    button.hover = hover;
    button.pressed = pressed;
    if (&ButtonFace(button) != before) {
        InvalidateRect(button.hwnd, nullptr, FALSE);
        UpdateWindow(button.hwnd);
    }
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return PtInRect(&client, p) != FALSE;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* button = DataOf<Control>(hwnd, message, lParam);
    if (!button) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        button->hwnd = hwnd;
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintWith(hwnd, ButtonFace(*button));
        return 0;
    case WM_SETCURSOR:
        if (SetCursorFor(hwnd, wParam, lParam, button->cursor)) return TRUE;
        break;
    case WM_MOUSEMOVE: {
        const bool inside = Inside(hwnd, lParam);
        if (inside && !button->tracking) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            button->tracking = TrackMouseEvent(&track) != FALSE;
        }
        SetButtonState(*button, inside, button->pressed);
        return 0;
    }
    case WM_MOUSELEAVE:
        button->tracking = false;
        if (!button->pressed) SetButtonState(*button, false, false);
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        SetButtonState(*button, true, true);
        return 0;
    case WM_LBUTTONUP: {
        if (!button->pressed) return 0;
        const bool inside = Inside(hwnd, lParam);
        SetButtonState(*button, inside, false);
        ReleaseCapture();
        if (!inside) return 0;
        // The handler may destroy this button's window, and this button with
        // it: nothing of either is touched after the call.
        EventSink* sink = button->window->sink;
        const UnitId window = button->window->def->identifier;
        const UnitId control = button->def->identifier;
        sink->OnButtonClicked(window, control);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (button->pressed && reinterpret_cast<HWND>(lParam) != hwnd) SetButtonState(*button, false, false);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Draws nothing: its children cover it, and WS_CLIPCHILDREN clips them.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Control* box = DataOf<Control>(hwnd, message, lParam);
    if (!box) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        box->hwnd = hwnd;
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        if (SetCursorFor(hwnd, wParam, lParam, box->cursor)) return TRUE;
        if (reinterpret_cast<HWND>(wParam) != hwnd) return FALSE;
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A region of one-row rectangles, one per run.
HRGN RegionFromRects(std::span<const MaskRun> runs) {
    // RGNDATA: a 32-byte header, the size of two RECTs, then the rectangles.
    std::vector<RECT> data(2 + runs.size());
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(runs.size());
    header->nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    RECT bound{0, 0, 0, 0};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RECT r{runs[i].x0, runs[i].y, runs[i].x1, runs[i].y + 1};
        data[2 + i] = r;
        if (i == 0) {
            bound = r;
        } else {
            bound.left = std::min(bound.left, r.left);
            bound.right = std::max(bound.right, r.right);
            bound.bottom = std::max(bound.bottom, r.bottom);
        }
    }
    header->rcBound = bound;
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size() * sizeof(RECT)),
                           reinterpret_cast<const RGNDATA*>(data.data()));
}

// The union of the runs (sorted by row, then x) as one region. ExtCreateRegion
// merges its rectangles one at a time, at a cost that grows with the square
// of their number (45 ms for 4,500 under Wine), so the runs go in slices of a
// few dozen rectangles, joined in row order (about 1 ms).
HRGN BuildRegion(std::span<const MaskRun> runs) {
    constexpr std::size_t kSlice = 64;
    HRGN region = RegionFromRects(runs.first(std::min(runs.size(), kSlice)));
    for (std::size_t at = kSlice; region && at < runs.size(); at += kSlice) {
        HRGN slice = RegionFromRects(runs.subspan(at, std::min(runs.size() - at, kSlice)));
        const bool joined = slice && CombineRgn(region, region, slice, RGN_OR) != ERROR;
        if (slice) DeleteObject(slice);
        if (!joined) {
            DeleteObject(region);
            region = nullptr;
        }
    }
    return region;
}

std::string UnitText(UnitId id) { return std::to_string(id); }

class Win32Backend final : public Backend {
public:
    explicit Win32Backend(EventSink& sink) : sink_(sink), instance_(GetModuleHandleW(nullptr)) {}

    bool RegisterClasses() {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.hInstance = instance_;
        cls.lpfnWndProc = &WindowProc;
        cls.lpszClassName = kWindowClass;
        if (!RegisterClassExW(&cls)) return false;
        cls.lpfnWndProc = &ButtonProc;
        cls.lpszClassName = kButtonClass;
        if (!RegisterClassExW(&cls)) return false;
        cls.lpfnWndProc = &BoxProc;
        cls.lpszClassName = kBoxClass;
        return RegisterClassExW(&cls) != 0;
    }

    NativeWindow* CreateWindow(const WindowDefinition& def, NativeWindow* owner) override {
        auto window = std::make_unique<NativeWindow>();
        window->def = &def;
        window->sink = &sink_;
        window->cursor = StandardCursor(def.cursor);
        window->background = win32::DecodePicture(def.background.bytes(), "background picture");

        const std::wstring title = win32::Widen(def.title);
        if (!CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, title.c_str(), WS_POPUP | WS_CLIPCHILDREN,
                             def.left, def.top, def.width, def.height, owner ? owner->hwnd : nullptr,
                             nullptr, instance_, window.get())) {
            Diagnose("LoadWindow", "window " + UnitText(def.identifier) + " cannot be created");
            return nullptr;
        }
        if (!def.icon.empty()) {
            window->bigIcon = win32::DecodeIcon(def.icon.bytes(), 0);
            if (window->bigIcon) {
                window->smallIcon = win32::DecodeIcon(def.icon.bytes(), GetSystemMetrics(SM_CXSMICON));
                SendMessageW(window->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->bigIcon));
                SendMessageW(window->hwnd, WM_SETICON, ICON_SMALL,
                             reinterpret_cast<LPARAM>(window->smallIcon ? window->smallIcon : window->bigIcon));
            }
        }
        for (const ControlDefinition& c : def.controls) {
            if (!CreateControl(*window, c)) {
                Destroy(window.release());
                return nullptr;
            }
        }
        return window.release();
    }

    void ShowWindow(NativeWindow* window) override {
        ::ShowWindow(window->hwnd, SW_SHOW);
        UpdateWindow(window->hwnd);
    }

    void DestroyWindow(NativeWindow* window) override { Destroy(window); }

    void SetWindowShape(NativeWindow* window, std::span<const MaskRun> runs) override {
        HRGN region = BuildRegion(runs);
        if (!region) {
            Diagnose("ShapeWindow", "the region cannot be built; shape left unchanged");
            return;
        }
        // The system owns the region from here on.
        if (!SetWindowRgn(window->hwnd, region, TRUE)) {
            DeleteObject(region);
            Diagnose("ShapeWindow", "the shape cannot be set");
        }
    }

    void RunLoop() override {
        bool quit = false;
        bool* outer = quit_;
        quit_ = &quit;
        MSG message;
        while (!quit) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));  // for the outer levels too
                break;
            }
            if (got == -1) break;
            if (win32::TranslateBrowserKey(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        quit_ = outer;
    }

    void QuitLoop() override {
        if (quit_) *quit_ = true;
    }

    void Exit(int code) override { ExitProcess(static_cast<UINT>(code)); }

private:
    bool CreateControl(NativeWindow& window, const ControlDefinition& def) {
        HWND parent = window.hwnd;
        if (def.parent) {
            parent = nullptr;
            for (const auto& c : window.controls)
                if (c->def->identifier == *def.parent) parent = c->hwnd;
            if (!parent) {
                Diagnose("LoadWindow", "control " + UnitText(def.identifier) + " has no parent window");
                return false;
            }
        }
        if (def.kind == ControlKind::WebBrowser) {
            const auto& props = std::get<WebBrowserProperties>(def.properties);
            const RECT bounds{def.left, def.top, def.left + def.width, def.top + def.height};
            if (win32::BrowserHost* host = win32::CreateBrowser(parent, bounds, props.startAddress))
                window.browsers.push_back(host);
            return true;  // the window stands without its browser
        }

        auto control = std::make_unique<Control>();
        control->window = &window;
        control->def = &def;
        control->cursor = StandardCursor(def.cursor);
        const wchar_t* cls = kBoxClass;
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        if (def.kind == ControlKind::PictureButton) {
            const auto& props = std::get<PictureButtonProperties>(def.properties);
            static constexpr const char* kFaceNames[] = {"face 1", "face 2", "face 3", "face 4"};
            for (std::uint8_t i = 0; i < props.faces.size(); ++i) {
                // A face that shares its bytes with an earlier one is decoded once.
                std::uint8_t from = i;
                if (props.faces[i].empty()) from = 0;
                for (std::uint8_t j = 0; j < i && from == i; ++j)
                    if (props.faces[j].first == props.faces[i].first && props.faces[j].last == props.faces[i].last)
                        from = j;
                control->source[i] = from;
                if (from == i) control->faces[i] = win32::DecodePicture(props.faces[i].bytes(), kFaceNames[i]);
            }
            cls = kButtonClass;
        } else {
            style |= WS_CLIPCHILDREN;
        }
        if (!CreateWindowExW(0, cls, L"", style, def.left, def.top, def.width, def.height, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(def.identifier)), instance_,
                             control.get())) {
            Diagnose("LoadWindow", "control " + UnitText(def.identifier) + " cannot be created");
            return false;
        }
        window.controls.push_back(std::move(control));
        return true;
    }

    void Destroy(NativeWindow* window) {
        for (win32::BrowserHost* host : window->browsers) win32::CloseBrowser(host);
        window->browsers.clear();
        // Under Wine, hiding a shown top-level window first waits for the X
        // window manager to have marked it mapped (WM_STATE). With no window
        // manager on the X screen that wait runs its full 2 s here.
        if (window->hwnd) ::DestroyWindow(window->hwnd);
        if (window->bigIcon) DestroyIcon(window->bigIcon);
        if (window->smallIcon) DestroyIcon(window->smallIcon);
        delete window;
    }

    EventSink& sink_;
    HINSTANCE instance_;
    bool* quit_ = nullptr;  // the innermost loop's end flag
};

}  // namespace

std::unique_ptr<Backend> CreatePlatformBackend(EventSink& sink) {
    // Windows, masks and pictures are laid out pixel for pixel: on a scaled
    // desktop the system must not stretch them. Set before any window exists.
    SetProcessDPIAware();
    auto backend = std::make_unique<Win32Backend>(sink);
    if (!backend->RegisterClasses()) {
        Diagnose("start", "the window classes cannot be registered");
        return nullptr;
    }
    return backend;
}

}  // namespace rt::detail
