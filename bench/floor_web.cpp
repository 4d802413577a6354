// Enter-to-page floor: a plain click target where the enter button is; on
// the click, a bare WebKitGTK window where the game window's viewport is,
// opening the address given as the only argument.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

const char* address = nullptr;

gboolean OnRelease(GtkWidget* target, GdkEventButton*, gpointer) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_move(GTK_WINDOW(window), 50 + 19, 50 + 46);
    gtk_window_set_default_size(GTK_WINDOW(window), 960, 560);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    gtk_widget_show_all(window);
    gtk_widget_destroy(target);
    return TRUE;
}

gboolean DrawTarget(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    gtk_init(&argc, &argv);
    if (argc != 2) return 2;
    address = argv[1];
    GtkWidget* target = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(target), FALSE);
    gtk_widget_set_app_paintable(target, TRUE);
    gtk_window_move(GTK_WINDOW(target), 50 + 216, 50 + 547);
    gtk_window_set_default_size(GTK_WINDOW(target), 180, 86);
    gtk_widget_add_events(target, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(target, "draw", G_CALLBACK(DrawTarget), nullptr);
    g_signal_connect(target, "button-release-event", G_CALLBACK(OnRelease), nullptr);
    gtk_widget_show(target);
    gtk_main();
    return 0;
}
