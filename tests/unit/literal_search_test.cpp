// Search texts match literally in the patient, catalogue and visit lists: "%", "_" and "\" in
// a text stand for themselves. Texts without them give exactly what the statements gave when
// the text went into LIKE as it was (the same rows in the same order, the same totals); texts
// with them give the rows whose name (or, for patients, phone number) holds them as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "visits_support.hpp"

namespace oru {
namespace {

// The statements as they ran before, with the text in the pattern as it was given.
constexpr const char* kPlainPatients = R"(
        SELECT "id" FROM "patients"
        WHERE ("name" LIKE ? OR "phone_number" LIKE ?) AND "is_deleted" = FALSE
        ORDER BY name ASC, rowid;)";
constexpr const char* kPlainTests = R"(
        SELECT "id" FROM "tests" AS "t" WHERE t.name LIKE '%' || ? || '%'
        ORDER BY name ASC, t.id;)";
constexpr const char* kPlainVisits = R"(
        SELECT v.id FROM "visits" AS "v" INNER JOIN "patients" AS "p" ON p.id = v.patient_id
        WHERE "status" = 'Done' AND p.name LIKE ?
        ORDER BY datetime ASC, v.id;)";

struct Named {
    std::string id;
    std::string name;
    std::string phone;
};

// Names and phone numbers that hold the wildcards, the escape character and texts they would
// stand for, in Latin and Arabic letters.
const std::vector<Named> kPatients = {
    {"p-01", "Ali Hassan", "07701234567"}, {"p-02", "علي حسن", "07901112233"},
    {"p-03", "Huda_Ali", "0750%123"},      {"p-04", "HudaXAli", "07501123"},
    {"p-05", "50% Off", "0780000000"},     {"p-06", "500 Off", "_0780000001"},
    {"p-07", "back\\slash", "0770000002"}, {"p-08", "a%b", "0770000003"},
    {"p-09", "axb", "\\0770000004"},       {"p-10", "فاطمة_الزهراء", "07711111111"},
    {"p-11", "sara ali", "07712345678"},   {"p-12", "ALI", "+9647701234567"},
};
const std::vector<Named> kTests = {
    {"t-01", "50% Dextrose", ""}, {"t-02", "5000 Units", ""}, {"t-03", "Vitamin_D", ""},
    {"t-04", "VitaminXD", ""},    {"t-05", "a%b", ""},        {"t-06", "aXb", ""},
    {"t-07", "back\\slash", ""},  {"t-08", "فيتامين د", ""},  {"t-09", "CBC", ""},
};

class LiteralSearchTest : public test_support::VisitsFixture {
  protected:
    void SetUp() override {
        VisitsFixture::SetUp();
        for (const auto& p : kPatients) {
            add_patient(p.id, p.name);
            pool().execute(R"(UPDATE "patients" SET "phone_number" = ? WHERE "id" = ?)",
                           db::params(p.phone, p.id));
            add_visit("v" + p.id, p.id, "2024-03-01T10:00:00+00:00", "Done");
        }
        for (const auto& t : kTests) add_test(t.id, t.name, 100);
    }

    std::vector<std::string> ids(const std::string& sql, const std::vector<db::Value>& values) {
        std::vector<std::string> out;
        pool().query(sql, values, [&](const db::Row& row) { out.push_back(row.text("id")); });
        return out;
    }

    static std::vector<std::string> ids_of(const Json& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r["id"].get<std::string>());
        return out;
    }

    std::vector<std::string> patients(const std::string& search) {
        const Json reply =
            ok("patients_list", Json{{"search", search}, {"sortBy", "name ASC"}, {"page", 1}});
        EXPECT_EQ(reply["totalItems"], reply["data"].size()) << search;
        return ids_of(reply["data"]);
    }
    std::vector<std::string> tests(const std::string& search) {
        const Json reply =
            ok("tests_list", Json{{"search", search}, {"sortBy", "name ASC"}, {"page", 1}});
        EXPECT_EQ(reply["totalItems"], reply["data"].size()) << search;
        return ids_of(reply["data"]);
    }
    std::vector<std::string> visits(const std::string& search) {
        const Json filter = {{"search", search}, {"sortBy", "datetime ASC"}, {"status", "Done"}};
        const Json reply = ok("visits_list", Json{{"page", 1}, {"filter", filter}});
        EXPECT_EQ(reply["totalItems"], reply["data"].size()) << search;
        return ids_of(reply["data"]);
    }
};

TEST_F(LiteralSearchTest, TextsWithoutWildcardsGiveWhatThePlainPatternsGave) {
    for (const char* search : {"", "a", "A", "ali", "HUDA", "حسن", "علي", "077", "0750", "+964",
                               "Vitamin", "5", "50", "د", "b", " ", "'", "nobody"}) {
        const std::string s = search;
        EXPECT_EQ(patients(s), ids(kPlainPatients, db::params("%" + s + "%", s + "%"))) << s;
        EXPECT_EQ(tests(s), ids(kPlainTests, db::params(s))) << s;
        EXPECT_EQ(visits(s), ids(kPlainVisits, db::params("%" + s + "%"))) << s;
    }
}

TEST_F(LiteralSearchTest, WildcardsAndTheEscapeCharacterMatchThemselves) {
    struct Case {
        std::string search;
        std::vector<std::string> patients;  // by name, or by phone number from its start
        std::vector<std::string> tests;
    };
    const std::vector<Case> cases = {
        {"%", {"p-05", "p-08"}, {"t-01", "t-05"}},
        {"_", {"p-03", "p-06", "p-10"}, {"t-03"}},
        {"\\", {"p-09", "p-07"}, {"t-07"}},
        {"a%b", {"p-08"}, {"t-05"}},
        {"50%", {"p-05"}, {"t-01"}},
        {"%%", {}, {}},
        {"a\\%b", {}, {}},
        {"0750%", {"p-03"}, {}},
        {"_0780", {"p-06"}, {}},
    };
    const auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted(patients(c.search)), sorted(c.patients)) << c.search;
        EXPECT_EQ(sorted(tests(c.search)), sorted(c.tests)) << c.search;
        // The visit list searches names only: each patient here has one visit, "v" + its id.
        std::vector<std::string> by_name;
        for (const auto& p : kPatients) {
            if (p.name.find(c.search) != std::string::npos) by_name.push_back("v" + p.id);
        }
        EXPECT_EQ(sorted(visits(c.search)), sorted(by_name)) << c.search;
    }
}

}  // namespace
}  // namespace oru
