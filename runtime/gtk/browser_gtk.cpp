#include "browser_gtk.h"

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include "backend.h"

namespace rt::detail {
namespace {

// WebKit is opened at run time: loading it at start-up would double the time
// until the first window shows, and only the second window needs it.
struct WebKit {
    decltype(&webkit_web_context_new_ephemeral) newEphemeralContext;
    decltype(&webkit_web_context_set_sandbox_enabled) setSandboxEnabled;
    decltype(&webkit_web_view_new_with_context) newView;
    decltype(&webkit_web_view_load_uri) loadUri;
    WebKitWebContext* context;
};

template <typename F>
bool Bind(void* library, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(library, name));
    if (!fn) Diagnose("CreateWindow", std::string("WebKit lacks ") + name);
    return fn != nullptr;
}

const WebKit* Load() {
    static WebKit webkit;
    static bool tried = false;
    static bool ok = false;
    if (tried) return ok ? &webkit : nullptr;
    tried = true;
    void* library = dlopen(VELLMOOR_WEBKIT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        Diagnose("CreateWindow", std::string("cannot load the web browser: ") + (error ? error : "?"));
        return nullptr;
    }
    ok = Bind(library, "webkit_web_context_new_ephemeral", webkit.newEphemeralContext) &&
         Bind(library, "webkit_web_context_set_sandbox_enabled", webkit.setSandboxEnabled) &&
         Bind(library, "webkit_web_view_new_with_context", webkit.newView) &&
         Bind(library, "webkit_web_view_load_uri", webkit.loadUri);
    if (!ok) return nullptr;
    // Ephemeral: no cache, cookies or storage on disk. The sandboxed web
    // process keeps an instance file in the session's runtime folder.
    webkit.context = webkit.newEphemeralContext();
    webkit.setSandboxEnabled(webkit.context, TRUE);
    return &webkit;
}

}  // namespace

GtkWidget* NewBrowser() {
    const WebKit* webkit = Load();
    return webkit ? webkit->newView(webkit->context) : nullptr;
}

void OpenAddress(GtkWidget* browser, const char* address) {
    if (const WebKit* webkit = Load()) webkit->loadUri(reinterpret_cast<WebKitWebView*>(browser), address);
}

}  // namespace rt::detail
