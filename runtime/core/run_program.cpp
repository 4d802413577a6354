// Linked into each platform library: starts the core on that platform.
#include "backend.h"

namespace rt {

int RunProgram(std::span<const WindowDefinition* const> windows, Routine entry) {
    return detail::RunWithBackend(windows, entry, &detail::CreatePlatformBackend);
}

}  // namespace rt
