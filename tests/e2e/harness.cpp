/*
 * Drives the launcher from outside for the end-to-end tests. A test creates an XServer, which runs
 * a private Xvfb, and then a Process, which starts a Linux or Wine build on that display. It sends
 * pointer input through XTest and reads windows, shapes and pixels back from the server, to be
 * compared with decoded asset pictures. Results that take time are polled against a deadline.
 * MapWatch follows new windows on a thread and connection of its own. Processes run in groups of
 * their own, so that ending one also ends its helpers.
 */
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <jpeglib.h>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

// The condition is tried before the clock is read, so a zero timeout still tests it once, which
// Process::Running relies on. The deadline is only looked at between tries: the wait can overrun
// by one interval and the time the condition itself takes.
bool PollUntil(const std::function<bool()>& done, Millis timeout, Millis interval) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

// ---- Pictures ---------------------------------------------------------------

long Bitmap::count() const {
    long n = 0;
    for (bool b : bits) n += b;
    return n;
}

std::string AssetPath(const std::string& name) { return std::string(E2E_ASSET_DIR) + "/" + name; }

// Reads the whole file into memory. A missing file throws, while an empty one gives an empty
// vector, which ReadBmp then turns down by its size.
static std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian read; the bytes 36 00 00 00 give 54. The caller must make sure that four bytes
// exist at the offset. The top byte is widened first because shifting it by 24 as an int could
// reach the sign bit.
static std::uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
static std::uint16_t Le16(const std::vector<std::uint8_t>& b, size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Accepts just the plain form of BMP: 24 bits per pixel, no compression, an info header of at
// least 40 bytes. Anything else throws with the path in the message, so a wrong asset is not
// mistaken for a wrong pixel.
Image ReadBmp(const std::string& path) {
    const std::vector<std::uint8_t> b = ReadFile(path);
    auto bad = [&](const char* why) { return std::runtime_error(path + ": " + why); };
    // 54 is the 14-byte file header plus the smallest accepted info header of 40 bytes. The
    // fixed-offset reads below end at byte 33, so this check covers them.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') throw bad("not a BMP");
    const std::uint32_t offset = Le32(b, 10);
    const std::int32_t width = static_cast<std::int32_t>(Le32(b, 18));
    const std::int32_t rawHeight = static_cast<std::int32_t>(Le32(b, 22));
    if (Le32(b, 14) < 40 || Le16(b, 28) != 24 || Le32(b, 30) != 0)
        throw bad("not an uncompressed 24-bit BMP");
    if (width <= 0 || rawHeight == 0) throw bad("bad size");
    // A positive height means the rows are stored from the bottom up, a negative one from the top
    // down.
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    // Rows are padded to a multiple of four bytes. A picture 15 pixels wide has 45 bytes of colour
    // per row and a stride of 48; at 996 pixels the 2988 bytes need no padding.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (offset + stride * height > b.size()) throw bad("truncated");
    Image img{width, height, std::vector<Rgb>(static_cast<size_t>(width) * height)};
    for (int row = 0; row < height; ++row) {
        const int y = bottomUp ? height - 1 - row : row;
        const std::uint8_t* p = b.data() + offset + stride * row;
        // The file stores blue, green, red, hence the reversed indices.
        for (int x = 0; x < width; ++x, p += 3) img.at(x, y) = Rgb{p[2], p[1], p[0]};
    }
    return img;
}

namespace {
// The libjpeg manager must stay the first member: the library only keeps a pointer to it, and
// JpegFail casts that pointer back to reach the jump buffer and the message.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
// libjpeg does not expect error_exit to return, and its default ends the process. This one formats
// the message while the decoder state still exists and jumps back into ReadJpeg, which throws from
// there.
void JpegFail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}
}  // namespace

Image ReadJpeg(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    Image img;
    // Reached a second time, with a non-zero value, when JpegFail jumps here. The decoder is
    // destroyed before the exception leaves, and the message is read from err, which outlives it.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error(path + ": " + err.message);
    }
    jpeg_create_decompress(&cinfo);
    // The decoder reads straight from this buffer and makes no copy, so bytes has to live until
    // decompression is finished.
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // JPEG files commonly hold luma and chroma. Asking for RGB makes the library convert, and
    // gives the three samples per pixel that the row buffer is sized for.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    img.width = static_cast<int>(cinfo.output_width);
    img.height = static_cast<int>(cinfo.output_height);
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
    std::vector<JSAMPLE> row(static_cast<size_t>(img.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < img.width; ++x)
            img.at(x, y) = Rgb{row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

// Turns a mask picture into a shape: pixels equal to a default Rgb are cut and those of another
// colour are kept.
Bitmap KeptPixels(const Image& mask) {
    Bitmap kept(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) kept.set(x, y, !(mask.at(x, y) == Rgb{}));
    return kept;
}

static std::string Describe(const Rgb& c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%d,%d", c.r, c.g, c.b);
    return buf;
}

static std::string Where(int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%d, %d)", x, y);
    return buf;
}

// Counts pixels in which at least one channel differs by more than the tolerance; a difference
// equal to it still passes. A null area means the whole picture, otherwise only its set pixels
// count, and pixels inside a skip rectangle are left out. Different sizes throw instead of
// counting as a difference.
PixelDiff ComparePixels(const Image& actual, const Image& expected, int tolerance,
                        const Bitmap* area, const std::vector<Rect>& skip) {
    if (actual.width != expected.width || actual.height != expected.height)
        throw std::runtime_error("images of different sizes compared");
    PixelDiff d;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (area && !area->at(x, y)) continue;
            bool skipped = false;
            for (const Rect& r : skip) skipped = skipped || r.contains(x, y);
            if (skipped) continue;
            // Counts the pixels really examined, so a caller can tell a clean result from one
            // where area and skip left nothing to compare.
            ++d.compared;
            const Rgb& a = actual.at(x, y);
            const Rgb& e = expected.at(x, y);
            if (std::abs(a.r - e.r) > tolerance || std::abs(a.g - e.g) > tolerance ||
                std::abs(a.b - e.b) > tolerance) {
                // The old count is tested, so the text is built for the first mismatch in row
                // order and not again for later ones.
                if (d.differing++ == 0)
                    d.first = Where(x, y) + ": got " + Describe(a) + " want " + Describe(e);
            }
        }
    }
    return d;
}

// There is no clipping: the part has to fit inside the target at (x0, y0).
void Paste(Image& into, const Image& part, int x0, int y0) {
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) into.at(x0 + x, y0 + y) = part.at(x, y);
}

// The rectangle must lie within the picture, as nothing is clipped. Pixel (0, 0) of the result is
// pixel (r.x, r.y) of the source.
Image Crop(const Image& img, Rect r) {
    Image out{r.width, r.height, std::vector<Rgb>(static_cast<size_t>(r.width) * r.height)};
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) out.at(x, y) = img.at(r.x + x, r.y + y);
    return out;
}

BitmapDiff CompareBitmaps(const Bitmap& actual, const Bitmap& expected) {
    BitmapDiff d;
    if (actual.width != expected.width || actual.height != expected.height) {
        // A size mismatch has no meaningful pixel count, so both counters are set to 1 to make the
        // result read as a difference, with the sizes as its text.
        d.onlyActual = d.onlyExpected = 1;
        char buf[64];
        std::snprintf(buf, sizeof buf, "size %dx%d instead of %dx%d", actual.width, actual.height,
                      expected.width, expected.height);
        d.first = buf;
        return d;
    }
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const bool a = actual.at(x, y), e = expected.at(x, y);
            if (a == e) continue;
            // The sum is still zero only at the first mismatch, because the counter is raised
            // after this test.
            if (d.onlyActual + d.onlyExpected == 0)
                d.first = Where(x, y) + (a ? " is in the shape but should be cut"
                                           : " is cut but should be kept");
            (a ? d.onlyActual : d.onlyExpected)++;
        }
    }
    return d;
}

// ---- Network namespace --------------------------------------------------------

bool InPrivateNetwork(std::string* why) {
    // Stores the reason if the caller asked for one and gives back the false that the function
    // returns.
    auto fail = [&](const std::string& m) {
        if (why) *why = m;
        return false;
    };
    struct if_nameindex* ifs = if_nameindex();
    if (!ifs) return fail("cannot list network interfaces");
    std::string others;
    // Collects the names of the interfaces other than loopback. A single one is enough to refuse,
    // since the launcher could then reach a real network.
    for (auto* i = ifs; i->if_index != 0; ++i)
        if (std::strcmp(i->if_name, "lo") != 0) others += std::string(" ") + i->if_name;
    if_freenameindex(ifs);
    if (!others.empty()) return fail("network interfaces besides lo:" + others);
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/ns/net", ec);
    if (ec) return fail("cannot read this process's network namespace");
    const fs::path init = fs::read_symlink("/proc/1/ns/net", ec);
    // Sharing the namespace of process 1 means no private one was set up, even if lo is its only
    // interface. When that link cannot be read the comparison is skipped, and the interface check
    // above has to carry the decision.
    if (!ec && init == self) return fail("the network namespace is the init process's");
    std::ifstream flags("/sys/class/net/lo/flags");
    unsigned long f = 0;
    if (!(flags >> std::hex >> f) || !(f & IFF_UP)) return fail("lo is not up");
    return true;
}

// ---- Processes ------------------------------------------------------------------

namespace {

using Env = std::vector<std::string>;

Env CurrentEnv() {
    Env env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

// Replaces an existing entry or adds one. The equals sign belongs to the prefix, so setting
// DISPLAY does not touch a variable whose name merely begins with it.
void SetEnv(Env& env, const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    for (std::string& e : env)
        if (e.rfind(prefix, 0) == 0) {
            e = prefix + value;
            return;
        }
    env.push_back(prefix + value);
}

void UnsetEnv(Env& env, const std::string& name) {
    const std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

// Forks and execs `argv` in a process group of its own, stdin and stdout on
// /dev/null, stderr to `errPath` (or /dev/null). `keepFd` stays open.
pid_t Spawn(const std::vector<std::string>& argv, const Env& env, const std::string& errPath,
            int keepFd = -1) {
    // Taken before the fork, so that the child can tell whether its parent is still the same one.
    // The argument arrays are also built beforehand: the test may have other threads, and after a
    // fork the child should not allocate memory. They point into argv and env, which outlive the
    // exec.
    const pid_t parent = getpid();
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* err = errPath.empty() ? "/dev/null" : errPath.c_str();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        // Dies with the test, should the test end without cleaning up.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between the fork and the prctl call, no death signal will come any
        // more. The child has a new parent by then and leaves by itself.
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        const int errFd = open(err, O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(errFd >= 0 ? errFd : null, 2);
        // Drops the descriptors inherited from the test, such as X connections and pipe ends.
        // keepFd is spared for Xvfb, which writes its display number to it. The extra copies of
        // null and errFd are closed here as well.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd) close(fd);
        execvpe(args[0], args.data(), envp.data());
        // Reached only when the exec failed. _exit skips the exit handlers and buffered output
        // copied from the test process; 127 is what a shell reports for a command it cannot find.
        _exit(127);
    }
    // Done in the parent too, since either side may run first. Whichever call comes first makes
    // the group, so a later kill(-pid) finds it.
    setpgid(pid, pid);
    return pid;
}

// Exit status of a reaped child as a shell reports it.
int ExitCode(int status) {
    // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits for `pid` up to `timeout`; reaps it and returns its exit code.
std::optional<int> Reap(pid_t pid, Millis timeout) {
    std::optional<int> code;
    PollUntil(
        [&] {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) code = ExitCode(status);
            // Zero means the child is still running. An error also ends the wait, and code then
            // stays empty, just as after a timeout.
            return r != 0;
        },
        timeout, 2ms);
    return code;
}

// For short helper commands. On a timeout the whole group is killed and the leader reaped before
// the throw, so no stray helper is left at work on the run directory.
int RunToEnd(const std::vector<std::string>& argv, const Env& env, Millis timeout) {
    const pid_t pid = Spawn(argv, env, "");
    if (auto code = Reap(pid, timeout)) return *code;
    kill(-pid, SIGKILL);
    Reap(pid, 5s);
    throw std::runtime_error(argv[0] + " did not finish in time");
}

// Environment for one prefix. In WINEDLLOVERRIDES a name with nothing after its equals sign is
// disabled: here the .NET loader, the HTML engine and the builder of desktop menu entries.
Env WineEnv(const std::string& prefix) {
    Env env = CurrentEnv();
    SetEnv(env, "WINEPREFIX", prefix);
    SetEnv(env, "WINEARCH", "win32");
    SetEnv(env, "WINEDEBUG", "-all");
    SetEnv(env, "WINEDLLOVERRIDES", "mscoree=;mshtml=;winemenubuilder.exe=");
    return env;
}

}  // namespace

const char* TargetName(Target t) { return t == Target::Linux ? "Linux" : "Wine"; }

// Gives each run a directory of its own for the error output and, under Wine, for the prefix. It
// refuses to start outside a private network namespace, because the shipped build would otherwise
// try its real start address.
std::unique_ptr<Process> Process::StartLauncher(XServer& x, Target t, Build b) {
    std::string why;
    if (!InPrivateNetwork(&why))
        throw std::runtime_error("refusing to start the launcher outside a private network "
                                 "namespace: " + why);
    // The object owns what follows: if a later step throws, its destructor stops what was started
    // and removes the run directory.
    std::unique_ptr<Process> p(new Process);
    p->target_ = t;

    fs::create_directories(E2E_WORK_DIR);
    std::string dirTemplate = std::string(E2E_WORK_DIR) + "/run-XXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real path only after
    // this call.
    if (!mkdtemp(dirTemplate.data())) throw std::runtime_error("cannot make a run directory");
    p->runDir_ = dirTemplate;
    const std::string errPath = p->runDir_ + "/stderr";

    if (t == Target::Linux) {
        const std::string exe = b == Build::Shipped ? E2E_LINUX_LAUNCHER : E2E_LINUX_TESTPAGE;
        if (access(exe.c_str(), X_OK) != 0) throw std::runtime_error("no launcher at " + exe);
        Env env = CurrentEnv();
        SetEnv(env, "DISPLAY", x.name());
        SetEnv(env, "GDK_BACKEND", "x11");
        SetEnv(env, "NO_AT_BRIDGE", "1");  // no accessibility bus to wait for
        UnsetEnv(env, "WAYLAND_DISPLAY");
        p->pid_ = Spawn({exe}, env, errPath);
        return p;
    }

    const std::string exe = std::string(E2E_WINDOWS_DIR) + "/" +
                            (b == Build::Shipped ? "Vellmoor.exe" : "vellmoor-testpage.exe");
    if (access(exe.c_str(), R_OK) != 0)
        throw std::runtime_error("no Windows build at " + exe +
                                 " (build the windows preset, or set VELLMOOR_WINDOWS_BUILD_DIR)");
    const std::string tmpl = E2E_WINE_TEMPLATE;
    if (access((tmpl + "/system.reg").c_str(), R_OK) != 0)
        throw std::runtime_error("no Wine template prefix at " + tmpl);
    // Working on a copy keeps the template unchanged and gives the run its own wineserver, since a
    // server belongs to one prefix. The member is set before the copy so that Kill knows which
    // server to stop.
    p->prefix_ = p->runDir_ + "/prefix";
    if (RunToEnd({"cp", "-a", tmpl, p->prefix_}, CurrentEnv(), 60s) != 0)
        throw std::runtime_error("cannot copy the Wine template prefix");
    Env env = WineEnv(p->prefix_);
    SetEnv(env, "DISPLAY", x.name());
    UnsetEnv(env, "WAYLAND_DISPLAY");
    // A server started ahead keeps the start of the Wine process short; it
    // ends a few seconds after its last process, should the test die.
    RunToEnd({"wineserver", "-p5"}, env, 30s);
    p->pid_ = Spawn({"wine", exe}, env, errPath);
    return p;
}

// The processes have to end first, because they may still be writing to the run directory. The
// error-code form of remove_all keeps file system errors from being thrown out of the destructor.
Process::~Process() {
    Kill();
    if (!runDir_.empty()) {
        std::error_code ec;
        fs::remove_all(runDir_, ec);
    }
}

// May be called again: exit_ guards the first part and the cleared prefix_ the second.
void Process::Kill() {
    if (pid_ > 0 && !exit_) {
        // Ends the whole process group while its leader still holds the id.
        siginfo_t info{};
        // WNOWAIT looks without reaping. As long as the child has not been reaped its id cannot be
        // given to another process, so the group kill cannot hit a stranger.
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            kill(-pid_, SIGKILL);
        if (auto code = Reap(pid_, 5s)) exit_ = code;
    }
    if (!prefix_.empty()) {
        // Ends every process of this prefix's server and the server itself.
        try {
            RunToEnd({"wineserver", "-k"}, WineEnv(prefix_), 20s);
        } catch (const std::exception&) {
        }
        prefix_.clear();
    }
}

// Returns the exit code, or nothing if the process is still running at the timeout. The code is
// kept in exit_ because a child can be reaped only once; later calls return the stored value at
// once.
std::optional<int> Process::WaitExit(Millis timeout) {
    if (exit_) return exit_;
    PollUntil(
        [&] {
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
                return false;
            // With WNOHANG, waitid also succeeds when nothing has ended. It then leaves si_pid at
            // zero, which is why info is cleared before the call.
            if (info.si_pid != pid_) return false;
            // Helpers left in its group (browser processes) go with it.
            kill(-pid_, SIGKILL);
            int status = 0;
            // The leader has already ended, so this wait returns without delay. It comes after the
            // group kill because reaping frees the process id.
            if (waitpid(pid_, &status, 0) == pid_) exit_ = ExitCode(status);
            return true;
        },
        timeout, 2ms);
    return exit_;
}

// More than a query: if the process has just ended, this call reaps it, stores its code and kills
// what is left of its group.
bool Process::Running() { return !WaitExit(0ms).has_value(); }

// Reads the file afresh on each call, so it also shows what a running launcher has written so far.
// The file goes with the run directory when the Process is destroyed.
std::string Process::Stderr() const {
    std::ifstream in(runDir_ + "/stderr");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Succeeds only when exactly one window is listed and it has this position and size. After the
// enter button is clicked, the game window is therefore not reported while the start window is
// still listed beside it.
std::optional<WindowInfo> Process::WaitForWindow(XServer& x, Rect g, Millis timeout) {
    std::optional<WindowInfo> found;
    PollUntil(
        [&] {
            const auto ws = Windows(x);
            if (ws.size() == 1 && ws[0].x == g.x && ws[0].y == g.y && ws[0].width == g.width &&
                ws[0].height == g.height)
                found = ws[0];
            return found.has_value();
        },
        timeout);
    return found;
}

// ---- The X server -------------------------------------------------------------

namespace {
// Xlib's default handler ends the program. Windows may vanish between being listed and being read,
// so errors are dropped here and noticed through the return values of the calls that wait for a
// reply.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

// Reserves a display number for this process. X servers in other network
// namespaces do not see each other's abstract sockets, so each would pick
// the same free number and take over the other's socket file and keymap
// file; a lock held for the server's life keeps the numbers apart.
static int ReserveDisplay(int* lockFd) {
    // Starting at a place derived from the process id spreads parallel tests out. Process 20005
    // starts at 5 and tries display 1005 first; the numbers run from 1000 to 20999 and wrap round.
    const int start = static_cast<int>(getpid() % 20000);
    for (int i = 0; i < 20000; ++i) {
        const int n = 1000 + (start + i) % 20000;
        const std::string path = "/tmp/.e2e-display-" + std::to_string(n) + ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        // The lock belongs to the open descriptor, not to the file's existence. A lock file left
        // by an earlier run therefore does not block its number, and the caller must keep the
        // descriptor open.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            *lockFd = fd;
            return n;
        }
        close(fd);
    }
    throw std::runtime_error("no free display number");
}

// Starts Xvfb on a reserved display and returns once a connection is open and the three extensions
// used here are confirmed. The wait for the server to report itself ready is limited to 20
// seconds.
XServer::XServer(int width, int height) {
    const int number = ReserveDisplay(&lockFd_);
    name_ = ":" + std::to_string(number);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The socket file is needed too: the browser's sandboxed processes live
    // in network namespaces of their own, where the abstract socket is not.
    pid_ = Spawn({"Xvfb", name_, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                  "-noreset", "-nolisten", "tcp"},
                 CurrentEnv(), "", fds[1]);
    // With the parent's write end closed, the server holds the last one. If it dies early the read
    // below sees end of file and the loop stops instead of using up its whole time.
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string ready;
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && ready.find('\n') == std::string::npos) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        ready.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (ready.find('\n') == std::string::npos) {
        kill(pid_, SIGKILL);
        Reap(pid_, 5s);
        pid_ = -1;
        close(lockFd_);
        throw std::runtime_error("Xvfb did not start on " + name_);
    }
    // The handler applies to the whole process, so it also covers the connection that MapWatch
    // opens later.
    XSetErrorHandler(IgnoreXError);
    PollUntil([&] { return (dpy_ = XOpenDisplay(name_.c_str())) != nullptr; }, 10s);
    if (!dpy_) throw std::runtime_error("cannot connect to Xvfb on " + name_);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XFixesQueryExtension(dpy_, &event, &error)) throw std::runtime_error("no XFixes");
    XFixesQueryVersion(dpy_, &major, &minor);
    if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor))
        throw std::runtime_error("no XTest");
    if (!XShapeQueryExtension(dpy_, &event, &error)) throw std::runtime_error("no Shape");
}

// The connection is closed before the server is stopped, since Xlib ends the process when it finds
// a connection broken. The display number is released last, when no other test can collide with
// this server.
XServer::~XServer() {
    if (dpy_) XCloseDisplay(dpy_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (!Reap(pid_, 5s)) {
            kill(pid_, SIGKILL);
            Reap(pid_, 5s);
        }
    }
    if (lockFd_ >= 0) close(lockFd_);
}

Window XServer::root() const { return DefaultRootWindow(dpy_); }

// Reads the process id a window declares about itself; 0 means that it has none or that the
// property has an unexpected form.
static long WindowPid(Display* dpy, Window w) {
    static Atom atom = 0;
    if (!atom) atom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(dpy, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// Lists the children of the root that are on screen, from the bottom of the stack to the top. A
// pid of zero or less turns the filter by process off.
std::vector<WindowInfo> TopLevelWindows(XServer& x, long pid) {
    Display* dpy = x.display();
    // One snapshot: without the grab, a window created after the query and
    // another destroyed before its attributes are read would both be missed.
    XGrabServer(dpy);
    Window rootRet = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<WindowInfo> out;
    if (!XQueryTree(dpy, x.root(), &rootRet, &parent, &children, &count)) count = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
        // Leaves out unmapped windows and input-only ones, which have no pixels and would spoil
        // the count in WaitForWindow.
        if (a.map_state != IsViewable || a.c_class != InputOutput) continue;
        // The attributes give the outer corner of the border, while width and height leave the
        // border out. With x 10 and a border of 2 the content starts at 12.
        WindowInfo w{children[i], a.x + a.border_width, a.y + a.border_width, a.width, a.height,
                     WindowPid(dpy, children[i])};
        if (pid > 0 && w.pid != pid) continue;
        out.push_back(w);
    }
    if (children) XFree(children);
    XUngrabServer(dpy);
    // Sends the ungrab at once. If it stayed in Xlib's buffer, the launcher's requests would
    // remain blocked until this connection sent something else.
    XSync(dpy, False);
    return out;
}

// Paints the rectangles of the bounding shape into a bitmap of the window's size. A window without
// a shape reports one rectangle around itself, so its pixels come out as kept. If the window is
// gone the bitmap is empty.
static Bitmap ShapeOn(Display* dpy, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return {};
    Bitmap shape(a.width, a.height);
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, w, ShapeBounding, &count, &ordering);
    for (int i = 0; i < count; ++i) {
        const XRectangle& r = rects[i];
        // Rectangles may reach beyond the window, so they are clipped: one with x -1 and width 4
        // sets columns 0 to 2.
        for (int y = std::max(0, int(r.y)); y < std::min(a.height, r.y + int(r.height)); ++y)
            for (int xx = std::max(0, int(r.x)); xx < std::min(a.width, r.x + int(r.width)); ++xx)
                shape.set(xx, y);
    }
    if (rects) XFree(rects);
    return shape;
}

Bitmap ShapeOf(XServer& x, Window w) { return ShapeOn(x.display(), w); }

// Reads the root window, so the result is what the screen shows, with overlapping windows and
// shapes applied. The rectangle must lie on the screen; otherwise the server refuses and the null
// image becomes an exception.
Image Screenshot(XServer& x, Rect r) {
    Display* dpy = x.display();
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, x.root(), r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!img) throw std::runtime_error("XGetImage failed");
    // Number of zero bits below a channel's mask: 0xff0000 gives 16, so pixel 0x123456 has red
    // 0x12. The narrowing to a byte below relies on channels of eight bits, as on the 24-bit
    // screen started above.
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++s;
        return s;
    };
    const int rs = shiftOf(img->red_mask), gs = shiftOf(img->green_mask),
              bs = shiftOf(img->blue_mask);
    Image out{r.width, r.height, std::vector<Rgb>(static_cast<size_t>(r.width) * r.height)};
    for (int y = 0; y < r.height; ++y)
        for (int xx = 0; xx < r.width; ++xx) {
            const unsigned long p = XGetPixel(img, xx, y);
            out.at(xx, y) = Rgb{static_cast<std::uint8_t>((p & img->red_mask) >> rs),
                                static_cast<std::uint8_t>((p & img->green_mask) >> gs),
                                static_cast<std::uint8_t>((p & img->blue_mask) >> bs)};
        }
    XDestroyImage(img);
    return out;
}

// Screen -1 stands for the one the pointer is on. The XSync returns after the server has handled
// the motion, though the launcher may not have seen the event yet.
void MovePointer(XServer& x, int sx, int sy) {
    XTestFakeMotionEvent(x.display(), -1, sx, sy, CurrentTime);
    XSync(x.display(), False);
}

void PressButton(XServer& x, unsigned button) {
    XTestFakeButtonEvent(x.display(), button, True, CurrentTime);
    XSync(x.display(), False);
}

void ReleaseButton(XServer& x, unsigned button) {
    XTestFakeButtonEvent(x.display(), button, False, CurrentTime);
    XSync(x.display(), False);
}

// The pauses give the launcher time to handle the motion before the press, and the press before
// the release. The pointer stays on the spot afterwards, so a test that needs a button at rest has
// to move it away.
void Click(XServer& x, int sx, int sy) {
    MovePointer(x, sx, sy);
    std::this_thread::sleep_for(30ms);
    PressButton(x);
    std::this_thread::sleep_for(30ms);
    ReleaseButton(x);
}

// An empty result means that the cursor could not be read or carries no name.
std::string CursorName(XServer& x) {
    XFixesCursorImage* c = XFixesGetCursorImage(x.display());
    if (!c) return {};
    std::string name = c->name ? c->name : "";
    XFree(c);
    return name;
}

// The name depends on the cursor theme and toolkit: hand1 and hand2 come from the X cursor font,
// pointer from CSS.
bool IsHandCursorName(const std::string& name) {
    return name == "hand2" || name == "pointer" || name == "hand1" || name == "hand";
}

std::string WindowTitle(XServer& x, Window w) {
    Display* dpy = x.display();
    auto read = [&](Atom property, Atom wanted) -> std::optional<std::string> {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<std::string> text;
        // The length is counted in units of four bytes, so up to 4096 bytes of text are read. A
        // missing property has type None, and one of another type than wanted comes back with
        // format set but no data.
        if (XGetWindowProperty(dpy, w, property, 0, 1024, False, wanted, &type, &format, &count,
                               &after, &data) == Success &&
            type != None && format == 8)
            text = std::string(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        return text;
    };
    // The UTF-8 title wins; the older WM_NAME is the fallback, and a window with neither gives an
    // empty string.
    if (auto t = read(XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False)))
        return *t;
    return read(XA_WM_NAME, AnyPropertyType).value_or("");
}

// Asks as a window manager's close button would. This is a message to the window's client and not
// a kill, so the program decides what happens next.
void RequestClose(XServer& x, Window w) {
    Display* dpy = x.display();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

// Returns the direct child of the root at this point, not a nested control. Over bare screen,
// including a part cut out of a shaped window, it is None. The pointer is left there.
Window WindowUnderPointer(XServer& x, int sx, int sy) {
    MovePointer(x, sx, sy);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(x.display(), x.root(), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return child;
}

// Uses a connection of its own because the watching thread reads events while the test goes on
// using the other one. Create the watch before the launcher, so that its windows are seen from
// their creation.
MapWatch::MapWatch(XServer& x) {
    dpy_ = XOpenDisplay(x.name().c_str());
    if (!dpy_) throw std::runtime_error("cannot open a second connection to " + x.name());
    int error = 0;
    if (!XShapeQueryExtension(dpy_, &shapeEvent_, &error)) {
        XCloseDisplay(dpy_);
        throw std::runtime_error("no Shape");
    }
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    // Makes sure the server has the event selection before the constructor returns; a window
    // created after that cannot be missed.
    XSync(dpy_, False);
    thread_ = std::thread([this] { Run(); });
}

MapWatch::~MapWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // The loop looks at the flag at least about every ten milliseconds when idle. The connection
    // may only be closed after the join, since the thread uses it until then.
    thread_.join();
    XCloseDisplay(dpy_);
}

// Returns the record of a window, taking its first state if it is new. Use the reference before
// calling Look again, as another call may add to seen_. Only the watching thread touches seen_, so
// no lock is needed.
MapWatch::Seen& MapWatch::Look(Window w) {
    for (auto& [id, seen] : seen_)
        if (id == w) return seen;
    // Nothing else runs on the server between the selection and the look,
    // so every later change of the shape comes as an event after it.
    XGrabServer(dpy_);
    XShapeSelectInput(dpy_, w, ShapeNotifyMask);
    Seen seen;
    XWindowAttributes a;
    seen.mappedAtLook = XGetWindowAttributes(dpy_, w, &a) && a.map_state != IsUnmapped;
    seen.atLook = ShapeOn(dpy_, w);
    XUngrabServer(dpy_);
    XFlush(dpy_);
    seen_.emplace_back(w, std::move(seen));
    return seen_.back().second;
}

// Decides which shape the window had when it was first mapped and queues it for NextMapped. Later
// maps of the same window are ignored through the reported flag.
void MapWatch::OnMapped(Window w, Seen& seen) {
    if (seen.reported) return;
    seen.reported = true;
    Mapped m{w, {}, {}};
    if (seen.mappedAtLook) {
        m.shape = seen.atLook;
        m.how = "already mapped when first seen; its shape then";
    } else if (!seen.changed) {
        m.shape = seen.atLook;
        m.how = "unchanged from before the map";
    } else if (!seen.shaped) {
        m.shape = seen.atLook;
        // Without a shape the whole window shows, so the bits are set throughout; the bitmap from
        // the first look only supplies the size.
        m.shape.bits.assign(m.shape.bits.size(), true);
        m.how = "its shape was taken away before the map";
    } else {
        // The events say that the shape changed but do not carry its rectangles, so they have to
        // be fetched from the server now.
        m.shape = ShapeOn(dpy_, w);
        m.how = "shaped before the map; read just after it";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    mapped_.push_back(std::move(m));
    changed_.notify_all();
}

void MapWatch::Run() {
    const Window root = DefaultRootWindow(dpy_);
    for (;;) {
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
                Look(e.xcreatewindow.window);
            } else if (e.type == shapeEvent_ + ShapeNotify) {
                const auto& s = reinterpret_cast<const XShapeEvent&>(e);
                // Clip and input shapes raise the same event; only the bounding shape decides
                // which pixels of the window exist.
                if (s.kind != ShapeBounding) continue;
                Seen& seen = Look(s.window);
                seen.changed = true;
                seen.shaped = s.shaped;
            } else if (e.type == MapNotify && e.xmap.event == root) {
                // Look also covers a window that was created before the watch began and therefore
                // has no record yet.
                OnMapped(e.xmap.window, Look(e.xmap.window));
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
        }
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        // Sleeps only after XPending found nothing, because events already in Xlib's queue would
        // not make the socket readable. The 10 ms limit bounds how long a stop request goes
        // unnoticed.
        poll(&p, 1, 10);
    }
}

// Takes the oldest queued window of this size and removes it, so a second call waits for another
// one. Windows of other sizes stay queued. The condition is checked before waiting, so a window
// mapped before the call is found at once; a timeout returns nothing.
std::optional<MapWatch::Mapped> MapWatch::NextMapped(int width, int height, Millis timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<Mapped> found;
    changed_.wait_for(lock, timeout, [&] {
        for (auto it = mapped_.begin(); it != mapped_.end(); ++it)
            if (it->shape.width == width && it->shape.height == height) {
                found = std::move(*it);
                mapped_.erase(it);
                return true;
            }
        return false;
    });
    return found;
}

}  // namespace e2e
