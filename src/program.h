// The program's entry and start-up.
#pragma once

namespace vellmoor {

void ProgramEntry();
void StartupHook();
void RuntimeCallback();

}  // namespace vellmoor
