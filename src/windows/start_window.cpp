/*
 * Describes the start window as constant tables and holds the two handlers that their bindings
 * point to. On creation the window is cut to its mask; a click on the picture button loads the
 * game window and destroys this one.
 */
#include "start_window.h"

#include "ids.h"
#include "pictures.h"
#include "runtime/services.h"

namespace vellmoor {

void OnStartWindowCreated() {
    rt::CallCoreCommand(rt::ShapeWindow{kStartWindow, pictures::kStartMask, 0});
}

void OnEnterClicked() {
    rt::CallCoreCommand(rt::LoadWindow{kGameWindow, std::nullopt, false});
    rt::CallCoreCommand(rt::DestroyWindow{kStartWindow});
}

namespace {

constexpr rt::EventBinding kEnterButtonBindings[] = {{rt::kButtonClicked, &OnEnterClicked}};
constexpr rt::EventBinding kStartWindowBindings[] = {{rt::kWindowCreated, &OnStartWindowCreated}};

// The button spans x 216 to 395 and y 547 to 632, so its middle is (306, 590), the point the
// end-to-end tests click.
constexpr rt::ControlDefinition kStartControls[] = {
    {
        .identifier = kEnterButton,
        .kind = rt::ControlKind::PictureButton,
        .name = "图形按钮1",
        .comment = "",
        .left = 216, .top = 547, .width = 180, .height = 86,
        .parent = std::nullopt,
        .children = {},
        .cursor = rt::kHandCursor,
        .tag = "",
        .flags = 1,
        .bindings = kEnterButtonBindings,
        .properties = rt::PictureButtonProperties{
            .words = {1, 0, 0, 0xff000000},
            .faces = {pictures::kEnterFace1, pictures::kEnterFace2, pictures::kEnterFace2, {}},
        },
    },
};

}  // namespace

// A constexpr object has internal linkage by default; the extern declaration in start_window.h,
// seen first, is what makes this one visible to other sources.
constexpr rt::WindowDefinition kStartWindowDefinition = {
    .identifier = kStartWindow,
    .name = "",
    .comment = "",
    .left = 50, .top = 50, .width = 1120, .height = 797,
    .cursor = rt::kDefaultCursor,
    .tag = "",
    .flags = 1,
    .bindings = kStartWindowBindings,
    .styleWords = {6, 0, 1, 0xff000000, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0},
    .title = "Vellmoor",
    .background = pictures::kStartBackground,
    .icon = pictures::kStartIcon,
    .styleWord20 = 0,
    .secondText = "Vellmoor",
    .styleWord21 = 0,
    .controls = kStartControls,
};

}  // namespace vellmoor
