// Identifiers of the launcher's windows and controls, unique across the launcher.
#pragma once

#include "runtime/definitions.h"

namespace vellmoor {

inline constexpr rt::UnitId kStartWindow = 1;
inline constexpr rt::UnitId kEnterButton = 2;
inline constexpr rt::UnitId kGameWindow = 3;
inline constexpr rt::UnitId kCloseButton = 4;
inline constexpr rt::UnitId kBrowserViewport = 5;
inline constexpr rt::UnitId kGameBrowser = 6;

}  // namespace vellmoor
