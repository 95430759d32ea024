// Hostile JSON from outside: every reader refuses it with a clear reason and the process goes
// on (no exception but `Refusal`, no recursion as deep as the input).
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.hpp"
#include "utils/json.hpp"

namespace oru {
namespace {

std::string nested(std::size_t levels, std::string_view inner = "1") {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

struct TextCase {
    const char* name;
    std::string text;
    std::string reason;  // "" when the text is read
};

class HostileText : public testing::TestWithParam<TextCase> {};

// Both readers of outside texts: the request reader and the stored-text reader.
TEST_P(HostileText, IsRefusedWithItsReason) {
    const auto& c = GetParam();
    for (auto read : {&parse_json_text, &parse_stored_json}) {
        if (c.reason.empty()) {
            EXPECT_NO_THROW(read(c.text));
            continue;
        }
        try {
            read(c.text);
            ADD_FAILURE() << "read: " << c.name;
        } catch (const Refusal& refused) {
            EXPECT_EQ(refused.what(), c.reason) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, HostileText,
    testing::Values(
        TextCase{"number_above_double", R"({"command":"app_data","x":1e400})",
                 "number out of range at line 1 column 31"},
        TextCase{"number_below_double", "[-1e400]", "number out of range at line 1 column 7"},
        TextCase{"huge_integer_reads_as_double", "[123456789012345678901234567890]", ""},
        TextCase{"at_the_depth_limit", nested(kJsonDepthLimit), ""},
        TextCase{"one_level_too_deep", nested(kJsonDepthLimit + 1),
                 "nested deeper than 512 levels"},
        TextCase{"thirty_thousand_levels", nested(30000), "nested deeper than 512 levels"},
        TextCase{"thirty_thousand_objects",
                 [] {
                     std::string s;
                     for (int i = 0; i < 30000; ++i) s += R"({"a":)";
                     return s + "1" + std::string(30000, '}');
                 }(),
                 "nested deeper than 512 levels"},
        TextCase{"nul_inside", std::string("[1,\0 2]", 7), "invalid JSON at line 1 column 4"},
        TextCase{"nul_after_the_value", std::string("[1]\0 2", 6),
                 "trailing characters at line 1 column 4"},
        TextCase{"nul_ending_the_text", std::string("{}\0", 3),
                 "trailing characters at line 1 column 3"},
        TextCase{"cut_short", "[1,", "invalid JSON at line 1 column 3"},
        TextCase{"more_after_the_value", "[1] 2", "trailing characters at line 1 column 5"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(HostileCopy, DeepValuesAreCheckedAndCopiedWithoutRecursion) {
    Json deep = 1;
    for (int i = 0; i < 100000; ++i) deep = Json::array({std::move(deep)});
    EXPECT_TRUE(deeper_than(deep, kJsonDepthLimit));
    EXPECT_FALSE(deeper_than(Json::parse(nested(kJsonDepthLimit)), kJsonDepthLimit));
    const Json copy = copy_json(deep);
    EXPECT_TRUE(deeper_than(copy, 99999));
    EXPECT_FALSE(deeper_than(copy, 100000));
    const Json mixed = Json::parse(R"({"a":[1,{"b":null,"c":[true,"x",2.5]}],"d":{}})");
    EXPECT_EQ(copy_json(mixed), mixed);
}

class HostileArguments : public test_support::AppFixture {};

// The window's channel hands its arguments over already parsed, however deep: the dispatcher
// refuses them by name before any reader walks them.
TEST_F(HostileArguments, ArgumentsNestedTooDeeplyAreRefusedByKey) {
    Json deep = "x";
    for (int i = 0; i < 30000; ++i) deep = Json::array({std::move(deep)});
    const auto out = call("set_locale", Json{{"locale", copy_json(deep)}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.payload,
              "invalid args `locale` for command `set_locale`: recursion limit exceeded");
    EXPECT_TRUE(call("app_data").ok);  // the dispatcher goes on
}

// A page below 1 and a price below 0 are refused by the argument check, worded as the other
// range refusals, before anything is read or written.
TEST_F(HostileArguments, PagesBelowOneAndNegativePricesAreRefused) {
    const Json test = {
        {"id", "t-1"}, {"name", "CBC"}, {"price", -1}, {"parameters", Json::array()}};
    const struct {
        const char* command;
        Json args;
        const char* refusal;
    } cases[] = {
        {"patients_list",
         {{"search", ""}, {"sortBy", "name ASC"}, {"page", 0}},
         "`page` for command `patients_list`: invalid value: integer `0`, expected a page of 1 or "
         "more"},
        {"patients_list",
         {{"search", ""}, {"sortBy", "name ASC"}, {"page", -3}},
         "`page` for command `patients_list`: invalid value: integer `-3`, expected a page of 1 or "
         "more"},
        {"tests_list",
         {{"page", 0}, {"search", ""}, {"sortBy", "name ASC"}},
         "`page` for command `tests_list`: invalid value: integer `0`, expected a page of 1 or "
         "more"},
        {"visits_list",
         {{"page", -2147483648},
          {"filter", {{"search", ""}, {"status", "Checking"}, {"sortBy", "datetime ASC"}}}},
         "`page` for command `visits_list`: invalid value: integer `-2147483648`, expected a page "
         "of 1 or more"},
        {"visits_set_price",
         {{"id", "v-1"}, {"price", -50}},
         "`price` for command `visits_set_price`: invalid value: integer `-50`, expected a price "
         "of 0 or more"},
        {"tests_create",
         {{"data", test}},
         "`data` for command `tests_create`: invalid value: integer `-1`, expected a price of 0 or "
         "more"},
        {"tests_update",
         {{"data", test}},
         "`data` for command `tests_update`: invalid value: integer `-1`, expected a price of 0 or "
         "more"},
        {"tests_create_many",
         {{"data",
           {{{"id", "t-0"}, {"name", "Fine"}, {"price", 1}, {"parameters", Json::array()}}, test}}},
         "`data` for command `tests_create_many`: invalid value: integer `-1`, expected a price of "
         "0 or more"},
    };
    for (const auto& c : cases) {
        const auto out = call(c.command, c.args);
        EXPECT_FALSE(out.ok) << c.command;
        EXPECT_EQ(out.payload, std::string("invalid args ") + c.refusal) << c.command;
    }
    EXPECT_EQ(count(R"(SELECT COUNT(*) AS n FROM "tests";)"), 0);  // the batch stored nothing
}

// The database's LIKE ends a pattern at its first NUL: a search text holding one would match
// far more than it says ("\0" alone, every row). Each list refuses it under the key that
// carries it, the whole text shown escaped, before anything runs.
TEST_F(HostileArguments, SearchTextsWithANulAreRefused) {
    ASSERT_TRUE(call("patients_create", Json{{"data",
                                              {{"id", "p-1"},
                                               {"name", "Ali"},
                                               {"gender", "Male"},
                                               {"birthDate", "1990-05-16T21:00:00+00:00"},
                                               {"address", ""},
                                               {"phoneNumber", ""},
                                               {"maritalStatus", "NotSpecified"},
                                               {"job", ""},
                                               {"bloodType", "A+"},
                                               {"isSmoker", "NotSpecified"},
                                               {"isAlcoholic", "NotSpecified"}}}})
                    .ok);
    const struct {
        std::string search;
        const char* shown;  // as the refusal quotes it
    } texts[] = {
        {std::string("\0", 1), R"("\0")"},
        {std::string("Ali\0", 4), R"("Ali\0")"},
        {std::string("\0Ali", 4), R"("\0Ali")"},
        {std::string("x\0' OR 1 --\"", 12), R"("x\0' OR 1 --\"")"},
    };
    const auto visits_filter = [](const std::string& search) {
        return Json{{"search", search}, {"sortBy", "datetime"}, {"status", "Checking"}};
    };
    for (const auto& t : texts) {
        const struct {
            const char* command;
            const char* key;
            Json args;
        } calls[] = {
            {"patients_list",
             "search",
             {{"search", t.search}, {"sortBy", "name ASC"}, {"page", 1}}},
            {"tests_list", "search", {{"page", 1}, {"search", t.search}, {"sortBy", "name ASC"}}},
            {"visits_list", "filter", {{"page", 1}, {"filter", visits_filter(t.search)}}},
        };
        for (const auto& c : calls) {
            const auto out = call(c.command, c.args);
            EXPECT_FALSE(out.ok) << c.command << " " << t.shown;
            EXPECT_EQ(out.payload, std::string("invalid args `") + c.key + "` for command `" +
                                       c.command + "`: invalid value: string " + t.shown +
                                       ", expected a search text without NUL characters");
        }
    }
    // Without the NUL the same lists answer.
    EXPECT_EQ(call("patients_list", Json{{"search", "Ali"}, {"sortBy", "name ASC"}, {"page", 1}})
                  .json()["totalItems"],
              1);
    EXPECT_TRUE(call("tests_list", Json{{"page", 1}, {"search", ""}, {"sortBy", "name ASC"}}).ok);
    EXPECT_TRUE(call("visits_list", Json{{"page", 1}, {"filter", visits_filter("")}}).ok);
}

// A refusal that names the text it was given shows all of it, escaped: a NUL would otherwise
// cut the message where the window hands it on as a C string, and a backtick would end the
// quoting early.
TEST_F(HostileArguments, GivenTextsInRefusalsAreShownWholeAndEscaped) {
    const struct {
        const char* command;
        Json args;
        const char* refusal;
    } cases[] = {
        {"patients_list",
         {{"search", ""}, {"sortBy", std::string("name ASC\0; DROP", 15)}, {"page", 1}},
         R"(`sortBy` for command `patients_list`: unknown variant `name ASC\0; DROP`, expected `name ASC`)"},
        {"set_locale",
         {{"locale", std::string("e\0n", 3)}},
         R"(`locale` for command `set_locale`: unknown variant `e\0n`, expected `en` or `ar`)"},
        {"set_locale",
         {{"locale", "a`r\\\n\x01"}},
         R"(`locale` for command `set_locale`: unknown variant `a\`r\\\n\u{1}`, expected `en` or `ar`)"},
        {"set_locale",
         {{"locale", {{std::string("\0", 1), nullptr}}}},
         R"(`locale` for command `set_locale`: unknown variant `\0`, expected `en` or `ar`)"},
        {"visits_list",
         {{"page", 1},
          {"filter",
           {{"search", ""}, {"sortBy", std::string("datetime\0", 9)}, {"status", "Done"}}}},
         R"(`filter` for command `visits_list`: unknown variant `datetime\0`, expected `datetime` or `datetime ASC`)"},
    };
    for (const auto& c : cases) {
        const auto out = call(c.command, c.args);
        EXPECT_FALSE(out.ok) << c.command;
        EXPECT_EQ(out.payload, std::string("invalid args ") + c.refusal) << c.command;
    }
}

}  // namespace
}  // namespace oru
