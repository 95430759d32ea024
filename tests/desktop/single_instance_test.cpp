#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "desktop/error.hpp"
#include "desktop/single_instance.hpp"
#include "log_capture.hpp"

namespace {

namespace fs = std::filesystem;

// A private runtime folder per test, as $XDG_RUNTIME_DIR would be.
class SingleInstance : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/desktop-si-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the default main context until a launch arrives or 5 s pass.
    std::optional<desktop::Launch> wait_for_launch() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!received_ && std::chrono::steady_clock::now() < until)
            g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
        return received_;
    }

    std::unique_ptr<desktop::SingleInstance> primary() {
        return desktop::SingleInstance::acquire(
            dir_, "app", {{"/bin/app"}, "/"},
            [this](desktop::Launch l) { received_ = std::move(l); });
    }

    fs::path dir_;
    std::optional<desktop::Launch> received_;
};

TEST_F(SingleInstance, SecondLaunchHandsArgumentsAndFolderToTheFirst) {
    auto first = primary();
    ASSERT_TRUE(first);
    desktop::Launch second{{"/bin/app", "example-app://x", "", "two words", "é"}, "/home/someone"};
    auto handed = desktop::SingleInstance::acquire(dir_, "app", second, [](desktop::Launch) {
        ADD_FAILURE() << "the second launch became a primary";
    });
    EXPECT_FALSE(handed);
    auto got = wait_for_launch();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->args, second.args);
    EXPECT_EQ(got->cwd, second.cwd);
}

// A handler's failure may quote the launch, which another program chose: its record holds the
// text escaped and stays one line.
TEST_F(SingleInstance, AFailingHandlerLeavesOneRecordOnOneLine) {
    auto first = desktop::SingleInstance::acquire(dir_, "app", {{"/bin/app"}, "/"},
                                                  [this](desktop::Launch l) {
                                                      received_ = l;
                                                      throw std::runtime_error(l.args.at(1));
                                                  });
    ASSERT_TRUE(first);
    desktop_test::LogCapture capture;
    EXPECT_FALSE(desktop::SingleInstance::acquire(
        dir_, "app", {{"/bin/app", "x\n[error] forged\x1b"}, "/"}, {}));
    ASSERT_TRUE(wait_for_launch());
    auto errors = capture.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "the second-launch handler failed: x\\n[error] forged\\u001b");
}

TEST_F(SingleInstance, HandOverFromAnotherProcess) {
    auto first = primary();
    ASSERT_TRUE(first);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto r = desktop::SingleInstance::acquire(dir_, "app", {{"/bin/app", "arg"}, "/work"},
                                                  [](desktop::Launch) {});
        _exit(r ? 1 : 0);
    }
    auto got = wait_for_launch();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->args, (std::vector<std::string>{"/bin/app", "arg"}));
    EXPECT_EQ(got->cwd, "/work");
}

// A launch handed over by a process of another user is refused: even where that user can reach
// the socket, the running copy takes nothing from it.
TEST_F(SingleInstance, HandOverFromAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    auto first = primary();
    ASSERT_TRUE(first);
    // Let the other user reach the socket: the folder may be crossed, the socket written.
    ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
    ASSERT_EQ(chmod(first->socket_path().c_str(), 0777), 0);
    const std::string socket_path = first->socket_path().string();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(2);
        // A launch as the program writes it: the folder, then each argument, each ended by NUL.
        const std::string launch("/work\0/bin/app\0example-app://forged\0", 36);
        // The running copy may close the connection first: refusing it is its answer.
        (void)send(fd, launch.data(), launch.size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        char byte;
        while (read(fd, &byte, 1) > 0) {
        }
        _exit(0);
    }
    auto got = wait_for_launch();
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not reach the socket";
    EXPECT_FALSE(got) << "a launch of another user was taken: " << got->args.back();
}

TEST_F(SingleInstance, SocketLeftByADeadCopyIsReplaced) {
    // A bound socket nobody listens on, as a killed process leaves it.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (dir_ / "app.sock").string();
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    ASSERT_TRUE(fs::exists(path));

    auto first = primary();
    ASSERT_TRUE(first);
    // And it is a working primary.
    EXPECT_FALSE(desktop::SingleInstance::acquire(dir_, "app", {{"/bin/app"}, "/"}, {}));
    EXPECT_TRUE(wait_for_launch());
}

TEST_F(SingleInstance, AfterThePrimaryEndsTheNextLaunchIsPrimary) {
    primary().reset();
    EXPECT_FALSE(fs::exists(dir_ / "app.sock"));
    EXPECT_TRUE(primary());
}

TEST_F(SingleInstance, RefusesAFolderOthersCanEnter) {
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    EXPECT_THROW(primary(), desktop::Error);
    // A link in its place is refused too.
    fs::path link = dir_.string() + "-link";
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
    fs::create_directory_symlink(dir_, link);
    EXPECT_THROW(desktop::SingleInstance::acquire(link, "app", {{"/bin/app"}, "/"}, {}),
                 desktop::Error);
    fs::remove(link);
}

TEST_F(SingleInstance, MakesAMissingFolderPrivate) {
    fs::path inner = dir_ / "inner";
    EXPECT_TRUE(desktop::SingleInstance::acquire(inner, "app", {{"/bin/app"}, "/"}, {}));
    struct stat st {};
    ASSERT_EQ(stat(inner.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SingleInstanceDir, RuntimeDirElsePerUserTmp) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string keep = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(desktop::SingleInstance::default_dir("app"), fs::path("/run/user/1234"));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(desktop::SingleInstance::default_dir("app"),
              fs::path("/tmp/app-" + std::to_string(geteuid())));
    if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

}  // namespace
