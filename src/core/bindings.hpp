// Type descriptions of everything that crosses the call channel, and the register-once
// registry of named types. Built from the same record declarations (reflect.hpp) that drive
// the JSON readers and writer, so the descriptions follow the wire forms by construction.
// The interface's generated client (tools/bindgen) is written from these descriptions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "utils/json.hpp"
#include "utils/reflect.hpp"
#include "utils/types.hpp"

namespace oru::bindings {

enum class Primitive { I32, U32, I64, F64, Bool, Text };

struct TypeIdentity {
    std::string name;
    std::uint64_t value = 0;
    bool operator==(const TypeIdentity&) const = default;
};

struct TypeDesc;

// Owns one description; copies deeply.
class Box {
  public:
    explicit Box(TypeDesc desc);
    Box(const Box& other);
    Box& operator=(const Box& other);
    Box(Box&&) noexcept = default;
    Box& operator=(Box&&) noexcept = default;
    ~Box();
    const TypeDesc& operator*() const { return *ptr_; }
    const TypeDesc* operator->() const { return ptr_.get(); }
    bool operator==(const Box& other) const;

  private:
    std::unique_ptr<TypeDesc> ptr_;
};

struct ListDesc {
    Box item;
    bool operator==(const ListDesc&) const = default;
};
struct OrNullDesc {
    Box inner;
    bool operator==(const OrNullDesc&) const = default;
};
struct GenericDesc {
    std::string name;
    bool operator==(const GenericDesc&) const = default;
};
struct TypeRef {
    std::string name;
    TypeIdentity identity;
    std::vector<std::pair<std::string, TypeDesc>> generic_args;
    bool operator==(const TypeRef&) const;
};

struct FieldDesc {
    std::string name;  // exchanged (camelCase)
    bool optional = false;
    bool flatten = false;
    std::string documentation;
    Box desc;
};

struct RecordDesc {
    std::string name;
    TypeIdentity identity;
    std::vector<std::string> generics;
    std::vector<FieldDesc> members;
    std::optional<std::string> tag;
};

struct VariantDesc {
    std::string name;
    std::string documentation;
    bool skipped = false;
};

struct EnumDesc {
    std::string name;
    TypeIdentity identity;
    std::vector<std::string> generics;
    std::vector<VariantDesc> variants;
    bool skip_bigint_checks = false;  // representation: external (a variant travels as its name)
};

struct TypeDesc {
    std::variant<Primitive, ListDesc, OrNullDesc, RecordDesc, EnumDesc, TypeRef, GenericDesc> kind;
    bool operator==(const TypeDesc& other) const;
};

struct NamedTypeDef {
    std::string name;
    std::string documentation;
    TypeIdentity identity;
    std::string location;  // path:line:column of the declaration
    TypeDesc body;         // a RecordDesc or an EnumDesc
};

// Every named type, defined once. Entries go from placeholder to finished definition within
// one outermost description; `finished()` keeps the order in which definitions were stored.
class TypeRegistry {
  public:
    bool contains(std::uint64_t identity) const { return entries_.contains(identity); }
    void place_holder(std::uint64_t identity) { entries_.emplace(identity, std::nullopt); }
    void finish(NamedTypeDef def);
    const NamedTypeDef* find(std::string_view name) const;
    const std::vector<std::uint64_t>& order() const { return order_; }
    std::vector<const NamedTypeDef*> finished() const;
    std::size_t size() const { return entries_.size(); }

  private:
    std::map<std::uint64_t, std::optional<NamedTypeDef>> entries_;
    std::vector<std::uint64_t> order_;
};

struct CommandDesc {
    bool asynchronous = true;
    std::string name;
    std::vector<std::pair<std::string, TypeDesc>> arguments;  // declared (snake_case) names
    std::optional<TypeDesc> result;
    std::string documentation;
};

// A build-time identity for a type name (FNV-1a, 64 bits).
constexpr std::uint64_t identity_of(std::string_view name) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string location_of(std::string_view file, int line);

// ---------------------------------------------------------------------------------------
// describe<T>: the description of a C++ type, registering the named types it reaches.

// Customisation point for types with a wire form of their own (e.g. a whitelisted text).
template <class T>
struct Describe;

template <class T>
TypeDesc describe(TypeRegistry& registry);

template <const auto& Allowed>
struct Describe<oru::OneOf<Allowed>> {
    static TypeDesc describe(TypeRegistry&) { return TypeDesc{Primitive::Text}; }
};

namespace detail {

template <class T>
struct generic_args_of {
    using type = std::tuple<>;
};
template <template <class...> class G, class... A>
requires requires {
    oru::Record<G<A...>>::generics;
}
struct generic_args_of<G<A...>> {
    using type = std::tuple<A...>;
};

// The type of a record's field: the record's generic parameter it names (or a list of it), or
// the description of its member type. (A function of its own rather than a lambda in the fold
// below, which some compilers fail on.)
template <class R, class F>
TypeDesc field_type(TypeRegistry& registry) {
    if constexpr (F::param >= 0) {
        GenericDesc g{std::string(R::generics[F::param])};
        if constexpr (F::param_list) {
            return TypeDesc{ListDesc{Box(TypeDesc{g})}};
        } else {
            return TypeDesc{g};
        }
    } else {
        return describe<typename F::member_type>(registry);
    }
}

template <class T>
TypeDesc describe_record(TypeRegistry& registry) {
    using R = oru::Record<T>;
    const std::string name(oru::detail::unqualified(R::name));
    const TypeIdentity identity{name, identity_of(R::name)};
    std::vector<std::pair<std::string, TypeDesc>> args;
    std::vector<std::string> generics;
    if constexpr (requires { R::generics; }) {
        using Args = typename generic_args_of<T>::type;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (args.emplace_back(std::string(R::generics[I]),
                               describe<std::tuple_element_t<I, Args>>(registry)),
             ...);
        }
        (std::make_index_sequence<std::tuple_size_v<Args>>{});
        for (auto g : R::generics) generics.emplace_back(g);
    }
    if (!registry.contains(identity.value)) {
        registry.place_holder(identity.value);
        RecordDesc body{name, identity, generics, {}, std::nullopt};
        const auto& keys = oru::record_keys<T>();
        std::size_t i = 0;
        std::apply(
            [&](auto... f) {
                ((body.members.push_back(FieldDesc{
                      keys[i], false, false, {}, Box(field_type<R, decltype(f)>(registry))}),
                  ++i),
                 ...);
            },
            R::fields());
        registry.finish(NamedTypeDef{
            name, {}, identity, location_of(R::location, R::line), TypeDesc{std::move(body)}});
    }
    return TypeDesc{TypeRef{name, identity, std::move(args)}};
}

template <class E>
TypeDesc describe_enum(TypeRegistry& registry) {
    using R = oru::Enum<E>;
    const std::string name(oru::detail::unqualified(R::name));
    const TypeIdentity identity{name, identity_of(R::name)};
    if (!registry.contains(identity.value)) {
        registry.place_holder(identity.value);
        EnumDesc body{name, identity, {}, {}, false};
        for (auto v : R::names) body.variants.push_back(VariantDesc{std::string(v), {}, false});
        registry.finish(NamedTypeDef{
            name, {}, identity, location_of(R::location, R::line), TypeDesc{std::move(body)}});
    }
    return TypeDesc{TypeRef{name, identity, {}}};
}

}  // namespace detail

template <class T>
TypeDesc describe(TypeRegistry& registry) {
    if constexpr (requires { Describe<T>::describe(registry); }) {
        return Describe<T>::describe(registry);
    } else if constexpr (std::is_same_v<T, bool>) {
        return TypeDesc{Primitive::Bool};
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return TypeDesc{Primitive::I32};
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return TypeDesc{Primitive::U32};
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return TypeDesc{Primitive::I64};
    } else if constexpr (std::is_same_v<T, double>) {
        return TypeDesc{Primitive::F64};
    } else if constexpr (std::is_same_v<T, std::string>) {
        return TypeDesc{Primitive::Text};
    } else if constexpr (oru::is_optional<T>::value) {
        return TypeDesc{OrNullDesc{Box(describe<typename T::value_type>(registry))}};
    } else if constexpr (oru::is_vector<T>::value) {
        return TypeDesc{ListDesc{Box(describe<typename T::value_type>(registry))}};
    } else if constexpr (oru::IsEnum<T>) {
        return detail::describe_enum<T>(registry);
    } else if constexpr (oru::IsRecord<T>) {
        return detail::describe_record<T>(registry);
    } else {
        static_assert(sizeof(T) == 0, "no description for this type");
    }
}

}  // namespace oru::bindings
