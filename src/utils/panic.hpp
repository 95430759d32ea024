// Failures that end a command's task, and the process-wide failure hook that records them.
//
// A failure carries where it was raised (`std::source_location`). Whatever escapes a task or a
// thread of ours goes to `report_failure`, which writes one error record through the hook in
// force: before `install_panic_hook` the default hook prints it on standard error; after it,
// `panic_hook` writes the record to the log with the target "oru_lib::utils::panic".
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

namespace oru {

class Failure : public std::runtime_error {
  public:
    explicit Failure(std::string message,
                     std::source_location where = std::source_location::current())
        : std::runtime_error(std::move(message)), where_(where) {}
    const std::source_location& where() const { return where_; }

  private:
    std::source_location where_;
};

[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());

// What a failure hook receives: the source location and, when there is one, the message.
struct FailureInfo {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
    std::string message;
};

// "panicked at file:line:column" then ":\n" and the message when there is one, its control
// characters escaped (`log::escaped`).
std::string describe_failure(const FailureInfo& info);

// The failure of an exception caught at the edge of a task or thread.
FailureInfo failure_info(const std::exception_ptr& error);

// The hook of this program: one error record, nothing shown, the process goes on.
void panic_hook(const FailureInfo& info);

// Installs `panic_hook` process-wide in place of the hook in force (which is dropped).
void install_panic_hook();

// Hands a failure to the hook in force.
void report_failure(const FailureInfo& info);

// A thread whose escaping failures reach the failure hook instead of ending the process.
std::thread spawn_thread(std::function<void()> body);

}  // namespace oru
