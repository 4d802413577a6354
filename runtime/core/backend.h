// The interface between the portable core and one platform backend.
// Platform headers stay behind this interface.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "mask.h"
#include "runtime/definitions.h"
#include "runtime/services.h"

namespace rt::detail {

// A live top-level window with its controls, owned by the backend.
struct NativeWindow;

// What the backend reports to the core. Called on the GUI thread.
class EventSink {
public:
    virtual ~EventSink() = default;
    // A picture button was clicked (pressed and released inside it).
    virtual void OnButtonClicked(UnitId window, UnitId control) = 0;
    // The system asked to close a window (window manager, WM_CLOSE).
    virtual void OnCloseRequested(UnitId window) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Builds the window and all its controls from `def`, not yet shown.
    // `owner` may be null. Returns null on failure, after printing why.
    virtual NativeWindow* CreateWindow(const WindowDefinition& def, NativeWindow* owner) = 0;
    virtual void ShowWindow(NativeWindow* window) = 0;
    // Destroys the window and its controls. May be called from inside the
    // click of one of its buttons; the backend must not touch the window
    // after the click handler returns.
    virtual void DestroyWindow(NativeWindow* window) = 0;
    // Replaces the window's shape by the union of `runs`, in one step.
    virtual void SetWindowShape(NativeWindow* window, std::span<const MaskRun> runs) = 0;
    // Runs the event loop until QuitLoop is called. May nest.
    virtual void RunLoop() = 0;
    // Makes the innermost RunLoop return once the current event is done.
    virtual void QuitLoop() = 0;
    // Ends the process with `code` at once.
    virtual void Exit(int code) = 0;
};

// Defined by the platform backend linked into the program. Returns null if
// the platform cannot be used (no display), after printing why.
std::unique_ptr<Backend> CreatePlatformBackend(EventSink& sink);

// Runs `entry` on a run time with the given backend; used by RunProgram
// and by tests. Returns the process exit code when the entry returns.
int RunWithBackend(std::span<const WindowDefinition* const> windows, Routine entry,
                   std::unique_ptr<Backend> (*makeBackend)(EventSink&));

// One-line diagnostic on stderr, prefixed with the program's name.
void Diagnose(const char* operation, const std::string& message);

}  // namespace rt::detail
