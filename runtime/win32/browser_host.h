// Hosts the system's embeddable web browser control in place inside a
// child window of ours.
#pragma once

#include "win32.h"

namespace rt::detail::win32 {

class BrowserHost;

// Creates the control in `container` at `bounds` (container coordinates,
// clipped to the container's client area) and navigates it to `address`
// once. Returns null after printing why.
BrowserHost* CreateBrowser(HWND container, RECT bounds, std::string_view address);

// Deactivates and releases the control; `host` is gone afterwards.
void CloseBrowser(BrowserHost* host);

// Gives a keyboard message to the active browser control first, as in-place
// hosting asks. True: the control has handled it.
bool TranslateBrowserKey(MSG& message);

}  // namespace rt::detail::win32
