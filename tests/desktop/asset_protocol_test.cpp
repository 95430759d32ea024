#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib.h>

#include "desktop/asset_protocol.hpp"
#include "log_capture.hpp"

namespace {

namespace fs = std::filesystem;

std::string encode(const std::string& path) {
    char* e = g_uri_escape_string(path.c_str(), nullptr, FALSE);
    std::string out = "/" + std::string(e);
    g_free(e);
    return out;
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// base/
//   data/               the scope
//     assets/t.svg
//     deep/a/b/c.txt
//     link-out -> base   (a link that leaves the scope)
//     link-in  -> data/assets/t.svg
//   data-evil/x.txt     a sibling whose name starts like the scope's
//   secret.txt
class AssetProtocol : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/desktop-asset-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        data_ = base_ / "data";
        write(data_ / "assets" / "t.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)");
        write(data_ / "deep" / "a" / "b" / "c.txt", "deep");
        write(base_ / "data-evil" / "x.txt", "evil");
        write(base_ / "secret.txt", "secret");
        fs::create_directory_symlink(base_, data_ / "link-out");
        fs::create_symlink(data_ / "assets" / "t.svg", data_ / "link-in");
        scope_ = desktop::AssetScope({data_});
    }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_, data_;
    desktop::AssetScope scope_;
};

TEST_F(AssetProtocol, ServesFilesAtAnyDepthInsideTheScope) {
    auto r = desktop::serve_file(scope_, encode((data_ / "assets" / "t.svg").string()));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "image/svg+xml");
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()),
              R"(<svg xmlns="http://www.w3.org/2000/svg"/>)");

    auto deep = desktop::serve_file(scope_, encode((data_ / "deep/a/b/c.txt").string()));
    EXPECT_EQ(deep.status, 200);
    EXPECT_EQ(std::string(deep.bytes.begin(), deep.bytes.end()), "deep");

    // The plain (unencoded) form of the path is the same path.
    EXPECT_EQ(desktop::serve_file(scope_, "/" + (data_ / "deep/a/b/c.txt").string()).status, 200);
    // A link whose target stays inside is followed.
    EXPECT_EQ(desktop::serve_file(scope_, encode((data_ / "link-in").string())).status, 200);
}

struct Refused {
    const char* name;
    std::string (*path)(const fs::path& base);
};

class AssetProtocolRefuses : public AssetProtocol, public testing::WithParamInterface<Refused> {};

TEST_P(AssetProtocolRefuses, WithStatus403AndOneErrorRecordNamingThePath) {
    std::string path = GetParam().path(base_);
    using R = desktop::AssetScope::Resolver;
    for (R resolver : {R::Kernel, R::Canonical}) {
        SCOPED_TRACE(resolver == R::Kernel ? "kernel" : "canonical");
        desktop::AssetScope scope({data_}, resolver);
        desktop_test::LogCapture capture;
        auto r = desktop::serve_file(scope, encode(path));
        EXPECT_EQ(r.status, 403);
        EXPECT_TRUE(r.bytes.empty());
        auto errors = capture.at(spdlog::level::err);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, "asset protocol not configured to allow the path: " + path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AssetProtocolRefuses,
    testing::Values(
        Refused{"outside", [](const fs::path& b) { return (b / "secret.txt").string(); }},
        Refused{"dotdot",
                [](const fs::path& b) { return (b / "data/assets/../../secret.txt").string(); }},
        Refused{"symlink_escape",
                [](const fs::path& b) { return (b / "data/link-out/secret.txt").string(); }},
        // A link that leaves, reached after a folder that is dropped again.
        Refused{
            "symlink_escape_after_dotdot",
            [](const fs::path& b) { return (b / "data/deep/../link-out/secret.txt").string(); }},
        Refused{"symlink_escape_after_a_file",
                [](const fs::path& b) {
                    return (b / "data/link-out/data/assets/../../secret.txt").string();
                }},
        Refused{"sibling_prefix",
                [](const fs::path& b) { return (b / "data-evil/x.txt").string(); }},
        Refused{"outside_missing", [](const fs::path& b) { return (b / "nowhere/x").string(); }},
        Refused{"relative", [](const fs::path&) { return std::string("data/assets/t.svg"); }},
        Refused{"system_file", [](const fs::path&) { return std::string("/etc/passwd"); }}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// A missing folder followed by ".." is not dropped as text: nothing of the path is served, by
// either resolver, and what the link points at is never read.
TEST_F(AssetProtocol, NoSpellingThroughAMissingFolderReachesOutside) {
    using R = desktop::AssetScope::Resolver;
    const std::string paths[] = {
        (data_ / "no-such-folder/../link-out/secret.txt").string(),
        (data_ / "no-such-folder/../../secret.txt").string(),
        (data_ / "assets/t.svg/../../link-out/secret.txt").string(),
    };
    for (R resolver : {R::Kernel, R::Canonical}) {
        desktop::AssetScope scope({data_}, resolver);
        for (const auto& path : paths) {
            SCOPED_TRACE(path);
            desktop_test::LogCapture capture;
            auto r = desktop::serve_file(scope, encode(path));
            EXPECT_NE(r.status, 200);
            EXPECT_TRUE(r.bytes.empty());
        }
    }
}

TEST_F(AssetProtocol, BothResolversServeWhatIsInside) {
    using R = desktop::AssetScope::Resolver;
    fs::create_directory_symlink(data_ / "deep", data_ / "deep-link");
    for (R resolver : {R::Kernel, R::Canonical}) {
        desktop::AssetScope scope({data_}, resolver);
        for (const auto& path : {data_ / "assets/t.svg", data_ / "link-in",
                                 data_ / "deep/a/../a/b/c.txt", data_ / "deep-link/a/b/c.txt"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(desktop::serve_file(scope, encode(path.string())).status, 200);
        }
        EXPECT_EQ(desktop::serve_file(scope, encode((data_ / "missing.png").string())).status, 404);
    }
}

// The kernel gives up resolving a ".." beneath the folder whenever anything on the machine is
// renamed meanwhile: such a path is still served, not failed, while another thread renames.
TEST_F(AssetProtocol, APathWithDotDotIsServedWhileFilesElsewhereAreRenamed) {
    write(base_ / "elsewhere" / "a", "a");
    const fs::path a = base_ / "elsewhere" / "a", b = base_ / "elsewhere" / "b";
    const std::string uri = encode((data_ / "deep/a/../a/b/c.txt").string());
    std::atomic<bool> stop{false};
    std::atomic<int> renames{0};
    std::thread renamer([&] {
        for (int i = 0; i < 10'000'000 && !stop; ++i) {
            if (::rename(i % 2 ? b.c_str() : a.c_str(), i % 2 ? a.c_str() : b.c_str()) == 0)
                ++renames;
        }
    });
    std::map<int, int> statuses;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; i < 200'000 && std::chrono::steady_clock::now() < until; ++i)
        ++statuses[desktop::serve_file(scope_, uri).status];
    stop = true;
    renamer.join();
    EXPECT_GT(renames.load(), 0);
    EXPECT_EQ(statuses.size(), 1u)
        << "statuses and their counts: " << testing::PrintToString(statuses);
    EXPECT_GT(statuses[200], 0);
}

// A path is written into the log with its control characters escaped, so a page cannot add a
// record of its own.
TEST_F(AssetProtocol, ARefusedPathStaysInOneRecord) {
    desktop_test::LogCapture capture;
    auto r = desktop::serve_file(scope_, "/%2Fetc%2Fx%0A[error] forged%1B");
    EXPECT_EQ(r.status, 403);
    auto errors = capture.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text,
              "asset protocol not configured to allow the path: /etc/x\\n[error] forged\\u001b");
}

TEST_F(AssetProtocol, MalformedEncodingIsRefused) {
    desktop_test::LogCapture capture;
    for (const char* uri : {"/%2Ftmp%2", "/%zz", "/%2Ftmp%00x"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(desktop::serve_file(scope_, uri).status, 403);
    }
    EXPECT_EQ(capture.at(spdlog::level::err).size(), 3u);
}

TEST_F(AssetProtocol, InsideButNotAFileIsNotFound) {
    EXPECT_EQ(desktop::serve_file(scope_, encode((data_ / "missing.png").string())).status, 404);
    EXPECT_EQ(desktop::serve_file(scope_, encode((data_ / "deep").string())).status, 404);
}

// A folder of the scope, then a file of it, is exchanged with a link to outside again and again
// while requests through it run: whatever moment a request resolves and opens the path at, no
// byte from outside is served. The fallback resolver stands or falls by its check of the opened
// file's real path here, since a folder swapped in between is followed by the open.
TEST_F(AssetProtocol, NothingFromOutsideIsServedWhileThePathIsSwappedForALink) {
    write(base_ / "outside" / "f.txt", "outside");
    write(data_ / "swap" / "f.txt", "inside");
    fs::create_directory_symlink(base_ / "outside", data_ / "swap-other");
    write(data_ / "file.txt", "inside");
    fs::create_symlink(base_ / "outside" / "f.txt", data_ / "file-other");
    struct Case {
        const char* name;
        fs::path swapped, other, requested;
    };
    const Case cases[] = {
        {"folder", data_ / "swap", data_ / "swap-other", data_ / "swap" / "f.txt"},
        {"file", data_ / "file.txt", data_ / "file-other", data_ / "file.txt"},
    };
    using R = desktop::AssetScope::Resolver;
    for (R resolver : {R::Canonical, R::Kernel}) {
        desktop::AssetScope scope({data_}, resolver);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (resolver == R::Kernel ? " (kernel)" : " (canonical)"));
            std::atomic<bool> stop{false};
            std::atomic<int> swaps{0};
            std::thread swapper([&] {
                // Bounded by count as well as by the requests' end.
                for (int i = 0; i < 10'000'000 && !stop; ++i) {
                    if (::renameat2(AT_FDCWD, c.swapped.c_str(), AT_FDCWD, c.other.c_str(),
                                    RENAME_EXCHANGE) == 0)
                        ++swaps;
                }
            });
            const std::string uri = encode(c.requested.string());
            int inside = 0, outside = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            for (int i = 0; i < 200'000 && std::chrono::steady_clock::now() < until; ++i) {
                auto r = desktop::serve_file(scope, uri);
                std::string body(r.bytes.begin(), r.bytes.end());
                if (r.status == 200 && body == "inside") ++inside;
                if (body.find("outside") != std::string::npos) ++outside;
            }
            stop = true;
            swapper.join();
            // Put back as it was, whichever way the last exchange left it.
            if (fs::is_symlink(c.swapped)) {
                ASSERT_EQ(::renameat2(AT_FDCWD, c.swapped.c_str(), AT_FDCWD, c.other.c_str(),
                                      RENAME_EXCHANGE),
                          0);
            }
            EXPECT_EQ(outside, 0);
            EXPECT_GT(inside, 0);
            EXPECT_GT(swaps.load(), 0);
        }
    }
}

// Serves `path` on a thread of its own and tells whether the answer came within 2 s. A request
// still waiting then (on a FIFO, for a writer) gets a writer that comes and goes, so it ends.
desktop::FileResponse serve_waiting_at_most_2s(const desktop::AssetScope& scope,
                                               const fs::path& path, bool& prompt) {
    auto answer = std::async(std::launch::async,
                             [&] { return desktop::serve_file(scope, encode(path.string())); });
    prompt = answer.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!prompt) {
        int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    return answer.get();
}

// A FIFO, a device and a socket inside the scope are not files: each is answered at once, by
// either resolver, and nothing of it is read (a FIFO would wait for a writer on the main thread).
TEST_F(AssetProtocol, OnlyRegularFilesAreServedAndNothingWaits) {
    std::vector<fs::path> special{data_ / "fifo"};
    ASSERT_EQ(::mkfifo(special[0].c_str(), 0600), 0);
    // The numbers of /dev/null: nothing to read should the type be taken for a file's.
    if (::mknod((data_ / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        special.push_back(data_ / "device");
    int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (data_ / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    special.push_back(data_ / "socket");
    fs::create_symlink(data_ / "fifo", data_ / "link-to-fifo");
    special.push_back(data_ / "link-to-fifo");

    using R = desktop::AssetScope::Resolver;
    for (R resolver : {R::Kernel, R::Canonical}) {
        desktop::AssetScope scope({data_}, resolver);
        for (const auto& path : special) {
            SCOPED_TRACE(path.filename().string() +
                         (resolver == R::Kernel ? " (kernel)" : " (canonical)"));
            bool prompt = false;
            auto r = serve_waiting_at_most_2s(scope, path, prompt);
            EXPECT_TRUE(prompt);
            EXPECT_EQ(r.status, 404);
            EXPECT_TRUE(r.bytes.empty());
        }
    }
    ::close(sock);
}

TEST_F(AssetProtocol, ScopeFolderReachedThroughALinkIsResolved) {
    fs::create_directory_symlink(data_, base_ / "data-link");
    desktop::AssetScope through_link({base_ / "data-link"});
    EXPECT_TRUE(through_link.resolve(data_ / "assets" / "t.svg"));
    EXPECT_TRUE(through_link.resolve(base_ / "data-link" / "assets" / "t.svg"));
    EXPECT_FALSE(through_link.resolve(base_ / "secret.txt"));
}

TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnes) {
    EXPECT_EQ(desktop::percent_decode("%2Fa%20b%c3%a9"), "/a b\xc3\xa9");
    EXPECT_EQ(desktop::percent_decode("plain"), "plain");
    EXPECT_FALSE(desktop::percent_decode("%"));
    EXPECT_FALSE(desktop::percent_decode("%4"));
    EXPECT_FALSE(desktop::percent_decode("%g0"));
    EXPECT_FALSE(desktop::percent_decode("a%00b"));
}

}  // namespace
