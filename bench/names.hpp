// Word lists the generated laboratory draws its people and places from: first and family
// names in Latin and Arabic script, jobs, addresses and referring doctors.
#pragma once

#include <span>
#include <string_view>

namespace oru::bench {

struct NameLists {
    std::span<const std::string_view> male;
    std::span<const std::string_view> female;
    std::span<const std::string_view> family;
};

const NameLists& latin_names();
const NameLists& arabic_names();

std::span<const std::string_view> jobs();
std::span<const std::string_view> addresses();
std::span<const std::string_view> doctors();
std::span<const std::string_view> visit_notes();

}  // namespace oru::bench
