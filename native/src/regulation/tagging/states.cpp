/*
 * Resets and opens the parts of the tagging state that must change together, so that no field
 * outlives the level it belongs to. The resets cascade downwards: a paragraph takes its
 * subparagraph with it, and an amendment container takes its item, target and quoted group.
 */
#include "kavo/regulation/tagging/states.hpp"

#include <utility>

namespace kavo::regulation::tagging {

void stop_title_collection(HierarchyContext& hier) {
  hier.collecting_chapter_title = false;
  hier.collecting_part_title = false;
  hier.collecting_paragraph_title = false;
  hier.collecting_subparagraph_title = false;
}

bool is_collecting_title(const HierarchyContext& hier) {
  return hier.collecting_chapter_title || hier.collecting_part_title || hier.collecting_paragraph_title ||
         hier.collecting_subparagraph_title;
}

void reset_subparagraph(HierarchyContext& hier) {
  hier.subparagraph_number.reset();
  hier.subparagraph_title.reset();
  hier.subparagraph_title_parts.clear();
}

// A subparagraph belongs to its paragraph, so it goes too; otherwise a new paragraph would inherit
// the old one's subparagraph number.
void reset_paragraph(HierarchyContext& hier) {
  hier.paragraph_number.reset();
  hier.paragraph_title.reset();
  hier.paragraph_title_parts.clear();
  reset_subparagraph(hier);
}

void clear_quoted_group(AmendmentState& amendment) {
  amendment.collecting_group_title = false;
  amendment.group_level.reset();
  amendment.group_number.reset();
  amendment.group_title.reset();
  amendment.group_parent_chapter_number.reset();
  amendment.group_parent_part_number.reset();
  amendment.group_parent_paragraph_number.reset();
  amendment.group_title_parts.clear();
}

// Leaves the item number and the container in place; close_amendment_container clears those
// itself.
void clear_amendment_item_context(AmendmentState& amendment) {
  amendment.amendment_operation.reset();
  amendment.amendment_target.reset();
  clear_quoted_group(amendment);
}

// Replaces the set instead of adding to it, so numbers from an earlier run cannot count as
// duplicates in this one.
void start_nested_angka(ExplanationState& explanation, std::int64_t item_number) {
  explanation.in_nested_angka = true;
  explanation.nested_angka_seen = {item_number};
}

void record_nested_angka(ExplanationState& explanation, std::int64_t item_number) {
  explanation.nested_angka_seen.insert(item_number);
}

void clear_nested_angka(ExplanationState& explanation) {
  explanation.in_nested_angka = false;
  explanation.nested_angka_seen.clear();
}

bool is_in_amendment_container(const AmendmentState& amendment) { return amendment.container_article.has_value(); }

// Either sign of a Roman article rules it out, the flag or the numeral itself: "II" fails even
// with the flag unset.
bool is_in_arabic_container(const AmendmentState& amendment) {
  const OptionalText& article = amendment.container_article;
  return article.has_value() && !amendment.container_at_roman && !parse_roman_numeral(*article).has_value();
}

// Closing comes first because it would otherwise wipe the article just stored. Without an article
// number the container simply stays closed.
void open_amendment_container(AmendmentState& amendment, OptionalText article_number, OptionalText regulation_id) {
  close_amendment_container(amendment);
  amendment.container_article = article_number;
  if (article_number) amendment.container_regulations[*article_number] = std::move(regulation_id);
}

// The entries in container_regulations are kept, so a container's regulation can still be looked
// up after it closes.
void close_amendment_container(AmendmentState& amendment) {
  amendment.container_article.reset();
  amendment.container_at_roman = false;
  amendment.amendment_item_number.reset();
  amendment.skipping_tetap = false;
  clear_amendment_item_context(amendment);
}

}  // namespace kavo::regulation::tagging
