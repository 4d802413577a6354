// End-to-end test harness: a private X server, the launcher started as a
// real process (natively or under Wine), and inspection of its windows from
// outside over X11 (geometry, shape, pixels, cursor), with real input.
#pragma once

#include <sys/types.h>

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Calls `done` until it returns true or `timeout` has passed; true if it did.
bool PollUntil(const std::function<bool()>& done, Millis timeout, Millis interval = 10ms);

// ---- Pictures, decoded independently of the program -----------------------

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row-major, top row first
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One bit per pixel, row-major, top row first.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<bool> bits;
    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), bits(static_cast<size_t>(w) * h, false) {}
    bool at(int x, int y) const { return bits[static_cast<size_t>(y) * width + x]; }
    void set(int x, int y, bool v = true) { bits[static_cast<size_t>(y) * width + x] = v; }
    long count() const;
};

// Path of a file in the source tree's assets/ folder.
std::string AssetPath(const std::string& name);
// An uncompressed 24-bit BMP (bottom-up or top-down). Throws on anything else.
Image ReadBmp(const std::string& path);
// A baseline JPEG decoded to RGB with libjpeg's defaults. Throws on failure.
Image ReadJpeg(const std::string& path);
// The pixels of a mask that are not pure black (0, 0, 0).
Bitmap KeptPixels(const Image& mask);

// Where `actual` differs from `expected` by more than `tolerance` in any
// channel, inside `area` (empty = everywhere) and outside every rectangle in
// `skip`. Both images must have one size.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};
struct PixelDiff {
    long differing = 0;
    long compared = 0;
    std::string first;  // "(x, y): got r,g,b want r,g,b", or empty
    explicit operator bool() const { return differing != 0; }
};
PixelDiff ComparePixels(const Image& actual, const Image& expected, int tolerance,
                        const Bitmap* area = nullptr, const std::vector<Rect>& skip = {});
// Pastes `part` into `into` with its top-left corner at (x, y).
void Paste(Image& into, const Image& part, int x, int y);
// The part of `img` inside `r`.
Image Crop(const Image& img, Rect r);

struct BitmapDiff {
    long onlyActual = 0, onlyExpected = 0;
    std::string first;  // first differing pixel, described
    explicit operator bool() const { return onlyActual != 0 || onlyExpected != 0; }
};
BitmapDiff CompareBitmaps(const Bitmap& actual, const Bitmap& expected);

// ---- The network namespace --------------------------------------------------

// True when this process sees no network interface but an up loopback and
// lives in a network namespace of its own; `why` says what is wrong if not.
bool InPrivateNetwork(std::string* why = nullptr);

// ---- The X server -----------------------------------------------------------

// A private Xvfb (no window manager) with one inspection connection.
class XServer {
public:
    explicit XServer(int width = 1600, int height = 1200);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& name() const { return name_; }  // ":N"
    Display* display() const { return dpy_; }
    pid_t pid() const { return pid_; }
    Window root() const;

private:
    pid_t pid_ = -1;
    int lockFd_ = -1;
    std::string name_;
    Display* dpy_ = nullptr;
};

struct WindowInfo {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
    long pid = 0;                              // _NET_WM_PID, 0 if unset
    bool operator==(const WindowInfo&) const = default;
};

// Mapped, viewable input-output children of the root (the top-level windows,
// as there is no window manager). With pid > 0, only that process's windows.
std::vector<WindowInfo> TopLevelWindows(XServer& x, long pid = 0);
// The bounding shape as a bitmap of the window's size: the shape extension's
// rectangles drawn back in. An unshaped window gives a full bitmap.
Bitmap ShapeOf(XServer& x, Window w);
// What the screen shows in the given screen rectangle.
Image Screenshot(XServer& x, Rect area);

// Real input through XTest, at screen pixels.
void MovePointer(XServer& x, int sx, int sy);
void PressButton(XServer& x, unsigned button = 1);
void ReleaseButton(XServer& x, unsigned button = 1);
// Move, press and release, each step flushed with a short pause between,
// as a person's click would come.
void Click(XServer& x, int sx, int sy);

// The name the current cursor image carries (XFixes); empty if unnamed.
std::string CursorName(XServer& x);
// The hand cursor: "hand2" or "pointer" from themed X cursors, "hand1".
bool IsHandCursorName(const std::string& name);

// The window's title: _NET_WM_NAME, else WM_NAME; empty if neither is set.
std::string WindowTitle(XServer& x, Window w);

// Sends WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager's close would.
void RequestClose(XServer& x, Window w);

// The top-level window under the screen pixel as the server routes the
// pointer (bounding and input shapes both count), or 0 for the root.
Window WindowUnderPointer(XServer& x, int sx, int sy);

// Watches the root on a thread and a connection of its own, from before the
// launcher starts, for the shape each top-level window has at the moment it
// is mapped. A new window is looked at under a server grab (its map state
// and shape together) and from then on its shape changes come as events in
// order with its map, so a shape sent after the map is never taken for one
// sent before.
class MapWatch {
public:
    explicit MapWatch(XServer& x);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    struct Mapped {
        Window id = 0;
        Bitmap shape;     // the bounding shape as it was when mapped; full if unshaped
        std::string how;  // how that shape was learnt, for messages
    };
    // The first window of this size mapped since the watch began and not
    // yet returned.
    std::optional<Mapped> NextMapped(int width, int height, Millis timeout);

private:
    struct Seen {
        Bitmap atLook;  // shape when first looked at
        bool mappedAtLook = false;
        bool changed = false;  // a bounding shape event came since the look
        bool shaped = false;   // as the last such event said
        bool reported = false;
    };
    void Run();
    Seen& Look(Window w);
    void OnMapped(Window w, Seen& seen);

    Display* dpy_ = nullptr;
    int shapeEvent_ = 0;
    std::vector<std::pair<Window, Seen>> seen_;  // watch thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Mapped> mapped_;  // under mutex_
    bool stop_ = false;           // under mutex_
    std::thread thread_;
};

// ---- The launcher -------------------------------------------------------------

enum class Target { Linux, Wine };
const char* TargetName(Target t);
enum class Build { Shipped, TestPage };

class Process {
public:
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // Starts a launcher build on `x`. Refuses (throws) outside a private
    // network namespace. For Wine, makes a prefix from the template.
    static std::unique_ptr<Process> StartLauncher(XServer& x, Target t,
                                                  Build b = Build::Shipped);

    // The process that owns the windows (the launcher itself, also under Wine).
    pid_t pid() const { return pid_; }
    Target target() const { return target_; }
    // The exit code once the process has ended within `timeout`; a signal
    // gives 128 + its number.
    std::optional<int> WaitExit(Millis timeout);
    bool Running();
    // What it wrote to stderr so far.
    std::string Stderr() const;
    // The process's own mapped top-level windows.
    std::vector<WindowInfo> Windows(XServer& x) const { return TopLevelWindows(x, pid_); }
    // Waits until exactly one window of the process is mapped with the given
    // screen geometry; returns it.
    std::optional<WindowInfo> WaitForWindow(XServer& x, Rect geometry, Millis timeout);

private:
    Process() = default;
    void Kill();

    Target target_ = Target::Linux;
    pid_t pid_ = -1;
    std::optional<int> exit_;
    std::string runDir_;  // stderr file and, for Wine, the prefix
    std::string prefix_;
};

// Default timeouts, generous for a loaded machine; polls end earlier.
inline constexpr Millis kStartTimeout = 20s;
inline constexpr Millis kStepTimeout = 10s;

}  // namespace e2e
