/*
 * Splits an article's text into numbered clauses and supplies the text rules that go with it.
 * Markers are found first, leaving out those that only continue a cross-reference, and the text
 * between one marker and the next becomes a clause. Clauses with blank bodies are dropped, and
 * then a clause broken off in dots is merged with the next one of the same number. The joining of
 * element texts and the detection of a closing article stand beside this path.
 */
#include <algorithm>

#include "kavo/regulation/chunking/text_rules.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::chunking {

namespace {

bool is_stub_whitespace(char32_t c) noexcept { return kStubWhitespace.find(c) != std::u32string_view::npos; }

bool is_word_char(char32_t c) noexcept { return c == U'_' || is_alnum(c); }

// The text before a marker ends with the word "ayat": the marker continues a
// cross-reference wrapped onto a new line ("dimaksud pada ayat" / "(3) ...").
bool ends_with_clause_word(std::u32string_view before) {
  static constexpr std::u32string_view kWord = U"ayat";
  const std::u32string_view trimmed = rstrip(before);
  // This guard keeps the subtraction below from wrapping around on a short text.
  if (trimmed.size() < kWord.size()) return false;
  const std::size_t start = trimmed.size() - kWord.size();
  if (to_lower(trimmed.substr(start)) != kWord) return false;
  // The word must stand alone: a letter, digit or underscore right before it makes it the tail of
  // a longer word.
  return start == 0 || !is_word_char(trimmed[start - 1]);
}

std::u32string_view first_line_of(std::u32string_view text) {
  return rstrip(text.substr(0, std::min(text.find(U'\n'), text.size())));
}

}  // namespace

// Blank texts are skipped before the separator is added, so the result never starts or ends with
// one or holds two in a row.
std::u32string join_text(std::span<const std::u32string> texts) {
  std::u32string joined;
  for (const std::u32string& text : texts) {
    const std::u32string_view trimmed = strip(text);
    if (trimmed.empty()) continue;
    if (!joined.empty()) joined += kElementJoinSeparator;
    joined += trimmed;
  }
  return joined;
}

std::u32string_view detect_article_section_type(const TextPatterns& patterns, std::u32string_view text) {
  return patterns.closing_start.search(text) ? U"closing" : U"body";
}

std::vector<ClauseMarker> clause_markers(const TextPatterns& patterns, std::u32string_view text) {
  std::vector<ClauseMarker> markers;
  for (const text::MatchSpans& match : patterns.clause_split.find_all(text)) {
    const auto start = static_cast<std::size_t>(match[0].first);
    // A skipped marker cuts nothing, so its text stays in the clause or preamble around it.
    if (ends_with_clause_word(text.substr(0, start))) continue;
    const auto marker_start = static_cast<std::size_t>(match[1].first);
    const auto marker_end = static_cast<std::size_t>(match[1].second);
    // Group 1 includes one bracketing character on each side. For "(12)" at 5 to 9, the substring
    // from 6 of length 2 gives "12".
    markers.push_back({start, static_cast<std::size_t>(match[0].second),
                       std::u32string(text.substr(marker_start + 1, marker_end - marker_start - 2))});
  }
  return markers;
}

// Returns where the trailing dots of a broken-off line begin, or nothing if the line ends
// normally. An ordinary full stop is no sign of a stub unless whitespace sets it apart.
std::optional<std::size_t> find_stub_ending_start(std::u32string_view first_line) {
  const std::u32string_view line = rstrip(first_line);
  if (line.empty()) return std::nullopt;
  if (line.back() == U'…') return line.size() - 1;
  if (line.back() != U'.') return std::nullopt;
  std::size_t run_start = line.size();
  std::size_t dots = 0;
  // Walks back over dots and the spaces between them, counting only the dots. "abc . . ." gives
  // three dots and a start of 3, so the space before the run is cut off too.
  while (run_start > 0 && (line[run_start - 1] == U'.' || is_stub_whitespace(line[run_start - 1]))) {
    --run_start;
    if (line[run_start] == U'.') ++dots;
  }
  if (dots >= kMinDotsForEllipsisMarker) return run_start;
  if (line.size() >= kMinLenForSpacedPeriodMarker && is_stub_whitespace(line[line.size() - kMinLenForSpacedPeriodMarker])) {
    std::size_t index = line.size() - kMinLenForSpacedPeriodMarker;
    while (index > 0 && is_stub_whitespace(line[index - 1])) --index;
    return index;
  }
  return std::nullopt;
}

// Merges a stub only with the clause directly after it, and only if both have the same number;
// other repeated numbers stay separate.
std::vector<Clause> merge_stub_clauses(std::span<const Clause> clauses) {
  std::vector<Clause> merged;
  std::size_t cursor = 0;
  while (cursor < clauses.size()) {
    const Clause& current = clauses[cursor];
    if (cursor + 1 < clauses.size() && clauses[cursor + 1].number == current.number) {
      const std::u32string_view line = first_line_of(current.text);
      if (const auto marker = find_stub_ending_start(line)) {
        const std::u32string_view prefix = rstrip(line.substr(0, *marker));
        const Clause& continuation = clauses[cursor + 1];
        // A continuation that repeats the stub's words replaces it: "Setiap orang ..." and "Setiap
        // orang wajib" give "Setiap orang wajib". If it goes on with "wajib" alone, the prefix is
        // put before it, with the same result.
        if (prefix.empty() || std::u32string_view(continuation.text).starts_with(prefix)) {
          merged.push_back({current.number, continuation.text});
        } else {
          std::u32string text(prefix);
          text += U' ';
          text += continuation.text;
          merged.push_back({current.number, std::u32string(strip(text))});
        }
        // Both clauses are used up, so a third with the same number is not joined to the merged
        // one.
        cursor += 2;
        continue;
      }
    }
    merged.push_back(current);
    ++cursor;
  }
  return merged;
}

std::vector<Clause> extract_clauses(const TextPatterns& patterns, std::u32string_view text) {
  return clauses_at(text, clause_markers(patterns, text));
}

// The markers must be in text order and belong to this text, since each body runs from its
// marker's end to the next marker's start, the last one to the end of the text.
std::vector<Clause> clauses_at(std::u32string_view text, std::span<const ClauseMarker> markers) {
  std::vector<Clause> clauses;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const std::size_t end = i + 1 < markers.size() ? markers[i + 1].start : text.size();
    const std::u32string_view body = strip(text.substr(markers[i].body_start, end - markers[i].body_start));
    // Blank bodies go before the merge, so a stub and its continuation become neighbours even if
    // an empty clause stood between them.
    if (!body.empty()) clauses.push_back({markers[i].number, std::u32string(body)});
  }
  return merge_stub_clauses(clauses);
}

}  // namespace kavo::regulation::chunking
