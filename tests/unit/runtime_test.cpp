// The run time's core driven through its services, on a recording backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "program.h"
#include "recording_backend.h"
#include "runtime/services.h"
#include "windows/definitions.h"
#include "windows/ids.h"
#include "windows/pictures.h"

using rt::test::RecordingBackend;

namespace {

// Runs the real core on a backend that has no display and compares the backend calls it makes with
// the expected list. RunLauncher stores a script of user actions, starts the core, and the core
// asks MakeRecording for its backend. The backend's event loop then plays the script, each step
// feeding a click or close request into the core's event sink or calling a service directly. The
// log and the script are globals shared by the helpers, and a new run replaces both.
std::shared_ptr<RecordingBackend::Log> g_log;
// Set before the core starts, because the factory receives nothing but the event sink and has no
// other way to get the script.
std::vector<std::function<void(RecordingBackend&)>> g_script;

std::unique_ptr<rt::detail::Backend> MakeRecording(rt::detail::EventSink& sink) {
    // A fresh log for each run, so no lines carry over. The shared pointer held here keeps it
    // readable after the core has let go of the backend.
    g_log = std::make_shared<RecordingBackend::Log>();
    auto b = std::make_unique<RecordingBackend>(sink, g_log);
    b->script = g_script;
    return b;
}

// Runs `entry` on the launcher's definitions and returns what the backend saw.
std::vector<std::string> RunLauncher(rt::Routine entry, std::vector<std::function<void(RecordingBackend&)>> script,
                             std::span<const rt::WindowDefinition* const> windows = vellmoor::kWindowDefinitions) {
    g_script = std::move(script);
    rt::detail::RunWithBackend(windows, entry, &MakeRecording);
    return g_log->calls;
}

// Builds a script step that reports a click. The pair of identifiers is passed on unchecked, which
// lets tests send clicks that no real window could produce.
auto Click(rt::UnitId window, rt::UnitId control) {
    return [=](RecordingBackend& b) { b.sink.OnButtonClicked(window, control); };
}
auto CloseRequest(rt::UnitId window) {
    return [=](RecordingBackend& b) { b.sink.OnCloseRequested(window); };
}

// Works out the expected run count with the same ComputeMaskRuns the core's results are held
// against, using cut colour 0. The tests thus check that the right mask reaches the right window,
// while the mask rule itself is tested elsewhere.
std::string Runs(const rt::ShapeMask& mask, int w, int h) {
    return std::to_string(rt::ComputeMaskRuns(mask.bytes(), w, h, 0).runs.size());
}

using namespace vellmoor;
const std::string S = std::to_string(kStartWindow), G = std::to_string(kGameWindow);

}  // namespace

TEST(Runtime, TheWholeRoadOfOneRun) {
    // The second click needs the game window to be live, which it is only because the first step
    // has loaded it.
    auto calls = RunLauncher(&ProgramEntry, {Click(kStartWindow, kEnterButton), Click(kGameWindow, kCloseButton)});
    const std::vector<std::string> expected = {
        "create " + S, "shape " + S + " runs " + Runs(pictures::kStartMask, 1120, 797), "show " + S,
        "loop",
        // OnEnterClicked: the game window is built, shaped and shown before the
        // start window goes, from inside the start window's own button click.
        "create " + G, "shape " + G + " runs " + Runs(pictures::kGameMask, 996, 622), "show " + G,
        "destroy " + S,
        "exit 0",
        "loop returns",
        "exit 0",  // the entry's own call, reached here only because the fake exit returns
    };
    EXPECT_EQ(calls, expected);
}

TEST(Runtime, LoopReturnsWhenTheLastWindowGoesAndTheProgramExitsWithZero) {
    // With no other window left, destroying the start window ends the loop, and the exit then
    // comes from the entry's own call.
    auto calls = RunLauncher(&ProgramEntry, {CloseRequest(kStartWindow)});
    const std::vector<std::string> expected = {
        "create " + S, "shape " + S + " runs " + Runs(pictures::kStartMask, 1120, 797), "show " + S,
        "loop", "destroy " + S, "loop returns", "exit 0"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create " + G), 0) << "no game window without a click";
}

TEST(Runtime, GameWindowClosedBySystemEndsTheRunWithZero) {
    auto calls = RunLauncher(&ProgramEntry, {Click(kStartWindow, kEnterButton), CloseRequest(kGameWindow)});
    // Guards the iterator arithmetic below, which would step before the beginning of a shorter
    // list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"destroy " + G, "loop returns", "exit 0"}));
    // Closing by the system runs no close button handler, so the one exit is the entry's own. In
    // the run that ends by the close button the fake backend counts two.
    EXPECT_EQ(g_log->exits, 1);
}

TEST(Runtime, EventsWithoutBindingCallNothing) {
    // Clicks on controls that bind nothing, or that are no buttons, or that
    // belong to another window, and a second creation attempt.
    auto calls = RunLauncher(&ProgramEntry, {
        Click(kStartWindow, kStartWindow),      // the window itself is no button
        Click(kStartWindow, kCloseButton),      // a control of another window
        Click(kGameWindow, kCloseButton),       // a window that is not loaded
        Click(kStartWindow, 999),
        CloseRequest(kStartWindow),
    });
    const std::vector<std::string> expected = {
        "create " + S, "shape " + S + " runs " + Runs(pictures::kStartMask, 1120, 797), "show " + S,
        "loop", "destroy " + S, "loop returns", "exit 0"};
    EXPECT_EQ(calls, expected);
}

TEST(Runtime, ClicksOnTheGameWindowsNonButtonsCallNothing) {
    // The first click replaces the start window with the game window. The enter button clicked
    // later thus belongs to a window that is gone, and must not load the game window again.
    auto calls = RunLauncher(&ProgramEntry, {Click(kStartWindow, kEnterButton),
                                     Click(kGameWindow, kBrowserViewport),
                                     Click(kGameWindow, kGameBrowser),
                                     Click(kGameWindow, kEnterButton),
                                     CloseRequest(kGameWindow)});
    // rfind with position 0 tests for a prefix, so an exit with any code is counted.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("exit", 0) == 0; }), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create " + G), 1);
}

// Commands that the core must refuse, each with exactly one line on stderr
// and no backend call.
struct RefusedCase {
    const char* name;
    rt::CoreCommand command;
    const char* diagnostic;
};

// Each case gets a run of its own with the start window loaded and the game window not. That is
// why loading window 1 is a second load, while window 3 has a definition but is not live.
TEST(Runtime, RefusesBadCommandsWithOneLineAndNoEffect) {
    static const std::uint8_t kNotABmp[] = {'G', 'I', 'F', '8'};
    const RefusedCase cases[] = {
        {"unknown window to load", rt::LoadWindow{999}, "vellmoor: LoadWindow: no window definition 999\n"},
        {"second load", rt::LoadWindow{kStartWindow}, "vellmoor: LoadWindow: window 1 is loaded already\n"},
        {"unknown parent", rt::LoadWindow{kGameWindow, 999u},
         "vellmoor: LoadWindow: no live parent window 999\n"},
        {"destroy unknown", rt::DestroyWindow{999}, "vellmoor: DestroyWindow: no live window 999\n"},
        {"destroy not loaded", rt::DestroyWindow{kGameWindow}, "vellmoor: DestroyWindow: no live window 3\n"},
        {"shape not loaded", rt::ShapeWindow{kGameWindow, pictures::kGameMask, 0},
         "vellmoor: ShapeWindow: no live window 3\n"},
        {"shape with empty mask", rt::ShapeWindow{kStartWindow, {}, 0},
         "vellmoor: ShapeWindow: mask is not a BMP (0 bytes); shape left unchanged\n"},
        {"shape with the wrong window's mask", rt::ShapeWindow{kStartWindow, pictures::kGameMask, 0},
         "vellmoor: ShapeWindow: mask is 996x622, window is 1120x797; shape left unchanged\n"},
        {"shape with no BMP", rt::ShapeWindow{kStartWindow, {kNotABmp, kNotABmp + 4}, 0},
         "vellmoor: ShapeWindow: mask is not a BMP (4 bytes); shape left unchanged\n"},
    };
    for (const RefusedCase& c : cases) {
        std::string err;
        // The plus sign turns the captureless lambda into a plain function pointer. This entry
        // makes no exit call; the start window stays open and the loop ends when the script's
        // single step is done.
        RunLauncher(+[] { rt::LoadStartWindow(kStartWindow); rt::RunMessageLoop(); }, {
            [&](RecordingBackend& b) {
                // Counted inside the step, after the start window's own create, shape and show
                // lines, so that only calls caused by the command make a difference.
                const std::size_t before = b.calls.size();
                testing::internal::CaptureStderr();
                rt::CallCoreCommand(c.command);
                err = testing::internal::GetCapturedStderr();
                EXPECT_EQ(b.calls.size(), before) << c.name;
            },
        });
        // err starts empty and no diagnostic is empty, so this also fails if the step was never
        // played.
        EXPECT_EQ(err, c.diagnostic) << c.name;
    }
}

// Calls the services with no RunWithBackend around them. Each must report one line and return, and
// the lines appear in the order of the calls.
TEST(Runtime, ServicesOutsideARunAreRefused) {
    testing::internal::CaptureStderr();
    rt::CallCoreCommand(rt::DestroyWindow{kStartWindow});
    rt::LoadStartWindow(kStartWindow);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vellmoor: CallCoreCommand: the run time is not running\n"
              "vellmoor: LoadStartWindow: the run time is not running\n");
}

TEST(Runtime, RunMessageLoopWithNoWindowReturnsAtOnce) {
    auto calls = RunLauncher(+[] {
        // Swallows the expected complaint about window 999 to keep it out of the test output.
        testing::internal::CaptureStderr();
        rt::LoadStartWindow(999);  // fails: nothing is loaded
        testing::internal::GetCapturedStderr();
        rt::RunMessageLoop();
        rt::ExitProgram(0);
    }, {});
    // The backend logs "loop" as soon as its RunLoop is entered. Its absence shows that the core
    // returned by itself, where waiting for events with no window would never end on a real
    // display.
    EXPECT_EQ(calls, (std::vector<std::string>{"exit 0"}));
}
