// The launcher driven from outside over X11, on both targets: its windows'
// geometry, shapes and pixels, its buttons' faces and cursors, real clicks,
// close requests and the exit code.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>
#include <iostream>
#include <ostream>
#include <thread>
#include <tuple>

#include "harness.h"

namespace e2e {

void PrintTo(Target t, std::ostream* os) { *os << TargetName(t); }

namespace {

struct Point {
    int x, y;
};
std::ostream& operator<<(std::ostream& os, Point p) { return os << "(" << p.x << ", " << p.y << ")"; }

}  // namespace

void PrintTo(const WindowInfo& w, std::ostream* os) {
    *os << "window 0x" << std::hex << w.id << std::dec << " at (" << w.x << ", " << w.y << "), "
        << w.width << " x " << w.height << ", pid " << w.pid;
}

namespace {

// Window pixels, from the window's top-left corner.
constexpr Rect kStartGeometry{50, 50, 1120, 797};
constexpr Rect kGameGeometry{50, 50, 996, 622};
constexpr Rect kEnterButton{216, 547, 180, 86};
constexpr Rect kCloseButton{957, 22, 15, 15};
constexpr Rect kViewport{19, 46, 960, 560};
constexpr Point kEnterCentre{306, 590};
constexpr Point kCloseCentre{964, 29};
// Faces 1 of the close button is a 4:2:0 JPEG: decoders may differ by a few
// levels after chroma upsampling. Every other picture is compared exactly.
constexpr int kSubsampledTolerance = 8;

// The built-in pictures, read from assets/ with the harness's own decoders,
// each once.
namespace assets {
const Image& startBackground() { static const Image p = ReadBmp(AssetPath("start_background.bmp")); return p; }
const Bitmap& startKept() { static const Bitmap p = KeptPixels(ReadBmp(AssetPath("start_mask.bmp"))); return p; }
const Image& enterFace1() { static const Image p = ReadBmp(AssetPath("enter_face1.bmp")); return p; }
const Image& enterFace2() { static const Image p = ReadBmp(AssetPath("enter_face2.bmp")); return p; }
const Image& frame() { static const Image p = ReadBmp(AssetPath("frame.bmp")); return p; }
const Bitmap& gameKept() { static const Bitmap p = KeptPixels(ReadBmp(AssetPath("game_mask.bmp"))); return p; }
const Image& closeFace1() { static const Image p = ReadJpeg(AssetPath("close_face1.jpg")); return p; }
const Image& closeFace2() { static const Image p = ReadJpeg(AssetPath("close_face2.jpg")); return p; }
}  // namespace assets

// What the cursor is called when a unit sets none: the server's own cursor
// is unnamed, a toolkit's arrow may carry a theme name.
bool IsDefaultCursorName(const std::string& name) {
    return name.empty() || name == "left_ptr" || name == "default" || name == "arrow";
}

class LauncherRun {
public:
    explicit LauncherRun(Target t) : target_(t) {}

    XServer& x() { return x_; }
    Process& app() { return *app_; }

    // Starts the launcher and waits for its start window. The pointer waits
    // off every window, so no button starts hovered.
    ::testing::AssertionResult Start() {
        MovePointer(x_, 1590, 1190);
        app_ = Process::StartLauncher(x_, target_);
        auto w = app_->WaitForWindow(x_, kStartGeometry, kStartTimeout);
        if (!w) return Failure("no start window at (50, 50), 1120 x 797");
        window_ = *w;
        return AloneOnScreen();
    }

    // Clicks at a window pixel of the current window.
    void ClickAt(Point p) { Click(x_, window_.x + p.x, window_.y + p.y); }
    void MoveTo(Point p) { MovePointer(x_, window_.x + p.x, window_.y + p.y); }
    const WindowInfo& window() const { return window_; }

    // Waits until the game window stands alone, the start window gone.
    ::testing::AssertionResult WaitForGameWindow() {
        auto w = app_->WaitForWindow(x_, kGameGeometry, kStartTimeout);
        if (!w) return Failure("the game window at (50, 50), 996 x 622 is not the only window");
        window_ = *w;
        return AloneOnScreen();
    }

    // No other process (a browser helper, Wine's own) shows a window either.
    ::testing::AssertionResult AloneOnScreen() {
        const auto all = TopLevelWindows(x_);
        if (all.size() == 1 && all[0] == window_) return ::testing::AssertionSuccess();
        return Failure(std::to_string(all.size()) + " windows on the screen, not only ours");
    }

    ::testing::AssertionResult EnterGame() {
        if (auto r = Start(); !r) return r;
        ClickAt(kEnterCentre);
        return WaitForGameWindow();
    }

    Image Shot(Rect r) { return Screenshot(x_, {window_.x + r.x, window_.y + r.y, r.width, r.height}); }
    Image Shot() { return Shot({0, 0, window_.width, window_.height}); }

    // Polls until the window's shape equals `expected`.
    ::testing::AssertionResult ShapeIs(const Bitmap& expected) {
        BitmapDiff d;
        PollUntil([&] { return !(d = CompareBitmaps(ShapeOf(x_, window_.id), expected)); },
                  kStepTimeout);
        if (!d) return ::testing::AssertionSuccess();
        return Failure("shape: " + std::to_string(d.onlyActual) + " pixels too many, " +
                       std::to_string(d.onlyExpected) + " missing; first " + d.first);
    }

    // Polls until the screen shows `expected` in the window rectangle `area`.
    ::testing::AssertionResult Shows(Rect area, const Image& expected, int tolerance,
                                     const Bitmap* within = nullptr,
                                     const std::vector<Rect>& skip = {}) {
        PixelDiff d;
        PollUntil([&] { return !(d = ComparePixels(Shot(area), expected, tolerance, within, skip)); },
                  kStepTimeout);
        if (!d) return ::testing::AssertionSuccess();
        return Failure(std::to_string(d.differing) + " of " + std::to_string(d.compared) +
                       " pixels differ; first at " + d.first);
    }

    ::testing::AssertionResult CursorBecomes(bool hand) {
        std::string name;
        PollUntil([&] {
            name = CursorName(x_);
            return hand ? IsHandCursorName(name) : IsDefaultCursorName(name);
        }, kStepTimeout);
        if (hand ? IsHandCursorName(name) : IsDefaultCursorName(name))
            return ::testing::AssertionSuccess();
        return Failure(std::string("cursor is \"") + name + "\", not the " +
                       (hand ? "hand" : "default cursor") +
                       (name.empty() ? " (Wine names its cursors only with 32-bit Xcursor)" : ""));
    }

    ::testing::AssertionResult ExitsWith(int code) {
        auto got = app_->WaitExit(kStepTimeout);
        if (got == code) return ::testing::AssertionSuccess();
        return Failure(got ? "exit code " + std::to_string(*got) : std::string("still running"));
    }

    ::testing::AssertionResult Failure(const std::string& what) {
        return ::testing::AssertionFailure()
               << what << (app_ ? "\nlauncher stderr:\n" + app_->Stderr() : std::string());
    }

private:
    Target target_;
    XServer x_;
    std::unique_ptr<Process> app_;
    WindowInfo window_;
};

// The start screen at rest: the background with the enter button's face 1.
Image StartAtRest() {
    Image img = assets::startBackground();
    Paste(img, assets::enterFace1(), kEnterButton.x, kEnterButton.y);
    return img;
}

class LauncherTest : public ::testing::TestWithParam<Target> {
protected:
    LauncherRun run_{GetParam()};
};

TEST_P(LauncherTest, StartWindowIsCutToItsMaskAndShowsItsPicture) {
    ASSERT_TRUE(run_.Start());
    EXPECT_TRUE(run_.ShapeIs(assets::startKept()));
    const Bitmap shape = ShapeOf(run_.x(), run_.window().id);
    for (Point corner : {Point{0, 0}, Point{1119, 0}, Point{0, 796}, Point{1119, 796}})
        EXPECT_FALSE(shape.at(corner.x, corner.y)) << "corner " << corner << " is not cut";
    EXPECT_TRUE(run_.Shows({0, 0, 1120, 797}, StartAtRest(), 0, &assets::startKept()));
    EXPECT_EQ(WindowTitle(run_.x(), run_.window().id), "Vellmoor");
}

TEST_P(LauncherTest, EnterButtonShowsFaceTwoUnderThePointerAndFaceThreeWhilePressed) {
    ASSERT_TRUE(run_.Start());
    ASSERT_TRUE(run_.Shows(kEnterButton, assets::enterFace1(), 0));
    run_.MoveTo(kEnterCentre);
    EXPECT_TRUE(run_.Shows(kEnterButton, assets::enterFace2(), 0)) << "face 2 under the pointer";
    run_.MoveTo({600, 300});
    EXPECT_TRUE(run_.Shows(kEnterButton, assets::enterFace1(), 0)) << "face 1 once the pointer left";
    run_.MoveTo(kEnterCentre);
    ASSERT_TRUE(run_.Shows(kEnterButton, assets::enterFace2(), 0));
    PressButton(run_.x());
    EXPECT_TRUE(run_.Shows(kEnterButton, assets::enterFace2(), 0)) << "face 3 while pressed";
    EXPECT_TRUE(run_.app().Running());
    ReleaseButton(run_.x());
    EXPECT_TRUE(run_.WaitForGameWindow());
}

TEST_P(LauncherTest, CloseButtonShowsFaceTwoUnderThePointerAndFaceThreeWhilePressed) {
    ASSERT_TRUE(run_.EnterGame());
    ASSERT_TRUE(run_.Shows(kCloseButton, assets::closeFace1(), kSubsampledTolerance));
    run_.MoveTo(kCloseCentre);
    EXPECT_TRUE(run_.Shows(kCloseButton, assets::closeFace2(), 0)) << "face 2 under the pointer";
    run_.MoveTo({500, 30});
    EXPECT_TRUE(run_.Shows(kCloseButton, assets::closeFace1(), kSubsampledTolerance))
        << "face 1 once the pointer left";
    run_.MoveTo(kCloseCentre);
    ASSERT_TRUE(run_.Shows(kCloseButton, assets::closeFace2(), 0));
    PressButton(run_.x());
    EXPECT_TRUE(run_.Shows(kCloseButton, assets::closeFace2(), 0)) << "face 3 while pressed";
    EXPECT_TRUE(run_.app().Running());
    ReleaseButton(run_.x());
    EXPECT_TRUE(run_.ExitsWith(0));
}

TEST_P(LauncherTest, GameWindowReplacesTheStartWindowCutToItsMask) {
    ASSERT_TRUE(run_.EnterGame());
    EXPECT_TRUE(run_.ShapeIs(assets::gameKept()));
    const Bitmap shape = ShapeOf(run_.x(), run_.window().id);
    // The rounded corners, at the edge of each cut.
    struct Case {
        Point p;
        bool kept;
    };
    for (const Case& c : {Case{{17, 13}, false}, Case{{18, 13}, true}, Case{{16, 14}, false},
                          Case{{17, 14}, true}, Case{{980, 15}, false}, Case{{980, 16}, true},
                          Case{{19, 609}, false}, Case{{20, 609}, true}, Case{{979, 609}, false},
                          Case{{978, 609}, true}, Case{{15, 300}, false}, Case{{16, 300}, true},
                          Case{{981, 300}, false}, Case{{980, 300}, true}, Case{{500, 12}, false},
                          Case{{500, 13}, true}, Case{{500, 610}, false}, Case{{500, 609}, true}})
        EXPECT_EQ(shape.at(c.p.x, c.p.y), c.kept) << c.p << (c.kept ? " should stay" : " should be cut");
    // The frame with the close button at rest; the viewport holds the browser.
    Image atRest = assets::frame();
    Paste(atRest, assets::closeFace1(), kCloseButton.x, kCloseButton.y);
    EXPECT_TRUE(run_.Shows({0, 0, 996, 622}, atRest, 0, &assets::gameKept(), {kViewport, kCloseButton}));
    EXPECT_TRUE(run_.Shows(kCloseButton, assets::closeFace1(), kSubsampledTolerance));
    EXPECT_EQ(WindowTitle(run_.x(), run_.window().id), "");
    EXPECT_TRUE(run_.app().Running());
}

TEST_P(LauncherTest, CursorIsTheHandOverEachButtonAndTheDefaultElsewhere) {
    ASSERT_TRUE(run_.Start());
    // Each point is reached from a point with the other cursor, so every
    // check sees a change.
    for (Point p : {Point{216, 547}, Point{395, 632}, Point{306, 590}}) {
        run_.MoveTo({600, 300});
        ASSERT_TRUE(run_.CursorBecomes(false)) << "at (600, 300)";
        run_.MoveTo(p);
        EXPECT_TRUE(run_.CursorBecomes(true)) << "over the enter button at " << p;
    }
    for (Point p : {Point{215, 590}, Point{396, 590}, Point{300, 546}, Point{300, 633}}) {
        run_.MoveTo(kEnterCentre);
        ASSERT_TRUE(run_.CursorBecomes(true)) << "at the enter button's centre";
        run_.MoveTo(p);
        EXPECT_TRUE(run_.CursorBecomes(false)) << "beside the enter button at " << p;
    }
    run_.ClickAt(kEnterCentre);
    ASSERT_TRUE(run_.WaitForGameWindow());
    for (Point p : {Point{957, 22}, Point{971, 36}, Point{964, 29}}) {
        run_.MoveTo({500, 30});
        ASSERT_TRUE(run_.CursorBecomes(false)) << "on the title bar at (500, 30)";
        run_.MoveTo(p);
        EXPECT_TRUE(run_.CursorBecomes(true)) << "over the close button at " << p;
    }
    for (Point p : {Point{956, 29}, Point{972, 29}, Point{964, 21}, Point{964, 37}}) {
        run_.MoveTo(kCloseCentre);
        ASSERT_TRUE(run_.CursorBecomes(true)) << "at the close button's centre";
        run_.MoveTo(p);
        EXPECT_TRUE(run_.CursorBecomes(false)) << "beside the close button at " << p;
    }
}

// Clicks beside a button: after each, the pointer goes over the button and
// its face 2 must appear, which proves the launcher has handled the click;
// the same window must still stand, unchanged, and the process run.
TEST_P(LauncherTest, ClicksBesideTheEnterButtonDoNothing) {
    ASSERT_TRUE(run_.Start());
    const WindowInfo start = run_.window();
    for (Point p : {Point{215, 590}, Point{396, 590}, Point{300, 546}, Point{300, 633}}) {
        SCOPED_TRACE(::testing::Message() << "click at " << p);
        run_.ClickAt(p);
        run_.MoveTo(kEnterCentre);
        ASSERT_TRUE(run_.Shows(kEnterButton, assets::enterFace2(), 0));
        ASSERT_TRUE(run_.app().Running());
        ASSERT_EQ(run_.app().Windows(run_.x()), std::vector<WindowInfo>{start});
        run_.MoveTo({600, 300});
        EXPECT_TRUE(run_.Shows({0, 0, 1120, 797}, StartAtRest(), 0, &assets::startKept()));
    }
    EXPECT_TRUE(run_.ShapeIs(assets::startKept()));
    run_.ClickAt(kEnterCentre);
    EXPECT_TRUE(run_.WaitForGameWindow()) << "a click on the button after the others";
}

TEST_P(LauncherTest, ClicksBesideTheCloseButtonDoNothing) {
    ASSERT_TRUE(run_.EnterGame());
    const WindowInfo game = run_.window();
    for (Point p : {Point{956, 29}, Point{972, 29}, Point{964, 21}, Point{964, 37}}) {
        SCOPED_TRACE(::testing::Message() << "click at " << p);
        run_.ClickAt(p);
        run_.MoveTo(kCloseCentre);
        ASSERT_TRUE(run_.Shows(kCloseButton, assets::closeFace2(), 0));
        ASSERT_TRUE(run_.app().Running());
        ASSERT_EQ(run_.app().Windows(run_.x()), std::vector<WindowInfo>{game});
        run_.MoveTo({500, 30});
        EXPECT_TRUE(run_.Shows({0, 0, 996, 622}, assets::frame(), 0, &assets::gameKept(),
                               {kViewport, kCloseButton}));
    }
    EXPECT_TRUE(run_.ShapeIs(assets::gameKept()));
    run_.ClickAt(kCloseCentre);
    EXPECT_TRUE(run_.ExitsWith(0)) << "a click on the button after the others";
}

TEST_P(LauncherTest, CloseRequestToTheStartWindowEndsTheRunWithoutAGameWindow) {
    ASSERT_TRUE(run_.Start());
    RequestClose(run_.x(), run_.window().id);
    bool gameWindowSeen = false;
    std::optional<int> code;
    PollUntil([&] {
        for (const WindowInfo& w : run_.app().Windows(run_.x()))
            gameWindowSeen = gameWindowSeen || (w.width == 996 && w.height == 622);
        return (code = run_.app().WaitExit(0ms)).has_value();
    }, kStepTimeout);
    EXPECT_EQ(code, 0) << run_.app().Stderr();
    EXPECT_FALSE(gameWindowSeen);
}

TEST_P(LauncherTest, CloseRequestToTheGameWindowEndsTheRun) {
    ASSERT_TRUE(run_.EnterGame());
    RequestClose(run_.x(), run_.window().id);
    EXPECT_TRUE(run_.ExitsWith(0));
}

// No frame of either window is shown unshaped: each window has its mask's
// shape from the moment it is mapped. A shape that comes late may still come
// in time in one run, so several runs are watched.
TEST_P(LauncherTest, EachWindowIsCutToItsMaskWhenItIsMapped) {
    constexpr int kRuns = 5;
    auto check = [](const std::optional<MapWatch::Mapped>& m, const Bitmap& kept, const char* what) {
        ASSERT_TRUE(m) << "no " << what << " mapped";
        const BitmapDiff d = CompareBitmaps(m->shape, kept);
        EXPECT_FALSE(d) << what << " when mapped (" << m->how << "): " << d.onlyActual
                        << " pixels too many, " << d.onlyExpected << " missing; first " << d.first;
    };
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(::testing::Message() << "run " << i + 1 << " of " << kRuns);
        LauncherRun run(GetParam());
        MapWatch watch(run.x());
        ASSERT_TRUE(run.Start());
        check(watch.NextMapped(kStartGeometry.width, kStartGeometry.height, kStepTimeout),
              assets::startKept(), "the start window");
        run.ClickAt(kEnterCentre);
        check(watch.NextMapped(kGameGeometry.width, kGameGeometry.height, kStartTimeout),
              assets::gameKept(), "the game window");
        ASSERT_TRUE(run.WaitForGameWindow());
    }
}

// The pointer over a cut pixel is over whatever lies behind the window: the
// shape bounds input as well as drawing.
TEST_P(LauncherTest, CutPixelsTakeNoPointer) {
    auto check = [this](const Bitmap& kept, std::initializer_list<Point> points) {
        for (Point p : points) {
            const Window under = WindowUnderPointer(run_.x(), run_.window().x + p.x, run_.window().y + p.y);
            EXPECT_EQ(under == run_.window().id, kept.at(p.x, p.y))
                << p << (kept.at(p.x, p.y) ? " is kept but the pointer there is not over the window"
                                          : " is cut but the pointer there is over the window");
        }
    };
    ASSERT_TRUE(run_.Start());
    ASSERT_TRUE(run_.ShapeIs(assets::startKept()));
    check(assets::startKept(), {{0, 0}, {1119, 796}, {72, 400}, {73, 400}, {1007, 400}, {1008, 400},
                                {552, 100}, {553, 100}, {558, 100}, {559, 100}, {306, 590}});
    run_.ClickAt(kEnterCentre);
    ASSERT_TRUE(run_.WaitForGameWindow());
    ASSERT_TRUE(run_.ShapeIs(assets::gameKept()));
    check(assets::gameKept(), {{17, 13}, {18, 13}, {15, 300}, {16, 300}, {19, 609}, {20, 609},
                               {981, 300}, {980, 300}, {964, 29}, {500, 400}});
}

INSTANTIATE_TEST_SUITE_P(Targets, LauncherTest, ::testing::Values(Target::Linux, Target::Wine),
                         [](const auto& info) { return std::string(TargetName(info.param)); });

// A click on the enter button's corner pixels replaces the start window by
// the game window; a click on the close button's ends the run with 0.
using EdgeCase = std::tuple<Target, Point>;

class EnterButtonEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EnterButtonEdgeTest, ClickOpensTheGameWindow) {
    LauncherRun run(std::get<0>(GetParam()));
    ASSERT_TRUE(run.Start());
    run.ClickAt(std::get<1>(GetParam()));
    ASSERT_TRUE(run.WaitForGameWindow());
    EXPECT_TRUE(run.ShapeIs(assets::gameKept()));
    EXPECT_TRUE(run.app().Running());
}

class CloseButtonEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(CloseButtonEdgeTest, ClickEndsTheRunWithZero) {
    LauncherRun run(std::get<0>(GetParam()));
    ASSERT_TRUE(run.EnterGame());
    run.ClickAt(std::get<1>(GetParam()));
    EXPECT_TRUE(run.ExitsWith(0));
}

std::string EdgeName(const ::testing::TestParamInfo<EdgeCase>& info) {
    const Point p = std::get<1>(info.param);
    return std::string(TargetName(std::get<0>(info.param))) + "_" + std::to_string(p.x) + "_" +
           std::to_string(p.y);
}

INSTANTIATE_TEST_SUITE_P(Targets, EnterButtonEdgeTest,
                         ::testing::Combine(::testing::Values(Target::Linux, Target::Wine),
                                            ::testing::Values(Point{216, 547}, Point{395, 632})),
                         EdgeName);
INSTANTIATE_TEST_SUITE_P(Targets, CloseButtonEdgeTest,
                         ::testing::Combine(::testing::Values(Target::Linux, Target::Wine),
                                            ::testing::Values(Point{957, 22}, Point{971, 36})),
                         EdgeName);

// The one duty of a window manager that Wine waits for: it marks each
// top-level window it sees mapped as normal, and each unmapped one as
// withdrawn, in the window's WM_STATE property. Wine withdraws a window only
// once the window manager has marked it normal, and waits up to 2 s for that;
// with no window manager on the screen that wait runs out on every unmap.
class WindowStateMarker {
public:
    explicit WindowStateMarker(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
        if (!dpy_) throw std::runtime_error("cannot open " + display);
        wmState_ = XInternAtom(dpy_, "WM_STATE", False);
        XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
        XSync(dpy_, False);
        thread_ = std::thread([this] { Run(); });
    }
    ~WindowStateMarker() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(dpy_);
    }
    WindowStateMarker(const WindowStateMarker&) = delete;
    WindowStateMarker& operator=(const WindowStateMarker&) = delete;

private:
    void Mark(Window w, long state) {
        const long value[2] = {state, None};
        XChangeProperty(dpy_, w, wmState_, wmState_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), 2);
        XFlush(dpy_);
    }

    void Run() {
        const Window root = DefaultRootWindow(dpy_);
        while (!stop_) {
            while (XPending(dpy_)) {
                XEvent e;
                XNextEvent(dpy_, &e);
                if (e.type == MapNotify && e.xmap.event == root && !e.xmap.override_redirect)
                    Mark(e.xmap.window, NormalState);
                else if (e.type == UnmapNotify && e.xunmap.event == root)
                    Mark(e.xunmap.window, WithdrawnState);  // may be gone already: errors are ignored
            }
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    Display* dpy_;
    Atom wmState_ = None;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// After the enter click: when the game window is mapped, when the start
// window has left the screen, and when the close button shows face 2 under
// the pointer, which goes onto it as soon as the game window is mapped.
// With no window manager, Wine keeps the GUI thread in the start window's
// unmap for its full 2 s wait; that case checks everything else and prints
// the figure.
struct ResponseCase {
    Target target;
    bool windowManager;  // WindowStateMarker on the screen
};

void PrintTo(const ResponseCase& c, std::ostream* os) {
    *os << TargetName(c.target) << (c.windowManager ? " with" : " without") << " a window manager";
}

class EnterResponseTest : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(EnterResponseTest, StartWindowGoesAndCloseButtonAnswersRightAfterTheGameWindowAppears) {
    constexpr Millis kAtOnce = 500ms;
    constexpr Millis kWineUnmapWait = 2000ms;
    const ResponseCase c = GetParam();
    LauncherRun run(c.target);
    std::optional<WindowStateMarker> marker;
    if (c.windowManager) marker.emplace(run.x().name());
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Shows(kEnterButton, assets::enterFace1(), 0));

    run.ClickAt(kEnterCentre);
    const auto clicked = Clock::now();
    std::optional<Millis> gameShown, startGone, faceTwo;
    bool screenEmptied = false;  // a moment with neither window mapped
    const Rect closeOnScreen{kGameGeometry.x + kCloseButton.x, kGameGeometry.y + kCloseButton.y,
                             kCloseButton.width, kCloseButton.height};
    PollUntil([&] {
        const Millis since = std::chrono::duration_cast<Millis>(Clock::now() - clicked);
        bool game = false, start = false;
        for (const WindowInfo& w : run.app().Windows(run.x())) {
            game = game || (w.width == kGameGeometry.width && w.height == kGameGeometry.height);
            start = start || (w.width == kStartGeometry.width && w.height == kStartGeometry.height);
        }
        screenEmptied = screenEmptied || (!game && !start);
        if (game && !gameShown) {
            gameShown = since;
            MovePointer(run.x(), kGameGeometry.x + kCloseCentre.x, kGameGeometry.y + kCloseCentre.y);
        }
        if (!start && !startGone) startGone = since;
        if (gameShown && !faceTwo && !ComparePixels(Screenshot(run.x(), closeOnScreen), assets::closeFace2(), 0))
            faceTwo = since;
        return gameShown && startGone && faceTwo;
    }, kStartTimeout, 2ms);
    ASSERT_TRUE(gameShown) << run.Failure("no game window after the click").message();
    ASSERT_TRUE(startGone) << run.Failure("the start window stays").message();
    ASSERT_TRUE(faceTwo) << run.Failure("the close button never shows face 2 under the pointer").message();
    std::cout << "after the click: game window " << gameShown->count() << " ms, start window gone "
              << startGone->count() << " ms, close button face 2 " << faceTwo->count() << " ms\n";
    RecordProperty("start_window_gone_after_game_window_ms", static_cast<int>((*startGone - *gameShown).count()));

    EXPECT_LE(*gameShown, kAtOnce) << "the game window is slow to appear";
    EXPECT_FALSE(screenEmptied) << "the start window went before the game window was mapped";
    if (c.target == Target::Wine && !c.windowManager) {
        // The GUI thread waits in the start window's unmap; the close button
        // answers as soon as that is over.
        EXPECT_LE(*startGone - *gameShown, kWineUnmapWait + kAtOnce);
        EXPECT_LE(*faceTwo - *startGone, kAtOnce) << "the close button is slow after the start window went";
    } else {
        EXPECT_LE(*startGone - *gameShown, kAtOnce) << "the start window stays on the screen";
        EXPECT_LE(*faceTwo - *gameShown, kAtOnce) << "the close button does not answer the pointer at once";
    }

    run.ClickAt(kCloseCentre);
    EXPECT_TRUE(run.ExitsWith(0));
}

INSTANTIATE_TEST_SUITE_P(Targets, EnterResponseTest,
                         ::testing::Values(ResponseCase{Target::Linux, false}, ResponseCase{Target::Wine, true},
                                           ResponseCase{Target::Wine, false}),
                         [](const auto& info) {
                             return std::string(TargetName(info.param.target)) +
                                    (info.param.windowManager ? "_WindowManager" : "_NoWindowManager");
                         });

}  // namespace
}  // namespace e2e
