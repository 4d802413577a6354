// The portable core of the run time: live windows by identifier, command
// dispatch, event delivery and the end of the message loop.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "backend.h"
#include "runtime/services.h"

namespace rt {
namespace detail {
namespace {

// Commands arrive through the call operators and user events through the EventSink overrides; both
// change the windows through Load and Destroy, which keep `live_`, `modal_` and `loopDepth_` in
// step. Handlers run inside these methods and may issue commands themselves, so a map iterator
// held across a handler call may be stale.
class Runtime final : public EventSink {
public:
    Runtime(std::span<const WindowDefinition* const> windows) : windows_(windows) {}

    void SetBackend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }
    bool HasBackend() const { return backend_ != nullptr; }

    void LoadStart(UnitId id) {
        if (startLoaded_) {
            Diagnose("LoadStartWindow", "the first window is loaded already");
            return;
        }
        // Set before loading, so a failed load uses up the single start too, and a second call
        // from the creation handler is refused.
        startLoaded_ = true;
        Load(LoadWindow{id, std::nullopt, false}, "LoadStartWindow");
    }

    void RunLoop() {
        // The loop is ended by the destruction of windows, so with none live nothing here would be
        // left to end it.
        if (live_.empty()) return;
        ++loopDepth_;
        backend_->RunLoop();
        --loopDepth_;
    }

    void Exit(int code) { backend_->Exit(code); }

    void Register(std::uint32_t selector, Routine routine) {
        if (selector != 3) {
            Diagnose("GeneralService", "unknown selector " + std::to_string(selector));
            return;
        }
        registered_ = routine;
    }

    void operator()(const LoadWindow& cmd) { Load(cmd, "LoadWindow"); }

    void operator()(const DestroyWindow& cmd) {
        auto it = live_.find(cmd.window);
        if (it == live_.end()) {
            Diagnose("DestroyWindow", "no live window " + std::to_string(cmd.window));
            return;
        }
        Destroy(it);
    }

    void operator()(const ShapeWindow& cmd) {
        auto it = live_.find(cmd.window);
        if (it == live_.end()) {
            Diagnose("ShapeWindow", "no live window " + std::to_string(cmd.window));
            return;
        }
        const WindowDefinition& def = *it->second.def;
        MaskResult shape = ComputeMaskRuns(cmd.mask.bytes(), def.width, def.height, cmd.cutColour);
        if (!shape.ok()) {
            Diagnose("ShapeWindow", shape.error + "; shape left unchanged");
            return;
        }
        // Reached only with an accepted mask, whose runs were computed for the size in the
        // definition.
        backend_->SetWindowShape(it->second.native, shape.runs);
    }

    // EventSink
    void OnButtonClicked(UnitId window, UnitId control) override {
        auto it = live_.find(window);
        if (it == live_.end()) return;
        for (const ControlDefinition& c : it->second.def->controls) {
            if (c.identifier != control) continue;
            if (c.kind != ControlKind::PictureButton) return;
            // The handler may destroy this window and so erase the entry behind `it`; nothing of
            // that entry is used afterwards.
            if (EventHandler h = FindHandler(c.bindings, kButtonClicked)) h();
            return;
        }
    }

    void OnCloseRequested(UnitId window) override {
        auto it = live_.find(window);
        if (it != live_.end()) Destroy(it);
    }

private:
    struct Live {
        const WindowDefinition* def;
        NativeWindow* native;
    };
    using LiveMap = std::map<UnitId, Live>;

    const WindowDefinition* Find(UnitId id) const {
        for (const WindowDefinition* w : windows_)
            if (w->identifier == id) return w;
        return nullptr;
    }

    void Load(const LoadWindow& cmd, const char* op) {
        const WindowDefinition* def = Find(cmd.window);
        if (!def) {
            Diagnose(op, "no window definition " + std::to_string(cmd.window));
            return;
        }
        if (live_.count(cmd.window)) {
            Diagnose(op, "window " + std::to_string(cmd.window) + " is loaded already");
            return;
        }
        NativeWindow* owner = nullptr;
        if (cmd.parent) {
            auto p = live_.find(*cmd.parent);
            if (p == live_.end()) {
                Diagnose(op, "no live parent window " + std::to_string(*cmd.parent));
                return;
            }
            owner = p->second.native;
        }
        NativeWindow* native = backend_->CreateWindow(*def, owner);
        if (!native) return;
        // Entered before the creation handler runs, so that the handler can already shape or
        // destroy the window by its identifier.
        live_[def->identifier] = Live{def, native};
        // The creation handler runs before the window is first shown, so a
        // shaped window never appears unshaped.
        if (EventHandler h = FindHandler(def->bindings, kWindowCreated)) h();
        // Looked up afresh because the handler may have destroyed the window, or destroyed it and
        // loaded another under the same identifier; comparing `native` catches the second case.
        auto it = live_.find(def->identifier);
        if (it == live_.end() || it->second.native != native) return;  // gone already
        backend_->ShowWindow(native);
        if (cmd.modal) {
            modal_.push_back(def->identifier);
            RunLoop();
            // Destroying the modal window ended only its own loop. Say the main loop runs at depth
            // 1 and the modal one at 2: if the modal window was the last one live, depth is back
            // to 1 here and `live_` is empty, so the main loop must be told to quit as well.
            if (live_.empty() && loopDepth_ > 0) backend_->QuitLoop();
        }
    }

    void Destroy(LiveMap::iterator it) {
        const UnitId id = it->first;
        NativeWindow* native = it->second.native;
        // Erased before the backend call, so an event for this identifier that arrives during
        // destruction finds no live window and is ignored.
        live_.erase(it);
        backend_->DestroyWindow(native);
        // At most one quit is sent per destroyed window. The innermost modal window ends its
        // nested loop and leaves any outer loop to Load; otherwise the last live window ends the
        // loop that is running, if there is one.
        if (!modal_.empty() && modal_.back() == id) {
            modal_.pop_back();
            backend_->QuitLoop();
        } else if (live_.empty() && loopDepth_ > 0) {
            backend_->QuitLoop();
        }
    }

    // Only a view: the definitions must outlive the run, as `live_` also keeps pointers to them.
    std::span<const WindowDefinition* const> windows_;
    std::unique_ptr<Backend> backend_;
    LiveMap live_;
    std::vector<UnitId> modal_;
    int loopDepth_ = 0;
    bool startLoaded_ = false;
    Routine registered_ = nullptr;  // kept for the program's lifetime, never called
};

Runtime* g_runtime = nullptr;

// Gate for the public functions below: outside RunWithBackend's call of the entry it prints a
// diagnostic and returns null, and the caller then does nothing.
Runtime* Current(const char* op) {
    if (!g_runtime || !g_runtime->HasBackend()) {
        Diagnose(op, "the run time is not running");
        return nullptr;
    }
    return g_runtime;
}

}  // namespace

void Diagnose(const char* operation, const std::string& message) {
    std::fprintf(stderr, "vellmoor: %s: %s\n", operation, message.c_str());
    std::fflush(stderr);
}

int RunWithBackend(std::span<const WindowDefinition* const> windows, Routine entry,
                   std::unique_ptr<Backend> (*makeBackend)(EventSink&)) {
    // Built first because the backend needs it as its event sink; the backend is handed over
    // afterwards. `g_runtime` is set only once both exist and cleared before `runtime` is
    // destroyed.
    Runtime runtime(windows);
    std::unique_ptr<Backend> backend = makeBackend(runtime);
    if (!backend) return 1;
    runtime.SetBackend(std::move(backend));
    g_runtime = &runtime;
    entry();
    g_runtime = nullptr;
    return 0;
}

}  // namespace detail

void LoadStartWindow(UnitId window) {
    if (auto* r = detail::Current("LoadStartWindow")) r->LoadStart(window);
}

void RunMessageLoop() {
    if (auto* r = detail::Current("RunMessageLoop")) r->RunLoop();
}

void ExitProgram(int code) {
    if (auto* r = detail::Current("ExitProgram")) r->Exit(code);
}

void GeneralService(std::uint32_t selector, Routine routine) {
    if (auto* r = detail::Current("GeneralService")) r->Register(selector, routine);
}

void CallCoreCommand(const CoreCommand& command) {
    // The visit picks the call operator of Runtime that matches the command held in the variant.
    if (auto* r = detail::Current("CallCoreCommand")) std::visit(*r, command);
}

}  // namespace rt
