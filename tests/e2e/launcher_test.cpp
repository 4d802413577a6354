// The launcher driven from outside, on both targets.
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

}  // namespace

void PrintTo(Target t, std::ostream* os) { *os << TargetName(t); }

namespace {

constexpr Rect kStartGeometry{50, 50, 1120, 797};

class LauncherTest : public ::testing::TestWithParam<Target> {
protected:
    XServer x_;
};

TEST_P(LauncherTest, StartWindowAppears) {
    auto app = Process::StartLauncher(x_, GetParam());
    auto w = app->WaitForWindow(x_, kStartGeometry, kStartTimeout);
    ASSERT_TRUE(w) << app->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Targets, LauncherTest, ::testing::Values(Target::Linux, Target::Wine),
                         [](const auto& info) { return std::string(TargetName(info.param)); });

}  // namespace
}  // namespace e2e
