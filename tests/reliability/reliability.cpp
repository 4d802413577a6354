/*
 * Starts the launcher, drives it with pointer input and judges its windows, exit code and screen
 * pixels, for the reliability tests. A run goes from Start or EnterGame, which set app_, through
 * the window checks to CloseEndsWithZero; the checks and the close use app_ unguarded, so a start
 * must come first. Window checks share one function that returns the fault as text, polled until
 * it is empty or repeated for a while. Beside the run stand a page server, a walk of the process
 * tree through /proc and a log of mapped windows kept on its own X connection.
 */
#include "reliability.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
// GoogleTest finds PrintTo through the argument's namespace, so it sits in e2e, outside
// reliability.
void PrintTo(Target t, std::ostream* os) { *os << TargetName(t); }
}  // namespace e2e

namespace e2e::reliability {

namespace fs = std::filesystem;

// The mask is read on the first call and kept until exit, so callers may hold the reference.
const Bitmap& StartKept() {
    static const Bitmap b = KeptPixels(ReadBmp(AssetPath("start_mask.bmp")));
    return b;
}

const Bitmap& GameKept() {
    static const Bitmap b = KeptPixels(ReadBmp(AssetPath("game_mask.bmp")));
    return b;
}

// The script goes in verbatim, so it must not contain a closing script tag.
std::string FlatPage(const std::string& extraScript) {
    char colour[32];
    std::snprintf(colour, sizeof colour, "rgb(%d,%d,%d)", kPageColour.r, kPageColour.g, kPageColour.b);
    return std::string("<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:") +
           colour + ";user-select:none;overflow:hidden}</style></head><body><script>" + extraScript +
           "</script></body></html>";
}

// ---- LauncherRun ---------------------------------------------------------------

::testing::AssertionResult LauncherRun::Failure(const std::string& what) {
    // app_ is null until Start has launched something; before that there is no stderr to add.
    return ::testing::AssertionFailure() << what
                                         << (app_ ? "\nlauncher stderr:\n" + app_->Stderr() : std::string());
}

::testing::AssertionResult LauncherRun::Start() {
    MovePointer(x_, 1590, 1190);  // off every window
    app_ = Process::StartLauncher(x_, target_, build_);
    if (!app_->WaitForWindow(x_, kStartGeometry, kStartTimeout))
        return Failure("no start window at (50, 50), 1120 x 797");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LauncherRun::EnterGame() {
    if (auto r = Start(); !r) return r;
    Click(x_, kStartGeometry.x + kEnterButton.x + 90, kStartGeometry.y + kEnterButton.y + 43);
    if (!app_->WaitForWindow(x_, kGameGeometry, kStartTimeout))
        return Failure("the game window at (50, 50), 996 x 622 is not the only window");
    MovePointer(x_, 1590, 1190);  // off every window
    return ::testing::AssertionSuccess();
}

namespace {

// What is wrong with the launcher's windows, or empty.
std::string Check(XServer& x, Process& app, Rect g, const Bitmap& kept) {
    // Asked first, so that an ended launcher is reported by its exit code and not as a wrong
    // window count. -1 stands for no code obtained.
    if (!app.Running()) {
        const auto code = app.WaitExit(0ms);
        return "the launcher ended with " + std::to_string(code.value_or(-1));
    }
    const std::vector<WindowInfo> ws = app.Windows(x);
    // Also guards ws[0] below against an empty list.
    if (ws.size() != 1) return std::to_string(ws.size()) + " windows instead of one";
    const WindowInfo& w = ws[0];
    if (w.x != g.x || w.y != g.y || w.width != g.width || w.height != g.height)
        return "the window is at (" + std::to_string(w.x) + ", " + std::to_string(w.y) + "), " +
               std::to_string(w.width) + " x " + std::to_string(w.height);
    if (const BitmapDiff d = CompareBitmaps(ShapeOf(x, w.id), kept))
        return "shape: " + std::to_string(d.onlyActual) + " pixels too many, " +
               std::to_string(d.onlyExpected) + " missing; first " + d.first;
    return {};
}

}  // namespace

::testing::AssertionResult LauncherRun::ShowsOnly(Rect g, const Bitmap& kept, Millis timeout) {
    std::string wrong;
    // Each poll overwrites the text, so on a timeout the failure tells what the last look found.
    PollUntil([&] { return (wrong = Check(x_, *app_, g, kept)).empty(); }, timeout, 20ms);
    return wrong.empty() ? ::testing::AssertionSuccess() : Failure(wrong);
}

::testing::AssertionResult LauncherRun::KeepsShowingOnly(Rect g, const Bitmap& kept, Millis duration) {
    // The window may take time to appear here; from then on a single bad look fails. With 100 ms
    // pauses, 2 s allows about 20 looks.
    if (auto r = ShowsOnly(g, kept); !r) return r;
    const auto end = Clock::now() + duration;
    int looks = 0;
    while (Clock::now() < end) {
        ++looks;
        if (std::string wrong = Check(x_, *app_, g, kept); !wrong.empty())
            return Failure("after " + std::to_string(looks) + " good looks: " + wrong);
        std::this_thread::sleep_for(100ms);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LauncherRun::CloseEndsWithZero() {
    // Without this, a launcher that had already ended with 0 would pass as closed by the button.
    if (!app_->Running()) return Failure("the launcher ended before the close button");
    Click(x_, kGameGeometry.x + kCloseButton.x + 7, kGameGeometry.y + kCloseButton.y + 7);
    const auto code = app_->WaitExit(kStepTimeout);
    // An empty optional never equals 0, so a timeout falls through to the failure below.
    if (code == 0) return ::testing::AssertionSuccess();
    return Failure(code ? "exit code " + std::to_string(*code) : std::string("still running after the close button"));
}

// Takes window pixels but reads the screen at the expected place: (0, 0) is screen pixel (50, 50),
// whatever is shown there.
Rgb LauncherRun::GamePixel(int wx, int wy) {
    return Screenshot(x_, {kGameGeometry.x + wx, kGameGeometry.y + wy, 1, 1}).at(0, 0);
}

// ---- PageServer ------------------------------------------------------------------

PageServer::PageServer(Answer answer)
    : answer_(std::move(answer)), server_(VELLMOOR_TEST_PAGE_PORT, [this](Connection& c) {
          const std::string path = c.path();
          if (path == "/") {
              // Counted before answering, so a request whose answer stalls still shows in the
              // count.
              ++rootRequests_;
              answer_(c, *this);
          } else if (!path.empty()) {
              c.Send(kHttpNotFound);
          }
      }) {}

PageServer::Answer PageServer::Sending(std::string response) {
    return [response = std::move(response)](Connection& c, PageServer& s) {
        if (c.Send(response)) s.MarkDelivered();
    };
}

// ---- Processes -------------------------------------------------------------------

std::vector<ProcessEntry> Descendants(pid_t root) {
    std::multimap<pid_t, ProcessEntry> children;  // by parent
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Only all-digit names are processes; this also keeps std::stol below from throwing on
        // other entries.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat;
        // A process can end between the listing and this read; it is then skipped.
        if (!std::getline(in, stat)) continue;
        // The name may itself hold spaces and brackets, hence the first "(" and the last ")". In
        // "12 (a) b) S 1" they are at 3 and 8: the name is "a) b" and the rest starts at 10, with
        // the state.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        if (!(rest >> state >> parent)) continue;
        children.emplace(parent, ProcessEntry{static_cast<pid_t>(std::stol(name)),
                                              stat.substr(open + 1, close - open - 1), state});
    }
    std::vector<ProcessEntry> out;
    // The root itself is not in the result. A process whose parent has ended gets a new parent, so
    // it can drop out of this tree.
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        auto [from, to] = children.equal_range(p);
        for (auto it = from; it != to; ++it) {
            out.push_back(it->second);
            todo.push_back(it->second.pid);
        }
    }
    return out;
}

// ---- MapLog ------------------------------------------------------------------------

MapLog::MapLog(XServer& x) {
    dpy_ = XOpenDisplay(x.name().c_str());
    if (!dpy_) throw std::runtime_error("cannot open a second connection to " + x.name());
    // Reports creation, resizing and mapping of the root's direct children from now on, so the log
    // must exist before the launcher starts.
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    XSync(dpy_, False);
}

MapLog::~MapLog() { XCloseDisplay(dpy_); }

void MapLog::Drain() {
    // The round trip brings in events the server raised before it, so the counts are current when
    // Drain returns.
    XSync(dpy_, False);
    const Window root = DefaultRootWindow(dpy_);
    while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == root)
                sizes_[e.xcreatewindow.window] = {e.xcreatewindow.width, e.xcreatewindow.height};
            break;
        case ConfigureNotify:
            if (e.xconfigure.event == root)
                sizes_[e.xconfigure.window] = {e.xconfigure.width, e.xconfigure.height};
            break;
        case MapNotify: {
            if (e.xmap.event != root) break;
            const auto it = sizes_.find(e.xmap.window);
            // No size is known for a window created before the log and not configured since; it is
            // left out.
            if (it == sizes_.end()) break;
            const Mapped m{e.xmap.window, it->second.first, it->second.second};
            bool seen = false;
            // Hiding and showing a window at one size counts once. Mapped at 1120 x 797 and again
            // at 996 x 622, the same window gives two entries; a resize alone adds none.
            for (const Mapped& o : mapped_) seen |= o.id == m.id && o.width == m.width && o.height == m.height;
            if (!seen) mapped_.push_back(m);
            break;
        }
        default: break;
        }
    }
}

// Counts windows mapped at this size at any time since the log began, including ones closed since.
int MapLog::MappedWithSize(int width, int height) {
    Drain();
    int n = 0;
    for (const Mapped& m : mapped_) n += m.width == width && m.height == height;
    return n;
}

std::string MapLog::Describe() {
    Drain();
    std::string s;
    for (const Mapped& m : mapped_) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "0x%lx %dx%d; ", m.id, m.width, m.height);
        s += buf;
    }
    return s.empty() ? "no window mapped" : s;
}

}  // namespace e2e::reliability
