// The embedded web browser, with WebKit loaded only once a browser is built.
#pragma once

#include <gtk/gtk.h>

namespace rt::detail {

// A new browser widget on the shared ephemeral web context, or null after a
// diagnostic when WebKit cannot be loaded.
GtkWidget* NewBrowser();

// Starts loading `address` in a widget made by NewBrowser.
void OpenAddress(GtkWidget* browser, const char* address);

}  // namespace rt::detail
