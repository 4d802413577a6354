#include "browser_gtk.h"

#include <gmodule.h>
#include <webkit2/webkit2.h>

#include <string>

#include "backend.h"

namespace rt::detail {
namespace {

// WebKit is opened at run time: loading it at start-up would double the time
// until the first window shows, and only the second window needs it.
struct Library {
    decltype(&webkit_web_context_new_ephemeral) newEphemeralContext = nullptr;
    decltype(&webkit_web_context_set_sandbox_enabled) setSandboxEnabled = nullptr;
    decltype(&webkit_web_view_new_with_context) newView = nullptr;
    decltype(&webkit_web_view_load_uri) loadUri = nullptr;
    std::string error;  // why it cannot be used; empty once all is bound
};

template <typename F>
bool Bind(GModule* module, const char* name, F& fn, std::string& error) {
    gpointer symbol = nullptr;
    if (g_module_symbol(module, name, &symbol)) fn = reinterpret_cast<F>(symbol);
    if (!fn) error = std::string("WebKit lacks ") + name;
    return fn != nullptr;
}

// Opening the library and finding its symbols, nothing more: this may run on
// the loading thread. It goes through GModule, whose lock is held for the
// whole of the load: WebKit's own libraries call GModule while they are
// initialised, and the GUI thread calls GModule and then the dynamic loader,
// so taking the locks in any other order than GModule's could deadlock.
gpointer OpenLibrary(gpointer data) {
    auto* lib = static_cast<Library*>(data);
    GModule* module = g_module_open(VELLMOOR_WEBKIT_LIBRARY, G_MODULE_BIND_LOCAL);
    if (!module) {
        const char* error = g_module_error();
        lib->error = std::string("cannot load the web browser: ") + (error ? error : "?");
        return nullptr;
    }
    Bind(module, "webkit_web_context_new_ephemeral", lib->newEphemeralContext, lib->error) &&
        Bind(module, "webkit_web_context_set_sandbox_enabled", lib->setSandboxEnabled, lib->error) &&
        Bind(module, "webkit_web_view_new_with_context", lib->newView, lib->error) &&
        Bind(module, "webkit_web_view_load_uri", lib->loadUri, lib->error);
    return nullptr;
}

// Touched only on the GUI thread, apart from `library` while `thread` runs.
struct State {
    Library library;
    GThread* thread = nullptr;
    bool opened = false;  // OpenLibrary has finished
    bool ready = false;   // the context below exists
    WebKitWebContext* context = nullptr;
};

State& Shared() {
    static State state;
    return state;
}

// The library, opened here if the background load never started; null
// after a diagnostic if it cannot be used.
const Library* Open() {
    State& s = Shared();
    if (!s.opened) {
        if (s.thread) {
            g_thread_join(s.thread);
            s.thread = nullptr;
        } else {
            OpenLibrary(&s.library);
        }
        s.opened = true;
        if (!s.library.error.empty()) Diagnose("CreateWindow", s.library.error);
    }
    return s.library.error.empty() ? &s.library : nullptr;
}

const Library* Load() {
    const Library* lib = Open();
    State& s = Shared();
    if (lib && !s.ready) {
        // Ephemeral: no cache, cookies or storage on disk. The sandboxed web
        // process keeps an instance file in the session's runtime folder.
        s.context = lib->newEphemeralContext();
        lib->setSandboxEnabled(s.context, TRUE);
        s.ready = true;
    }
    return lib;
}

}  // namespace

void PreloadBrowser() {
    State& s = Shared();
    if (s.thread || s.opened) return;
    // Without a thread the library is opened at the first browser instead.
    // Only the library: the web context, and with it WebKit's helper
    // processes, wait until a browser is built.
    s.thread = g_thread_try_new("browser-load", OpenLibrary, &s.library, nullptr);
}

GtkWidget* NewBrowser() {
    const Library* lib = Load();
    return lib ? lib->newView(Shared().context) : nullptr;
}

void OpenAddress(GtkWidget* browser, const char* address) {
    if (const Library* lib = Load()) lib->loadUri(reinterpret_cast<WebKitWebView*>(browser), address);
}

}  // namespace rt::detail
