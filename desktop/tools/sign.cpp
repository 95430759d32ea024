// desktop-sign: makes an update key pair and signs update packages in the minisign format.
//
//   desktop-sign keygen <folder>
//       writes <folder>/update.key (secret, mode 0600; never overwritten) and
//       <folder>/update.pub (minisign public key), and prints the public key in base64, the form
//       an application is given.
//   desktop-sign sign <secret key file> <file> --version <version> [--target <system-arch>]
//                     [--trusted-comment <text>] [--legacy]
//       writes <file>.minisig and prints it in base64, the form the update endpoint answers.
//       The trusted comment ends with the fields "version:<version>" and "target:<system-arch>"
//       (by default this build's, e.g. "linux-x86_64"), which bind the package to the version it
//       is and the system it runs on: the updater installs it only as that version, and only
//       where its own target is that one. The signature is prehashed ("ED") unless --legacy asks
//       for the plain one ("Ed").
//
// Keep secret keys in a build or temporary folder: never in a repository.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "desktop/error.hpp"
#include "desktop/minisign.hpp"
#include "desktop/updater.hpp"

namespace {

namespace fs = std::filesystem;
namespace ms = desktop::minisign;

int usage() {
    std::cerr << "usage: desktop-sign keygen <folder>\n"
                 "       desktop-sign sign <secret key file> <file> --version <version> "
                 "[--target <system-arch>] [--trusted-comment <text>] [--legacy]\n";
    return 2;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw desktop::Error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a new file (never replacing one) with `mode`.
void write_new_file(const fs::path& path, const std::string& text, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw desktop::Error("cannot create " + path.string() + " (does it exist?)");
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw desktop::Error("cannot write " + path.string());
}

int keygen(const fs::path& folder) {
    fs::create_directories(folder);
    auto pair = ms::generate_key_pair();
    std::string pub = ms::public_key_text(pair.public_key);
    write_new_file(folder / "update.key", ms::secret_key_text(pair.secret_key), 0600);
    write_new_file(folder / "update.pub", pub, 0644);
    std::cout << ms::base64(pub) << "\n";
    return 0;
}

// A field value of the trusted comment: one word, so that no tab or line can add a field.
bool is_field_value(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

int sign(const fs::path& key_file, const fs::path& file, const std::string& version,
         const std::string& target, const std::string& comment, bool legacy) {
    if (!desktop::parse_semver(version))
        throw std::runtime_error("the version is not a semantic version");
    if (!is_field_value(target)) throw std::runtime_error("the target is not one word");
    auto key = ms::parse_secret_key(read_file(key_file));
    std::string data = read_file(file);
    std::string trusted = comment;
    if (trusted.empty())
        trusted = "timestamp:" + std::to_string(std::time(nullptr)) +
                  "\tfile:" + file.filename().string() + (legacy ? "" : "\thashed");
    trusted += "\tversion:" + version + "\ttarget:" + target;
    std::string signature =
        ms::sign(key, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                 trusted, !legacy);
    fs::path out = file;
    out += ".minisig";
    std::error_code ec;
    fs::remove(out, ec);
    write_new_file(out, signature, 0644);
    std::cout << ms::base64(signature) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "keygen") return keygen(args[1]);
        if (args.size() >= 3 && args[0] == "sign") {
            std::string comment, version;
            std::string target =
                desktop::package_target(desktop::build_system(), desktop::build_arch());
            bool legacy = false;
            for (std::size_t i = 3; i < args.size(); ++i) {
                if (args[i] == "--legacy") {
                    legacy = true;
                } else if (args[i] == "--trusted-comment" && i + 1 < args.size()) {
                    comment = args[++i];
                } else if (args[i] == "--version" && i + 1 < args.size()) {
                    version = args[++i];
                } else if (args[i] == "--target" && i + 1 < args.size()) {
                    target = args[++i];
                } else {
                    return usage();
                }
            }
            if (version.empty()) return usage();
            return sign(args[1], args[2], version, target, comment, legacy);
        }
        return usage();
    } catch (const std::exception& e) {
        std::cerr << "desktop-sign: " << e.what() << "\n";
        return 1;
    }
}
