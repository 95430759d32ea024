/*
 * These tests run the patient commands through the fixture's call: create, update, retrieve,
 * delete, list and statistics. They check the exact JSON answers, the refusal of bad birth dates
 * and enumerated values, the argument error texts, search and paging, statistics under a pinned
 * clock, and creates racing for one id. PatientsTest wraps each command and counts table rows
 * straight from the pool, which includes deleted patients. PatientsSearchTest and
 * PatientsStatisticsTest add seeded rows or a fixed "now". clock::FixedTime sets the time the
 * commands read while it lives, and that time becomes createdAt.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.hpp"
#include "log_capture.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/panic.hpp"

namespace oru {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;
using std::chrono::year;

// The fixed payload a failed command answers with, compared when a birth date is refused.
const std::string kFailed(kCommandFailedText);

// A complete, valid `data` argument; `changes` replaces members.
Json patient_data(const std::string& id, const std::string& name, const Json& changes = {}) {
    // The members are listed in the order the array form of data expects (see
    // DataIsReadByMemberNameOrAsAnArrayInMemberOrder).
    Json data = {{"id", id},
                 {"name", name},
                 {"gender", "Female"},
                 {"birthDate", "1990-05-17T08:30:00+00:00"},
                 {"address", "12 River Street"},
                 {"phoneNumber", "0770000000"},
                 {"maritalStatus", "Single"},
                 {"job", "Teacher"},
                 {"bloodType", "A+"},
                 {"isSmoker", "No"},
                 {"isAlcoholic", "NotSpecified"}};
    // The default {} is a null Json, not an object, so without changes the record is returned as
    // built. update overwrites members that exist and adds any that do not.
    if (changes.is_object()) data.update(changes);
    return data;
}

class PatientsTest : public test_support::AppFixture {
  protected:
    // Both wrap the record under a "data" member and return the whole Outcome, so tests can check
    // refusals as well as successes.
    test_support::Outcome create(const Json& data) {
        return call("patients_create", Json{{"data", data}});
    }
    test_support::Outcome update(const Json& data) {
        return call("patients_update", Json{{"data", data}});
    }
    Json retrieve(const std::string& id) { return ok("patients_retrieve", Json{{"id", id}}); }
    Json list(const std::string& search, std::int32_t page = 1) {
        return ok("patients_list",
                  Json{{"search", search}, {"sortBy", "name ASC"}, {"page", page}});
    }
    // Counts every row in the table directly, so soft-deleted patients are included and nothing
    // goes through the commands.
    std::int64_t rows() {
        std::int64_t n = 0;
        pool().query_first(R"(SELECT COUNT(*) AS n FROM "patients";)", {},
                           [&](const db::Row& r) { n = r.integer("n"); });
        return n;
    }
    // Gives the name of each entry in page["data"], in the order the page lists them.
    static std::vector<std::string> names(const Json& page) {
        std::vector<std::string> out;
        for (const auto& p : page["data"]) out.push_back(p["name"]);
        return out;
    }
};

TEST_F(PatientsTest, CreatedPatientReadsBackWholeInMemberOrder) {
    // The clock stands at 10:20:30.999, yet createdAt reads back 10:20:30. The fraction is
    // dropped, not rounded up to :31.
    clock::FixedTime at(sys_days{year{2024} / 3 / 15} + 10h + 20min + 30s + 999ms);
    ASSERT_EQ(create(patient_data("p-1", "Sara Haddad")).payload, "null");

    // The arguments are sent as raw text and the payload is compared as exact text, which fixes
    // both member order and formatting.
    const auto got = call("patients_retrieve", R"({"id":"p-1"})");
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.payload, R"({"id":"p-1","name":"Sara Haddad","gender":"Female",)"
                           R"("birthDate":"1990-05-17T08:30:00+00:00","address":"12 River Street",)"
                           R"("phoneNumber":"0770000000","maritalStatus":"Single","job":"Teacher",)"
                           R"("bloodType":"A+","isSmoker":"No","isAlcoholic":"NotSpecified",)"
                           R"("isDeleted":false,"createdAt":"2024-03-15T10:20:30+00:00"})");
}

TEST_F(PatientsTest, RetrieveOfAnUnknownIdAnswersNull) {
    EXPECT_TRUE(retrieve("nobody").is_null());
}

TEST_F(PatientsTest, BirthDateIsStoredAsTheSameInstantInUtc) {
    // Each case is one instant: the fraction is dropped, and offsets are moved to UTC. For
    // example, 22:00 at -05:30 plus 5 h 30 min is 27:30, which is 03:30 on the next day. A space
    // in place of T and a lower-case z are accepted.
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"1990-05-17T08:30:00+00:00", "1990-05-17T08:30:00+00:00"},
        {"1990-05-17T08:30:00.123456Z", "1990-05-17T08:30:00+00:00"},
        {"1990-05-17T11:30:00+03:00", "1990-05-17T08:30:00+00:00"},
        {"1990-05-17T22:00:00-05:30", "1990-05-18T03:30:00+00:00"},
        {"1990-05-17 08:30:00z", "1990-05-17T08:30:00+00:00"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "p-" + std::to_string(n++);
        ASSERT_TRUE(create(patient_data(id, "X", {{"birthDate", c.given}})).ok) << c.given;
        EXPECT_EQ(retrieve(id)["birthDate"], c.stored) << c.given;
    }
}

TEST_F(PatientsTest, BirthDateThatIsNoRfc3339DateTimeWritesNothing) {
    install_panic_hook();
    ASSERT_TRUE(create(patient_data("kept", "Kept")).ok);
    // In order, these are a date alone, a time with no offset, another format, an offset without a
    // colon, 30 February, trailing text, and an empty string.
    for (const char* given :
         {"1990-05-17", "1990-05-17T08:30:00", "17/05/1990 08:30", "1990-05-17T08:30:00+0300",
          "1990-02-30T08:30:00Z", "1990-05-17T08:30:00Z tail", ""}) {
        // A fresh capture for each value, so only the logs of that value's two calls are searched.
        test_support::LogCapture capture;
        const auto created = create(patient_data("new", "New", {{"birthDate", given}}));
        EXPECT_FALSE(created.ok) << given;
        EXPECT_EQ(created.payload, kFailed);
        const auto updated = update(patient_data("kept", "Renamed", {{"birthDate", given}}));
        EXPECT_FALSE(updated.ok) << given;
        // The failure is logged, but never with the text that was sent.
        for (const auto& r : capture.records()) {
            // The empty string is skipped because find("") matches at position 0 of any text.
            if (*given != '\0') {
                EXPECT_EQ(r.text.find(given), std::string::npos) << r.text;
            }
        }
    }
    // None of the refused creates added a row, and none of the refused updates renamed "kept".
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(retrieve("kept")["name"], "Kept");
}

// Values are matched with case: "male" and "single" are refused next to "Male" and "Single".
TEST_F(PatientsTest, EnumeratedColumnsTakeOnlyTheirValues) {
    const struct {
        const char* member;
        std::vector<std::string> allowed;
        std::vector<std::string> refused;
    } columns[] = {
        {"gender", {"Male", "Female"}, {"male", "Other", ""}},
        {"maritalStatus", {"Single", "Married", "NotSpecified"}, {"single", "Divorced"}},
        {"isSmoker", {"Yes", "No", "NotSpecified"}, {"yes", "Sometimes"}},
        {"isAlcoholic", {"Yes", "No", "NotSpecified"}, {"no", "Unknown"}},
    };
    int n = 0;
    for (const auto& col : columns) {
        for (const auto& value : col.allowed) {
            const std::string id = "ok-" + std::to_string(n++);
            // n counts across all columns and both lists, so "ok-0" is always the first patient
            // created: gender Male, name X.
            ASSERT_TRUE(create(patient_data(id, "X", {{col.member, value}})).ok)
                << col.member << "=" << value;
            EXPECT_EQ(retrieve(id)[col.member], value);
        }
        for (const auto& value : col.refused) {
            const std::string id = "bad-" + std::to_string(n++);
            const auto out = create(patient_data(id, "X", {{col.member, value}}));
            EXPECT_FALSE(out.ok) << col.member << "=" << value;
            EXPECT_TRUE(retrieve(id).is_null());
            // An update with the refused value leaves the row as it was.
            EXPECT_FALSE(update(patient_data("ok-0", "Changed", {{col.member, value}})).ok);
            EXPECT_EQ(retrieve("ok-0")["name"], "X");
        }
    }
    // Blood type has no fixed set.
    ASSERT_TRUE(create(patient_data("blood", "X", {{"bloodType", "Bombay"}})).ok);
    // Any text is stored as the blood type.
    EXPECT_EQ(retrieve("blood")["bloodType"], "Bombay");
}

TEST_F(PatientsTest, DataIsReadByMemberNameOrAsAnArrayInMemberOrder) {
    // An eleven-element array is read positionally in patient_data's member order: id, name,
    // gender, birthDate, address, phoneNumber, maritalStatus, job, bloodType, isSmoker,
    // isAlcoholic.
    ASSERT_TRUE(call("patients_create",
                     R"({"data":["arr","Array Form","Male","2000-01-01T00:00:00Z","","",)"
                     R"("Married","","","Yes","No"]})")
                    .ok);
    const auto stored = retrieve("arr");
    EXPECT_EQ(stored["name"], "Array Form");
    EXPECT_EQ(stored["maritalStatus"], "Married");
    EXPECT_EQ(stored["isSmoker"], "Yes");
    EXPECT_EQ(stored["isAlcoholic"], "No");

    // A member the record does not have is ignored: it does not delete the patient.
    auto extra = patient_data("extra", "Extra");
    // isDeleted is not part of the create record, so setting it true still stores a patient that
    // is not deleted.
    extra["isDeleted"] = true;
    ASSERT_TRUE(create(extra).ok);
    EXPECT_EQ(retrieve("extra")["isDeleted"], false);

    // Every argument error answers with this prefix, naming the argument and the command, followed
    // by the reason text.
    const std::string prefix = "invalid args `data` for command `patients_create`: ";
    auto without_blood = patient_data("x", "X");
    without_blood.erase("bloodType");
    const struct {
        Json data;
        std::string reason;
    } refused[] = {
        {without_blood, "missing field `bloodType`"},
        {patient_data("x", "X", {{"phoneNumber", 770}}),
         "invalid type: integer `770`, expected a string"},
        {Json::array({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
         "invalid length 10, expected struct PatientsCreateOrUpdate with 11 elements"},
        {"x", "invalid type: string \"x\", expected struct PatientsCreateOrUpdate"},
    };
    // Each refused payload is compared whole, so the exact reason wording is part of what is
    // tested.
    for (const auto& c : refused) {
        const auto out = create(c.data);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, prefix + c.reason);
    }
    // None of the refused records, all of them with id "x" or no id at all, was stored.
    EXPECT_TRUE(retrieve("x").is_null());
}

// Creating an id that already exists, here even a deleted one, answers null without checking the
// record and writes nothing.
TEST_F(PatientsTest, AnExistingIdWritesNothingWhateverTheRecordHolds) {
    ASSERT_TRUE(create(patient_data("p-1", "Original")).ok);
    ASSERT_TRUE(call("patients_delete", R"({"id":"p-1"})").ok);

    // Not even the birth date is looked at, nor the enumerated values.
    const auto again =
        create(patient_data("p-1", "Other", {{"birthDate", "not a date"}, {"gender", "x"}}));
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.payload, "null");

    const auto stored = retrieve("p-1");
    EXPECT_EQ(stored["name"], "Original");
    // The row keeps its original name and stays deleted, and no second row appears.
    EXPECT_EQ(stored["isDeleted"], true);
    EXPECT_EQ(rows(), 1);
}

TEST_F(PatientsTest, UpdateReplacesTheDetailsButNotCreationOrDeletion) {
    {
        // The clock is pinned only for the two creates. The update below runs at the real time, so
        // an unchanged createdAt shows the update does not touch it.
        clock::FixedTime at(sys_days{year{2024} / 1 / 2} + 9h);
        ASSERT_TRUE(create(patient_data("p-1", "Before")).ok);
        ASSERT_TRUE(create(patient_data("gone", "Gone")).ok);
    }
    ASSERT_TRUE(call("patients_delete", R"({"id":"gone"})").ok);

    const Json changed = {{"gender", "Male"},           {"birthDate", "1985-12-01T23:15:00+01:00"},
                          {"address", "New Road 4"},    {"phoneNumber", "0711111111"},
                          {"maritalStatus", "Married"}, {"job", ""},
                          {"bloodType", "O-"},          {"isSmoker", "Yes"},
                          {"isAlcoholic", "No"}};
    // The birth date 23:15 at +01:00 is stored as 22:15 UTC, as the expected text below shows.
    ASSERT_EQ(update(patient_data("p-1", "After", changed)).payload, "null");

    EXPECT_EQ(call("patients_retrieve", R"({"id":"p-1"})").payload,
              R"({"id":"p-1","name":"After","gender":"Male",)"
              R"("birthDate":"1985-12-01T22:15:00+00:00","address":"New Road 4",)"
              R"("phoneNumber":"0711111111","maritalStatus":"Married","job":"",)"
              R"("bloodType":"O-","isSmoker":"Yes","isAlcoholic":"No",)"
              R"("isDeleted":false,"createdAt":"2024-01-02T09:00:00+00:00"})");

    // Updating a deleted patient changes its details but leaves it deleted.
    ASSERT_TRUE(update(patient_data("gone", "Still gone")).ok);
    EXPECT_EQ(retrieve("gone")["name"], "Still gone");
    EXPECT_EQ(retrieve("gone")["isDeleted"], true);

    // An unknown id answers null and inserts nothing: the count stays at the two created rows.
    EXPECT_EQ(update(patient_data("unknown", "Nobody")).payload, "null");
    EXPECT_EQ(rows(), 2);
}

TEST_F(PatientsTest, DeletedPatientLeavesTheListsButNotTheRegister) {
    ASSERT_TRUE(create(patient_data("a", "Amal")).ok);
    ASSERT_TRUE(create(patient_data("b", "Basim")).ok);

    // Deleting the same patient twice answers null both times.
    for (int i = 0; i < 2; ++i) {
        const auto out = call("patients_delete", R"({"id":"b"})");
        EXPECT_TRUE(out.ok);
        EXPECT_EQ(out.payload, "null");
    }
    // An unknown id is not an error either.
    EXPECT_EQ(call("patients_delete", R"({"id":"unknown"})").payload, "null");

    EXPECT_EQ(retrieve("b")["isDeleted"], true);
    EXPECT_EQ(retrieve("b")["name"], "Basim");
    // Listing leaves the deleted patient out, with or without a search that matches its name.
    // Statistics still counts it in allPatients.
    const auto page = list("");
    EXPECT_EQ(names(page), std::vector<std::string>{"Amal"});
    EXPECT_EQ(page["totalItems"], 1);
    EXPECT_EQ(list("Bas")["totalItems"], 0);
    EXPECT_EQ(ok("patients_statistics")["allPatients"], 2);
}

// Six patients with chosen names and phone numbers. Patient 6 is then deleted, so it may match
// searches but never be listed.
class PatientsSearchTest : public PatientsTest {
  protected:
    void SetUp() override {
        PatientsTest::SetUp();
        const struct {
            const char* id;
            const char* name;
            const char* phone;
        } seed[] = {
            {"1", "Sara O'Neil", "0770123456"}, {"2", "Ali 123", "0999"}, {"3", "Omar", "0555123"},
            {"4", "Huda", "1234567"},           {"5", "mona", ""},        {"6", "Zed 123", "123"},
        };
        // The phone number is overridden per patient, and "mona" gets an empty one.
        for (const auto& s : seed) {
            ASSERT_TRUE(create(patient_data(s.id, s.name, {{"phoneNumber", s.phone}})).ok);
        }
        ASSERT_TRUE(call("patients_delete", R"({"id":"6"})").ok);
    }
};

// Ali 123 matches by name and Huda by a phone starting with 123. Omar and Sara have 123 later in
// their phones, and Zed is deleted. MONA finds mona, so name matching ignores case. "%" and "_li"
// find nothing, even though as LIKE patterns they would match, so they are matched as plain text.
// The quote text finds nothing and the table survives.
TEST_F(PatientsSearchTest, SearchMatchesNameAnywhereAndPhoneAtItsStart) {
    const struct {
        std::string search;
        std::vector<std::string> found;  // in name order (bytes: upper case before lower)
    } cases[] = {
        {"", {"Ali 123", "Huda", "Omar", "Sara O'Neil", "mona"}},
        {"123", {"Ali 123", "Huda"}},  // not Omar (digits further on), not Zed (deleted)
        {"O'Ne", {"Sara O'Neil"}},
        {"MONA", {"mona"}},
        {"%", {}},  // wildcards stand for themselves
        {"_li", {}},
        {"077", {"Sara O'Neil"}},
        {"nobody", {}},
        {"'; DROP TABLE \"patients\"; --", {}},
    };
    for (const auto& c : cases) {
        const auto page = list(c.search);
        EXPECT_EQ(names(page), c.found) << "search: " << c.search;
        const auto n = static_cast<std::int32_t>(c.found.size());
        EXPECT_EQ(page["totalItems"], n) << c.search;
        // pageSize equals the match count here because every count is under twenty. The paging
        // test shows it as 20 with forty-five matches, even on pages with five rows or none.
        EXPECT_EQ(page["pageSize"], n) << c.search;
        // No matches gives zero pages, not one empty page.
        EXPECT_EQ(page["totalPages"], n == 0 ? 0 : 1) << c.search;
        EXPECT_EQ(page["page"], 1);
    }
    EXPECT_EQ(rows(), 6);
}

TEST_F(PatientsSearchTest, OnlyTheOneSortOrderIsAccepted) {
    // Only the exact text "name ASC" is accepted. Other case, the other direction, appended SQL
    // and the empty string are all refused, and the error quotes the value sent.
    for (const char* sort : {"name DESC", "name ASC; DROP TABLE \"patients\"", "NAME ASC", ""}) {
        const auto out = call("patients_list", Json{{"search", ""}, {"sortBy", sort}, {"page", 1}});
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload, std::string("invalid args `sortBy` for command `patients_list`: "
                                           "unknown variant `") +
                                   sort + "`, expected `name ASC`");
    }
    EXPECT_EQ(rows(), 6);
}

// Forty-five patients P00 to P44. The names are zero-padded by "%02d", so their name order is also
// their numeric order.
TEST_F(PatientsTest, PagesHoldTwentyRowsAndTotalsFollowTheMatches) {
    for (int i = 0; i < 45; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "P%02d", i);
        ASSERT_TRUE(create(patient_data("id-" + std::to_string(i), name)).ok);
    }
    const struct {
        std::int32_t page;
        std::size_t rows;
        const char* first;
    } cases[] = {
        {1, 20, "P00"},
        {2, 20, "P20"},
        {3, 5, "P40"},
        {4, 0, nullptr},
        // Offsets are computed in 64 bits: the end of the range does not wrap around.
        {2147483647, 0, nullptr},
    };
    // Page 3 holds the last five, P40 to P44, and page 4 is empty. Both report three pages, since
    // 45 over 20 rounds up to 3. On page 2147483647 the offset (page - 1) × 20 is 42 949 672 920,
    // beyond 32 bits.
    for (const auto& c : cases) {
        const auto page = list("", c.page);
        ASSERT_EQ(page["data"].size(), c.rows) << "page " << c.page;
        if (c.first) {
            EXPECT_EQ(page["data"][0]["name"], c.first) << "page " << c.page;
        }
        EXPECT_EQ(page["page"], c.page);
        EXPECT_EQ(page["pageSize"], 20);
        EXPECT_EQ(page["totalPages"], 3);
        EXPECT_EQ(page["totalItems"], 45);
    }
}

// --- statistics -------------------------------------------------------------------------

class PatientsStatisticsTest : public PatientsTest {
  protected:
    // Now: Friday 15 March 2024, 10:20:30.5 UTC. The thirty days run 14 Feb to 14 Mar.
    static constexpr auto kToday = sys_days{year{2024} / 3 / 15};
    // The fixed "now" keeps half a second, which the window test uses to separate whole-second
    // creation times from the window's ends.
    const std::chrono::system_clock::time_point now_ = kToday + 10h + 20min + 30s + 500ms;

    // The clock is pinned only during the create, so createdAt is exactly at, which is a whole
    // second in every use here.
    void create_at(std::chrono::system_clock::time_point at, const std::string& id) {
        clock::FixedTime fixed(at);
        ASSERT_TRUE(create(patient_data(id, id)).ok);
    }
    // Every statistics call is made at now_, so the expected dates and counts do not depend on
    // when the test runs.
    Json statistics() {
        clock::FixedTime fixed(now_);
        return ok("patients_statistics");
    }
    // Looks up the count for the entry whose date text equals date. When there is none, the test
    // is marked failed and -1 is returned.
    static std::int32_t daily(const Json& stats, const std::string& date) {
        for (const auto& d : stats["dailyPatients"]) {
            if (d["date"] == date) return d["count"];
        }
        ADD_FAILURE() << "no entry for " << date;
        return -1;
    }
};

TEST_F(PatientsStatisticsTest, EmptyRegisterGivesThirtyZeroDaysEndingYesterday) {
    const auto stats = statistics();
    EXPECT_EQ(stats["allPatients"], 0);
    EXPECT_EQ(stats["thisMonthPatients"], 0);
    // Thirty entries at midnight UTC. Index 15 is 29 February because 2024 is a leap year. Today,
    // 15 March, is not among them.
    ASSERT_EQ(stats["dailyPatients"].size(), 30u);
    EXPECT_EQ(stats["dailyPatients"][0]["date"], "2024-02-14T00:00:00+00:00");
    EXPECT_EQ(stats["dailyPatients"][15]["date"], "2024-02-29T00:00:00+00:00");
    EXPECT_EQ(stats["dailyPatients"][29]["date"], "2024-03-14T00:00:00+00:00");
    for (const auto& d : stats["dailyPatients"]) EXPECT_EQ(d["count"], 0);
}

TEST_F(PatientsStatisticsTest, TodayRecentDaysAndOlderPatientsCountWhereTheyBelong) {
    create_at(kToday + 1h, "today");
    create_at(kToday - 24h + 13h, "yesterday-deleted");
    ASSERT_TRUE(call("patients_delete", R"({"id":"yesterday-deleted"})").ok);
    // 31 days before today at noon falls before the window opens on 14 February at 10:20:30.5.
    create_at(kToday - 31 * 24h + 12h, "31-days-ago");
    create_at(kToday - 5 * 24h, "midnight-10-march");  // both 9 and 10 March take it
    create_at(kToday - 2 * 24h + 5h, "13-march");

    const auto stats = statistics();
    // allPatients counts all five, including the deleted one and the one outside the window.
    EXPECT_EQ(stats["allPatients"], 5);
    // Four fall within thirty days: today, the deleted one from yesterday, 10 March and 13 March.
    // A deleted patient is still counted.
    EXPECT_EQ(stats["thisMonthPatients"], 4);
    // The 14 March entry is the deleted patient, so the daily counts include deleted patients too.
    EXPECT_EQ(daily(stats, "2024-03-14T00:00:00+00:00"), 1);
    EXPECT_EQ(daily(stats, "2024-03-13T00:00:00+00:00"), 1);
    EXPECT_EQ(daily(stats, "2024-03-10T00:00:00+00:00"), 1);
    EXPECT_EQ(daily(stats, "2024-03-09T00:00:00+00:00"), 1);
    std::int32_t sum = 0;
    for (const auto& d : stats["dailyPatients"]) sum += d["count"].get<std::int32_t>();
    EXPECT_EQ(sum, 4);  // today's patient is in no entry; the midnight one is in two
}

// 2'592'000 s is 30 × 86 400, so start is exactly thirty days before now_. start + 500 ms is
// 10:20:31 and falls inside. start - 500 ms is 10:20:30, which is before 10:20:30.5 and falls
// outside. A creation at 10:20:30 falls before the call at 10:20:30.5 and is counted. The last
// case, with no fractions at all, shows that an instant equal to the window's start is counted.
TEST_F(PatientsStatisticsTest, ThirtyDaysAreARollingWindowEndingAtTheCall) {
    // Creation times are whole seconds; the window's ends keep the call's fraction, so the
    // comparisons follow the instants exactly.
    const auto start = now_ - 2'592'000s;  // 14 Feb, 10:20:30.5
    const struct {
        const char* what;
        std::chrono::system_clock::time_point created;
        std::chrono::system_clock::time_point now;
        int counted;
    } cases[] = {
        {"29 days 23 hours before", now_ - 30 * 24h + 1h, now_, 1},
        {"30 days and 1 minute before", now_ - 30 * 24h - 1min, now_, 0},
        {"half a second after the window opens", start + 500ms, now_, 1},
        {"half a second before the window opens", start - 500ms, now_, 0},
        {"the whole second of the call", kToday + 10h + 20min + 30s, now_, 1},
        {"exactly 30 days before a call on a whole second", kToday - 30 * 24h + 10h, kToday + 10h,
         1},
    };
    for (const auto& c : cases) {
        // The table is emptied for each case, so thisMonthPatients counts only the one patient
        // just created.
        pool().execute(R"(DELETE FROM "patients";)");
        create_at(c.created, "p");
        // The call time differs per case, so it is pinned here rather than through statistics().
        clock::FixedTime fixed(c.now);
        EXPECT_EQ(ok("patients_statistics")["thisMonthPatients"], c.counted) << c.what;
    }
}

// --- concurrency ------------------------------------------------------------------------

TEST_F(PatientsTest, SimultaneousCreatesOfOneNewIdAllSucceedAndStoreOneRow) {
    // Hold the write lock with the id inserted but not yet committed: every call misses at its
    // lookup and then waits at its insert, the race a doctor's request delivered twice makes.
    const auto winner = patient_data("dup", "First");
    std::vector<std::future<test_support::Outcome>> calls;
    {
        // The connection and its open transaction hold the write lock until commit. The four calls
        // run on their own threads meanwhile.
        auto conn = pool().acquire();
        db::Transaction tx(*conn);
        conn->execute(R"(INSERT INTO "patients" ("id", "name", "gender", "birth_date", "address",
                         "phone_number", "marital_status", "job", "blood_type", "is_smoker",
                         "is_alcoholic", "created_at")
                         VALUES ('dup', 'First', 'Female', '1990-05-17T08:30:00+00:00', '', '',
                         'Single', '', '', 'No', 'No', '2024-01-01T00:00:00+00:00');)");
        for (int i = 0; i < 4; ++i) {
            calls.push_back(std::async(std::launch::async, [this, i] {
                return create(patient_data("dup", "Copy " + std::to_string(i)));
            }));
        }
        // Time for the calls to pass their lookups; the busy timeout (5 s) is far off.
        std::this_thread::sleep_for(300ms);
        // Committing releases the lock. Each waiting insert then meets the committed row, and its
        // call still answers null as for an existing id.
        tx.commit();
    }
    for (auto& c : calls) {
        const auto out = c.get();
        EXPECT_TRUE(out.ok) << out.payload;
        EXPECT_EQ(out.payload, "null");
    }
    // One row remains, with the name from the transaction, so none of the four copies overwrote
    // it.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(retrieve("dup")["name"], "First");
}

// Sixty concurrent creates, six for each of ten fresh ids. No call may fail and each id must end
// up with exactly one row.
TEST_F(PatientsTest, ManyCallsRacingForFreshIdsStoreEachIdOnce) {
    constexpr int kIds = 10;
    constexpr int kCopies = 6;
    std::vector<std::future<test_support::Outcome>> calls;
    for (int id = 0; id < kIds; ++id) {
        for (int copy = 0; copy < kCopies; ++copy) {
            calls.push_back(std::async(std::launch::async, [this, id] {
                return create(patient_data("race-" + std::to_string(id), "Racer"));
            }));
        }
    }
    for (auto& c : calls) {
        const auto out = c.get();
        EXPECT_TRUE(out.ok) << out.payload;
    }
    EXPECT_EQ(rows(), kIds);
}

}  // namespace
}  // namespace oru
