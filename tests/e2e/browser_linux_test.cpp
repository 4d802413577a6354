// The game window's browser on the Linux build, end to end: a page served
// from 127.0.0.1 inside the test's own network namespace, read back from the
// screen pixel by pixel, and the close button while pages load or fail.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "loopback_server.h"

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

// ---- The start address --------------------------------------------------------

// How the server answers the request for "/".
enum class Answer {
    Page,     // the whole pattern page
    Nothing,  // reads the request and never answers
    Partial,  // headers and the first half of the page, then holds
};

// The test build's start address, answering "/" as asked; the page's
// "/slow" is held open unanswered until the server stops.
LoopbackServer::Answer Serving(Answer answer) {
    return [answer](Connection& c) {
        const std::string path = c.path();
        if (path == "/slow") {
            c.Hold();
            return;
        }
        if (path != "/") {
            c.Send(kHttpNotFound);
            return;
        }
        const std::string page = PatternPage();
        switch (answer) {
        case Answer::Nothing: c.Hold(); return;
        case Answer::Partial:
            c.Send(HttpHead(page.size()) + page.substr(0, page.size() / 2));
            c.Hold();
            return;
        case Answer::Page: c.Send(HttpOk(page)); return;
        }
    };
}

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
    LoopbackServer server(VELLMOOR_TEST_PAGE_PORT, Serving(Answer::Page));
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
    const std::vector<std::string> requests = server.Paths();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/"), 1) << "the start page is loaded once";
}

// The close button while the start page is still loading.
class BrowserLinuxLoading : public ::testing::TestWithParam<Answer> {};

TEST_P(BrowserLinuxLoading, CloseButtonStaysVisibleAndEndsTheRun) {
    LoopbackServer server(VELLMOOR_TEST_PAGE_PORT, Serving(GetParam()));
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
