#pragma once

#include <stdexcept>
#include <string>

namespace kavo::text {

// A pattern or replacement template that cannot be compiled; a ValueError in Python.
class PatternError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace kavo::text
