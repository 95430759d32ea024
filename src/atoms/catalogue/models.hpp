// The test catalogue's records: what crosses the call channel (tests, their parameters, the
// list rows and statistics) and the stored form of a parameter as it is read from a row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "utils/reflect.hpp"
#include "utils/types.hpp"

namespace oru {

// One parameter of a test. Every parameter carries all six members whatever its kind
// ("Numeric" or "Choices", checked by the table when stored); the kind tells the interface
// which of unit, normal range and choices it uses.
template <class FieldType, class Normal, class Choices>
struct TestParameter {
    std::string id;
    FieldType field_type;
    std::string name;
    std::string unit;
    Normal normal;
    Choices choices;
};

// The form that crosses the call channel: a range and a list of texts.
using CommandTestParameter = TestParameter<std::string, Range, std::vector<std::string>>;
// The form read from a row of `tests_parameters`: `normal` and `choices` are the stored JSON
// texts, turned into the command form by `test_parameter_from_row`.
using RowTestParameter = TestParameter<std::string, std::string, std::string>;

// A test without its parameters.
struct TestCore {
    std::string id;
    std::string name;
    std::int32_t price;
};

// One row of the paged catalogue list.
struct TestList {
    std::string id;
    std::string name;
    std::int32_t price;
    std::int32_t parameters_count;
    std::int32_t visits_count;  // distinct visits holding the test
};

// A test with its parameters in the order they were stored.
struct Test {
    std::string id;
    std::string name;
    std::int32_t price;
    std::vector<CommandTestParameter> parameters;
};

// Creates or rewrites one test; the order of `parameters` is the order they are stored in.
struct TestsCreateOrUpdate {
    std::string id;
    std::string name;
    std::int32_t price;
    std::vector<CommandTestParameter> parameters;
};

// One of the most requested tests.
struct Common {
    std::string name;
    std::int32_t count;  // distinct visits holding the test
};

struct TestsStatistics {
    std::int32_t tests_count;
    std::int32_t used_tests_count;
    std::vector<Common> most_common;  // at most 3, most requested first
};

// The orders `tests_list` accepts; the chosen one selects a fixed statement text.
inline constexpr std::array<std::string_view, 2> kTestsSortOrders = {"visits_count DESC",
                                                                     "name ASC"};
using TestsSortOrder = OneOf<kTestsSortOrders>;

}  // namespace oru

template <class FieldType, class Normal, class Choices>
struct oru::Record<oru::TestParameter<FieldType, Normal, Choices>> {
    using Type = oru::TestParameter<FieldType, Normal, Choices>;
    static constexpr std::string_view name = "TestParameter";
    static constexpr std::array<std::string_view, 3> generics = {"FieldType", "Normal", "Choices"};
    static constexpr std::string_view location = __FILE__;
    static constexpr int line = __LINE__;
    static constexpr auto fields() {
        return std::make_tuple(
            field("id", &Type::id), param_field<0>("field_type", &Type::field_type),
            field("name", &Type::name), field("unit", &Type::unit),
            param_field<1>("normal", &Type::normal), param_field<2>("choices", &Type::choices));
    }
    static void every_member_listed(const Type& value) {
        [[maybe_unused]] const auto& [id, field_type, name_, unit, normal, choices] = value;
    }
};

ORU_RECORD(oru::TestCore, id, name, price)
ORU_RECORD(oru::TestList, id, name, price, parameters_count, visits_count)
ORU_RECORD(oru::Test, id, name, price, parameters)
ORU_RECORD(oru::TestsCreateOrUpdate, id, name, price, parameters)
ORU_RECORD(oru::Common, name, count)
ORU_RECORD(oru::TestsStatistics, tests_count, used_tests_count, most_common)
