/*
 * Looks up the named groups of the heading patterns once, when the engine is built, so that later
 * matching works with plain indices. The match methods run a pattern first and then turn down
 * matches on grounds checked in code: a title that reads as prose, or a colon glued to the next
 * word. The spans they return are offsets into the text passed in, so groups must be cut from that
 * same text.
 */
#include "kavo/regulation/engine.hpp"

#include <utility>

#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

std::optional<std::u32string_view> group_text(std::u32string_view text, const text::MatchSpans& match,
                                              std::size_t group) noexcept {
  const auto [start, end] = match[group];
  // A negative start marks a group that took no part in the match; one that matched nothing has
  // start equal to end and gives an empty view instead.
  if (start < 0) return std::nullopt;
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The group members read patterns_, so the class must declare patterns_ before them: members are
// initialised in declaration order.
Engine::Engine(const PatternSources& sources, NumberWords words, FurnitureSettings furniture,
               ListRunSettings list_run)
    : patterns_(sources),
      words_(std::move(words)),
      furniture_(furniture),
      list_run_(list_run),
      groups_(find_groups(patterns_)),
      inline_heading_groups_{.heading = group_index(*patterns_.article_inline_heading, U"heading"),
                             .number = group_index(*patterns_.article_inline_heading, U"number")},
      inner_heading_group_(group_index(*patterns_.inner_structural_heading, U"heading")),
      subject_groups_(find_reference_groups(*patterns_.amendment_group_subject)),
      unnumbered_subject_groups_(find_reference_groups(*patterns_.amendment_group_subject_unnumbered)),
      locative_groups_(find_reference_groups(*patterns_.amendment_group_locative)) {}

Engine::Groups Engine::find_groups(const Patterns& patterns) {
  // An index holds only for the pattern it was looked up in: "title" is looked up here and again
  // in the part pattern.
  const text::Pattern& trailing = *patterns.article_structural_trailing;
  return Groups{
      .title = group_index(trailing, U"title"),
      .title_body = group_index(trailing, U"title_body"),
      .pasal = group_index(trailing, U"pasal"),
      .clause_number = group_index(*patterns.decision_clause_header, U"clause_number"),
      .instruction_number = group_index(*patterns.instruction_header, U"instruction_number"),
      .part_number = group_index(*patterns.part, U"part_number"),
      .part_title = group_index(*patterns.part, U"title"),
  };
}

Engine::ReferenceGroups Engine::find_reference_groups(const text::Pattern& pattern) {
  return ReferenceGroups{
      .chapter = group_index(pattern, U"chapter"),
      .part = group_index(pattern, U"part"),
      .subparagraph = group_index(pattern, U"subparagraph"),
      .paragraph = group_index(pattern, U"paragraph"),
  };
}

std::optional<text::MatchSpans> Engine::match_article_structural_trailing(std::u32string_view text) const {
  auto match = patterns_.article_structural_trailing->match(text);
  if (!match) return std::nullopt;
  // The dereference relies on title_body taking part in every match.
  if (reads_as_prose(*group_text(text, *match, groups_.title_body))) return std::nullopt;
  return match;
}

std::optional<text::MatchSpans> Engine::match_ordinal_header(const text::Pattern& pattern, std::size_t group,
                                                             std::u32string_view text) const {
  auto match = pattern.match(text);
  if (!match) return std::nullopt;
  const std::u32string_view rest = text.substr(static_cast<std::size_t>((*match)[group].second));
  // With the group on "Kedua", ":Isi" after it is refused, while ": Isi" or a final ":" passes;
  // "KEDUA:Isi" passes as upper case. The size test also guards rest[1].
  const bool glued_colon = rest.size() > 1 && rest.front() == U':' && !text::is_python_space(rest[1]);
  if (glued_colon && !is_upper_text(*group_text(text, *match, group))) return std::nullopt;
  return match;
}

}  // namespace kavo::regulation
