/*
 * Reads amendment directives and the headings of amended groups from single lines of text. One set
 * of methods finds the articles a directive names, with inserts judged mainly by the words after
 * their verb; another recognises group headings and references and turns them into a level and a
 * number. Where a line does not fit, the matchers return no value instead of throwing, so callers
 * can try them in turn.
 */
#include <algorithm>
#include <array>

#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

namespace {

// Copies the text, so a result does not depend on the buffer that was matched.
std::optional<std::u32string> owned(std::optional<std::u32string_view> text) {
  if (!text) return std::nullopt;
  return std::u32string(*text);
}

}  // namespace

bool Engine::is_amendment_directive(std::u32string_view text) const {
  return patterns_.amendment_item->match(text) && patterns_.amendment_directive_lead->match(text);
}

// Keeps the order of the text and any duplicates, as amendment_target picks by position. Group 1
// is dereferenced unchecked, so the pattern must capture it in every match.
std::vector<std::u32string> Engine::target_articles(std::u32string_view text) const {
  std::vector<std::u32string> articles;
  for (const text::MatchSpans& match : patterns_.target_article->find_all(text)) {
    articles.emplace_back(*group_text(text, match, 1));
  }
  return articles;
}

// For an insert this is the part after the verb, where the new unit is named; otherwise, or if the
// verb's end is unknown, it is the whole text.
std::u32string_view Engine::naming_clause(std::u32string_view text, bool insert,
                                          std::optional<std::size_t> verb_end) const {
  if (!insert || !verb_end) return text;
  // substr throws if it starts past the end. With 20 characters and a verb end of 25 the start is
  // clamped to 20, which gives an empty clause.
  return text.substr(std::min(*verb_end, text.size()));
}

std::optional<std::u32string> Engine::amendment_target(std::u32string_view text, bool insert,
                                                       std::optional<std::size_t> verb_end) const {
  // An insert whose quantity phrase names a group inserts that group, not an article.
  if (insert && patterns_.group_insert_kind->match(naming_clause(text, insert, verb_end))) return std::nullopt;
  // Searches the whole text, not the clause. If it finds 5, 6 and 5A, an insert yields 5A and any
  // other operation yields 5.
  std::vector<std::u32string> articles = target_articles(text);
  if (articles.empty()) return std::nullopt;
  // A new article is named last; an insert into an existing article names only that one.
  return insert ? std::move(articles.back()) : std::move(articles.front());
}

// Unlike amendment_target, this lists every article, and for an insert only those after the verb,
// so the neighbours named before it are left out. The group subject is looked for in the full text
// whatever the operation.
DirectiveScope Engine::directive_scope(std::u32string_view text, bool insert,
                                       std::optional<std::size_t> verb_end) const {
  const std::u32string_view clause = naming_clause(text, insert, verb_end);
  const bool group_insert = insert && patterns_.group_insert_kind->match(clause);
  return DirectiveScope{
      .articles = target_articles(insert ? clause : text),
      .targets_group = group_insert || patterns_.directive_group_subject->match(text).has_value(),
  };
}

// Returns the citation from a line that introduces a list of amendments. A second colon anywhere
// rejects the line, so "a: b:" fails although it ends in one.
std::optional<std::u32string> Engine::match_amendment_container(std::u32string_view text) const {
  const std::u32string_view stripped = rstrip(text);
  // The single final colon is checked before any pattern runs: most lines fail here.
  if (std::count(text.begin(), text.end(), U':') != 1 || !stripped.ends_with(U':')) return std::nullopt;
  // A numbered directive can end in a colon too, so it is ruled out before the container patterns
  // run.
  if (is_amendment_directive(stripped)) return std::nullopt;
  if (!patterns_.amendment_container_lead->search(stripped) || !patterns_.amendment_container_tail->search(stripped)) {
    return std::nullopt;
  }
  const auto citation = patterns_.amendment_container_citation->search(stripped);
  if (!citation) return std::nullopt;
  return owned(group_text(stripped, *citation, 0));
}

// The first pattern that matches decides the level, so their order matters if a line could fit
// two. Chapter and part numbers go through a numeral parser, while paragraph and subparagraph
// numbers are copied as written.
std::optional<GroupHeader> Engine::match_amendment_group_header(std::u32string_view text) const {
  if (const auto match = patterns_.chapter->match(text)) {
    return GroupHeader{GroupLevel::kChapter, num_to_str(parse_roman_numeral(*group_text(text, *match, 1))),
                       resolve_inline_title(group_text(text, *match, 2))};
  }
  if (const auto match = patterns_.part->match(text)) {
    return GroupHeader{GroupLevel::kPart,
                       num_to_str(parse_indonesian_part_number(words_, *group_text(text, *match, groups_.part_number))),
                       resolve_inline_title(group_text(text, *match, groups_.part_title))};
  }
  if (const auto match = patterns_.paragraph->match(text)) {
    return GroupHeader{GroupLevel::kParagraph, owned(group_text(text, *match, 1)),
                       resolve_inline_title(group_text(text, *match, 2))};
  }
  if (const auto match = patterns_.subparagraph->match(text)) {
    return GroupHeader{GroupLevel::kSubparagraph, owned(group_text(text, *match, 1)),
                       resolve_inline_title(group_text(text, *match, 2))};
  }
  return std::nullopt;
}

// Expects at most one argument to be set, and otherwise the first one tested wins. With none set
// the result is a paragraph with a null number, so callers must check the number before they trust
// the level.
GroupReference Engine::parse_group_reference(std::optional<std::u32string_view> chapter,
                                             std::optional<std::u32string_view> part,
                                             std::optional<std::u32string_view> subparagraph,
                                             std::optional<std::u32string_view> paragraph) const {
  if (chapter) return {GroupLevel::kChapter, num_to_str(parse_roman_numeral(*chapter))};
  if (part) return {GroupLevel::kPart, num_to_str(parse_indonesian_part_number(words_, *part))};
  if (subparagraph) return {GroupLevel::kSubparagraph, owned(subparagraph)};
  return {GroupLevel::kParagraph, owned(paragraph)};
}

// Capture positions come from the caller, so the same code serves patterns that number their
// groups differently.
GroupReference Engine::group_reference_of(const ReferenceGroups& groups, std::u32string_view text,
                                          const text::MatchSpans& match) const {
  return parse_group_reference(group_text(text, match, groups.chapter), group_text(text, match, groups.part),
                               group_text(text, match, groups.subparagraph),
                               group_text(text, match, groups.paragraph));
}

std::optional<GroupTarget> Engine::extract_amendment_group_subject(std::u32string_view text) const {
  auto subject = patterns_.amendment_group_subject->match(text);
  // The positions must belong to the pattern that matched, so the fallback below switches both
  // together.
  const ReferenceGroups* groups = &subject_groups_;
  if (!subject) {
    subject = patterns_.amendment_group_subject_unnumbered->match(text);
    groups = &unnumbered_subject_groups_;
  }
  if (!subject) return std::nullopt;
  GroupReference target = group_reference_of(*groups, text, *subject);
  if (!target.number) return std::nullopt;

  // The first usable locative of each enclosing level names that level's unit.
  std::array<std::optional<std::u32string>, 3> parents;
  // Starting after the subject keeps the subject itself from being read as one of its own
  // enclosing units.
  const auto subject_end = static_cast<std::size_t>((*subject)[0].second);
  for (const text::MatchSpans& locative :
       patterns_.amendment_group_locative->find_all(text, text::Window{.pos = subject_end})) {
    GroupReference enclosing = group_reference_of(locative_groups_, text, locative);
    const auto depth = static_cast<std::size_t>(enclosing.level);
    // The level test stands before parents[depth], so only levels above the target index the three
    // slots. For a paragraph target followed by chapters 2 and 3, chapter 2 fills its slot and
    // chapter 3 is skipped. A locative at the target's level or below is ignored.
    if (!enclosing.number || enclosing.level >= target.level || parents[depth]) continue;
    parents[depth] = std::move(enclosing.number);
  }
  return GroupTarget{target.level, std::move(*target.number), std::move(parents[0]), std::move(parents[1]),
                     std::move(parents[2])};
}

}  // namespace kavo::regulation
