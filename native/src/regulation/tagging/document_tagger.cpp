/*
 * Turns source elements into tagged elements. Tagger::read_document cuts them into entries and
 * marks page furniture; ElementList keeps that document and its article choice for each splitting
 * mode. tag_document starts from the kind of legislation: walk_document reads articles, walk_list
 * reads points, decision clauses or instructions. Both walks go through the entries once, in
 * order, carrying annex, tail and numbering state from text to text. Where the expected structure
 * is not found, other walks run over the same elements and the results are compared. Content
 * indexes skip boilerplate, so they are not entry indexes.
 */
#include <algorithm>
#include <utility>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/tagging/circular_points.hpp"
#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::tagging {

namespace {

// Boilerplate stays in the result with an unknown structure, so a tagging has one element for each
// entry of its document.
TaggedElement boilerplate_element(std::size_t source, const std::optional<Text>& piece) {
  TaggedElement element{.source = source, .piece = piece, .boilerplate = true, .tags = {}};
  element.tags.structure = Structure::kUnknown;
  return element;
}

// The measure of whether a walk found anything: tag_document falls back at zero, and
// retag_without_declaration ranks its candidates by it.
std::size_t count_anchors(const Tagging& tagging) {
  return static_cast<std::size_t>(std::count_if(tagging.begin(), tagging.end(), [](const TaggedElement& element) {
    return is_structural_anchor(element.tags.structure);
  }));
}

bool has_structure(const Tagging& tagging, Structure structure) {
  return std::any_of(tagging.begin(), tagging.end(),
                     [structure](const TaggedElement& element) { return element.tags.structure == structure; });
}

// The texts the tail held only as words after a signatory's name ("SUSUNAN KEANGGOTAAN TIM"): the
// tail's once a mark follows them; where text that no tail holds follows them with no heading of its
// own, they open that text and are tagged as it is.
class StrayTailWords {
 public:
  // After the text just tagged, the last of `tagging`: whether the tail judged it, and whether it
  // ended the tail there (`at_heading` when a heading of its own opened what follows).
  void follow(const EnactmentTail& tail, Tagging& tagging, bool judged, bool ended, bool at_heading) {
    // The pending words take the tags of the text that ended the tail, so this has to run before
    // the list is cleared below. With entry 7 pending and entry 8 ending the tail without a
    // heading, 7 gets the tags of 8.
    if (ended && !at_heading) {
      for (const std::size_t index : pending_) tagging[index].tags = tagging.back().tags;
    }
    // Entry indexes are kept, not content indexes. The walks do not call follow for boilerplate,
    // so a page footer between two stray texts leaves the pending ones as they are.
    if (judged && !ended && tail.took_stray_words()) {
      pending_.push_back(tagging.size() - 1);
    } else {
      // A text the tail took for another reason settles the earlier words as the tail's, and their
      // tags stand.
      pending_.clear();
    }
  }

 private:
  std::vector<std::size_t> pending_;
};

// Whether the text opens with an Arabic article heading the article choice weighs ("Pasal 3",
// "PASAL 3", "Pasal 1O"); only its first words are read.
bool opens_with_article_candidate(std::u32string_view text, std::size_t index) {
  const std::vector<ArticleCandidate> found = find_article_candidates(text.substr(0, 32), index);
  // A candidate further into the text does not count: only offset 0 is a heading of this text.
  return !found.empty() && found.front().at.offset == 0;
}

// The run's point the content text opens; where a caller says where the list opens, none before it.
const OptionalText& run_point(std::span<const OptionalText> run_points, std::size_t content_index,
                              std::optional<std::size_t> opens_at) {
  // Static, because the function returns a reference that must outlive the call.
  static const OptionalText none;
  // A walk given fewer run points than content texts simply has none for the rest.
  if (content_index >= run_points.size() || (opens_at && content_index < *opens_at)) return none;
  return run_points[content_index];
}

}  // namespace

// Builds parallel lists: sources, boilerplate, pieces and texts have one item for each entry,
// while content_texts has one for each entry that is not boilerplate. Anything that adds or drops
// an entry must keep them in step.
Document Tagger::read_document(std::span<const SourceElement> elements, bool split_sub_points) const {
  Document document;
  const auto add = [&](std::size_t source, std::optional<Text> piece) {
    const std::u32string_view text = piece ? std::u32string_view(*piece) : std::u32string_view(elements[source].text);
    // The furniture mark covers every part of its source element, but the boilerplate patterns
    // judge each part by itself.
    const bool boilerplate = elements[source].furniture || engine_.is_page_boilerplate(text);
    document.sources.push_back(source);
    document.boilerplate.push_back(boilerplate);
    if (!boilerplate) document.content_texts.emplace_back(strip(text));
    // Moved last, since `text` may be a view into `piece`.
    document.pieces.push_back(std::move(piece));
  };
  for (std::size_t source = 0; source < elements.size(); ++source) {
    std::optional<std::vector<Text>> parts;
    if (split_sub_points) parts = engine_.split_inline_sub_points(elements[source].text);
    // Fewer than two parts means nothing was split. The entry then has no piece, and its text is
    // read from the source element.
    if (parts && parts->size() >= 2) {
      for (Text& part : *parts) add(source, std::move(part));
    } else {
      add(source, std::nullopt);
    }
  }
  // Views are taken only after every piece has been added: a growing vector moves its strings, and
  // a view into a short one would be left dangling.
  for (std::size_t index = 0; index < document.sources.size(); ++index) {
    const std::optional<Text>& piece = document.pieces[index];
    document.texts.push_back(piece ? std::u32string_view(*piece)
                                   : std::u32string_view(elements[document.sources[index]].text));
  }
  if (split_sub_points) {
    // The second cut works on the pieces of the first and replaces the document only if the run
    // has points joined inside a text.
    if (std::optional<Document> cut = cut_joined_points(document, point_patterns())) return std::move(*cut);
  }
  return document;
}

const Document& ElementList::document(bool split_sub_points) const {
  // Split and plain readings are cached apart, each built on first use. The two have different
  // content indexes, so an index from one must not be used on the other.
  std::optional<Document>& document = split_sub_points ? split_ : plain_;
  if (!document) document = tagger_.read_document(elements_, split_sub_points);
  return *document;
}

const ArticleChoice& ElementList::article_choice(bool split_sub_points) const {
  std::optional<ArticleChoice>& choice = split_sub_points ? split_choice_ : plain_choice_;
  if (choice) return *choice;
  const Document& read = document(split_sub_points);
  // Without marks from the caller, the article choice reads the content texts itself.
  if (marks_.empty()) {
    const std::vector<std::u32string_view> views(read.content_texts.begin(), read.content_texts.end());
    choice.emplace(tagger_.engine(), views);
    return *choice;
  }
  // Each element's marks moved onto its content texts; an elucidation that opens in page
  // boilerplate opens at the next content text.
  std::vector<HeadingMarks> content;
  content.reserve(read.content_texts.size());
  bool elucidation_pending = false;
  std::vector<std::u32string_view> parts;
  // Each pass takes the neighbouring entries cut from one source element: with sources 0, 0, 1 the
  // first pass covers entries 0 and 1, the second entry 2. Marks belong to a whole element, so its
  // parts have to be placed together.
  for (std::size_t first = 0; first < read.sources.size();) {
    const std::size_t source = read.sources[first];
    std::size_t last = first;
    parts.clear();
    // Boilerplate parts are included here, so that `moved` lines up with the entries from `first`
    // on.
    for (; last < read.sources.size() && read.sources[last] == source; ++last) parts.push_back(strip(read.texts[last]));
    const std::vector<HeadingMarks> moved = marks_onto_parts(elements_[source].text, marks_[source], parts);
    for (std::size_t entry = first; entry < last; ++entry) {
      const HeadingMarks& marks = moved[entry - first];
      if (read.boilerplate[entry]) {
        elucidation_pending = elucidation_pending || marks.elucidation.has_value();
        continue;
      }
      content.push_back(marks);
      // The flag is cleared at the first content text either way, but a mark the text has itself
      // keeps its own offset.
      if (std::exchange(elucidation_pending, false) && !content.back().elucidation) content.back().elucidation = 0;
    }
    first = last;
  }
  choice.emplace(std::span<const HeadingMarks>(content));
  return *choice;
}

Text ElementList::full_text() const {
  // The unsplit document is used, so no line breaks are added where points would be cut.
  const Document& read = document(false);
  Text text;
  bool first = true;
  for (std::size_t index = 0; index < read.texts.size(); ++index) {
    if (read.boilerplate[index]) continue;
    if (!first) text += U'\n';
    text += read.texts[index];
    first = false;
  }
  return text;
}

// --- Annex headings -----------------------------------------------------------------

void Tagger::apply_annex_heading(std::u32string_view text, AnnexState& annex, bool can_open,
                                 const std::function<bool()>& allow_loose) const {
  // is_header speaks of this text alone and is reset each time, while `reached` and `number` carry
  // over to the texts that follow.
  annex.is_header = false;
  if (!can_open) return;
  auto heading = engine_.match_annex_heading(text, true);
  // Whether the loose form counts is asked only when the loose form is what matched.
  if (heading && heading->form == AnnexForm::kLoose && !(allow_loose && allow_loose())) {
    // A refused loose match does not settle the matter: the text may still hold one of the
    // stricter forms.
    heading = engine_.match_annex_heading(text, false);
  }
  if (!heading) return;
  annex.reached = true;
  annex.is_header = true;
  // The form's own pattern is run again on the heading alone, since the number is a named group of
  // that pattern.
  const std::u32string_view candidate = text.substr(heading->start, heading->end - heading->start);
  const text::Pattern* form = heading->form == AnnexForm::kBare        ? base_.annex_heading.get()
                              : heading->form == AnnexForm::kReference ? base_.annex_reference_heading.get()
                                                                       : base_.annex_loose_heading.get();
  const auto match = form->match(candidate);
  // Cleared first, so that an annex without a number does not inherit the number of the one
  // before.
  annex.number.reset();
  if (match) {
    if (const auto number = group_text(candidate, *match, group_index(*form, U"number"))) annex.number = Text(*number);
  }
}

bool Tagger::is_point_header(std::u32string_view text) const { return engine_.read_point_marker(text).has_value(); }

bool Tagger::is_ordinal_header(std::u32string_view text) const {
  return engine_.read_ordinal_marker(text).has_value();
}

// Decides by what comes next: a body header ahead means the body is still running and the loose
// heading is only a mention. Whichever sign comes first wins, and reaching the end of the texts
// without a body header allows the heading.
bool Tagger::should_allow_loose_annex_heading(
    bool annex_reached, bool past_body, FollowingTexts following,
    const std::function<bool(std::u32string_view)>& is_body_header) const {
  if (annex_reached || past_body) return true;
  for (const Text& text : following) {
    const std::u32string_view stripped = strip(text);
    if (stripped.empty()) continue;
    // Asked before is_body_header, so a text that satisfies both ends the search in favour of the
    // heading.
    if (engine_.ends_body_look_ahead(stripped)) return true;
    if (is_body_header(stripped)) return false;
  }
  return true;
}

// --- Walks -----------------------------------------------------------------------------

Tagging Tagger::tag_elements(const ElementList& elements, const DocumentFacts& facts,
                             const ReferenceResolver& resolve) const {
  return walk_document(elements.document(false), elements.article_choice(false), facts, resolve);
}

// Each content text goes through fixed steps: the elucidation's opening, the annex heading, the
// tail's judgement, the classification, then the tags. Each step reads state the ones before it
// have just changed, so their order matters.
Tagging Tagger::walk_document(const Document& document, const ArticleChoice& articles, const DocumentFacts& facts,
                              const ReferenceResolver& resolve) const {
  const bool is_amendment = facts.is_amendment;
  Tagging result;
  result.reserve(document.sources.size());
  HierarchyContext hier;
  AmendmentState amend;
  amend.document_amends_regulation = facts.amends_regulation;
  ExplanationState expl;
  bool tail = false;
  EnactmentTail enactment = enactment_tail();
  StrayTailWords stray;
  bool past_tail = false;  // in the annex that opened where the tail ended
  AnnexState annex;
  const std::span<const Text> content_texts = document.content_texts;
  // In an amendment the map stays empty: articles that amend in passing are looked up only in
  // other regulations.
  const std::map<std::size_t, AmendingArticle> amending_articles =
      is_amendment ? std::map<std::size_t, AmendingArticle>{} : resolve_amending_articles(content_texts, resolve);
  const auto is_body_header = [this](std::u32string_view text) { return engine_.is_regulation_article_header(text); };
  // A "Pasal 31 Undang-Undang Dasar ..." line inside these lists cites the law; it opens no article.
  const auto preamble = find_preamble_lists(content_texts);
  // The range is half open: the text that ends the lists is classified like any other.
  const auto in_preamble = [&preamble](std::size_t index) {
    return preamble && index >= preamble->first && index < preamble->second;
  };

  const std::vector<std::optional<std::size_t>> next_articles = find_next_body_articles(content_texts);
  // A text that opens with an article number the document's chosen sequence does not take, and
  // that reads as a citation ("Pasal 2 Undang-undang Nomor 5 ..."), continues the article before.
  // An amending law numbered in Arabic reads its headings by the choice too: the articles it inserts are its text.
  const bool by_choice = !is_amendment || !articles.chose_roman();
  // Offset 0 asks about the start of the text only; a number refused further in does not make the
  // text a continuation.
  const auto cites_article = [&](std::size_t index) {
    return by_choice && articles.refused_line_start({index, 0});
  };
  // A law whose articles are numbered in Roman: an Arabic heading in them is text they quote.
  const bool roman_numbered = !is_amendment && articles.roman_numbered();
  amend.roman_quotes_articles = !is_amendment && articles.roman_quotes_articles();
  // A heading the choice took opens its article, whatever the text before it ends with.
  const auto chosen_article = [&](std::size_t index) {
    return by_choice && !roman_numbered && articles.chosen({index, 0});
  };
  // A Roman heading opens its article where the choice took it: an amending law's, or one of a law numbered in
  // Roman. In another law it is a scan's misreading of an Arabic number ("Pasal I" for "Pasal 1").
  const auto chosen_roman = [&](std::size_t index) {
    return (is_amendment || roman_numbered) && articles.chosen({index, 0});
  };
  // The first article headed in Arabic before "Pasal II.", where the choice took one.
  const auto first_in_arabic = [&](std::size_t index) {
    return chosen_roman(index) && articles.first_article_in_arabic() == TextPosition{index, 0};
  };
  // One it weighed and left out opens none: a citation, or a number out of the chosen sequence. In a law numbered in
  // Roman only the first article headed in Arabic ("Pasal 1." before "Pasal II.") opens one.
  const auto unchosen_article = [&](std::size_t index) {
    const bool taken = roman_numbered ? articles.chosen_as_roman({index, 0}) : articles.chosen({index, 0});
    return by_choice && !taken && opens_with_article_candidate(content_texts[index], index);
  };

  std::size_t content_index = 0;
  for (std::size_t index = 0; index < document.sources.size(); ++index) {
    if (document.boilerplate[index]) {
      result.push_back(boilerplate_element(document.sources[index], document.pieces[index]));
      continue;
    }
    const Text& text = content_texts[content_index];
    // At the last text this is an empty span, as an offset equal to the size is allowed.
    const FollowingTexts following = content_texts.subspan(content_index + 1);
    // Where the choice opens the elucidation, also at its "PASAL DEMI PASAL" after a heading no scan read.
    const std::optional<TextPosition> elucidation = articles.elucidation_opens();
    if (base_.explanation->match(text) ||
        (!expl.reached_explanation && elucidation == TextPosition{content_index, 0})) {
      expl.reached_explanation = true;
      // The elucidation ends the annex that the tail's end opened, and any annex where its heading names
      // this regulation.
      const bool own = base_.explanation->match(text) && names_own_regulation(content_texts.subspan(content_index), facts);
      // The exchange stands first so that past_tail is cleared even when `own` is true; swapped,
      // the short circuit would leave it set inside the elucidation.
      if (std::exchange(past_tail, false) || own) annex = AnnexState{};
    }
    const bool past_body = tail || expl.reached_explanation;
    // Before any article, an annex heading may open only on the first two content texts, so a
    // mention of an annex in the opening part does not end it. After that an article, an annex,
    // the tail or the elucidation must have been reached.
    const bool can_open = hier.article_number || annex.reached || content_index <= 1 || past_body;
    const bool continues_citation = content_index > 0 && ends_as_citation_lead(content_texts[content_index - 1]);
    apply_annex_heading(text, annex, can_open, [&] {
      // In the elucidation, a passage that opens with "Lampiran" has elucidated articles after it.
      if (expl.reached_explanation && !annex.reached && next_articles[content_index]) return false;
      // "... yang termuat dalam" / "Lampiran V Undang-undang ini.": a reference that goes on with the sentence.
      if (continues_citation && !annex.reached) return false;
      return should_allow_loose_annex_heading(annex.reached, past_body, following, is_body_header);
    });
    // Text past what a tail holds is an annex of its own, whether or not a heading names it.
    if (annex.is_header) past_tail = false;
    // Computed after apply_annex_heading: a heading on this very text has set annex.reached by
    // now, and the tail is then not asked about it.
    const bool judged_by_tail = tail && !annex.reached && !expl.reached_explanation;
    const bool tail_ended = judged_by_tail && !enactment.holds(text);
    // Must precede classify_element, which reads the annex state, so that the text that ends the
    // tail is already classified as lying in the annex.
    if (tail_ended) annex.reached = past_tail = true;
    const auto found = amending_articles.find(content_index);
    const AmendingArticle* amending = found == amending_articles.end() ? nullptr : &found->second;
    // Inside the preamble lists the classifier is skipped, so a cited article there leaves the
    // hierarchy and the tail untouched.
    const auto [structure, new_tail] =
        in_preamble(content_index) && !annex.reached && !expl.reached_explanation
            ? std::pair{Structure::kFrontMatter, tail}
            : classify_element(text, hier, amend, is_amendment, expl, tail, annex, following, amending,
                               continues_citation && !chosen_article(content_index),
                               next_articles[content_index] ? &content_texts[*next_articles[content_index]] : nullptr,
                               cites_article(content_index), unchosen_article(content_index),
                               chosen_roman(content_index), first_in_arabic(content_index));
    // Opened once, with the text that starts the tail; enactment.holds is first asked about the
    // text after it.
    if (new_tail && !tail) enactment.open(text);
    tail = new_tail;
    result.push_back(TaggedElement{.source = document.sources[index],
                                   .piece = document.pieces[index],
                                   .boilerplate = false,
                                   .tags = build_structural_tags(structure, hier, amend, expl, is_amendment, annex)});
    // Comes after push_back, since follow takes the last element of `result` for the current text.
    stray.follow(enactment, result, judged_by_tail, tail_ended, annex.is_header);
    ++content_index;
  }
  return result;
}

// Walks backwards, so one pass serves all texts. With headers at 2 and 5, texts 0 and 1 get 2,
// texts 2 to 4 get 5, and later ones get nothing. An elucidation or annex heading resets the
// search, so texts before it do not see articles beyond it.
std::vector<std::optional<std::size_t>> Tagger::find_next_body_articles(std::span<const Text> texts) const {
  std::vector<std::optional<std::size_t>> next_articles(texts.size());
  std::optional<std::size_t> next;
  for (std::size_t index = texts.size(); index-- > 0;) {
    next_articles[index] = next;
    const Text& text = texts[index];
    if (base_.explanation->match(text) || engine_.match_annex_heading(text, false)) {
      next.reset();
    } else if (engine_.match_article_header(text)) {
      next = index;
    }
  }
  return next_articles;
}

// Gives the range from the first list label up to, but not including, the text that ends the
// lists. Lists that are never seen to end give no range, so the walk does not hold back the rest
// of the document.
std::optional<std::pair<std::size_t, std::size_t>> Tagger::find_preamble_lists(
    std::span<const Text> content_texts) const {
  std::optional<std::size_t> label;
  for (std::size_t index = 0; index < content_texts.size(); ++index) {
    const std::u32string_view text = content_texts[index];
    if (!label) {
      // A chapter or an article ahead of any label means the body has begun, and a later label is
      // not the preamble's.
      if (base_.chapter->match(text) || base_.article_header->match(text) || base_.article_roman->match(text)) {
        return std::nullopt;
      }
      if (preamble_list_label_->match(text)) label = index;
    } else if (ends_preamble_lists(text)) {
      return std::pair{*label, index};
    } else if (base_.article_header->match(text) || base_.article_roman->match(text)) {
      // A later article alone on its line: the body began unseen, so nothing is held back.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool Tagger::ends_preamble_lists(std::u32string_view text) const {
  if (preamble_list_end_->match(text) || base_.chapter->match(text)) return true;
  const auto first_article = [&text](const Patterns::Ptr& pattern, std::u32string_view number) {
    const auto match = pattern->match(text);
    return match && group_text(text, *match, 1) == number;
  };
  // Only the first article ends the lists: "Pasal 31" in them may be a citation, but "Pasal 1" or
  // "Pasal I" opens the body.
  return first_article(base_.article_header, U"1") || first_article(base_.article_roman, U"I");
}

Tagging Tagger::tag_list_elements(ListWalk walk, const ElementList& elements,
                                  std::optional<std::size_t> opens_at) const {
  // Only circular letters are read with sub-points split, and their openings must come from that
  // same split document for the content indexes to agree.
  if (walk != ListWalk::kCircularLetter) return walk_list(walk, elements.document(false), opens_at);
  const Document& document = elements.document(true);
  return walk_list(walk, document, opens_at, circular_point_openings(document, point_patterns()));
}

Tagging Tagger::walk_list(ListWalk walk, const Document& document, std::optional<std::size_t> opens_at,
                          std::span<const OptionalText> run_points) const {
  Tagging result;
  result.reserve(document.sources.size());
  PointState point;
  DecisionState decision;
  InstructionState instruction;
  AnnexState annex;
  bool tail = false;
  EnactmentTail enactment = enactment_tail();
  StrayTailWords stray;
  const std::span<const Text> content_texts = document.content_texts;
  // `gate` and `number` are references into the state of the chosen walk, so they show what the
  // classifier changes as the loop goes on. Copies would stay at their first values.
  bool& gate = walk == ListWalk::kCircularLetter ? point.seen_title
               : walk == ListWalk::kDecision     ? decision.seen_declaration
                                                 : instruction.seen_declaration;
  const OptionalText& number = walk == ListWalk::kCircularLetter ? point.point_number
                               : walk == ListWalk::kDecision     ? decision.clause_number
                                                                 : instruction.instruction_number;
  const std::function<bool(std::u32string_view)> is_body_header =
      walk == ListWalk::kCircularLetter ? std::function<bool(std::u32string_view)>(
                                              [this](std::u32string_view text) { return is_point_header(text); })
                                        : [this](std::u32string_view text) { return is_ordinal_header(text); };

  const std::vector<std::optional<std::size_t>> next_articles = find_next_body_articles(content_texts);

  std::size_t content_index = 0;
  for (std::size_t index = 0; index < document.sources.size(); ++index) {
    if (document.boilerplate[index]) {
      result.push_back(boilerplate_element(document.sources[index], document.pieces[index]));
      continue;
    }
    const Text& text = content_texts[content_index];
    // Where the caller knows the list's start, the title or declaration counts as seen from there,
    // without one having been read.
    if (opens_at && content_index >= *opens_at) gate = true;
    const bool can_open = number || annex.reached || content_index <= 1 || tail;
    const FollowingTexts following = content_texts.subspan(content_index + 1);
    apply_annex_heading(text, annex, can_open, [&] {
      return should_allow_loose_annex_heading(annex.reached, tail, following, is_body_header);
    });
    // An annex heading that has just opened here takes the text out of the tail's hands.
    const bool judged_by_tail = tail && !annex.reached;
    const bool tail_ended = judged_by_tail && !enactment.holds(text);
    if (tail_ended) annex.reached = true;
    std::pair<Structure, bool> classified;
    switch (walk) {
      case ListWalk::kCircularLetter:
        classified = classify_official_memorandum_element(text, point, tail, annex,
                                                          run_point(run_points, content_index, opens_at));
        break;
      case ListWalk::kDecision:
        classified = classify_decision_element(text, decision, tail, annex);
        break;
      case ListWalk::kInstruction:
        classified = classify_instruction_element(text, instruction, tail, annex);
        break;
    }
    if (classified.second && !tail) enactment.open(text);
    tail = classified.second;
    TaggedElement element{.source = document.sources[index], .piece = document.pieces[index], .boilerplate = false,
                          .tags = {}};
    StructuralTags& tags = element.tags;
    tags.structure = classified.first;
    tags.annex_number = annex.number;
    // The state still holds the last number when the tail begins; dropping it here keeps closing
    // texts from being tagged as part of the last point or clause.
    const OptionalText own_number = is_document_tail(classified.first) ? std::nullopt : number;
    switch (walk) {
      case ListWalk::kCircularLetter:
        tags.point_number = own_number;
        break;
      case ListWalk::kDecision:
        tags.decision_clause_number = own_number;
        break;
      case ListWalk::kInstruction:
        tags.instruction_number = own_number;
        break;
    }
    result.push_back(std::move(element));
    stray.follow(enactment, result, judged_by_tail, tail_ended, annex.is_header);
    ++content_index;
  }
  return result;
}

// --- Dispatch and fallbacks ----------------------------------------------------------------

Tagging Tagger::tag_document(const ElementList& elements, const DocumentFacts& facts,
                             const ReferenceResolver& resolve) const {
  Tagging tagged = tag_by_legislation_type(elements, facts, resolve);
  // A single anchor is enough to keep the first result; without one and without a usable
  // retagging, it is returned as it stands.
  if (count_anchors(tagged) > 0) return tagged;
  if (auto retagged = retag_without_declaration(elements, facts)) return std::move(*retagged);
  return tagged;
}

Tagging Tagger::tag_by_legislation_type(const ElementList& elements, const DocumentFacts& facts,
                                        const ReferenceResolver& resolve) const {
  switch (facts.kind) {
    case LegislationKind::kCircularLetter:
      return tag_list_elements(ListWalk::kCircularLetter, elements, std::nullopt);
    case LegislationKind::kDecision:
      return tag_decision_with_article_fallback(elements, facts, resolve);
    case LegislationKind::kInstruction:
      return tag_list_elements(ListWalk::kInstruction, elements, std::nullopt);
    case LegislationKind::kOther:
      break;
  }
  return tag_articles_with_decision_fallback(elements, facts, resolve);
}

Tagging Tagger::tag_decision_with_article_fallback(const ElementList& elements,
                                                   const DocumentFacts& facts,
                                                   const ReferenceResolver& resolve) const {
  Tagging tagged = tag_list_elements(ListWalk::kDecision, elements, std::nullopt);
  // The cheaper readings go first: declared clauses, then clauses found by their run of ordinals,
  // and only then articles. A retagging that found points but no clause header is passed over
  // here.
  if (has_structure(tagged, Structure::kDecisionClauseHeader)) return tagged;
  if (auto retagged = retag_without_declaration(elements, facts);
      retagged && has_structure(*retagged, Structure::kDecisionClauseHeader)) {
    return std::move(*retagged);
  }
  Tagging chaptered = tag_elements(elements, facts, resolve);
  return prefers_alternative(chaptered, elements, Structure::kArticleHeader) ? chaptered : tagged;
}

Tagging Tagger::tag_articles_with_decision_fallback(const ElementList& elements,
                                                    const DocumentFacts& facts,
                                                    const ReferenceResolver& resolve) const {
  Tagging tagged = tag_elements(elements, facts, resolve);
  if (has_structure(tagged, Structure::kArticleHeader)) return tagged;
  // Reached only when no article header was found, so a document with articles is never read as a
  // decision.
  Tagging decision = tag_list_elements(ListWalk::kDecision, elements, std::nullopt);
  return prefers_alternative(decision, elements, Structure::kDecisionClauseHeader) ? decision : tagged;
}

// The alternative has to show its body before the first annex heading; articles or clauses that
// occur only in an annex do not speak for the document's own form.
bool Tagger::prefers_alternative(const Tagging& alternative, const ElementList& elements,
                                 Structure body_section) const {
  for (const TaggedElement& element : alternative) {
    const std::u32string_view text = element.piece ? std::u32string_view(*element.piece)
                                                   : std::u32string_view(elements.elements()[element.source].text);
    // Checked before the structure, so an annex heading decides against the alternative whatever
    // tag it was given.
    if (engine_.match_annex_heading(strip(text), false)) return false;
    if (element.tags.structure == body_section) return true;
  }
  return false;
}

// Looks for a list by its markers alone: the longest run of points and the longest run of ordinals
// each give a start, and a walk from there is kept if it yields an anchor. Both walks share the
// split document, because the starts are content indexes of it.
std::optional<Tagging> Tagger::retag_without_declaration(const ElementList& elements,
                                                         const DocumentFacts& facts) const {
  const Document& document = elements.document(true);
  struct Candidate {
    bool ordinal;
    Tagging tagging;
    std::size_t anchors;
  };
  std::vector<Candidate> resolving;
  const auto consider = [&resolving](bool ordinal, Tagging tagging) {
    const std::size_t anchors = count_anchors(tagging);
    if (anchors > 0) resolving.push_back({ordinal, std::move(tagging), anchors});
  };
  if (const auto start = engine_.find_longest_marker_run(document.content_texts, MarkerKind::kPoint)) {
    consider(false, walk_list(ListWalk::kCircularLetter, document, start));
  }
  if (const auto start = engine_.find_longest_marker_run(document.content_texts, MarkerKind::kOrdinal)) {
    // Ordinals do not tell clauses from instructions, so the kind of legislation decides which
    // walk reads them.
    const ListWalk walk = facts.kind == LegislationKind::kDecision ? ListWalk::kDecision : ListWalk::kInstruction;
    consider(true, walk_list(walk, document, start));
  }
  if (resolving.empty()) return std::nullopt;
  const auto key = [&facts](const Candidate& candidate) {
    const bool preferred = candidate.ordinal ? facts.prefers_ordinals : facts.prefers_points;
    // Pairs compare the preference first and the anchors second: a preferred ordinal reading with
    // 3 anchors beats a point reading with 12 that is not preferred.
    return std::pair{preferred, candidate.anchors};
  };
  std::size_t best = 0;
  for (std::size_t index = 1; index < resolving.size(); ++index) {
    // Strictly greater, so on a full tie the earlier candidate stays, which is the point reading.
    if (key(resolving[index]) > key(resolving[best])) best = index;
  }
  return std::move(resolving[best].tagging);
}

}  // namespace kavo::regulation::tagging
