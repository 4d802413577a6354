// Shared pieces of the reliability tests: a launcher run with checks of its
// windows from outside, a scriptable HTTP server on the test build's start
// address, the launcher's descendant processes and a log of mapped windows.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "loopback_server.h"

namespace e2e {
// Names a target in test output.
void PrintTo(Target t, std::ostream* os);
}  // namespace e2e

namespace e2e::reliability {

// Window pixels, from the window's top-left corner; geometries on the screen.
inline constexpr Rect kStartGeometry{50, 50, 1120, 797};
inline constexpr Rect kGameGeometry{50, 50, 996, 622};
inline constexpr Rect kEnterButton{216, 547, 180, 86};
inline constexpr Rect kCloseButton{957, 22, 15, 15};
inline constexpr Rect kViewport{19, 46, 960, 560};

const Bitmap& StartKept();
const Bitmap& GameKept();

// A page of one flat colour (no text, links or pictures), so that clicks on
// it start nothing. `extraScript` runs once it has loaded.
inline constexpr Rgb kPageColour{0, 160, 90};
std::string FlatPage(const std::string& extraScript = "");

// ---- A launcher run ----------------------------------------------------------

class LauncherRun {
public:
    explicit LauncherRun(Target t, Build b = Build::TestPage) : target_(t), build_(b) {}

    XServer& x() { return x_; }
    Process& app() { return *app_; }
    Target target() const { return target_; }

    // Starts the launcher with the pointer parked off every window and
    // waits for the start window alone.
    ::testing::AssertionResult Start();
    // Clicks the enter button and waits for the game window alone.
    ::testing::AssertionResult EnterGame();
    // Exactly one window of the launcher, with `geometry` and the shape
    // `kept`, and the launcher still running; polled up to `timeout`.
    ::testing::AssertionResult ShowsOnly(Rect geometry, const Bitmap& kept, Millis timeout = kStepTimeout);
    // The same, holding at every look during `duration`.
    ::testing::AssertionResult KeepsShowingOnly(Rect geometry, const Bitmap& kept, Millis duration);
    // Clicks the close button; the run must end with 0.
    ::testing::AssertionResult CloseEndsWithZero();
    // Screen pixel at a pixel of the game window.
    Rgb GamePixel(int wx, int wy);

    ::testing::AssertionResult Failure(const std::string& what);

private:
    Target target_;
    Build build_;
    XServer x_;
    std::unique_ptr<Process> app_;
};

// ---- The test build's start page ---------------------------------------------

// Serves http://127.0.0.1:VELLMOOR_TEST_PAGE_PORT/ by calling `answer` on
// its own thread for each request for "/" (the request is read already);
// every other path gets 404. The connection closes when `answer` returns.
class PageServer {
public:
    using Answer = std::function<void(Connection&, PageServer&)>;
    explicit PageServer(Answer answer);

    int RootRequests() const { return rootRequests_; }
    // Set by an answer once it has done what it is for.
    void MarkDelivered() { delivered_ = true; }
    bool Delivered() const { return delivered_; }
    std::atomic<long long>& bytesSent() { return bytesSent_; }

    // An answer that sends `response` and marks it delivered once it has
    // gone whole.
    static Answer Sending(std::string response);

private:
    Answer answer_;
    std::atomic<int> rootRequests_{0};
    std::atomic<bool> delivered_{false};
    std::atomic<long long> bytesSent_{0};
    LoopbackServer server_;  // last: its answers end before the rest goes
};

// ---- Processes and windows -------------------------------------------------------

struct ProcessEntry {
    pid_t pid;
    std::string name;  // the kernel's short command name
    char state;        // 'Z' once it has ended but is not yet reaped
};
// Every process descended from `root`, found by walking /proc.
std::vector<ProcessEntry> Descendants(pid_t root);

// Records every top-level window mapped on the server from its creation on,
// with its size when it was mapped. Reads its own connection's events.
class MapLog {
public:
    explicit MapLog(XServer& x);
    ~MapLog();
    MapLog(const MapLog&) = delete;
    MapLog& operator=(const MapLog&) = delete;

    struct Mapped {
        unsigned long id;
        int width, height;
    };
    // Handles the events that have come so far.
    void Drain();
    // Distinct windows mapped so far with this size.
    int MappedWithSize(int width, int height);
    std::string Describe();

private:
    Display* dpy_ = nullptr;
    std::map<unsigned long, std::pair<int, int>> sizes_;
    std::vector<Mapped> mapped_;
};

}  // namespace e2e::reliability
