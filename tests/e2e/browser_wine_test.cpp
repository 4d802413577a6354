// The game window's browser on the Windows build under Wine, end to end.
// Wine has no HTML engine here, so the page's pixels are checked on the
// Linux build; this checks where the browser control stands (as the
// system's window tree reports it), what it asks of the start address, that
// nothing of it shows outside the viewport, and the close button.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "loopback_server.h"

namespace e2e {
namespace {

constexpr Rect kGameGeometry{50, 50, 996, 622};
constexpr Rect kStartGeometry{50, 50, 1120, 797};
constexpr Rect kCloseButton{957, 22, 15, 15};
constexpr Rect kViewport{19, 46, 960, 560};
// The browser control's rectangle in viewport pixels.
constexpr Rect kBrowserInViewport{-34, -19, 1046, 945};
constexpr int kEnterX = 306, kEnterY = 590;
constexpr int kCloseX = 964, kCloseY = 29;
constexpr int kSubsampledTolerance = 8;  // close face 1 is a 4:2:0 JPEG

// ---- The start address ----------------------------------------------------------

enum class Answer {
    Page,   // a small page
    Never,  // reads the request and holds the connection without a word
};

// The test build's start address: every request gets the same answer.
LoopbackServer::Answer Serving(Answer answer) {
    return [answer](Connection& c) {
        if (answer == Answer::Never) {
            c.Hold();
            return;
        }
        c.Send(HttpOk("<!DOCTYPE html><html><body>start page</body></html>"));
    };
}

// ---- The window tree as the system sees it --------------------------------------

struct ChildWindow {
    int depth = 0;
    Rect rect;  // relative to the parent's client area
    bool visible = false;
};

// The launcher's own Wine environment, so that a program started beside it
// joins its prefix and its server.
std::string WineEnvironmentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string command = "env -i";
    for (std::string var; std::getline(in, var, '\0');) {
        for (const char* name : {"WINEPREFIX=", "WINEARCH=", "WINEDEBUG=", "WINEDLLOVERRIDES=", "DISPLAY=", "PATH="})
            if (var.rfind(name, 0) == 0) command += " '" + var + "'";
    }
    return command;
}

// The child windows of the launcher's top-level window of the given size, in
// tree order, from child-windows run under Wine beside it.
std::vector<ChildWindow> ChildWindowsOf(const Process& app, int width, int height) {
    const std::string command = WineEnvironmentOf(app.pid()) + " wine '" E2E_CHILD_WINDOWS "' VellmoorWindow";
    FILE* out = popen(command.c_str(), "r");
    if (!out) throw std::runtime_error("cannot run child-windows");
    std::string text;
    char buf[1024];
    while (size_t n = fread(buf, 1, sizeof buf, out)) text.append(buf, n);
    pclose(out);

    std::vector<ChildWindow> children;
    bool ours = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        if (line.rfind("window ", 0) == 0) {
            std::string word;
            int w = 0, h = 0;
            fields >> word >> w >> h;
            ours = w == width && h == height;
            continue;
        }
        ChildWindow c;
        int visible = 0;
        if (ours && fields >> c.depth >> c.rect.x >> c.rect.y >> c.rect.width >> c.rect.height >> visible) {
            c.visible = visible != 0;
            children.push_back(c);
        }
    }
    return children;
}

std::string Describe(const Rect& r) {
    std::ostringstream s;
    s << "(" << r.x << ", " << r.y << "), " << r.width << " x " << r.height;
    return s.str();
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// ---- The test ---------------------------------------------------------------------

void PrintTo(Answer a, std::ostream* os) { *os << (a == Answer::Page ? "page" : "no answer"); }

class BrowserWineTest : public ::testing::TestWithParam<Answer> {};

TEST_P(BrowserWineTest, ControlStandsClippedInTheViewportAsksForTheStartPageOnceAndCloseEndsTheRun) {
    LoopbackServer server(VELLMOOR_TEST_PAGE_PORT, Serving(GetParam()));
    XServer x;
    MovePointer(x, 1590, 1190);
    // What the screen shows beyond the game window's edges, where the
    // browser's rectangle reaches: 35 columns to the right, 350 rows below.
    const Rect right{kGameGeometry.x + 996, kGameGeometry.y + 27, 35, 945};
    const Rect below{kGameGeometry.x - 15, kGameGeometry.y + 622, 1046, 350};
    const Image rightBefore = Screenshot(x, right), belowBefore = Screenshot(x, below);

    auto app = Process::StartLauncher(x, Target::Wine, Build::TestPage);
    ASSERT_TRUE(app->WaitForWindow(x, kStartGeometry, kStartTimeout)) << app->Stderr();
    Click(x, kStartGeometry.x + kEnterX, kStartGeometry.y + kEnterY);
    ASSERT_TRUE(app->WaitForWindow(x, kGameGeometry, kStartTimeout)) << app->Stderr();

    ASSERT_TRUE(PollUntil([&] { return !server.RequestLines().empty(); }, kStartTimeout))
        << "no request reached the start address\n" << app->Stderr();

    // Nothing of the control shows outside the viewport: the frame and the
    // close button are the pictures' own pixels, and beyond the window's
    // edges the screen is as it was.
    static const Image frame = ReadBmp(AssetPath("frame.bmp"));
    static const Bitmap kept = KeptPixels(ReadBmp(AssetPath("game_mask.bmp")));
    static const Image closeFace1 = ReadJpeg(AssetPath("close_face1.jpg"));
    auto shot = [&](Rect r) {
        return Screenshot(x, {kGameGeometry.x + r.x, kGameGeometry.y + r.y, r.width, r.height});
    };
    PixelDiff d;
    PollUntil([&] { return !(d = ComparePixels(shot({0, 0, 996, 622}), frame, 0, &kept, {kViewport, kCloseButton})); },
              kStepTimeout);
    EXPECT_FALSE(d) << "frame: " << d.differing << " pixels differ; first at " << d.first;
    d = ComparePixels(shot(kCloseButton), closeFace1, kSubsampledTolerance);
    EXPECT_FALSE(d) << "close button: " << d.differing << " pixels differ; first at " << d.first;
    d = ComparePixels(Screenshot(x, right), rightBefore, 0);
    EXPECT_FALSE(d) << "right of the window: first change at " << d.first;
    d = ComparePixels(Screenshot(x, below), belowBefore, 0);
    EXPECT_FALSE(d) << "below the window: first change at " << d.first;

    // The viewport is a child of the window, and the browser control the
    // one child of the viewport, at its full size from (-34, -19).
    std::vector<ChildWindow> tree = ChildWindowsOf(*app, kGameGeometry.width, kGameGeometry.height);
    int viewport = -1;
    for (size_t i = 0; i < tree.size(); ++i)
        if (tree[i].depth == 1 && SameRect(tree[i].rect, kViewport)) viewport = static_cast<int>(i);
    ASSERT_GE(viewport, 0) << "no child window at " << Describe(kViewport);
    std::vector<ChildWindow> inViewport;
    for (size_t i = viewport + 1; i < tree.size() && tree[i].depth > 1; ++i)
        if (tree[i].depth == 2) inViewport.push_back(tree[i]);
    ASSERT_EQ(inViewport.size(), 1u) << "the viewport should hold the browser control alone";
    EXPECT_TRUE(SameRect(inViewport[0].rect, kBrowserInViewport))
        << "browser control at " << Describe(inViewport[0].rect) << ", not " << Describe(kBrowserInViewport);
    EXPECT_TRUE(inViewport[0].visible);

    // One request, for "/", however long the browser is left alone.
    std::this_thread::sleep_for(2s);
    const std::vector<std::string> requests = server.RequestLines();
    ASSERT_EQ(requests.size(), 1u) << ::testing::PrintToString(requests);
    EXPECT_EQ(requests[0].rfind("GET / HTTP/1.", 0), 0u) << requests[0];

    ASSERT_TRUE(app->Running()) << app->Stderr();
    Click(x, kGameGeometry.x + kCloseX, kGameGeometry.y + kCloseY);
    EXPECT_EQ(app->WaitExit(kStepTimeout), 0) << app->Stderr();
}

INSTANTIATE_TEST_SUITE_P(StartPage, BrowserWineTest, ::testing::Values(Answer::Page, Answer::Never),
                         [](const auto& info) {
                             return std::string(info.param == Answer::Page ? "Served" : "NeverAnswered");
                         });

}  // namespace
}  // namespace e2e
