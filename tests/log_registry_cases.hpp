// The cases both log registries answer alike: the back end's (`oru::log`, src/utils/log.*) and
// the window framework's (`desktop::log`, desktop/log.*). Each test suite instantiates them over
// an adapter of its registry (tests/unit/log_registry_test.cpp,
// tests/desktop/log_registry_test.cpp) with four static functions:
//
//   std::shared_ptr<spdlog::logger> logger(const std::string& target);
//   void add_sink(spdlog::sink_ptr sink);
//   void remove_sink(const spdlog::sink_ptr& sink);
//   std::string escaped(std::string_view text);
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace log_registry_cases {

struct Record {
    std::string target;
    spdlog::level::level_enum level;
    std::string text;
};

// An output that keeps what reaches it and counts its flushes.
class KeepingSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit KeepingSink(spdlog::level::level_enum level = spdlog::level::trace) {
        set_level(level);
    }
    std::vector<Record> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }
    int flushes() {
        std::lock_guard lock(mutex_);
        return flushes_;
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records_.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                            std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override { ++flushes_; }

  private:
    std::vector<Record> records_;
    int flushes_ = 0;
};

// An output of the registry `Log` for the life of the object.
template <class Log>
class Registered {
  public:
    explicit Registered(spdlog::level::level_enum level = spdlog::level::trace)
        : sink_(std::make_shared<KeepingSink>(level)) {
        Log::add_sink(sink_);
    }
    ~Registered() { Log::remove_sink(sink_); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    KeepingSink& operator*() const { return *sink_; }
    KeepingSink* operator->() const { return sink_.get(); }
    const std::shared_ptr<KeepingSink>& sink() const { return sink_; }

  private:
    std::shared_ptr<KeepingSink> sink_;
};

template <class Log>
class LogRegistry : public testing::Test {
  protected:
    // A target of this case alone: loggers live as long as the process, and each case starts
    // from loggers no earlier case has made.
    static std::string target(std::string_view name) {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        return std::string("cases::") + info->name() + "::" + std::string(name);
    }

    // The cases that count outputs need the registry to hold none but their own; another test
    // run earlier in the same process may have left one (a window's log files).
    static bool registry_is_bare() { return Log::logger(target("probe"))->sinks().empty(); }
};

TYPED_TEST_SUITE_P(LogRegistry);

TYPED_TEST_P(LogRegistry, ATargetHasOneLoggerNamedAfterIt) {
    using Log = TypeParam;
    const auto first = Log::logger(this->target("a"));
    EXPECT_EQ(Log::logger(this->target("a")), first);
    EXPECT_EQ(first->name(), this->target("a"));
    EXPECT_NE(Log::logger(this->target("b")), first);
}

// An output reaches the loggers made before it and those made after it, with each record's
// target and text as written, until it is removed; removing one output leaves the others.
TYPED_TEST_P(LogRegistry, AnOutputServesEveryLoggerUntilRemoved) {
    using Log = TypeParam;
    const auto before = Log::logger(this->target("before"));
    auto kept = std::make_unique<Registered<Log>>();
    Registered<Log> other;
    const auto after = Log::logger(this->target("after"));
    before->info("one {}", 1);
    after->error("two\n");
    const auto records = (*kept)->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].target, this->target("before"));
    EXPECT_EQ(records[0].level, spdlog::level::info);
    EXPECT_EQ(records[0].text, "one 1");
    EXPECT_EQ(records[1].target, this->target("after"));
    EXPECT_EQ(records[1].level, spdlog::level::err);
    EXPECT_EQ(records[1].text, "two\n");  // the logger writes the text as given

    const auto removed = kept->sink();
    kept.reset();
    before->info("three");
    after->info("four");
    EXPECT_EQ(removed->records().size(), 2u);
    EXPECT_EQ(other->records().size(), 4u);
}

// The same output added twice is served twice, and one removal takes it away entirely.
TYPED_TEST_P(LogRegistry, AnOutputAddedTwiceGetsEachRecordTwiceAndGoesAtOnce) {
    using Log = TypeParam;
    const auto sink = std::make_shared<KeepingSink>();
    Log::add_sink(sink);
    Log::add_sink(sink);
    const auto logger = Log::logger(this->target("twice"));
    logger->warn("x");
    Log::remove_sink(sink);
    logger->warn("y");
    const auto records = sink->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "x");
    EXPECT_EQ(records[1].text, "x");
}

// A logger passes the lowest level its outputs take (nothing without an output), so a record no
// output wants is never even formatted; each output still keeps only its own levels. Loggers
// made before and after the outputs answer alike.
TYPED_TEST_P(LogRegistry, ALoggerPassesTheLowestLevelItsOutputsTake) {
    using Log = TypeParam;
    if (!this->registry_is_bare()) GTEST_SKIP() << "an output of an earlier test is registered";
    using spdlog::level::level_enum;
    namespace level = spdlog::level;
    struct Case {
        const char* what;
        std::vector<level_enum> outputs;
        level_enum record;
        bool passes;                 // the logger's should_log
        std::vector<bool> received;  // by each output
    };
    const std::vector<Case> cases = {
        {"no output, an error", {}, level::err, false, {}},
        {"no output, a critical record", {}, level::critical, false, {}},
        {"a warn output, info", {level::warn}, level::info, false, {false}},
        {"a warn output, warn", {level::warn}, level::warn, true, {true}},
        {"a warn output, error", {level::warn}, level::err, true, {true}},
        {"warn and debug outputs, trace",
         {level::warn, level::debug},
         level::trace,
         false,
         {false, false}},
        {"warn and debug outputs, debug",
         {level::warn, level::debug},
         level::debug,
         true,
         {false, true}},
        {"warn and debug outputs, error",
         {level::warn, level::debug},
         level::err,
         true,
         {true, true}},
        {"an output that takes nothing, critical", {level::off}, level::critical, false, {false}},
        {"a trace output, trace", {level::trace}, level::trace, true, {true}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const auto early = Log::logger(this->target("early" + std::to_string(n)));
        std::vector<std::unique_ptr<Registered<Log>>> outputs;
        for (const auto l : c.outputs) outputs.push_back(std::make_unique<Registered<Log>>(l));
        const auto late = Log::logger(this->target("late" + std::to_string(n)));
        for (const auto& logger : {early, late}) {
            EXPECT_EQ(logger->should_log(c.record), c.passes) << logger->name();
            logger->log(c.record, "r");
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            EXPECT_EQ((*outputs[i])->records().size(), c.received[i] ? 2u : 0u) << "output " << i;
        }
    }
}

// Taking away the output with the lowest level raises what the loggers pass.
TYPED_TEST_P(LogRegistry, RemovingTheLowestOutputRaisesTheLevel) {
    using Log = TypeParam;
    if (!this->registry_is_bare()) GTEST_SKIP() << "an output of an earlier test is registered";
    const Registered<Log> warn(spdlog::level::warn);
    auto debug = std::make_unique<Registered<Log>>(spdlog::level::debug);
    const auto logger = Log::logger(this->target("fitted"));
    EXPECT_TRUE(logger->should_log(spdlog::level::debug));
    debug.reset();
    EXPECT_FALSE(logger->should_log(spdlog::level::info));
    EXPECT_TRUE(logger->should_log(spdlog::level::warn));
}

// A warning or worse is flushed to the outputs at once; lesser records wait.
TYPED_TEST_P(LogRegistry, AWarningFlushesTheOutputs) {
    using Log = TypeParam;
    const Registered<Log> out;
    const auto logger = Log::logger(this->target("flushed"));
    logger->info("i");
    logger->debug("d");
    EXPECT_EQ(out->flushes(), 0);
    logger->warn("w");
    EXPECT_EQ(out->flushes(), 1);
    logger->critical("c");
    EXPECT_EQ(out->flushes(), 2);
}

// A text from outside keeps to one record: control characters are written escaped, everything
// else (quotes, backslashes, UTF-8) as it is.
TYPED_TEST_P(LogRegistry, EscapedWritesControlCharactersAsEscapes) {
    using Log = TypeParam;
    struct Case {
        std::string text;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"two\nlines", "two\\nlines"},
        {"cr\rlf\r\n", "cr\\rlf\\r\\n"},
        {"a\tb", "a\\tb"},
        {"\x1b[31mred", "\\u001b[31mred"},
        {std::string("nul\0end", 7), "nul\\u0000end"},
        {"\x01\x1f", "\\u0001\\u001f"},
        {"del\x7f", "del\\u007f"},
        {" ~", " ~"},
        {"back\\slash \"quoted\" 'single'", "back\\slash \"quoted\" 'single'"},
        {"\xd9\x86\xd8\xaa\xd9\x8a\xd8\xac\xd8\xa9 caf\xc3\xa9",
         "\xd9\x86\xd8\xaa\xd9\x8a\xd8\xac\xd8\xa9 caf\xc3\xa9"},
        {"\x80\xff", "\x80\xff"},  // bytes above 0x7f are no control characters here
        {"\\n", "\\n"},            // an escape already written stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(Log::escaped(c.text), c.written) << c.text;
}

REGISTER_TYPED_TEST_SUITE_P(LogRegistry, ATargetHasOneLoggerNamedAfterIt,
                            AnOutputServesEveryLoggerUntilRemoved,
                            AnOutputAddedTwiceGetsEachRecordTwiceAndGoesAtOnce,
                            ALoggerPassesTheLowestLevelItsOutputsTake,
                            RemovingTheLowestOutputRaisesTheLevel, AWarningFlushesTheOutputs,
                            EscapedWritesControlCharactersAsEscapes);

}  // namespace log_registry_cases
