#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/text/translate.hpp"

namespace kavo::text {

// Code-point offsets; (-1, -1) for a group that did not take part in the match.
using Span = std::pair<std::ptrdiff_t, std::ptrdiff_t>;
inline constexpr Span kUnsetSpan{-1, -1};

// Spans of group 0 and of every capturing group, in group order.
using MatchSpans = std::vector<Span>;

// The part of a subject a call looks at, as Python's pos and endpos.
struct Window {
  std::size_t pos = 0;
  std::size_t endpos = static_cast<std::size_t>(-1);
};

// The memory one match may take for its backtracking state (JIT stack or
// interpreter heap), process-wide; past it a match throws MatchMemoryError.
inline constexpr std::size_t kDefaultMatchMemoryLimit = std::size_t{512} * 1024 * 1024;
void set_match_memory_limit(std::size_t bytes);
std::size_t match_memory_limit() noexcept;

// A subject checked once for lone surrogates, so that a loop of searches over one
// text does not scan all of it again at every call. It views the text: keep the
// text alive and unchanged while the subject is in use.
class CheckedSubject {
 public:
  // Throws std::invalid_argument at the first lone surrogate.
  explicit CheckedSubject(std::u32string_view text);
  std::u32string_view text() const noexcept { return text_; }

 private:
  std::u32string_view text_;
};

// A Python re pattern compiled with PCRE2 (32-bit, UTF, UCP, JIT).
// Immutable after construction and safe to share between threads.
class Pattern {
 public:
  Pattern(std::u32string_view pattern, std::uint32_t flags);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  const std::u32string& pattern() const noexcept { return pattern_; }
  std::uint32_t flags() const noexcept { return translation_.flags; }
  std::size_t group_count() const noexcept { return translation_.group_count; }
  const std::vector<std::pair<std::u32string, std::size_t>>& group_names() const noexcept {
    return translation_.group_names;
  }

  std::optional<MatchSpans> search(std::u32string_view text, Window window = {}) const;
  std::optional<MatchSpans> match(std::u32string_view text, Window window = {}) const;
  std::optional<MatchSpans> fullmatch(std::u32string_view text, Window window = {}) const;
  std::optional<MatchSpans> search(const CheckedSubject& subject, Window window = {}) const;
  std::optional<MatchSpans> match(const CheckedSubject& subject, Window window = {}) const;

  // Every match in order, as Python's finditer; `limit` 0 means no limit.
  std::vector<MatchSpans> find_all(std::u32string_view text, Window window = {}, std::size_t limit = 0) const;
  // Only the span of each whole match: the fast path for scanning large texts.
  std::vector<Span> find_all_spans(std::u32string_view text, Window window = {}) const;

  // Python's re.split: pieces between matches, with the groups of each match in between.
  std::vector<std::optional<std::u32string>> split(std::u32string_view text, std::size_t maxsplit = 0) const;
  // Python's re.subn with a replacement template such as "\\1" or "\\g<name>".
  std::pair<std::u32string, std::size_t> subn(std::u32string_view text, std::u32string_view replacement,
                                              std::size_t count = 0) const;

  // Python's Match.lastindex of the match `spans` found in `text` before `endpos`: the
  // capturing group that closed last as the match ran, found by running it again;
  // 0 when none did. Throws std::invalid_argument unless there is one span per
  // group and one for the match.
  std::size_t last_index(std::u32string_view text, const MatchSpans& spans,
                         std::size_t endpos = static_cast<std::size_t>(-1)) const;

 private:
  struct Code;
  enum class Anchor { kNone, kStart, kBoth, kTraced };

  const Code& code(Anchor anchor) const;
  std::optional<MatchSpans> run_once(Anchor anchor, std::u32string_view text, Window window) const;
  std::optional<MatchSpans> run_checked(Anchor anchor, std::u32string_view text, Window window) const;
  template <typename OnMatch>
  void for_each_match(std::u32string_view text, Window window, std::size_t limit, OnMatch&& on_match) const;

  std::u32string pattern_;
  Translation translation_;
  std::unique_ptr<Code> unanchored_;
  // match() and fullmatch() get their own anchored code, compiled on first use,
  // because anchoring at match time would turn JIT off.
  // The third, for last_index, reports the last closed group from a callout at its end.
  mutable std::unique_ptr<Code> anchored_[3];
  mutable std::once_flag anchored_once_[3];
};

}  // namespace kavo::text
