// Where a page may go. The top frame stays on the app's origin ("<scheme>://localhost");
// requests for a new window are handed to the system's default handler when they are absolute
// http, https, mailto or tel URLs, and refused otherwise.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

// Whether `url` is on the app's origin: scheme `scheme`, host "localhost", no port and no user
// information.
bool is_app_origin(std::string_view url, std::string_view scheme);

// Whether `url` is an absolute http, https, mailto or tel URL (the only ones shell open takes).
bool is_external(std::string_view url);

enum class NewWindowAction { OpenExternally, Refuse };
NewWindowAction classify_new_window(std::string_view url);

// Launches `url` with the desktop's default handler (GIO, no shell). Refuses anything that is
// not `is_external`; false when refused or when the launch fails.
bool shell_open(const std::string& url);

}  // namespace desktop
