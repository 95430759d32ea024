// The compiled-in application context: identity, the window "main", the capability grants of
// the two windows, the plug-in settings and the embedded interface.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/context.hpp"

namespace oru {

inline constexpr const char* kProductName = "Quorvantis Oru";
inline constexpr const char* kDeepLinkScheme = "quorvantis-oru";

// The operations each window's pages may call. Every window may call every command.
std::vector<std::string> granted_operations(const std::string& window_label);

// The HTTP client's scope: plain HTTP to the local platform's port and the platform's address.
std::vector<std::string> http_scope();

// Whether updates may come over plain HTTP from the platform at `api_url`: only from the local
// platform of a development build (http, host "localhost", port 3000), compared on the parsed
// URL. The package's signature is checked whatever the transport.
bool plain_http_updates_allowed(std::string_view api_url);

// The update service's address of the platform at `api_url` (by default the build's), with the
// placeholders the updater fills in.
std::string update_endpoint(std::string_view api_url);
std::string update_endpoint();

// A new context; `local_data_dir` is the application's data folder (the asset protocol's scope).
desktop::Context app_context(const std::filesystem::path& local_data_dir);

}  // namespace oru
