// "shell": opens a URL in the system's default handler (navigation.hpp says which URLs).
//   shell:open {path: url} -> null
// Its page script hands clicks on links with target "_blank" to it.
#pragma once

#include "desktop/app.hpp"

namespace desktop::plugins {

Plugin shell();

}  // namespace desktop::plugins
