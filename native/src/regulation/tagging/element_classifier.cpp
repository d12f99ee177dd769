/*
 * Classifies the texts of an Indonesian regulation one by one, giving each a structure tag and
 * turning the accumulated state into a StructuralTags record. The Tagger methods are const: what
 * they learn goes into the hierarchy, amendment and explanation states the caller passes in, so
 * texts must arrive in document order. classify_element is the entry point; it tries annex,
 * explanation and closing block first, then headings, titles and amendment items, and falls back
 * to body or front matter. An amendment container, opened by a Roman or an Arabic article, decides
 * whether an article heading starts a new article or names a quoted one. build_structural_tags
 * only reads these states.
 */
#include <utility>

#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::tagging {

namespace {

// Copies a matched group out of the text it points into. The hierarchy outlives that text, which
// may be a local buffer of joined lines, so storing the bare view would leave it dangling. A group
// that did not take part stays empty.
OptionalText owned(std::optional<std::u32string_view> text) {
  if (!text) return std::nullopt;
  return Text(*text);
}

// The space depends on the title built so far, not on the position of the part, so an empty first
// part adds no leading space: "KETENTUAN" and "UMUM" give "KETENTUAN UMUM".
Text joined(const std::vector<Text>& parts) {
  Text title;
  for (const Text& part : parts) {
    if (!title.empty()) title += U' ';
    title += part;
  }
  return title;
}

// Tags after which classify_element puts the container's own article back as the current article.
// Body text and the closing block are left out, so they keep the article number they find.
bool is_quoted_payload(Structure structure) {
  return structure == Structure::kAmendmentItemDirective || structure == Structure::kAmendmentItemSkipped ||
         structure == Structure::kAmendmentGroupHeader || structure == Structure::kAmendmentGroupTitle;
}

}  // namespace

// classify_element asks this only outside an amendment container; inside one,
// classify_amendment_item_boundary looks for the closing formula itself. The formula alone is not
// enough, because front matter and quoted articles can hold it too, so each check below rules out
// one such place.
bool Tagger::opens_enactment_tail(std::u32string_view text, const AmendmentState& amendment, bool is_amendment,
                                  const Text* next_article) const {
  if (!engine_.is_enactment_tail_start(text)) return false;
  // The closing formula starts its sentence; "ditetapkan di dalam wilayah" goes on one.
  if (text.empty() || !is_upper(text.front())) return false;
  // In an amending law the closing block can only follow its Roman articles, so until
  // classify_article_header has recorded the first one the formula is taken as ordinary text.
  if (is_amendment && !amendment.reached_first_roman) return false;
  // An article that quotes the formula: the next article is still to come.
  if (next_article != nullptr && is_next_article_header(*next_article, amendment)) return false;
  // A gazette masthead above the first article is the front page's heading, not the closing block.
  const bool article_seen = !amendment.host_articles.empty() || amendment.reached_first_roman;
  return article_seen || !gazette_header_start_->match(text);
}

// The first test that accepts the text decides, so the order of the blocks is part of the result.
// The returned flag tells the caller whether the closing block has been reached; once it is passed
// back in as true, whatever is not annex or explanation is tagged as closing block.
std::pair<Structure, bool> Tagger::classify_element(std::u32string_view text, HierarchyContext& hierarchy,
                                                    AmendmentState& amendment, bool is_amendment,
                                                    ExplanationState& explanation, bool reached_enactment_tail,
                                                    const AnnexState& annex, FollowingTexts following,
                                                    const AmendingArticle* amending_article,
                                                    bool continues_citation, const Text* next_article,
                                                    bool cited_article, bool unchosen_article,
                                                    bool chosen_roman, bool first_in_arabic) const {
  // Must run before the container is consulted below: it opens or closes an Arabic article's
  // container for this very text.
  sync_amending_article_to_state(amendment, amending_article);
  // The flag holds for one text only. Reading and clearing it in one step, ahead of the early
  // returns, keeps it from reaching a later text that continues nothing.
  const bool continues_directive = std::exchange(amendment.directive_continues, false);
  if (annex.reached) return {annex.is_header ? Structure::kAnnexHeader : Structure::kAnnex, reached_enactment_tail};
  if (explanation.reached_explanation) {
    // A law whose Pasal I quotes the law it enacts is explained as an amending law is, by its Roman articles.
    const bool by_roman_articles = is_amendment || amendment.roman_quotes_articles;
    return {classify_explanation_element(text, explanation, by_roman_articles, following,
                                         amendment.container_regulations, amendment.host_articles,
                                         amendment.container_targets, cited_article || unchosen_article, chosen_roman),
            reached_enactment_tail};
  }
  if (reached_enactment_tail) return {Structure::kEnactmentTail, true};
  // Its group or article reference ("IV diubah" after "... pada BAB") opens nothing.
  if (continues_directive) return {Structure::kAmendmentItemDirective, reached_enactment_tail};
  // Inside a container, chapter and part headings and their titles belong to the quoted
  // regulation. Skipping the hierarchy steps there keeps them from overwriting this document's own
  // chapter and part.
  const bool in_amendment_item_body = is_in_amendment_container(amendment);
  if (!in_amendment_item_body) {
    if (const auto header = classify_hierarchy_header(text, hierarchy)) return {*header, reached_enactment_tail};
  }
  // A cited article is never a heading. One that was not chosen is refused only outside a
  // container, since inside it may still be a quoted target. Text that seems to continue a
  // citation is read as a heading after all when its number is the next one due.
  const bool read_as_citation = cited_article || (unchosen_article && !in_amendment_item_body) ||
                                (continues_citation && !is_next_article_header(text, amendment));
  if (const auto header = read_as_citation ? std::nullopt
                                           : classify_article_header(text, hierarchy, amendment, is_amendment,
                                                                     chosen_roman, first_in_arabic)) {
    return {*header, reached_enactment_tail};
  }
  if (!in_amendment_item_body) {
    if (const auto title = collect_section_title(text, hierarchy)) return {*title, reached_enactment_tail};
  }
  if (in_amendment_item_body) {
    const auto result = handle_amendment_item(text, amendment, following);
    // Directives, skipped items and group headings belong to the article holding them, so its
    // number becomes current again. A container is open here, as the branch requires.
    if (is_quoted_payload(result.first)) hierarchy.article_number = amendment.container_article;
    return result;
  }
  if (opens_enactment_tail(text, amendment, is_amendment, next_article)) return {Structure::kEnactmentTail, true};
  // Meaningful text that got this far was refused as a title, so it ends the wait for one. Text
  // that is not meaningful leaves the wait open, and a title may still follow it.
  if (!(is_collecting_title(hierarchy) && !is_meaningful_title(text))) stop_title_collection(hierarchy);
  // The article number alone separates the two: it is empty before the first article, and chapter,
  // part, paragraph and subparagraph headings clear it.
  return {hierarchy.article_number ? Structure::kBody : Structure::kFrontMatter, reached_enactment_tail};
}

// --- Hierarchy headers, titles and article headers ----------------------------

std::optional<Structure> Tagger::classify_hierarchy_header(std::u32string_view region,
                                                           HierarchyContext& hierarchy) const {
  // A layout region may hold a heading with its title over several lines: its lines read as one.
  Text buffer;
  const std::u32string_view text = lines_joined(region, buffer);
  // Starts the title of a new heading. An inline title is final and nothing is collected; without
  // one, the old parts are dropped and the following texts are gathered by collect_section_title.
  // Earlier collections are stopped first, because doing so after raising the flag would cancel
  // the new one.
  const auto open_title = [&hierarchy](OptionalText title, OptionalText& field, std::vector<Text>& parts,
                                       bool& collecting) {
    stop_title_collection(hierarchy);
    field = std::move(title);
    if (!field) {
      parts.clear();
      collecting = true;
    }
  };
  if (const auto match = base_.chapter->match(text)) {
    hierarchy.chapter_number = num_to_str(parse_roman_numeral(*group_text(text, *match, 1)));
    open_title(resolve_inline_title(group_text(text, *match, 2)), hierarchy.chapter_title,
               hierarchy.chapter_title_parts, hierarchy.collecting_chapter_title);
    // A heading clears the levels beneath it, or the first article of a new chapter would carry
    // the previous chapter's part. The part branch keeps the chapter and the paragraph branch
    // keeps both, by the same rule. The article number goes in each case.
    hierarchy.part_number.reset();
    hierarchy.part_title.reset();
    hierarchy.part_title_parts.clear();
    hierarchy.article_number.reset();
    reset_paragraph(hierarchy);
    return Structure::kChapterHeader;
  }
  if (const auto match = base_.part->match(text)) {
    const std::size_t number_group = group_index(*base_.part, U"part_number");
    const std::size_t title_group = group_index(*base_.part, U"title");
    hierarchy.part_number =
        num_to_str(parse_indonesian_part_number(engine_.number_words(), *group_text(text, *match, number_group)));
    open_title(resolve_inline_title(group_text(text, *match, title_group)), hierarchy.part_title,
               hierarchy.part_title_parts, hierarchy.collecting_part_title);
    hierarchy.article_number.reset();
    reset_paragraph(hierarchy);
    return Structure::kPartHeader;
  }
  if (const auto match = base_.paragraph->match(text)) {
    hierarchy.paragraph_number = owned(group_text(text, *match, 1));
    open_title(resolve_inline_title(group_text(text, *match, 2)), hierarchy.paragraph_title,
               hierarchy.paragraph_title_parts, hierarchy.collecting_paragraph_title);
    hierarchy.article_number.reset();
    reset_subparagraph(hierarchy);
    return Structure::kParagraphHeader;
  }
  if (const auto match = base_.subparagraph->match(text)) {
    const auto remainder = group_text(text, *match, 2);
    // A remainder without letters or digits is a dot leader repeating the next page's heading.
    if (remainder && !resolve_inline_title(remainder)) return std::nullopt;
    hierarchy.subparagraph_number = owned(group_text(text, *match, 1));
    open_title(resolve_inline_title(remainder), hierarchy.subparagraph_title, hierarchy.subparagraph_title_parts,
               hierarchy.collecting_subparagraph_title);
    hierarchy.article_number.reset();
    return Structure::kSubparagraphHeader;
  }
  return std::nullopt;
}

// Adds the text to the title still being collected, testing the levels from chapter down. The flag
// stays up after a match, so a title spread over several texts grows: the parts are kept and the
// whole title is rebuilt each time.
std::optional<Structure> Tagger::collect_section_title(std::u32string_view text, HierarchyContext& hierarchy) const {
  if (!is_meaningful_title(text)) return std::nullopt;
  const auto accept = [text](std::vector<Text>& parts, OptionalText& title, Structure tag) {
    parts.emplace_back(text);
    title = joined(parts);
    return tag;
  };
  // A chapter title must be entirely in capitals. Mixed-case text falls through the remaining
  // levels, and classify_element then ends the collection.
  if (hierarchy.collecting_chapter_title && to_upper(text) == text && !base_.part->match(text)) {
    return accept(hierarchy.chapter_title_parts, hierarchy.chapter_title, Structure::kChapterTitle);
  }
  if (hierarchy.collecting_part_title && !base_.paragraph->match(text)) {
    return accept(hierarchy.part_title_parts, hierarchy.part_title, Structure::kPartTitle);
  }
  // An article heading taken as a citation skips classify_article_header and can arrive here. This
  // test keeps it from being added to the title, as does the one for the subparagraph.
  if (hierarchy.collecting_paragraph_title && !base_.article_header->match(text)) {
    return accept(hierarchy.paragraph_title_parts, hierarchy.paragraph_title, Structure::kParagraphTitle);
  }
  if (hierarchy.collecting_subparagraph_title && !base_.article_header->match(text)) {
    return accept(hierarchy.subparagraph_title_parts, hierarchy.subparagraph_title, Structure::kSubparagraphTitle);
  }
  return std::nullopt;
}

// An article heading whose number comes next (the article before it seen, this one not): a
// heading even where the text before it ends as a citation's lead would.
bool Tagger::is_next_article_header(std::u32string_view text, const AmendmentState& amendment) const {
  const auto found = engine_.article_header_number(text);
  if (!found) return false;
  // With articles 1 and 2 seen, "3" is next because "2" is in the set; "5" is not, as "4" is
  // missing, and "2" is not, being there already. Only headings outside a container enter the set,
  // so quoted articles do not disturb the count.
  const Text& number = *found;
  const std::set<Text>& seen = amendment.host_articles;
  if (seen.contains(number)) return false;
  const std::size_t digits = number.find_first_not_of(U"0123456789");
  // A number must begin with a digit; without one there is no base number to look up.
  if (digits == 0) return false;
  // An inserted article ("Pasal 81A") comes after its base number.
  if (digits != Text::npos) return seen.contains(number.substr(0, digits));
  const std::int64_t value = decimal_value(number);
  // Article 1 has no predecessor, so it counts as next only while no article has been seen.
  return value == 1 ? seen.empty() : seen.contains(to_decimal_text(value - 1));
}

// Returns the numeral of a Roman article heading. The previous article's value counts as 0 when
// there is none or it is not a Roman numeral, and it goes to scanned_roman_heading for headings
// the plain pattern does not settle.
OptionalText Tagger::roman_heading_numeral(std::u32string_view text, const OptionalText& previous) const {
  const std::int64_t before = previous ? parse_roman_numeral(*previous).value_or(0) : 0;
  if (const auto roman = base_.article_roman->match(text)) {
    const std::u32string_view numeral = *group_text(text, *roman, 1);
    // A numeral with an L, 50 in Roman numerals, is not accepted as printed; the scanned reading
    // decides it with the previous article's value at hand.
    if (numeral.find(U'L') == std::u32string_view::npos) return Text(numeral);
  }
  return scanned_roman_heading(text, before);
}

std::optional<Structure> Tagger::classify_article_header(std::u32string_view text, HierarchyContext& hierarchy,
                                                         AmendmentState& amendment, bool is_amendment,
                                                         bool chosen_roman, bool first_in_arabic) const {
  // An amending law's first Roman article holds its amendment items; an enacting law's, the articles it quotes.
  const bool holds_quoted = is_amendment || amendment.roman_quotes_articles;
  // Has to come before the Roman reading: within a Roman article's container this heading is that
  // of a quoted article, so it becomes a target and the Roman article stays current.
  if (chosen_roman && holds_quoted && amendment.container_at_roman && opens_with_single_article_heading(text)) {
    return classify_numeric_article_header(Text(kSingleArticleNumber), hierarchy, amendment);
  }
  if (chosen_roman) {
    // A first article printed "Pasal 1." before its "Pasal II.", as the choice took it, is the I, numbered as printed,
    // of an enacting law that quotes the law's articles; an amending law's is read as its Arabic articles are.
    const bool quoting_first = first_in_arabic && amendment.roman_quotes_articles;
    if (const OptionalText roman = quoting_first ? Text(U"1") : roman_heading_numeral(text, hierarchy.article_number)) {
      const Text& numeral = *roman;
      hierarchy.article_number = numeral;
      // Only the first Roman article opens a container. With "Pasal I" the container opens for
      // "I"; a later "Pasal II" takes the other branch and closes it, so its text is no longer
      // read as amendment items.
      if (holds_quoted && (numeral == U"I" || quoting_first)) {
        open_amendment_container(amendment, numeral, amendment.document_amends_regulation);
        amendment.container_at_roman = true;
      } else if (holds_quoted) {
        close_amendment_container(amendment);
      }
      // opens_enactment_tail relies on this: in an amending law it accepts no closing formula
      // before the flag is set.
      amendment.reached_first_roman = true;
      stop_title_collection(hierarchy);
      return Structure::kArticleHeader;
    }
  }
  // Reached when no Roman heading was chosen, and also when one was chosen but no numeral could be
  // read from it.
  const auto number = engine_.article_header_number(text);
  if (!number) return std::nullopt;
  return classify_numeric_article_header(*number, hierarchy, amendment);
}

// The same heading means two things. With article 27's container open, "Pasal 5" leaves 27 as the
// current article, makes 5 the amendment target and, if the container is Arabic, records 5 under
// 27. With none open, 5 becomes the current article and joins the host articles.
Structure Tagger::classify_numeric_article_header(const Text& target_number, HierarchyContext& hierarchy,
                                                  AmendmentState& amendment) const {
  stop_title_collection(hierarchy);
  if (is_in_amendment_container(amendment)) {
    clear_quoted_group(amendment);
    hierarchy.article_number = amendment.container_article;
    amendment.amendment_target = target_number;
    if (is_in_arabic_container(amendment)) amendment.container_targets[*amendment.container_article].insert(target_number);
    return Structure::kAmendmentTargetArticleHeader;
  }
  hierarchy.article_number = target_number;
  amendment.host_articles.insert(target_number);
  // A new host article starts without amendment items. Leftover state would tag its text with the
  // previous article's item number, or have later items treated as skipped.
  amendment.amendment_item_number.reset();
  clear_amendment_item_context(amendment);
  amendment.skipping_tetap = false;
  return Structure::kArticleHeader;
}

// --- Amendment items -----------------------------------------------------------

void Tagger::sync_amending_article_to_state(AmendmentState& amendment,
                                            const AmendingArticle* amending_article) const {
  // Without an amending article only an Arabic container is closed. One opened by a Roman article
  // stays, since classify_article_header ends it at the next Roman heading.
  if (amending_article == nullptr) {
    if (is_in_arabic_container(amendment)) close_amendment_container(amendment);
    return;
  }
  // This runs for every text, so a container is opened only when the host changes. Opening it
  // again for the same host would disturb the item in progress.
  if (amendment.container_article != amending_article->host_article) {
    open_amendment_container(amendment, amending_article->host_article, amending_article->regulation_id);
  }
}

std::pair<Structure, bool> Tagger::handle_amendment_item(std::u32string_view text, AmendmentState& amendment,
                                                         FollowingTexts following) const {
  // Group headings and titles go first, because the boundary step would tag them as plain body.
  // The false flag loses nothing: classify_element returns earlier once the closing block has been
  // reached.
  if (const auto tag = classify_amendment_group_content(text, amendment)) return {*tag, false};
  return classify_amendment_item_boundary(text, amendment, following);
}

std::optional<Structure> Tagger::classify_amendment_group_content(std::u32string_view text,
                                                                  AmendmentState& amendment) const {
  if (auto header = engine_.match_amendment_group_header(text)) {
    amendment.group_level = header->level;
    amendment.group_number = std::move(header->number);
    amendment.group_title = std::move(header->title);
    // A heading that carries its title needs no collection; otherwise the texts after it are
    // gathered below.
    amendment.collecting_group_title = !amendment.group_title.has_value();
    amendment.group_title_parts.clear();
    return Structure::kAmendmentGroupHeader;
  }
  const bool meaningful = is_meaningful_title(text);
  // A numbered item or the closing formula ends the title even while collecting is on. Unlike a
  // chapter title, a group title need not be in capitals.
  if (amendment.collecting_group_title && meaningful && !base_.amendment_item->match(text) &&
      !engine_.is_enactment_tail_start(text)) {
    amendment.group_title_parts.emplace_back(text);
    amendment.group_title = joined(amendment.group_title_parts);
    return Structure::kAmendmentGroupTitle;
  }
  // Only meaningful text ends the collection, so a stray mark between heading and title does no
  // harm.
  if (meaningful) amendment.collecting_group_title = false;
  return std::nullopt;
}

std::pair<Structure, bool> Tagger::classify_amendment_item_boundary(std::u32string_view text,
                                                                    AmendmentState& amendment,
                                                                    FollowingTexts following) const {
  // The sentence by which an Arabic article announces its change supplies the operation and
  // target, but it is the article's own text. It therefore stays body and gets no item number.
  if (is_in_arabic_container(amendment) && engine_.match_amendment_container(text)) {
    apply_amendment_directive(text, amendment, std::nullopt);
    return {Structure::kBody, false};
  }
  const auto directive = engine_.is_amendment_directive(text) ? base_.amendment_item->match(text) : std::nullopt;
  // An unnumbered directive counts only while no numbered item is open; within one, the same
  // wording is part of that item. The lead must stand at the start, while the subject may come
  // anywhere.
  const bool unnumbered = !directive && !amendment.amendment_item_number && directive_lead_unnumbered_->match(text) &&
                          directive_subject_->search(text);
  if (engine_.is_enactment_tail_start(text)) {
    amendment.skipping_tetap = false;
    return {Structure::kEnactmentTail, true};
  }
  if (directive && engine_.is_tetap_only(text)) {
    // The flag outlasts this text: what follows is also tagged as skipped until another directive,
    // a new host article or the closing block clears it.
    amendment.skipping_tetap = true;
    amendment.amendment_item_number = decimal_value(*group_text(text, *directive, 1));
    clear_amendment_item_context(amendment);
    return {Structure::kAmendmentItemSkipped, false};
  }
  // It names no verb: the article's elucidation is what changes.
  if (directive && engine_.changes_only_elucidation(text)) {
    amendment.skipping_tetap = false;
    apply_amendment_directive(text, amendment, decimal_value(*group_text(text, *directive, 1)));
    // Set after apply_amendment_directive, which would otherwise overwrite it with whatever
    // operation it finds in the text.
    amendment.amendment_operation = Operation::kUpdate;
    return {Structure::kAmendmentItemDirective, false};
  }
  const std::optional<Text> wrapped = directive || unnumbered ? wrapped_directive(text, following) : std::nullopt;
  // This view points into wrapped, which must stay alive while it is used. The item number is
  // still read from text, because the match was made there.
  const std::u32string_view whole = wrapped ? std::u32string_view(*wrapped) : text;
  // A candidate with no known verb, even with the next text joined on, is not a directive and
  // falls through to skipped or body.
  if ((directive || unnumbered) && base_.amendment_operation->search(whole)) {
    amendment.skipping_tetap = false;
    std::optional<std::int64_t> item_number;
    if (directive) item_number = decimal_value(*group_text(text, *directive, 1));
    apply_amendment_directive(whole, amendment, item_number);
    // Tells the next classify_element call that its text was already read as the end of this
    // directive, so it gets the same tag and opens nothing.
    amendment.directive_continues = wrapped.has_value();
    // Comes after apply_amendment_directive, which clears the item context before these values are
    // written.
    if (auto group = engine_.extract_amendment_group_subject(whole)) {
      amendment.group_level = group->level;
      amendment.group_number = std::move(group->number);
      amendment.group_parent_chapter_number = std::move(group->parent_chapter_number);
      amendment.group_parent_part_number = std::move(group->parent_part_number);
      amendment.group_parent_paragraph_number = std::move(group->parent_paragraph_number);
    }
    return {Structure::kAmendmentItemDirective, false};
  }
  if (amendment.skipping_tetap) return {Structure::kAmendmentItemSkipped, false};
  return {Structure::kBody, false};
}

// The loader cuts a directive where its line wraps ("... pada BAB" then "IV diubah, ..."); the next
// text continues it when it starts no item of its own and holds the verb.
std::optional<Text> Tagger::wrapped_directive(std::u32string_view text, FollowingTexts following) const {
  // A text that already has its verb is complete and is never joined, nor is the last one, which
  // has nothing after it.
  if (following.empty() || base_.amendment_operation->search(text)) return std::nullopt;
  const Text& next = following.front();
  if (base_.amendment_item->match(next) || !base_.amendment_operation->search(next)) return std::nullopt;
  // The inner ends are trimmed so that exactly one space joins the halves: "... pada BAB " and "
  // IV diubah" give "... pada BAB IV diubah".
  Text whole(rstrip(text));
  whole += U' ';
  whole += strip(next);
  return whole;
}

// Returns the operation and the offset where the verb ends, which amendment_target uses to find
// the target. The two are independent: a verb missing from the table yields no operation but still
// yields its offset.
std::pair<std::optional<Operation>, std::optional<std::size_t>> Tagger::resolve_amendment_operation(
    std::u32string_view text) const {
  const auto verb = base_.amendment_operation->search(text);
  std::optional<std::size_t> verb_end;
  if (verb) verb_end = static_cast<std::size_t>((*verb)[0].second);
  // Checked before the verb, so a change to a sub-unit is an update of the target whatever the
  // verb says, for example when it inserts or deletes, and even when there is none.
  if (sub_unit_word_->search(to_lower(text))) return {Operation::kUpdate, verb_end};
  if (!verb) return {std::nullopt, std::nullopt};
  const auto found = operations_.find(to_lower(*group_text(text, *verb, 1)));
  if (found == operations_.end()) return {std::nullopt, verb_end};
  return {found->second, verb_end};
}

void Tagger::apply_amendment_directive(std::u32string_view text, AmendmentState& amendment,
                                       std::optional<std::int64_t> item_number) const {
  const auto [operation, verb_end] = resolve_amendment_operation(text);
  OptionalText target = engine_.amendment_target(text, operation == Operation::kInsert, verb_end);
  // The old context is cleared before the new values are stored; in the reverse order the clearing
  // could wipe them. An absent item number is stored as well, replacing that of an earlier item.
  clear_amendment_item_context(amendment);
  amendment.amendment_item_number = item_number;
  amendment.amendment_operation = operation;
  amendment.amendment_target = std::move(target);
}

// --- Structural tags -------------------------------------------------------------

StructuralTags Tagger::build_structural_tags(Structure structure, const HierarchyContext& hier,
                                             const AmendmentState& amend, const ExplanationState& expl,
                                             bool is_amendment, const AnnexState& annex) const {
  const bool in_explanation = expl.reached_explanation;
  const bool outside_body_structure = is_document_tail(structure);
  const bool outside_body_hierarchy = in_explanation || outside_body_structure;
  // A law that is not an amending one can still hold amendments, so an open container or an
  // explained host article is enough to bring the amendment fields in.
  const bool in_amendment_scope =
      is_amendment || is_in_amendment_container(amend) || expl.amendment_host_article.has_value();
  const bool amendment_fields = in_amendment_scope && !outside_body_structure;

  StructuralTags tags;
  tags.structure = structure;
  tags.amendment_item_inline_body = false;
  if (amendment_fields) {
    tags.amendment_operation = amend.amendment_operation;
    tags.amendment_item_number = in_explanation ? expl.amendment_item_number : amend.amendment_item_number;
    tags.amendment_target = in_explanation ? expl.amendment_target : amend.amendment_target;
    tags.amendment_item_inline_body = in_explanation && expl.amendment_item_inline_body;
    const OptionalText& host = in_explanation ? expl.amendment_host_article : amend.container_article;
    if (host) {
      // Looked up without inserting, as the state is read-only here; a host with no known
      // regulation leaves the id empty.
      const auto found = amend.container_regulations.find(*host);
      if (found != amend.container_regulations.end()) tags.amendment_regulation_id = found->second;
    }
    if (!in_explanation) {
      tags.amendment_group_level = amend.group_level;
      tags.amendment_group_number = amend.group_number;
      tags.amendment_group_title = amend.group_title;
      tags.amendment_group_parent_chapter_number = amend.group_parent_chapter_number;
      tags.amendment_group_parent_part_number = amend.group_parent_part_number;
      tags.amendment_group_parent_paragraph_number = amend.group_parent_paragraph_number;
    }
  }
  if (!outside_body_hierarchy) {
    tags.chapter_number = hier.chapter_number;
    tags.chapter_title = hier.chapter_title;
    tags.part_number = hier.part_number;
    tags.part_title = hier.part_title;
    tags.paragraph_number = hier.paragraph_number;
    tags.paragraph_title = hier.paragraph_title;
    tags.subparagraph_number = hier.subparagraph_number;
    tags.subparagraph_title = hier.subparagraph_title;
  }
  // Unlike the chapter and the levels below it, the article number is kept in the explanation,
  // where it is the article being explained.
  if (!outside_body_structure) tags.article_number = in_explanation ? expl.article_number : hier.article_number;
  tags.annex_number = annex.number;
  return tags;
}

}  // namespace kavo::regulation::tagging
