// Compile-time descriptions of the records and enumerations that cross the call channel.
//
// One declaration per record drives its JSON writer, its JSON reader and its type description,
// so the three cannot drift apart. `ORU_RECORD(Type, m1, m2, ...)` must list every data member
// in declaration order: a structured binding over the listed names refuses to compile when a
// member is missing or surplus. Members are declared snake_case and exchanged camelCase.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

namespace oru {

// snake_case → lowerCamelCase: drop every underscore and capitalise the letter after it.
std::string snake_to_camel(std::string_view snake);

// `Param` ≥ 0 marks a member of a generic record whose declared type is that generic
// parameter (`ParamList`: a list of it); type descriptions name the parameter, not the
// argument of one instantiation.
template <class Owner, class Member, int Param = -1, bool ParamList = false>
struct Field {
    std::string_view decl;  // declared (snake_case) name
    Member Owner::*ptr;
    using owner_type = Owner;
    using member_type = Member;
    static constexpr int param = Param;
    static constexpr bool param_list = ParamList;
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view decl, Member Owner::*ptr) {
    return {decl, ptr};
}
template <int I, class Owner, class Member>
constexpr Field<Owner, Member, I, false> param_field(std::string_view decl, Member Owner::*ptr) {
    return {decl, ptr};
}
template <int I, class Owner, class Member>
constexpr Field<Owner, Member, I, true> param_list_field(std::string_view decl,
                                                         Member Owner::*ptr) {
    return {decl, ptr};
}

// Specialised by ORU_RECORD; `Record<T>::name`, `Record<T>::fields()`, `Record<T>::location`.
template <class T>
struct Record;

template <class T>
concept IsRecord = requires {
    Record<T>::name;
    Record<T>::fields();
};

// Specialised by ORU_ENUM: variant names in declaration order, values 0..n-1.
template <class E>
struct Enum;

template <class E>
concept IsEnum = requires {
    Enum<E>::names;
};

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<decltype(Record<T>::fields())>;

// The exchanged (camelCase) keys of a record, computed once.
template <class T>
const std::array<std::string, field_count<T>>& record_keys() {
    static const auto keys = [] {
        std::array<std::string, field_count<T>> out;
        std::apply(
            [&](auto... f) {
                std::size_t i = 0;
                ((out[i++] = snake_to_camel(f.decl)), ...);
            },
            Record<T>::fields());
        return out;
    }();
    return keys;
}

template <IsEnum E>
constexpr std::string_view enum_name(E value) {
    return Enum<E>::names[static_cast<std::size_t>(value)];
}

}  // namespace oru

// --- macro plumbing: apply a macro to each of up to 24 arguments --------------------------
#define ORU_PP_CAT_(a, b) a##b
#define ORU_PP_CAT(a, b) ORU_PP_CAT_(a, b)
#define ORU_PP_NARG(...) ORU_PP_NARG_(__VA_ARGS__, ORU_PP_RSEQ())
#define ORU_PP_NARG_(...) ORU_PP_ARG_N(__VA_ARGS__)
#define ORU_PP_ARG_N(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, \
                     _18, _19, _20, _21, _22, _23, _24, N, ...)                                  \
    N
#define ORU_PP_RSEQ() \
    24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0

#define ORU_PP_EACH_1(m, c, x) m(c, x)
#define ORU_PP_EACH_2(m, c, x, ...) m(c, x), ORU_PP_EACH_1(m, c, __VA_ARGS__)
#define ORU_PP_EACH_3(m, c, x, ...) m(c, x), ORU_PP_EACH_2(m, c, __VA_ARGS__)
#define ORU_PP_EACH_4(m, c, x, ...) m(c, x), ORU_PP_EACH_3(m, c, __VA_ARGS__)
#define ORU_PP_EACH_5(m, c, x, ...) m(c, x), ORU_PP_EACH_4(m, c, __VA_ARGS__)
#define ORU_PP_EACH_6(m, c, x, ...) m(c, x), ORU_PP_EACH_5(m, c, __VA_ARGS__)
#define ORU_PP_EACH_7(m, c, x, ...) m(c, x), ORU_PP_EACH_6(m, c, __VA_ARGS__)
#define ORU_PP_EACH_8(m, c, x, ...) m(c, x), ORU_PP_EACH_7(m, c, __VA_ARGS__)
#define ORU_PP_EACH_9(m, c, x, ...) m(c, x), ORU_PP_EACH_8(m, c, __VA_ARGS__)
#define ORU_PP_EACH_10(m, c, x, ...) m(c, x), ORU_PP_EACH_9(m, c, __VA_ARGS__)
#define ORU_PP_EACH_11(m, c, x, ...) m(c, x), ORU_PP_EACH_10(m, c, __VA_ARGS__)
#define ORU_PP_EACH_12(m, c, x, ...) m(c, x), ORU_PP_EACH_11(m, c, __VA_ARGS__)
#define ORU_PP_EACH_13(m, c, x, ...) m(c, x), ORU_PP_EACH_12(m, c, __VA_ARGS__)
#define ORU_PP_EACH_14(m, c, x, ...) m(c, x), ORU_PP_EACH_13(m, c, __VA_ARGS__)
#define ORU_PP_EACH_15(m, c, x, ...) m(c, x), ORU_PP_EACH_14(m, c, __VA_ARGS__)
#define ORU_PP_EACH_16(m, c, x, ...) m(c, x), ORU_PP_EACH_15(m, c, __VA_ARGS__)
#define ORU_PP_EACH_17(m, c, x, ...) m(c, x), ORU_PP_EACH_16(m, c, __VA_ARGS__)
#define ORU_PP_EACH_18(m, c, x, ...) m(c, x), ORU_PP_EACH_17(m, c, __VA_ARGS__)
#define ORU_PP_EACH_19(m, c, x, ...) m(c, x), ORU_PP_EACH_18(m, c, __VA_ARGS__)
#define ORU_PP_EACH_20(m, c, x, ...) m(c, x), ORU_PP_EACH_19(m, c, __VA_ARGS__)
#define ORU_PP_EACH_21(m, c, x, ...) m(c, x), ORU_PP_EACH_20(m, c, __VA_ARGS__)
#define ORU_PP_EACH_22(m, c, x, ...) m(c, x), ORU_PP_EACH_21(m, c, __VA_ARGS__)
#define ORU_PP_EACH_23(m, c, x, ...) m(c, x), ORU_PP_EACH_22(m, c, __VA_ARGS__)
#define ORU_PP_EACH_24(m, c, x, ...) m(c, x), ORU_PP_EACH_23(m, c, __VA_ARGS__)
// m(c, x) for each x, comma-separated.
#define ORU_PP_EACH(m, c, ...) ORU_PP_CAT(ORU_PP_EACH_, ORU_PP_NARG(__VA_ARGS__))(m, c, __VA_ARGS__)

#define ORU_PP_FIELD(Type, member) ::oru::field(#member, &Type::member)
#define ORU_PP_STR(Type, x) #x

// Declares the members of a plain record (exchanged under its own name).
#define ORU_RECORD(Type, ...)                                                     \
    template <>                                                                   \
    struct oru::Record<Type> {                                                    \
        static constexpr std::string_view name = #Type;                           \
        static constexpr std::string_view location = __FILE__;                    \
        static constexpr int line = __LINE__;                                     \
        static constexpr auto fields() {                                          \
            return std::make_tuple(ORU_PP_EACH(ORU_PP_FIELD, Type, __VA_ARGS__)); \
        }                                                                         \
        static void every_member_listed(const Type& value) {                      \
            [[maybe_unused]] const auto& [__VA_ARGS__] = value;                   \
        }                                                                         \
    };

// Declares the variants of an enumeration, in declaration order.
#define ORU_ENUM(Type, ...)                                                               \
    template <>                                                                           \
    struct oru::Enum<Type> {                                                              \
        static constexpr std::string_view name = #Type;                                   \
        static constexpr std::string_view location = __FILE__;                            \
        static constexpr int line = __LINE__;                                             \
        static constexpr std::array<std::string_view, ORU_PP_NARG(__VA_ARGS__)> names = { \
            ORU_PP_EACH(ORU_PP_STR, Type, __VA_ARGS__)};                                  \
    };
