/*
 * Checks that each page log record becomes one framework record under the target "webview", with
 * its level taken from the record and control characters escaped, and that a malformed record
 * throws desktop::Error without adding a record.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/error.hpp"
#include "desktop/log.hpp"
#include "log_capture.hpp"

namespace {

using nlohmann::json;

TEST(PageLog, WritesOneRecordOnOneLine) {
    desktop_test::LogCapture capture;
    desktop::log::write_page_record({{"level", "warn"}, {"message", "two\nlines\x1b[31m"}});
    desktop::log::write_page_record({{"level", "error"}, {"message", "boom"}});
    auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, spdlog::level::warn);
    EXPECT_EQ(records[0].target, "webview");
    EXPECT_EQ(records[0].text, "two\\nlines\\u001b[31m");
    EXPECT_EQ(records[1].level, spdlog::level::err);

    for (const json& bad :
         {json{{"level", "loud"}, {"message", "x"}}, json{{"message", "x"}},
          json{{"level", "info"}}, json{{"level", "info"}, {"message", 1}}, json::array()}) {
        EXPECT_THROW(desktop::log::write_page_record(bad), desktop::Error) << bad;
    }
    // Still two records: none of the refused inputs logged anything before it threw.
    EXPECT_EQ(capture.records().size(), 2u);
}

}  // namespace
