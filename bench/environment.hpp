// A data folder opened the way the program opens it (start-up: folders, pool, migrations,
// supporting indexes) with the real dispatcher over the one command list, and calls made
// through it as the interface makes them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/dispatch.hpp"
#include "utils/json.hpp"

namespace oru::bench {

struct Answer {
    bool ok = false;
    std::string payload;  // the reply's JSON, or the rejection
};

class Environment {
  public:
    explicit Environment(const std::filesystem::path& local_data_dir);
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // One call through the dispatcher, waited for: the task runs on a worker, the reply is
    // settled there and read here.
    Answer call(const std::string& command, Json args);
    // A call that must succeed; its failure is thrown with the rejection.
    std::string must(const std::string& command, Json args);

    std::filesystem::path database_file() const;

  private:
    std::filesystem::path local_data_dir_;
    std::shared_ptr<App> app_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace oru::bench
