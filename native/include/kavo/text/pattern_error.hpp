#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kavo/text/utf32.hpp"

namespace kavo::text {

// A pattern or replacement template that cannot be compiled; a ValueError in Python.
class PatternError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A match that runs into a limit of the pattern engine (its steps, nesting or memory): the pattern
// backtracks too much on the text. A MatchLimitError, a RuntimeError, in Python.
class MatchLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A match that would need more memory than the match memory limit; a MatchMemoryError, a MatchLimitError,
// in Python.
class MatchMemoryError : public MatchLimitError {
 public:
  using MatchLimitError::MatchLimitError;
};

// The pattern as messages quote it: a very long one is cut after its first characters.
inline std::string pattern_excerpt(std::u32string_view pattern) {
  constexpr std::size_t kShown = 200;
  if (pattern.size() <= kShown) return to_utf8(pattern);
  return to_utf8(pattern.substr(0, kShown)) + "... (" + std::to_string(pattern.size()) + " characters)";
}

}  // namespace kavo::text
