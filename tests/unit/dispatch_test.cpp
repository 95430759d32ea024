/*
 * Tests the command dispatcher on a small set of demo commands registered through the
 * DEMO_COMMANDS list. Each entry gives a function, a flag and the argument keys that are read from
 * the call's JSON object. The fixture builds a Dispatcher over these commands with an App and a
 * four-worker TaskPool. Its call helper wraps a promise in a Reply, invokes the dispatcher and
 * blocks on the future. When invoke declines the name, the helper rejects the reply itself and
 * marks the outcome as not taken. The tests cover name matching, reply encoding, refusal texts,
 * thread placement, failure logging, concurrency and the rules for settling a Reply.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "core/dispatch.hpp"
#include "log_capture.hpp"
#include "utils/panic.hpp"
#include "utils/types.hpp"

namespace demo {

struct Pair {
    std::string name;
    std::int32_t count;
};

// Set in SetUp to the test's own thread, so on_main can tell whether a command ran in place or on
// a worker.
std::thread::id g_main_thread;

std::string echo(const oru::App&, std::string text) {
    return text;
}
std::int32_t add(const oru::App&, std::int32_t a, std::int32_t b) {
    return a + b;
}
// Raises a failure that escapes the command; FailingTaskWritesOneRecordRejectsAndServingGoesOn
// expects a rejection with kCommandFailedText and exactly one log record.
void boom(const oru::App&) {
    oru::fail("the statement failed");
}
// The failure is caught inside the command, so the call still returns normally and replies "null".
void drop(const oru::App&) {
    try {
        oru::fail("a write that the command drops on purpose");
    } catch (const oru::Failure&) {
    }
}
bool on_main(const oru::App&) {
    return std::this_thread::get_id() == g_main_thread;
}
// A negative page yields nullopt, which is encoded as "null". For example, search "s", sort_by
// "name ASC" and page 3 give {"name":"s/name ASC","count":3}.
std::optional<Pair> pair(const oru::App&, std::string search, std::string sort_by,
                         std::int32_t page) {
    if (page < 0) return std::nullopt;
    return Pair{search + "/" + sort_by, page};
}
oru::Locale locale(const oru::App&, oru::Locale l) {
    return l;
}

}  // namespace demo

// Field order here is the key order in the encoded reply, as the pair case in
// RepliesAreCompactJson checks.
ORU_RECORD(demo::Pair, name, count)

#define DEMO_COMMANDS(X)                 \
    X(echo, true, text)                  \
    X(add, true, a, b)                   \
    X(boom, true)                        \
    X(drop, true)                        \
    X(on_main, false)                    \
    X(pair, true, search, sort_by, page) \
    X(locale, true, locale)

namespace demo {
// Expands to demo_commands(), which SetUp and the thread test call to get a fresh command list.
// The snake_case key sort_by is read from the JSON key "sortBy".
ORU_COMMANDS(demo_commands, DEMO_COMMANDS)
}

namespace oru {
namespace {

// taken stays true unless the dispatcher declined the name.
struct Outcome {
    bool taken = true;
    bool ok = false;
    std::string payload;
};

class DispatchTest : public ::testing::Test {
  protected:
    // The main thread id must be recorded before any call, because on_main compares against it.
    void SetUp() override {
        demo::g_main_thread = std::this_thread::get_id();
        auto commands = demo::demo_commands();
        dispatcher_ = std::make_unique<Dispatcher>(
            std::move(commands), std::make_shared<App>("/nonexistent", nullptr, nullptr),
            std::make_shared<TaskPool>(4));
    }

    // The lambda captures the local promise by reference, which is sound only because both paths
    // block on future.get() before returning. In the declined path the reply is still unsettled,
    // so rejecting it here produces the payload that NamesMatchExactly checks.
    Outcome call(const std::string& name, CallArgs args) {
        std::promise<Outcome> done;
        auto future = done.get_future();
        Call c{name, std::move(args), Reply([&](bool ok, std::string payload) {
                   done.set_value({true, ok, std::move(payload)});
               })};
        if (!dispatcher_->invoke(c)) {
            c.reply.reject(not_found_text(name));
            auto out = future.get();
            out.taken = false;
            return out;
        }
        return future.get();
    }
    // Parses the literal first, so malformed JSON fails in the test rather than in the dispatcher.
    Outcome call(const std::string& name, const char* json) {
        return call(name, Json::parse(json));
    }

    std::unique_ptr<Dispatcher> dispatcher_;
};

// Lookup is case-sensitive with no trimming or prefix match. The empty name yields "Command  not
// found", with two spaces.
TEST_F(DispatchTest, NamesMatchExactly) {
    struct Case {
        std::string name;
        bool taken;
    };
    for (const auto& c : std::vector<Case>{{"echo", true},
                                           {"Echo", false},
                                           {"echo ", false},
                                           {" echo", false},
                                           {"", false},
                                           {"ech", false},
                                           {"echoo", false},
                                           {"on_main", true}}) {
        const auto out = call(c.name, R"({"text":"x"})");
        EXPECT_EQ(out.taken, c.taken) << c.name;
        if (!c.taken) {
            EXPECT_EQ(out.payload, "Command " + c.name + " not found");
        }
    }
}

// Replies carry no whitespace, and strings keep their JSON escapes; a string containing a"b comes
// back as "a\"b".
TEST_F(DispatchTest, RepliesAreCompactJson) {
    EXPECT_EQ(call("echo", R"({"text":"a\"b"})").payload, R"("a\"b")");
    EXPECT_EQ(call("add", R"({"a":2,"b":40})").payload, "42");
    EXPECT_EQ(call("pair", R"({"search":"s","sortBy":"name ASC","page":3})").payload,
              R"({"name":"s/name ASC","count":3})");
    EXPECT_EQ(call("pair", R"({"search":"s","sortBy":"x","page":-1})").payload, "null");
    EXPECT_EQ(call("drop", "{}").payload, "null");
    EXPECT_EQ(call("locale", R"({"locale":"ar"})").payload, R"("ar")");
}

TEST_F(DispatchTest, RefusalTexts) {
    struct Case {
        std::string command;
        std::string args;
        std::string text;
    };
    // Every refusal reads "invalid args `<key>` for command `<command>`: <reason>". An array
    // payload is refused like an empty object, and 1.0 is refused even though its value is whole.
    // 2147483648 is one past the largest i32.
    const std::vector<Case> cases = {
        {"pair", R"({})",
         "invalid args `search` for command `pair`: command pair missing required key search"},
        {"pair", R"([1,2,3])",
         "invalid args `search` for command `pair`: command pair missing required key search"},
        {"pair", R"({"search":"","sortBy":"name ASC","page":"1"})",
         "invalid args `page` for command `pair`: invalid type: string \"1\", expected i32"},
        {"pair", R"({"search":"","sortBy":"name ASC","page":1.0})",
         "invalid args `page` for command `pair`: invalid type: floating point `1.0`, expected "
         "i32"},
        {"pair", R"({"search":"","sortBy":"name ASC","page":2147483648})",
         "invalid args `page` for command `pair`: invalid value: integer `2147483648`, expected "
         "i32"},
        // The first refused key in declaration order wins, whatever the others hold.
        {"pair", R"({"search":5,"page":"x"})",
         "invalid args `search` for command `pair`: invalid type: integer `5`, expected a string"},
        {"pair", R"({"search":null,"sortBy":"","page":1})",
         "invalid args `search` for command `pair`: invalid type: null, expected a string"},
        {"add", R"({"b":1})",
         "invalid args `a` for command `add`: command add missing required key a"},
        {"locale", R"({"locale":"kr"})",
         "invalid args `locale` for command `locale`: unknown variant `kr`, expected `en` or `ar`"},
    };
    for (const auto& c : cases) {
        const auto out = call(c.command, Json::parse(c.args));
        EXPECT_FALSE(out.ok) << c.args;
        EXPECT_EQ(out.payload, c.text) << c.args;
    }
}

// A bytes payload cannot supply keys, so echo is refused; drop declares no keys and runs anyway.
TEST_F(DispatchTest, BytesPayloadIsRefusedAndCommandsWithoutArgumentsRun) {
    const auto out = call("echo", Bytes{1, 2, 3});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload,
              "invalid args `text` for command `echo`: command echo expected a value for key text "
              "but the IPC call used a bytes payload");
    EXPECT_TRUE(call("drop", Bytes{}).ok);  // nothing to decode
}

TEST_F(DispatchTest, ExtraKeysAreIgnored) {
    EXPECT_EQ(call("echo", R"({"foo":1,"text":"t","zzz":[]})").payload, R"("t")");
}

// Flipping asynchronous on a copy of on_main sends it to a one-worker pool, where the thread id
// differs from the test thread and the reply is "false".
TEST_F(DispatchTest, MainThreadCommandsRunInPlaceOthersOnWorkers) {
    EXPECT_EQ(call("on_main", "{}").payload, "true");
    // The same function as a task runs elsewhere.
    auto commands = demo::demo_commands();
    auto task = std::find_if(commands.begin(), commands.end(),
                             [](const Command& c) { return c.name == "on_main"; });
    task->asynchronous = true;
    Dispatcher workers({*task}, std::make_shared<App>("/x", nullptr, nullptr),
                       std::make_shared<TaskPool>(1));
    std::promise<std::string> done;
    Call c{"on_main", Json::object(), Reply([&](bool, std::string p) { done.set_value(p); })};
    ASSERT_TRUE(workers.invoke(c));
    EXPECT_EQ(done.get_future().get(), "false");
}

TEST_F(DispatchTest, FailingTaskWritesOneRecordRejectsAndServingGoesOn) {
    install_panic_hook();
    test_support::LogCapture capture;
    const auto out = call("boom", "{}");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, kCommandFailedText);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "oru_lib::utils::panic");
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_TRUE(records[0].text.starts_with("Panic happened : panicked at "));
    EXPECT_NE(records[0].text.find("dispatch_test.cpp:"), std::string::npos);
    EXPECT_TRUE(records[0].text.ends_with(":\nthe statement failed")) << records[0].text;

    EXPECT_EQ(call("add", R"({"a":1,"b":1})").payload, "2");
    EXPECT_EQ(capture.records().size(), 1u);
}

// Fifty threads share the fixture's dispatcher, but each call owns its own promise. Call i must
// answer i+1, so replies cannot be crossed between callers.
TEST_F(DispatchTest, ConcurrentCallsAllAnswer) {
    std::vector<std::future<Outcome>> futures;
    for (int i = 0; i < 50; ++i) {
        futures.push_back(std::async(std::launch::async, [this, i] {
            return call("add", Json{{"a", i}, {"b", 1}});
        }));
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(futures[i].get().payload, std::to_string(i + 1));
}

// Destroying an unsettled Reply rejects it with kCommandFailedText. After the move, only one of
// the two objects settles, so the count is 1.
TEST(Reply, DroppedUnsettledRejectsOnce) {
    int settled = 0;
    std::string text;
    {
        Reply r([&](bool ok, std::string p) {
            ++settled;
            EXPECT_FALSE(ok);
            text = p;
        });
        Reply moved = std::move(r);
    }
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(text, kCommandFailedText);

    // The first settlement wins; the later reject is ignored.
    settled = 0;
    Reply r([&](bool, std::string) { ++settled; });
    r.resolve("1");
    r.reject("x");
    EXPECT_EQ(settled, 1);
}

// A thread started with spawn_thread also reports its failure through the installed hook.
TEST(FailureHook, ThreadsOutsideThePoolAreCovered) {
    install_panic_hook();
    test_support::LogCapture capture;
    spawn_thread([] { fail("outside"); }).join();
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].text.ends_with(":\noutside"));
}

// A failure's message may quote a text from outside: its control characters are escaped, so a
// forged line never reaches the log as a record of its own.
TEST(FailureHook, DescriptionEscapesTheMessagesControlCharacters) {
    const struct {
        std::string message;
        std::string description;
    } cases[] = {
        {"msg", "panicked at src/a.cpp:12:5:\nmsg"},
        {"", "panicked at src/a.cpp:12:5"},
        {"a\nINFO forged\r\tb", "panicked at src/a.cpp:12:5:\na\\nINFO forged\\r\\tb"},
        {"\x1b[31mred\x7f\x01", "panicked at src/a.cpp:12:5:\n\\u001b[31mred\\u007f\\u0001"},
        {"فحص \"name\" \\ é", "panicked at src/a.cpp:12:5:\nفحص \"name\" \\ é"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe_failure({"src/a.cpp", 12, 5, c.message}), c.description) << c.message;
}

// The only newline left in the record is the one placed between the location and the message.
TEST(FailureHook, AFailureIsOneRecordOfOneLine) {
    install_panic_hook();
    test_support::LogCapture capture;
    spawn_thread([] { fail("unknown command `x\nERROR forged`"); }).join();
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].text.ends_with(":\nunknown command `x\\nERROR forged`"))
        << records[0].text;
    EXPECT_EQ(std::count(records[0].text.begin(), records[0].text.end(), '\n'), 1);
}

// The debug form wraps the message in Generic("...") and escapes its inner quotes.
TEST(AppErrorForm, DebugFormQuotesTheMessage) {
    EXPECT_EQ(debug_form(AppError{""}), "Generic(\"\")");
    EXPECT_EQ(debug_form(AppError{"a \"b\""}), "Generic(\"a \\\"b\\\"\")");
}

}  // namespace
}  // namespace oru
