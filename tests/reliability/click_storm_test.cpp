// A storm of pointer input on both targets: moves, presses and releases at
// seeded random points over the start window, with the enter button clicked
// in its midst, then over the game window beside the close button, with
// presses released off the buttons and drags across their edges. The
// launcher must survive it, never show a second game window, end with one
// window of the game window's shape, and close with 0.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "reliability.h"

namespace e2e::reliability {
namespace {

constexpr int kStartEvents = 450;  // roughly; the patterns add a few each
constexpr int kGameEvents = 550;

struct Point {
    int x, y;
};

Rect Grow(Rect r, int by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

std::uint32_t StormSeed() {
    if (const char* s = std::getenv("VELLMOOR_STORM_SEED")) return static_cast<std::uint32_t>(std::stoul(s));
    return std::random_device{}();
}

class Storm {
public:
    // A press inside `guard` followed by a release there would be a click:
    // a press there is made only when asked for by Press(true).
    Storm(XServer& x, std::uint32_t seed, Rect guard) : x_(x), random_(seed), guard_(guard) {}

    int events() const { return moves_ + presses_ + releases_; }
    std::string Counts() const {
        return std::to_string(events()) + " events: " + std::to_string(moves_) + " moves, " +
               std::to_string(presses_) + " presses, " + std::to_string(releases_) + " releases";
    }

    // Window pixels of a window at kStartGeometry's origin (both windows
    // have it).
    void Move(Point p) {
        MovePointer(x_, kStartGeometry.x + p.x, kStartGeometry.y + p.y);
        at_ = p;
        ++moves_;
        Pause();
    }
    void Press(bool evenInGuard = false) {
        if (pressed_ || (!evenInGuard && guard_.contains(at_.x, at_.y))) return;
        PressButton(x_);
        pressed_ = true;
        ++presses_;
        Pause();
    }
    void Release() {
        if (!pressed_) return;
        ReleaseButton(x_);
        pressed_ = false;
        ++releases_;
        Pause();
    }
    bool pressed() const { return pressed_; }

    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    bool Chance(int percent) { return Between(1, 100) <= percent; }

    Point In(Rect r) { return {Between(r.x, r.x + r.width - 1), Between(r.y, r.y + r.height - 1)}; }
    // A point of `area` outside every rectangle of `avoid`.
    Point InAvoiding(Rect area, std::initializer_list<Rect> avoid) {
        for (;;) {
            const Point p = In(area);
            bool clear = true;
            for (const Rect& r : avoid) clear = clear && !r.contains(p.x, p.y);
            if (clear) return p;
        }
    }
    // A point within `margin` pixels of an edge of `r`, on either side.
    Point NearEdge(Rect r, int margin) {
        for (;;) {
            const Point p = In(Grow(r, margin));
            if (!Grow(r, -margin).contains(p.x, p.y)) return p;
        }
    }
    // A pick of 1..100 that no pattern took: up to 70 a move to a point of
    // `area` outside `avoid`, up to 85 a press, above that a release.
    void Roam(int pick, Rect area, std::initializer_list<Rect> avoid) {
        if (pick <= 70)
            Move(InAvoiding(area, avoid));
        else if (pick <= 85)
            Press();
        else
            Release();
    }
    // A drag from `from` to `to` through a few points on the way. `to` must
    // lie outside the guard.
    void Drag(Point from, Point to) {
        Move(from);
        Press(true);
        const int steps = Between(2, 6);
        for (int i = 1; i <= steps; ++i)
            Move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        Release();
    }

private:
    // Mostly no pause at all, so that input queues up; now and then a few
    // milliseconds, so that it also arrives while events are being handled.
    void Pause() {
        if (Chance(30)) std::this_thread::sleep_for(Millis(Between(1, 6)));
    }

    XServer& x_;
    std::mt19937 random_;
    Rect guard_;
    Point at_{-1, -1};
    bool pressed_ = false;
    int moves_ = 0, presses_ = 0, releases_ = 0;
};

class ClickStormTest : public ::testing::TestWithParam<Target> {};

TEST_P(ClickStormTest, LauncherEndsWithOneGameWindowAndClosesWithZero) {
    const std::uint32_t seed = StormSeed();
    std::printf("click storm seed %u (set VELLMOOR_STORM_SEED to repeat it)\n", seed);
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("storm seed " + std::to_string(seed));

    PageServer server(PageServer::Sending(HttpOk(FlatPage())));
    LauncherRun run(GetParam());
    MapLog log(run.x());
    ASSERT_TRUE(run.Start());
    // A press on the close button and a release on it would end the run:
    // random points stay off it and a pixel around it, and no press is
    // made on it but the ones that are dragged off.
    const Rect closeZone = Grow(kCloseButton, 1);
    Storm storm(run.x(), seed, closeZone);
    const Rect startArea{0, 0, kStartGeometry.width, kStartGeometry.height};
    const Rect gameArea{0, 0, kGameGeometry.width, kGameGeometry.height};
    const Point safe{500, 30};  // the game window's title bar, beside nothing

    auto checkMidStorm = [&]() -> ::testing::AssertionResult {
        if (!run.app().Running()) return run.Failure("the launcher ended during the storm");
        if (log.MappedWithSize(kGameGeometry.width, kGameGeometry.height) > 1)
            return run.Failure("a second game window: " + log.Describe());
        return ::testing::AssertionSuccess();
    };
    int nextCheck = 25;
    // The same, every 25 events or so.
    auto checkNow = [&] {
        if (storm.events() < nextCheck) return ::testing::AssertionSuccess();
        nextCheck = storm.events() + 25;
        return checkMidStorm();
    };

    // Over the start window; the enter button is clicked at `enterAt`.
    const int enterAt = storm.Between(kStartEvents / 3, 2 * kStartEvents / 3);
    bool entered = false;
    while (storm.events() < kStartEvents) {
        if (!entered && storm.events() >= enterAt) {
            entered = true;
            if (storm.pressed()) {
                storm.Move(safe);
                storm.Release();
            }
            storm.Move(storm.In(kEnterButton));
            storm.Press();
            storm.Move(storm.In(kEnterButton));
            storm.Release();
            // More clicks where the button was, at once: they must not load
            // the game window again.
            for (int i = storm.Between(1, 4); i > 0; --i) {
                storm.Press();
                storm.Release();
            }
            continue;
        }
        const int pick = storm.Between(1, 100);
        if (pick <= 8) {
            // Pressed on the enter button, released beside it.
            storm.Drag(storm.In(kEnterButton), storm.InAvoiding(startArea, {Grow(kEnterButton, 2), closeZone}));
        } else if (pick <= 16) {
            // Pressed beside the enter button, released on it.
            storm.Drag(storm.InAvoiding(startArea, {Grow(kEnterButton, 2), closeZone}), storm.In(kEnterButton));
        } else if (pick <= 30) {
            storm.Move(storm.InAvoiding(Grow(kEnterButton, 6), {closeZone}));
        } else {
            storm.Roam(pick, startArea, {closeZone});
        }
        ASSERT_TRUE(checkNow()) << storm.Counts();
    }
    ASSERT_TRUE(checkMidStorm()) << storm.Counts();
    // The switch came while the storm went on.
    ASSERT_TRUE(PollUntil([&] { return log.MappedWithSize(kGameGeometry.width, kGameGeometry.height) == 1; },
                          kStartTimeout))
        << "no game window after the enter button's click; " << log.Describe();

    // Over the game window, off the close button.
    const int target = storm.events() + kGameEvents;
    while (storm.events() < target) {
        const int pick = storm.Between(1, 100);
        if (pick <= 8) {
            // Pressed on the close button, dragged off and released there.
            storm.Drag(storm.In(kCloseButton), storm.InAvoiding(Grow(kCloseButton, 20), {Grow(kCloseButton, 2)}));
        } else if (pick <= 16) {
            // Dragged from one side of the close button across it to another.
            const Point from = storm.NearEdge(Grow(kCloseButton, 6), 4);
            const Point to = {2 * (kCloseButton.x + 7) - from.x, 2 * (kCloseButton.y + 7) - from.y};
            storm.Drag(from, to);
        } else if (pick <= 24) {
            // Across the viewport's edge, both ways.
            const Point in = storm.In(kViewport), out = storm.InAvoiding(gameArea, {kViewport, closeZone});
            if (storm.Chance(50))
                storm.Drag(in, out);
            else
                storm.Drag(out, in);
        } else if (pick <= 34) {
            storm.Move(storm.NearEdge(kCloseButton, 3));
        } else {
            storm.Roam(pick, gameArea, {closeZone});
        }
        ASSERT_TRUE(checkNow()) << storm.Counts();
    }
    storm.Move(safe);
    storm.Release();
    std::printf("click storm: %s\n", storm.Counts().c_str());
    RecordProperty("events", std::to_string(storm.events()));

    EXPECT_TRUE(run.ShowsOnly(kGameGeometry, GameKept(), kStartTimeout)) << storm.Counts();
    EXPECT_EQ(log.MappedWithSize(kGameGeometry.width, kGameGeometry.height), 1) << log.Describe();
    EXPECT_EQ(log.MappedWithSize(kStartGeometry.width, kStartGeometry.height), 1) << log.Describe();
    EXPECT_TRUE(run.CloseEndsWithZero());
}

INSTANTIATE_TEST_SUITE_P(Targets, ClickStormTest, ::testing::Values(Target::Linux, Target::Wine),
                         [](const auto& info) { return std::string(TargetName(info.param)); });

}  // namespace
}  // namespace e2e::reliability
