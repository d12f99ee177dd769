#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

std::optional<std::vector<std::u32string>> as_split(std::vector<std::u32string> parts) {
  if (parts.size() < 2) return std::nullopt;
  return parts;
}

std::optional<std::vector<std::u32string>> Engine::split_at_article_boundaries(std::u32string_view text) const {
  std::vector<std::u32string> parts;
  for (const auto& part : patterns_.article_split->split(text)) {
    if (!part) continue;
    const std::u32string_view stripped = strip(*part);
    if (!stripped.empty()) parts.emplace_back(stripped);
  }
  if (parts.size() <= 1) {
    const std::u32string_view stripped = strip(text);
    if (const auto merged = match_article_structural_trailing(stripped)) {
      // The article piece runs to the end of the element, so text fused after
      // the article header stays with its article.
      const auto pasal_start = static_cast<std::size_t>((*merged)[groups_.pasal].first);
      parts = {std::u32string(strip(*group_text(stripped, *merged, groups_.title))),
               std::u32string(strip(stripped.substr(pasal_start)))};
    }
  }
  return as_split(std::move(parts));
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
