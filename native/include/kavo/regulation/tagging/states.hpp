#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kavo/regulation/engine.hpp"

// The mutable state one tagging walk threads through its classifiers, and the
// transitions several classifiers share.
namespace kavo::regulation::tagging {

using Text = std::u32string;
using OptionalText = std::optional<std::u32string>;

enum class Operation : std::uint8_t { kUpdate, kInsert, kDelete };

struct HierarchyContext {
  OptionalText chapter_number, chapter_title;
  std::vector<Text> chapter_title_parts;
  OptionalText part_number, part_title;
  std::vector<Text> part_title_parts;
  OptionalText paragraph_number, paragraph_title;
  std::vector<Text> paragraph_title_parts;
  OptionalText subparagraph_number, subparagraph_title;
  std::vector<Text> subparagraph_title_parts;
  OptionalText article_number;
  bool collecting_chapter_title = false;
  bool collecting_part_title = false;
  bool collecting_paragraph_title = false;
  bool collecting_subparagraph_title = false;
  bool operator==(const HierarchyContext&) const = default;
};

struct AmendmentState {
  OptionalText container_article;
  std::set<Text> host_articles;
  OptionalText document_amends_regulation;
  std::map<Text, OptionalText> container_regulations;
  std::map<Text, std::set<Text>> container_targets;
  bool reached_first_roman = false;
  // A law numbered in Roman whose "Pasal I" quotes the articles of the law it enacts: they read under it,
  // as an amending law's amended articles do.
  bool roman_quotes_articles = false;
  // The container opened at a Roman article's place ("Pasal I", or the "Pasal 1." the choice read as I):
  // no amending-article reading of the text after it closes it.
  bool container_at_roman = false;
  std::optional<std::int64_t> amendment_item_number;
  std::optional<Operation> amendment_operation;
  OptionalText amendment_target;
  bool skipping_tetap = false;
  std::optional<GroupLevel> group_level;
  OptionalText group_number, group_title, group_parent_chapter_number, group_parent_part_number,
      group_parent_paragraph_number;
  std::vector<Text> group_title_parts;
  bool collecting_group_title = false;
  // The next text carries the rest of the directive just read.
  bool directive_continues = false;
  bool operator==(const AmendmentState&) const = default;
};

struct ExplanationState {
  bool reached_explanation = false;
  bool in_pasal_demi_pasal = false;
  OptionalText article_number;
  OptionalText amendment_host_article;
  bool after_item_marker = false;
  std::optional<std::int64_t> amendment_item_number;
  OptionalText amendment_target;
  bool amendment_item_inline_body = false;
  bool in_nested_angka = false;
  std::set<std::int64_t> nested_angka_seen;
  bool operator==(const ExplanationState&) const = default;
};

struct PointState {
  bool seen_title = false;
  OptionalText point_number;
  bool operator==(const PointState&) const = default;
};

struct DecisionState {
  bool seen_declaration = false;
  OptionalText clause_number;
  bool operator==(const DecisionState&) const = default;
};

struct InstructionState {
  bool seen_declaration = false;
  OptionalText instruction_number;
  bool operator==(const InstructionState&) const = default;
};

struct AnnexState {
  bool reached = false;
  bool is_header = false;
  OptionalText number;
  bool operator==(const AnnexState&) const = default;
};

// The Arabic host article an element of an omnibus law belongs to.
struct AmendingArticle {
  Text host_article;
  OptionalText regulation_id;
  bool operator==(const AmendingArticle&) const = default;
};

void stop_title_collection(HierarchyContext& hier);
bool is_collecting_title(const HierarchyContext& hier);
void reset_subparagraph(HierarchyContext& hier);
void reset_paragraph(HierarchyContext& hier);
// The quoted group heading an amendment item names, and its title collection.
void clear_quoted_group(AmendmentState& amendment);
void clear_amendment_item_context(AmendmentState& amendment);
void start_nested_angka(ExplanationState& explanation, std::int64_t item_number);
void record_nested_angka(ExplanationState& explanation, std::int64_t item_number);
void clear_nested_angka(ExplanationState& explanation);
bool is_in_amendment_container(const AmendmentState& amendment);
bool is_in_arabic_container(const AmendmentState& amendment);
// Takes its values by copy: callers may pass fields of the state itself.
void open_amendment_container(AmendmentState& amendment, OptionalText article_number, OptionalText regulation_id);
void close_amendment_container(AmendmentState& amendment);

}  // namespace kavo::regulation::tagging
