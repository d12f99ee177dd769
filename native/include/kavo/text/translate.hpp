#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo::text {

// The values of Python's re flags.
enum PythonFlag : std::uint32_t {
  kTemplate = 1,
  kIgnoreCase = 2,
  kLocale = 4,
  kMultiline = 8,
  kDotAll = 16,
  kUnicode = 32,
  kVerbose = 64,
  kDebug = 128,
  kAscii = 256,
};

// A Python re pattern rewritten for PCRE2 (UTF, UCP, newline LF, ALT_CIRCUMFLEX).
struct Translation {
  std::u32string pcre2;
  std::uint32_t compile_options = 0;  // PCRE2 option bits the pattern starts with
  std::uint32_t flags = 0;            // the Python flags in effect, inline ones included
  std::size_t group_count = 0;
  std::vector<std::pair<std::u32string, std::size_t>> group_names;  // in pattern order
  std::vector<std::size_t> group_parent;  // per group (index 0 unused); 0 for top level
  bool has_lookahead = false;              // a positive lookahead stands somewhere
  bool misleads_start_optimisation = false;  // PCRE2's JIT would skip places where it matches
};

// Throws PatternError where Python's re would reject the pattern, and where
// a construct has no faithful PCRE2 form.
Translation translate(std::u32string_view pattern, std::uint32_t flags);

}  // namespace kavo::text
