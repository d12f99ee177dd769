/*
 * Tags the elements of circulars, decisions and instructions, returning the tag together with
 * whether the closing part has been reached. The classifiers share one order: annex first, then
 * the title or declaration, an already open closing part, numbered headers, the start of the
 * closing part, and last body or front matter. Decisions and instructions run through one
 * ordinal-list routine and differ only in the OrdinalList they hand it. The title or declaration
 * flag and the current number live in the caller's state, so elements must come in document order.
 */
#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::tagging {

std::pair<Structure, bool> Tagger::classify_official_memorandum_element(std::u32string_view text, PointState& point,
                                                                        bool reached_enactment_tail,
                                                                        const AnnexState& annex,
                                                                        const OptionalText& run_point) const {
  // An annex outranks everything and passes the closing flag through unchanged.
  if (annex.reached) return {annex.is_header ? Structure::kAnnexHeader : Structure::kAnnex, reached_enactment_tail};
  if (!point.seen_title && memorandum_title_->match(text)) point.seen_title = true;
  if (reached_enactment_tail) return {Structure::kEnactmentTail, true};
  // A run of consecutive point numbers is the circular's structure whether or not its title was read whole.
  if (run_point) {
    // Taken as given, with neither the title nor a higher number required, unlike the marker test
    // below.
    point.point_number = run_point;
    return {Structure::kPointHeader, false};
  }
  if (point.seen_title) {
    if (const auto marker = base_.official_memorandum_point_header->match(text)) {
      const std::int64_t candidate = decimal_value(*group_text(text, *marker, 1));
      // Only a rising number opens a point. After point 3, "2" is left to the later tests while
      // "5" is accepted despite the gap; the comparison is numeric, so 10 follows 9.
      if (!point.point_number || candidate > decimal_value(*point.point_number)) {
        point.point_number = to_decimal_text(candidate);
        return {Structure::kPointHeader, false};
      }
    }
  }
  // A sub-point shares the point's tag but leaves the point number alone, so the next point is
  // still compared with its parent.
  if (point.point_number && memorandum_sub_point_header_->match(text)) return {Structure::kPointHeader, false};
  // Tested after the headers, so a line that opens a point cannot start the closing part.
  if (engine_.is_enactment_tail_start(text) || memorandum_closing_->match(text)) {
    return {Structure::kEnactmentTail, true};
  }
  return {point.point_number ? Structure::kBody : Structure::kFrontMatter, false};
}

OptionalText Tagger::ordinal_header_number(const text::Pattern& pattern, std::size_t group,
                                           std::u32string_view text) const {
  const auto match = engine_.match_ordinal_header(pattern, group, text);
  if (!match) return std::nullopt;
  return num_to_str(parse_indonesian_part_number(engine_.number_words(), *group_text(text, *match, group)));
}

// Writes through seen_declaration and number, which are fields of the caller's state. Unlike the
// circular's points, headers need not rise: a repeated or lower ordinal also replaces the number.
std::pair<Structure, bool> Tagger::classify_ordinal_list_element(const OrdinalList& list, std::u32string_view text,
                                                                bool& seen_declaration, OptionalText& number,
                                                                bool reached_enactment_tail,
                                                                const AnnexState& annex) const {
  if (annex.reached) return {annex.is_header ? Structure::kAnnexHeader : Structure::kAnnex, reached_enactment_tail};
  // The flag stays set once raised, and it is read again below, so a line that holds the
  // declaration can itself be a header.
  if (!seen_declaration && list.declared(text)) seen_declaration = true;
  if (reached_enactment_tail) return {Structure::kEnactmentTail, true};
  if (seen_declaration) {
    if (auto header_number = ordinal_header_number(list.header, list.group, text)) {
      number = std::move(header_number);
      return {list.header_tag, false};
    }
  }
  if (engine_.is_enactment_tail_start(text)) return {Structure::kEnactmentTail, true};
  // The number decides, not the declaration: lines between the declaration and the first header
  // are still front matter.
  return {number ? Structure::kBody : Structure::kFrontMatter, false};
}

std::pair<Structure, bool> Tagger::classify_decision_element(std::u32string_view text, DecisionState& decision,
                                                             bool reached_enactment_tail,
                                                             const AnnexState& annex) const {
  // The declaration is tried with match, not search, so the words further along a line do not open
  // the clauses.
  const OrdinalList list{*base_.decision_clause_header, clause_number_group_, Structure::kDecisionClauseHeader,
                         [this](std::u32string_view line) { return decision_declaration_->match(line).has_value(); }};
  return classify_ordinal_list_element(list, text, decision.seen_declaration, decision.clause_number,
                                       reached_enactment_tail, annex);
}

std::pair<Structure, bool> Tagger::classify_instruction_element(std::u32string_view text,
                                                                InstructionState& instruction,
                                                                bool reached_enactment_tail,
                                                                const AnnexState& annex) const {
  // The declaration may end a longer preamble line.
  const OrdinalList list{*base_.instruction_header, instruction_number_group_, Structure::kInstructionHeader,
                         [this](std::u32string_view line) { return instruction_declaration_->search(line).has_value(); }};
  return classify_ordinal_list_element(list, text, instruction.seen_declaration, instruction.instruction_number,
                                       reached_enactment_tail, annex);
}

}  // namespace kavo::regulation::tagging
