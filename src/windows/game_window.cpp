/*
 * Describes the game window as constant data and supplies the two handlers it needs. The window
 * definition refers to its controls and bindings, and the handlers are reached through those
 * bindings: one shapes the window on its created event, the other ends the program on a click of
 * the close button. The browser is nested in a picture box, which serves as its viewport.
 */
#include "game_window.h"

#include "ids.h"
#include "pictures.h"
#include "runtime/services.h"

// Test builds point the browser at a page of their own.
#ifndef VELLMOOR_START_ADDRESS
#define VELLMOOR_START_ADDRESS "http://vellmoor.test/"
// sizeof counts the terminating null, hence the 1 taken off. An address supplied by the build
// skips this check.
static_assert(sizeof(VELLMOOR_START_ADDRESS) - 1 == 21);
#endif

namespace vellmoor {

void OnGameWindowCreated() {
    rt::CallCoreCommand(rt::ShapeWindow{kGameWindow, pictures::kGameMask, 0});
}

void OnCloseClicked() { rt::ExitProgram(0); }

namespace {

constexpr rt::EventBinding kCloseButtonBindings[] = {{rt::kButtonClicked, &OnCloseClicked}};
constexpr rt::EventBinding kGameWindowBindings[] = {{rt::kWindowCreated, &OnGameWindowCreated}};
// The nesting is stated twice, here and in the browser's parent field, so change both together.
constexpr rt::UnitId kViewportChildren[] = {kGameBrowser};

// The browser spans -34 to 1012 across and -19 to 926 down, beyond the 960 by 560 viewport on each
// side, so the page's edges stay hidden.
constexpr rt::ControlDefinition kGameControls[] = {
    {
        .identifier = kCloseButton,
        .kind = rt::ControlKind::PictureButton,
        .name = "图形按钮1",
        .comment = "",
        .left = 957, .top = 22, .width = 15, .height = 15,
        .parent = std::nullopt,
        .children = {},
        .cursor = rt::kHandCursor,
        .tag = "",
        .flags = 1,
        .bindings = kCloseButtonBindings,
        .properties = rt::PictureButtonProperties{
            .words = {1, 0, 0, 0xff000000},
            .faces = {pictures::kCloseFace1, pictures::kCloseFace2, pictures::kCloseFace2, {}},
        },
    },
    {
        .identifier = kBrowserViewport,
        .kind = rt::ControlKind::PictureBox,
        .name = "图片框1",
        .comment = "",
        .left = 19, .top = 46, .width = 960, .height = 560,
        .parent = std::nullopt,
        .children = kViewportChildren,
        .cursor = rt::kDefaultCursor,
        .tag = "",
        .flags = 1,
        .bindings = {},
        .properties = rt::PictureBoxProperties{},
    },
    {
        .identifier = kGameBrowser,
        .kind = rt::ControlKind::WebBrowser,
        .name = "超文本浏览框2",
        .comment = "",
        .left = -34, .top = -19, .width = 1046, .height = 945,
        .parent = kBrowserViewport,
        .children = {},
        .cursor = rt::kDefaultCursor,
        .tag = "",
        .flags = 5,
        .bindings = {},
        .properties = rt::WebBrowserProperties{
            .words = {1, 2, 1, 1},
            .startAddress = VELLMOOR_START_ADDRESS,
        },
    },
};

}  // namespace

// kWindowDefinitions lists this object by address. The viewport fits inside the window: 19 + 960 =
// 979 of 996 across, 46 + 560 = 606 of 622 down.
constexpr rt::WindowDefinition kGameWindowDefinition = {
    .identifier = kGameWindow,
    .name = "",
    .comment = "",
    .left = 50, .top = 50, .width = 996, .height = 622,
    .cursor = rt::kDefaultCursor,
    .tag = "",
    .flags = 1,
    .bindings = kGameWindowBindings,
    .styleWords = {6, 0, 1, 0xff000000, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0},
    .title = "",
    .background = pictures::kFrame,
    .icon = {},
    .styleWord20 = 0,
    .secondText = "",
    .styleWord21 = 0,
    .controls = kGameControls,
};

}  // namespace vellmoor
