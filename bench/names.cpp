/*
 * Holds the generator's fixed word lists as constexpr arrays of string views and exposes them
 * through accessors that return spans, or NameLists of spans, referring into those arrays. The
 * arrays have static storage, so every returned span and reference stays valid for the whole run.
 * Nothing here chooses among the entries; that is left to whoever draws from them.
 */
#include "names.hpp"

#include <array>

namespace oru::bench {

namespace {

using namespace std::string_view_literals;

// Fifty Latin-script male first names; the sv suffix makes the array deduce
// std::array<std::string_view, 50>, which converts to the span<const std::string_view> the header
// uses.
constexpr std::array kLatinMale = {
    "Ahmed"sv,   "Mohammed"sv, "Omar"sv,    "Ali"sv,    "Hassan"sv,  "Hussein"sv, "Yousef"sv,
    "Ibrahim"sv, "Khalid"sv,   "Mustafa"sv, "Karim"sv,  "Tariq"sv,   "Samir"sv,   "Adam"sv,
    "Zaid"sv,    "Bilal"sv,    "Hamza"sv,   "Faisal"sv, "Nabil"sv,   "Rami"sv,    "Sami"sv,
    "Walid"sv,   "Yasin"sv,    "Anas"sv,    "Majid"sv,  "Jamal"sv,   "Salim"sv,   "Adel"sv,
    "Amir"sv,    "Basim"sv,    "John"sv,    "David"sv,  "Michael"sv, "James"sv,   "Daniel"sv,
    "Thomas"sv,  "George"sv,   "Peter"sv,   "Mark"sv,   "Paul"sv,    "Lucas"sv,   "Noah"sv,
    "Elias"sv,   "Victor"sv,   "Simon"sv,   "Martin"sv, "Henry"sv,   "Oliver"sv,  "Jacob"sv,
    "Samuel"sv,
};

// Fifty Latin-script female first names, the same count as the male list.
constexpr std::array kLatinFemale = {
    "Sara"sv,     "Maryam"sv, "Fatima"sv, "Zainab"sv, "Noor"sv,  "Huda"sv,   "Layla"sv,
    "Amira"sv,    "Rana"sv,   "Dina"sv,   "Hana"sv,   "Salma"sv, "Yasmin"sv, "Aya"sv,
    "Rasha"sv,    "Ruqaya"sv, "Shahad"sv, "Iman"sv,   "Asma"sv,  "Lina"sv,   "Mona"sv,
    "Nadia"sv,    "Reem"sv,   "Suha"sv,   "Wafa"sv,   "Ghada"sv, "Emma"sv,   "Olivia"sv,
    "Sophia"sv,   "Anna"sv,   "Maria"sv,  "Elena"sv,  "Grace"sv, "Clara"sv,  "Julia"sv,
    "Laura"sv,    "Rachel"sv, "Hannah"sv, "Emily"sv,  "Alice"sv, "Sophie"sv, "Chloe"sv,
    "Isabel"sv,   "Lucy"sv,   "Rose"sv,   "Eva"sv,    "Nora"sv,  "Mia"sv,    "Catherine"sv,
    "Margaret"sv,
};

// Sixty Latin-script family names, with and without an article prefix.
constexpr std::array kLatinFamily = {
    "Al-Rawi"sv,    "Al-Jubouri"sv, "Al-Tamimi"sv, "Al-Obaidi"sv, "Al-Saadi"sv,    "Al-Khafaji"sv,
    "Al-Hashimi"sv, "Al-Dulaimi"sv, "Al-Bayati"sv, "Al-Ani"sv,    "Al-Shammari"sv, "Al-Zubaidi"sv,
    "Al-Mousawi"sv, "Al-Hakim"sv,   "Al-Janabi"sv, "Haddad"sv,    "Khoury"sv,      "Mansour"sv,
    "Nasser"sv,     "Saleh"sv,      "Hamdan"sv,    "Qasim"sv,     "Farouk"sv,      "Darwish"sv,
    "Aziz"sv,       "Karam"sv,      "Shaker"sv,    "Yaseen"sv,    "Najjar"sv,      "Sabbagh"sv,
    "Smith"sv,      "Johnson"sv,    "Williams"sv,  "Brown"sv,     "Jones"sv,       "Miller"sv,
    "Davis"sv,      "Wilson"sv,     "Taylor"sv,    "Anderson"sv,  "Thomas"sv,      "Moore"sv,
    "Martin"sv,     "Jackson"sv,    "White"sv,     "Harris"sv,    "Clark"sv,       "Lewis"sv,
    "Walker"sv,     "Young"sv,      "King"sv,      "Wright"sv,    "Scott"sv,       "Green"sv,
    "Baker"sv,      "Adams"sv,      "Nelson"sv,    "Hill"sv,      "Campbell"sv,    "Mitchell"sv,
};

// The Arabic-script lists hold forty entries each; in UTF-8 their letters take more than one byte,
// so an entry's size() in bytes is larger than its count of letters.
constexpr std::array kArabicMale = {
    "محمد"sv, "أحمد"sv,  "علي"sv,  "حسن"sv,  "حسين"sv, "عمر"sv,   "يوسف"sv, "إبراهيم"sv,
    "خالد"sv, "مصطفى"sv, "كريم"sv, "طارق"sv, "سمير"sv, "زيد"sv,   "بلال"sv, "حمزة"sv,
    "فيصل"sv, "نبيل"sv,  "رامي"sv, "سامي"sv, "وليد"sv, "ياسين"sv, "أنس"sv,  "ماجد"sv,
    "جمال"sv, "سليم"sv,  "عادل"sv, "أمير"sv, "باسم"sv, "عباس"sv,  "جعفر"sv, "كاظم"sv,
    "مهدي"sv, "صادق"sv,  "رضا"sv,  "قاسم"sv, "هادي"sv, "سعد"sv,   "فارس"sv, "منذر"sv,
};

constexpr std::array kArabicFemale = {
    "سارة"sv, "مريم"sv,  "فاطمة"sv, "زينب"sv,  "نور"sv,    "هدى"sv,   "ليلى"sv, "أميرة"sv,
    "رنا"sv,  "دينا"sv,  "هناء"sv,  "سلمى"sv,  "ياسمين"sv, "آية"sv,   "رشا"sv,  "رقية"sv,
    "شهد"sv,  "إيمان"sv, "أسماء"sv, "لينا"sv,  "منى"sv,    "نادية"sv, "ريم"sv,  "سهى"sv,
    "وفاء"sv, "غادة"sv,  "بتول"sv,  "حوراء"sv, "زهراء"sv,  "تبارك"sv, "دعاء"sv, "سجى"sv,
    "عبير"sv, "نجلاء"sv, "هبة"sv,   "جنان"sv,  "أسيل"sv,   "بان"sv,   "رحاب"sv, "إسراء"sv,
};

// Forty Arabic-script family names, matching the Arabic first-name lists in count.
constexpr std::array kArabicFamily = {
    "الراوي"sv,    "الجبوري"sv, "التميمي"sv, "العبيدي"sv, "الساعدي"sv, "الخفاجي"sv, "الهاشمي"sv,
    "الدليمي"sv,   "البياتي"sv, "العاني"sv,  "الشمري"sv,  "الزبيدي"sv, "الموسوي"sv, "الحكيم"sv,
    "الجنابي"sv,   "حداد"sv,    "خوري"sv,    "منصور"sv,   "ناصر"sv,    "صالح"sv,    "حمدان"sv,
    "قاسم"sv,      "فاروق"sv,   "درويش"sv,   "عزيز"sv,    "كرم"sv,     "شاكر"sv,    "ياسين"sv,
    "النجار"sv,    "الصباغ"sv,  "الكعبي"sv,  "الربيعي"sv, "الحسيني"sv, "العلي"sv,   "الطائي"sv,
    "السامرائي"sv, "الكبيسي"sv, "العزاوي"sv, "المالكي"sv, "الأسدي"sv,
};

// Twenty-eight jobs in both scripts, two of them empty, so a uniform draw leaves the job blank 2
// times in 28.
constexpr std::array kJobs = {
    "Teacher"sv, "Engineer"sv, "Doctor"sv,     "Nurse"sv,      "Student"sv,   "Retired"sv,
    "Driver"sv,  "Farmer"sv,   "Accountant"sv, "Shopkeeper"sv, "Housewife"sv, "Lawyer"sv,
    "Soldier"sv, "Officer"sv,  "Pharmacist"sv, "Carpenter"sv,  "Tailor"sv,    "Baker"sv,
    "معلم"sv,    "مهندس"sv,    "طالب"sv,       "متقاعد"sv,     "موظف"sv,      "ربة منزل"sv,
    "كاسب"sv,    "سائق"sv,     ""sv,           ""sv,
};

// Twenty-four addresses in both scripts, one of them empty, so a uniform draw gives a blank
// address 1 time in 24.
constexpr std::array kAddresses = {
    "Baghdad, Karrada"sv,
    "Baghdad, Mansour"sv,
    "Baghdad, Adhamiya"sv,
    "Basra, Ashar"sv,
    "Mosul, Old City"sv,
    "Erbil, Ankawa"sv,
    "Najaf"sv,
    "Karbala"sv,
    "Hilla"sv,
    "Kirkuk"sv,
    "Sulaymaniyah"sv,
    "Ramadi"sv,
    "بغداد، الكرادة"sv,
    "بغداد، المنصور"sv,
    "بغداد، الأعظمية"sv,
    "البصرة، العشار"sv,
    "الموصل"sv,
    "النجف"sv,
    "كربلاء"sv,
    "الحلة"sv,
    "كركوك"sv,
    "الديوانية"sv,
    "الناصرية"sv,
    ""sv,
};

// Eight fixed identifiers sharing a prefix, returned as they stand, so doctors() always yields the
// same eight texts.
constexpr std::array kDoctors = {
    "dr-conn-3f9a1c"sv, "dr-conn-77b2e0"sv, "dr-conn-a41d95"sv, "dr-conn-0c6e38"sv,
    "dr-conn-e85f12"sv, "dr-conn-5b90aa"sv, "dr-conn-c2d471"sv, "dr-conn-91fe06"sv,
};

// Eight visit notes in both scripts; none of them is empty.
constexpr std::array kVisitNotes = {
    "Fasting sample"sv, "Repeat in two weeks"sv,  "Sample haemolysed, redrawn"sv,
    "صائم"sv,           "يعاد الفحص بعد أسبوع"sv, "Results sent by phone"sv,
    "Urgent"sv,         "Paid in part"sv,
};

// These NameLists bind their spans to the arrays above at compile time, so latin_names() and
// arabic_names() return references to objects that live for the whole program.
constexpr NameLists kLatin{kLatinMale, kLatinFemale, kLatinFamily};
constexpr NameLists kArabic{kArabicMale, kArabicFemale, kArabicFamily};

}  // namespace

const NameLists& latin_names() {
    return kLatin;
}
const NameLists& arabic_names() {
    return kArabic;
}
// The accessors hand out views of the whole arrays, empty entries included, so callers drawing
// from them can receive an empty text.
std::span<const std::string_view> jobs() {
    return kJobs;
}
std::span<const std::string_view> addresses() {
    return kAddresses;
}
std::span<const std::string_view> doctors() {
    return kDoctors;
}
std::span<const std::string_view> visit_notes() {
    return kVisitNotes;
}

}  // namespace oru::bench
