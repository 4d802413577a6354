// Start-up floor: the start window's background picture in an undecorated,
// unshaped GTK window at the start window's place, and nothing else.
#include <gtk/gtk.h>

#include "windows/pictures.h"

namespace {

// `surface` is the pointer main passes when it connects the signal. Returning TRUE ends the draw
// emission, so GTK's own handler paints nothing over the picture.
gboolean Draw(GtkWidget*, cairo_t* cr, gpointer surface) {
    cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(surface), 0, 0);
    cairo_paint(cr);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const rt::Picture& picture = vellmoor::pictures::kStartBackground;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, picture.first, picture.size(), nullptr);
    // Closing tells the loader that no more bytes follow, which lets it finish the picture.
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // Errors from the write and the close are dropped, so a null pixbuf is the one sign that the
    // picture could not be decoded.
    if (!pixbuf) return 1;
    cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_window_move(GTK_WINDOW(window), 50, 50);
    gtk_window_set_default_size(GTK_WINDOW(window), gdk_pixbuf_get_width(pixbuf),
                                gdk_pixbuf_get_height(pixbuf));
    g_signal_connect(window, "draw", G_CALLBACK(Draw), surface);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
