// Captures the framework's log records while a test runs.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "desktop/log.hpp"

namespace desktop_test {

// One captured log record, with the logger name and payload copied into owned strings so they stay
// valid after spdlog's message views are gone.
struct Record {
    spdlog::level::level_enum level;
    std::string target;
    std::string text;
};

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // Copies the records while holding the sink's mutex, so a test reads a consistent snapshot
    // even while loggers are still writing.
    std::vector<Record> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }

  protected:
    // base_sink calls this with its mutex already held, which is why records_ is appended to
    // without a lock here.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records_.push_back(Record{msg.level,
                                  std::string(msg.logger_name.begin(), msg.logger_name.end()),
                                  std::string(msg.payload.begin(), msg.payload.end())});
    }
    // Records are stored as they arrive, so a flush has nothing left to write.
    void flush_() override {}

  private:
    std::vector<Record> records_;
};

// Adds a capture to the framework's loggers for the life of the object.
class LogCapture {
  public:
    // The same shared pointer is later passed to remove_sink, so the sink given to the framework
    // is the one this object reads.
    LogCapture() : sink_(std::make_shared<CaptureSink>()) { desktop::log::add_sink(sink_); }
    ~LogCapture() { desktop::log::remove_sink(sink_); }
    std::vector<Record> records() { return sink_->records(); }
    // Keeps only records whose level matches exactly; each call takes a fresh copy of all records.
    std::vector<Record> at(spdlog::level::level_enum level) {
        std::vector<Record> out;
        for (auto& r : records())
            if (r.level == level) out.push_back(r);
        return out;
    }

  private:
    std::shared_ptr<CaptureSink> sink_;
};

}  // namespace desktop_test
