/*
 * Drives the visits_list, visits_statistics and visits_finance_query commands through the
 * dispatcher on the database of a VisitsFixture. Patients, visits and tests are written with the
 * fixture's helpers. Each command's JSON reply is then checked for paging, ordering, filtering,
 * per-day counts and per-period totals. VisitListTest builds filter objects and pulls row ids out
 * of a page. FinanceTest reuses it and adds a helper that sends a batch of finance queries. Cases
 * that need a fresh set of visits delete the visits table but keep the patients.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "utils/helpers/datetime.hpp"
#include "utils/panic.hpp"
#include "visits_support.hpp"

namespace oru {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;
using std::chrono::year;

// A std::string copy of the generic failure text, compared against reply payloads.
const std::string kFailed(kCommandFailedText);

// "2024-01-01T00:MM:SS+00:00" for the n-th second of the day: opening times that sort as n.
std::string second_of_day(int n) {
    char out[48];
    // Hours wrap at 24, so the order-preserving form holds only for n below 86400. For example, n
    // = 3725 gives 01:02:05. The 25-character result fits the 48-byte buffer.
    std::snprintf(out, sizeof out, "2024-01-01T%02d:%02d:%02d+00:00", n / 3600 % 24, n / 60 % 60,
                  n % 60);
    return out;
}

class VisitListTest : public test_support::VisitsFixture {
  protected:
    Json filter(const std::string& status, const std::string& search,
                const Json& duration = nullptr) {
        // Every filter sorts by "datetime ASC".
        Json f = {{"search", search}, {"sortBy", "datetime ASC"}, {"status", status}};
        // A null duration leaves the member out altogether rather than writing null; the period
        // test sets an explicit null separately.
        if (!duration.is_null()) f["duration"] = duration;
        return f;
    }
    Json list(std::int32_t page, const Json& f) {
        return ok("visits_list", Json{{"page", page}, {"filter", f}});
    }
    static std::vector<std::string> ids(const Json& page) {
        std::vector<std::string> out;
        // Ids are taken in the order the reply lists the rows.
        for (const auto& v : page["data"]) out.push_back(v["id"]);
        return out;
    }
};

// --- the list -----------------------------------------------------------------------------

TEST_F(VisitListTest, PagesHoldTwentyRowsInOpeningOrder) {
    // The visits table is not cleared between cases, so the rows grow from 0 to 7 to 45. In every
    // case pageSize is the smaller of 20 and the total row count (7 rows give 7, none give 0),
    // whatever the asked page holds. Page 4 of 45 rows is empty but still reports pageSize 20 and
    // 3 pages.
    add_patient("p-1", "Sara Haddad");
    const struct {
        int rows;
        std::int32_t page;
        std::size_t on_page;
        int first;  // position, in opening order, of the first visit on the page
        int page_size, total_pages;
    } cases[] = {
        {0, 1, 0, 0, 0, 0},     {7, 1, 7, 0, 7, 1},    {45, 1, 20, 0, 20, 3},
        {45, 2, 20, 20, 20, 3}, {45, 3, 5, 40, 20, 3}, {45, 4, 0, 0, 20, 3},

    };
    std::vector<int> opened;  // the stored visits' opening seconds
    for (const auto& c : cases) {
        // Stored out of order, so that the rows come back sorted, not in insertion order.
        while (static_cast<int>(opened.size()) < c.rows) {
            // Since 17 and 45 share no factor, i*17 mod 45 for i from 0 to 44 hits each second 0
            // to 44 exactly once, giving distinct ids. The first seven are 0, 17, 34, 6, 23, 40,
            // 12.
            const int n = (static_cast<int>(opened.size()) * 17) % 45;
            add_visit("v-" + std::to_string(100 + n), "p-1", second_of_day(n), "Done");
            opened.push_back(n);
        }
        // second_of_day sorts as its number, so the sorted seconds are the expected opening order.
        std::vector<int> in_order = opened;
        std::sort(in_order.begin(), in_order.end());

        const auto page = list(c.page, filter("Done", ""));
        const auto got = ids(page);
        ASSERT_EQ(got.size(), c.on_page) << c.rows << " rows, page " << c.page;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // For page 3 of 45 rows, first is 40, so the five rows are the 41st to 45th seconds in
            // order.
            EXPECT_EQ(got[i], "v-" + std::to_string(100 + in_order[c.first + i]));
        }
        EXPECT_EQ(page["page"], c.page);
        EXPECT_EQ(page["pageSize"], c.page_size);
        EXPECT_EQ(page["totalPages"], c.total_pages);
        EXPECT_EQ(page["totalItems"], c.rows);
    }
}

TEST_F(VisitListTest, RowCarriesTheVisitAndItsPatientInMemberOrder) {
    add_patient("p-1", "Sara Haddad");
    // The fifth argument is the visit's price. No tests are added, so testsNames is an empty
    // array.
    add_visit("v-1", "p-1", "2024-02-03T04:05:06+00:00", "Checking", 1500);
    const auto out = call("visits_list", Json{{"page", 1}, {"filter", filter("Checking", "")}});
    ASSERT_TRUE(out.ok);
    // The whole payload is compared as text, which fixes the members and their order as well as
    // their values.
    EXPECT_EQ(
        out.payload,
        R"({"data":[{"id":"v-1","price":1500,"note":"","testsNames":[],)"
        R"("datetime":"2024-02-03T04:05:06+00:00","sentToDoctor":false,"requestedBy":"",)"
        R"("patientId":"p-1","patientName":"Sara Haddad","patientGender":"Female",)"
        R"("patientBirthDate":"1990-05-17T08:30:00+00:00","patientPhoneNumber":"0770000000"}],)"
        R"("page":1,"pageSize":1,"totalPages":1,"totalItems":1})");
}

TEST_F(VisitListTest, StatusAndSearchNarrowTheList) {
    add_patient("p-sara", "Sara Haddad");
    add_patient("p-obrien", "Liam O'Brien");
    add_patient("p-pure", "100% Pure");
    add_patient("p-ab", "A_B");
    add_patient("p-axb", "AxB");
    // The quote, percent and underscore in these names check that the search treats them as plain
    // characters.
    add_patient("p-gone", "Gone Sara", "2024-01-01T00:00:00+00:00", true);
    int n = 0;
    for (const char* p : {"p-sara", "p-obrien", "p-pure", "p-ab", "p-axb", "p-gone"}) {
        // p + 2 skips the "p-" prefix, so the ids read v-sara, v-obrien and so on. Each visit
        // takes the next second, so Done visits list in this order.
        add_visit(std::string("v-") + (p + 2), p, second_of_day(n++), "Done");
    }
    add_visit("v-open", "p-sara", second_of_day(n++), "Checking");

    using V = std::vector<std::string>;
    const struct {
        const char* status;
        const char* search;
        V listed;
    } cases[] = {
        {"Done", "", {"v-sara", "v-obrien", "v-pure", "v-ab", "v-axb", "v-gone"}},
        {"Checking", "", {"v-open"}},
        {"", "", {}},
        {"done", "", {}},
        {"Done", "sara", {"v-sara", "v-gone"}},  // ASCII letters match whatever their case
        {"Done", "'", {"v-obrien"}},
        {"Done", "O'Brien", {"v-obrien"}},
        {"Done", "%", {"v-pure"}},  // wildcards stand for themselves
        {"Done", "0% P", {"v-pure"}},
        {"Done", "A_B", {"v-ab"}},
        {"Done", "x' OR '1'='1", {}},
        {"Done", "Haddad\"; DROP TABLE \"visits\"; --", {}},
    };
    for (const auto& c : cases) {
        const auto page = list(1, filter(c.status, c.search));
        EXPECT_EQ(ids(page), c.listed) << c.status << " / " << c.search;
        EXPECT_EQ(page["totalItems"], c.listed.size()) << c.status << " / " << c.search;
    }
    // All seven visits are still present after the search texts above.
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "visits";)"), 7);
}

TEST_F(VisitListTest, PeriodBoundsAreInclusiveAndAnAbsentEndListsNothing) {
    add_patient("p-1", "Sara Haddad");
    add_visit("v-9", "p-1", "2024-05-09T23:59:59+00:00", "Done");
    add_visit("v-10a", "p-1", "2024-05-10T00:00:00+00:00", "Done");
    add_visit("v-10b", "p-1", "2024-05-10T12:00:00+00:00", "Done");
    add_visit("v-11a", "p-1", "2024-05-11T00:00:00+00:00", "Done");
    add_visit("v-11b", "p-1", "2024-05-11T00:00:01+00:00", "Done");
    // A default-constructed Json is null, used below for a bound given as null.
    const Json null;
    const std::string from = "2024-05-10T00:00:00+00:00";
    const std::string to = "2024-05-11T00:00:00+00:00";

    using V = std::vector<std::string>;
    const V all = {"v-9", "v-10a", "v-10b", "v-11a", "v-11b"};
    const struct {
        const char* what;
        Json duration;  // null: the member is left out
        V listed;
    } cases[] = {
        {"both bounds", {{"from", from}, {"to", to}}, {"v-10a", "v-10b", "v-11a"}},
        {"as an array", Json::array({from, to}), {"v-10a", "v-10b", "v-11a"}},
        {"no end", {{"from", from}, {"to", null}}, {}},
        {"no start", {{"from", null}, {"to", to}}, {"v-9", "v-10a", "v-10b", "v-11a"}},
        {"end left out", {{"from", from}}, {}},
        {"both absent", Json::object(), {}},
        {"no period", null, all},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(list(1, filter("Done", "", c.duration))), c.listed) << c.what;
    }
    auto with_null = filter("Done", "");
    // An explicit null duration behaves like the member left out and lists every Done visit.
    with_null["duration"] = nullptr;
    EXPECT_EQ(ids(list(1, with_null)), all) << "duration null";
}

TEST_F(VisitListTest, TestNamesComeBackWholeEvenWithCommas) {
    add_patient("p-1", "Sara Haddad");
    add_test("t-1", "Sodium, Potassium", 100);
    add_test("t-2", "CBC", 200);
    // Names with commas, including empty pieces between commas, must come back as single array
    // entries.
    add_test("t-3", "A,,B,", 300);
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    ASSERT_TRUE(open_visit("v-2", "p-1").ok);
    for (const char* t : {"t-1", "t-2", "t-3"}) ASSERT_TRUE(add_visit_test("v-1", t).ok);

    const auto page = list(1, filter("Checking", ""));
    ASSERT_EQ(page["data"].size(), 2u);
    std::vector<std::string> names;
    for (const auto& v : page["data"]) {
        if (v["id"] == "v-2") {
            EXPECT_EQ(v["testsNames"], Json::array());
        }
        // The names are sorted before comparing because the test does not fix the order in which a
        // visit's tests come back.
        if (v["id"] != "v-1") continue;
        for (const auto& n : v["testsNames"]) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A,,B,", "CBC", "Sodium, Potassium"}));
    // Joining a visit with its three tests must not multiply its rows.
    EXPECT_EQ(page["totalItems"], 2) << "one row per visit, however many tests";
}

TEST_F(VisitListTest, FilterIsRefusedBeforeAnythingRuns) {
    const struct {
        Json filter;
        std::string reason;
    } cases[] = {
        {{{"search", ""}, {"sortBy", "name ASC"}, {"status", "Done"}},
         "unknown variant `name ASC`, expected `datetime` or `datetime ASC`"},
        {{{"search", ""}, {"sortBy", "datetime; DROP TABLE visits"}, {"status", "Done"}},
         "unknown variant `datetime; DROP TABLE visits`, expected `datetime` or `datetime ASC`"},
        {{{"search", ""}, {"sortBy", "datetime"}}, "missing field `status`"},
        {{{"search", ""}, {"sortBy", "datetime"}, {"status", "Done"}, {"duration", {{"from", 5}}}},
         "invalid type: integer `5`, expected a string"},
        {Json::array({nullptr, "", "datetime"}),
         "invalid length 3, expected struct VisitsFilter with 4 elements"},
    };
    for (const auto& c : cases) {
        const auto out = call("visits_list", Json{{"page", 1}, {"filter", c.filter}});
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, "invalid args `filter` for command `visits_list`: " + c.reason);
    }
    const auto accepted =
        call("visits_list",
             Json{{"page", 1}, {"filter", Json::array({nullptr, "", "datetime", "Checking"})}});
    EXPECT_TRUE(accepted.ok) << accepted.payload;
}

// --- daily counts -------------------------------------------------------------------------

TEST_F(VisitListTest, DailyCountsCoverTheSevenDaysBeforeToday) {
    // The clock is pinned to 15:00 on 10 March for this scope, so the seven days run from the 3rd
    // to the 9th and today is not among them.
    clock::FixedTime at(sys_days{year{2024} / 3 / 10} + 15h);
    const auto empty = ok("visits_statistics");
    ASSERT_EQ(empty["dailyVisits"].size(), 7u);
    for (int i = 0; i < 7; ++i) {
        char date[48];
        // Day i is dated 2024-03-(3 + i) at midnight.
        std::snprintf(date, sizeof date, "2024-03-%02dT00:00:00+00:00", 3 + i);
        EXPECT_EQ(empty["dailyVisits"][i], (Json{{"date", date}, {"count", 0}}));
    }

    add_patient("p-1", "Sara Haddad");
    add_visit("eight-days-ago", "p-1", "2024-03-02T12:00:00+00:00");
    // A visit at midnight counts on the day it ends as well as the day it begins. The expected
    // counts 0,1,1,0,1,0,2 fit that: the 4th gets at-midnight, the 9th gets yesterday and
    // today-midnight. The closed visit counts on the 7th like an open one, and the 2nd and today's
    // 08:00 fall outside.
    add_visit("at-midnight", "p-1", "2024-03-05T00:00:00+00:00");  // both the 4th and the 5th
    add_visit("closed", "p-1", "2024-03-07T09:00:00+00:00", "Done");
    add_visit("yesterday", "p-1", "2024-03-09T12:00:00+00:00");
    add_visit("today-midnight", "p-1", "2024-03-10T00:00:00+00:00");  // yesterday's end
    add_visit("today", "p-1", "2024-03-10T08:00:00+00:00");

    const auto stats = ok("visits_statistics");
    std::vector<int> counts;
    for (const auto& d : stats["dailyVisits"]) counts.push_back(d["count"]);
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 0, 1, 0, 2}));
    EXPECT_EQ(stats["dailyVisits"][6]["date"], "2024-03-09T00:00:00+00:00");
}

// --- finance ------------------------------------------------------------------------------

Json period(const Json& from, const Json& to) {
    // A period object with from and to bounds, either of which may be null.
    return {{"from", from}, {"to", to}};
}

Json finance_query(const std::string& key, const Json& duration, const Json& compared) {
    // One finance query: the key to echo back, the period to total and the period to compare it
    // with.
    return {{"key", key}, {"duration", duration}, {"comparedTo", compared}};
}

const Json kMay = period("2024-05-01T00:00:00+00:00", "2024-06-01T00:00:00+00:00");
const Json kApril = period("2024-04-01T00:00:00+00:00", "2024-05-01T00:00:00+00:00");

class FinanceTest : public VisitListTest {
  protected:
    Json finance(const Json& queries) {
        // Sends a batch of queries and returns the array of answers.
        return ok("visits_finance_query", Json{{"queries", queries}});
    }
};

TEST_F(FinanceTest, EmptyDatabaseAnswersZerosAndNoIncrease) {
    // An empty batch answers an empty array.
    EXPECT_EQ(ok("visits_finance_query", Json{{"queries", Json::array()}}), Json::array());
    const auto out =
        call("visits_finance_query",
             Json{{"queries",
                   {finance_query("months", kMay, kApril), finance_query("weeks", kApril, kMay)}}});
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.payload,
              R"([{"key":"months","amount":0,"increase":null,"newPatients":0,"allVisits":0},)"
              R"({"key":"weeks","amount":0,"increase":null,"newPatients":0,"allVisits":0}])");
}

TEST_F(FinanceTest, IncreaseComparesTheTwoTotals) {
    add_patient("p-1", "Sara Haddad");
    const struct {
        std::uint32_t current, compared;
        // Every case fits the difference divided by the smaller total, times 100. For example, 150
        // against 100 gives 50/100 = 50.0 and 100 against 200 gives -100/100 = -100.0. A zero on
        // either side answers null.
        const char* increase;  // as written in the reply
    } cases[] = {
        {150, 100, "50.0"}, {100, 200, "-100.0"}, {80, 80, "0.0"},
        {0, 50, "null"},    {50, 0, "null"},      {0, 0, "null"},
    };
    for (const auto& c : cases) {
        // Clearing the visits lets each case reuse the same ids, while the patient stays.
        pool().execute(R"(DELETE FROM "visits";)");
        // Each total is made of two visits, one open and one closed.
        if (c.current > 0) {
            // Each side is split into an open and a closed visit, so the total sums both statuses.
            // allVisits is 2 whenever the current total is above zero.
            add_visit("may-a", "p-1", "2024-05-02T10:00:00+00:00", "Checking", c.current - 1);
            add_visit("may-b", "p-1", "2024-05-20T10:00:00+00:00", "Done", 1);
        }
        if (c.compared > 0) {
            add_visit("apr-a", "p-1", "2024-04-02T10:00:00+00:00", "Done", c.compared - 1);
            add_visit("apr-b", "p-1", "2024-04-20T10:00:00+00:00", "Checking", 1);
        }
        const auto out =
            call("visits_finance_query", Json{{"queries", {finance_query("m", kMay, kApril)}}});
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.payload, R"([{"key":"m","amount":)" + std::to_string(c.current) +
                                   R"(,"increase":)" + c.increase +
                                   R"(,"newPatients":0,"allVisits":)" +
                                   (c.current > 0 ? "2" : "0") + "}]")
            << c.current << " against " << c.compared;
    }
}

TEST_F(FinanceTest, OpenPeriodsHoldNothingAndFailNothing) {
    add_patient("p-1", "Sara Haddad", "2024-05-03T00:00:00+00:00");
    add_visit("v-1", "p-1", "2024-05-04T00:00:00+00:00", "Done", 300);
    const Json null;
    // A null bound in the asked period makes that period hold nothing. A null bound in the
    // compared period makes the compared total 0, so increase is null.
    const auto answers = finance(Json{
        finance_query("no end", period("2024-05-01T00:00:00+00:00", null), kApril),
        finance_query("no start", period(null, "2024-06-01T00:00:00+00:00"), kApril),
        finance_query("neither", period(null, null), kMay),
        finance_query("may", kMay, period(null, null)),
    });
    ASSERT_EQ(answers.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(answers[i]["amount"], 0) << answers[i]["key"];
        EXPECT_EQ(answers[i]["allVisits"], 0) << answers[i]["key"];
        EXPECT_EQ(answers[i]["newPatients"], 0) << answers[i]["key"];
        EXPECT_TRUE(answers[i]["increase"].is_null()) << answers[i]["key"];
    }
    // The patient created on 3 May counts as a new patient in May.
    EXPECT_EQ(answers[3], (Json{{"key", "may"},
                                {"amount", 300},
                                {"increase", nullptr},
                                {"newPatients", 1},
                                {"allVisits", 1}}));
}

TEST_F(FinanceTest, SharedBoundCountsInBothPeriodsAndDuplicateKeysAnswerInOrder) {
    const std::string bound = "2024-05-01T00:00:00+00:00";
    // v-edge sits on 1 May at midnight, which ends April and starts May, so it counts in both.
    add_patient("p-edge", "Edge", bound);
    add_patient("p-gone", "Gone", "2024-05-15T00:00:00+00:00", true);
    add_visit("v-edge", "p-edge", bound, "Done", 40);
    add_visit("v-may", "p-edge", "2024-05-20T00:00:00+00:00", "Checking", 60);
    add_visit("v-apr", "p-edge", "2024-04-20T00:00:00+00:00", "Done", 10);

    const auto answers =
        finance(Json{finance_query("same", kApril, kMay), finance_query("same", kMay, kApril)});
    ASSERT_EQ(answers.size(), 2u);
    // April holds 10 + 40 = 50 and one new patient. May holds 40 + 60 = 100 and both patients.
    // Increase is -50/50 = -100.0 one way and 50/50 = 100.0 the other. Equal keys are answered
    // separately, in query order.
    EXPECT_EQ(answers[0], (Json{{"key", "same"},
                                {"amount", 50},
                                {"increase", -100.0},
                                {"newPatients", 1},
                                {"allVisits", 2}}));
    EXPECT_EQ(answers[1], (Json{{"key", "same"},
                                {"amount", 100},
                                {"increase", 100.0},
                                {"newPatients", 2},
                                {"allVisits", 2}}));
}

// Periods that come again within one call (a period compared with itself, a year compared
// with the one before it, periods sharing only a start or an end) answer what each query asked
// alone answers.
TEST_F(FinanceTest, PeriodsAskedAgainInOneCallAnswerAsAskedAlone) {
    add_patient("p-1", "Sara Haddad", "2024-04-15T00:00:00+00:00");
    add_visit("v-apr", "p-1", "2024-04-20T00:00:00+00:00", "Done", 10);
    add_visit("v-may", "p-1", "2024-05-20T00:00:00+00:00", "Done", 30);
    add_visit("v-jun", "p-1", "2024-06-20T00:00:00+00:00", "Checking", 70);
    const Json april_to_june = period("2024-04-01T00:00:00+00:00", "2024-07-01T00:00:00+00:00");
    const Json april_to_may_end = period("2024-04-01T00:00:00+00:00", "2024-06-01T00:00:00+00:00");
    const Json may_to_june = period("2024-05-01T00:00:00+00:00", "2024-07-01T00:00:00+00:00");
    const Json null;
    const Json queries = Json{
        finance_query("itself", april_to_june, april_to_june),
        finance_query("may", kMay, kApril),
        finance_query("april", kApril, kMay),
        finance_query("same start", april_to_may_end, april_to_june),
        finance_query("same end", may_to_june, april_to_june),
        finance_query("open", period(null, null), kMay),
        finance_query("open compared", kMay, period(null, null)),
        finance_query("itself again", april_to_june, april_to_june),
    };
    const auto together = finance(queries);
    ASSERT_EQ(together.size(), queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        // Each answer in the batch must equal the answer to the same query sent alone.
        EXPECT_EQ(together[i], finance(Json{queries[i]})[0]) << queries[i]["key"];
    }
    // April to June holds 10 + 30 + 70 = 110, and compared with itself the increase is 0.0.
    EXPECT_EQ(together[0]["amount"], 110);
    EXPECT_EQ(together[0]["increase"], 0.0);
    EXPECT_EQ(together[3]["amount"], 40);
    // The period sharing only the start holds 10 + 30 = 40, and the period sharing only the end
    // holds 30 + 70 = 100.
    EXPECT_EQ(together[4]["amount"], 100);
}

// Prices written into the file by other means than the commands (which refuse a price below
// zero) are summed as signed numbers and answered as they are.
TEST_F(FinanceTest, StoredNegativePricesGiveSignedTotals) {
    add_patient("p-1", "Sara Haddad");
    const struct {
        const char* what;
        std::vector<std::int64_t> may, april;
        const char* amount;    // as written in the reply
        const char* increase;  // as written in the reply
    } cases[] = {
        {"one negative visit", {-10}, {}, "-10", "null"},
        {"negative and positive", {100, -30}, {50}, "70", "40.0"},
        {"negative against positive", {-10}, {100}, "-10", "null"},
        {"positive against negative", {150}, {-10}, "150", "null"},
        {"above an unsigned 32-bit figure", {2147483647, 2147483647, 2}, {}, "4294967296", "null"},
        {"below a signed 32-bit figure", {-2147483648LL, -2147483648LL}, {}, "-4294967296", "null"},
        {"64-bit stored prices",
         {4611686018427387904LL, -4611686018427387904LL, -7},
         {},
         "-7",
         "null"},
    };
    for (const auto& c : cases) {
        pool().execute(R"(DELETE FROM "visits";)");
        int n = 0;
        const auto store = [&](const std::vector<std::int64_t>& prices, const char* datetime) {
            for (const auto price : prices) {
                // n is shared by both calls within a case, so the April ids continue after the May
                // ones.
                const auto id = "v-" + std::to_string(n++);
                add_visit(id, "p-1", datetime, "Done");
                // The price is written straight into the file after the visit is added, bound as a
                // 64-bit parameter.
                pool().execute(R"(UPDATE "visits" SET "price" = ? WHERE "id" = ?;)",
                               db::params(price, id));
            }
        };
        store(c.may, "2024-05-10T00:00:00+00:00");
        store(c.april, "2024-04-10T00:00:00+00:00");
        const auto out =
            call("visits_finance_query", Json{{"queries", {finance_query("m", kMay, kApril)}}});
        ASSERT_TRUE(out.ok) << c.what << ": " << out.payload;
        EXPECT_EQ(out.payload, R"([{"key":"m","amount":)" + std::string(c.amount) +
                                   R"(,"increase":)" + c.increase +
                                   R"(,"newPatients":0,"allVisits":)" +
                                   std::to_string(c.may.size()) + "}]")
            << c.what;
    }
}

TEST_F(FinanceTest, TotalBeyondASignedSixtyFourBitSumFailsTheCall) {
    install_panic_hook();
    add_patient("p-1", "Sara Haddad");
    add_visit("v-a", "p-1", "2024-05-10T00:00:00+00:00", "Done");
    add_visit("v-b", "p-1", "2024-05-10T00:00:00+00:00", "Done", 1);
    // The largest signed 64-bit value plus the other visit's 1 does not fit the sum, and the call
    // fails with the generic text.
    pool().execute(R"(UPDATE "visits" SET "price" = 9223372036854775807 WHERE "id" = 'v-a';)");
    const auto out =
        call("visits_finance_query", Json{{"queries", {finance_query("m", kMay, kApril)}}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, kFailed);
}

TEST_F(FinanceTest, QueryWithoutComparedPeriodIsRefused) {
    const auto out =
        call("visits_finance_query", Json{{"queries", {{{"key", "m"}, {"duration", kMay}}}}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload,
              "invalid args `queries` for command `visits_finance_query`: missing field "
              "`comparedTo`");
}

// Periods are compared with the stored date-times as texts, so a bound is taken only in that
// same form; any other text would be compared character by character and answer a wrong list.
// It is refused under the argument that holds the period, whole and escaped, before anything
// runs. An empty bound keeps its meaning.
TEST_F(FinanceTest, PeriodBoundsNotInTheStoredFormAreRefused) {
    add_patient("p-1", "Sara Haddad", "2024-05-03T00:00:00+00:00");
    add_visit("v-1", "p-1", "2024-05-10T12:00:00+00:00", "Done", 300);
    const std::string from = "2024-05-01T00:00:00+00:00";
    const std::string to = "2024-06-01T00:00:00+00:00";
    const struct {
        std::string text;
        std::string shown;  // as the refusal quotes it
    } bad[] = {
        {"yesterday", R"("yesterday")"},
        {"10000-01-01T00:00:00Z", R"("10000-01-01T00:00:00Z")"},
        {"10000-01-01T00:00:00+00:00", R"("10000-01-01T00:00:00+00:00")"},
        {"2024-05-31T00:00:00Z", R"("2024-05-31T00:00:00Z")"},
        {"2024-05-31T03:00:00+03:00", R"("2024-05-31T03:00:00+03:00")"},
        {"2024-05-31T00:00:00-00:00", R"("2024-05-31T00:00:00-00:00")"},
        {"2024-05-31T00:00:00.500+00:00", R"("2024-05-31T00:00:00.500+00:00")"},
        {"2024-05-31 00:00:00+00:00", R"("2024-05-31 00:00:00+00:00")"},
        {"2024-05-31t00:00:00+00:00", R"("2024-05-31t00:00:00+00:00")"},
        {"2024-05-31", R"("2024-05-31")"},
        {"2024-02-30T00:00:00+00:00", R"("2024-02-30T00:00:00+00:00")"},
        {"2024-05-31T24:00:00+00:00", R"("2024-05-31T24:00:00+00:00")"},
        {"2024-06-30T23:59:60+00:00", R"("2024-06-30T23:59:60+00:00")"},
        {" 2024-05-31T00:00:00+00:00", R"(" 2024-05-31T00:00:00+00:00")"},
        {std::string("2024-05-31T00:00:00+00:00\0x", 27), R"("2024-05-31T00:00:00+00:00\0x")"},
        {std::string("\0", 1), R"("\0")"},
        {"2024-05-31T00:00:00+00:00\"\n", R"("2024-05-31T00:00:00+00:00\"\n")"},
    };
    const Json may = period(from, to);
    for (const auto& c : bad) {
        // Each bad text is refused as either bound, in visits_list and in either period of a
        // finance query. A valid query ahead of it in the same batch does not save the call.
        const std::string reason = "invalid value: string " + c.shown +
                                   ", expected a date-time of the form YYYY-MM-DDTHH:MM:SS+00:00";
        for (const Json& bounds : {period(c.text, to), period(from, c.text)}) {
            const auto listed =
                call("visits_list", Json{{"page", 1}, {"filter", filter("Done", "", bounds)}});
            EXPECT_FALSE(listed.ok) << c.shown;
            EXPECT_EQ(listed.payload, "invalid args `filter` for command `visits_list`: " + reason);
            // In either period of any query, after a query that would answer.
            for (const Json& query :
                 {finance_query("m", bounds, may), finance_query("m", may, bounds)}) {
                const auto asked =
                    call("visits_finance_query",
                         Json{{"queries", {finance_query("fine", may, may), query}}});
                EXPECT_FALSE(asked.ok) << c.shown;
                EXPECT_EQ(asked.payload,
                          "invalid args `queries` for command `visits_finance_query`: " + reason);
            }
        }
    }

    // The stored form answers; an empty start means no lower bound, an empty end holds nothing.
    using V = std::vector<std::string>;
    EXPECT_EQ(ids(list(1, filter("Done", "", may))), V{"v-1"});
    EXPECT_EQ(ids(list(1, filter("Done", "", period("", to)))), V{"v-1"});
    // An empty start means no lower bound and lists v-1; an empty end lists nothing.
    EXPECT_EQ(ids(list(1, filter("Done", "", period(from, "")))), V{});
    const auto answers = finance(Json{finance_query("may", may, may),
                                      finance_query("empty start", period("", to), may),
                                      finance_query("empty end", period(from, ""), may)});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0]["amount"], 300);
    EXPECT_EQ(answers[1]["amount"], 300);
    // With no lower bound, the patient created on 3 May still counts as new.
    EXPECT_EQ(answers[1]["newPatients"], 1);
    EXPECT_EQ(answers[2]["amount"], 0);
    EXPECT_EQ(answers[2]["newPatients"], 0);
}

}  // namespace
}  // namespace oru
