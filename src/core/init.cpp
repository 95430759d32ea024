/*
 * Runs the start-up in a fixed order: folders, the pool, schema migration, indexes and visit-count
 * upkeep, then the public key and the token entry, and last registers the pool as the application
 * state. The key download goes through a temporary file and a rename, so the key path only ever
 * receives a complete, checked answer. Warnings go through App::warn and the start continues; a
 * thrown error ends init before the state is registered.
 */
#include "core/init.hpp"

#include <openssl/decoder.h>
#include <openssl/evp.h>

#include <fstream>
#include <memory>

#include "utils/helpers/credentials.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/helpers/indexes.hpp"
#include "utils/helpers/migrations.hpp"
#include "utils/helpers/visit_counts.hpp"
#include "utils/panic.hpp"

namespace oru {

std::string api_url(std::string_view api_base, std::string_view path) {
    return std::string(api_base) + std::string(path);
}

bool is_rsa_public_key_pem(std::string_view pem) {
    // Accepts both SPKI ("PUBLIC KEY") and PKCS#1 ("RSA PUBLIC KEY") encodings.
    EVP_PKEY* key = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> ctx(
        OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr,
                                      nullptr),
        OSSL_DECODER_CTX_free);
    if (!ctx) return false;
    auto data = reinterpret_cast<const unsigned char*>(pem.data());
    std::size_t size = pem.size();
    const bool ok = OSSL_DECODER_from_data(ctx.get(), &data, &size) == 1 && key != nullptr;
    EVP_PKEY_free(key);
    return ok;
}

void ensure_public_key(const App& app, const InitOptions& options) {
    const auto paths = app_paths(app.local_data_dir());
    std::error_code ec;
    (void)std::filesystem::symlink_status(paths.public_key_file, ec);
    // symlink_status succeeds for any entry at that path, a dangling symbolic link included, so
    // only a failure to stat it leads to a download.
    if (!ec) return;  // present: never tested, replaced or downloaded again

    // A failed ping only adds a warning; the download is still tried, so one start can show this
    // warning twice.
    if (!options.get(api_url(options.api_base, "/ping")))
        app.warn(std::string(kFilesDeletedWarning));

    const auto answer = options.get(api_url(options.api_base, "/auth-public-key"));
    if (!answer || answer->status < 200 || answer->status > 299 ||
        !is_rsa_public_key_pem(answer->body)) {
        app.warn(std::string(kFilesDeletedWarning));
        return;
    }
    auto temp = paths.public_key_file;
    temp += ".download";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(answer->body.data(), static_cast<std::streamsize>(answer->body.size()));
        out.close();
        if (!out) fail("cannot write the public-key file");
    }
    std::filesystem::permissions(temp, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    // The permissions are set before the rename, so the key file appears at its path already
    // read-only.
    std::filesystem::rename(temp, paths.public_key_file);
}

void ensure_token_entry(const App& app) {
    const auto entry = credential_entry();
    try {
        app.credentials().read(entry);
    } catch (const CredentialError&) {
        app.credentials().write(entry, "");
    }
}

void init(App& app, const InitOptions& options) {
    const auto paths = app_paths(app.local_data_dir());
    create_app_folders(paths);
    auto pool = connect_database(paths);
    // A failed migration only warns; the pool is still indexed and registered.
    if (!migrate(*pool)) app.warn(std::string(kDatabaseWarning));
    db::create_supporting_indexes(*pool);
    db::keep_visit_counts(*pool);
    ensure_public_key(app, options);
    ensure_token_entry(app);
    // Registered last: App::state fails for every caller until this point.
    app.manage(AppState{std::move(pool)});
}

}  // namespace oru
