// The framework's own failure type: the application could not be built or a resource the
// framework needs could not be had.
#pragma once

#include <stdexcept>
#include <string>

namespace desktop {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace desktop
