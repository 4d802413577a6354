#include "backend.h"

namespace rt::detail {

std::unique_ptr<Backend> CreatePlatformBackend(EventSink&) {
    Diagnose("start", "this platform's backend is not built yet");
    return nullptr;
}

}  // namespace rt::detail
