/*
 * Holds the tag tables that the chunking walks share. The three predicates sort tags into
 * families, and the groupers use them to decide which walk owns an element and when a walk ends. A
 * tag missing from a switch falls to its default and counts as outside that family.
 */
#include "kavo/regulation/chunking/elements.hpp"

namespace kavo::regulation::chunking {

// The views point at string literals, so they stay valid after the returned vector is gone.
std::vector<std::string_view> tag_member_names() {
  return {"",
          "FRONT_MATTER",
          "BODY",
          "ARTICLE_HEADER",
          "CHAPTER_HEADER",
          "CHAPTER_TITLE",
          "PART_HEADER",
          "PART_TITLE",
          "PARAGRAPH_HEADER",
          "PARAGRAPH_TITLE",
          "SUBPARAGRAPH_HEADER",
          "SUBPARAGRAPH_TITLE",
          "AMENDMENT_ITEM_DIRECTIVE",
          "AMENDMENT_ITEM_SKIPPED",
          "AMENDMENT_TARGET_ARTICLE_HEADER",
          "AMENDMENT_GROUP_HEADER",
          "AMENDMENT_GROUP_TITLE",
          "EXPLANATION",
          "EXPLANATION_ARTICLE_HEADER",
          "EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER",
          "EXPLANATION_AMENDMENT_ITEM",
          "EXPLANATION_BODY",
          "ENACTMENT_TAIL",
          "ANNEX_HEADER",
          "ANNEX",
          "UNKNOWN"};
}

// The article walk ends at the first of these tags, so later elements never reach an article
// group, whatever their tag.
bool is_stop_tag(Tag tag) noexcept {
  switch (tag) {
    case Tag::kExplanation:
    case Tag::kExplanationArticleHeader:
    case Tag::kExplanationAmendmentTargetArticleHeader:
    case Tag::kExplanationAmendmentItem:
    case Tag::kExplanationBody:
    case Tag::kEnactmentTail:
    case Tag::kAnnexHeader:
    case Tag::kAnnex:
      return true;
    default:
      return false;
  }
}

// The article walk holds these headings back and puts them in front of the next article, instead
// of closing the previous one with them.
bool is_structural_header_tag(Tag tag) noexcept {
  switch (tag) {
    case Tag::kChapterHeader:
    case Tag::kChapterTitle:
    case Tag::kPartHeader:
    case Tag::kPartTitle:
    case Tag::kParagraphHeader:
    case Tag::kParagraphTitle:
    case Tag::kSubparagraphHeader:
    case Tag::kSubparagraphTitle:
      return true;
    default:
      return false;
  }
}

// Each tag here is also a stop tag. Keep it so, or the article walk and the explanation walk would
// both group the same element.
bool is_explanation_tag(Tag tag) noexcept {
  switch (tag) {
    case Tag::kExplanation:
    case Tag::kExplanationArticleHeader:
    case Tag::kExplanationAmendmentTargetArticleHeader:
    case Tag::kExplanationAmendmentItem:
    case Tag::kExplanationBody:
      return true;
    default:
      return false;
  }
}

}  // namespace kavo::regulation::chunking
