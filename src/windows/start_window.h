// The start window: artwork, the enter button, and their handlers.
#pragma once

#include "runtime/definitions.h"

namespace vellmoor {

extern const rt::WindowDefinition kStartWindowDefinition;

void OnStartWindowCreated();
void OnEnterClicked();

}  // namespace vellmoor
