// The game window's browser on the Linux build, end to end: a page served
// from 127.0.0.1 inside the test's own network namespace, read back from the
// screen pixel by pixel, and the close button while pages load or fail.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr Rect kGameGeometry{50, 50, 996, 622};
constexpr Rect kCloseButton{957, 22, 15, 15};
constexpr Rect kViewport{19, 46, 960, 560};
// The browser's own rectangle in window pixels: (-34, -19) in the viewport.
constexpr Rect kBrowser{kViewport.x - 34, kViewport.y - 19, 1046, 945};
constexpr int kEnterX = 306, kEnterY = 590;
constexpr int kCloseX = 964, kCloseY = 29;
// Close face 1 is a 4:2:0 JPEG; decoders differ by a few levels.
constexpr int kSubsampledTolerance = 8;

// ---- The page ---------------------------------------------------------------

// Every page pixel (x, y) is painted in a colour that names it:
// red = x & 255, green = y & 255, blue = (x >> 8) | (y >> 8) << 4.
// The page is larger than the browser, so it scrolls and any scroll bars
// the browser draws stand along its edges.
constexpr int kPageWidth = 1200, kPageHeight = 1100;

// Once drawn, the page asks for "/slow", which is never answered.
std::string PatternPage() {
    std::string page =
        "<!DOCTYPE html><html><head><style>html,body{margin:0;padding:0}"
        "canvas{display:block}</style></head><body>"
        "<canvas id=c width=" + std::to_string(kPageWidth) + " height=" + std::to_string(kPageHeight) +
        " style=\"width:" + std::to_string(kPageWidth) + "px;height:" + std::to_string(kPageHeight) +
        "px\"></canvas><script>"
        "const c=document.getElementById('c'),g=c.getContext('2d'),"
        "d=g.createImageData(c.width,c.height);"
        "for(let y=0;y<c.height;y++)for(let x=0;x<c.width;x++){const i=4*(y*c.width+x);"
        "d.data[i]=x&255;d.data[i+1]=y&255;d.data[i+2]=(x>>8)|((y>>8)<<4);d.data[i+3]=255;}"
        "g.putImageData(d,0,0);fetch('/slow');";
    return page + "</script></body></html>";
}

struct PagePoint {
    int x, y;
};
PagePoint Decode(const Rgb& c) { return {c.r | (c.b & 15) << 8, c.g | (c.b >> 4) << 8}; }

// ---- A small HTTP server on 127.0.0.1 ---------------------------------------

// How the server answers the request for "/".
enum class Answer {
    Page,     // the whole pattern page
    Nothing,  // reads the request and never answers
    Partial,  // headers and the first half of the page, then holds
};

class PageServer {
public:
    explicit PageServer(Answer answer) : answer_(answer) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(VELLMOOR_TEST_PAGE_PORT);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener_, 16) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1:" +
                                     std::to_string(VELLMOOR_TEST_PAGE_PORT));
        thread_ = std::thread([this] { Serve(); });
    }
    ~PageServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    // The paths requested so far, in order.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    bool WasRequested(const std::string& path) {
        for (const std::string& p : Requests())
            if (p == path) return true;
        return false;
    }

private:
    struct Client {
        int fd;
        std::string in;
        bool answered = false;
    };

    void Serve() {
        std::vector<Client> clients;
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) clients.push_back({fd, {}});
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                Client& c = clients[i - 1];
                char buf[4096];
                const ssize_t n = read(c.fd, buf, sizeof buf);
                if (n <= 0) {
                    close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.in.append(buf, static_cast<size_t>(n));
                if (!c.answered && c.in.find("\r\n\r\n") != std::string::npos) {
                    c.answered = true;
                    const size_t sp = c.in.find(' ');
                    const std::string path = c.in.substr(sp + 1, c.in.find(' ', sp + 1) - sp - 1);
                    {
                        std::lock_guard lock(mutex_);
                        requests_.push_back(path);
                    }
                    if (Respond(c.fd, path)) {
                        close(c.fd);
                        c.fd = -1;
                    }
                }
            }
            std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
        }
        for (const Client& c : clients) close(c.fd);
    }

    // Sends the answer to `path`; true when the connection is done with.
    bool Respond(int fd, const std::string& path) {
        if (path == "/slow") return false;  // held open until the server stops
        if (path != "/") {
            Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return true;
        }
        const std::string page = PatternPage();
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                 std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n";
        switch (answer_) {
        case Answer::Nothing: return false;
        case Answer::Partial: Send(fd, head + page.substr(0, page.size() / 2)); return false;
        case Answer::Page: Send(fd, head + page); return true;
        }
        return true;
    }

    static void Send(int fd, const std::string& s) {
        for (size_t off = 0; off < s.size();) {
            const ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }

    Answer answer_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// ---- The launcher's game window -----------------------------------------------

struct Pictures {
    Image frame = ReadBmp(AssetPath("frame.bmp"));
    Bitmap gameKept = KeptPixels(ReadBmp(AssetPath("game_mask.bmp")));
    Image closeFace1 = ReadJpeg(AssetPath("close_face1.jpg"));
};

const Pictures& Assets() {
    static const Pictures p;
    return p;
}

// Starts a launcher build and clicks its way to the game window.
class GameRun {
public:
    explicit GameRun(Build build) {
        MovePointer(x_, 1590, 1190);
        before_ = Screenshot(x_, {0, 0, 1600, 1200});
        app_ = Process::StartLauncher(x_, Target::Linux, build);
    }

    ::testing::AssertionResult EnterGame() {
        auto start = app_->WaitForWindow(x_, {50, 50, 1120, 797}, kStartTimeout);
        if (!start) return Failure("no start window");
        Click(x_, start->x + kEnterX, start->y + kEnterY);
        auto game = app_->WaitForWindow(x_, kGameGeometry, kStartTimeout);
        if (!game) return Failure("no game window standing alone");
        // Off the close button, so that it shows its face at rest.
        MovePointer(x_, 1590, 1190);
        return ::testing::AssertionSuccess();
    }

    Image Shot(Rect r) {
        return Screenshot(x_, {kGameGeometry.x + r.x, kGameGeometry.y + r.y, r.width, r.height});
    }

    // Polls until the close button shows face 1, as at rest.
    ::testing::AssertionResult CloseButtonShowsItsFace() {
        PixelDiff d;
        PollUntil([&] { return !(d = ComparePixels(Shot(kCloseButton), Assets().closeFace1,
                                                   kSubsampledTolerance)); },
                  kStepTimeout);
        if (!d) return ::testing::AssertionSuccess();
        return Failure("close button: " + std::to_string(d.differing) + " pixels differ, first " +
                       d.first);
    }

    ::testing::AssertionResult CloseEndsWithZero() {
        if (!app_->Running()) return Failure("the launcher ended before the close button");
        Click(x_, kGameGeometry.x + kCloseX, kGameGeometry.y + kCloseY);
        auto code = app_->WaitExit(kStepTimeout);
        if (code == 0) return ::testing::AssertionSuccess();
        return Failure(code ? "exit code " + std::to_string(*code) : "still running");
    }

    ::testing::AssertionResult Failure(const std::string& what) {
        return ::testing::AssertionFailure() << what << "\nlauncher stderr:\n" << app_->Stderr();
    }

    XServer& x() { return x_; }
    Process& app() { return *app_; }
    // The screen before the launcher started.
    const Image& before() const { return before_; }

private:
    XServer x_;
    Image before_;
    std::unique_ptr<Process> app_;
};

// Checks one screenshot of the browser's whole rectangle and the window:
// the pattern in the viewport under one fixed translation, the frame and
// close button elsewhere in the window, and the old screen where the window
// is cut or ends. `offset` is where page pixel (0, 0) lies in the browser:
// (0, 0) unless the browser draws a border of its own.
struct ClipCheck {
    long wrongInViewport = 0, wrongInFrame = 0, wrongOutside = 0;
    PagePoint offset{0, 0};
    std::string first;
    explicit operator bool() const { return wrongInViewport || wrongInFrame || wrongOutside; }
};

ClipCheck CheckClip(GameRun& run) {
    // Everything the browser's rectangle or the window covers, in window pixels.
    const Rect area{kBrowser.x, 0, kGameGeometry.width - kBrowser.x + 35, kBrowser.y + kBrowser.height};
    const Image shot = run.Shot(area);
    ClipCheck c;
    const PagePoint first = Decode(shot.at(kViewport.x - area.x, kViewport.y - area.y));
    c.offset = {34 - first.x, 19 - first.y};
    auto note = [&](long& counter, int wx, int wy, const char* what, PagePoint page = {-1, -1}) {
        if (counter++ != 0 || !c.first.empty()) return;
        char buf[128];
        std::snprintf(buf, sizeof buf, "(%d, %d): %s", wx, wy, what);
        c.first = buf;
        if (page.x >= 0) {
            std::snprintf(buf, sizeof buf, " (%d, %d)", page.x, page.y);
            c.first += buf;
        }
    };
    const Pictures& p = Assets();
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const int wx = area.x + x, wy = area.y + y;
            const Rgb got = shot.at(x, y);
            const bool inWindow = wx >= 0 && wy >= 0 && wx < kGameGeometry.width && wy < kGameGeometry.height;
            if (!inWindow || !p.gameKept.at(wx, wy)) {
                const int sx = kGameGeometry.x + wx, sy = kGameGeometry.y + wy;
                if (!(got == run.before().at(sx, sy))) note(c.wrongOutside, wx, wy, "not the screen behind the window");
            } else if (kViewport.contains(wx, wy)) {
                const PagePoint page = Decode(got);
                // Browser pixel (wx - kBrowser.x, wy - kBrowser.y) shows page pixel `page`.
                if (page.x != wx - kBrowser.x - c.offset.x || page.y != wy - kBrowser.y - c.offset.y)
                    note(c.wrongInViewport, wx, wy, "shows page pixel", page);
            } else if (kCloseButton.contains(wx, wy)) {
                const Rgb& want = p.closeFace1.at(wx - kCloseButton.x, wy - kCloseButton.y);
                if (std::abs(got.r - want.r) > kSubsampledTolerance ||
                    std::abs(got.g - want.g) > kSubsampledTolerance ||
                    std::abs(got.b - want.b) > kSubsampledTolerance)
                    note(c.wrongInFrame, wx, wy, "not close face 1");
            } else if (!(got == p.frame.at(wx, wy))) {
                note(c.wrongInFrame, wx, wy, "not the frame picture");
            }
        }
    }
    return c;
}

TEST(BrowserLinux, ViewportShowsExactlyTheClippedMiddleOfTheBrowser) {
    PageServer server(Answer::Page);
    GameRun run(Build::TestPage);
    ASSERT_TRUE(run.EnterGame());

    ClipCheck c;
    const bool shown = PollUntil([&] { return !(c = CheckClip(run)); }, kStartTimeout, 100ms);
    EXPECT_TRUE(shown) << c.wrongInViewport << " viewport pixels wrong, " << c.wrongInFrame
                       << " frame pixels wrong, " << c.wrongOutside
                       << " pixels outside the window's shape wrong; first " << c.first
                       << "\nlauncher stderr:\n" << run.app().Stderr();
    // Without a border of the browser's own, window pixel (19, 46) shows
    // browser pixel (34, 19) and (978, 605) shows (993, 578).
    EXPECT_GE(c.offset.x, 0);
    EXPECT_GE(c.offset.y, 0);
    EXPECT_LE(c.offset.x, 4) << "the page starts far inside the browser";
    EXPECT_LE(c.offset.y, 4) << "the page starts far inside the browser";

    // The page's slow request is still unanswered; the close button ends the run.
    ASSERT_TRUE(PollUntil([&] { return server.WasRequested("/slow"); }, kStepTimeout));
    EXPECT_TRUE(run.CloseEndsWithZero());
    const std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/"), 1) << "the start page is loaded once";
}

// The close button while the start page is still loading.
class BrowserLinuxLoading : public ::testing::TestWithParam<Answer> {};

TEST_P(BrowserLinuxLoading, CloseButtonStaysVisibleAndEndsTheRun) {
    PageServer server(GetParam());
    GameRun run(Build::TestPage);
    ASSERT_TRUE(run.EnterGame());
    ASSERT_TRUE(PollUntil([&] { return server.WasRequested("/"); }, kStepTimeout))
        << "the start page was never requested";
    EXPECT_TRUE(run.CloseButtonShowsItsFace());
    EXPECT_TRUE(run.CloseEndsWithZero());
}

INSTANTIATE_TEST_SUITE_P(Answers, BrowserLinuxLoading,
                         ::testing::Values(Answer::Nothing, Answer::Partial),
                         [](const auto& info) {
                             return info.param == Answer::Nothing ? "NoAnswer" : "HalfAPage";
                         });

// Fresh, empty folders standing in for a player's home and session.
struct FreshFolders {
    std::string home, runtime;
    FreshFolders() {
        home = Make("home");
        runtime = Make("runtime");
        setenv("HOME", home.c_str(), 1);
        // As in a login session: the web process sandbox keeps its instance
        // file in the session's runtime folder.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        for (const char* v : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            unsetenv(v);
    }
    ~FreshFolders() {
        std::error_code ec;
        fs::remove_all(home, ec);
        fs::remove_all(runtime, ec);
    }
    static std::string Make(const char* what) {
        std::string t = (fs::temp_directory_path() / (std::string("vellmoor-") + what + "-XXXXXX")).string();
        if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
        chmod(t.c_str(), 0700);
        return t;
    }
    std::vector<std::string> FilesUnderHome() const {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(home)) found.push_back(e.path().string());
        return found;
    }
};

TEST(BrowserLinux, ShippedBuildKeepsRunningWhenItsStartPageFailsAndWritesNothingHome) {
    FreshFolders folders;
    GameRun run(Build::Shipped);
    ASSERT_TRUE(run.EnterGame());
    // The start address cannot be resolved here: wait until the browser has
    // drawn something over the frame's page area (its error page), then a
    // little longer for anything that would come after a failure.
    const Image pageArea = Crop(Assets().frame, kViewport);
    ASSERT_TRUE(PollUntil([&] { return bool(ComparePixels(run.Shot(kViewport), pageArea, 0)); },
                          kStartTimeout))
        << "the browser never drew over the viewport";
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(run.app().Running()) << run.app().Stderr();
    EXPECT_TRUE(run.CloseButtonShowsItsFace());
    EXPECT_TRUE(run.CloseEndsWithZero());
    const std::vector<std::string> written = folders.FilesUnderHome();
    EXPECT_TRUE(written.empty()) << written.size() << " files under the home folder, first "
                                 << (written.empty() ? "" : written.front());
}

}  // namespace
}  // namespace e2e
