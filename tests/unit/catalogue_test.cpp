/*
 * Exercises the tests_* command family end to end through AppFixture, whose call and ok helpers
 * dispatch a command with JSON arguments and return an Outcome holding an ok flag and the payload
 * text. Small builders make test and parameter JSON. The fixture adds direct SQL to plant visits,
 * install triggers that make the database refuse rows, and read stored columns back. Sections
 * cover round trips, argument decoding errors, bulk creation that skips taken names and ids,
 * all-or-nothing writes, updates and deletes, paged search and sort, statistics, and the type
 * description of tests_retrieve. Log records under the failure hook's target are counted to show
 * how many errors a failed call logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "core/bindings.hpp"
#include "core/handlers.hpp"
#include "log_capture.hpp"
#include "utils/panic.hpp"

namespace oru {
namespace {

// The payload every failing command answers with. The tests compare against it rather than against
// the error itself.
const std::string kFailed(kCommandFailedText);

// A Numeric parameter with its normal range as min and max, no choices, and a unit that defaults
// to "g/dL".
Json numeric(const std::string& id, const std::string& name, double min, double max,
             const std::string& unit = "g/dL") {
    return {{"id", id},
            {"fieldType", "Numeric"},
            {"name", name},
            {"unit", unit},
            {"normal", {{"min", min}, {"max", max}}},
            {"choices", Json::array()}};
}

// A Choices parameter. Its unit is empty and its normal range is fixed at 0 to 0, so only the
// choice texts vary.
Json choice(const std::string& id, const std::string& name, const std::vector<std::string>& texts) {
    return {{"id", id},
            {"fieldType", "Choices"},
            {"name", name},
            {"unit", ""},
            {"normal", {{"min", 0}, {"max", 0}}},
            {"choices", texts}};
}

// Parameters default to an empty array, which stores a test with none.
Json test_data(const std::string& id, const std::string& name, int price,
               Json parameters = Json::array()) {
    return {{"id", id}, {"name", name}, {"price", price}, {"parameters", std::move(parameters)}};
}

// The failure hook's records among everything logged (statements are logged too).
std::vector<test_support::Record> failures(test_support::LogCapture& capture) {
    // Only records under the failure hook's target count. Statement logs are left out, so a single
    // failure gives exactly one entry.
    std::vector<test_support::Record> out;
    for (auto& r : capture.records()) {
        if (r.target == "oru_lib::utils::panic") out.push_back(r);
    }
    return out;
}

// Collects one member of each list item, in list order, so lists of records compare as lists of
// names.
std::vector<std::string> member_of(const Json& list, const char* member) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item[member]);
    return out;
}

class CatalogueTest : public test_support::AppFixture {
  protected:
    // Each wrapper nests its argument under the key that the command decodes, such as data or id.
    test_support::Outcome create(const Json& data) {
        return call("tests_create", Json{{"data", data}});
    }
    test_support::Outcome create_many(const Json& list) {
        return call("tests_create_many", Json{{"data", list}});
    }
    test_support::Outcome update(const Json& data) {
        return call("tests_update", Json{{"data", data}});
    }
    test_support::Outcome remove(const std::string& id) {
        return call("tests_delete", Json{{"id", id}});
    }
    test_support::Outcome retrieve(const std::string& id) {
        return call("tests_retrieve", Json{{"id", id}});
    }
    // The sort order is sent under "sortBy". The default "name ASC" is one of the two orders the
    // command accepts.
    Json list(std::int32_t page, const std::string& search,
              const std::string& sort_by = "name ASC") {
        return ok("tests_list", Json{{"page", page}, {"search", search}, {"sortBy", sort_by}});
    }
    // tests_list_all returns creation order, so name lists built here reflect insertion order.
    std::vector<std::string> all_names() { return member_of(ok("tests_list_all"), "name"); }

    std::int64_t parameter_rows(const std::string& test_id) {
        // The id is concatenated into the SQL literal, so ids passed here must contain no single
        // quote.
        return count(R"(SELECT COUNT(*) AS n FROM "tests_parameters" WHERE "test_id" = ')" +
                     test_id + "';");
    }
    std::string stored(const std::string& column, const std::string& parameter_id) {
        std::string out;
        // Leaves out as "" when no row has that id. The update test relies on that to show a
        // parameter row was removed.
        pool().query_first(R"(SELECT * FROM "tests_parameters" WHERE "id" = ?;)",
                           db::params(parameter_id),
                           [&](const db::Row& r) { out = r.text(column); });
        return out;
    }

    // The insert of any parameter with this name fails, as a row the database refuses would.
    void refuse_parameters_named(const std::string& name) {
        // The trigger has a fixed name, so it can be installed at most once per test. The name is
        // spliced into the SQL and must hold no quote.
        pool().execute(R"(CREATE TRIGGER "refuse_parameter" BEFORE INSERT ON "tests_parameters"
                          WHEN NEW."name" = ')" +
                       name + R"(' BEGIN SELECT RAISE(ABORT, 'refused'); END;)");
    }

    // A visit of one patient holding the given catalogue tests (one visit test each, with one
    // result row), as the visits family stores them.
    void add_visit(const std::string& visit_id, const std::vector<std::string>& test_ids) {
        // INSERT OR IGNORE lets several visits share the one 'patient' row.
        pool().execute(
            R"(INSERT OR IGNORE INTO "patients" ("id", "name", "gender", "birth_date", "address",
                 "phone_number", "marital_status", "job", "created_at")
               VALUES ('patient', 'P', 'Male', '1990-01-01T00:00:00+00:00', '', '', 'Single', '',
                 '2024-01-01T00:00:00+00:00');)");
        // Visit price 7000 and note 'kept' are checked after a test is deleted, to show the visit
        // rows themselves are untouched.
        pool().execute(
            R"(INSERT INTO "visits" ("id", "patient_id", "requested_by", "datetime", "price", "note")
               VALUES (?, 'patient', '', '2024-01-02T00:00:00+00:00', 7000, 'kept');)",
            db::params(visit_id));
        for (std::size_t i = 0; i < test_ids.size(); ++i) {
            // Visit test ids are visit_id + "/" + index, so one visit may hold the same catalogue
            // test twice, for example "v-2/0" and "v-2/1".
            const std::string vt = visit_id + "/" + std::to_string(i);
            pool().execute(
                R"(INSERT INTO "visits_tests" ("id", "visit_id", "test_id", "price")
                   VALUES (?, ?, ?, 1000);)",
                db::params(vt, visit_id, test_ids[i]));
            pool().execute(
                R"(INSERT INTO "visits_tests_parameters" ("id", "visit_test_id", "field_type",
                     "name", "unit", "normal", "choices", "value")
                   VALUES (?, ?, 'Numeric', 'x', '', '{"min":0.0,"max":1.0}', '[]', '0.5');)",
                db::params(vt + "/p", vt));
        }
    }
};

// --- writing and reading one test -------------------------------------------------------

TEST_F(CatalogueTest, CreatedTestReadsBackWithItsParametersInListOrder) {
    // Parameters are deliberately not in id order, so reading back equal shows that list order is
    // kept. The choice texts mix an escaped quote, non-ASCII text and a backslash.
    const Json parameters = Json::array(
        {numeric("p-c", "Haemoglobin", 12.5, 17),
         choice("p-a", "Blood group", {"A+", "He said \"no\"", "إيجابي", "back\\slash"}),
         numeric("p-b", "Count", -0.5, 1e21, "")});
    const Json data = test_data("t-1", "CBC", 5000, parameters);
    const auto created = create(data);
    ASSERT_TRUE(created.ok);
    // A successful create answers with the JSON text null.
    EXPECT_EQ(created.payload, "null");

    const auto read = retrieve("t-1");
    ASSERT_TRUE(read.ok) << read.payload;
    EXPECT_EQ(read.json(), data);
    // The exact prefix also fixes the member order, and shows a normal bound given as 17 coming
    // back as 17.0.
    EXPECT_TRUE(read.payload.starts_with(
        R"({"id":"t-1","name":"CBC","price":5000,"parameters":[{"id":"p-c","fieldType":"Numeric",)"
        R"("name":"Haemoglobin","unit":"g/dL","normal":{"min":12.5,"max":17.0},"choices":[]},)"))
        << read.payload;

    // The stored texts are data other readers rely on.
    EXPECT_EQ(stored("normal", "p-c"), R"({"min":12.5,"max":17.0})");
    // A bound of 1e21 is stored in exponent form, and the empty choice list is stored as "[]".
    EXPECT_EQ(stored("normal", "p-b"), R"({"min":-0.5,"max":1e21})");
    EXPECT_EQ(stored("choices", "p-a"), R"(["A+","He said \"no\"","إيجابي","back\\slash"])");
    EXPECT_EQ(stored("choices", "p-c"), "[]");
    EXPECT_EQ(stored("field_type", "p-a"), "Choices");
}

TEST_F(CatalogueTest, TestWithoutParametersIsStoredAndANegativePriceRefused) {
    // A price of 0 is accepted. The refusal below is for negatives only.
    ASSERT_TRUE(create(test_data("t-1", "Plain", 0)).ok);
    EXPECT_EQ(retrieve("t-1").payload, R"({"id":"t-1","name":"Plain","price":0,"parameters":[]})");
    const auto out = create(test_data("t-2", "Negative", -5));
    EXPECT_EQ(out.payload,
              "invalid args `data` for command `tests_create`: invalid value: integer `-5`, "
              "expected a price of 0 or more");
    // Retrieving the refused test fails, because nothing was stored for it.
    EXPECT_EQ(retrieve("t-2").payload, kFailed);
}

TEST_F(CatalogueTest, ArgumentsAreReadAsRecordsOrRefusedWithTheirReason) {
    // A parameter given as an array of its six values, and a member of another name.
    Json data = test_data("t-1", "Array form", 1);
    // A parameter may arrive as an array of its six values in member order. An unknown member,
    // here "extra", is ignored rather than refused.
    data["parameters"] = Json::parse(R"([["p-1","Numeric","N","u",[1,2],["x"]]])");
    data["extra"] = true;
    ASSERT_TRUE(create(data).ok);
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "t-1"}})["parameters"][0],
              Json::parse(R"({"id":"p-1","fieldType":"Numeric","name":"N","unit":"u",
                              "normal":{"min":1.0,"max":2.0},"choices":["x"]})"));

    const struct {
        const char* data;
        const char* reason;
    } refused[] = {
        {R"({"id":"t","name":"n","price":1})", "missing field `parameters`"},
        {R"({"id":"t","name":"n","price":1.5,"parameters":[]})",
         "invalid type: floating point `1.5`, expected i32"},
        {R"({"id":"t","name":"n","price":2147483648,"parameters":[]})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"id":"t","name":"n","price":1,"parameters":[["p","Numeric","N","u",[1,2]]]})",
         "invalid length 5, expected struct TestParameter with 6 elements"},
        {R"({"id":"t","name":"n","price":1,"parameters":[{"id":"p","fieldType":"Numeric",
             "name":"N","unit":"u","normal":{"min":1},"choices":[]}]})",
         "missing field `max`"},
        {R"({"id":"t","name":"n","price":1,"parameters":[{"id":"p","fieldType":"Numeric",
             "name":"N","unit":"u","normal":[1,2],"choices":"x"}]})",
         R"(invalid type: string "x", expected a sequence)"},
        {R"(["t","n",1])", "invalid length 3, expected struct TestsCreateOrUpdate with 4 elements"},
        {R"("t")", R"(invalid type: string "t", expected struct TestsCreateOrUpdate)"},
    };
    // Each bad payload is tried with both tests_create and tests_update. Both give the same
    // reason, wrapped with the command's own name.
    for (const auto& c : refused) {
        for (const char* command : {"tests_create", "tests_update"}) {
            const auto out = call(command, Json{{"data", Json::parse(c.data)}});
            EXPECT_FALSE(out.ok) << c.data;
            EXPECT_EQ(out.payload, std::string("invalid args `data` for command `") + command +
                                       "`: " + c.reason);
        }
    }
    // Only the array-form test exists afterwards, so none of the refused calls stored anything.
    EXPECT_EQ(all_names(), std::vector<std::string>{"Array form"});
}

TEST_F(CatalogueTest, RetrievingAnUnknownTestFailsTheCallAndRecordsTheError) {
    // The hook is installed before the capture starts, so the failure is logged where the capture
    // can see it.
    install_panic_hook();
    test_support::LogCapture capture;
    const auto out = retrieve("no-such-test");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, kFailed);
    const auto records = failures(capture);
    ASSERT_EQ(records.size(), 1u);
    // The single record ends in Generic("") and does not contain the requested id.
    EXPECT_TRUE(records[0].text.ends_with("Generic(\"\")")) << records[0].text;
    EXPECT_EQ(records[0].text.find("no-such-test"), std::string::npos);
}

TEST_F(CatalogueTest, UnreadableStoredTextsFailEveryRead) {
    install_panic_hook();
    ASSERT_TRUE(create(test_data("t-1", "CBC", 1, {numeric("p-1", "Hb", 1, 2)})).ok);
    // The updates run in sequence, each replacing choices. The last resets choices to '[]', so
    // only its duplicate min key in normal is unreadable.
    for (const char* sql : {R"(UPDATE "tests_parameters" SET "choices" = 'bare';)",
                            R"(UPDATE "tests_parameters" SET "choices" = '[1]';)",
                            R"(UPDATE "tests_parameters" SET "choices" = '["a"] x';)",
                            R"(UPDATE "tests_parameters" SET "choices" = '[]',
                                   "normal" = '{"min":1,"min":2,"max":3}';)"}) {
        pool().execute(sql);
        test_support::LogCapture capture;
        // Each kind of unreadable text makes retrieval fail with one logged failure.
        EXPECT_EQ(retrieve("t-1").payload, kFailed) << sql;
        EXPECT_EQ(failures(capture).size(), 1u);
    }
}

// --- bulk creation ------------------------------------------------------------------------

TEST_F(CatalogueTest, CreatingATakenNameChangesNothing) {
    ASSERT_TRUE(create(test_data("t-1", "CBC", 10, {numeric("p-1", "Hb", 1, 2)})).ok);
    // A second test reusing the name "CBC" is skipped silently: the call answers null, stores none
    // of its parameters, and leaves t-1 with its one parameter.
    const auto again = create(test_data("t-2", "CBC", 20, {numeric("p-2", "Other", 3, 4)}));
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.payload, "null");
    EXPECT_EQ(all_names(), std::vector<std::string>{"CBC"});
    EXPECT_EQ(parameter_rows("t-2"), 0);
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "t-1"}})["parameters"].size(), 1u);
}

TEST_F(CatalogueTest, BulkCreationSkipsTakenNamesAndStoresTheRest) {
    ASSERT_TRUE(create(test_data("old", "Glucose", 10, {numeric("old-p", "Glu", 70, 110)})).ok);
    // "dup-of-old" repeats a stored name and "dup-in-batch" repeats a name earlier in the same
    // batch. Both are skipped while the rest are stored.
    const Json batch = Json::array({
        test_data("a", "CBC", 1, {numeric("a-1", "Hb", 1, 2), numeric("a-2", "WBC", 3, 4)}),
        test_data("dup-of-old", "Glucose", 99, {numeric("x-1", "Glu", 0, 1)}),
        test_data("b", "Lipids", 2, {choice("b-1", "Look", {"Clear", "Milky"})}),
        test_data("dup-in-batch", "Lipids", 3, {numeric("y-1", "LDL", 0, 1)}),
        test_data("c", "Urea", 3),
    });
    const auto out = create_many(batch);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.payload, "null");

    EXPECT_EQ(all_names(), (std::vector<std::string>{"Glucose", "CBC", "Lipids", "Urea"}));
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "a"}})["parameters"], batch[0]["parameters"]);
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "b"}})["parameters"], batch[2]["parameters"]);
    // The skipped tests left nothing behind, and the taken name kept its own test.
    EXPECT_EQ(parameter_rows("dup-of-old") + parameter_rows("dup-in-batch"), 0);
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "old"}})["price"], 10);
    // Four parameters remain: one from old, two from a, one from b, and none from c.
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "tests_parameters";)"), 4);

    // An empty batch is accepted and answers null.
    EXPECT_EQ(create_many(Json::array()).payload, "null");
}

TEST_F(CatalogueTest, SeedingTheSameCatalogueTwiceStoresItOnce) {
    Json catalogue = Json::array();
    int parameters = 0;
    // Test i gets 1 + i % 3 parameters. Over 332 tests that is 110 × (1 + 2 + 3) + 1 + 2 = 663,
    // the total kept in parameters.
    for (int i = 0; i < 332; ++i) {
        Json ps = Json::array();
        for (int k = 0; k < 1 + i % 3; ++k, ++parameters) {
            ps.push_back(numeric("p-" + std::to_string(i) + "-" + std::to_string(k), "P", 0, 1));
        }
        catalogue.push_back(
            test_data("t-" + std::to_string(i), "Test " + std::to_string(i), i, ps));
    }
    // The second round finds every name taken, so both counts stay as the first round left them.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(create_many(catalogue).payload, "null");
        EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "tests";)"), 332);
        EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "tests_parameters";)"), parameters);
    }
    // tests_list_all starts with the first test created.
    EXPECT_EQ(ok("tests_list_all").front()["name"], "Test 0");
}

// --- atomicity ----------------------------------------------------------------------------

TEST_F(CatalogueTest, ATestIsStoredWithAllItsParametersOrNotAtAll) {
    install_panic_hook();
    refuse_parameters_named("boom");
    // Builds three parameters where position at is named "boom", the name the trigger refuses.
    // Failing at index 1 or 2 means earlier parameters were inserted before the refusal.
    const auto parameters_failing_at = [](std::size_t at) {
        Json ps = Json::array();
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string id = "p" + std::to_string(at) + "-" + std::to_string(i);
            ps.push_back(numeric(id, i == at ? "boom" : "fine", 0, 1));
        }
        return ps;
    };
    for (std::size_t at = 0; at < 3; ++at) {
        const std::string id = "t-" + std::to_string(at);
        // The database refused the row for another reason than a taken id: the write failed,
        // and the call says so instead of answering null.
        const auto out =
            create(test_data(id, "Failing at " + std::to_string(at), 1, parameters_failing_at(at)));
        // For every position, nothing of the test remains, including parameters inserted before
        // the refused one.
        EXPECT_FALSE(out.ok) << at;
        EXPECT_EQ(out.payload, kFailed) << at;
        EXPECT_EQ(retrieve(id).payload, kFailed) << at;
        EXPECT_EQ(parameter_rows(id), 0) << at;
    }
    // A kind the table refuses takes the same course as any refused parameter.
    Json other_kind = numeric("k-2", "fine", 0, 1);
    other_kind["fieldType"] = "Other";
    EXPECT_EQ(
        create(test_data("t-kind", "Kind", 1, {numeric("k-1", "fine", 0, 1), other_kind})).payload,
        kFailed);
    EXPECT_EQ(retrieve("t-kind").payload, kFailed);
    EXPECT_EQ(parameter_rows("t-kind"), 0);

    // A parameter whose id is taken skips its test: null, nothing of it stored.
    ASSERT_TRUE(create(test_data("first", "First", 1, {numeric("taken", "fine", 0, 1)})).ok);
    // The parameter id "taken" already belongs to test "first". The call answers null, and s-1,
    // inserted before the clash, is not kept either.
    EXPECT_EQ(create(test_data("second", "Second", 1,
                               {numeric("s-1", "fine", 0, 1), numeric("taken", "fine", 0, 1)}))
                  .payload,
              "null");
    EXPECT_EQ(retrieve("second").payload, kFailed);
    EXPECT_EQ(parameter_rows("second"), 0);

    // In a batch, a test skipped for a taken id is skipped whole and its neighbours are kept
    // whole; a test the database fails on fails the whole batch, which then keeps nothing.
    ASSERT_EQ(create_many(Json::array({
                              test_data("before", "Before", 1, {numeric("b-1", "fine", 0, 1)}),
                              test_data("dup", "Dup", 1, {numeric("taken", "fine", 0, 1)}),
                              test_data("after", "After", 1, {numeric("a-1", "fine", 0, 1)}),
                          }))
                  .payload,
              "null");
    // Dup is skipped because its parameter id is taken, while Before and After around it are
    // stored.
    EXPECT_EQ(all_names(), (std::vector<std::string>{"First", "Before", "After"}));
    EXPECT_EQ(parameter_rows("dup"), 0);
    EXPECT_EQ(parameter_rows("before") + parameter_rows("after"), 2);

    // The failing test comes after "more" in the batch, yet "more" is absent afterwards as well.
    EXPECT_EQ(create_many(Json::array({
                              test_data("more", "More", 1, {numeric("m-1", "fine", 0, 1)}),
                              test_data("bad", "Bad", 1, parameters_failing_at(1)),
                          }))
                  .payload,
              kFailed);
    EXPECT_EQ(all_names(), (std::vector<std::string>{"First", "Before", "After"}));
    EXPECT_EQ(parameter_rows("more") + parameter_rows("bad"), 0);
}

TEST_F(CatalogueTest, AFailedUpdateKeepsTheTestAndItsFormerParameters) {
    install_panic_hook();
    const Json original =
        test_data("t-1", "CBC", 10, {numeric("p-1", "Hb", 1, 2), choice("p-2", "Look", {"Clear"})});
    ASSERT_TRUE(create(original).ok);
    ASSERT_TRUE(create(test_data("t-2", "Lipids", 20, {numeric("q-1", "LDL", 0, 1)})).ok);
    refuse_parameters_named("boom");

    // Each case is checked against the original, so every failed update leaves t-1 exactly as
    // created and the cases do not depend on each other's order.
    const struct {
        Json data;
        std::string answer;
    } failing[] = {
        // a parameter the database refuses after a good one: the write failed
        {test_data("t-1", "Renamed", 11,
                   {numeric("n-1", "fine", 0, 1), numeric("n-2", "boom", 0, 1)}),
         kFailed},
        // the identifier of another test's parameter: skipped
        {test_data("t-1", "Renamed", 11,
                   {numeric("n-1", "fine", 0, 1), numeric("q-1", "LDL", 0, 1)}),
         "null"},
        // a name another test bears: skipped
        {test_data("t-1", "Lipids", 11, {numeric("n-1", "fine", 0, 1)}), "null"},
    };
    for (const auto& c : failing) {
        const auto out = update(c.data);
        EXPECT_EQ(out.payload, c.answer) << c.data.dump();
        // n-1 is inserted before the failing step in each case, so its absence shows that the
        // update's earlier writes were undone.
        EXPECT_EQ(ok("tests_retrieve", Json{{"id", "t-1"}}), original) << c.data.dump();
    }
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "t-2"}})["parameters"][0]["name"], "LDL");
}

TEST_F(CatalogueTest, AFailureToClearTheFormerParametersEndsTheCall) {
    install_panic_hook();
    const Json original = test_data("t-1", "CBC", 10, {numeric("p-1", "Hb", 1, 2)});
    ASSERT_TRUE(create(original).ok);
    // Refusing deletes on the parameter table makes the update fail at the step that clears the
    // former parameters.
    pool().execute(R"(CREATE TRIGGER "refuse_clearing" BEFORE DELETE ON "tests_parameters"
                      BEGIN SELECT RAISE(ABORT, 'refused'); END;)");
    test_support::LogCapture capture;
    const auto out = update(test_data("t-1", "Renamed", 11, {numeric("n-1", "New", 0, 1)}));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload, kFailed);
    EXPECT_EQ(failures(capture).size(), 1u);
    // The name and price change was not kept either.
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "t-1"}}), original);
}

// --- updating and deleting ----------------------------------------------------------------

TEST_F(CatalogueTest, UpdateReplacesNamePriceAndParameters) {
    ASSERT_TRUE(create(test_data("t-1", "CBC", 10,
                                 {numeric("p-1", "Hb", 1, 2), numeric("p-2", "WBC", 3, 4)}))
                    .ok);
    // p-2 keeps its identifier and is rewritten in place; p-1 goes; p-3 is new and comes first.
    const Json updated =
        test_data("t-1", "Complete blood count", 15,
                  {choice("p-3", "Look", {"Clear"}), numeric("p-2", "WBC", 4, 11)});
    ASSERT_EQ(update(updated).payload, "null");
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "t-1"}}), updated);
    EXPECT_EQ(parameter_rows("t-1"), 2);
    // The empty text means no parameter row with id p-1 remains.
    EXPECT_EQ(stored("id", "p-1"), "");

    // Emptying the list removes every parameter.
    ASSERT_EQ(update(test_data("t-1", "CBC", 15)).payload, "null");
    EXPECT_EQ(ok("tests_retrieve", Json{{"id", "t-1"}})["parameters"], Json::array());

    // An identifier that names no test stores nothing.
    ASSERT_EQ(update(test_data("ghost", "Ghost", 1, {numeric("g-1", "G", 0, 1)})).payload, "null");
    EXPECT_EQ(all_names(), std::vector<std::string>{"CBC"});
    EXPECT_EQ(parameter_rows("ghost"), 0);
}

TEST_F(CatalogueTest, DeletingATestRemovesItsParametersAndItsCopiesInVisits) {
    ASSERT_TRUE(create(test_data("gone", "CBC", 10, {numeric("p-1", "Hb", 1, 2)})).ok);
    ASSERT_TRUE(create(test_data("kept", "Urea", 20, {numeric("q-1", "Urea", 1, 2)})).ok);
    // v-1 holds both tests and v-2 holds "gone" twice. That gives four visit test rows, each with
    // one parameter row, three of them for "gone".
    add_visit("v-1", {"gone", "kept"});
    add_visit("v-2", {"gone", "gone"});

    ASSERT_EQ(remove("gone").payload, "null");
    EXPECT_EQ(all_names(), std::vector<std::string>{"Urea"});
    EXPECT_EQ(parameter_rows("gone"), 0);
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "visits_tests" WHERE "test_id" = 'gone';)"), 0);
    // One visit test parameter row remains: the one under v-1's copy of "kept".
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "visits_tests_parameters";)"), 1);
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "visits_tests" WHERE "test_id" = 'kept';)"), 1);
    // The visits themselves stay as they were.
    EXPECT_EQ(
        count(R"(SELECT COUNT(*) AS n FROM "visits" WHERE "note" = 'kept' AND "price" = 7000;)"),
        2);
    EXPECT_EQ(parameter_rows("kept"), 1);

    // Deleting an id that is already gone, an empty id, or one that never existed all answer null.
    for (const char* id : {"gone", "", "never-was"}) {
        const auto again = remove(id);
        EXPECT_TRUE(again.ok) << id;
        EXPECT_EQ(again.payload, "null");
    }
    EXPECT_EQ(all_names(), std::vector<std::string>{"Urea"});
}

// --- the catalogue list -------------------------------------------------------------------

TEST_F(CatalogueTest, ListPagesCountTheWholeCatalogue) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        int tests;
        std::int32_t page;
        std::size_t rows;
        const char* first;  // name of the page's first row; "" when none
        int page_size, total_pages;
    } cases[] = {
        {0, 1, 0, "", 0, 0},
        {1, 1, 1, "Test 00", 1, 1},
        {1, 2, 0, "", 1, 1},
        {20, 1, 20, "Test 00", 20, 1},
        {20, 2, 0, "", 20, 1},
        {21, 1, 20, "Test 00", 20, 2},
        {21, 2, 1, "Test 20", 20, 2},
        {45, 1, 20, "Test 00", 20, 3},
        {45, 2, 20, "Test 20", 20, 3},
        {45, 3, 5, "Test 40", 20, 3},
        {45, 4, 0, "", 20, 3},
        // The offset of a page near the top of the range must not wrap round to the start.
        {45, kMax, 0, "", 20, 3},
        {45, kMax / 20 + 2, 0, "", 20, 3},
    };
    // The count of stored tests carries across cases. Each case adds only the tests it needs
    // beyond the previous one, so the totals in the table must never decrease.
    int stored = 0;
    for (const auto& c : cases) {
        Json batch = Json::array();
        for (; stored < c.tests; ++stored) {
            // Numbers are zero-padded so that name order matches numeric order, which makes "Test
            // 20" the first row of page 2.
            const std::string n = (stored < 10 ? "0" : "") + std::to_string(stored);
            batch.push_back(test_data("t-" + n, "Test " + n, stored));
        }
        if (!batch.empty()) {
            ASSERT_EQ(create_many(batch).payload, "null");
        }

        // Totals and page sizes must hold under both accepted orders. The first name is checked
        // only for name order, since every test here has zero visits.
        for (const char* sort_by : {"name ASC", "visits_count DESC"}) {
            const auto page = list(c.page, "", sort_by);
            SCOPED_TRACE(std::to_string(c.tests) + " tests, page " + std::to_string(c.page) + ", " +
                         sort_by);
            EXPECT_EQ(page["page"], c.page);
            EXPECT_EQ(page["data"].size(), c.rows);
            EXPECT_EQ(page["pageSize"], c.page_size);
            EXPECT_EQ(page["totalPages"], c.total_pages);
            EXPECT_EQ(page["totalItems"], c.tests);
            if (std::string(sort_by) == "name ASC" && c.rows > 0) {
                EXPECT_EQ(page["data"][0]["name"], c.first);
            }
        }
    }
}

TEST_F(CatalogueTest, ListSearchIsABoundLikePattern) {
    for (const char* name : {"CBC", "O'Brien panel", "100% pure", "a_b", "axb", "Glucose"}) {
        ASSERT_TRUE(create(test_data(std::string("id-") + name, name, 1)).ok);
    }
    const struct {
        const char* search;
        std::vector<std::string> names;  // in name order
    } cases[] = {
        {"", {"100% pure", "CBC", "Glucose", "O'Brien panel", "a_b", "axb"}},
        {"cbc", {"CBC"}},
        {"'", {"O'Brien panel"}},
        {"O'B", {"O'Brien panel"}},
        {"' OR '1'='1", {}},
        {"'; DROP TABLE tests; --", {}},
        // The text's own wildcards stand for themselves.
        {"%", {"100% pure"}},
        {"0%p", {}},
        {"_", {"a_b"}},
        {"a_b", {"a_b"}},
        {"?", {}},
    };
    for (const auto& c : cases) {
        const auto page = list(1, c.search);
        EXPECT_EQ(member_of(page["data"], "name"), c.names) << c.search;
        // totalItems counts the matches, not the whole catalogue.
        EXPECT_EQ(page["totalItems"], c.names.size()) << c.search;
    }
    // All six tests still exist after the quote-laden searches.
    EXPECT_EQ(all_names().size(), 6u);
}

TEST_F(CatalogueTest, ListSortsByUseOrByNameAndRefusesAnyOtherOrder) {
    ASSERT_TRUE(create(test_data("1", "b", 1)).ok);
    ASSERT_TRUE(
        create(test_data("2", "B", 1, {numeric("p-1", "x", 0, 1), numeric("p-2", "y", 0, 1)})).ok);
    ASSERT_TRUE(create(test_data("3", "a", 1)).ok);
    ASSERT_TRUE(create(test_data("4", "A", 1)).ok);
    // Test "3" sits in three visits, counting v-2 once; "2" sits in two, "4" in one and "1" in
    // none. That gives the order a, B, A, b under "visits_count DESC".
    add_visit("v-1", {"3", "2"});
    add_visit("v-2", {"3", "3"});
    add_visit("v-3", {"3"});
    add_visit("v-4", {"2"});
    add_visit("v-5", {"4"});

    const auto by_use = list(1, "", "visits_count DESC")["data"];
    EXPECT_EQ(member_of(by_use, "name"), (std::vector<std::string>{"a", "B", "A", "b"}));
    EXPECT_EQ(by_use[0]["visitsCount"], 3);  // v-2 holds it twice and counts once
    EXPECT_EQ(
        by_use[1],
        Json::parse(R"({"id":"2","name":"B","price":1,"parametersCount":2,"visitsCount":2})"));
    EXPECT_EQ(by_use[3]["visitsCount"], 0);
    EXPECT_EQ(by_use[3]["parametersCount"], 0);

    // Name order is byte order, so capitals come first.
    EXPECT_EQ(member_of(list(1, "", "name ASC")["data"], "name"),
              (std::vector<std::string>{"A", "B", "a", "b"}));

    // Only the exact texts "visits_count DESC" and "name ASC" are accepted. Case changes, a
    // trailing space, other columns and appended statements are refused with the same message
    // form.
    for (const char* refused : {"", "name DESC", "NAME ASC", "name ASC ", "price",
                                "visits_count DESC; DROP TABLE \"tests\""}) {
        const auto out = call("tests_list", Json{{"page", 1}, {"search", ""}, {"sortBy", refused}});
        EXPECT_FALSE(out.ok) << refused;
        EXPECT_EQ(out.payload, std::string("invalid args `sortBy` for command `tests_list`: "
                                           "unknown variant `") +
                                   refused + "`, expected `visits_count DESC` or `name ASC`");
    }
    // With no arguments at all, decoding fails first on the missing page.
    EXPECT_EQ(call("tests_list", Json::object()).payload,
              "invalid args `page` for command `tests_list`: command tests_list missing required "
              "key page");
    EXPECT_EQ(all_names().size(), 4u);
}

TEST_F(CatalogueTest, ListAllGivesTheTestsInCreationOrder) {
    // With no tests stored, the command answers an empty array.
    EXPECT_EQ(ok("tests_list_all"), Json::array());
    for (const char* name : {"Zinc", "Albumin", "Magnesium"}) {
        ASSERT_TRUE(create(test_data(std::string("id-") + name, name, 3)).ok);
    }
    // Items of the full list carry only id, name and price. Creation order holds even where it is
    // not alphabetical.
    EXPECT_EQ(ok("tests_list_all")[1],
              Json::parse(R"({"id":"id-Albumin","name":"Albumin","price":3})"));
    EXPECT_EQ(all_names(), (std::vector<std::string>{"Zinc", "Albumin", "Magnesium"}));
}

// --- statistics ---------------------------------------------------------------------------

TEST_F(CatalogueTest, StatisticsOfAnEmptyAndOfAnUnusedCatalogue) {
    // The exact payload fixes both the member order and an empty mostCommon for an empty
    // catalogue.
    EXPECT_EQ(call("tests_statistics").payload,
              R"({"testsCount":0,"usedTestsCount":0,"mostCommon":[]})");
    ASSERT_TRUE(create(test_data("1", "CBC", 1)).ok);
    ASSERT_TRUE(create(test_data("2", "Urea", 1)).ok);
    const auto stats = ok("tests_statistics");
    EXPECT_EQ(stats["testsCount"], 2);
    EXPECT_EQ(stats["usedTestsCount"], 0);
    EXPECT_EQ(stats["mostCommon"].size(), 2u);
    // Unused tests still appear in mostCommon, each with a count of 0.
    for (const auto& c : stats["mostCommon"]) EXPECT_EQ(c["count"], 0);
}

TEST_F(CatalogueTest, StatisticsRankTestsByTheVisitsHoldingThem) {
    const std::vector<std::pair<std::string, int>> uses = {
        {"five", 5}, {"three-a", 3}, {"three-b", 3}, {"one", 1}, {"never", 0}};
    for (const auto& [name, n] : uses) ASSERT_TRUE(create(test_data(name, name, 1)).ok);
    // Visit v holds every test whose use count is greater than v. v-0 also holds "five" a second
    // time, so "five" ends in five visits, the "three" tests in three each, "one" in one and
    // "never" in none.
    for (int v = 0; v < 5; ++v) {
        std::vector<std::string> held;
        for (const auto& [name, n] : uses) {
            if (v < n) held.push_back(name);
        }
        if (v == 0) held.push_back("five");  // held twice by one visit: still one visit
        add_visit("v-" + std::to_string(v), held);
    }

    auto stats = ok("tests_statistics");
    EXPECT_EQ(stats["testsCount"], 5);
    EXPECT_EQ(stats["usedTestsCount"], 4);
    // mostCommon holds three entries here, even though four tests are used.
    ASSERT_EQ(stats["mostCommon"].size(), 3u);
    EXPECT_EQ(stats["mostCommon"][0], Json::parse(R"({"name":"five","count":5})"));
    std::vector<std::string> ties = {stats["mostCommon"][1]["name"],
                                     stats["mostCommon"][2]["name"]};
    std::sort(ties.begin(), ties.end());  // equal counts come in no defined order
    EXPECT_EQ(ties, (std::vector<std::string>{"three-a", "three-b"}));
    EXPECT_EQ(stats["mostCommon"][2]["count"], 3);

    // A deleted test no longer counts anywhere.
    ASSERT_EQ(remove("five").payload, "null");
    stats = ok("tests_statistics");
    EXPECT_EQ(stats["testsCount"], 4);
    EXPECT_EQ(stats["usedTestsCount"], 3);
    // With "five" deleted, the ranking shifts up: both "three" tests, then "one" with 1.
    EXPECT_EQ(stats["mostCommon"][2], Json::parse(R"({"name":"one","count":1})"));
}

// --- descriptions -------------------------------------------------------------------------

TEST(TestsDescriptions, TestParameterIsOneGenericRecordReferredToWithItsArguments) {
    bindings::TypeRegistry registry;
    const auto commands = bindings_builder(registry);
    const auto retrieve = std::find_if(commands.begin(), commands.end(),
                                       [](const auto& c) { return c.name == "tests_retrieve"; });
    ASSERT_NE(retrieve, commands.end());
    // Each std::get throws if the description has another shape, which fails the test at the first
    // mismatch.
    const auto& test_ref = std::get<bindings::TypeRef>(retrieve->result->kind);
    const auto* test = registry.find(test_ref.name);
    ASSERT_NE(test, nullptr);
    const auto& members = std::get<bindings::RecordDesc>(test->body.kind).members;
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[3].name, "parameters");
    const auto& item = *std::get<bindings::ListDesc>(members[3].desc->kind).item;
    const auto& parameter_ref = std::get<bindings::TypeRef>(item.kind);
    EXPECT_EQ(parameter_ref.name, "TestParameter");
    ASSERT_EQ(parameter_ref.generic_args.size(), 3u);
    EXPECT_EQ(parameter_ref.generic_args[0].first, "FieldType");
    EXPECT_EQ(parameter_ref.generic_args[0].second, bindings::TypeDesc{bindings::Primitive::Text});
    EXPECT_EQ(parameter_ref.generic_args[1].first, "Normal");
    // Normal is bound to a reference to another named definition, not to a primitive.
    EXPECT_TRUE(
        std::holds_alternative<bindings::TypeRef>(parameter_ref.generic_args[1].second.kind));
    EXPECT_EQ(parameter_ref.generic_args[2].first, "Choices");
    EXPECT_EQ(parameter_ref.generic_args[2].second,
              bindings::TypeDesc{bindings::ListDesc{
                  bindings::Box(bindings::TypeDesc{bindings::Primitive::Text})}});

    const auto* parameter = registry.find("TestParameter");
    ASSERT_NE(parameter, nullptr);
    const auto& definition = std::get<bindings::RecordDesc>(parameter->body.kind);
    // The definition keeps its three parameter names in order. Exactly the members fieldType,
    // normal and choices refer to them, one each.
    EXPECT_EQ(definition.generics, (std::vector<std::string>{"FieldType", "Normal", "Choices"}));
    std::vector<std::string> generic_members;
    for (const auto& m : definition.members) {
        if (const auto* g = std::get_if<bindings::GenericDesc>(&m.desc->kind)) {
            generic_members.push_back(m.name + "=" + g->name);
        }
    }
    EXPECT_EQ(generic_members, (std::vector<std::string>{"fieldType=FieldType", "normal=Normal",
                                                         "choices=Choices"}));
}

}  // namespace
}  // namespace oru
