/*
 * Runs the start-up calls, loads the start window, serves the message loop, then exits with code
 * 0.
 */
#include "program.h"

#include "runtime/services.h"
#include "windows/ids.h"

namespace vellmoor {

void StartupHook() {}

void RuntimeCallback() {}

void ProgramEntry() {
    StartupHook();
    rt::GeneralService(3, &RuntimeCallback);
    rt::LoadStartWindow(kStartWindow);
    rt::RunMessageLoop();
    rt::ExitProgram(0);
}

}  // namespace vellmoor
