/*
 * Raises failures that carry their call site and turns any caught exception into a `FailureInfo`.
 * Reports go to standard error or to the log, depending on an atomic flag that
 * `install_panic_hook` sets. `spawn_thread` wraps a body so that whatever escapes it is reported,
 * and the thread then ends instead of the process.
 */
#include "utils/panic.hpp"

#include <atomic>
#include <cstdio>

#include "utils/log.hpp"

namespace oru {

namespace {
std::atomic<bool> g_hook_installed{false};
}

void fail(std::string message, std::source_location where) {
    throw Failure(std::move(message), where);
}

std::string describe_failure(const FailureInfo& info) {
    std::string out = "panicked at " + info.file + ":" + std::to_string(info.line) + ":" +
                      std::to_string(info.column);
    // The line break before the message is the record's own; the message's are escaped, since
    // it may quote a text from outside (a page's argument, an error of the database).
    if (!info.message.empty()) out += ":\n" + log::escaped(info.message);
    return out;
}

// Rethrowing sorts the exception: a `Failure` gives its location, another `std::exception` only
// its message, and anything else a fixed text. `error` must hold an exception.
FailureInfo failure_info(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Failure& f) {
        return {f.where().file_name(), f.where().line(), f.where().column(), f.what()};
    } catch (const std::exception& e) {
        return {"<unknown>", 0, 0, e.what()};
    } catch (...) {
        return {"<unknown>", 0, 0, "unknown failure"};
    }
}

void panic_hook(const FailureInfo& info) {
    log::logger("oru_lib::utils::panic")->error("Panic happened : {}", describe_failure(info));
}

void install_panic_hook() {
    // The flag is never cleared, and `report_failure` reads it on each call, so every later report
    // from any thread goes to the log.
    g_hook_installed.store(true);
}

void report_failure(const FailureInfo& info) {
    if (g_hook_installed.load()) {
        panic_hook(info);
    } else {
        std::fprintf(stderr, "%s\n", describe_failure(info).c_str());
    }
}

std::thread spawn_thread(std::function<void()> body) {
    return std::thread([body = std::move(body)] {
        try {
            body();
        } catch (...) {
            // `catch (...)` also takes exceptions not derived from `std::exception`, so none
            // reaches `std::terminate`.
            report_failure(failure_info(std::current_exception()));
        }
    });
}

}  // namespace oru
