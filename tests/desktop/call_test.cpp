/*
 * Checks Responder, a handle for answering one call: the first resolve or reject hands a Reply to
 * the callback and returns true, and later ones return false. Copies share that one state, and
 * dropping the last unsettled copy rejects with a fixed message. Also checks that Call carries
 * either JSON or bytes as its argument.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "desktop/call.hpp"

namespace {

using desktop::Reply;
using desktop::Responder;

struct Recorder {
    std::vector<Reply> replies;
    // The callback captures this, so the Recorder must outlive each responder it makes.
    Responder responder(const std::string& name = "cmd") {
        return Responder(name, [this](Reply r) { replies.push_back(std::move(r)); });
    }
};

TEST(Responder, FirstSettleWinsAndLaterOnesAreIgnored) {
    Recorder rec;
    auto r = rec.responder();
    EXPECT_FALSE(r.settled());
    EXPECT_TRUE(r.resolve_json(R"({"a":1})"));
    EXPECT_TRUE(r.settled());
    EXPECT_FALSE(r.reject("late"));
    EXPECT_FALSE(r.resolve_bytes({1, 2}));
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0].kind, Reply::Kind::Json);
    EXPECT_EQ(rec.replies[0].text, R"({"a":1})");
}

TEST(Responder, CopiesShareOneCall) {
    Recorder rec;
    auto a = rec.responder();
    Responder b = a;
    EXPECT_TRUE(b.reject("no"));
    EXPECT_TRUE(a.settled());
    EXPECT_FALSE(a.resolve_json("1"));
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0].kind, Reply::Kind::Error);
}

TEST(Responder, DroppedUnsettledRejectsOnceWhenTheLastCopyGoes) {
    Recorder rec;
    {
        auto a = rec.responder("items_list");
        Responder b = a;
        { Responder c = std::move(a); }
        EXPECT_TRUE(rec.replies.empty());
    }
    // The reply comes only when b, the last copy, leaves scope.
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0].kind, Reply::Kind::Error);
    EXPECT_EQ(rec.replies[0].text, "items_list was dropped without an answer");

    Recorder settled;
    { settled.responder().resolve_json("null"); }
    EXPECT_EQ(settled.replies.size(), 1u);  // no second answer on drop
}

TEST(Responder, ConcurrentSettlesDeliverExactlyOnce) {
    std::atomic<int> delivered{0};
    Responder r("cmd", [&](Reply) { delivered++; });
    std::vector<std::thread> threads;
    std::atomic<int> wins{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Four threads resolve and four reject; whichever settles first is the only one
            // delivered and the only true return.
            if (i % 2 ? r.resolve_json("1") : r.reject("x")) wins++;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_EQ(wins.load(), 1);
}

TEST(Responder, ValuesAreWrittenCompactly) {
    Recorder rec;
    rec.responder().resolve_value(nlohmann::json{{"greeting", "héllo"}, {"n", 1}});
    // Compact output with no spaces; the non-ASCII character stays as its UTF-8 bytes.
    EXPECT_EQ(rec.replies.at(0).text, R"({"greeting":"héllo","n":1})");
}

TEST(Call, ArgumentsAreJsonOrBytes) {
    desktop::Call json_call{"x", "main", nlohmann::json{{"a", 1}}, {}};
    EXPECT_EQ(json_call.json().at("a"), 1);
    // A JSON call has no bytes, and a bytes call answers json() with null.
    EXPECT_EQ(json_call.bytes(), nullptr);
    desktop::Call bytes_call{"x", "main", desktop::Bytes{1, 2, 3}, {}};
    ASSERT_NE(bytes_call.bytes(), nullptr);
    EXPECT_EQ(bytes_call.bytes()->size(), 3u);
    EXPECT_TRUE(bytes_call.json().is_null());
}

}  // namespace
