// Shaping a new window by StartMask on the X server named by DISPLAY, from
// the shaping call until the shaped window is on the server (an XSync round
// trip): the run time's way (mask rule, cairo region, GTK) side by side with
// SDL2's shaped window in colour-key mode, against a floor that sends the
// finished rectangles straight to the X server.
#include <SDL.h>
#include <SDL_shape.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "mask.h"
#include "stats.h"
#include "windows/pictures.h"

namespace {

constexpr int kWidth = 1120, kHeight = 797, kLeft = 50, kTop = 50;
constexpr int kRounds = 31;
const rt::ShapeMask kMask = vellmoor::pictures::kStartMask;

void Pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    SDL_PumpEvents();
}

// The run time's shaping of a GTK window, as its backend does it.
void ShapeOurs(GtkWidget* window) {
    rt::MaskResult r = rt::ComputeMaskRuns(kMask.bytes(), kWidth, kHeight, 0);
    std::vector<cairo_rectangle_int_t> rects;
    rects.reserve(r.runs.size());
    for (const rt::MaskRun& run : r.runs) rects.push_back({run.x0, run.y, run.x1 - run.x0, 1});
    cairo_region_t* region =
        cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
    gtk_widget_shape_combine_region(window, region);
    cairo_region_destroy(region);
    // GTK would send it only after the map: the X window gets it now.
    gtk_widget_realize(window);
    GdkWindow* gw = gtk_widget_get_window(window);
    std::vector<XRectangle> xrects;
    xrects.reserve(r.runs.size());
    for (const rt::MaskRun& run : r.runs)
        xrects.push_back({short(run.x0), short(run.y), (unsigned short)(run.x1 - run.x0), 1});
    XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), ShapeBounding, 0, 0, xrects.data(),
                            int(xrects.size()), ShapeSet, YXBanded);
}

// The kept pixels, top row first, from the bounding shape on the server.
std::vector<bool> ServerShape(Display* dpy, Window w) {
    std::vector<bool> kept(std::size_t(kWidth) * kHeight, false);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, w, ShapeBounding, &count, &ordering);
    for (int i = 0; i < count; ++i)
        for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y)
            for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x)
                if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) kept[std::size_t(y) * kWidth + x] = true;
    if (rects) XFree(rects);
    return kept;
}

std::vector<bool> MaskShape() {
    std::vector<bool> kept(std::size_t(kWidth) * kHeight, false);
    for (const rt::MaskRun& r : rt::ComputeMaskRuns(kMask.bytes(), kWidth, kHeight, 0).runs)
        for (int x = r.x0; x < r.x1; ++x) kept[std::size_t(r.y) * kWidth + x] = true;
    return kept;
}

// True when the shapes are equal; otherwise says where they differ.
bool Same(const char* who, const std::vector<bool>& got, const std::vector<bool>& want) {
    long extra = 0, missing = 0;
    int fx = -1, fy = -1;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            (got[i] ? extra : missing)++;
            if (fx < 0) fx = int(i % kWidth), fy = int(i / kWidth);
        }
    if (extra || missing)
        std::printf("  %s: %ld pixels kept that the mask cuts, %ld cut that it keeps, first at (%d, %d)\n",
                    who, extra, missing, fx, fy);
    return !extra && !missing;
}


// True once the server has a bounding shape for w.
bool Shaped(Display* dpy, Window w) {
    Bool bounding = False, clip = False;
    int x, y, cx, cy;
    unsigned wb, hb, wc, hc;
    XShapeQueryExtents(dpy, w, &bounding, &x, &y, &wb, &hb, &clip, &cx, &cy, &wc, &hc);
    return bounding;
}

// A new undecorated GTK window at the start window's place, not yet realized.
GtkWidget* NewGtkWindow() {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
    gtk_window_move(GTK_WINDOW(w), kLeft, kTop);
    gtk_window_set_default_size(GTK_WINDOW(w), kWidth, kHeight);
    return w;
}

}  // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!gtk_init_check(nullptr, nullptr) || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "shape_bench: no display (%s)\n", SDL_GetError());
        return 1;
    }
    GdkDisplay* gdisplay = gdk_display_get_default();
    Display* gdpy = gdk_x11_display_get_xdisplay(gdisplay);
    SDL_Surface* surface = SDL_LoadBMP_RW(SDL_RWFromConstMem(kMask.first, int(kMask.size())), 1);
    if (!surface) {
        std::fprintf(stderr, "shape_bench: SDL cannot read the mask: %s\n", SDL_GetError());
        return 1;
    }
    SDL_WindowShapeMode mode{};
    mode.mode = ShapeModeColorKey;
    mode.parameters.colorKey = SDL_Color{0, 0, 0, 255};
    // The floor's rectangles, made once.
    std::vector<XRectangle> xrects;
    for (const rt::MaskRun& r : rt::ComputeMaskRuns(kMask.bytes(), kWidth, kHeight, 0).runs)
        xrects.push_back({short(r.x0), short(r.y), (unsigned short)(r.x1 - r.x0), 1});
    const std::vector<bool> want = MaskShape();

    // Each round shapes a new window of each kind and shows it, as the run
    // time shapes a window before it shows it, and SDL shows its shaped
    // window on the first shaping. Ours runs GTK's loop until the server has
    // the shape (at once: the X window is shaped before it is mapped).
    // SDL's window and the floor's are created before the clock starts; GTK
    // creates its X window inside the timing.
    std::vector<double> ours, sdl, floor;
    bool oursOk = true, sdlOk = true, floorOk = true;
    for (int i = 0; i < kRounds; ++i) {
        const Window fw = XCreateSimpleWindow(gdpy, DefaultRootWindow(gdpy), kLeft, kTop, kWidth,
                                              kHeight, 0, 0, 0);
        XSync(gdpy, False);
        auto t0 = std::chrono::steady_clock::now();
        XShapeCombineRectangles(gdpy, fw, ShapeBounding, 0, 0, xrects.data(), int(xrects.size()),
                                ShapeSet, YXSorted);
        XMapWindow(gdpy, fw);
        XSync(gdpy, False);
        floor.push_back(bench::MicrosSince(t0));
        if (i == 0) floorOk = Same("floor", ServerShape(gdpy, fw), want);
        XDestroyWindow(gdpy, fw);
        XSync(gdpy, False);

        GtkWidget* gw = NewGtkWindow();
        Pump();
        t0 = std::chrono::steady_clock::now();
        ShapeOurs(gw);
        gtk_widget_show(gw);
        const Window gx = gdk_x11_window_get_xid(gtk_widget_get_window(gw));
        const auto deadline = t0 + std::chrono::seconds(5);
        while (!Shaped(gdpy, gx) && std::chrono::steady_clock::now() < deadline)
            gtk_main_iteration_do(FALSE);
        ours.push_back(bench::MicrosSince(t0));
        if (i == 0)
            oursOk = Same("ours", ServerShape(gdpy, gx), want);
        gtk_widget_destroy(gw);
        gdk_display_sync(gdisplay);
        Pump();

        SDL_Window* sw =
            SDL_CreateShapedWindow("peer", kLeft, kTop, kWidth, kHeight, SDL_WINDOW_BORDERLESS);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!sw || !SDL_GetWindowWMInfo(sw, &info)) {
            std::fprintf(stderr, "shape_bench: SDL shaped window failed: %s\n", SDL_GetError());
            return 1;
        }
        Display* sdpy = info.info.x11.display;
        XSync(sdpy, False);
        Pump();
        t0 = std::chrono::steady_clock::now();
        SDL_SetWindowShape(sw, surface, &mode);
        XSync(sdpy, False);
        sdl.push_back(bench::MicrosSince(t0));
        if (i == 0) sdlOk = Same("SDL2", ServerShape(sdpy, info.info.x11.window), want);
        SDL_DestroyWindow(sw);
        XSync(sdpy, False);
        Pump();
    }
    std::printf("  shapes on the X server equal the mask: ours %s, SDL2 %s, floor %s\n",
                oursOk ? "yes" : "NO", sdlOk ? "yes" : "NO", floorOk ? "yes" : "NO");
    const bench::Stats f = bench::Summarise(floor), o = bench::Summarise(ours),
                       s = bench::Summarise(sdl);
    bench::PrintHeader("us");
    bench::PrintRow("floor: X shape rectangles, map", f, f);
    bench::PrintRow("ours: mask rule, GTK show", o, f);
    bench::PrintRow("SDL2 colour key: shape, show", s, f);
    std::printf("  ours is %.1fx faster than SDL2's shaping (target: faster) %s\n", s.median / o.median,
                o.median < s.median ? "met" : "MISSED");
    SDL_FreeSurface(surface);
    SDL_Quit();
    return oursOk && sdlOk && floorOk ? 0 : 1;
}
