/*
 * Exercises the visits commands end to end through the fixture's dispatcher on a migrated
 * database, with one patient and two catalogue tests seeded before each test. Each test calls
 * commands by name with `call` or `ok`, then checks the reply's ok flag and payload text and reads
 * the tables back with plain SQL. The tests cover opening visits, adding and removing tests with
 * their copied parameters, the setters, whole-visit reads, failures that stop a command while it
 * runs, and rejections raised while parsing arguments. The last test reads the type descriptions
 * that `bindings_builder` registers for the visit records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/handlers.hpp"
#include "log_capture.hpp"
#include "utils/helpers/datetime.hpp"
#include "utils/panic.hpp"
#include "visits_support.hpp"

namespace oru {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;
using std::chrono::year;
using test_support::CatalogueParameter;

// Held as a std::string so it compares directly with an Outcome payload; it is the reply of a
// command that fails while running, unlike the argument rejections, which name the key and the
// command.
const std::string kFailed(kCommandFailedText);

// A catalogue test of three parameters whose stored forms are not the compact ones: the copy
// must write them anew.
const std::vector<CatalogueParameter> kCbcParameters = {
    {"cp-1", "Numeric", "Hemoglobin", "g/dL", "[1,5]", "[]"},
    {"cp-2", "Choices", "Color", "", R"({"max":2,"min":0.5})", R"([ "Red" , "Pale \"x\"" ])"},
    {"cp-3", "Numeric", "Platelets", "10^3/uL", R"({"min":150.0,"max":450.0})", "[]"},
};

// Adds the seed rows every visits test starts from, and short readers for the two copy tables.
class VisitsTest : public test_support::VisitsFixture {
  protected:
    void SetUp() override {
        // The base setup comes first, because the rows below need the migrated database it makes.
        VisitsFixture::SetUp();
        add_patient("p-1", "Sara Haddad");
        // CBC's three parameters plus ESR's one make four catalogue parameter rows, the total the
        // removal test expects to survive.
        add_test("t-cbc", "CBC", 7500, kCbcParameters);
        add_test("t-esr", "ESR", 2000, {{"ep-1", "Numeric", "ESR", "mm/h", "[0,20]", "[]"}});
    }

    // Counts visit tests across every visit, not just one.
    std::int64_t visit_tests() { return count(R"(SELECT COUNT(*) AS n FROM "visits_tests";)"); }
    // Each addition of CBC adds three rows here and each addition of ESR adds one.
    std::int64_t copies() {
        return count(R"(SELECT COUNT(*) AS n FROM "visits_tests_parameters";)");
    }
    // The parsed reply of `visits_retrieve`, read through the fixture's `ok` helper.
    Json retrieve(const std::string& id) { return ok("visits_retrieve", Json{{"id", id}}); }
};

// --- opening ------------------------------------------------------------------------------

TEST_F(VisitsTest, OpenedVisitHasTheDefaultsAndTheCallsTime) {
    // The clock is pinned, and the stored time shows the 750 ms part is dropped: 09:05:00.750 is
    // written as "2024-01-31T09:05:00+00:00".
    clock::FixedTime at(sys_days{year{2024} / 1 / 31} + 9h + 5min + 0s + 750ms);
    // A payload of "null" is a successful command that returns nothing.
    ASSERT_EQ(open_visit("v-1", "p-1", Json::array(), "doctor-7").payload, "null");

    pool().query_first(R"(SELECT * FROM "visits" WHERE "id" = 'v-1';)", {}, [](const db::Row& r) {
        EXPECT_EQ(r.text("patient_id"), "p-1");
        EXPECT_EQ(r.text("requested_by"), "doctor-7");
        EXPECT_EQ(r.text("status"), "Checking");
        EXPECT_EQ(r.integer("price"), 0);
        EXPECT_EQ(r.text("note"), "");
        // The call passes neither flag, so both columns come from defaults.
        EXPECT_FALSE(r.boolean("sent_to_doctor"));
        EXPECT_FALSE(r.boolean("is_deleted"));
        EXPECT_EQ(r.text("datetime"), "2024-01-31T09:05:00+00:00");
        EXPECT_EQ(r.text("requested_tests"), "[]");
    });
    // Opening copies nothing from the catalogue, so the visit has no tests yet.
    EXPECT_EQ(retrieve("v-1")["tests"], Json::array());
}

// Requested tests are stored as JSON without spaces: quotes are escaped and non-ASCII names are
// kept as they are.
TEST_F(VisitsTest, RequestedTestsAreStoredAsCompactJson) {
    const struct {
        Json given;
        std::string stored;
    } cases[] = {
        {Json::array(), "[]"},
        {Json{"CBC", "ESR"}, R"(["CBC","ESR"])"},
        {Json{R"(Vitamin "D")", "كرياتينين"}, R"(["Vitamin \"D\"","كرياتينين"])"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case needs a fresh id (v-0, v-1, v-2), since a reused id would be refused.
        const std::string id = "v-" + std::to_string(n++);
        ASSERT_TRUE(open_visit(id, "p-1", c.given).ok);
        EXPECT_EQ(
            text(R"(SELECT "requested_tests" AS v FROM "visits" WHERE "id" = ?;)", db::params(id)),
            c.stored);
        // The stored text reads back as the same array that was given.
        EXPECT_EQ(retrieve(id)["requestedTests"], c.given);
    }
}

// A database refusal here is not a failed call: the reply is still ok and null, and the only trace
// is one line on stderr.
TEST_F(VisitsTest, RefusedOpeningStoresNothingAndWritesOneDiagnosticLine) {
    // This first visit takes the id "v-1" for the first case, and its "first" requester is checked
    // at the end.
    ASSERT_TRUE(open_visit("v-1", "p-1", Json{"CBC"}, "first").ok);

    const struct {
        const char* what;
        std::string id;
        std::string patient;
    } cases[] = {{"taken id", "v-1", "p-1"}, {"unknown patient", "v-2", "nobody"}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        const auto out = open_visit(c.id, c.patient, Json::array(), "second");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(out.ok) << c.what;
        EXPECT_EQ(out.payload, "null") << c.what;
        // The line must start with a source location and contain "] e = " followed by the error,
        // ending in a newline.
        EXPECT_TRUE(err.starts_with("[src/atoms/visits/services.cpp:")) << err;
        EXPECT_NE(err.find("] e = "), std::string::npos) << err;
        EXPECT_TRUE(err.ends_with("\n")) << err;
        EXPECT_NE(err.find("constraint failed"), std::string::npos) << err;
        // The requester value "second" must not appear, so argument values never reach the log.
        EXPECT_EQ(err.find("second"), std::string::npos) << "no argument value in: " << err;
    }
    // Neither refused call changed the single stored visit.
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "visits";)"), 1);
    EXPECT_EQ(text(R"(SELECT "requested_by" AS v FROM "visits";)"), "first");
}

TEST_F(VisitsTest, VisitMayBeOpenedForADeletedPatient) {
    // The last argument marks the patient as deleted.
    add_patient("p-gone", "Gone", "2024-01-01T00:00:00+00:00", true);
    // Opening does not check the patient's deleted flag.
    ASSERT_TRUE(open_visit("v-1", "p-gone").ok);
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "visits" WHERE "patient_id" = 'p-gone';)"), 1);
}

// A missing key is rejected while the arguments are parsed: nothing is logged and no row is
// written.
TEST_F(VisitsTest, OpeningWithoutRequestedTestsIsRefusedBeforeAnythingRuns) {
    ::testing::internal::CaptureStderr();
    // The raw JSON text lets the call leave out a key that the `open_visit` helper always sends.
    const auto out = call("visits_create", R"({"id":"v-1","patientId":"p-1","requestedBy":""})");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload,
              "invalid args `requestedTests` for command `visits_create`: command visits_create "
              "missing required key requestedTests");
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "visits";)"), 0);
}

// --- adding and removing tests ------------------------------------------------------------

TEST_F(VisitsTest, AddedTestCopiesPriceAndParametersInCompactForms) {
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    // Adding a test copies the catalogue test's price and its parameters into the visit.
    ASSERT_EQ(add_visit_test("v-1", "t-cbc").payload, "null");

    ASSERT_EQ(visit_tests(), 1);
    ASSERT_EQ(copies(), 3);
    // Identifiers are random version-4 UUIDs: lower-case hex, a version digit of 4 and a variant
    // digit of 8, 9, a or b.
    const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::string visit_test_id;
    // The visit test's id is captured so each parameter copy can be checked against it.
    pool().query_first(R"(SELECT * FROM "visits_tests";)", {}, [&](const db::Row& r) {
        visit_test_id = r.text("id");
        EXPECT_EQ(r.text("visit_id"), "v-1");
        EXPECT_EQ(r.text("test_id"), "t-cbc");
        EXPECT_EQ(r.integer("price"), 7500);
    });
    EXPECT_TRUE(std::regex_match(visit_test_id, uuid_v4)) << visit_test_id;

    struct Copy {
        std::string id, visit_test_id, kind, name, unit, normal, choices, value;
    };
    // Ordering by rowid gives insertion order, which the index-by-index comparison below expects
    // to match the catalogue order.
    const auto stored = pool().fetch_all<Copy>(
        R"(SELECT * FROM "visits_tests_parameters" ORDER BY rowid;)", {}, [](const db::Row& r) {
            return Copy{r.text("id"),      r.text("visit_test_id"), r.text("field_type"),
                        r.text("name"),    r.text("unit"),          r.text("normal"),
                        r.text("choices"), r.text("value")};
        });
    // Ranges are rewritten as an object with min first and as floats: "[1,5]" becomes
    // {"min":1.0,"max":5.0}, and {"max":2,"min":0.5} becomes {"min":0.5,"max":2.0}. Choices lose
    // their spaces but keep the escaped quote. Ids are left empty here because the regex checks
    // them instead.
    const Copy wanted[] = {
        {"", visit_test_id, "Numeric", "Hemoglobin", "g/dL", R"({"min":1.0,"max":5.0})", "[]", ""},
        {"", visit_test_id, "Choices", "Color", "", R"({"min":0.5,"max":2.0})",
         R"(["Red","Pale \"x\""])", ""},
        {"", visit_test_id, "Numeric", "Platelets", "10^3/uL", R"({"min":150.0,"max":450.0})", "[]",
         ""},
    };
    // One visit-test id plus three copy ids: a set of four means none repeats.
    std::set<std::string> ids{visit_test_id};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::regex_match(stored[i].id, uuid_v4)) << stored[i].id;
        ids.insert(stored[i].id);
        EXPECT_EQ(stored[i].visit_test_id, wanted[i].visit_test_id);
        EXPECT_EQ(stored[i].kind, wanted[i].kind);
        EXPECT_EQ(stored[i].name, wanted[i].name);
        EXPECT_EQ(stored[i].unit, wanted[i].unit);
        EXPECT_EQ(stored[i].normal, wanted[i].normal);
        EXPECT_EQ(stored[i].choices, wanted[i].choices);
        EXPECT_EQ(stored[i].value, "");
    }
    EXPECT_EQ(ids.size(), 4u) << "every identifier is new";
    // The visit's own price is not raised by the test's 7500.
    EXPECT_EQ(count(R"(SELECT "price" AS n FROM "visits";)"), 0) << "the visit's price stays";
}

TEST_F(VisitsTest, SameTestAddedTwiceGivesTwoVisitTests) {
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    ASSERT_TRUE(add_visit_test("v-1", "t-cbc").ok);
    ASSERT_TRUE(add_visit_test("v-1", "t-cbc").ok);
    // Adding the same test again is not refused; each addition gets its own identifier.
    EXPECT_EQ(count(R"(SELECT COUNT(DISTINCT "id") AS n FROM "visits_tests";)"), 2);
    EXPECT_EQ(copies(), 6);
    // Kept whole: a loop over a member of the temporary answer would read freed memory.
    const Json visit = retrieve("v-1");
    // Both visit tests carry their own three copies.
    for (const auto& test : visit["tests"]) {
        EXPECT_EQ(test["parameters"].size(), 3u);
    }
}

// An unknown visit or test is skipped, not refused: the reply is ok and null.
TEST_F(VisitsTest, UnknownTestOrVisitStoresNothing) {
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    const struct {
        const char* visit;
        const char* test;
    } cases[] = {{"v-1", "no-such-test"}, {"no-such-visit", "t-cbc"}, {"nobody", "nothing"}};
    for (const auto& c : cases) {
        const auto out = add_visit_test(c.visit, c.test);
        EXPECT_TRUE(out.ok) << c.visit << " " << c.test;
        EXPECT_EQ(out.payload, "null");
    }
    EXPECT_EQ(visit_tests(), 0);
    EXPECT_EQ(copies(), 0);
}

TEST_F(VisitsTest, RefusedCopyRollsBackTheWholeAddition) {
    // The hook is installed first, as in the other tests whose command fails while running and
    // answers kFailed.
    install_panic_hook();
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    // Refuses the third copy only: the visit test and two copies are already written by then.
    pool().execute(R"(CREATE TRIGGER "refuse_third_copy" BEFORE INSERT ON "visits_tests_parameters"
                      WHEN NEW."name" = 'Platelets'
                      BEGIN SELECT RAISE(ABORT, 'refused'); END;)");
    // A failed write, not a skip: the call is rejected.
    const auto out = add_visit_test("v-1", "t-cbc");
    // The trigger aborts the third copy. Since no visit test and no copy remain, the visit test
    // and the first two copies were written in one transaction that was rolled back.
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, kFailed);
    EXPECT_EQ(visit_tests(), 0);
    EXPECT_EQ(copies(), 0);

    // The connection that held the abandoned transaction serves again normally.
    pool().execute(R"(DROP TRIGGER "refuse_third_copy";)");
    // Once the trigger is gone, the same addition goes through in full.
    ASSERT_TRUE(add_visit_test("v-1", "t-cbc").ok);
    EXPECT_EQ(visit_tests(), 1);
    EXPECT_EQ(copies(), 3);
}

TEST_F(VisitsTest, RemovingATestTakesItsCopiesAndValuesOnly) {
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    ASSERT_TRUE(add_visit_test("v-1", "t-cbc").ok);
    ASSERT_TRUE(add_visit_test("v-1", "t-esr").ok);
    // The visit price is set so the check below can show that removing a test leaves it alone.
    ASSERT_TRUE(call("visits_set_price", R"({"id":"v-1","price":9000})").ok);
    const auto before = retrieve("v-1");
    // Tests are listed in the order they were added, so index 0 is CBC.
    const std::string cbc = before["tests"][0]["id"];
    const std::string hemoglobin = before["tests"][0]["parameters"][0]["id"];
    ASSERT_TRUE(call("visits_set_parameter_value",
                     Json{{"visitTestParameterId", hemoglobin}, {"value", "13.5"}})
                    .ok);

    // Removing the same id twice, or an unknown id, still answers null; the second call finds
    // nothing to delete.
    for (const std::string& id : {cbc, cbc, std::string("no-such-visit-test")}) {
        const auto out = call("visits_delete_test", Json{{"visitTestId", id}});
        EXPECT_EQ(out.payload, "null");
    }
    const auto after = retrieve("v-1");
    ASSERT_EQ(after["tests"].size(), 1u);
    EXPECT_EQ(after["tests"][0]["name"], "ESR");
    EXPECT_EQ(after["price"], 9000);
    // Only ESR's single copy is left, and the filled Hemoglobin value went with its row.
    EXPECT_EQ(copies(), 1);
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "visits_tests_parameters" WHERE "value" <> '';)"),
              0);
    // Removal deletes only the visit's copies; the catalogue rows stay.
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "tests_parameters";)"), 4) << "catalogue kept";
}

// A closed status does not stop tests from being added or removed.
TEST_F(VisitsTest, TestsCanBeAddedToAndRemovedFromAClosedVisit) {
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    ASSERT_TRUE(call("visits_close", R"({"id":"v-1"})").ok);
    ASSERT_TRUE(add_visit_test("v-1", "t-esr").ok);
    ASSERT_EQ(visit_tests(), 1);
    const std::string id = retrieve("v-1")["tests"][0]["id"];
    ASSERT_TRUE(call("visits_delete_test", Json{{"visitTestId", id}}).ok);
    EXPECT_EQ(visit_tests(), 0);
}

// Ten additions of the same test to one visit, running at the same time.
TEST_F(VisitsTest, TenAdditionsAtOnceAllSucceed) {
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    constexpr int kCalls = 10;
    std::vector<std::future<test_support::Outcome>> answers;
    std::vector<Call> calls;
    for (int i = 0; i < kCalls; ++i) {
        // The lambda captures a shared pointer, which keeps the lambda copyable even though
        // std::promise is move-only.
        auto done = std::make_shared<std::promise<test_support::Outcome>>();
        answers.push_back(done->get_future());
        calls.push_back(Call{"visits_add_test", Json{{"visitId", "v-1"}, {"testId", "t-cbc"}},
                             Reply([done](bool ok, std::string payload) {
                                 done->set_value({true, ok, std::move(payload)});
                             })});
    }
    // All calls are handed over before any answer is awaited, so their tasks run together.
    for (auto& c : calls) ASSERT_TRUE(dispatcher_->invoke(c));
    for (auto& a : answers) {
        const auto out = a.get();
        EXPECT_TRUE(out.ok) << out.payload;
        EXPECT_EQ(out.payload, "null");
    }
    // Every call wrote its own visit test and its three copies.
    EXPECT_EQ(visit_tests(), kCalls);
    EXPECT_EQ(copies(), 3 * kCalls);
}

// --- results, price, note and closing -----------------------------------------------------

TEST_F(VisitsTest, SettersStoreTheirValueAndIgnoreUnknownIds) {
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    ASSERT_TRUE(add_visit_test("v-1", "t-cbc").ok);
    const std::string param = retrieve("v-1")["tests"][0]["parameters"][0]["id"];
    // CAST to TEXT makes every column compare as text, so a stored price of 50 reads as "50".
    const auto value_of = [&](const char* column) {
        return text(std::string("SELECT CAST(\"") + column +
                        "\" AS TEXT) AS v FROM \"visits_tests_parameters\" WHERE \"id\" = ?;",
                    db::params(param));
    };
    const auto visit_column = [&](const char* column) {
        return text(std::string("SELECT CAST(\"") + column +
                    "\" AS TEXT) AS v FROM \"visits\" WHERE \"id\" = 'v-1';");
    };

    // Each row names the command, its arguments, a reader for the column it writes and the text
    // expected there. Cases run in order, so each one overwrites what the case before it stored.
    const struct {
        const char* command;
        Json args;
        std::function<std::string()> read;
        std::string stored;
    } cases[] = {
        {"visits_set_parameter_value",
         {{"visitTestParameterId", param}, {"value", "Pale"}},
         [&] { return value_of("value"); },
         "Pale"},
        {"visits_set_parameter_value",
         {{"visitTestParameterId", param}, {"value", ""}},
         [&] { return value_of("value"); },
         ""},
        {"visits_set_parameter_normal",
         {{"visitTestParameterId", param}, {"normal", {2, 8}}},
         [&] { return value_of("normal"); },
         R"({"min":2.0,"max":8.0})"},
        {"visits_set_parameter_normal",
         {{"visitTestParameterId", param}, {"normal", {{"min", 5}, {"max", 1}}}},
         [&] { return value_of("normal"); },
         R"({"min":5.0,"max":1.0})"},
        {"visits_set_price",
         {{"id", "v-1"}, {"price", 50}},
         [&] { return visit_column("price"); },
         "50"},
        {"visits_set_note",
         {{"id", "v-1"}, {"note", "fasting; 'quoted'"}},
         [&] { return visit_column("note"); },
         "fasting; 'quoted'"},
        {"visits_set_note",
         {{"id", "v-1"}, {"note", ""}},
         [&] { return visit_column("note"); },
         ""},
        {"visits_close", {{"id", "v-1"}}, [&] { return visit_column("status"); }, "Done"},
        {"visits_close", {{"id", "v-1"}}, [&] { return visit_column("status"); }, "Done"},
    };
    for (const auto& c : cases) {
        const auto out = call(c.command, c.args);
        EXPECT_EQ(out.payload, "null") << c.command << " " << c.args.dump();
        EXPECT_EQ(c.read(), c.stored) << c.command << " " << c.args.dump();

        // The same call on an id that names no row answers null and changes nothing.
        Json unknown = c.args;
        // Whichever id key the command takes is pointed at a missing row; the reader still has to
        // find the value stored just before.
        for (const char* key : {"id", "visitTestParameterId"}) {
            if (unknown.contains(key)) unknown[key] = "no-such-row";
        }
        EXPECT_EQ(call(c.command, unknown).payload, "null") << c.command;
        EXPECT_EQ(c.read(), c.stored) << c.command;
    }
    // Writes to a copy's value or normal leave the visit test's copied price alone.
    EXPECT_EQ(count(R"(SELECT "price" AS n FROM "visits_tests";)"), 7500) << "test price stays";
}

// Malformed arguments are rejected before anything runs, with a message naming the key and the
// command.
TEST_F(VisitsTest, SettersRefuseMalformedArguments) {
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    const struct {
        const char* command;
        const char* args;
        std::string rejection;
    } cases[] = {
        {"visits_set_parameter_normal", R"({"visitTestParameterId":"x","normal":[2]})",
         "invalid args `normal` for command `visits_set_parameter_normal`: invalid length 1, "
         "expected struct Range with 2 elements"},
        {"visits_set_parameter_normal",
         R"({"visitTestParameterId":"x","normal":{"min":"5","max":6}})",
         "invalid args `normal` for command `visits_set_parameter_normal`: invalid type: string "
         "\"5\", expected f64"},
        {"visits_set_price", R"({"id":"v-1","price":2147483648})",
         "invalid args `price` for command `visits_set_price`: invalid value: integer "
         "`2147483648`, expected i32"},
        {"visits_set_price", R"({"id":"v-1","price":1.5})",
         "invalid args `price` for command `visits_set_price`: invalid type: floating point "
         "`1.5`, expected i32"},
        {"visits_set_note", R"({"id":"v-1","note":null})",
         "invalid args `note` for command `visits_set_note`: invalid type: null, expected a "
         "string"},
        {"visits_close", R"({})",
         "invalid args `id` for command `visits_close`: command visits_close missing required "
         "key id"},
    };
    for (const auto& c : cases) {
        const auto out = call(c.command, c.args);
        EXPECT_FALSE(out.ok) << c.args;
        EXPECT_EQ(out.payload, c.rejection);
    }
    // None of the rejected calls changed the visit.
    pool().query_first(R"(SELECT * FROM "visits";)", {}, [](const db::Row& r) {
        EXPECT_EQ(r.integer("price"), 0);
        EXPECT_EQ(r.text("note"), "");
        EXPECT_EQ(r.text("status"), "Checking");
    });
}

// --- reading whole visits -----------------------------------------------------------------

TEST_F(VisitsTest, RetrievedVisitHoldsTestsInOrderWithCurrentNamesAndCopiedPrices) {
    clock::FixedTime at(sys_days{year{2024} / 3 / 15} + 10h);
    ASSERT_TRUE(open_visit("v-1", "p-1", Json{"CBC"}, "doctor-7").ok);
    ASSERT_TRUE(add_visit_test("v-1", "t-esr").ok);
    ASSERT_TRUE(add_visit_test("v-1", "t-cbc").ok);
    // The catalogue test is renamed and repriced after it was added to the visit.
    pool().execute(
        R"(UPDATE "tests" SET "name" = 'Blood count', "price" = 1 WHERE "id" = 't-cbc';)");

    const auto visit = retrieve("v-1");
    // Tests come in the order they were added, ESR before CBC, whatever the requested list says.
    ASSERT_EQ(visit["tests"].size(), 2u);
    const std::string esr_id = visit["tests"][0]["id"];
    const std::string esr_param = visit["tests"][0]["parameters"][0]["id"];
    // The stored "[0,20]" of ESR reads back as {"min":0.0,"max":20.0}.
    const Json wanted_first = {{"id", esr_id},
                               {"name", "ESR"},
                               {"price", 2000},
                               {"parameters",
                                {{{"id", esr_param},
                                  {"fieldType", "Numeric"},
                                  {"name", "ESR"},
                                  {"unit", "mm/h"},
                                  {"normal", {{"min", 0.0}, {"max", 20.0}}},
                                  {"choices", Json::array()},
                                  {"value", ""}}}}};
    EXPECT_EQ(visit["tests"][0], wanted_first);
    // The name follows the catalogue's current text, while the price stays the 7500 copied when
    // the test was added.
    EXPECT_EQ(visit["tests"][1]["name"], "Blood count");
    EXPECT_EQ(visit["tests"][1]["price"], 7500);
    std::vector<std::string> names;
    for (const auto& p : visit["tests"][1]["parameters"]) names.push_back(p["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Hemoglobin", "Color", "Platelets"}));
    EXPECT_EQ(visit["tests"][1]["parameters"][1]["choices"], (Json{"Red", "Pale \"x\""}));

    // The whole reply, members in order; the patient is the register's.
    const auto out = call("visits_retrieve", R"({"id":"v-1"})");
    ASSERT_TRUE(out.ok);
    // The members appear in a fixed order, starting with id and ending the fixed fields at tests.
    EXPECT_TRUE(out.payload.starts_with(
        R"({"id":"v-1","price":0,"note":"","datetime":"2024-03-15T10:00:00+00:00",)"
        R"("sentToDoctor":false,"requestedBy":"doctor-7","tests":[{"id":")"))
        << out.payload;
    // requestedTests comes after the tests and is followed by the patient, read from the patients
    // table.
    EXPECT_NE(out.payload.find(
                  R"(],"requestedTests":["CBC"],"patient":{"id":"p-1","name":"Sara Haddad",)"),
              std::string::npos)
        << out.payload;
}

TEST_F(VisitsTest, VisitWithoutTestsAndVisitOfADeletedPatient) {
    add_patient("p-gone", "Gone", "2024-01-01T00:00:00+00:00", true);
    ASSERT_TRUE(open_visit("v-1", "p-gone").ok);
    const auto visit = retrieve("v-1");
    EXPECT_EQ(visit["tests"], Json::array());
    EXPECT_EQ(visit["requestedTests"], Json::array());
    // The patient is still attached even though it is deleted, and its flag shows it.
    EXPECT_EQ(visit["patient"]["id"], "p-gone");
    EXPECT_EQ(visit["patient"]["isDeleted"], true);
}

// An unknown visit id makes the read fail, not come back empty.
TEST_F(VisitsTest, RetrievingAnUnknownVisitIsAFailureNamingGeneric) {
    install_panic_hook();
    test_support::LogCapture capture;
    const auto out = call("visits_retrieve", R"({"id":"no-such-visit"})");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, kFailed);
    std::vector<test_support::Record> records;
    // Only the records from the panic target count; exactly one must carry the unwrap message with
    // the empty Generic error.
    for (const auto& r : capture.records()) {
        if (r.target == "oru_lib::utils::panic") records.push_back(r);
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].text.find(R"(called `Result::unwrap()` on an `Err` value: Generic(""))"),
              std::string::npos)
        << records[0].text;
}

// One unreadable stored text fails the whole read, both for the single visit and for the patient's
// list.
TEST_F(VisitsTest, UnreadableStoredTextFailsTheWholeRead) {
    install_panic_hook();
    ASSERT_TRUE(open_visit("v-1", "p-1").ok);
    ASSERT_TRUE(open_visit("v-2", "p-1").ok);
    ASSERT_TRUE(add_visit_test("v-2", "t-esr").ok);
    const struct {
        const char* what;
        const char* corrupt;
    } cases[] = {
        {"normal", R"(UPDATE "visits_tests_parameters" SET "normal" = 'wide';)"},
        {"choices", R"(UPDATE "visits_tests_parameters" SET "choices" = '';)"},
        {"requested tests",
         R"(UPDATE "visits" SET "requested_tests" = '["a",1]' WHERE "id" = 'v-2';)"},
    };
    for (const auto& c : cases) {
        // The copy-table updates touch only v-2's ESR copy, since v-1 has no tests, so v-1 must
        // still read.
        pool().execute(c.corrupt);
        EXPECT_EQ(call("visits_retrieve", R"({"id":"v-2"})").payload, kFailed) << c.what;
        EXPECT_EQ(call("visits_patients_visits", R"({"patientId":"p-1"})").payload, kFailed)
            << c.what;
        EXPECT_TRUE(call("visits_retrieve", R"({"id":"v-1"})").ok) << "other visits still read";
        // Repair for the next case.
        pool().execute(
            R"(UPDATE "visits_tests_parameters" SET "normal" = '[0,20]', "choices" = '[]';)");
        pool().execute(R"(UPDATE "visits" SET "requested_tests" = '[]';)");
    }
}

TEST_F(VisitsTest, PatientsVisitsComeInOpeningOrderWithoutThePatient) {
    add_patient("p-2", "Other");
    ASSERT_TRUE(open_visit("v-b", "p-1").ok);
    ASSERT_TRUE(open_visit("v-other", "p-2").ok);
    // v-a is opened last, so it is listed second even though its id sorts first.
    ASSERT_TRUE(open_visit("v-a", "p-1", Json{"ESR"}).ok);
    ASSERT_TRUE(add_visit_test("v-a", "t-esr").ok);
    ASSERT_TRUE(add_visit_test("v-a", "t-cbc").ok);

    const auto visits = ok("visits_patients_visits", Json{{"patientId", "p-1"}});
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0]["id"], "v-b");
    EXPECT_EQ(visits[1]["id"], "v-a");
    for (const auto& v : visits) {
        // The patient member is present but null in this listing.
        ASSERT_TRUE(v.contains("patient"));
        EXPECT_TRUE(v["patient"].is_null());
    }
    EXPECT_EQ(visits[0]["tests"], Json::array());
    ASSERT_EQ(visits[1]["tests"].size(), 2u);
    EXPECT_EQ(visits[1]["tests"][0]["name"], "ESR");
    EXPECT_EQ(visits[1]["tests"][1]["parameters"].size(), 3u);
    EXPECT_EQ(visits[1]["requestedTests"], Json{"ESR"});

    // The same visit read both ways differs only in its patient.
    auto alone = retrieve("v-a");
    // Once the patient is nulled, the single read equals the listed entry, so both paths build
    // visits the same way.
    alone["patient"] = nullptr;
    EXPECT_EQ(visits[1], alone);

    // A patient with no visits gives an empty list, not a failure.
    EXPECT_EQ(ok("visits_patients_visits", Json{{"patientId", "nobody"}}), Json::array());
}

// --- descriptions -------------------------------------------------------------------------

const bindings::RecordDesc& record_named(const bindings::TypeRegistry& registry,
                                         const std::string& name) {
    // Throws for a missing name, and std::get throws if the description is not a record.
    const auto* found = registry.find(name);
    if (found == nullptr) throw std::runtime_error("no description of " + name);
    return std::get<bindings::RecordDesc>(found->body.kind);
}

TEST(VisitsDescriptions, VisitTestParameterIsGenericAndVisitTestGivesItsArguments) {
    bindings::TypeRegistry registry;
    // Fills the registry with type descriptions and returns the command descriptions.
    const auto commands = bindings_builder(registry);
    const auto retrieve = std::find_if(commands.begin(), commands.end(),
                                       [](const auto& c) { return c.name == "visits_retrieve"; });
    ASSERT_NE(retrieve, commands.end());
    EXPECT_EQ(std::get<bindings::TypeRef>(retrieve->result->kind).name, "VisitFull");

    const auto& full = record_named(registry, "VisitFull");
    // Nine members, with the patient last, described as a nullable reference to Patient.
    ASSERT_EQ(full.members.size(), 9u);
    EXPECT_EQ(full.members[8].name, "patient");
    const auto& patient = std::get<bindings::OrNullDesc>(full.members[8].desc->kind);
    EXPECT_EQ(std::get<bindings::TypeRef>(patient.inner->kind).name, "Patient");

    const auto& test = record_named(registry, "VisitTest");
    ASSERT_EQ(test.members.size(), 4u);
    // The fourth member of VisitTest is a list whose items refer to VisitTestParameter with two
    // generic arguments.
    const auto& item = *std::get<bindings::ListDesc>(test.members[3].desc->kind).item;
    const auto& parameter_ref = std::get<bindings::TypeRef>(item.kind);
    EXPECT_EQ(parameter_ref.name, "VisitTestParameter");
    ASSERT_EQ(parameter_ref.generic_args.size(), 2u);
    EXPECT_EQ(parameter_ref.generic_args[0].first, "Normal");
    // Normal is bound to Range and Choices to a list of text.
    EXPECT_EQ(std::get<bindings::TypeRef>(parameter_ref.generic_args[0].second.kind).name, "Range");
    EXPECT_EQ(parameter_ref.generic_args[1].first, "Choices");
    EXPECT_EQ(parameter_ref.generic_args[1].second,
              bindings::TypeDesc{bindings::ListDesc{
                  bindings::Box(bindings::TypeDesc{bindings::Primitive::Text})}});

    const auto& parameter = record_named(registry, "VisitTestParameter");
    EXPECT_EQ(parameter.generics, (std::vector<std::string>{"Normal", "Choices"}));
    std::vector<std::string> members;
    for (const auto& m : parameter.members) {
        // A member typed by a generic parameter is written as "name=Generic", so the expected list
        // shows which members are generic.
        const auto* g = std::get_if<bindings::GenericDesc>(&m.desc->kind);
        members.push_back(g != nullptr ? m.name + "=" + g->name : m.name);
    }
    EXPECT_EQ(members, (std::vector<std::string>{"id", "fieldType", "name", "unit", "normal=Normal",
                                                 "choices=Choices", "value"}));
}

}  // namespace
}  // namespace oru
