#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

std::optional<std::vector<std::u32string>> as_split(std::vector<std::u32string> parts) {
  if (parts.size() < 2) return std::nullopt;
  return parts;
}

namespace {

bool is_roman_numeral(std::u32string_view number) noexcept {
  return !number.empty() && number.find_first_not_of(U"IVXLCDM") == std::u32string_view::npos;
}

}  // namespace

bool ArticleSequence::continues(std::u32string_view number) const noexcept {
  if (is_roman_numeral(number)) return parse_roman_numeral(number).value_or(0) == last_roman_ + 1;
  const std::size_t digits = number.find_first_not_of(U"0123456789");
  const std::int64_t value = decimal_value(number.substr(0, digits));
  const char32_t letter = digits == std::u32string_view::npos ? U'\0' : number[digits];
  if (!last_value_) return value == 1 && letter == U'\0';
  if (value == *last_value_ + 1) return letter == U'\0';
  // An inserted article ("Pasal 81A") follows its base number or the letter before it.
  return value == *last_value_ && letter > last_letter_;
}

void ArticleSequence::advance(std::u32string_view number) noexcept {
  if (is_roman_numeral(number)) {
    last_roman_ = parse_roman_numeral(number).value_or(0);
    return;
  }
  const std::size_t digits = number.find_first_not_of(U"0123456789");
  last_value_ = decimal_value(number.substr(0, digits));
  last_letter_ = digits == std::u32string_view::npos ? U'\0' : number[digits];
}

void ArticleSequence::restart() noexcept { *this = ArticleSequence{}; }

std::optional<std::vector<std::u32string>> Engine::split_at_article_boundaries(std::u32string_view text) const {
  ArticleSequence sequence;
  return split_at_article_boundaries(text, sequence);
}

std::optional<std::vector<std::u32string>> Engine::split_at_article_boundaries(std::u32string_view text,
                                                                              ArticleSequence& sequence) const {
  if (patterns_.explanation->match(strip(text))) sequence.restart();
  std::vector<std::u32string> parts;
  for (const auto& part : patterns_.article_split->split(text)) {
    if (part) split_at_inline_headings(strip(*part), sequence, parts);
  }
  return as_split(std::move(parts));
}

std::vector<std::optional<std::vector<std::u32string>>> Engine::split_each_at_article_boundaries(
    std::span<const std::u32string> texts) const {
  ArticleSequence sequence;
  std::vector<std::optional<std::vector<std::u32string>>> splits;
  splits.reserve(texts.size());
  for (const std::u32string& text : texts) splits.push_back(split_at_article_boundaries(text, sequence));
  return splits;
}

// Cuts a text that starts a line at the headings inside it: an article heading whose
// number continues the sequence, or a chapter, part or paragraph heading fused in front
// of such an article heading, each after a finished sentence, clause or list item.
void Engine::split_at_inline_headings(std::u32string_view text, ArticleSequence& sequence,
                                      std::vector<std::u32string>& parts) const {
  const auto keep = [&parts](std::u32string_view piece) {
    const std::u32string_view stripped = strip(piece);
    if (!stripped.empty()) parts.emplace_back(stripped);
  };
  // A chapter or part title followed by the next level's heading: one piece per heading.
  const auto keep_headings = [&](std::u32string_view headings) {
    const text::Pattern& inner = *patterns_.inner_structural_heading;
    std::size_t start = 0;
    while (const auto found = inner.search(headings, {.pos = start + 1})) {
      const auto heading = static_cast<std::size_t>((*found)[inner_heading_group_].first);
      keep(headings.substr(start, heading - start));
      start = heading;
    }
    keep(headings.substr(start));
  };
  std::size_t piece_start = 0;
  std::size_t scan_from = 0;
  // A piece that opens with a structural heading: the heading, then its first article.
  const auto open_structural = [&](std::size_t at) {
    const std::u32string_view rest = text.substr(at);
    const auto fused = match_article_structural_trailing(rest);
    if (!fused) return false;
    const auto pasal = *group_text(rest, *fused, groups_.pasal);
    const std::u32string_view number = strip(pasal.substr(pasal.find_first_of(U"0123456789")));
    if (at > 0 && !sequence.continues(number)) return false;
    keep(text.substr(piece_start, at - piece_start));
    keep_headings(*group_text(rest, *fused, groups_.title));
    sequence.advance(number);
    piece_start = at + static_cast<std::size_t>((*fused)[groups_.pasal].first);
    scan_from = at + static_cast<std::size_t>((*fused)[groups_.pasal].second);
    return true;
  };
  if (const auto header = match_article_header(text)) {
    sequence.advance(*group_text(text, *header, 1));
  } else {
    open_structural(0);
  }
  const text::Pattern& inline_heading = *patterns_.article_inline_heading;
  while (const auto found = inline_heading.search(text, {.pos = scan_from})) {
    const auto heading = static_cast<std::size_t>((*found)[inline_heading_groups_.heading].first);
    scan_from = static_cast<std::size_t>((*found)[0].second);
    if (const auto number = group_text(text, *found, inline_heading_groups_.number)) {
      if (!sequence.continues(*number)) continue;
      keep(text.substr(piece_start, heading - piece_start));
      sequence.advance(*number);
      piece_start = heading;
      // An amending regulation's Roman article heading stands alone on its line.
      if (is_roman_numeral(*number)) {
        const auto heading_end = static_cast<std::size_t>((*found)[inline_heading_groups_.heading].second);
        keep(text.substr(heading, heading_end - heading));
        piece_start = heading_end;
      }
    } else {
      open_structural(heading);
    }
  }
  keep(text.substr(piece_start));
}

std::vector<std::u32string> Engine::split_at_bare_annex_heading(std::u32string_view text) const {
  const std::vector<std::u32string_view> lines = split_lines(text);
  if (lines.size() <= 1) return {std::u32string(text)};
  std::size_t heading_line = 0;
  while (heading_line < lines.size() && !patterns_.annex_bare_heading_line->match(strip(lines[heading_line]))) {
    ++heading_line;
  }
  if (heading_line == lines.size()) return {std::u32string(text)};
  const auto begin = lines.begin();
  const auto at = begin + static_cast<std::ptrdiff_t>(heading_line);
  const std::u32string prefix_text = join(std::vector<std::u32string_view>(begin, at), U"\n");
  const std::u32string suffix_text = join(std::vector<std::u32string_view>(at + 1, lines.end()), U"\n");
  const std::u32string_view prefix = strip(prefix_text);
  const std::u32string_view heading = strip(*at);
  const std::u32string_view suffix = strip(suffix_text);

  std::vector<std::u32string> parts;
  if (prefix.empty()) {
    parts.emplace_back(heading);
  } else if (patterns_.annex_salinan_only->match(prefix)) {
    // A copy mark on the line above stays with its heading.
    parts.push_back(std::u32string(prefix) + U"\n" + std::u32string(heading));
  } else {
    parts.emplace_back(prefix);
    parts.emplace_back(heading);
  }
  if (!suffix.empty()) {
    for (std::u32string& part : split_at_bare_annex_heading(suffix)) parts.push_back(std::move(part));
  }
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
