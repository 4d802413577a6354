// Platform entry: starts the run time, which calls ProgramEntry. On Windows
// the C run time reaches main() from the GUI entry as well.
#include "program.h"
#include "runtime/services.h"
#include "windows/definitions.h"

int main() { return rt::RunProgram(vellmoor::kWindowDefinitions, &vellmoor::ProgramEntry); }
