/*
 * Implements the deep-copying description box, equality of type descriptions, the registry's
 * storage of finished named types and the location text of a declaration. Equality recurses
 * through boxes and `TypeRef` generic arguments, but it stops at records and enums, which are
 * equal when their identities match.
 */
#include "core/bindings.hpp"

namespace oru::bindings {

Box::Box(TypeDesc desc) : ptr_(std::make_unique<TypeDesc>(std::move(desc))) {}
// A copy allocates a new description, so two boxes never share one.
Box::Box(const Box& other) : ptr_(std::make_unique<TypeDesc>(*other.ptr_)) {}
Box& Box::operator=(const Box& other) {
    if (this != &other) ptr_ = std::make_unique<TypeDesc>(*other.ptr_);
    return *this;
}
Box::~Box() = default;
bool Box::operator==(const Box& other) const {
    return *ptr_ == *other.ptr_;
}

bool TypeRef::operator==(const TypeRef& other) const {
    return name == other.name && identity == other.identity && generic_args == other.generic_args;
}

bool TypeDesc::operator==(const TypeDesc& other) const {
    // Different alternatives are unequal straight away, so the `std::get` below always finds the
    // alternative that `a` holds.
    if (kind.index() != other.kind.index()) return false;
    return std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            const auto& b = std::get<A>(other.kind);
            if constexpr (std::is_same_v<A, RecordDesc> || std::is_same_v<A, EnumDesc>) {
                return a.identity == b.identity;  // definitions are compared by identity
            } else {
                return a == b;
            }
        },
        kind);
}

void TypeRegistry::finish(NamedTypeDef def) {
    const auto id = def.identity.value;
    // This overwrites the placeholder stored under the same identity, and the id is appended to
    // `order_`, so `finished()` lists definitions in the order they were completed.
    entries_[id] = std::move(def);
    order_.push_back(id);
}

const NamedTypeDef* TypeRegistry::find(std::string_view name) const {
    // A linear scan in identity order that skips placeholders; if two entries share a name, the
    // one with the smaller identity is returned.
    for (const auto& [_, entry] : entries_) {
        if (entry && entry->name == name) return &*entry;
    }
    return nullptr;
}

std::vector<const NamedTypeDef*> TypeRegistry::finished() const {
    std::vector<const NamedTypeDef*> out;
    for (auto id : order_) out.push_back(&*entries_.at(id));
    return out;
}

std::string location_of(std::string_view file, int line) {
    // Paths are kept relative to the source tree.
    if (auto pos = file.rfind("/src/"); pos != std::string_view::npos) file.remove_prefix(pos + 1);
    return std::string(file) + ":" + std::to_string(line) + ":1";
}

}  // namespace oru::bindings
