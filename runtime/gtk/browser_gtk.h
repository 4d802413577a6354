// The embedded web browser. WebKit is not linked: it is opened on a thread of
// its own once the first window is on the screen, or at the first browser.
#pragma once

#include <gtk/gtk.h>

namespace rt::detail {

// Starts opening WebKit in the background, once; later calls do nothing.
// Only the library is loaded there; the web context is made afterwards from
// the main loop, so no GTK or WebKit call leaves the GUI thread.
void PreloadBrowser();

// A new browser widget on the shared ephemeral web context, or null after a
// diagnostic when WebKit cannot be loaded. Waits for the background load if
// it has not finished.
GtkWidget* NewBrowser();

// Starts loading `address` in a widget made by NewBrowser.
void OpenAddress(GtkWidget* browser, const char* address);

}  // namespace rt::detail
