// Built-in window and control definitions: plain constant data that the run
// time turns into live windows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace rt {

// Identifier of a window or control, unique across the program.
using UnitId = std::uint32_t;

// A whole picture file (BMP, JPEG or ICO) as it lies on disk. Empty = no picture.
struct Picture {
    const std::uint8_t* first = nullptr;
    const std::uint8_t* last = nullptr;  // one past the final byte

    constexpr std::size_t size() const { return static_cast<std::size_t>(last - first); }
    constexpr bool empty() const { return first == last; }
    constexpr std::span<const std::uint8_t> bytes() const { return {first, size()}; }
};

// A picture used as a window's shape: a 24-bit BMP of the window's size.
using ShapeMask = Picture;

using EventHandler = void (*)();

struct EventBinding {
    std::uint32_t eventIndex;
    EventHandler handler;
};

// Event indices, numbered per kind.
inline constexpr std::uint32_t kWindowCreated = 0;
inline constexpr std::uint32_t kButtonClicked = 0;

// Standard cursors by their system number; 0 = default cursor.
inline constexpr std::int32_t kDefaultCursor = 0;
inline constexpr std::int32_t kHandCursor = 32649;

enum class ControlKind : std::uint8_t { PictureButton, PictureBox, WebBrowser };

struct PictureButtonProperties {
    std::array<std::uint32_t, 4> words;
    std::array<Picture, 4> faces;  // rest, hover, pressed, unused
};

struct PictureBoxProperties {};

struct WebBrowserProperties {
    std::array<std::uint32_t, 4> words;
    std::string_view startAddress;  // ASCII URL
};

using ControlProperties =
    std::variant<PictureButtonProperties, PictureBoxProperties, WebBrowserProperties>;

// Texts are UTF-8.
struct ControlDefinition {
    UnitId identifier;
    ControlKind kind;
    std::string_view name;
    std::string_view comment;
    std::int32_t left, top, width, height;  // relative to the parent
    std::optional<UnitId> parent;           // none: lies on the window
    std::span<const UnitId> children;
    std::int32_t cursor;
    std::string_view tag;
    std::uint32_t flags;
    std::span<const EventBinding> bindings;
    ControlProperties properties;
};

struct WindowDefinition {
    UnitId identifier;
    std::string_view name;
    std::string_view comment;
    std::int32_t left, top, width, height;  // on the screen; all drawing area
    std::int32_t cursor;
    std::string_view tag;
    std::uint32_t flags;
    std::span<const EventBinding> bindings;
    std::array<std::uint32_t, 19> styleWords;  // style words 1 to 19
    std::string_view title;
    Picture background;
    Picture icon;  // ICO file
    std::uint32_t styleWord20;
    std::string_view secondText;
    std::uint32_t styleWord21;
    std::span<const ControlDefinition> controls;  // parents before children
};

// The bound handler for an event, or null.
constexpr EventHandler FindHandler(std::span<const EventBinding> bindings, std::uint32_t event) {
    for (const EventBinding& b : bindings)
        if (b.eventIndex == event) return b.handler;
    return nullptr;
}

}  // namespace rt
