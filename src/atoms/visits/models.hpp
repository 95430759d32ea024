// The visits family's records: a visit as the list shows it and as the visit screen reads it
// whole (its tests, their per-visit parameter copies, the patient), the stored row forms they
// are read from, and the figures of the statistics and finance screens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "atoms/patients/models.hpp"
#include "utils/reflect.hpp"
#include "utils/types.hpp"

namespace oru {

// One row of the visit list. `TestsNames` is the stored form of the names of the visit's
// tests (a JSON array text aggregated by the list statement) or the list handed out.
template <class TestsNames>
struct Visit {
    std::string id;
    std::int32_t price;
    std::string note;
    TestsNames tests_names;
    std::string datetime;
    bool sent_to_doctor;
    std::string requested_by;
    std::string patient_id;
    std::string patient_name;
    std::string patient_gender;
    std::string patient_birth_date;
    std::string patient_phone_number;
};

using RowVisit = Visit<std::string>;
using ListVisit = Visit<std::vector<std::string>>;

// One parameter copied into a visit test, with the result entered for it. Stored form: the
// range and the choices still as their JSON texts; reply form: a range and a list of texts.
template <class Normal, class Choices>
struct VisitTestParameter {
    std::string id;
    std::string field_type;  // "Numeric" | "Choices"
    std::string name;
    std::string unit;
    Normal normal;
    Choices choices;
    std::string value;  // empty until a result is entered
};

using StoredVisitTestParameter = VisitTestParameter<std::string, std::string>;
using ReplyVisitTestParameter = VisitTestParameter<Range, std::vector<std::string>>;

// A test within a visit: its own id (not the catalogue's), the catalogue's current name, the
// price copied when it was added.
struct VisitTest {
    std::string id;
    std::string name;
    std::int32_t price;
    std::vector<ReplyVisitTestParameter> parameters;
};

// A visit with everything the visit screen and the printout need. `patient` is left empty
// when the visits are listed per patient.
struct VisitFull {
    std::string id;
    std::int32_t price;
    std::string note;
    std::string datetime;
    bool sent_to_doctor;
    std::string requested_by;
    std::vector<VisitTest> tests;
    std::vector<std::string> requested_tests;
    std::optional<Patient> patient;
};

// The orders the visit list accepts; both sort by the opening time, oldest first. The chosen
// one selects a fixed statement text.
inline constexpr std::array<std::string_view, 2> kVisitsSortOrders = {"datetime", "datetime ASC"};
using VisitsSortOrder = OneOf<kVisitsSortOrders>;

// The filter of the visit list: the status, a text the patient's name contains, and, when
// given, the period in which the visit was opened (both bounds included).
struct VisitsFilter {
    std::optional<Duration> duration;
    std::string search;
    VisitsSortOrder sort_by;
    std::string status;
};

// The visits opened on one whole UTC day; `date` is the day's first instant.
struct DailyVisit {
    std::string date;
    std::int32_t count;
};

struct VisitsStatistics {
    std::vector<DailyVisit> daily_visits;  // the 7 days before today, oldest first
};

// One figure of the finance screen: a period and the period it is compared with. `key` is
// the interface's own name for it, echoed back.
struct FinanceQuery {
    std::string key;
    Duration duration;
    Duration compared_to;
};

struct FinanceResponse {
    std::string key;
    std::int64_t amount;             // sum of the visit prices in the period, signed
    std::optional<double> increase;  // per cent against the compared period, when defined
    std::uint32_t new_patients;      // patients registered in the period
    std::uint32_t all_visits;        // visits opened in the period
};

// A row of "visits" as read for one visit; `status` and `is_deleted` are not looked at.
// Never crosses the call channel.
struct VisitRow {
    std::string id;
    std::int32_t price = 0;
    std::string note;
    std::string datetime;
    std::string patient_id;
    bool sent_to_doctor = false;
    std::string requested_by;
    std::string requested_tests;  // the stored JSON array text
};

}  // namespace oru

template <class TestsNames>
struct oru::Record<oru::Visit<TestsNames>> {
    using Type = oru::Visit<TestsNames>;
    static constexpr std::string_view name = "Visit";
    static constexpr std::array<std::string_view, 1> generics = {"T"};
    static constexpr std::string_view location = __FILE__;
    static constexpr int line = __LINE__;
    static constexpr auto fields() {
        return std::make_tuple(
            field("id", &Type::id), field("price", &Type::price), field("note", &Type::note),
            param_field<0>("tests_names", &Type::tests_names), field("datetime", &Type::datetime),
            field("sent_to_doctor", &Type::sent_to_doctor),
            field("requested_by", &Type::requested_by), field("patient_id", &Type::patient_id),
            field("patient_name", &Type::patient_name),
            field("patient_gender", &Type::patient_gender),
            field("patient_birth_date", &Type::patient_birth_date),
            field("patient_phone_number", &Type::patient_phone_number));
    }
    static void every_member_listed(const Type& value) {
        [[maybe_unused]] const auto& [id, price, note, tests_names, datetime, sent_to_doctor,
                                      requested_by, patient_id, patient_name, patient_gender,
                                      patient_birth_date, patient_phone_number] = value;
    }
};

template <class Normal, class Choices>
struct oru::Record<oru::VisitTestParameter<Normal, Choices>> {
    using Type = oru::VisitTestParameter<Normal, Choices>;
    static constexpr std::string_view name = "VisitTestParameter";
    static constexpr std::array<std::string_view, 2> generics = {"Normal", "Choices"};
    static constexpr std::string_view location = __FILE__;
    static constexpr int line = __LINE__;
    static constexpr auto fields() {
        return std::make_tuple(field("id", &Type::id), field("field_type", &Type::field_type),
                               field("name", &Type::name), field("unit", &Type::unit),
                               param_field<0>("normal", &Type::normal),
                               param_field<1>("choices", &Type::choices),
                               field("value", &Type::value));
    }
    static void every_member_listed(const Type& value) {
        [[maybe_unused]] const auto& [id, field_type, name_, unit, normal, choices, value_] = value;
    }
};

ORU_RECORD(oru::VisitsFilter, duration, search, sort_by, status)
ORU_RECORD(oru::VisitTest, id, name, price, parameters)
ORU_RECORD(oru::VisitFull, id, price, note, datetime, sent_to_doctor, requested_by, tests,
           requested_tests, patient)
ORU_RECORD(oru::DailyVisit, date, count)
ORU_RECORD(oru::VisitsStatistics, daily_visits)
ORU_RECORD(oru::FinanceQuery, key, duration, compared_to)
ORU_RECORD(oru::FinanceResponse, key, amount, increase, new_patients, all_visits)
