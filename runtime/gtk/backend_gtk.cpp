// GTK 3 backend: borderless top-level windows drawn by their background
// picture, picture buttons, clipping picture boxes and WebKit browsers.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend.h"
#include "browser_gtk.h"

namespace rt::detail {
namespace {

// Owning handles for the C objects the backend keeps.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, ObjectDeleter>;

// Decodes a whole picture file by its bytes alone. Empty gives null;
// a picture the platform cannot read gives null after a diagnostic.
Pixbuf DecodePicture(const Picture& picture, const char* what) {
    if (picture.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, picture.first, picture.size(), &error);
    // A loader must be closed even after a failed write.
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
    Pixbuf result;
    if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr)
        result.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
    if (!result)
        Diagnose("CreateWindow", std::string("cannot decode the ") + what +
                                     (error ? std::string(": ") + error->message : std::string()));
    if (error) g_error_free(error);
    g_object_unref(loader);
    return result;
}

Surface DecodeSurface(const Picture& picture, const char* what) {
    Pixbuf pixbuf = DecodePicture(picture, what);
    if (!pixbuf) return nullptr;
    return Surface(gdk_cairo_surface_create_from_pixbuf(pixbuf.get(), 1, nullptr));
}

// Copies `surface` onto the target from its top-left corner, pixel for pixel.
void PaintExact(cairo_t* cr, cairo_surface_t* surface) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
}

// A picture button: face 1 at rest, face 2 under the pointer, face 3 while
// pressed with the pointer on it; an empty face falls back to face 1.
struct Button {
    EventSink* sink;
    UnitId window;
    UnitId control;
    int width, height;
    std::int32_t cursor;
    std::vector<Surface> decoded;    // owns the distinct faces
    cairo_surface_t* faces[3] = {};  // rest, hover, pressed
    bool inside = false;
    bool pressed = false;

    // Pressed and dragged off the button, it shows face 1 again.
    cairo_surface_t* Face() const {
        cairo_surface_t* face = !inside ? nullptr : pressed ? faces[2] : faces[1];
        return face ? face : faces[0];
    }
    bool Contains(double x, double y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

}  // namespace

struct NativeWindow {
    UnitId id = 0;
    EventSink* sink = nullptr;
    GtkWidget* window = nullptr;
    Surface background;
    std::vector<std::unique_ptr<Button>> buttons;
};

namespace {

// Redraws `widget` if the change of state changed the face it shows.
void UpdateFace(GtkWidget* widget, Button* b, cairo_surface_t* before) {
    if (b->Face() != before) gtk_widget_queue_draw(widget);
}

gboolean OnButtonDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* b = static_cast<Button*>(data);
    if (cairo_surface_t* face = b->Face()) PaintExact(cr, face);
    return TRUE;
}

gboolean OnButtonCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
    auto* b = static_cast<Button*>(data);
    cairo_surface_t* before = b->Face();
    b->inside = event->type == GDK_ENTER_NOTIFY;
    UpdateFace(widget, b, before);
    return FALSE;
}

gboolean OnButtonMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* b = static_cast<Button*>(data);
    cairo_surface_t* before = b->Face();
    b->inside = b->Contains(event->x, event->y);
    UpdateFace(widget, b, before);
    return FALSE;
}

gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* b = static_cast<Button*>(data);
    if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return TRUE;
    cairo_surface_t* before = b->Face();
    b->pressed = true;
    b->inside = b->Contains(event->x, event->y);
    UpdateFace(widget, b, before);
    return TRUE;
}

gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* b = static_cast<Button*>(data);
    if (event->button != GDK_BUTTON_PRIMARY || !b->pressed) return TRUE;
    cairo_surface_t* before = b->Face();
    b->pressed = false;
    b->inside = b->Contains(event->x, event->y);
    UpdateFace(widget, b, before);
    if (b->inside) {
        // The handler may destroy this window and so `b`: nothing of the
        // button is touched after it.
        EventSink* sink = b->sink;
        const UnitId window = b->window, control = b->control;
        sink->OnButtonClicked(window, control);
    }
    return TRUE;
}

void OnButtonRealize(GtkWidget* widget, gpointer data) {
    auto* b = static_cast<Button*>(data);
    if (b->cursor != kHandCursor) return;
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkCursor* cursor = gdk_cursor_new_from_name(display, "pointer");
    if (!cursor) cursor = gdk_cursor_new_for_display(display, GDK_HAND2);
    gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
    g_object_unref(cursor);
}

gboolean OnWindowDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* w = static_cast<NativeWindow*>(data);
    if (w->background) PaintExact(cr, w->background.get());
    return FALSE;  // the children draw next
}

gboolean StartBrowserPreload(gpointer) {
    // The frame is drawn; it goes to the server before the load begins.
    gdk_display_flush(gdk_display_get_default());
    PreloadBrowser();
    return G_SOURCE_REMOVE;
}

// Once, on the first window's first frame: WebKit loads in the background
// after that frame, while the window waits for its first click.
gboolean OnFirstDraw(GtkWidget* widget, cairo_t*, gpointer) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnFirstDraw), nullptr);
    g_idle_add(StartBrowserPreload, nullptr);
    return FALSE;
}

gboolean OnWindowDelete(GtkWidget*, GdkEvent*, gpointer data) {
    // The core decides; it destroys the window through DestroyWindow.
    auto* w = static_cast<NativeWindow*>(data);
    w->sink->OnCloseRequested(w->id);
    return TRUE;
}

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(EventSink& sink) : sink_(sink) {}

    NativeWindow* CreateWindow(const WindowDefinition& def, NativeWindow* owner) override {
        auto native = std::make_unique<NativeWindow>();
        native->id = def.identifier;
        native->sink = &sink_;
        // A picture that cannot be decoded is reported and left out.
        native->background = DecodeSurface(def.background, "background picture");
        Pixbuf icon = DecodePicture(def.icon, "icon");

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* gw = GTK_WINDOW(window);
        gtk_window_set_decorated(gw, FALSE);
        gtk_window_set_resizable(gw, FALSE);
        gtk_window_set_title(gw, std::string(def.title).c_str());
        if (icon) gtk_window_set_icon(gw, icon.get());
        if (owner) gtk_window_set_transient_for(gw, GTK_WINDOW(owner->window));
        gtk_widget_set_app_paintable(window, TRUE);
        gtk_window_move(gw, def.left, def.top);
        gtk_window_set_default_size(gw, def.width, def.height);

        GtkWidget* root = gtk_fixed_new();
        gtk_widget_set_size_request(root, def.width, def.height);
        gtk_container_add(GTK_CONTAINER(window), root);
        native->window = window;

        std::unordered_map<UnitId, GtkWidget*> boxes;  // picture boxes by identifier
        for (const ControlDefinition& c : def.controls) {
            GtkWidget* parent = root;
            if (c.parent) {
                auto it = boxes.find(*c.parent);
                if (it == boxes.end()) {
                    Diagnose("CreateWindow", "control " + std::to_string(c.identifier) +
                                                 " has no picture box " + std::to_string(*c.parent) +
                                                 " before it");
                    gtk_widget_destroy(window);
                    return nullptr;
                }
                parent = it->second;
            }
            GtkWidget* widget = BuildControl(*native, c);
            if (!widget) {
                gtk_widget_destroy(window);
                return nullptr;
            }
            if (c.kind == ControlKind::PictureBox) boxes[c.identifier] = widget;
            gtk_widget_set_size_request(widget, c.width, c.height);
            if (parent == root)
                gtk_fixed_put(GTK_FIXED(root), widget, c.left, c.top);
            else
                gtk_layout_put(GTK_LAYOUT(parent), widget, c.left, c.top);
            gtk_widget_show(widget);
            if (c.kind == ControlKind::WebBrowser)
                OpenAddress(widget, std::string(std::get<WebBrowserProperties>(c.properties).startAddress).c_str());
        }
        gtk_widget_show(root);

        g_signal_connect(window, "draw", G_CALLBACK(OnWindowDraw), native.get());
        g_signal_connect(window, "delete-event", G_CALLBACK(OnWindowDelete), native.get());
        return native.release();
    }

    void ShowWindow(NativeWindow* window) override {
        if (!preloadScheduled_) {
            preloadScheduled_ = true;
            g_signal_connect(window->window, "draw", G_CALLBACK(OnFirstDraw), nullptr);
        }
        gtk_widget_show(window->window);
    }

    void DestroyWindow(NativeWindow* window) override {
        gtk_widget_destroy(window->window);
        delete window;
    }

    void SetWindowShape(NativeWindow* window, std::span<const MaskRun> runs) override {
        std::vector<cairo_rectangle_int_t> rects;
        rects.reserve(runs.size());
        for (const MaskRun& r : runs) rects.push_back({r.x0, r.y, r.x1 - r.x0, 1});
        cairo_region_t* region = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
        // GTK keeps the region and applies it itself, but only from its main
        // loop, after the window has been mapped. The same rectangles go to
        // the X window now, so that its first frame has its shape: requests
        // reach the server in order, this one before the map.
        gtk_widget_shape_combine_region(window->window, region);
        cairo_region_destroy(region);
        gtk_widget_realize(window->window);
        GdkWindow* gdkWindow = gtk_widget_get_window(window->window);
        if (!GDK_IS_X11_WINDOW(gdkWindow)) return;
        std::vector<XRectangle> xrects;
        xrects.reserve(runs.size());
        for (const MaskRun& r : runs)
            xrects.push_back({static_cast<short>(r.x0), static_cast<short>(r.y),
                              static_cast<unsigned short>(r.x1 - r.x0), 1});
        // The runs come top row first and left to right, one per row span.
        XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow), ShapeBounding, 0,
                                0, xrects.data(), static_cast<int>(xrects.size()), ShapeSet, YXBanded);
    }

    void RunLoop() override { gtk_main(); }

    void QuitLoop() override { gtk_main_quit(); }

    void Exit(int code) override {
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
        std::fflush(nullptr);
        // WebKit's helper processes end when their connection to us closes.
        _exit(code);
    }

private:
    GtkWidget* BuildControl(NativeWindow& native, const ControlDefinition& c) {
        switch (c.kind) {
        case ControlKind::PictureButton: return BuildButton(native, c);
        case ControlKind::PictureBox: return gtk_layout_new(nullptr, nullptr);
        case ControlKind::WebBrowser: return NewBrowser();
        }
        return nullptr;
    }

    GtkWidget* BuildButton(NativeWindow& native, const ControlDefinition& c) {
        const auto& props = std::get<PictureButtonProperties>(c.properties);
        auto b = std::make_unique<Button>();
        b->sink = &sink_;
        b->window = native.id;
        b->control = c.identifier;
        b->width = c.width;
        b->height = c.height;
        b->cursor = c.cursor;
        static const char* const kFaceNames[] = {"face 1", "face 2", "face 3"};
        for (int i = 0; i < 3; ++i) {
            const Picture& p = props.faces[i];
            if (p.empty()) continue;
            for (int j = 0; j < i && !b->faces[i]; ++j)  // one surface per distinct picture
                if (props.faces[j].first == p.first && props.faces[j].size() == p.size())
                    b->faces[i] = b->faces[j];
            if (b->faces[i]) continue;
            Surface s = DecodeSurface(p, kFaceNames[i]);
            if (!s) continue;
            b->faces[i] = s.get();
            b->decoded.push_back(std::move(s));
        }
        GtkWidget* area = gtk_drawing_area_new();
        gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                        GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK);
        Button* raw = b.get();
        g_signal_connect(area, "draw", G_CALLBACK(OnButtonDraw), raw);
        g_signal_connect(area, "enter-notify-event", G_CALLBACK(OnButtonCrossing), raw);
        g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnButtonCrossing), raw);
        g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnButtonMotion), raw);
        g_signal_connect(area, "button-press-event", G_CALLBACK(OnButtonPress), raw);
        g_signal_connect(area, "button-release-event", G_CALLBACK(OnButtonRelease), raw);
        g_signal_connect(area, "realize", G_CALLBACK(OnButtonRealize), raw);
        native.buttons.push_back(std::move(b));
        return area;
    }

    EventSink& sink_;
    bool preloadScheduled_ = false;
};

}  // namespace

std::unique_ptr<Backend> CreatePlatformBackend(EventSink& sink) {
    // WebKit's DMA-BUF renderer draws a clipped, oversized view wrongly.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        Diagnose("start", display && *display ? std::string("cannot open display ") + display
                                              : std::string("cannot open a display (DISPLAY is not set)"));
        return nullptr;
    }
    return std::make_unique<GtkBackend>(sink);
}

}  // namespace rt::detail
