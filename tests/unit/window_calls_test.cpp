// Calls from the window reach the dispatcher through the host's handler, which lets a command
// read only a file the user picked in the open dialog; the console keeps taking any path.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "app_fixture.hpp"
#include "desktop/call.hpp"
#include "desktop/file_access.hpp"
#include "lib.hpp"

namespace oru {
namespace {

class WindowCalls : public test_support::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        source_ = dir_.path() / "picked";
        std::filesystem::create_directories(source_);
        for (const char* name : {"header.png", "other.png"})
            std::ofstream(source_ / name, std::ios::binary) << "\x89PNG data";
    }

    // Answers what the page would get; `taken` false when the handler left the call alone.
    test_support::Outcome window_call(const std::string& name, const Json& args) {
        auto done = std::make_shared<std::promise<test_support::Outcome>>();
        auto future = done->get_future();
        desktop::Call call;
        call.name = name;
        call.window = "main";
        call.args = args;
        call.respond = desktop::Responder(name, [done](desktop::Reply r) {
            done->set_value({true, r.kind != desktop::Reply::Kind::Error, r.text});
        });
        if (!dispatch_window_call(*dispatcher_, picked_, call)) return {false, false, ""};
        return future.get();
    }

    std::string template_path() {
        return text("SELECT template_path AS v FROM print_paper_settings LIMIT 1");
    }

    desktop::PickedPaths picked_;
    std::filesystem::path source_;
};

TEST_F(WindowCalls, UploadTakesOnlyAFilePickedInTheOpenDialog) {
    picked_.add(source_ / "header.png");

    const std::string before = template_path();
    for (const auto& path : {source_ / "other.png", source_ / "." / "other.png", source_,
                             std::filesystem::path("/etc/passwd")}) {
        SCOPED_TRACE(path);
        auto out = window_call("upload_template", Json{{"path", path.string()}});
        ASSERT_TRUE(out.taken);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload,
                  "invalid args `path` for command `upload_template`: the file was not picked in "
                  "the open dialog");
    }
    EXPECT_EQ(template_path(), before);

    // The picked file, in any spelling of it, is taken.
    auto out = window_call("upload_template",
                           Json{{"path", (source_ / ".." / "picked" / "header.png").string()}});
    EXPECT_TRUE(out.ok) << out.payload;
    EXPECT_NE(template_path(), before);
}

TEST_F(WindowCalls, OtherCallsPassAsTheyAre) {
    // A mistyped path is the command's own argument error.
    auto mistyped = window_call("upload_template", Json{{"path", 3}});
    EXPECT_FALSE(mistyped.ok);
    EXPECT_NE(mistyped.payload.find("invalid args `path` for command `upload_template`: invalid"),
              std::string::npos)
        << mistyped.payload;
    EXPECT_TRUE(window_call("get_print_paper_settings", Json::object()).ok);
    EXPECT_FALSE(window_call("no_such_command", Json::object()).taken);
}

TEST_F(WindowCalls, TheConsoleTakesAPathWithoutADialog) {
    // The dispatcher itself, as the console uses it, has no picked set.
    auto out = call("upload_template", Json{{"path", (source_ / "other.png").string()}});
    EXPECT_TRUE(out.ok) << out.payload;
}

}  // namespace
}  // namespace oru
