// The game window: frame, close button, browser viewport, and their handlers.
#pragma once

#include "runtime/definitions.h"

namespace vellmoor {

extern const rt::WindowDefinition kGameWindowDefinition;

void OnGameWindowCreated();
void OnCloseClicked();

}  // namespace vellmoor
