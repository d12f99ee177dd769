#include "kavo/regulation/patterns.hpp"

#include <stdexcept>

#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

struct Entry {
  std::string_view name;
  Patterns::Ptr Patterns::*member;
};

constexpr Entry kEntries[] = {
    {"PAGE_NUMBER_BOILERPLATE_RE", &Patterns::page_number_boilerplate},
    {"PRESIDENTIAL_MASTHEAD_BOILERPLATE_RE", &Patterns::presidential_masthead_boilerplate},
    {"SCANNER_WATERMARK_BOILERPLATE_RE", &Patterns::scanner_watermark_boilerplate},
    {"SK_NUMBER_BOILERPLATE_RE", &Patterns::sk_number_boilerplate},
    {"NEXT_PAGE_PREVIEW_BOILERPLATE_RE", &Patterns::next_page_preview_boilerplate},
    {"LEADING_PAGE_NUMBER_RE", &Patterns::leading_page_number},
    {"PAGE_SK_STAMP_RE", &Patterns::page_sk_stamp},
    {"IMAGE_PLACEHOLDER_ELEMENT_RE", &Patterns::image_placeholder_element},
    {"PAGE_FURNITURE_EXCLUDED_RE", &Patterns::page_furniture_excluded},
    {"PAGE_FURNITURE_DIGIT_RUN_RE", &Patterns::page_furniture_digit_run},
    {"ARTICLE_HEADER_RE", &Patterns::article_header},
    {"ARTICLE_HEADER_LEAD_RE", &Patterns::article_header_lead},
    {"ARTICLE_HEADER_PREFIX_RE", &Patterns::article_header_prefix},
    {"ARTICLE_SPLIT_RE", &Patterns::article_split},
    {"ARTICLE_ROMAN_RE", &Patterns::article_roman},
    {"ARTICLE_STRUCTURAL_TRAILING_RE", &Patterns::article_structural_trailing},
    {"ENACTMENT_START_RE", &Patterns::enactment_start},
    {"GAZETTE_HEADER_START_RE", &Patterns::gazette_header_start},
    {"EXPLANATION_RE", &Patterns::explanation},
    {"EXPLANATION_AMENDMENT_ITEM_RE", &Patterns::explanation_amendment_item},
    {"EXPLANATION_NUMBER_RE", &Patterns::explanation_number},
    {"EXPLANATION_NUMBER_PREFIX_RE", &Patterns::explanation_number_prefix},
    {"ANNEX_HEADING_RE", &Patterns::annex_heading},
    {"ANNEX_REFERENCE_HEADING_RE", &Patterns::annex_reference_heading},
    {"ANNEX_BARE_HEADING_LINE_RE", &Patterns::annex_bare_heading_line},
    {"ANNEX_SALINAN_ONLY_RE", &Patterns::annex_salinan_only},
    {"ANNEX_LOOSE_HEADING_RE", &Patterns::annex_loose_heading},
    {"OFFICIAL_MEMORANDUM_POINT_HEADER_RE", &Patterns::official_memorandum_point_header},
    {"OFFICIAL_MEMORANDUM_INLINE_SUB_POINT_SPLIT_RE", &Patterns::official_memorandum_inline_sub_point_split},
    {"OFFICIAL_MEMORANDUM_CLOSING_RE", &Patterns::official_memorandum_closing},
    {"DECISION_CLAUSE_HEADER_RE", &Patterns::decision_clause_header},
    {"INSTRUCTION_HEADER_RE", &Patterns::instruction_header},
    {"DISTRIBUTION_LIST_RE", &Patterns::distribution_list},
    {"PREAMBLE_LIST_RE", &Patterns::preamble_list},
    {"AMENDMENT_ITEM_RE", &Patterns::amendment_item},
    {"AMENDMENT_DIRECTIVE_LEAD_RE", &Patterns::amendment_directive_lead},
    {"AMENDMENT_OPERATION_RE", &Patterns::amendment_operation},
    {"TETAP_ONLY_ITEM_RE", &Patterns::tetap_only_item},
    {"TARGET_ARTICLE_RE", &Patterns::target_article},
    {"GROUP_INSERT_KIND_RE", &Patterns::group_insert_kind},
    {"DIRECTIVE_GROUP_SUBJECT_RE", &Patterns::directive_group_subject},
    {"AMENDMENT_CONTAINER_LEAD_RE", &Patterns::amendment_container_lead},
    {"AMENDMENT_CONTAINER_CITATION_RE", &Patterns::amendment_container_citation},
    {"AMENDMENT_CONTAINER_TAIL_RE", &Patterns::amendment_container_tail},
    {"CHAPTER_RE", &Patterns::chapter},
    {"PART_RE", &Patterns::part},
    {"PARAGRAPH_RE", &Patterns::paragraph},
    {"SUBPARAGRAPH_RE", &Patterns::subparagraph},
    {"AMENDMENT_GROUP_SUBJECT_RE", &Patterns::amendment_group_subject},
    {"AMENDMENT_GROUP_SUBJECT_UNNUMBERED_RE", &Patterns::amendment_group_subject_unnumbered},
    {"AMENDMENT_GROUP_LOCATIVE_RE", &Patterns::amendment_group_locative},
};

}  // namespace

Patterns::Patterns(const PatternSources& sources) {
  for (const Entry& entry : kEntries) {
    const auto found = sources.find(entry.name);
    if (found == sources.end()) {
      throw std::invalid_argument("the regulation engine needs the pattern " + std::string(entry.name) +
                                  "; pass its source and flags from the regulation vocabulary");
    }
    this->*entry.member = std::make_unique<const text::Pattern>(found->second.source, found->second.flags);
  }
}

std::vector<std::string_view> Patterns::names() {
  std::vector<std::string_view> names;
  for (const Entry& entry : kEntries) names.push_back(entry.name);
  return names;
}

std::size_t group_index(const text::Pattern& pattern, std::u32string_view name) {
  for (const auto& [group_name, index] : pattern.group_names()) {
    if (group_name == name) return index;
  }
  throw std::invalid_argument("the pattern " + text::to_utf8(pattern.pattern()) + " has no group named " +
                              text::to_utf8(name));
}

}  // namespace kavo::regulation
