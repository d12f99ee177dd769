#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/inline_headings.hpp"
#include "kavo/regulation/item_headings.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

std::optional<std::vector<std::u32string>> as_split(std::vector<std::u32string> parts) {
  if (parts.size() < 2) return std::nullopt;
  return parts;
}

namespace {

bool is_inline_blank(char32_t c) noexcept { return text::is_python_space(c) && !is_line_boundary(c); }

// The parts of `text` (or the text itself where it has none yet), each piece cut at the places
// `cut_places(piece)` gives; the parts as they were where no piece is cut.
template <typename CutPlaces>
std::optional<std::vector<std::u32string>> cut_pieces_at(std::u32string_view text,
                                                         std::optional<std::vector<std::u32string>> parts,
                                                         CutPlaces cut_places) {
  std::vector<std::u32string> cut;
  bool any = false;
  const auto cut_piece = [&](std::u32string_view piece) {
    std::size_t start = 0;
    for (const std::size_t at : cut_places(piece)) {
      if (const std::u32string_view kept = strip(piece.substr(start, at - start)); !kept.empty()) cut.emplace_back(kept);
      start = at;
      any = true;
    }
    if (const std::u32string_view kept = strip(piece.substr(start)); !kept.empty()) cut.emplace_back(kept);
  };
  if (parts) {
    for (const std::u32string& part : *parts) cut_piece(part);
  } else {
    cut_piece(strip(text));
  }
  if (!any) return parts;
  return as_split(std::move(cut));
}

// The parts of an elucidation's text, each joined item heading cut off the text before it.
std::optional<std::vector<std::u32string>> cut_joined_item_headings(std::u32string_view text,
                                                                     std::optional<std::vector<std::u32string>> parts,
                                                                     JoinedItemHeadings& items) {
  return cut_pieces_at(text, std::move(parts), [&items](std::u32string_view piece) { return items(piece); });
}

// An amendment item's number that opens `text` at `at` ("2." of "2. Ketentuan Pasal 5 diubah ..."), where
// the number is the item after `last_item` and stands at a line's start or after a clause's end.
bool opens_next_item(const Engine& engine, std::u32string_view text, std::size_t at, std::int64_t last_item) {
  std::size_t before = at;
  while (before > 0 && is_inline_blank(text[before - 1])) --before;
  if (before > 0 && std::u32string_view(U".:;\"\u201d").find(text[before - 1]) == std::u32string_view::npos &&
      !is_line_boundary(text[before - 1])) {
    return false;
  }
  if (before == at && before > 0 && !is_line_boundary(text[before - 1])) return false;
  const std::u32string number = to_decimal_text(last_item + 1);
  // An item's lead is its number and first words: a window of them keeps each reading short.
  constexpr std::size_t kItemLeadWindow = 160;
  return text.substr(at).starts_with(number) && engine.is_amendment_directive(text.substr(at, kItemLeadWindow));
}

// The parts of a text inside an amending law's Roman articles, each amendment item that stands inside a part
// ("... sebagai berikut: 1. Ketentuan Pasal 3 diubah ...", as a loader that joins a block's lines gives it)
// cut off the text before it; `last_item` is the number of the item read last, and goes on with the items.
std::optional<std::vector<std::u32string>> cut_joined_amendment_items(const Engine& engine, std::u32string_view text,
                                                                       std::optional<std::vector<std::u32string>> parts,
                                                                       std::int64_t& last_item) {
  return cut_pieces_at(text, std::move(parts), [&](std::u32string_view piece) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < piece.size(); ++at) {
      if (!text::is_ascii_digit(piece[at]) || (at > 0 && is_alnum(piece[at - 1]))) continue;
      if (!opens_next_item(engine, piece, at, last_item)) continue;
      ++last_item;
      if (at > 0) starts.push_back(at);
    }
    return starts;
  });
}

}  // namespace

bool GroupSequence::continues_chapter(std::u32string_view numeral) const {
  return parse_roman_numeral(numeral).value_or(0) == last_chapter_ + 1;
}

void GroupSequence::advance_chapter(std::u32string_view numeral) {
  last_chapter_ = parse_roman_numeral(numeral).value_or(last_chapter_);
  last_part_ = 0;
}

std::optional<std::vector<std::u32string>> Engine::split_at_article_boundaries(std::u32string_view text) const {
  return std::move(split_each_at_article_boundaries(std::span(&text, 1)).front());
}

std::vector<std::optional<std::vector<std::u32string>>> Engine::split_each_at_article_boundaries(
    std::span<const std::u32string> texts) const {
  const std::vector<std::u32string_view> views(texts.begin(), texts.end());
  return split_each_at_article_boundaries(std::span<const std::u32string_view>(views));
}

std::vector<std::optional<std::vector<std::u32string>>> Engine::split_each_at_article_boundaries(
    std::span<const std::u32string_view> texts) const {
  std::vector<std::optional<std::vector<std::u32string>>> splits;
  splits.reserve(texts.size());
  for (MarkedSplit& split : split_and_mark_each_at_article_boundaries(texts, {})) splits.push_back(std::move(split.parts));
  return splits;
}

// Two passes: the article headings are chosen over the whole document first, then each text
// is cut at the chosen ones.
std::vector<MarkedSplit> Engine::split_and_mark_each_at_article_boundaries(std::span<const std::u32string_view> texts,
                                                                           const std::vector<bool>& skip) const {
  std::vector<bool> left_out(texts.size());
  for (std::size_t t = 0; t < texts.size(); ++t) {
    left_out[t] = (t < skip.size() && skip[t]) || is_page_boilerplate(texts[t]);
  }
  const ArticleChoice choice(*this, texts, left_out);
  GroupSequence groups;
  std::vector<MarkedSplit> splits(texts.size());
  // Inside an amending law's Roman articles, the number of the amendment item read last; none before them.
  std::optional<std::int64_t> last_item;
  JoinedItemHeadings elucidated_items;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    MarkedSplit& split = splits[t];
    // Page furniture stays whole and moves no group: a catchword ("BAB II . . .") repeats the heading
    // that opens the next page.
    if (left_out[t]) {
      split.marks.push_back(choice.marks_of(t));
      continue;
    }
    split.parts = split_at_article_boundaries(TextChoice{choice, t, texts[t]}, groups);
    const auto opens = choice.elucidation_opens();
    HeadingMarks marks = choice.marks_of(t);
    if (opens && opens->text <= t && !left_out[t]) {
      split.parts = cut_joined_item_headings(texts[t], std::move(split.parts), elucidated_items);
      last_item.reset();
    } else if (!left_out[t]) {
      if (!marks.roman.empty() && !last_item) last_item = 0;
      if (last_item) split.parts = cut_joined_amendment_items(*this, texts[t], std::move(split.parts), *last_item);
    }
    // A text the elucidation's heading opens opens it at the heading, after a page number before it.
    if (marks.elucidation == std::optional<std::size_t>(0)) {
      if (const auto heading = elucidation_heading_at(texts[t])) marks.elucidation = *heading;
    }
    if (!split.parts) {
      split.marks.push_back(std::move(marks));
      continue;
    }
    const std::vector<std::u32string_view> parts(split.parts->begin(), split.parts->end());
    split.marks = marks_onto_parts(texts[t], marks, parts);
  }
  return splits;
}

std::optional<std::vector<std::u32string>> Engine::split_at_article_boundaries(const TextChoice& choice,
                                                                              GroupSequence& groups) const {
  std::vector<std::u32string> parts;
  std::size_t begin = 0;
  if (const auto heading = elucidation_heading_at(choice.text)) {
    groups = GroupSequence{};
    // The page number before the heading stands apart, so that the heading opens its text.
    if (const std::u32string_view page = strip(choice.text.substr(0, *heading)); !page.empty()) parts.emplace_back(page);
    begin = *heading;
  } else if (const auto at = choice.choice.elucidation_opens_in(choice.index)) {
    split_at_line_headings(choice, 0, *at, groups, parts);
    groups = GroupSequence{};
    begin = *at;
  }
  split_at_line_headings(choice, begin, choice.text.size(), groups, parts);
  return as_split(std::move(parts));
}

std::optional<std::size_t> Engine::elucidation_heading_at(std::u32string_view text) const {
  const std::u32string_view stripped = strip(text);
  std::size_t at = rstrip(text).size() - stripped.size();
  if (const auto page = patterns_.leading_page_number->match(stripped)) at += static_cast<std::size_t>((*page)[0].second);
  if (!patterns_.explanation->match(text.substr(at))) return std::nullopt;
  return at;
}

// At each line that opens with an article heading, unless the choice reads that line's heading
// as a citation continuing the line before.
void Engine::split_at_line_headings(const TextChoice& choice, std::size_t begin, std::size_t end,
                                    GroupSequence& groups, std::vector<std::u32string>& parts) const {
  const std::u32string_view text = choice.text.substr(begin, end - begin);
  std::size_t start = 0;
  const auto take = [&](std::size_t piece_end) {
    const std::u32string_view raw = text.substr(start, piece_end - start);
    const std::u32string_view piece = strip(raw);
    if (piece.empty()) return;
    const std::size_t offset = begin + start + (rstrip(raw).size() - piece.size());
    InlineHeadingScanner(*this, choice, offset, piece, piece_end < text.size(), groups, parts).run();
  };
  for (const text::Span& found : patterns_.article_split->find_all_spans(text)) {
    const auto at = static_cast<std::size_t>(found.first);
    if (at == start || choice.choice.refused_line_start({choice.index, begin + at})) continue;
    take(at);
    start = at;
  }
  take(text.size());
}

// One pass over the lines: the text since the last heading, stripped, then the heading.
std::vector<std::u32string> Engine::split_at_bare_annex_heading(std::u32string_view text) const {
  const std::vector<std::u32string_view> lines = split_lines(text);
  if (lines.size() <= 1) return {std::u32string(text)};
  const auto joined_lines = [&lines](std::size_t from, std::size_t to) {
    const auto begin = lines.begin();
    return join(std::vector<std::u32string_view>(begin + static_cast<std::ptrdiff_t>(from),
                                                 begin + static_cast<std::ptrdiff_t>(to)),
                U"\n");
  };
  std::vector<std::u32string> parts;
  std::size_t section_start = 0;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const std::u32string_view heading = strip(lines[line]);
    if (!patterns_.annex_bare_heading_line->match(heading)) continue;
    const std::u32string prefix_text = joined_lines(section_start, line);
    const std::u32string_view prefix = strip(prefix_text);
    if (prefix.empty()) {
      parts.emplace_back(heading);
    } else if (patterns_.annex_salinan_only->match(prefix)) {
      // A copy mark on the line above stays with its heading.
      parts.push_back(std::u32string(prefix) + U"\n" + std::u32string(heading));
    } else {
      parts.emplace_back(prefix);
      parts.emplace_back(heading);
    }
    section_start = line + 1;
  }
  const std::u32string suffix_text = joined_lines(section_start, lines.size());
  if (const std::u32string_view suffix = strip(suffix_text); !suffix.empty()) parts.emplace_back(suffix);
  if (parts.size() < 2) return {std::u32string(text)};
  return parts;
}

std::optional<std::vector<std::u32string>> Engine::split_inline_sub_points(std::u32string_view text) const {
  const std::vector<text::Span> boundaries = patterns_.official_memorandum_inline_sub_point_split->find_all_spans(text);
  if (boundaries.empty()) return std::nullopt;
  std::vector<std::u32string> pieces;
  std::size_t start = 0;
  const auto keep = [&](std::u32string_view piece) {
    const std::u32string_view stripped = strip(piece);
    if (!stripped.empty()) pieces.emplace_back(stripped);
  };
  for (const auto& [match_start, match_end] : boundaries) {
    (void)match_start;
    const auto end = static_cast<std::size_t>(match_end);
    keep(text.substr(start, end - start));
    start = end;
  }
  keep(text.substr(start));
  return as_split(std::move(pieces));
}

}  // namespace kavo::regulation
