/*
 * Tests the doctors commands through the call helper of AppFixture. Create and update take a data
 * value holding an id and a name, list returns every doctor as a JSON array, and delete takes an
 * id. The create and rename helpers build the object form of data, and listed fails the test if
 * listing is refused. The tests check that listing keeps creation order, that taken ids and names
 * are rejected without storing anything, that renaming is limited to one doctor, and that data is
 * accepted as an object or as an [id, name] array.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.hpp"

namespace oru {
namespace {

// The rejection text expected when a taken name blocks a create or rename.
const std::string kFailed(kCommandFailedText);

class DoctorsTest : public test_support::AppFixture {
  protected:
    test_support::Outcome create(const std::string& id, const std::string& name) {
        return call("doctors_create", Json{{"data", {{"id", id}, {"name", name}}}});
    }
    test_support::Outcome rename(const std::string& id, const std::string& name) {
        return call("doctors_update", Json{{"data", {{"id", id}, {"name", name}}}});
    }
    std::string listed() {
        const auto out = call("doctors_list");
        EXPECT_TRUE(out.ok) << out.payload;
        return out.payload;
    }
};

// The list follows creation order (c, a, b), not id order. Deleting an unknown id still replies
// "null".
TEST_F(DoctorsTest, ListKeepsTheOrderOfCreationThroughDeletes) {
    EXPECT_EQ(listed(), "[]");
    for (const auto& [id, name] : {std::pair{"c", "Dr Zaid"}, {"a", "Dr Amal"}, {"b", "Dr Noor"}}) {
        const auto out = create(id, name);
        ASSERT_TRUE(out.ok) << out.payload;
        EXPECT_EQ(out.payload, "null");
    }
    EXPECT_EQ(
        listed(),
        R"([{"id":"c","name":"Dr Zaid"},{"id":"a","name":"Dr Amal"},{"id":"b","name":"Dr Noor"}])");

    EXPECT_EQ(call("doctors_delete", R"({"id":"a"})").payload, "null");
    EXPECT_EQ(call("doctors_delete", R"({"id":"unknown"})").payload, "null");
    EXPECT_EQ(listed(), R"([{"id":"c","name":"Dr Zaid"},{"id":"b","name":"Dr Noor"}])");
}

// The list afterwards shows that neither rejected create stored a row.
TEST_F(DoctorsTest, ATakenNameOrIdIsRejectedAndStoresNothing) {
    ASSERT_TRUE(create("a", "Dr Amal").ok);

    const auto same_name = create("b", "Dr Amal");
    EXPECT_FALSE(same_name.ok);
    EXPECT_EQ(same_name.payload, kFailed);
    const auto same_id = create("a", "Dr Other");
    EXPECT_FALSE(same_id.ok);
    EXPECT_EQ(listed(), R"([{"id":"a","name":"Dr Amal"}])");

    // Names are compared exactly: other letter case or spacing is another name.
    EXPECT_TRUE(create("c", "dr amal").ok);
    EXPECT_TRUE(create("d", "Dr Amal ").ok);
    EXPECT_EQ(
        listed(),
        R"([{"id":"a","name":"Dr Amal"},{"id":"c","name":"dr amal"},{"id":"d","name":"Dr Amal "}])");
}

// Renaming b to a's new name is rejected. Renaming an unknown id replies "null" and changes
// nothing.
TEST_F(DoctorsTest, UpdateRenamesOnlyThatDoctor) {
    ASSERT_TRUE(create("a", "Dr Amal").ok);
    ASSERT_TRUE(create("b", "Dr Noor").ok);

    EXPECT_EQ(rename("a", "Dr Amal Saleh").payload, "null");
    EXPECT_EQ(listed(), R"([{"id":"a","name":"Dr Amal Saleh"},{"id":"b","name":"Dr Noor"}])");

    const auto taken = rename("b", "Dr Amal Saleh");
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.payload, kFailed);
    EXPECT_EQ(rename("unknown", "Dr Ghost").payload, "null");
    EXPECT_EQ(listed(), R"([{"id":"a","name":"Dr Amal Saleh"},{"id":"b","name":"Dr Noor"}])");
}

// The array form is positional, id then name. The object form ignores member order and extra
// members such as "extra".
TEST_F(DoctorsTest, DataIsReadByMemberNameOrAsAPair) {
    ASSERT_TRUE(call("doctors_create", R"({"data":["x","Dr Array"]})").ok);
    ASSERT_TRUE(call("doctors_create", R"({"data":{"name":"Dr Object","id":"y","extra":1}})").ok);
    EXPECT_EQ(listed(), R"([{"id":"x","name":"Dr Array"},{"id":"y","name":"Dr Object"}])");

    const struct {
        const char* args;
        const char* reason;
    } refused[] = {
        {R"({"data":{"id":"z"}})", "missing field `name`"},
        {R"({"data":["z"]})",
         "invalid length 1, expected struct DoctorsCreateOrUpdate with 2 elements"},
        {R"({"data":["z","n","extra"]})", "invalid length 3, expected fewer elements in array"},
        {R"({"data":{"id":"z","name":5}})", "invalid type: integer `5`, expected a string"},
    };
    // Each reason follows the prefix for key `data`, and the list afterwards shows that none of
    // the refused calls stored a doctor.
    for (const auto& c : refused) {
        const auto out = call("doctors_create", c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.payload,
                  std::string("invalid args `data` for command `doctors_create`: ") + c.reason);
    }
    EXPECT_EQ(listed(), R"([{"id":"x","name":"Dr Array"},{"id":"y","name":"Dr Object"}])");
}

}  // namespace
}  // namespace oru
