/*
 * Implements the one-shot reply, the dispatcher's lookup by name and the running of one command. A
 * `Reply` holds its settle function until `resolve` or `reject` takes it out. When a reply still
 * holding the function is overwritten or destroyed, it rejects with the fixed failure text.
 * `invoke` runs a command either on the calling thread or as a worker task, and `run_command`
 * turns each outcome into one settlement.
 */
#include "core/dispatch.hpp"

#include "utils/panic.hpp"

namespace oru {

Reply::Reply(Settle settle) : settle_(std::move(settle)) {}
Reply::Reply(Reply&& other) noexcept : settle_(std::exchange(other.settle_, nullptr)) {}
Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        // Assigning over an unsettled reply first rejects the call it held, so that call is not
        // left pending.
        if (settle_) settle_(false, std::string(kCommandFailedText));
        settle_ = std::exchange(other.settle_, nullptr);
    }
    return *this;
}
Reply::~Reply() {
    if (settle_) {
        try {
            settle_(false, std::string(kCommandFailedText));
        } catch (...) {
            // A destructor must not throw; the host logs its own delivery failures.
        }
    }
}

void Reply::resolve(std::string json) {
    // The function is taken out before it is called, so a later `resolve`, `reject` or the
    // destructor finds it empty and does nothing.
    if (auto settle = std::exchange(settle_, nullptr)) settle(true, std::move(json));
}

void Reply::reject(std::string text) {
    if (auto settle = std::exchange(settle_, nullptr)) settle(false, std::move(text));
}

std::string invalid_args_text(std::string_view command, const ArgRefused& refused) {
    return "invalid args `" + refused.key + "` for command `" + std::string(command) +
           "`: " + refused.reason;
}

std::string not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

Dispatcher::Dispatcher(std::vector<Command> commands, std::shared_ptr<const App> app,
                       std::shared_ptr<TaskPool> workers)
    : commands_(std::move(commands)), app_(std::move(app)), workers_(std::move(workers)) {}

const Command* Dispatcher::find(std::string_view name) const {
    for (const auto& c : commands_) {
        if (c.name.size() == name.size() && c.name == name) return &c;
    }
    return nullptr;
}

bool Dispatcher::invoke(Call& call) {
    const Command* command = find(call.command);
    if (!command) return false;
    if (!command->asynchronous) {
        run_command(*command, *app_, std::move(call));
        return true;
    }
    // The task captures `command` as a pointer into `commands_`, so the dispatcher must outlive
    // every spawned task; the App is shared through `app_`, and the call is moved into shared
    // ownership.
    workers_->spawn([command, app = app_, call = std::make_shared<Call>(std::move(call))] {
        run_command(*command, *app, std::move(*call));
    });
    return true;
}

void run_command(const Command& command, const App& app, Call call) {
    std::string reply;
    try {
        reply = command.run(app, call.args);
    } catch (const ArgRefused& refused) {
        call.reply.reject(invalid_args_text(command.name, refused));
        return;
    } catch (...) {
        report_failure(failure_info(std::current_exception()));
        call.reply.reject(std::string(kCommandFailedText));
        return;
    }
    // `resolve` sits after the try, so only the command's own failures reach the handlers above.
    call.reply.resolve(std::move(reply));
}

}  // namespace oru
