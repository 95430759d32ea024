// Captures the log records written while it lives.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "utils/log.hpp"

namespace oru::test_support {

struct Record {
    std::string target;
    spdlog::level::level_enum level;
    std::string text;
};

// The base_sink with std::mutex locks mutex_ around every sink_it_ and flush_ call, so records()
// takes that same mutex to copy a consistent list while other threads log.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    std::vector<Record> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }

  protected:
    // Only the logger name, level and raw payload are kept. No formatter runs, so text holds the
    // message alone, without timestamp or level prefix.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records_.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                            std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

  private:
    std::vector<Record> records_;
};

class LogCapture {
  public:
    // The sink is attached on construction and detached on destruction. Only records logged during
    // this object's lifetime reach it.
    LogCapture() : sink_(std::make_shared<CaptureSink>()) { log::add_sink(sink_); }
    ~LogCapture() { log::remove_sink(sink_); }
    std::vector<Record> records() { return sink_->records(); }

  private:
    std::shared_ptr<CaptureSink> sink_;
};

}  // namespace oru::test_support
