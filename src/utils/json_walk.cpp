// Walks over JSON values built elsewhere (the channel's arguments) without recursion, so that
// a value nested deeper than a thread's stack allows is checked and copied safely.
#include <utility>
#include <vector>

#include "utils/json.hpp"

namespace oru {

bool deeper_than(const Json& value, std::size_t limit) {
    // Without recursion: a value from outside may be nested far deeper than the stack allows.
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        if (!at->is_structured()) continue;
        if (depth + 1 > limit) return true;
        for (const auto& item : *at) pending.push_back({&item, depth + 1});
    }
    return false;
}

Json copy_json(const Json& value) {
    // Without recursion, as `deeper_than` walks: every container is made empty first and its
    // members are filled in from a list of pending copies.
    const auto shell = [](const Json& v) {
        if (v.is_object()) return Json(Json::value_t::object);
        if (v.is_array()) return Json(Json::value_t::array);
        return v;
    };
    Json out = shell(value);
    std::vector<std::pair<const Json*, Json*>> pending{{&value, &out}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (from->is_object()) {
            for (auto it = from->begin(); it != from->end(); ++it) {
                Json& slot = ((*to)[it.key()] = shell(it.value()));
                if (it.value().is_structured()) pending.push_back({&it.value(), &slot});
            }
        } else if (from->is_array()) {
            to->get_ref<Json::array_t&>().reserve(from->size());
            for (const auto& item : *from) to->push_back(shell(item));
            for (std::size_t i = 0; i < from->size(); ++i) {
                if ((*from)[i].is_structured()) pending.push_back({&(*from)[i], &(*to)[i]});
            }
        }
    }
    return out;
}

}  // namespace oru
