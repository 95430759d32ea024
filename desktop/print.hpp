// Printing a window's page through WebKit's print operation and the system's print dialog:
// the framework's own `window:print`.
#pragma once

#include "desktop/app.hpp"

namespace desktop {

// Prints the calling window's web view. Resolves true when the page was printed, false when the
// user cancelled the dialog; rejects when printing failed or the window has gone.
void print_window(App& app, Call call);

}  // namespace desktop
