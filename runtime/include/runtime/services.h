// Services the run time offers the program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "runtime/definitions.h"

namespace rt {

using Routine = void (*)();

// Loads and shows the program's first window.
void LoadStartWindow(UnitId window);
// Dispatches events; returns once no window of the program is left.
void RunMessageLoop();
// Ends the process with `code`.
void ExitProgram(int code);
// Miscellaneous services by selector. Selector 3 registers a routine of the
// program with the run time; the run time keeps it and never calls it.
void GeneralService(std::uint32_t selector, Routine routine);

struct LoadWindow {
    UnitId window;
    std::optional<UnitId> parent = std::nullopt;
    bool modal = false;
};

struct DestroyWindow {
    UnitId window;
    std::optional<std::uint32_t> reserved = std::nullopt;
};

// Cuts away every pixel of the window whose mask pixel has the colour
// `cutColour` (0x00BBGGRR).
struct ShapeWindow {
    UnitId window;
    ShapeMask mask;
    std::uint32_t cutColour;
};

using CoreCommand = std::variant<LoadWindow, DestroyWindow, ShapeWindow>;

void CallCoreCommand(const CoreCommand& command);

// Platform entry: starts the run time on this platform with the program's
// window definitions and calls `entry` once. Returns the process exit code.
int RunProgram(std::span<const WindowDefinition* const> windows, Routine entry);

}  // namespace rt
