// The command dispatcher and the machinery that turns a list of command functions into it.
//
// A command is a plain function `R fn(const App&, A1, A2, ...)`; `make_command` pairs it with
// its name and its declared argument names, checks at compile time that the names match the
// parameters, and derives from the signature both the argument decoding (camelCase keys, in
// declaration order, the first refusal wins) and the command's type description. The same
// list therefore yields the dispatcher and the bindings catalogue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/bindings.hpp"
#include "core/state.hpp"
#include "core/task_pool.hpp"
#include "utils/json.hpp"

namespace oru {

// The rejection of a call whose task failed: fixed, carrying no detail (the failure hook has
// logged the details).
inline constexpr std::string_view kCommandFailedText = "The command could not be completed.";

using Bytes = std::vector<std::uint8_t>;
using CallArgs = std::variant<Json, Bytes>;

// Settles one call exactly once: `resolve` with the JSON text of the reply, or `reject` with
// a text. A reply dropped unsettled rejects with `kCommandFailedText`, so no call is ever left
// pending. Safe to settle from any thread; the host moves the settlement where it belongs.
class Reply {
  public:
    using Settle = std::function<void(bool ok, std::string payload)>;
    explicit Reply(Settle settle);
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void resolve(std::string json);
    void reject(std::string text);

  private:
    Settle settle_;
};

struct Call {
    std::string command;
    CallArgs args;
    Reply reply;
};

std::string invalid_args_text(std::string_view command, const ArgRefused& refused);

namespace detail {

template <class T>
struct fn_traits;
template <class R, class... A>
struct fn_traits<R (*)(const App&, A...)> {
    using result = R;
    using args = std::tuple<std::decay_t<A>...>;
    static constexpr std::size_t arity = sizeof...(A);
};

template <class T>
T decode_arg(std::string_view command, const std::string& key, const CallArgs& args) {
    if (std::holds_alternative<Bytes>(args)) {
        throw ArgRefused{key, "command " + std::string(command) + " expected a value for key " +
                                  key + " but the IPC call used a bytes payload"};
    }
    const auto& json = std::get<Json>(args);
    const auto it = json.is_object() ? json.find(key) : json.end();
    if (!json.is_object() || it == json.end()) {
        throw ArgRefused{key, "command " + std::string(command) + " missing required key " + key};
    }
    // Refused before any reader walks it: nothing deeper is read recursively.
    if (deeper_than(*it, kJsonDepthLimit)) throw ArgRefused{key, "recursion limit exceeded"};
    try {
        return read_json<T>(*it);
    } catch (const Refusal& r) {
        throw ArgRefused{key, r.what()};
    }
}

}  // namespace detail

struct Command {
    std::string_view name;
    bool asynchronous;                   // false: answered on the calling (main) thread
    std::vector<std::string> arg_names;  // declared snake_case names
    // Decodes the arguments (throws ArgRefused), runs the command, gives the reply's JSON.
    std::function<std::string(const App&, const CallArgs&)> run;
    std::function<bindings::CommandDesc(bindings::TypeRegistry&)> describe;
};

template <auto Fn, class... Names>
Command make_command(std::string_view name, bool asynchronous, Names... arg_names) {
    using Traits = detail::fn_traits<decltype(Fn)>;
    static_assert(sizeof...(Names) == Traits::arity,
                  "a command lists exactly one name per parameter after the App handle");
    std::vector<std::string> decl{std::string(arg_names)...};
    std::vector<std::string> keys;
    for (const auto& d : decl) keys.push_back(snake_to_camel(d));

    Command c;
    c.name = name;
    c.asynchronous = asynchronous;
    c.arg_names = decl;
    c.run = [name, keys](const App& app, const CallArgs& args) -> std::string {
        using Args = typename Traits::args;
        // Braced initialisation decodes left to right: the first refused key is reported.
        auto decoded = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return Args{detail::decode_arg<std::tuple_element_t<I, Args>>(name, keys[I], args)...};
        }
        (std::make_index_sequence<Traits::arity>{});
        using R = typename Traits::result;
        if constexpr (std::is_void_v<R>) {
            std::apply([&](auto&&... a) { Fn(app, std::move(a)...); }, std::move(decoded));
            return "null";
        } else {
            return to_json(std::apply([&](auto&&... a) { return Fn(app, std::move(a)...); },
                                      std::move(decoded)));
        }
    };
    c.describe = [name, asynchronous, decl](bindings::TypeRegistry& registry) {
        using Args = typename Traits::args;
        bindings::CommandDesc d;
        d.asynchronous = asynchronous;
        d.name = std::string(name);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (d.arguments.emplace_back(decl[I],
                                      bindings::describe<std::tuple_element_t<I, Args>>(registry)),
             ...);
        }
        (std::make_index_sequence<Traits::arity>{});
        using R = typename Traits::result;
        if constexpr (!std::is_void_v<R>) d.result = bindings::describe<R>(registry);
        return d;
    };
    return c;
}

constexpr bool names_unique(const std::string_view* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            if (names[i] == names[j]) return false;
        }
    }
    return true;
}

// Declares a command list: `ORU_COMMANDS(name, X)` with X(fn, asynchronous, args...) lines
// defines `name()` returning the commands in order, and rejects duplicate names at compile
// time.
#define ORU_COMMAND_NAME(fn, async, ...) std::string_view(#fn),
#define ORU_COMMAND_MAKE(fn, async, ...) \
    ::oru::make_command<&fn>(#fn, async __VA_OPT__(, ORU_PP_EACH(ORU_PP_STR, _, __VA_ARGS__))),
#define ORU_COMMANDS(list_name, LIST)                                                       \
    inline constexpr std::string_view list_name##_names[] = {LIST(ORU_COMMAND_NAME) ""};    \
    static_assert(::oru::names_unique(list_name##_names, std::size(list_name##_names) - 1), \
                  "command names are unique");                                              \
    inline std::vector<::oru::Command> list_name() {                                        \
        return {LIST(ORU_COMMAND_MAKE)};                                                    \
    }

// Dispatches calls by exact name. Commands marked asynchronous run as one task each on the
// worker pool; the task is started before any argument is looked at.
class Dispatcher {
  public:
    Dispatcher(std::vector<Command> commands, std::shared_ptr<const App> app,
               std::shared_ptr<TaskPool> workers);

    // Takes the call when its name is one of the commands (true). Otherwise leaves it to the
    // caller (false), whose answer is "Command <name> not found".
    bool invoke(Call& call);

    const std::vector<Command>& commands() const { return commands_; }
    bool has(std::string_view name) const { return find(name) != nullptr; }

  private:
    const Command* find(std::string_view name) const;

    std::vector<Command> commands_;
    std::shared_ptr<const App> app_;
    std::shared_ptr<TaskPool> workers_;
};

// Runs a call's command to its end on the current thread and settles it: the reply, the
// "invalid args" rejection, or, for a failure, one record through the failure hook and the
// fixed rejection.
void run_command(const Command& command, const App& app, Call call);

std::string not_found_text(std::string_view name);

}  // namespace oru
