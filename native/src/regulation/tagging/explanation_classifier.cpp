/*
 * Tags the texts of an elucidation one at a time, keeping what it has learned in ExplanationState,
 * so texts must arrive in document order. Until the phrase that opens the article-by-article part
 * appears, a text is general explanation; after it, control goes to the amendment path, the
 * omnibus path or plain article headings. Both amending paths share the number tests, which decide
 * whether a number opens a new item or belongs to a list inside the article the item targets.
 * Those tests also write to the state, so their order matters.
 */
#include <algorithm>

#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::tagging {

namespace {

// Guards decimal_value in resumes_host_articles: empty text, a letter suffix as in "12A" and a
// Roman numeral all fail here.
bool is_decimal(std::u32string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

// An item's article numeral in capitals, a scan's "l" for an I read as one ("Pasal lI Angka 2" is article II's).
Text item_article_numeral(std::u32string_view numeral) {
  if (const auto value = parse_scanned_roman_numeral(numeral)) return roman_numeral_text(*value);
  // A numeral that cannot be parsed is kept, only capitalised, so the item still gets a host
  // article.
  return to_upper(numeral);
}

}  // namespace

Structure Tagger::classify_explanation_body_or_section(const ExplanationState& explanation) {
  return explanation.article_number ? Structure::kExplanationBody : Structure::kExplanation;
}

Structure Tagger::classify_explanation_element(std::u32string_view text, ExplanationState& explanation,
                                               bool is_amendment, FollowingTexts following,
                                               const std::map<Text, OptionalText>& amending_regulations_by_host,
                                               const std::set<Text>& host_articles,
                                               const std::map<Text, std::set<Text>>& amended_articles_by_host,
                                               bool cited_article, bool chosen_roman) const {
  // The flag describes one element only, so it is dropped before any branch can return.
  explanation.amendment_item_inline_body = false;
  // Tested before the state flag, so a repeat of the phrase starts the part over with no article,
  // host or nested run left from before.
  if (pasal_demi_pasal_->search(text)) {
    explanation.in_pasal_demi_pasal = true;
    explanation.article_number.reset();
    explanation.amendment_host_article.reset();
    clear_nested_angka(explanation);
    return Structure::kExplanation;
  }
  if (!explanation.in_pasal_demi_pasal) return Structure::kExplanation;
  // Tested before the omnibus map, so an amending regulation takes this path even when the map has
  // entries.
  if (is_amendment) return classify_amendment_explanation_element(text, explanation, following);
  if (!amending_regulations_by_host.empty()) {
    return classify_omnibus_explanation_element(text, explanation, amending_regulations_by_host, host_articles,
                                                amended_articles_by_host, following);
  }
  // The elucidation of a law whose articles are numbered in Roman explains them by their numerals.
  if (OptionalText roman = chosen_roman ? roman_heading_numeral(text, explanation.article_number) : std::nullopt) {
    explanation.article_number = std::move(roman);
    return Structure::kExplanationArticleHeader;
  }
  // A heading the article choice refused ("... sesuai dengan" / "Pasal 4 Undang-Undang Dasar ...") is a citation.
  if (auto article = cited_article ? std::nullopt : engine_.match_explanation_article(text);
      article && !article->empty()) {
    explanation.article_number = std::move(article);
    return Structure::kExplanationArticleHeader;
  }
  return classify_explanation_body_or_section(explanation);
}

// The first form that fits wins: an item with its article numeral, a bare number, a number with
// text after it, a Roman heading, an article heading, and otherwise body. The item form sets host
// and number together: "Pasal lI Angka 2" gives host article "II" and item 2, with the target
// still unknown.
Structure Tagger::classify_amendment_explanation_element(std::u32string_view text, ExplanationState& explanation,
                                                         FollowingTexts following) const {
  if (const auto item = base_.explanation_amendment_item->match(text)) {
    explanation.amendment_host_article = item_article_numeral(*group_text(text, *item, 1));
    explanation.article_number = explanation.amendment_host_article;
    explanation.amendment_item_number = decimal_value(*group_text(text, *item, 2));
    explanation.amendment_target.reset();
    clear_nested_angka(explanation);
    return Structure::kExplanationAmendmentItem;
  }
  if (const auto bare = base_.explanation_number->match(text)) {
    return classify_bare_explanation_number(decimal_value(*group_text(text, *bare, 1)), explanation, following);
  }
  if (const auto fused = base_.explanation_number_prefix->match(text)) {
    const std::u32string_view rest = *group_text(text, *fused, 2);
    const std::int64_t number = decimal_value(*group_text(text, *fused, 1));
    // A nested number falls through to the heading tests below and, if none fits, is tagged as
    // body; the call has already noted it in the run.
    if (!is_nested_number_in_resolved_target(explanation, rest, number)) {
      // An item met before any Roman article is taken to belong to article I.
      if (!explanation.amendment_host_article) explanation.amendment_host_article = Text(U"I");
      explanation.article_number = explanation.amendment_host_article;
      explanation.amendment_item_number = number;
      // Stays empty when the rest of the line names no article; numbers are then not read as
      // nested until a later heading supplies the target.
      explanation.amendment_target = engine_.match_explanation_article(rest);
      explanation.amendment_item_inline_body = true;
      clear_nested_angka(explanation);
      return Structure::kExplanationAmendmentItem;
    }
  }
  if (const OptionalText roman = roman_heading_numeral(text, explanation.article_number)) {
    return classify_roman_article_in_explanation(to_upper(*roman), explanation);
  }
  // The item number stays as it is, because the nested test compares later numbers with it once
  // this target is set.
  if (auto number = engine_.article_header_number(text)) {
    explanation.amendment_target = std::move(number);
    clear_nested_angka(explanation);
    return Structure::kExplanationAmendmentTargetArticleHeader;
  }
  return classify_explanation_body_or_section(explanation);
}

Structure Tagger::classify_roman_article_in_explanation(const Text& roman, ExplanationState& explanation) {
  // A repeat of the current host's heading is body, so the open item and its target survive it.
  if (explanation.amendment_host_article == roman) return Structure::kExplanationBody;
  explanation.amendment_host_article = roman;
  explanation.article_number = roman;
  explanation.amendment_item_number.reset();
  explanation.amendment_target.reset();
  clear_nested_angka(explanation);
  return Structure::kExplanationAmendmentItem;
}

// The nested test comes first, then the catchword test; a number that passes neither opens an
// item. Only the first following text serves the nested test, and with none the number cannot be
// nested.
Structure Tagger::classify_bare_explanation_number(std::int64_t item_number, ExplanationState& explanation,
                                                   FollowingTexts following) const {
  std::optional<std::u32string_view> next;
  if (!following.empty()) next = following.front();
  if (is_nested_number_in_resolved_target(explanation, next, item_number)) {
    return classify_explanation_body_or_section(explanation);
  }
  if (is_explanation_angka_catchword(item_number, following)) return classify_explanation_body_or_section(explanation);
  if (!explanation.amendment_host_article) explanation.amendment_host_article = Text(U"I");
  explanation.article_number = explanation.amendment_host_article;
  explanation.amendment_item_number = item_number;
  explanation.amendment_target.reset();
  clear_nested_angka(explanation);
  return Structure::kExplanationAmendmentItem;
}

// Changes the state when it answers true, so it should run once per number. Without a resolved
// target or a following text nothing counts as nested.
bool Tagger::is_nested_number_in_resolved_target(ExplanationState& explanation,
                                                 std::optional<std::u32string_view> following_text,
                                                 std::int64_t item_number) const {
  if (!explanation.amendment_target || !following_text) return false;
  // Items count upwards, so a number not above the current one belongs to a list inside the
  // target. In item 5, "1" starts the run {1}, and "2" is also below 5, so the run starts again as
  // {2}.
  if (explanation.amendment_item_number && item_number <= *explanation.amendment_item_number) {
    start_nested_angka(explanation, item_number);
    return true;
  }
  if (explanation.in_nested_angka && continues_nested_number_run(explanation, *following_text, item_number)) {
    record_nested_angka(explanation, item_number);
    return true;
  }
  return false;
}

bool Tagger::continues_nested_number_run(const ExplanationState& explanation, std::u32string_view following_text,
                                         std::int64_t item_number) const {
  const std::set<std::int64_t>& seen = explanation.nested_angka_seen;
  // A number already in the run cannot continue it, so the caller is free to read it as an item.
  if (seen.contains(item_number)) return false;
  const std::optional<std::int64_t> current = explanation.amendment_item_number;
  // The next item's number ends the run unless the run itself has just reached it. In item 5 with
  // run {3}, 6 is 5 + 1 but not 3 + 1, so it is no continuation; with run {5} it is both, and the
  // following text decides.
  if (current && !seen.empty() && item_number == *current + 1 && item_number != *seen.rbegin() + 1) return false;
  const std::u32string_view stripped = strip(following_text);
  // Another number straight after suggests a list still running, so this outranks the boundary
  // test.
  if (base_.explanation_number->match(stripped) || base_.explanation_number_prefix->match(stripped)) return true;
  return !engine_.is_amendment_explanation_item_boundary(following_text);
}

// Looks past page chrome for the first "angka" line: the number is a catchword if that line
// repeats it. Any other text in between, or no such line at all, means it is not.
bool Tagger::is_explanation_angka_catchword(std::int64_t item_number, FollowingTexts following) const {
  for (const Text& text : following) {
    if (const auto number = engine_.explanation_angka_number(text)) return *number == item_number;
    if (!engine_.is_explanation_page_chrome(text)) return false;
  }
  return false;
}

// Decides whether an article heading inside an amending article returns to the omnibus law's own
// articles instead of naming an amended one. A heading right after a bare item number, or a number
// among the host's amended articles, stays a target.
bool Tagger::resumes_host_articles(const Text& article_number, const OptionalText& host_article,
                                   const std::set<Text>& host_articles, const std::set<Text>& amended_targets,
                                   bool after_item_marker) {
  if (after_item_marker || !host_article || amended_targets.contains(article_number) ||
      !host_articles.contains(article_number)) {
    return false;
  }
  if (!is_decimal(article_number) || !is_decimal(*host_article)) return false;
  // Compared as numbers, since as text "10" would sort before "9". With host 9, article 10 can
  // resume the law's own articles, while 8 is read as a target.
  return decimal_value(article_number) > decimal_value(*host_article);
}

// Numbers count as items only while an amending article is open; elsewhere they go on to the
// heading test and then to body or section.
Structure Tagger::classify_omnibus_explanation_element(
    std::u32string_view text, ExplanationState& explanation,
    const std::map<Text, OptionalText>& amending_regulations_by_host, const std::set<Text>& host_articles,
    const std::map<Text, std::set<Text>>& amended_articles_by_host, FollowingTexts following) const {
  const bool in_amending_article = explanation.amendment_host_article.has_value();
  const bool after_item_marker = explanation.after_item_marker;
  // Read and cleared at once, so the marker affects only the element directly after it.
  explanation.after_item_marker = false;
  if (in_amending_article) {
    if (const auto bare = base_.explanation_number->match(text)) {
      const Structure result =
          classify_bare_explanation_number(decimal_value(*group_text(text, *bare, 1)), explanation, following);
      // Set only when the bare number really opened an item; a nested number or a catchword leaves
      // it false.
      explanation.after_item_marker = result == Structure::kExplanationAmendmentItem;
      return result;
    }
    if (const auto fused = base_.explanation_number_prefix->match(text)) {
      const std::u32string_view rest = *group_text(text, *fused, 2);
      const std::int64_t number = decimal_value(*group_text(text, *fused, 1));
      if (!is_nested_number_in_resolved_target(explanation, rest, number)) {
        explanation.amendment_item_number = number;
        explanation.amendment_target = engine_.match_explanation_article(rest);
        explanation.amendment_item_inline_body = true;
        clear_nested_angka(explanation);
        return Structure::kExplanationAmendmentItem;
      }
    }
  }
  if (const auto found = engine_.article_header_number(text)) {
    const Text& number = *found;
    static const std::set<Text> kNone;
    const auto targets = amended_articles_by_host.find(explanation.amendment_host_article.value_or(Text()));
    const std::set<Text>& amended = targets == amended_articles_by_host.end() ? kNone : targets->second;
    // Outside an amending article a heading always opens one of the law's own articles. Inside one
    // it is a target unless resumes_host_articles accepts it.
    if (in_amending_article && !resumes_host_articles(number, explanation.amendment_host_article, host_articles,
                                                      amended, after_item_marker)) {
      clear_nested_angka(explanation);
      explanation.amendment_target = number;
      return Structure::kExplanationAmendmentTargetArticleHeader;
    }
    explanation.article_number = number;
    // Only an article known to amend another regulation becomes a host; any other closes the
    // amending context, so numbers below it are no longer read as items.
    if (amending_regulations_by_host.contains(number)) {
      explanation.amendment_host_article = number;
    } else {
      explanation.amendment_host_article.reset();
    }
    explanation.amendment_item_number.reset();
    explanation.amendment_target.reset();
    return Structure::kExplanationArticleHeader;
  }
  return classify_explanation_body_or_section(explanation);
}

}  // namespace kavo::regulation::tagging
