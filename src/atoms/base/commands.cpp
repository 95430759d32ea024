#include "atoms/base/commands.hpp"

#include "atoms/base/settings_services.hpp"
#include "core/state.hpp"
#include "utils/helpers/auth.hpp"
#include "utils/helpers/credentials.hpp"  // utf16_length
#include "utils/helpers/fs.hpp"
#include "utils/panic.hpp"

namespace oru {

AppData app_data(const App& app) {
    db::Pool& pool = app.pool();
    // The token is read once and the same text is verified and answered, so the reply never
    // pairs one token with another token's state.
    std::string token = get_token(app);
    const AuthState auth = check_token(app_paths(app.local_data_dir()).public_key_file, token);
    const Locale locale = read_locale(pool);
    return {std::move(token), auth, locale};
}

std::string get_token(const App& app) {
    return read_token(app.credentials());
}

void set_token(const App& app, std::string new_token) {
    store_token(app.credentials(), new_token);
}

void set_locale(const App& app, Locale locale) {
    store_locale(app.pool(), locale);
}

void upload_template(const App& app, std::string path) {
    db::Pool& pool = app.pool();
    const auto copy = copy_template(path, app_paths(app.local_data_dir()).assets);
    std::string text = copy.string();
    // The stored path is shown by the interface, so it must be text.
    if (!utf16_length(text)) fail("the template copy's path is not valid UTF-8 text");
    update_template_path(pool, text);
}

PrintPaperSettings get_print_paper_settings(const App& app) {
    return retrieve_print_paper_settings(app.pool());
}

void set_print_paper_settings(const App& app, PrintPaperSettings data) {
    update_print_paper_settings(app.pool(), data);
}

}  // namespace oru
