// desktop-sign run as a program: a key pair made here, packages signed in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <glib.h>

#include "desktop/minisign.hpp"
#include "desktop/updater.hpp"

namespace {

namespace fs = std::filesystem;
namespace ms = desktop::minisign;

struct SignRun {
    int status = -1;  // the exit status; -1 when it did not end normally
    std::string out, err;
};

SignRun run_sign(std::vector<std::string> args) {
    args.insert(args.begin(), DESKTOP_SIGN_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait_status = 0;
    SignRun r;
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                     &wait_status, nullptr)) {
        if (WIFEXITED(wait_status)) r.status = WEXITSTATUS(wait_status);
        r.out = out ? out : "";
        r.err = err ? err : "";
    }
    g_free(out);
    g_free(err);
    return r;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SignTool : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/desktop-sign-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        ASSERT_EQ(run_sign({"keygen", (tmp_ / "keys").string()}).status, 0);
    }
    void TearDown() override { fs::remove_all(tmp_); }

    std::string key() const { return (tmp_ / "keys" / "update.key").string(); }

    fs::path tmp_;
    fs::path package_;
};

// What an updater of this build needs: the version and this build's target, signed with the key.
TEST_F(SignTool, SignsThePackageForItsVersionAndTheBuildsTarget) {
    package_ = tmp_ / "app-1.2.3";
    std::ofstream(package_, std::ios::binary) << "the new program";
    SignRun r = run_sign({"sign", key(), package_.string(), "--version", "1.2.3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = read_all(fs::path(package_.string() + ".minisig"));
    EXPECT_EQ(r.out, ms::base64(file) + "\n");

    const auto signature = ms::parse_signature(file);
    const auto public_key = ms::parse_public_key(read_all(tmp_ / "keys" / "update.pub"));
    const std::string bytes = read_all(package_);
    EXPECT_EQ(
        ms::verify(public_key, signature, std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
        ms::Verdict::Valid);
    EXPECT_TRUE(signature.prehashed);
    EXPECT_EQ(desktop::signed_version(signature.trusted_comment), "1.2.3");
    EXPECT_EQ(desktop::signed_target(signature.trusted_comment),
              desktop::package_target(desktop::build_system(), desktop::build_arch()));
    EXPECT_TRUE(signature.trusted_comment.starts_with("timestamp:"));

    r = run_sign({"sign", key(), package_.string(), "--version", "1.2.3", "--target",
                  "linux-aarch64", "--trusted-comment", "release", "--legacy"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto other = ms::parse_signature(read_all(fs::path(package_.string() + ".minisig")));
    EXPECT_FALSE(other.prehashed);
    EXPECT_EQ(other.trusted_comment, "release\tversion:1.2.3\ttarget:linux-aarch64");
}

// A signature that names no version, or not a version, or no single target, would bind the
// package to nothing: it is not made, and no signature file is left.
TEST_F(SignTool, RefusesToSignWithoutAVersionOrATarget) {
    package_ = tmp_ / "app";
    std::ofstream(package_, std::ios::binary) << "the new program";
    // Without a version the command is a usage error (2); a version or a target that cannot be
    // signed is a failure (1).
    const std::vector<std::pair<std::vector<std::string>, int>> refused = {
        {{"sign", key(), package_.string()}, 2},
        {{"sign", key(), package_.string(), "--version"}, 2},
        {{"sign", key(), package_.string(), "--version", ""}, 2},
        {{"sign", key(), package_.string(), "--trusted-comment", "version:1.2.3"}, 2},
        {{"sign", key(), package_.string(), "--version", "1.2"}, 1},
        {{"sign", key(), package_.string(), "--version", "1.2.3", "--target", ""}, 1},
        {{"sign", key(), package_.string(), "--version", "1.2.3", "--target",
          "linux-x86_64\ttarget:linux-aarch64"},
         1},
    };
    for (const auto& [args, status] : refused) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        SignRun r = run_sign(args);
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(fs::exists(package_.string() + ".minisig"));
    }
}

}  // namespace
