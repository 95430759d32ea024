/*
 * Checks the command catalogue that bindings_builder produces against a fixed table of names,
 * asynchrony, arguments and result types, each rendered by notation into a short text form. Other
 * tests check that the dispatcher's command_list names the same commands in the same order. They
 * also check that the TypeRegistry ends with each named type once, in the order the walk first met
 * it, with no placeholder left. Generic definitions must keep their parameters while references to
 * them carry arguments. A self-referencing Node record, declared through ORU_RECORD, shows that
 * describe registers a recursive type once however often it is asked.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/bindings.hpp"
#include "core/handlers.hpp"

namespace oru {
namespace {

using namespace bindings;

// Renders a description in the catalogue's own notation: "text", "i32", "list of X",
// "X or null", "Name", "Name<T = X>", "param T".
std::string notation(const TypeDesc& d) {
    // Visits whichever alternative the kind holds and recurses into list items, nullable inners
    // and generic arguments. For example, a reference to Visit with T bound to a list of Text
    // renders as "Visit<T = list of text>".
    return std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Primitive>) {
                switch (k) {
                    case Primitive::I32:
                        return "i32";
                    case Primitive::U32:
                        return "u32";
                    case Primitive::I64:
                        return "i64";
                    case Primitive::F64:
                        return "f64";
                    case Primitive::Bool:
                        return "bool";
                    case Primitive::Text:
                        return "text";
                }
                // Reached only if k holds a value outside the six listed enumerators.
                return "?";
            } else if constexpr (std::is_same_v<K, ListDesc>) {
                return "list of " + notation(*k.item);
            } else if constexpr (std::is_same_v<K, OrNullDesc>) {
                return notation(*k.inner) + " or null";
            } else if constexpr (std::is_same_v<K, TypeRef>) {
                std::string out = k.name;
                for (std::size_t i = 0; i < k.generic_args.size(); ++i) {
                    // The first argument opens with "<" and later ones are joined by ", ". For two
                    // arguments A and B bound to i32 and text, this builds "Name<A = i32, B =
                    // text".
                    out += (i ? ", " : "<") + k.generic_args[i].first + " = " +
                           notation(k.generic_args[i].second);
                }
                // The closing ">" is added only when there were arguments, so a plain reference
                // renders as its bare name.
                return k.generic_args.empty() ? out : out + ">";
            } else if constexpr (std::is_same_v<K, GenericDesc>) {
                return "param " + k.name;
            } else {
                // Every remaining alternative renders as "definition " plus its name.
                return "definition " + k.name;
            }
        },
        d.kind);
}

// One expected catalogue row. Arguments use the same "; " joining that CommandRecordsFollowTheList
// applies to the real records.
struct Expected {
    std::string name;
    bool asynchronous;
    std::string arguments;  // "name: type; ..."
    std::string result;     // "" for none
};

// Built once on first use. Row order matters, because rows are compared with the builder's output
// index by index.
const std::vector<Expected>& catalogue_table() {
    static const std::vector<Expected> table = {
        {"app_data", true, "", "AppData"},
        {"get_token", false, "", "text"},
        {"set_token", false, "new_token: text", ""},
        {"set_locale", true, "locale: Locale", ""},
        {"upload_template", true, "path: text", ""},
        {"get_print_paper_settings", true, "", "PrintPaperSettings"},
        {"set_print_paper_settings", true, "data: PrintPaperSettings", ""},
        {"doctors_list", true, "", "list of Doctor"},
        {"doctors_create", true, "data: DoctorsCreateOrUpdate", ""},
        {"doctors_update", true, "data: DoctorsCreateOrUpdate", ""},
        {"doctors_delete", true, "id: text", ""},
        {"patients_list", true, "search: text; sort_by: text; page: i32",
         "PaginatedResponse<T = Patient>"},
        {"patients_retrieve", true, "id: text", "Patient or null"},
        {"patients_create", true, "data: PatientsCreateOrUpdate", ""},
        {"patients_update", true, "data: PatientsCreateOrUpdate", ""},
        {"patients_delete", true, "id: text", ""},
        {"patients_statistics", true, "", "PatientsStatistics"},
        {"tests_list", true, "page: i32; search: text; sort_by: text",
         "PaginatedResponse<T = TestList>"},
        {"tests_list_all", true, "", "list of TestCore"},
        {"tests_retrieve", true, "id: text", "Test"},
        {"tests_create", true, "data: TestsCreateOrUpdate", ""},
        {"tests_create_many", true, "data: list of TestsCreateOrUpdate", ""},
        {"tests_update", true, "data: TestsCreateOrUpdate", ""},
        {"tests_delete", true, "id: text", ""},
        {"tests_statistics", true, "", "TestsStatistics"},
        {"visits_list", true, "page: i32; filter: VisitsFilter",
         "PaginatedResponse<T = Visit<T = list of text>>"},
        {"visits_patients_visits", true, "patient_id: text", "list of VisitFull"},
        {"visits_retrieve", true, "id: text", "VisitFull"},
        {"visits_create", true,
         "id: text; patient_id: text; requested_by: text; requested_tests: list of text", ""},
        {"visits_statistics", true, "", "VisitsStatistics"},
        {"visits_finance_query", true, "queries: list of FinanceQuery", "list of FinanceResponse"},
        {"visits_set_price", true, "id: text; price: i32", ""},
        {"visits_set_note", true, "id: text; note: text", ""},
        {"visits_set_parameter_value", true, "visit_test_parameter_id: text; value: text", ""},
        {"visits_set_parameter_normal", true, "visit_test_parameter_id: text; normal: Range", ""},
        {"visits_close", true, "id: text", ""},
        {"visits_add_test", true, "visit_id: text; test_id: text", ""},
        {"visits_delete_test", true, "visit_test_id: text", ""},
    };
    return table;
}

TEST(Catalogue, CommandRecordsFollowTheList) {
    TypeRegistry registry;
    const auto commands = bindings_builder(registry);
    const auto& table = catalogue_table();
    // Sizes are asserted first so that indexing both sequences below stays in range.
    ASSERT_EQ(commands.size(), table.size());
    int asynchronous = 0, with_result = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& c = commands[i];
        EXPECT_EQ(c.name, table[i].name);
        EXPECT_EQ(c.asynchronous, table[i].asynchronous) << c.name;
        std::string args;
        // Arguments are kept in their declared order, and that order is part of what the table
        // fixes.
        for (const auto& [name, desc] : c.arguments) {
            args += (args.empty() ? "" : "; ") + name + ": " + notation(desc);
        }
        EXPECT_EQ(args, table[i].arguments) << c.name;
        // An absent result compares as "", which matches the table's marker for a command that
        // returns nothing.
        EXPECT_EQ(c.result ? notation(*c.result) : "", table[i].result) << c.name;
        // No command record carries documentation text.
        EXPECT_TRUE(c.documentation.empty());
        asynchronous += c.asynchronous;
        with_result += c.result.has_value();
    }
    // The table has 38 rows, and only get_token and set_token are synchronous, leaving 36. Sixteen
    // rows name a result.
    EXPECT_EQ(asynchronous, 36);
    EXPECT_EQ(with_result, 16);
}

TEST(Catalogue, DispatcherAndCatalogueNameTheSameCommands) {
    TypeRegistry registry;
    const auto described = bindings_builder(registry);
    const auto commands = command_list();
    // The size check guards the paired indexing. Equal names and asynchrony at each index mean the
    // two lists run in the same order.
    ASSERT_EQ(described.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].name, described[i].name);
        EXPECT_EQ(commands[i].asynchronous, described[i].asynchronous);
    }
}

TEST(Catalogue, NamedTypesAreRegisteredOnceInWalkOrder) {
    TypeRegistry registry;
    bindings_builder(registry);
    std::vector<std::string> names;
    std::set<std::uint64_t> identities;
    // finished() lists definitions in the order the walk first met them, so AuthState and Locale
    // come ahead of AppData even though app_data is the first command.
    for (const auto* def : registry.finished()) {
        names.push_back(def->name);
        // Collecting identities into a set shows that no two definitions share an identity, since
        // the set must reach 29, the number of names.
        identities.insert(def->identity.value);
        EXPECT_TRUE(def->documentation.empty());
        // Every definition has a non-empty location and empty documentation.
        EXPECT_FALSE(def->location.empty());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"AuthState",
                                               "Locale",
                                               "AppData",
                                               "PrintPaperSettings",
                                               "Doctor",
                                               "DoctorsCreateOrUpdate",
                                               "Patient",
                                               "PaginatedResponse",
                                               "PatientsCreateOrUpdate",
                                               "DailyPatient",
                                               "PatientsStatistics",
                                               "TestList",
                                               "TestCore",
                                               "Range",
                                               "TestParameter",
                                               "Test",
                                               "TestsCreateOrUpdate",
                                               "Common",
                                               "TestsStatistics",
                                               "Duration",
                                               "VisitsFilter",
                                               "Visit",
                                               "VisitTestParameter",
                                               "VisitTest",
                                               "VisitFull",
                                               "DailyVisit",
                                               "VisitsStatistics",
                                               "FinanceQuery",
                                               "FinanceResponse"}));
    EXPECT_EQ(identities.size(), 29u);
    // The registry's size equals the count of finished definitions.
    EXPECT_EQ(registry.size(), 29u);  // no placeholder is left
}

// The members of a definition, in the catalogue's notation.
std::vector<std::string> members_of(const TypeRegistry& registry, std::string_view name) {
    // Returns an empty list for an unknown name. A record yields "member: notation" lines in
    // declared order, and an enum yields its variant names.
    std::vector<std::string> out;
    const auto* def = registry.find(name);
    if (!def) return out;
    if (const auto* r = std::get_if<RecordDesc>(&def->body.kind)) {
        for (const auto& m : r->members) {
            // Every member inspected through this helper must be neither optional nor flattened,
            // or the calling test fails.
            EXPECT_FALSE(m.optional);
            EXPECT_FALSE(m.flatten);
            out.push_back(m.name + ": " + notation(*m.desc));
        }
    } else {
        // A body that is neither a record nor an enum makes std::get throw
        // std::bad_variant_access.
        for (const auto& v : std::get<EnumDesc>(def->body.kind).variants) out.push_back(v.name);
    }
    return out;
}

TEST(Catalogue, DefinitionsKeepTheirParameters) {
    TypeRegistry registry;
    bindings_builder(registry);
    using V = std::vector<std::string>;
    // A definition shows its own parameter as "param T". Only references supply concrete
    // arguments.
    EXPECT_EQ(members_of(registry, "PaginatedResponse"),
              (V{"data: list of param T", "page: i32", "pageSize: i32", "totalPages: i32",
                 "totalItems: i32"}));
    EXPECT_EQ(members_of(registry, "TestParameter"),
              (V{"id: text", "fieldType: param FieldType", "name: text", "unit: text",
                 "normal: param Normal", "choices: param Choices"}));
    // The at calls throw std::out_of_range if a definition has fewer members than the index.
    EXPECT_EQ(members_of(registry, "Test").at(3),
              "parameters: list of TestParameter<FieldType = text, Normal = Range, Choices = "
              "list of text>");
    // VisitTest binds only Normal and Choices for VisitTestParameter, so VisitTestParameter is a
    // separate definition with fewer parameters than TestParameter.
    EXPECT_EQ(members_of(registry, "VisitTest").at(3),
              "parameters: list of VisitTestParameter<Normal = Range, Choices = list of text>");
    EXPECT_EQ(members_of(registry, "Visit").at(3), "testsNames: param T");
    EXPECT_EQ(members_of(registry, "VisitsFilter"),
              (V{"duration: Duration or null", "search: text", "sortBy: text", "status: text"}));
    EXPECT_EQ(members_of(registry, "FinanceQuery"),
              (V{"key: text", "duration: Duration", "comparedTo: Duration"}));
    EXPECT_EQ(members_of(registry, "FinanceResponse"),
              (V{"key: text", "amount: i64", "increase: f64 or null", "newPatients: u32",
                 "allVisits: u32"}));
    EXPECT_EQ(members_of(registry, "Duration"), (V{"from: text or null", "to: text or null"}));
    EXPECT_EQ(members_of(registry, "AuthState"),
              (V{"Unauthenticated", "Authenticated", "InvalidToken", "ExpiredToken"}));
    // The thirteenth member of PrintPaperSettings, mode, is plain text.
    EXPECT_EQ(members_of(registry, "PrintPaperSettings").at(12), "mode: text");
}

// The children vector holds Node itself, so describing Node reaches Node again.
struct Node {
    std::string name;
    std::vector<Node> children;
};

}  // namespace
}  // namespace oru

// Declares name and children as Node's members, in that order, which members_of later reads back.
ORU_RECORD(oru::Node, name, children)

namespace oru {
namespace {

TEST(Catalogue, ATypeThatReachesItselfIsDescribedOnce) {
    TypeRegistry registry;
    // Asking twice must give equal descriptions and a single registry entry. The recursion through
    // children therefore ends in a reference to Node rather than a second definition.
    const auto first = describe<Node>(registry);
    const auto second = describe<Node>(registry);
    EXPECT_EQ(first, second);
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(members_of(registry, "Node"),
              (std::vector<std::string>{"name: text", "children: list of Node"}));
}

TEST(Catalogue, ThreeReferencesToOneDefinition) {
    TypeRegistry registry;
    bindings_builder(registry);
    const auto defs = registry.finished();
    // Patient is reached by more than one command, as the patients_list and patients_retrieve
    // results show, yet only one definition bears its name.
    const auto count = std::count_if(defs.begin(), defs.end(),
                                     [](const NamedTypeDef* d) { return d->name == "Patient"; });
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace oru
