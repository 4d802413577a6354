// Whole-process figures on a private X server, each against a floor program
// measured in the same run: window shaping (shape_bench, ours against SDL2),
// start-up to the first correct picture pixel (Linux, and Wine), enter to
// page, memory, and the size of the Windows executable. Must run inside a
// private network namespace: it starts the launcher and serves the test
// page on 127.0.0.1.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "loopback_server.h"
#include "stats.h"

namespace fs = std::filesystem;
using namespace e2e;
using bench::Stats;

namespace {

constexpr int kStartRoundsLinux = 9;
constexpr int kStartRoundsWine = 5;
constexpr int kPageRounds = 7;

// Screen places: both windows sit at (50, 50).
constexpr int kOrigin = 50;
constexpr Rect kStartWindow{kOrigin, kOrigin, 1120, 797};
// The centre of the 180 x 86 enter button at (216, 547) in the window: 50 + 216 + 90 = 356 and 50
// + 547 + 43 = 640. The floor program's click target has the same place and size.
constexpr int kEnterX = kOrigin + 216 + 90, kEnterY = kOrigin + 547 + 43;
// The middle of the game window's viewport (x 19..978, y 46..605).
constexpr int kPageProbeX = kOrigin + 19 + 480, kPageProbeY = kOrigin + 46 + 280;
// Must stay equal to the background colour in AnswerPage's style, since seeing it is what counts
// as the page being shown.
constexpr Rgb kPageColour{0, 200, 100};

// ---- Child processes -----------------------------------------------------------

std::vector<std::string> Environment(const std::map<std::string, std::string>& set,
                                     const std::vector<std::string>& unset = {}) {
    // Inherited entries named in `set` are dropped before the new ones are appended, so no name
    // ends up with two values. Names are compared whole: setting DISPLAY leaves WAYLAND_DISPLAY
    // alone unless it is listed in `unset`.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool drop = set.count(name) != 0;
        for (const std::string& u : unset) drop = drop || u == name;
        if (!drop) env.push_back(entry);
    }
    for (const auto& [k, v] : set) env.push_back(k + "=" + v);
    return env;
}

// Starts argv in a process group of its own; stdout kept only if asked.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            bool keepOutput = false) {
    // The arrays only borrow the strings of argv and env. They are built before the fork so that
    // the child allocates nothing on its way to exec.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first;
        // KillGroup depends on it.
        setpgid(0, 0);
        if (!keepOutput) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
        }
        execvpe(args[0], args.data(), envp.data());
        // Reached only if the exec failed. _exit leaves out the parent's exit handlers and its
        // copied stdio buffers, which would otherwise be written twice.
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

// Reaps the child and returns a shell-style code: its exit status, or 128 plus the signal number,
// so a SIGKILL reads as 137. A wait interrupted by a signal is started again.
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The negative pid addresses the whole group, so helpers that stayed in it die as well; then the
// leader is reaped.
void KillGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    WaitFor(pid);
}

// Keeps GTK programs on the private X server, and NO_AT_BRIDGE stops them from looking for the
// accessibility bus.
std::map<std::string, std::string> DisplayEnv(XServer& x) {
    return {{"DISPLAY", x.name()}, {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}};
}

// A floor program: a native one, or a Windows one under Wine with a prefix
// of its own copied from the tests' template, as the launcher gets. The
// prefix is made before Start, so that the clock can start at the spawn.
class Floor {
public:
    Floor(XServer& x, bool wine) : x_(x), wine_(wine) {
        if (!wine) return;
        char dir[] = "/tmp/vellmoor-bench-XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("cannot make a prefix folder");
        dir_ = dir;
        const std::string prefix = dir_ + "/prefix";
        if (WaitFor(Spawn({"cp", "-a", BENCH_WINE_TEMPLATE, prefix}, Environment({}))) != 0)
            throw std::runtime_error("cannot copy the Wine template prefix");
        // The empty overrides switch off mscoree and mshtml, so Wine does not stop to offer the
        // Mono and Gecko installers. The environment is stored because Start and the destructor
        // must both reach this same prefix.
        wineEnv_ = Environment({{"WINEPREFIX", prefix},
                                {"WINEARCH", "win32"},
                                {"WINEDEBUG", "-all"},
                                {"WINEDLLOVERRIDES", "mscoree=;mshtml=;winemenubuilder.exe="},
                                {"DISPLAY", x.name()}},
                               {"WAYLAND_DISPLAY"});
        // A persistent server, as the harness keeps for the launcher.
        WaitFor(Spawn({"wineserver", "-p"}, wineEnv_));
    }
    void Start(std::vector<std::string> argv) {
        if (!wine_) {
            pid_ = Spawn(argv, Environment(DisplayEnv(x_), {"WAYLAND_DISPLAY"}));
            return;
        }
        argv.insert(argv.begin(), "wine");
        pid_ = Spawn(argv, wineEnv_);
    }
    // The order matters: first the program, then the Wine server, which was told to persist, and
    // the folder last, once nothing should be using it. The error code keeps a failed removal from
    // throwing out of the destructor.
    ~Floor() {
        if (pid_ > 0) KillGroup(pid_);
        if (!dir_.empty()) {
            WaitFor(Spawn({"wineserver", "-k"}, wineEnv_));
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

private:
    // Held by reference, so the server must outlive this object.
    XServer& x_;
    bool wine_;
    // Stays -1 until Start has run. The destructor tests it because kill(-pid) on -1 would signal
    // process 1.
    pid_t pid_ = -1;
    std::string dir_;
    std::vector<std::string> wineEnv_;
};

// ---- Observation from outside --------------------------------------------------

Rgb PixelAt(XServer& x, int sx, int sy) { return Screenshot(x, {sx, sy, 1, 1}).at(0, 0); }

// The tolerance applies to each channel and is inclusive: 8 around (0, 200, 100) accepts (8, 192,
// 108), and 0 asks for an exact match.
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Milliseconds from t0 until the screen pixel shows `want`; nullopt on timeout.
std::optional<double> TimeUntilPixel(XServer& x, int sx, int sy, Rgb want, int tolerance,
                                     Clock::time_point t0, Millis timeout = kStartTimeout) {
    // Stays empty if the colour never shows, which is how a timeout is reported. The clock is read
    // after the matching screenshot, so the figure includes the time that capture took.
    std::optional<double> ms;
    PollUntil(
        [&] {
            if (!Near(PixelAt(x, sx, sy), want, tolerance)) return false;
            ms = bench::MillisSince(t0);
            return true;
        },
        timeout, 1ms);
    return ms;
}

// A window left over from one run would show the probe colour at the same place and end the next
// measurement at once. After 10 s this gives up without an error.
void WaitUntilNoWindows(XServer& x) {
    PollUntil([&] { return TopLevelWindows(x).empty(); }, 10s, 5ms);
}

// The pid behind the mapped top-level window with this geometry (its
// _NET_WM_PID), or 0.
long WindowPidAt(XServer& x, Rect g) {
    for (const WindowInfo& w : TopLevelWindows(x))
        if (w.x == g.x && w.y == g.y && w.width == g.width && w.height == g.height) return w.pid;
    return 0;
}

// The peak is the highest resident size so far and counts shared pages in full; PSS divides each
// shared page among the processes that map it.
struct Memory {
    double peakMb = 0, pssMb = 0;
};

// Returns the value of the first line starting with `field`, or -1 if the file or the field is
// absent. The colon belongs in `field`: "Pss:" does not match "Pss_Anon:". atol skips the padding
// and stops before the unit.
long KbField(const std::string& path, const std::string& field) {
    std::ifstream in(path);
    std::string line;
    long total = -1;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) {
            total = std::max(total, 0L) + std::atol(line.c_str() + field.size());
            break;
        }
    return total;
}

std::optional<Memory> MemoryOf(long pid) {
    if (pid <= 0) return std::nullopt;
    const std::string dir = "/proc/" + std::to_string(pid);
    const long hwm = KbField(dir + "/status", "VmHWM:");
    const long pss = KbField(dir + "/smaps_rollup", "Pss:");
    // One missing figure discards the sample, for instance when the process has already gone, so
    // peak and PSS always come in pairs.
    if (hwm < 0 || pss < 0) return std::nullopt;
    return Memory{hwm / 1024.0, pss / 1024.0};
}

// A kept pixel of the start window, away from the enter button, whose
// picture colour is far from black, white and grey: it shows only once the
// picture itself is on screen.
struct Probe {
    // Relative to the window; callers add kOrigin to get screen places.
    int x = 0, y = 0;
    Rgb colour;
};

Probe ChooseStartProbe() {
    const Image picture = ReadBmp(AssetPath("start_background.bmp"));
    const Bitmap kept = KeptPixels(ReadBmp(AssetPath("start_mask.bmp")));
    const Rect enter{216, 547, 180, 86};
    Probe best;
    int bestScore = -1;
    for (int y = 0; y < picture.height; y += 3)
        for (int x = 0; x < picture.width; x += 3) {
            if (!kept.at(x, y) || enter.contains(x, y)) continue;
            const Rgb c = picture.at(x, y);
            const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
            // The spread between channels counts four times, and the second term favours colours
            // far from black and white. (200, 40, 40) scores 160 * 4 + min(200, 215) = 840,
            // mid-grey 128 scores 127, and black and white score 0.
            const int score = (hi - lo) * 4 + std::min(hi, 255 - lo);
            // The strict comparison keeps the first of equal scores, so the same pictures give the
            // same probe on each run. Starting from -1 lets even a score of 0 be chosen.
            if (score > bestScore) {
                bestScore = score;
                best = {x, y, c};
            }
        }
    return best;
}

// ---- The test page ---------------------------------------------------------------

// One flat page at "/", 404 for anything else.
void AnswerPage(Connection& c) {
    static const std::string page =
        "<!doctype html><html><head><style>html,body{margin:0;height:100%;"
        "background:rgb(0,200,100)}</style></head><body></body></html>";
    c.Send(c.path() == "/" ? HttpOk(page) : kHttpNotFound);
}

// ---- Figures ---------------------------------------------------------------------

struct Series {
    std::vector<double> values;
    // A timed-out run adds nothing, so the count falls short of the rounds; AgainstTheFloor uses
    // that to report it.
    void Add(std::optional<double> v) {
        if (v) values.push_back(*v);
    }
    Stats stats() const { return bench::Summarise(values); }
};

// A ratio that is not a number fails the comparison and so prints MISSED.
void Verdict(const char* what, double ratio, double target) {
    std::printf("  %s: %.2fx the floor (target <= %.2fx) %s\n", what, ratio, target,
                ratio <= target ? "met" : "MISSED");
}

void PrintMemory(const char* name, const std::vector<Memory>& m, const std::vector<Memory>& floor) {
    std::vector<double> peak, pss, fpeak, fpss;
    for (const Memory& x : m) peak.push_back(x.peakMb), pss.push_back(x.pssMb);
    for (const Memory& x : floor) fpeak.push_back(x.peakMb), fpss.push_back(x.pssMb);
    const Stats p = bench::Summarise(peak), s = bench::Summarise(pss), fp = bench::Summarise(fpeak),
                fs_ = bench::Summarise(fpss);
    std::printf("  %-28s peak RSS %7.1f MB (floor %7.1f, %+6.1f)   PSS %7.1f MB (floor %7.1f, %+6.1f)  %s\n",
                name, p.median, fp.median, p.median - fp.median, s.median, fs_.median,
                s.median - fs_.median,
                p.median - fp.median <= 15 && s.median - fs_.median <= 15 ? "within 15 MB: met"
                                                                           : "within 15 MB: MISSED");
}

// Filled by the start, wine and page sections and printed by the memory section, so main has to
// run that one after them. Asking for "memory" alone finds these empty.
std::vector<Memory> startMemoryLinux, startMemoryLinuxFloor, startMemoryWine, startMemoryWineFloor;
std::vector<Memory> pageMemory, pageMemoryFloor;

// One start-up: from spawn to the probe pixel; then the memory of the
// window's process once the window has settled.
std::optional<double> StartOnce(XServer& x, const Probe& probe, bool wine, bool floor,
                                std::vector<Memory>& memory) {
    std::optional<double> ms;
    const int sx = kOrigin + probe.x, sy = kOrigin + probe.y;
    {
        // The inner scope ends the lifetime of the launcher or floor program before
        // WaitUntilNoWindows is called; waiting while they were still held would run into its
        // timeout.
        std::unique_ptr<Process> launcher;
        std::unique_ptr<Floor> floorProgram;
        Clock::time_point t0;
        // The clock starts as the spawn returns, for both; any Wine prefix is
        // made before that.
        if (floor) {
            floorProgram = std::make_unique<Floor>(x, wine);
            floorProgram->Start({wine ? BENCH_FLOOR_WIN32 : BENCH_FLOOR_START});
            t0 = Clock::now();
        } else {
            launcher = Process::StartLauncher(x, wine ? Target::Wine : Target::Linux);
            t0 = Clock::now();
        }
        // Tolerance 0, since the probe colour was read from the very picture the window shows.
        ms = TimeUntilPixel(x, sx, sy, probe.colour, 0, t0);
        std::this_thread::sleep_for(500ms);
        long pid = WindowPidAt(x, kStartWindow);
        // The launcher's own pid stands in when no window with the expected place and size gives
        // one. A floor has no such fallback: its pid stays 0, MemoryOf returns nothing and no
        // sample is added.
        if (!pid && launcher) pid = launcher->pid();
        if (auto m = MemoryOf(pid)) memory.push_back(*m);
    }
    WaitUntilNoWindows(x);
    return ms;
}

// The mouse on a target, pressed; the clock starts as it is released.
Clock::time_point ClickAndStartClock(XServer& x, int sx, int sy) {
    // The pauses let the pointer arrive and the press register before the release. The clock is
    // read just before the release is sent, because the floor program opens its window on that
    // event.
    MovePointer(x, sx, sy);
    std::this_thread::sleep_for(50ms);
    PressButton(x);
    std::this_thread::sleep_for(30ms);
    const Clock::time_point t0 = Clock::now();
    ReleaseButton(x);
    return t0;
}

std::optional<double> PageOnce(XServer& x, const Probe& startProbe, bool floor, const std::string& url,
                               std::vector<Memory>& memory) {
    std::optional<double> ms;
    {
        std::unique_ptr<Process> launcher;
        std::unique_ptr<Floor> floorProgram;
        if (floor) {
            floorProgram = std::make_unique<Floor>(x, false);
            floorProgram->Start({BENCH_FLOOR_WEB, url});
            // Magenta is what the floor's click target paints. Waiting for it makes sure there is
            // something to click; if it never shows, the run ends without a time or a memory
            // sample.
            if (!TimeUntilPixel(x, kEnterX, kEnterY, {255, 0, 255}, 0, Clock::now())) return std::nullopt;
        } else {
            launcher = Process::StartLauncher(x, Target::Linux, Build::TestPage);
            if (!TimeUntilPixel(x, kOrigin + startProbe.x, kOrigin + startProbe.y, startProbe.colour, 0,
                                Clock::now()))
                return std::nullopt;
        }
        std::this_thread::sleep_for(300ms);
        const Clock::time_point t0 = ClickAndStartClock(x, kEnterX, kEnterY);
        // Unlike the start probe, the page colour gets a tolerance of 8 per channel, as it comes
        // out of a web renderer and not straight from a picture.
        ms = TimeUntilPixel(x, kPageProbeX, kPageProbeY, kPageColour, 8, t0);
        if (!ms) {
            const Rgb seen = PixelAt(x, kPageProbeX, kPageProbeY);
            std::printf("  (%s: no page after the click; the viewport shows %d,%d,%d)\n",
                        floor ? "floor" : "launcher", seen.r, seen.g, seen.b);
        }
        std::this_thread::sleep_for(1000ms);
        long pid = launcher ? launcher->pid() : 0;
        if (floor) {
            // Floor does not hand out its pid, so it is taken from the windows on the screen. The
            // last one that names a pid wins, and windows without one are passed over.
            for (const WindowInfo& w : TopLevelWindows(x)) pid = w.pid ? w.pid : pid;
        }
        if (auto m = MemoryOf(pid)) memory.push_back(*m);
        // Parks the pointer outside both windows, which start at (50, 50), so that the next run
        // does not begin with it over the enter button.
        MovePointer(x, 0, 0);
    }
    WaitUntilNoWindows(x);
    return ms;
}

// One timed run of ours or of the floor, noting the memory of its process.
using Once = std::function<std::optional<double>(bool floor, std::vector<Memory>& memory)>;

struct Labels {
    const char* floorRow;
    const char* oursRow;
    const char* shown;    // what a run waits for: "the pixel"
    const char* verdict;  // "start-up"
    double target;        // the ratio to the floor aimed at
};

// One untimed run of each, so that both start from warm file caches, then
// `rounds` of each, taking turns at going first; prints both and the ratio.
void AgainstTheFloor(int rounds, const Once& once, std::vector<Memory>& mem, std::vector<Memory>& memFloor,
                     const Labels& l) {
    // Takes the memory samples of the warm-up runs and is then thrown away, so they don't enter
    // the medians.
    std::vector<Memory> warm;
    once(false, warm);
    once(true, warm);
    Series ours, floor;
    for (int i = 0; i < rounds; ++i) {
        // Ours goes first in even rounds and the floor in odd ones, so slow drift of the machine
        // falls on both. With 9 rounds ours leads 5 times and the floor 4.
        const bool floorFirst = i % 2;
        if (floorFirst) floor.Add(once(true, memFloor));
        ours.Add(once(false, mem));
        if (!floorFirst) floor.Add(once(true, memFloor));
    }
    const Stats f = floor.stats(), o = ours.stats();
    bench::PrintHeader("ms");
    bench::PrintRow(l.floorRow, f, f);
    bench::PrintRow(l.oursRow, o, f);
    // The medians cover only runs that finished in time, so any shortfall is printed beside them.
    if (o.count < std::size_t(rounds) || f.count < std::size_t(rounds))
        std::printf("  (%zu of %d launcher runs and %zu of %d floor runs showed %s in time)\n", o.count, rounds,
                    f.count, rounds, l.shown);
    Verdict(l.verdict, o.median / f.median, l.target);
}

void StartUp(XServer& x, const Probe& probe, bool wine) {
    AgainstTheFloor(
        wine ? kStartRoundsWine : kStartRoundsLinux,
        [&](bool floor, std::vector<Memory>& memory) { return StartOnce(x, probe, wine, floor, memory); },
        wine ? startMemoryWine : startMemoryLinux, wine ? startMemoryWineFloor : startMemoryLinuxFloor,
        {wine ? "floor: Win32 picture window" : "floor: GTK picture window",
         wine ? "ours: Vellmoor.exe under Wine" : "ours: Linux launcher", "the pixel", "start-up", 1.15});
}

void EnterToPage(XServer& x, const Probe& probe) {
    const std::string url = "http://127.0.0.1:" + std::to_string(VELLMOOR_TEST_PAGE_PORT) + "/";
    // Lives until the function returns, so it answers the warm-up runs as well as the timed ones.
    // Only the floor program is handed the address as an argument.
    LoopbackServer server(VELLMOOR_TEST_PAGE_PORT, AnswerPage);
    AgainstTheFloor(
        kPageRounds, [&](bool floor, std::vector<Memory>& memory) { return PageOnce(x, probe, floor, url, memory); },
        pageMemory, pageMemoryFloor,
        {"floor: bare WebKitGTK window", "ours: enter click to page", "the page", "enter to page", 1.1});
}

void ExecutableSize() {
    const std::string exe = std::string(BENCH_WINDOWS_DIR) + "/Vellmoor.exe";
    std::error_code ec;
    // With the error code, a missing executable prints a line and the section still counts as
    // passed. The sizes of the pictures are read without one, so a missing picture throws and
    // Section reports a failure.
    const auto size = fs::file_size(exe, ec);
    if (ec) {
        std::printf("  no %s\n", exe.c_str());
        return;
    }
    std::uintmax_t pictures = 0;
    for (const char* name : {"start_mask.bmp", "game_mask.bmp", "start_background.bmp", "start_icon.ico",
                             "enter_face1.bmp", "enter_face2.bmp", "frame.bmp", "close_face1.jpg",
                             "close_face2.jpg"})
        pictures += fs::file_size(AssetPath(name));
    // Converted to double before subtracting, because the unsigned difference would wrap if the
    // executable were smaller than its pictures.
    const double over = (double(size) - double(pictures)) / 1024.0;
    std::printf("  Vellmoor.exe %ju bytes; its embedded pictures %ju bytes; %+.1f KB beyond them "
                "(target <= 300 KB) %s\n",
                size, pictures, over, over <= 300 ? "met" : "MISSED");
}

// Turns an exception into a printed failure and a false result, so later sections still run. The
// title is flushed first because a child such as shape_bench writes to the same stdout, and its
// output could otherwise come out ahead.
bool Section(const char* title, const std::function<void()>& body) {
    std::printf("\n%s\n", title);
    std::fflush(stdout);
    try {
        body();
        std::fflush(stdout);
        return true;
    } catch (const std::exception& e) {
        std::printf("  FAILED: %s\n", e.what());
        return false;
    }
}

}  // namespace

// Arguments, if any, name the sections to run: shape, start, wine, page,
// memory, size.
int main(int argc, char** argv) {
    // With no arguments every section is wanted; otherwise a name has to match exactly.
    auto wanted = [&](const char* name) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0) return true;
        return false;
    };
    std::string why;
    // Checked before the X server or any program is started. Exit code 2 sets this refusal apart
    // from 1, which means that a section failed.
    if (!InPrivateNetwork(&why)) {
        std::fprintf(stderr, "process_bench: not in a private network namespace: %s\n", why.c_str());
        return 2;
    }
    XServer x;
    bool ok = true;
    if (wanted("shape")) ok &= Section("Shaping a new window by StartMask, to its shape on the X server", [&] {
        // Output is kept for this child alone, since shape_bench prints its own figures.
        const pid_t pid = Spawn({BENCH_SHAPE}, Environment(DisplayEnv(x), {"WAYLAND_DISPLAY"}), true);
        if (WaitFor(pid) != 0) throw std::runtime_error("shape_bench failed");
        WaitUntilNoWindows(x);
    });
    const Probe probe = ChooseStartProbe();
    if (wanted("start")) ok &= Section("Start-up, spawn to the first correct picture pixel: Linux", [&] {
        std::printf("  probe: window pixel (%d, %d), colour %d,%d,%d\n", probe.x, probe.y, probe.colour.r,
                    probe.colour.g, probe.colour.b);
        StartUp(x, probe, false);
    });
    if (wanted("wine")) ok &= Section("Start-up, spawn to the first correct picture pixel: Wine",
                  [&] { StartUp(x, probe, true); });
    if (wanted("page")) ok &= Section("Enter to page: release of the click on the enter button to the page in the viewport",
                  [&] { EnterToPage(x, probe); });
    if (wanted("memory")) ok &= Section("Memory of the launcher's own process (medians), against the floor programs", [&] {
        PrintMemory("Linux, start window", startMemoryLinux, startMemoryLinuxFloor);
        PrintMemory("Linux, game window and page", pageMemory, pageMemoryFloor);
        PrintMemory("Wine, start window", startMemoryWine, startMemoryWineFloor);
    });
    if (wanted("size")) ok &= Section("Size of the Windows executable", ExecutableSize);
    return ok ? 0 : 1;
}
