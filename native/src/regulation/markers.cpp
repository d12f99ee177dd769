/*
 * Finds where the longest run of numbered list markers starts in a sequence of texts. The search
 * first narrows the texts to a window between the numbered points of a preamble and the first text
 * that ends the list body. Each text in that window is then read as a point or ordinal number, or
 * as none, and the resulting sequence is scanned once for runs that begin at 1. The index returned
 * counts from the start of the full input, not of the window.
 */
#include <algorithm>

#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

std::optional<std::int64_t> Engine::read_point_marker(std::u32string_view text) const {
  const auto match = patterns_.official_memorandum_point_header->match(text);
  if (!match) return std::nullopt;
  return decimal_value(*group_text(text, *match, 1));
}

std::optional<std::int64_t> Engine::read_ordinal_marker(std::u32string_view text) const {
  // The decision shape first: it also takes the "Menetapkan :" label fused onto the first clause.
  if (const auto clause = match_ordinal_header(*patterns_.decision_clause_header, groups_.clause_number, text)) {
    return parse_indonesian_part_number(words_, *group_text(text, *clause, groups_.clause_number));
  }
  if (const auto item = match_ordinal_header(*patterns_.instruction_header, groups_.instruction_number, text)) {
    return parse_indonesian_part_number(words_, *group_text(text, *item, groups_.instruction_number));
  }
  return std::nullopt;
}

std::size_t Engine::find_list_body_end(std::span<const std::u32string> texts) const {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (patterns_.any_list_body_end->match(texts[i])) return i;
  }
  return texts.size();
}

// Returns one past the last point that directly follows a preamble opener, or 0 if there is none.
// With an opener at 2 and points at 3 and 4 the result is 5; an opener with no point after it
// changes nothing.
std::size_t Engine::find_preamble_block_end(std::span<const std::u32string> texts) const {
  std::size_t end = 0;
  for (std::size_t opener = 0; opener < texts.size(); ++opener) {
    if (!patterns_.preamble_list->match(texts[opener])) continue;
    std::size_t cursor = opener + 1;
    while (cursor < texts.size() && read_point_marker(texts[cursor])) ++cursor;
    if (cursor > opener + 1) end = std::max(end, cursor);
  }
  return end;
}

std::pair<std::size_t, std::size_t> Engine::marker_scan_window(std::span<const std::u32string> texts) const {
  // The body end comes first and bounds the preamble search, so the window's start cannot pass its
  // end and the caller's `end - start` cannot wrap.
  const std::size_t body_end = find_list_body_end(texts);
  return {find_preamble_block_end(texts.first(body_end)), body_end};
}

std::optional<std::size_t> Engine::longest_marker_run(std::span<const std::optional<std::int64_t>> positions,
                                                      std::size_t first_index) const {
  std::optional<std::size_t> best_start;
  std::size_t best_length = 0;
  std::optional<std::size_t> current_start;
  std::size_t current_length = 0;
  std::int64_t expected = 0;  // the last marker accepted into the current run; 0 with none
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // A text without a marker neither breaks nor lengthens a run.
    if (!positions[i]) continue;
    const std::int64_t position = *positions[i];
    // A 1 opens a new run unless the last accepted marker was also 1; that repeat falls to the
    // next branch and stays in the run.
    if (position == 1 && expected != 1) {
      current_start = first_index + i;
      current_length = 1;
    } else if (current_start && expected <= position && position - expected <= list_run_.max_marker_gap) {
      // A repeated number keeps the run alive without lengthening it: with a gap limit of 2, the
      // markers 1, 2, 2, 4 give a length of 3.
      if (position > expected) ++current_length;
    } else {
      // A step back or too wide a jump ends the run, and later numbers are ignored until the next
      // 1. Clearing `expected` matters for 1, 50, 1: left at 1, it would stop the last marker from
      // opening a run.
      current_start.reset();
      current_length = 0;
      expected = 0;
      continue;
    }
    expected = position;
    // The strict comparison lets the earliest of equally long runs win.
    if (current_length > best_length) {
      best_start = current_start;
      best_length = current_length;
    }
  }
  if (best_length < list_run_.min_list_run) return std::nullopt;
  return best_start;
}

std::optional<std::size_t> Engine::find_longest_marker_run(std::span<const std::u32string> texts,
                                                           MarkerKind kind) const {
  const auto [start, end] = marker_scan_window(texts);
  std::vector<std::optional<std::int64_t>> positions;
  positions.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    positions.push_back(kind == MarkerKind::kPoint ? read_point_marker(texts[i]) : read_ordinal_marker(texts[i]));
  }
  return longest_marker_run(positions, start);
}

}  // namespace kavo::regulation
