#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/tagging/circular_points.hpp"
#include "kavo/regulation/tagging/enactment_tail.hpp"
#include "kavo/regulation/tagging/states.hpp"

namespace kavo::regulation::tagging {

// The element structure tags, in the vocabulary's order.
enum class Structure : std::uint8_t {
  kFrontMatter,
  kChapterHeader,
  kChapterTitle,
  kPartHeader,
  kPartTitle,
  kParagraphHeader,
  kParagraphTitle,
  kSubparagraphHeader,
  kSubparagraphTitle,
  kArticleHeader,
  kPointHeader,
  kDecisionClauseHeader,
  kInstructionHeader,
  kBody,
  kAmendmentItemDirective,
  kAmendmentItemSkipped,
  kAmendmentTargetArticleHeader,
  kAmendmentGroupHeader,
  kAmendmentGroupTitle,
  kExplanation,
  kExplanationArticleHeader,
  kExplanationAmendmentTargetArticleHeader,
  kExplanationAmendmentItem,
  kExplanationBody,
  kEnactmentTail,
  kAnnexHeader,
  kAnnex,
  kUnknown,
};
inline constexpr std::size_t kStructureCount = 28;

bool is_document_tail(Structure structure) noexcept;
bool is_structural_anchor(Structure structure) noexcept;

// The structure tag and the 24 structural keys of one element; `amendment_item_inline_body`
// is none where the key is null (page boilerplate and the list families).
struct StructuralTags {
  Structure structure = Structure::kFrontMatter;
  OptionalText chapter_number, chapter_title, part_number, part_title, paragraph_number, paragraph_title,
      subparagraph_number, subparagraph_title, article_number;
  std::optional<std::int64_t> amendment_item_number;
  std::optional<bool> amendment_item_inline_body;
  std::optional<Operation> amendment_operation;
  OptionalText amendment_target;
  std::optional<GroupLevel> amendment_group_level;
  OptionalText amendment_group_number, amendment_group_title, amendment_group_parent_chapter_number,
      amendment_group_parent_part_number, amendment_group_parent_paragraph_number, amendment_regulation_id,
      annex_number, point_number, decision_clause_number, instruction_number;
  bool operator==(const StructuralTags&) const = default;
};

// One element as the walks read it: its text as loaded and its running-furniture flag.
struct SourceElement {
  Text text;
  bool furniture = false;
};

// One output element: the input element it comes from, the text of the piece when
// the walk split that element, and its tags (structure "unknown" for boilerplate).
struct TaggedElement {
  std::size_t source = 0;
  std::optional<Text> piece;
  bool boilerplate = false;
  StructuralTags tags;
};
using Tagging = std::vector<TaggedElement>;

enum class LegislationKind : std::uint8_t { kOther, kCircularLetter, kDecision, kInstruction };

// What the walks read of the document metadata.
struct DocumentFacts {
  bool is_amendment = false;
  OptionalText amends_regulation;  // the single amended regulation, none for zero or several
  LegislationKind kind = LegislationKind::kOther;
  bool prefers_points = false;     // the type's own list is a point list
  bool prefers_ordinals = false;   // the type's own list is an ordinal list
  Text number;                     // the regulation's own number ("67/2000"), empty when unknown
  std::int64_t year = 0;           // 0 when unknown
};

enum class ListWalk : std::uint8_t { kCircularLetter, kDecision, kInstruction };

// The id of the regulation a citation names, none when it cannot be resolved.
using ReferenceResolver = std::function<OptionalText(std::u32string_view)>;
// The texts after the current content element, in order.
using FollowingTexts = std::span<const Text>;

// Element indexes and texts of one document, boilerplate decided once.
struct Document {
  std::vector<std::size_t> sources;        // input element of each element
  std::vector<std::optional<Text>> pieces; // the piece text of a split element
  std::vector<bool> boilerplate;
  std::vector<Text> content_texts;         // stripped texts of the content elements
  std::vector<std::u32string_view> texts;  // every element's text as loaded
};

class AmendingArticleResolver;
class Tagger;

// The elements of one document, read into a `Document` once for each way a walk reads them.
class ElementList {
 public:
  ElementList(const Tagger& tagger, std::span<const SourceElement> elements) : tagger_(tagger), elements_(elements) {}
  // With the marks of the article choice the pre-split made over these elements, one for each:
  // every walk, cut and layout then reads that choice instead of making its own.
  ElementList(const Tagger& tagger, std::span<const SourceElement> elements, std::span<const HeadingMarks> marks)
      : tagger_(tagger), elements_(elements), marks_(marks) {}

  std::span<const SourceElement> elements() const noexcept { return elements_; }
  const Document& document(bool split_sub_points) const;
  // The article headings chosen over that document's content texts, chosen once, or the marks' choice.
  const ArticleChoice& article_choice(bool split_sub_points) const;
  // The texts of the elements that are not page boilerplate, as loaded, joined by line breaks.
  Text full_text() const;

 private:
  const Tagger& tagger_;
  std::span<const SourceElement> elements_;
  std::span<const HeadingMarks> marks_;  // none, or one for each element
  mutable std::optional<Document> plain_, split_;
  mutable std::optional<ArticleChoice> plain_choice_, split_choice_;
};

// The structure tagging of regulation documents: the classifiers, the
// walks of the four regulation families, the dispatch and the fallbacks.
// Reads the engine's predicates; immutable after construction.
class Tagger {
 public:
  // `operations` maps each lower-case amendment verb to its operation.
  Tagger(const Engine& engine, const PatternSources& sources, std::map<Text, Operation> operations);

  static std::vector<std::string_view> pattern_names();
  const Engine& engine() const noexcept { return engine_; }

  // The whole tagging of one pre-processed document: dispatch, walks and fallbacks.
  Tagging tag_document(const ElementList& elements, const DocumentFacts& facts,
                       const ReferenceResolver& resolve) const;
  Tagging tag_by_legislation_type(const ElementList& elements, const DocumentFacts& facts,
                                  const ReferenceResolver& resolve) const;
  Tagging tag_decision_with_article_fallback(const ElementList& elements, const DocumentFacts& facts,
                                             const ReferenceResolver& resolve) const;
  Tagging tag_articles_with_decision_fallback(const ElementList& elements, const DocumentFacts& facts,
                                              const ReferenceResolver& resolve) const;
  // None when the tagging handed in stays.
  std::optional<Tagging> retag_without_declaration(const ElementList& elements, const DocumentFacts& facts) const;
  // Whether `alternative` opens a `body_section` before any strict annex heading text.
  bool prefers_alternative(const Tagging& alternative, const ElementList& elements, Structure body_section) const;

  // The walks.
  Tagging tag_elements(const ElementList& elements, const DocumentFacts& facts,
                       const ReferenceResolver& resolve) const;
  Tagging tag_list_elements(ListWalk walk, const ElementList& elements, std::optional<std::size_t> opens_at) const;
  Document read_document(std::span<const SourceElement> elements, bool split_sub_points) const;

  // Annex heading step; `allow_loose` is asked only when the loose form decides.
  void apply_annex_heading(std::u32string_view text, AnnexState& annex, bool can_open,
                           const std::function<bool()>& allow_loose) const;
  bool is_point_header(std::u32string_view text) const;
  bool is_ordinal_header(std::u32string_view text) const;
  bool should_allow_loose_annex_heading(bool annex_reached, bool past_body, FollowingTexts following,
                                        const std::function<bool(std::u32string_view)>& is_body_header) const;

  // Element classifier of chaptered regulations. `continues_citation`: the text before ends
  // where a citation goes on, so an article heading at the start of this one is cited.
  // `next_article`: the first article heading after this text and before the elucidation or an
  // annex, if any. `cited_article`: the document's chosen article sequence reads the heading
  // this text opens with as a citation. `unchosen_article`: the sequence left that heading out, so
  // it opens no article but in the text an amendment item quotes. `chosen_roman`: the choice took a Roman
  // article heading at the text's start; `first_in_arabic`: the choice took that heading, printed in Arabic, as the
  // first of a Roman run printed from II.
  std::pair<Structure, bool> classify_element(std::u32string_view text, HierarchyContext& hierarchy,
                                              AmendmentState& amendment, bool is_amendment,
                                              ExplanationState& explanation, bool reached_enactment_tail,
                                              const AnnexState& annex, FollowingTexts following,
                                              const AmendingArticle* amending_article, bool continues_citation,
                                              const Text* next_article = nullptr, bool cited_article = false,
                                              bool unchosen_article = false, bool chosen_roman = false,
                                              bool first_in_arabic = false) const;
  StructuralTags build_structural_tags(Structure structure, const HierarchyContext& hier, const AmendmentState& amend,
                                       const ExplanationState& expl, bool is_amendment,
                                       const AnnexState& annex) const;

  // Headers and titles.
  std::optional<Structure> classify_hierarchy_header(std::u32string_view text, HierarchyContext& hierarchy) const;
  std::optional<Structure> collect_section_title(std::u32string_view text, HierarchyContext& hierarchy) const;
  bool is_next_article_header(std::u32string_view text, const AmendmentState& amendment) const;
  // The numeral of a Roman article heading that is the whole text, as printed ("II", "Tunggal") or, where a
  // scan printed an I as "l" ("Pasal Il."), the numeral it stands for.
  // The numeral of a Roman article heading, read where a scan's numeral fits after the article `previous`.
  OptionalText roman_heading_numeral(std::u32string_view text, const OptionalText& previous = std::nullopt) const;
  std::optional<Structure> classify_article_header(std::u32string_view text, HierarchyContext& hierarchy,
                                                   AmendmentState& amendment, bool is_amendment,
                                                   bool chosen_roman, bool first_in_arabic) const;
  Structure classify_numeric_article_header(const Text& target_number, HierarchyContext& hierarchy,
                                            AmendmentState& amendment) const;

  // Amendment items.
  void sync_amending_article_to_state(AmendmentState& amendment, const AmendingArticle* amending_article) const;
  std::pair<Structure, bool> handle_amendment_item(std::u32string_view text, AmendmentState& amendment,
                                                   FollowingTexts following) const;
  std::optional<Structure> classify_amendment_group_content(std::u32string_view text,
                                                            AmendmentState& amendment) const;
  std::pair<Structure, bool> classify_amendment_item_boundary(std::u32string_view text, AmendmentState& amendment,
                                                              FollowingTexts following) const;
  // A directive without its verb and the next text that holds the verb, read as one; none otherwise.
  std::optional<Text> wrapped_directive(std::u32string_view text, FollowingTexts following) const;
  void apply_amendment_directive(std::u32string_view text, AmendmentState& amendment,
                                 std::optional<std::int64_t> item_number) const;
  // The operation a directive states, and the end of its verb's match.
  std::pair<std::optional<Operation>, std::optional<std::size_t>> resolve_amendment_operation(
      std::u32string_view text) const;

  // Elucidation.
  Structure classify_explanation_element(std::u32string_view text, ExplanationState& explanation,
                                         bool is_amendment, FollowingTexts following,
                                         const std::map<Text, OptionalText>& amending_regulations_by_host,
                                         const std::set<Text>& host_articles,
                                         const std::map<Text, std::set<Text>>& amended_articles_by_host,
                                         bool cited_article = false, bool chosen_roman = false) const;
  Structure classify_amendment_explanation_element(std::u32string_view text, ExplanationState& explanation,
                                                   FollowingTexts following) const;
  Structure classify_omnibus_explanation_element(std::u32string_view text, ExplanationState& explanation,
                                                 const std::map<Text, OptionalText>& amending_regulations_by_host,
                                                 const std::set<Text>& host_articles,
                                                 const std::map<Text, std::set<Text>>& amended_articles_by_host,
                                                 FollowingTexts following) const;
  Structure classify_bare_explanation_number(std::int64_t item_number, ExplanationState& explanation,
                                             FollowingTexts following) const;
  bool is_nested_number_in_resolved_target(ExplanationState& explanation,
                                           std::optional<std::u32string_view> following_text,
                                           std::int64_t item_number) const;
  bool continues_nested_number_run(const ExplanationState& explanation, std::u32string_view following_text,
                                   std::int64_t item_number) const;
  static Structure classify_roman_article_in_explanation(const Text& roman, ExplanationState& explanation);
  static bool resumes_host_articles(const Text& article_number, const OptionalText& host_article,
                                    const std::set<Text>& host_articles, const std::set<Text>& amended_targets,
                                    bool after_item_marker);
  static Structure classify_explanation_body_or_section(const ExplanationState& explanation);
  bool is_explanation_angka_catchword(std::int64_t item_number, FollowingTexts following) const;

  // Circular letters, decisions and instructions.
  // `run_point`: the point of the circular's run of point numbers this text opens, if any.
  std::pair<Structure, bool> classify_official_memorandum_element(std::u32string_view text, PointState& point,
                                                                  bool reached_enactment_tail,
                                                                  const AnnexState& annex,
                                                                  const OptionalText& run_point = std::nullopt) const;
  std::pair<Structure, bool> classify_decision_element(std::u32string_view text, DecisionState& decision,
                                                       bool reached_enactment_tail, const AnnexState& annex) const;
  std::pair<Structure, bool> classify_instruction_element(std::u32string_view text, InstructionState& instruction,
                                                          bool reached_enactment_tail,
                                                          const AnnexState& annex) const;

  // Omnibus pre-pass: content index to the Arabic amending article holding it.
  std::map<std::size_t, AmendingArticle> resolve_amending_articles(std::span<const Text> texts,
                                                                   const ReferenceResolver& resolve) const;
  std::vector<OptionalText> build_next_article_numbers(std::span<const Text> texts) const;

 private:
  friend class AmendingArticleResolver;
  // The header number an ordinal list line gives, none when it is no header.
  OptionalText ordinal_header_number(const text::Pattern& pattern, std::size_t group, std::u32string_view text) const;
  // What differs between the decision and the instruction lists.
  struct OrdinalList {
    const text::Pattern& header;
    std::size_t group;
    Structure header_tag;
    std::function<bool(std::u32string_view)> declared;
  };
  std::pair<Structure, bool> classify_ordinal_list_element(const OrdinalList& list, std::u32string_view text,
                                                           bool& seen_declaration, OptionalText& number,
                                                           bool reached_enactment_tail, const AnnexState& annex) const;
  bool opens_enactment_tail(std::u32string_view text, const AmendmentState& amendment, bool is_amendment,
                            const Text* next_article) const;
  // For each content text, the index of the first article heading after it and before the
  // elucidation or an annex.
  std::vector<std::optional<std::size_t>> find_next_body_articles(std::span<const Text> texts) const;
  // Whether the elucidation heading that opens `texts` names the regulation itself ("PENJELASAN ATAS
  // UNDANG-UNDANG ... NOMOR 34 TAHUN 2009"), not a regulation its annex holds.
  static bool names_own_regulation(std::span<const Text> texts, const DocumentFacts& facts);
  Tagging walk_document(const Document& document, const ArticleChoice& articles, const DocumentFacts& facts,
                        const ReferenceResolver& resolve) const;
  // The content indices [first, second) of the considerations and legal-basis
  // lists, from their label to the declaration, the first chapter heading or
  // "Pasal 1"; none when no label comes before the body, the list never ends or
  // another article stands alone on its line first.
  std::optional<std::pair<std::size_t, std::size_t>> find_preamble_lists(std::span<const Text> content_texts) const;
  bool ends_preamble_lists(std::u32string_view text) const;
  // `run_points`: for each content text, the point of a circular's run it opens; empty for other lists.
  Tagging walk_list(ListWalk walk, const Document& document, std::optional<std::size_t> opens_at,
                    std::span<const OptionalText> run_points = {}) const;
  PointPatterns point_patterns() const { return {*memorandum_point_marker_, *memorandum_joined_point_}; }
  EnactmentTail enactment_tail() const {
    return EnactmentTail(*tail_mark_, *closing_start_, *tail_closing_, *base_.image_placeholder_element);
  }

  const Engine& engine_;
  const Patterns& base_;
  std::map<Text, Operation> operations_;
  Patterns::Ptr pasal_demi_pasal_, memorandum_title_, memorandum_sub_point_header_, memorandum_closing_,
      decision_declaration_, instruction_declaration_, directive_lead_unnumbered_, directive_subject_,
      gazette_header_start_, sub_unit_word_, preamble_list_label_, preamble_list_end_, tail_mark_, closing_start_, tail_closing_,
      memorandum_point_marker_, memorandum_joined_point_;
  std::size_t clause_number_group_, instruction_number_group_;
};

// The sequential state of the omnibus pre-pass over normalised content texts.
class AmendingArticleResolver {
 public:
  AmendingArticleResolver(const Tagger& tagger, std::span<const Text> texts, const ReferenceResolver& resolve);

  void consume(std::size_t index, std::u32string_view text);
  const std::map<std::size_t, AmendingArticle>& amending_articles() const noexcept { return amending_articles_; }
  std::map<std::size_t, AmendingArticle> take() { return std::move(amending_articles_); }

 private:
  void consume_inside_amending_article(std::size_t index, std::u32string_view text);
  void open_amending_article(std::u32string_view text, std::u32string_view citation);
  void read_directive_scope(std::u32string_view text);
  bool is_next_host_article(const Text& article_number) const;
  bool closes_at_group_heading(std::size_t index) const;

  const Tagger& tagger_;
  const ReferenceResolver& resolve_;
  std::vector<OptionalText> next_article_;
  OptionalText host_article_;
  std::set<Text> directive_articles_;
  std::set<Text> directive_seen_articles_;
  bool directive_targets_group_ = false;
  std::optional<AmendingArticle> active_;
  std::map<std::size_t, AmendingArticle> amending_articles_;
};

}  // namespace kavo::regulation::tagging
