// The settings, printing and session commands: the interface's start data, the session token,
// the interface language, the print paper settings and the print template upload. Every
// failure ends the call's task; `get_token` alone never fails.
#pragma once

#include <string>

#include "atoms/base/models.hpp"
#include "utils/types.hpp"

namespace oru {

class App;

AppData app_data(const App& app);
// The stored session token; "" when there is none or it cannot be read. Never fails.
std::string get_token(const App& app);
// Stores `new_token` unchanged (the empty text included) in place of the stored one; a store
// that refuses fails the call, and the stored token stays.
void set_token(const App& app, std::string new_token);
void set_locale(const App& app, Locale locale);
void upload_template(const App& app, std::string path);
PrintPaperSettings get_print_paper_settings(const App& app);
void set_print_paper_settings(const App& app, PrintPaperSettings data);

}  // namespace oru

// In catalogue order: X(function, asynchronous, argument names...). The two token commands
// are answered on the main thread.
#define ORU_BASE_COMMANDS(X)          \
    X(app_data, true)                 \
    X(get_token, false)               \
    X(set_token, false, new_token)    \
    X(set_locale, true, locale)       \
    X(upload_template, true, path)    \
    X(get_print_paper_settings, true) \
    X(set_print_paper_settings, true, data)
