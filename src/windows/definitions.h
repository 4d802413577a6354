// The launcher's window definitions, first window first.
#pragma once

#include "game_window.h"
#include "start_window.h"

namespace vellmoor {

inline constexpr const rt::WindowDefinition* kWindowDefinitions[] = {
    &kStartWindowDefinition,
    &kGameWindowDefinition,
};

}  // namespace vellmoor
