// The entry and the four handlers against a fake run time that records
// every service call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.h"
#include "runtime/services.h"
#include "windows/definitions.h"
#include "windows/ids.h"
#include "windows/pictures.h"

namespace {

// Supplies its own definitions of the rt services, so that ProgramEntry and the handlers run
// without windows or a real message loop. Each service turns its call into a line of text in
// g_calls, and the tests compare that list with the expected one. The list is shared by the whole
// program, so it has to be cleared before each piece of code under test is run.
std::vector<std::string> g_calls;
rt::Routine g_registered = nullptr;

// Recognises a picture by its address and size, not by its bytes. A copy of the start mask at
// another address would therefore be reported as "other picture".
std::string PictureName(const rt::Picture& p) {
    namespace pic = vellmoor::pictures;
    if (p.first == pic::kStartMask.first && p.size() == pic::kStartMask.size()) return "StartMask";
    if (p.first == pic::kGameMask.first && p.size() == pic::kGameMask.size()) return "GameMask";
    return "other picture";
}

}  // namespace

namespace rt {

void LoadStartWindow(UnitId w) { g_calls.push_back("LoadStartWindow " + std::to_string(w)); }
void RunMessageLoop() { g_calls.push_back("RunMessageLoop"); }
// Unlike a real exit this returns, so whatever the caller does afterwards is recorded too.
void ExitProgram(int code) { g_calls.push_back("ExitProgram " + std::to_string(code)); }
void GeneralService(std::uint32_t selector, Routine routine) {
    // Kept apart from the text line, because the test compares the routine itself and an address
    // would not make a stable string.
    g_registered = routine;
    g_calls.push_back("GeneralService " + std::to_string(selector));
}
// std::visit picks the overload for the command type held in the variant. A new command type with
// no overload here stops the build instead of going unrecorded.
void CallCoreCommand(const CoreCommand& command) {
    struct Describe {
        std::string operator()(const LoadWindow& c) const {
            return "LoadWindow " + std::to_string(c.window) +
                   (c.parent ? " parent " + std::to_string(*c.parent) : " no parent") +
                   (c.modal ? " modal" : " not modal");
        }
        std::string operator()(const DestroyWindow& c) const {
            // The reserved field shows up in the text when it is set, so an expected plain
            // "DestroyWindow" line also checks that the handler left it unset.
            return "DestroyWindow " + std::to_string(c.window) + (c.reserved ? " with argument" : "");
        }
        std::string operator()(const ShapeWindow& c) const {
            return "ShapeWindow " + std::to_string(c.window) + " " + PictureName(c.mask) + " colour " +
                   std::to_string(c.cutColour);
        }
    };
    g_calls.push_back(std::visit(Describe{}, command));
}

}  // namespace rt

TEST(ProgramEntry, RunsTheStartUpSequenceInOrderOnce) {
    g_calls.clear();
    vellmoor::ProgramEntry();
    const std::vector<std::string> expected = {
        "GeneralService 3",
        "LoadStartWindow " + std::to_string(vellmoor::kStartWindow),
        "RunMessageLoop",
        "ExitProgram 0",
    };
    // Comparing whole lists catches an extra, absent or swapped call alike.
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(g_registered, &vellmoor::RuntimeCallback);
    EXPECT_EQ(vellmoor::kWindowDefinitions[0]->identifier, vellmoor::kStartWindow);
}

struct HandlerCase {
    const char* name;
    rt::EventHandler handler;
    std::vector<std::string> expected;
};

TEST(Handlers, CallTheirCommandsInOrder) {
    using namespace vellmoor;
    const std::string start = std::to_string(kStartWindow), game = std::to_string(kGameWindow);
    const HandlerCase cases[] = {
        {"OnStartWindowCreated", &OnStartWindowCreated, {"ShapeWindow " + start + " StartMask colour 0"}},
        {"OnEnterClicked", &OnEnterClicked,
         {"LoadWindow " + game + " no parent not modal", "DestroyWindow " + start}},
        {"OnGameWindowCreated", &OnGameWindowCreated, {"ShapeWindow " + game + " GameMask colour 0"}},
        {"OnCloseClicked", &OnCloseClicked, {"ExitProgram 0"}},
    };
    for (const HandlerCase& c : cases) {
        // Without this, the second case would still see the first handler's ShapeWindow line.
        g_calls.clear();
        c.handler();
        EXPECT_EQ(g_calls, c.expected) << c.name;
    }
}
