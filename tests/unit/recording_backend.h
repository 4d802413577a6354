// A backend without a display: records what the core asks of it and plays a
// script of user actions from its event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"

namespace rt::test {

class RecordingBackend final : public detail::Backend {
public:
    // What the backend saw; shared so that it outlives the backend.
    struct Log {
        std::vector<std::string> calls;
        int exits = 0;
        std::vector<MaskRun> lastShape;
    };

    RecordingBackend(detail::EventSink& sink, std::shared_ptr<Log> log)
        : sink(sink), log(std::move(log)), calls(this->log->calls) {}

    detail::EventSink& sink;
    std::shared_ptr<Log> log;
    std::vector<std::string>& calls;
    // Played one by one by RunLoop until the core quits the loop.
    std::vector<std::function<void(RecordingBackend&)>> script;
    std::size_t nextStep = 0;

    detail::NativeWindow* CreateWindow(const WindowDefinition& def,
                                       detail::NativeWindow* owner) override {
        calls.push_back("create " + std::to_string(def.identifier) +
                        (owner ? " owner " + std::to_string(Id(owner)) : ""));
        return reinterpret_cast<detail::NativeWindow*>(std::uintptr_t(def.identifier));
    }
    void ShowWindow(detail::NativeWindow* w) override { calls.push_back("show " + std::to_string(Id(w))); }
    void DestroyWindow(detail::NativeWindow* w) override {
        calls.push_back("destroy " + std::to_string(Id(w)));
    }
    void SetWindowShape(detail::NativeWindow* w, std::span<const MaskRun> runs) override {
        calls.push_back("shape " + std::to_string(Id(w)) + " runs " + std::to_string(runs.size()));
        log->lastShape.assign(runs.begin(), runs.end());
    }
    void RunLoop() override {
        calls.push_back("loop");
        quit = false;
        while (!quit && nextStep < script.size()) script[nextStep++](*this);
        calls.push_back(quit ? "loop returns" : "loop ran out of script");
    }
    void QuitLoop() override { quit = true; }
    void Exit(int code) override {
        calls.push_back("exit " + std::to_string(code));
        ++log->exits;
        quit = true;  // the process would end here
    }

private:
    static UnitId Id(detail::NativeWindow* w) { return UnitId(reinterpret_cast<std::uintptr_t>(w)); }
    bool quit = false;
};

}  // namespace rt::test
